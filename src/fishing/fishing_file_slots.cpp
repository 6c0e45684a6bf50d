// Whole-file reads ahead of a catch on the file system's read thread, handed to the file cache
// when the catch wants them.
#include <cstdint>
#include <cstring>

#include "fishing/fishing_field.h"
#include "hal/thread.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"

namespace {

// Read thread: the slot's fields are its own until progress is exchanged.
void FileSlotReadDone(const AsyncReadCompletion*, void* user) {
  auto* slot = static_cast<FileSlot*>(user);
  int32_t result = -1;
  int64_t n = 0;
  FileRecord file;
  if (FileOpen(&file, slot->path, "rb")) {
    n = FileLength(&file);
    result = n >= 0 ? 1 : -1;
    if (n >= 1) {
      slot->data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n)));
      result = slot->data && FileRead(&file, slot->data, 1, n) == n ? 1 : -1;
    }
    FileClose(&file);
  }
  if (result <= 0) {
    MemFree(slot->data);
    slot->data = nullptr;
    slot->path[0] = '\0';
    n = 0;
  }
  slot->size = n;
  slot->progress.exchange(result, std::memory_order_acq_rel);
}

void Clear(FileSlot* slot) {
  MemFree(slot->data);
  slot->data = nullptr;
  slot->state = kFileSlotIdle;
  slot->progress.store(0, std::memory_order_relaxed);
  slot->size = 0;
  slot->path[0] = '\0';
  slot->releaseWhenDone = 0;
}

void WaitRead(FileSlot* slot) {
  while (slot->state == kFileSlotReading) {
    FileSlotPoll(slot);
    if (slot->state != kFileSlotReading) break;
    // The read thread is gone once the file system has ended: a queued read never comes.
    if (!FileSystemStarted()) {
      slot->state = kFileSlotFailed;
      break;
    }
    hal::SleepMs(1);
  }
}

}  // namespace

void FileSlotPoll(FileSlot* slot) {
  if (slot->state == kFileSlotReading) {
    const int32_t progress = slot->progress.load(std::memory_order_acquire);
    if (progress > 0) {
      slot->state = kFileSlotDone;
      if (slot->releaseWhenDone) FileSlotRelease(slot, false);
    } else if (progress < 0) {
      slot->state = kFileSlotFailed;
    }
  } else if (slot->state == kFileSlotDone && slot->releaseWhenDone) {
    FileSlotRelease(slot, false);
  }
}

bool FileSlotRequest(FileSlot* slot, const char* path) {
  WaitRead(slot);
  Clear(slot);
  NormalizePath(slot->path, path ? path : "", sizeof slot->path);
  slot->state = kFileSlotReading;
  // Nothing is read into a buffer of the request's own: the completion opens the file.
  if (AsyncReadRequest(slot->path, nullptr, 0, nullptr, FileSlotReadDone, slot) < 0) {
    slot->state = kFileSlotIdle;
    return false;
  }
  return true;
}

void FileSlotWait(FileSlot* slot) { WaitRead(slot); }

void FileSlotRelease(FileSlot* slot, bool wait) {
  if (wait) WaitRead(slot);
  if (slot->state == kFileSlotReading) {
    slot->releaseWhenDone = 1;
    return;
  }
  Clear(slot);
}

bool FileSlotPublish(FileSlot* slot) {
  WaitRead(slot);
  if (slot->state != kFileSlotDone || !slot->data || slot->size > INT32_MAX) return false;
  char name[kFileSlotPath];
  PathFileName(name, slot->path, sizeof name);
  FileCacheSetSlot(name, static_cast<int32_t>(slot->size), slot->data, 0);
  return true;
}
