#include "table/motion_pool.h"

#include <cstring>

#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "table/motion_set.h"
#include "table/table_area.h"

namespace {

// A refused block is not in the pool: release what it holds, then free it here, once.
void DestroyRefused(void* object) {
  auto* reader = static_cast<CMotionScr*>(object);
  CMotionScrClear(reader);
  MemFree(reader);
}

CMotionScr* EntryAt(TCMemMgr* pool, int32_t i) {
  SemaWait(&pool->sema, 0, kSemaForever);
  CMotionScr* reader = pool->items && i < pool->count ? static_cast<CMotionScr*>(pool->items[i]) : nullptr;
  SemaPost(&pool->sema);
  return reader;
}

}  // namespace

void MotionPoolCreate(TCMemMgr* pool) { TCMemMgr::Create(pool, kMotionPoolOverNum, "CMotScrMgr", DestroyRefused); }

void MotionPoolBind(TCMemMgr* pool) { pool->destroyRefused = DestroyRefused; }

void MotionPoolDestroy(TCMemMgr* pool) {
  if (pool->items) ReleaseMotionSetsUpTo(pool, INT32_MAX);
  TCMemMgr::Release(pool);
}

CMotionScr* MotionReaderNew() {
  auto* reader = static_cast<CMotionScr*>(MemCalloc(1, sizeof(CMotionScr)));
  if (reader) reader->mode = -1;
  return reader;
}

CMotionScr* MotionPoolAdd(TCMemMgr* pool, CMotionScr* reader) {
  return static_cast<CMotionScr*>(TCMemMgr::Add(pool, reader));
}

CMotionScr* MotionPoolFind(TCMemMgr* pool, const char* baseName) {
  if (!pool->items || !baseName || !baseName[0]) return nullptr;
  SysLockGuard motion(&GetTableArea().motionLock);
  SemaWait(&pool->sema, 0, kSemaForever);
  CMotionScr* found = nullptr;
  for (int32_t i = 0; i < pool->count && !found; ++i) {
    auto* reader = static_cast<CMotionScr*>(pool->items[i]);
    if (std::strncmp(reader->fileKey, baseName, sizeof reader->fileKey) == 0) found = reader;
  }
  SemaPost(&pool->sema);
  return found;
}

CMotionScr* MotionPoolLoad(TCMemMgr* pool, ObjectSetTable* objectSets, const char* path, int32_t lifetime) {
  char key[32];
  PathBaseName(key, path ? path : "", sizeof key);
  if (CMotionScr* found = MotionPoolFind(pool, key)) return found;
  CMotionScr* reader = MotionPoolAdd(pool, MotionReaderNew());
  if (!reader) return nullptr;
  CMotionScrInit(reader, objectSets);
  CMotionScrReadScript(reader, path);
  reader->lifetime = lifetime;
  return reader;
}

void CMotionScrRelease(TCMemMgr* pool, CMotionScr* reader) {
  if (!reader) return;
  SysLockGuard motion(&GetTableArea().motionLock);
  CMotionScrClear(reader);
  TCMemMgr::Remove(pool, reader);
}

void ReleaseMotionSetsUpTo(TCMemMgr* pool, int32_t level) {
  if (!pool->items) return;
  SysLockGuard motion(&GetTableArea().motionLock);
  SemaWait(&pool->sema, 0, kSemaForever);
  int32_t i = pool->count - 1;
  SemaPost(&pool->sema);
  for (; i >= 0; --i) {
    CMotionScr* reader = EntryAt(pool, i);
    if (reader && reader->lifetime <= level) CMotionScrRelease(pool, reader);
  }
}

void TellMissingMotionSet(const char* path, const char* namedIn) {
  if (!path || !path[0]) return;
  char twin[kPathSize];
  SafeCopyString(twin, path, sizeof twin);
  if (const size_t n = std::strlen(twin); n > 0) twin[n - 1] = 'b';
  if (!FileExists(path) && !FileExists(twin))
    LogRefusedFile(path, "not found, nor its compiled twin (a motion set named in %s)", namedIn ? namedIn : "?");
}
