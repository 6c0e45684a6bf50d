// The save-data memory's slot 0, where the system save record lives: a file in the user's save
// folder, replaced atomically on every write so that a crash or a full disk mid-write leaves
// the previous record whole, with a backup copy that a failed read falls back to.
#pragma once
#include <cstdint>

struct SystemSaveStore;

// The folder that holds slot 0; empty (the default) is the user's save folder. Tests point it
// at a temporary folder.
void SetSaveDataMemoryFolder(const char* folder);
// True when exactly size bytes were read from the slot or, failing that, from its backup.
bool SaveDataMemoryRead(uint8_t* buffer, int32_t size);
// Writes the slot and then its backup, each replaced atomically. The three description texts
// are kept for the platform's save listing. True when the slot was written.
bool SaveDataMemoryWrite(const uint8_t* buffer, int32_t size, const char* title, const char* subtitle,
                         const char* detail);
// The store of the system save record, over the two functions above.
const SystemSaveStore* SaveDataMemoryStore();
