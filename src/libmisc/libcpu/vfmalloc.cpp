#include "libmisc/libcpu/vfmalloc.h"

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

namespace {

uintptr_t RoundUp(uintptr_t value, uintptr_t mask) { return (value + mask) & ~mask; }

void InitLock(SysLock* lock) {
  // A live lock is kept: re-initialising it under a holder would break it.
  if (lock->state.load(std::memory_order_acquire) == 0) SysLockInit(lock);
}

}  // namespace

void VFMallocInit(VFMalloc* arena, uint64_t size) {
  InitLock(&arena->lock);
  arena->alignExponent = 4;
  if (arena->start) return;
  arena->block = MemAlloc(GetThreadHeap(), size);
  if (!arena->block) {
    ErrorLog("tarin malv i");
    arena->size = arena->free = 0;
    arena->start = arena->position = nullptr;
    return;
  }
  arena->size = arena->free = size;
  arena->start = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(arena->block), 15));
  arena->position = arena->start;
}

void* mallocv(VFMalloc* arena, uint64_t size) {
  SysLockGuard guard(&arena->lock);
  const uintptr_t mask = (uintptr_t{1} << arena->alignExponent) - 1;
  const uintptr_t position = reinterpret_cast<uintptr_t>(arena->position);
  const uintptr_t aligned = RoundUp(position, mask);
  const uint64_t pad = aligned - position;
  if (size == 0 && pad == 0) {
    ErrorLog("mallocv size 0");
    return nullptr;
  }
  // Compared piece by piece so that a huge size cannot wrap the sum.
  if (size > arena->free || pad > arena->free - size) {
    ErrorLog("tarin mem");
    return nullptr;
  }
  arena->position = reinterpret_cast<uint8_t*>(aligned) + size;
  arena->free -= size + pad;
  return reinterpret_cast<void*>(aligned);
}

void VFMallocReset(VFMalloc* arena) {
  SysLockGuard guard(&arena->lock);
  arena->position = arena->start;
  arena->free = arena->size;
}

void VFMallocDestroy(VFMalloc* arena) {
  MemFree(arena->block);
  arena->block = nullptr;
  arena->start = arena->position = nullptr;
  arena->size = arena->free = 0;
  SysLockDelete(&arena->lock);
}

void FrameArenasInit(FrameArenas* arenas, uint64_t frameBytes, uint64_t nextPassBytes) {
  for (int i = 0; i < kFrameArenaCount; ++i) {
    VFMallocInit(&arenas->arena[i], i < kFrameArenaCount - 1 ? frameBytes : nextPassBytes);
    arenas->fence[i].store(0, std::memory_order_relaxed);
  }
}

void FrameArenasDestroy(FrameArenas* arenas) {
  for (int i = 0; i < kFrameArenaCount; ++i) {
    VFMallocDestroy(&arenas->arena[i]);
    arenas->fence[i].store(0, std::memory_order_relaxed);
  }
}

void* FrameAlloc(FrameArenas* arenas, uint32_t serial, int32_t size, int32_t perFrame) {
  // A negative size becomes a request no arena can meet.
  const uint64_t bytes = size < 0 ? UINT64_MAX : (static_cast<uint64_t>(size) + 15) & ~uint64_t{15};
  int group = kFrameArenaCount - 1;
  if (perFrame) {
    group = -1;
    for (int i = 0; i < 3 && group < 0; ++i)
      if (arenas->fence[i].load(std::memory_order_relaxed) == serial) group = i;
    for (int i = 0; i < 3 && group < 0; ++i)
      if (arenas->fence[i].load(std::memory_order_relaxed) == 0) group = i;
    if (group < 0) {
      group = 0;
      for (int i = 1; i < 3; ++i)
        if (arenas->fence[i].load(std::memory_order_relaxed) > arenas->fence[group].load(std::memory_order_relaxed))
          group = i;
    }
  }
  arenas->fence[group].store(serial, std::memory_order_relaxed);
  return mallocv(&arenas->arena[group], bytes);
}
