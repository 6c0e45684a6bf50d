// FileCache: blocks of memory put under file names so that FileOpen reads them as the file.
// 128 slots under the file-system lock; slots 1-127 are managed by add and remove, slots 0
// and 1 also serve as reserved slots that a screen fills and clears itself.
#pragma once
#include <cstdint>

constexpr int32_t kFileCacheSlots = 128;

// 1 when the name is already cached (nothing added, the caller keeps its block); 0 after
// adding; -1 when every automatic slot is being read (nothing added, the caller keeps its
// block and the file is read from disk). An owned block is freed by the cache (MemFree).
int32_t FileCacheAdd(const char* name, void* data, int32_t size, int32_t owns);
// 0 while a matching entry is open (nothing removed); else 1.
int32_t FileCacheRemove(const char* name);
// Fills a slot (waiting while it is taken); the block stays the caller's. Returns 0; -1 for
// a slot outside 0-127 or a missing block.
int32_t FileCacheSetSlot(const char* name, int32_t size, void* data, int32_t slot);
// Frees the slot's name; the block stays the caller's. Returns 0.
int32_t FileCacheClearSlot(int32_t slot);
// Empties every slot, freeing owned blocks. Returns 0.
int32_t FileCacheReset();

// The file API's side. A file name here is PathFileName of the looked-up name.
// Opens the block cached under the name: its slot, data and size; raises its open count and
// ages the other slots. False when no slot holds the name.
bool FileCacheOpenBlock(const char* fileName, int32_t* slot, const uint8_t** data, int64_t* size);
void FileCacheCloseBlock(int32_t slot);
bool FileCacheBlockSize(const char* fileName, int64_t* size);
