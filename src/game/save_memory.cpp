#include "game/save_memory.h"

#include <cstdio>
#include <cstring>

#include "game/game_area.h"
#include "hal/file.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "table/system_data.h"

namespace {

constexpr const char* kSlotFile = "system.dat";
constexpr const char* kBackupFile = "system.bak";

// The folder of slot 0, made when missing; false when it cannot be told.
bool SlotFolder(char* out, size_t size) {
  const char* chosen = GetGameArea().saveMemoryFolder;
  if (chosen[0]) {
    SafeCopyString(out, chosen, size);
  } else {
    char saved[260];
    if (!hal::KnownFolderPath(hal::KnownFolder::kSavedGames, saved, sizeof saved)) return false;
    const int n = std::snprintf(out, size, "%s/Tavrek/Ze9/system", saved);
    if (n < 0 || static_cast<size_t>(n) >= size) return false;
  }
  // Each folder on the way, from the first separator after the root on.
  char partial[260];
  SafeCopyString(partial, out, sizeof partial);
  for (char* p = partial + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    hal::CreateFolder(partial);
    *p = '/';
  }
  return hal::CreateFolder(partial);
}

bool ReadExactly(const char* path, uint8_t* buffer, int32_t size) {
  hal::FileHandle handle = hal::kInvalidFile;
  if (hal::FileOpenRead(path, &handle) != hal::FileStatus::kOk) return false;
  int64_t length = 0;
  uint32_t got = 0;
  const bool ok = hal::FileSizeOf(handle, &length) && length == size &&
                  hal::FileReadBytes(handle, buffer, static_cast<uint32_t>(size), &got) &&
                  got == static_cast<uint32_t>(size);
  hal::FileCloseHandle(handle);
  return ok;
}

bool StoreRead(void*, uint8_t* buffer, int32_t size) { return SaveDataMemoryRead(buffer, size); }
bool StoreWrite(void*, const uint8_t* buffer, int32_t size, const char* title, const char* subtitle,
                const char* detail) {
  return SaveDataMemoryWrite(buffer, size, title, subtitle, detail);
}

constexpr SystemSaveStore kStore = {nullptr, StoreRead, StoreWrite};

}  // namespace

void SetSaveDataMemoryFolder(const char* folder) {
  SafeCopyString(GetGameArea().saveMemoryFolder, folder ? folder : "", sizeof GetGameArea().saveMemoryFolder);
}

bool SaveDataMemoryRead(uint8_t* buffer, int32_t size) {
  char folder[260];
  if (size <= 0 || !SlotFolder(folder, sizeof folder)) return false;
  char path[300];
  SafeFormat(path, sizeof path, "%s/%s", folder, kSlotFile);
  if (ReadExactly(path, buffer, size)) return true;
  SafeFormat(path, sizeof path, "%s/%s", folder, kBackupFile);
  return ReadExactly(path, buffer, size);
}

bool SaveDataMemoryWrite(const uint8_t* buffer, int32_t size, const char*, const char*, const char*) {
  char folder[260];
  if (size <= 0 || !SlotFolder(folder, sizeof folder)) return false;
  char path[300];
  SafeFormat(path, sizeof path, "%s/%s", folder, kSlotFile);
  int error = 0;
  if (!hal::FileReplaceAtomically(path, buffer, static_cast<size_t>(size), &error)) {
    ErrorLog("SaveDataMemoryWrite: %s not written (%d)", path, error);
    return false;
  }
  SafeFormat(path, sizeof path, "%s/%s", folder, kBackupFile);
  hal::FileReplaceAtomically(path, buffer, static_cast<size_t>(size), nullptr);
  return true;
}

const SystemSaveStore* SaveDataMemoryStore() { return &kStore; }
