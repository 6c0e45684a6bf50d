// The motion-definition reader pool ("CMotScrMgr"): every loaded motion-definition reader with
// its lifetime class, so that loaders share a reader per file and the release sweeps free them
// by class. Lock order: the motion-set lock, then the pool's lock.
#pragma once
#include <cstdint>

#include "libmisc/tcmemmgr.h"
#include "table/object_set.h"

constexpr int32_t kMotionPoolOverNum = 257;  // 256 readers

void MotionPoolCreate(TCMemMgr* pool);
// Makes a pool created elsewhere free a refused reader with what it holds, as MotionPoolCreate's.
void MotionPoolBind(TCMemMgr* pool);
// Releases every reader (files and modes), then the pool.
void MotionPoolDestroy(TCMemMgr* pool);

// A zeroed reader block holding no keys; MotionPoolAdd takes it.
CMotionScr* MotionReaderNew();
// The reader, or null when the pool refused it: the block is then released and freed, and the
// caller must neither use nor free it.
CMotionScr* MotionPoolAdd(TCMemMgr* pool, CMotionScr* reader);
// The reader of a lower-cased base name, or null.
CMotionScr* MotionPoolFind(TCMemMgr* pool, const char* baseName);
// The pool's reader of a definition path: the one already there, or a new one added, bound to
// the object sets and loaded with the path, of the given lifetime class. Null when refused.
CMotionScr* MotionPoolLoad(TCMemMgr* pool, ObjectSetTable* objectSets, const char* path, int32_t lifetime);
// Names a motion set (a full path) that is there neither as text nor compiled, with the file
// that names it: a changed byte in the name is that file's fault. The load that follows names
// it no more.
void TellMissingMotionSet(const char* path, const char* namedIn);

// Releases the reader's file and mode, removes it from the pool and frees its block.
void CMotionScrRelease(TCMemMgr* pool, CMotionScr* reader);
// Releases, from the last to the first, every reader whose lifetime class is at most level.
void ReleaseMotionSetsUpTo(TCMemMgr* pool, int32_t level);
