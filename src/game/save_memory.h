// The system save slots: small fixed-size system data (options and unlocks) in files of their
// own beside the game's save slots, "sdmem<n>" for slot 0 and "sdmem<n>_1" .. "_3" for slots
// 1-3 (n = user index + 1): memory.dat (the data), info.dat (three length-prefixed texts) and
// icon0.png. Every file is replaced atomically, so an interrupted write keeps the old data.
#pragma once
#include <cstdint>

struct SystemSaveStore;

struct SaveDataMemoryRequest {
  int32_t index = 0;            // the user index; the folder number is index + 1
  int32_t slot = 0;             // 0-3
  uint8_t* data = nullptr;      // write: the data; read: the buffer to fill
  uint64_t size = 0;            // set-up: the file size; write and read: bytes of data
  const char* titleText = nullptr;
  const char* subtitleText = nullptr;
  const char* detailText = nullptr;
  const uint8_t* iconBytes = nullptr;
  uint64_t iconSize = 0;
  const char* iconPath = nullptr;  // a PNG to copy when no icon bytes are given
};

constexpr uint64_t kSaveMemoryMaxSize = 0x400000;

// Creates or trims memory.dat to the size; 2, -1024 for a slot outside 0-3, -512 when the
// slot's path does not fit or a memory.dat is there that cannot be read (it is left alone).
int32_t SaveDataMemoryInit(const SaveDataMemoryRequest& request);
// Overwrites the first size bytes (the file never shrinks); 2, or -512.
int32_t SaveDataMemoryWrite(const SaveDataMemoryRequest& request);
// Up to size bytes of the file, the rest zero; 2, or -512 (also when the file is there but
// cannot be read).
int32_t SaveDataMemoryRead(const SaveDataMemoryRequest& request);
bool WriteSaveMemoryInfo(int32_t index, int32_t slot, const char* title, const char* subtitle, const char* detail);
bool WriteSaveMemoryIcon(int32_t index, int32_t slot, const uint8_t* iconBytes, uint64_t iconSize,
                         const char* iconPath);
// Path of a file in a system save slot's folder; false when it does not fit.
bool SaveMemoryPath(char* out, int32_t size, int32_t index, int32_t slot, const char* fileName);

// Sets up slot 0 of user index 0 for the system record. A memory.dat there that cannot be
// read or is not the record's size is moved aside first (the set-up would trim it, a fresh
// record replace it); when it cannot be moved the slot is held and never written. True when
// the slot is set up.
bool SetUpSystemSaveSlot();

// The store of the system save record: slot 0 of user index 0, set up on first use. A record
// that cannot be read whole at load is set aside as the set-up sets aside one it cannot read.
const SystemSaveStore* SaveDataMemoryStore();

// Which system save slots 0-3 have been set up.
uint8_t* SaveMemorySetUp();
// Which slots hold a damaged memory.dat that could not be moved aside: nothing writes them.
uint8_t* SaveMemoryHeld();
