// The texture manager's slot mechanics: reserving and emptying slots under its lock, making a
// slot's surface and reading an .itp image into it.
#pragma once
#include <cstdint>

#include "render/texture/tex_mgr.h"

struct FileRecord;

// Resets the format words as a fresh record has them, clears the hash and drops the GPU side.
void FreeTexRecord(TexRecord* record);
uint32_t TexNameHash(const char* key);
// The caller holds the texture lock. True when a new slot was taken (out = slot); false for an
// existing key (out = its slot, one more reference), an empty name (-1) or a full table (-2).
bool ReserveTexSlot(CTexMgr* mgr, const char* name, int32_t* out);
// 1 on success, 0 on failure. The planes stay the caller's.
int32_t CreateTexSurface(TexRecord* record, int32_t slot, int32_t width, int32_t height, const void* pixels,
                         const void* alpha, int32_t kind, int32_t mips);
// Kind 0 from 32-bit blue-green-red-alpha levels, which are changed in place; the same
// texture CreateTexSurface makes from the planes built from them.
int32_t CreateTexSurfaceFromBgra(TexRecord* record, int32_t slot, int32_t width, int32_t height, uint8_t* levels,
                                 bool withAlpha, int32_t mips);
// Under the lock: empties the slot (reference count 0, name, hash) and sets the state.
void ClearTexSlot(CTexMgr* mgr, int32_t slot, int32_t state);
void WaitTexLoaded(CTexMgr* mgr, int32_t slot);
// Reads an .itp image from an open stream into the slot's record: the slot, or -1 (the record
// is then freed).
int32_t ReadItp(CTexMgr* mgr, const char* key, int32_t slot, FileRecord* stream);
