#include "render/texture/model_cache_data.h"

#include <cstring>

#include "libmisc/heap.h"
#include "render/render_area.h"

namespace {

template <typename T>
T* AllocCleared(int32_t count) {
  size_t bytes = sizeof(T) * static_cast<size_t>(count);
  void* block = MemAlloc(bytes);
  if (block) std::memset(block, 0, bytes);
  return static_cast<T*>(block);
}

}  // namespace

bool MeshCacheCreate(MeshCache* cache, int32_t capacity) {
  if (capacity < 1) capacity = 1;
  MemFree(cache->entries);  // a second Init starts over
  std::memset(static_cast<void*>(&cache->lock), 0, sizeof(SysLock));
  SysLockInit(&cache->lock);
  cache->entries = AllocCleared<MeshCacheEntry>(capacity);
  cache->capacity = cache->entries ? capacity : 0;
  cache->byHash.clear();
  cache->freeFrom = 0;
  return cache->entries != nullptr;
}

bool MotionCacheCreate(MotionCache* cache, int32_t capacity) {
  if (capacity < 1) capacity = 1;
  MemFree(cache->matEntries);
  MemFree(cache->keyEntries);
  std::memset(static_cast<void*>(&cache->lock), 0, sizeof(SysLock));
  SysLockInit(&cache->lock);
  cache->matEntries = AllocCleared<MatMotionEntry>(capacity);
  cache->keyEntries = AllocCleared<KeyMotionEntry>(capacity);
  if (!cache->matEntries || !cache->keyEntries) {
    MemFree(cache->matEntries);
    MemFree(cache->keyEntries);
    cache->matEntries = nullptr;
    cache->keyEntries = nullptr;
    cache->capacity = 0;
    return false;
  }
  cache->capacity = capacity;
  return true;
}

void MeshCacheDestroy(MeshCache* cache) {
  MemFree(cache->entries);
  cache->entries = nullptr;
  cache->capacity = 0;
  cache->byHash.clear();
  cache->freeFrom = 0;
  SysLockDelete(&cache->lock);
}

void MotionCacheDestroy(MotionCache* cache) {
  MemFree(cache->matEntries);
  MemFree(cache->keyEntries);
  cache->matEntries = nullptr;
  cache->keyEntries = nullptr;
  cache->capacity = 0;
  SysLockDelete(&cache->lock);
}

MeshCache* CurrentMeshCache() { return GetRenderArea().meshCache.load(std::memory_order_acquire); }
MotionCache* CurrentMotionCache() { return GetRenderArea().motionCache.load(std::memory_order_acquire); }
