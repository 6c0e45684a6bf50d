#include "libmisc/filecache.h"

#include <cstring>

#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/filesystem.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"

namespace {

// Guarded by the file-system lock.
FileCacheSlot* Slots() { return GetLibmiscArea().fileCache; }

constexpr int32_t kFirstAutomatic = 1;

bool SameName(const char* stored, const char* fileName) {
  for (size_t i = 0;; ++i) {
    char a = stored[i];
    char b = fileName[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
    if (a == '\0') return true;
  }
}

void AgeOthers(int32_t touched) {
  FileCacheSlot* slots = Slots();
  for (int32_t i = 0; i < kFileCacheSlots; ++i)
    if (i != touched) ++slots[i].age;
}

void EmptySlot(FileCacheSlot* slot) {
  slot->name[0] = '\0';
  slot->size = 0;
  slot->openCount = 0;
  slot->age = 0;
  MemFree(slot->owned);
  slot->owned = nullptr;
  slot->data = nullptr;
}

int32_t FindLocked(const char* fileName, int32_t first) {
  const FileCacheSlot* slots = Slots();
  for (int32_t i = first; i < kFileCacheSlots; ++i)
    if (slots[i].name[0] != '\0' && SameName(slots[i].name, fileName)) return i;
  return -1;
}

}  // namespace

int32_t FileCacheAdd(const char* name, void* data, int32_t size, int32_t owns) {
  if (size < 0 || (!data && size > 0)) {
    ErrorLog("FileCacheAdd : block hen (%s, %d)", name ? name : "", size);
    return -1;
  }
  char fileName[kPathSize];
  PathFileName(fileName, name, sizeof fileName);
  SysLockGuard guard(FileSystemLock());
  int32_t found = FindLocked(fileName, kFirstAutomatic);
  if (found >= 0) {
    AgeOthers(found);
    return 1;
  }
  FileCacheSlot* slots = Slots();
  int32_t chosen = -1;
  for (int32_t i = kFirstAutomatic; i < kFileCacheSlots && chosen < 0; ++i)
    if (slots[i].name[0] == '\0') chosen = i;
  if (chosen < 0) {
    // Evict the oldest entry nobody reads: a record reading a block in place must keep it.
    for (int32_t i = kFirstAutomatic; i < kFileCacheSlots; ++i) {
      if (slots[i].openCount > 0) continue;
      if (chosen < 0 || slots[i].age > slots[chosen].age) chosen = i;
    }
    if (chosen < 0) {
      ErrorLog("FileCacheAdd : slot ga tarin (%s)", fileName);
      return -1;
    }
    EmptySlot(&slots[chosen]);
  }
  FileCacheSlot& slot = slots[chosen];
  SafeCopyString(slot.name, fileName, sizeof slot.name);
  slot.openCount = 0;
  slot.age = 0;
  slot.size = size;
  MemFree(slot.owned);
  slot.owned = owns ? data : nullptr;
  slot.data = static_cast<uint8_t*>(data);
  AgeOthers(chosen);
  return 0;
}

int32_t FileCacheRemove(const char* name) {
  char fileName[kPathSize];
  PathFileName(fileName, name, sizeof fileName);
  SysLockGuard guard(FileSystemLock());
  for (int32_t i = kFirstAutomatic; i < kFileCacheSlots; ++i) {
    FileCacheSlot& slot = Slots()[i];
    if (slot.name[0] == '\0' || !SameName(slot.name, fileName)) continue;
    if (slot.openCount > 0) return 0;
    EmptySlot(&slot);
  }
  return 1;
}

int32_t FileCacheSetSlot(const char* name, int32_t size, void* data, int32_t slotIndex) {
  if (slotIndex < 0 || slotIndex >= kFileCacheSlots) {
    ErrorLog("FileCacheSetSlot : slot hen (%d)", slotIndex);
    return -1;
  }
  if (size < 0 || (!data && size > 0)) {
    ErrorLog("FileCacheSetSlot : block hen (%s, %d)", name ? name : "", size);
    return -1;
  }
  SysLock* lock = FileSystemLock();
  SysLockEnter(lock);
  while (Slots()[slotIndex].name[0] != '\0') {
    SysLockLeave(lock);
    hal::SleepMs(1);
    SysLockEnter(lock);
  }
  FileCacheSlot& slot = Slots()[slotIndex];
  slot.name[0] = 1;  // busy from here on
  SafeCopyString(slot.name, name, sizeof slot.name);
  slot.size = size;
  slot.openCount = 0;
  slot.age = 0;
  slot.data = static_cast<uint8_t*>(data);
  SysLockLeave(lock);
  return 0;
}

int32_t FileCacheClearSlot(int32_t slotIndex) {
  if (slotIndex < 0 || slotIndex >= kFileCacheSlots) return 0;
  SysLockGuard guard(FileSystemLock());
  Slots()[slotIndex].name[0] = '\0';
  return 0;
}

int32_t FileCacheReset() {
  SysLockGuard guard(FileSystemLock());
  for (int32_t i = 0; i < kFileCacheSlots; ++i) {
    FileCacheSlot& slot = Slots()[i];
    slot.name[0] = '\0';
    slot.size = 0;
    slot.openCount = 0;
    slot.age = 0;
    if (i >= kFirstAutomatic) MemFree(slot.owned);
    slot.owned = nullptr;
    slot.data = nullptr;
  }
  return 0;
}

bool FileCacheOpenBlock(const char* fileName, int32_t* slot, const uint8_t** data, int64_t* size) {
  SysLockGuard guard(FileSystemLock());
  int32_t found = FindLocked(fileName, 0);
  if (found < 0) return false;
  FileCacheSlot& hit = Slots()[found];
  ++hit.openCount;
  AgeOthers(found);
  *slot = found;
  *data = hit.data;
  *size = hit.size;
  return true;
}

void FileCacheCloseBlock(int32_t slot) {
  if (slot < 0 || slot >= kFileCacheSlots) return;
  SysLockGuard guard(FileSystemLock());
  if (Slots()[slot].openCount > 0) --Slots()[slot].openCount;
}

bool FileCacheBlockSize(const char* fileName, int64_t* size) {
  SysLockGuard guard(FileSystemLock());
  int32_t found = FindLocked(fileName, 0);
  if (found < 0) return false;
  *size = Slots()[found].size;
  return true;
}
