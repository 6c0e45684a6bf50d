#include "game/save_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "game/save_files.h"
#include "hal/file.h"
#include "libmisc/format.h"
#include "libmisc/errorlog.h"
#include "table/system_data.h"

namespace {

constexpr int32_t kBadSlot = -1024;
constexpr int32_t kFailed = -512;

// Slots outside 0-3 are refused, negative ones included.
bool SlotValid(int32_t slot) { return slot >= 0 && slot <= 3; }

bool SlotReady(int32_t slot) {
  if (!SlotValid(slot)) {
    ErrorLog("SaveDataMemory SlotID is invalid!!\n");
    return false;
  }
  if (!SaveMemorySetUp()[slot]) {
    ErrorLog("SaveDataMemory is not initialized!!\n");
    return false;
  }
  return true;
}

// Reads up to n bytes from the start of a file; the count read.
size_t ReadPrefix(const char* path, uint8_t* out, size_t n) {
  hal::FileHandle handle = hal::kInvalidFile;
  if (hal::FileOpenRead(path, &handle) != hal::FileStatus::kOk) return 0;
  size_t done = 0;
  while (done < n) {
    const uint32_t part = static_cast<uint32_t>(std::min<size_t>(n - done, 1u << 30));
    uint32_t got = 0;
    if (!hal::FileReadBytes(handle, out + done, part, &got) || got == 0) break;
    done += got;
  }
  hal::FileCloseHandle(handle);
  return done;
}

bool WriteWhole(const char* path, const void* data, size_t n) {
  int error = 0;
  if (hal::FileReplaceAtomically(path, data, n, &error)) return true;
  ErrorLog("SaveDataMemory: %s could not be written (%s)\n", path, hal::ReplaceErrorText(error));
  return false;
}

void PutText(std::vector<uint8_t>* out, const char* text, size_t cap) {
  const size_t n = text ? strnlen(text, cap) : 0;
  const uint32_t count = static_cast<uint32_t>(n);
  for (int32_t i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(count >> (8 * i)));
  if (n) out->insert(out->end(), text, text + n);
}

// The system record is optional: one set aside says so, and the game plays on its defaults.
bool SetAsideSystemRecord(const char* path, const char* suffix, const char* what) {
  char told[192];
  std::snprintf(told, sizeof told, "%s (the system save, optional)", what);
  return SetAsideSaveFile(path, suffix, told, nullptr, 0);
}

// The system record's file before the slot is set up: one that is there but cannot be read,
// or is not the record's size, is moved aside (the set-up would trim it, the fresh record
// replace it). False when such a file could not be moved: it is then never written.
bool SetAsideDamagedRecord(int32_t size) {
  char path[kSavePathUnits];
  if (!SaveMemoryPath(path, sizeof path, 0, 0, "memory.dat")) return true;
  if (hal::PathAttributes(path) == hal::PathKind::kMissing) return true;
  bool moved = true;
  hal::FileHandle handle = hal::kInvalidFile;
  if (hal::FileOpenRead(path, &handle) != hal::FileStatus::kOk) {
    moved = SetAsideSystemRecord(path, "unreadable", "cannot be read");
  } else {
    int64_t length = -1;
    const bool sized = hal::FileSizeOf(handle, &length);
    hal::FileCloseHandle(handle);
    if (sized && length != size) {
      char what[96];
      std::snprintf(what, sizeof what, "is %lld bytes, not the %d of a system save", static_cast<long long>(length),
                    size);
      moved = SetAsideSystemRecord(path, "badsize", what);
    }
  }
  if (!moved) SaveMemoryHeld()[0] = 1;
  return moved;
}

// Reads the system record whole through one handle, so what is read is what was measured.
// Null when it was read (or there is no file: zeros); else the set-aside suffix, with why.
const char* ReadRecord(const char* path, uint8_t* buffer, int32_t size, char* what, size_t whatSize) {
  std::memset(buffer, 0, static_cast<size_t>(size));
  hal::FileHandle handle = hal::kInvalidFile;
  const hal::FileStatus status = hal::FileOpenRead(path, &handle);
  if (status == hal::FileStatus::kNotFound || status == hal::FileStatus::kPathNotFound) return nullptr;
  if (status != hal::FileStatus::kOk) {
    std::snprintf(what, whatSize, "cannot be read");
    return "unreadable";
  }
  int64_t length = -1;
  const char* suffix = nullptr;
  uint32_t got = 0;
  if (!hal::FileSizeOf(handle, &length)) {
    std::snprintf(what, whatSize, "cannot be read");
    suffix = "unreadable";
  } else if (length != size) {
    // Changed since the set-up measured it.
    std::snprintf(what, whatSize, "is %lld bytes, not the %d of a system save", static_cast<long long>(length), size);
    suffix = "badsize";
  } else if (!hal::FileReadBytes(handle, buffer, static_cast<uint32_t>(size), &got)) {
    std::snprintf(what, whatSize, "cannot be read (a read failed after %u of its %d bytes)", got, size);
    suffix = "unreadable";
  } else if (got != static_cast<uint32_t>(size)) {
    std::snprintf(what, whatSize, "cannot be read (it ended after %u of its %d bytes)", got, size);
    suffix = "unreadable";
  }
  hal::FileCloseHandle(handle);
  // Nothing of a record that was not read whole is used.
  if (suffix) std::memset(buffer, 0, static_cast<size_t>(size));
  return suffix;
}

// False when the record could not be read: the file is then set aside as the set-up sets aside
// one it cannot read (the fresh record that follows takes its place), or, when it cannot be
// moved, held, so that nothing writes over it.
bool StoreRead(void*, uint8_t* buffer, int32_t size) {
  if (!SaveMemorySetUp()[0] && !SetUpSystemSaveSlot()) return false;
  if (size <= 0) return false;
  char path[kSavePathUnits];
  if (!SaveMemoryPath(path, sizeof path, 0, 0, "memory.dat")) return false;
  char what[128];
  const char* suffix = ReadRecord(path, buffer, size, what, sizeof what);
  if (!suffix) return true;
  if (SetAsideSystemRecord(path, suffix, what))
    SaveMemorySetUp()[0] = 0;  // the next write sets the slot up again
  else
    SaveMemoryHeld()[0] = 1;
  return false;
}

bool StoreWrite(void*, const uint8_t* buffer, int32_t size, const char* title, const char* subtitle,
                const char* detail) {
  if (SaveMemoryHeld()[0]) {
    ErrorLog("SaveDataMemory: the damaged system save is left as it is; not saved\n");
    return false;
  }
  SaveDataMemoryRequest request;
  request.size = kSystemDataSize;
  if (!SaveMemorySetUp()[0] && SaveDataMemoryInit(request) != 2) return false;
  request.data = const_cast<uint8_t*>(buffer);
  request.size = static_cast<uint64_t>(std::max(size, 0));
  request.titleText = title;
  request.subtitleText = subtitle;
  request.detailText = detail;
  return SaveDataMemoryWrite(request) == 2;
}

// A record of a layout this game cannot use is kept before a fresh one takes its place.
bool StoreSetAside(void*, const char* suffix, const char* what) {
  char path[kSavePathUnits];
  if (!SaveMemoryPath(path, sizeof path, 0, 0, "memory.dat")) return false;
  if (hal::PathAttributes(path) == hal::PathKind::kMissing) return true;
  if (SetAsideSystemRecord(path, suffix, what)) {
    SaveMemorySetUp()[0] = 0;  // the next write sets the slot up again
    return true;
  }
  SaveMemoryHeld()[0] = 1;
  return false;
}

bool StorePath(void*, char* out, int32_t size) {
  char path[kSavePathUnits];
  if (!SaveMemoryPath(path, sizeof path, 0, 0, "memory.dat")) return false;
  SafeCopyString(out, path, static_cast<size_t>(size));
  return true;
}

constexpr SystemSaveStore kStore = {nullptr, StoreRead, StoreWrite, StoreSetAside, StorePath};

}  // namespace

bool SaveMemoryPath(char* out, int32_t size, int32_t index, int32_t slot, const char* fileName) {
  if (!out || size <= 0) return false;
  out[0] = '\0';
  if (!SlotValid(slot)) return false;
  char folder[32];
  if (slot == 0)
    std::snprintf(folder, sizeof folder, "sdmem%d", index + 1);
  else
    std::snprintf(folder, sizeof folder, "sdmem%d_%d", index + 1, slot);
  return SaveSlotPath(out, static_cast<size_t>(size), folder, fileName);
}

bool WriteSaveMemoryInfo(int32_t index, int32_t slot, const char* title, const char* subtitle, const char* detail) {
  if (!title) return false;
  char path[kSavePathUnits];
  if (!SaveMemoryPath(path, sizeof path, index, slot, "info.dat") || !CreatePathFolders(path)) return false;
  std::vector<uint8_t> bytes;
  PutText(&bytes, title, 128);
  PutText(&bytes, subtitle, 128);
  PutText(&bytes, detail, 1024);
  return WriteWhole(path, bytes.data(), bytes.size());
}

bool WriteSaveMemoryIcon(int32_t index, int32_t slot, const uint8_t* iconBytes, uint64_t iconSize,
                         const char* iconPath) {
  std::vector<uint8_t> copied;
  if (!iconBytes || iconSize == 0) {
    if (!iconPath || !iconPath[0]) return false;
    const int64_t length = hal::FileLengthAt(iconPath);
    if (!SaveIconFits(iconPath, length)) return false;
    copied.resize(static_cast<size_t>(length));
    copied.resize(ReadPrefix(iconPath, copied.data(), copied.size()));
    iconBytes = copied.data();
    iconSize = copied.size();
  }
  if (iconSize == 0) return false;
  char path[kSavePathUnits];
  if (!SaveMemoryPath(path, sizeof path, index, slot, "icon0.png") || !CreatePathFolders(path)) return false;
  return WriteWhole(path, iconBytes, static_cast<size_t>(iconSize));
}

int32_t SaveDataMemoryInit(const SaveDataMemoryRequest& request) {
  uint64_t size = request.size;
  if (size > kSaveMemoryMaxSize) {
    ErrorLog("SaveDataMemory data size is too large!!\n");
    size = kSaveMemoryMaxSize;
  }
  if (!SlotValid(request.slot)) {
    ErrorLog("SaveDataMemory SlotID is invalid!!\n");
    return kBadSlot;
  }
  char path[kSavePathUnits];
  // A folder that cannot be made is said once, with its reason, and nothing is written.
  if (!SaveMemoryPath(path, sizeof path, request.index, request.slot, "memory.dat") || !CreatePathFolders(path))
    return kFailed;
  WriteSaveMemoryInfo(request.index, request.slot, request.titleText, request.subtitleText, request.detailText);
  WriteSaveMemoryIcon(request.index, request.slot, request.iconBytes, request.iconSize, request.iconPath);
  const int64_t length = hal::FileLengthAt(path);
  if (length < 0 && hal::PathAttributes(path) != hal::PathKind::kMissing) {
    ErrorLog("SaveDataMemory: %s is there but cannot be read; left as it is\n", path);
    return kFailed;
  }
  if (length < 0) {
    const std::vector<uint8_t> zeros(static_cast<size_t>(size), 0);
    WriteWhole(path, zeros.data(), zeros.size());
  } else if (size != 0 && size < static_cast<uint64_t>(length)) {
    std::vector<uint8_t> kept(static_cast<size_t>(size), 0);
    if (ReadPrefix(path, kept.data(), kept.size()) == kept.size()) WriteWhole(path, kept.data(), kept.size());
  }
  SaveMemorySetUp()[request.slot] = 1;
  return 2;
}

int32_t SaveDataMemoryWrite(const SaveDataMemoryRequest& request) {
  if (!SlotReady(request.slot)) return kFailed;
  char path[kSavePathUnits];
  if (!SaveMemoryPath(path, sizeof path, request.index, request.slot, "memory.dat") || !CreatePathFolders(path))
    return kFailed;
  WriteSaveMemoryInfo(request.index, request.slot, request.titleText, request.subtitleText, request.detailText);
  WriteSaveMemoryIcon(request.index, request.slot, request.iconBytes, request.iconSize, request.iconPath);
  if (!request.data) return 2;
  const int64_t length = std::max<int64_t>(hal::FileLengthAt(path), 0);
  // The merge reads the file whole: one larger than a slot can be is no slot of ours.
  if (length > static_cast<int64_t>(kSaveMemoryMaxSize) || request.size > kSaveMemoryMaxSize) {
    ErrorLog("SaveDataMemory: %s would be more than a save slot holds (%llu bytes); not written\n", path,
             static_cast<unsigned long long>(kSaveMemoryMaxSize));
    return kFailed;
  }
  const size_t size = static_cast<size_t>(request.size);
  const size_t whole = std::max(static_cast<size_t>(length), size);
  // Bytes beyond the new data keep their old values: the file never shrinks.
  std::vector<uint8_t> merged;
  bool ok = false;
  try {
    merged.assign(whole, 0);
  } catch (const std::bad_alloc&) {
    merged.clear();
  }
  if (merged.size() == whole && whole > 0) {
    ReadPrefix(path, merged.data(), static_cast<size_t>(length));
    std::memcpy(merged.data(), request.data, size);
    ok = WriteWhole(path, merged.data(), merged.size());
  } else {
    ok = WriteWhole(path, request.data, size);
  }
  return ok ? 2 : kFailed;
}

int32_t SaveDataMemoryRead(const SaveDataMemoryRequest& request) {
  if (!SlotReady(request.slot)) return kFailed;
  char path[kSavePathUnits];
  if (!SaveMemoryPath(path, sizeof path, request.index, request.slot, "memory.dat")) return kFailed;
  if (!request.data) return 2;
  const size_t size = static_cast<size_t>(request.size);
  const int64_t length = hal::FileLengthAt(path);
  if (length < 0 && hal::PathAttributes(path) != hal::PathKind::kMissing) return kFailed;
  const size_t got = ReadPrefix(path, request.data, size);
  // Zeros stand only for bytes the file does not have, never for a read cut short.
  if (got < std::min<uint64_t>(size, static_cast<uint64_t>(std::max<int64_t>(length, 0)))) return kFailed;
  std::memset(request.data + got, 0, size - got);
  return 2;
}

bool SetUpSystemSaveSlot() {
  if (SaveMemoryHeld()[0] || !SetAsideDamagedRecord(kSystemDataSize)) return false;
  SaveDataMemoryRequest request;
  request.size = kSystemDataSize;
  return SaveDataMemoryInit(request) == 2;
}

const SystemSaveStore* SaveDataMemoryStore() { return &kStore; }
