#include "effect/pyrel_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "effect/effect_area.h"
#include "libmisc/errorlog.h"

namespace {

uint64_t Round16(uint64_t n) { return (n + 15) & ~uint64_t{15}; }

// The in-use word is also read by other threads (a stop by handle checks it), so it is
// touched as a relaxed atomic.
std::atomic_ref<uint32_t> InUseWord(const CPyrelMemoryPool* pool, uint32_t index) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(pool->block + index * pool->unitStride + pool->inUseOffset));
}

// Stack counts are read by UsedCount from other threads for the statistics, so they are
// written and read as relaxed atomics; the entries are only touched by the owner.
uint16_t Count(uint16_t* stack) { return std::atomic_ref<uint16_t>(stack[0]).load(std::memory_order_relaxed); }
void SetCount(uint16_t* stack, uint32_t n) {
  std::atomic_ref<uint16_t>(stack[0]).store(static_cast<uint16_t>(n), std::memory_order_relaxed);
}

void Lock(CPyrelMemoryPool* pool) {
  if (pool->locked) SysLockEnter(&pool->lock);
}
void Unlock(CPyrelMemoryPool* pool) {
  if (pool->locked) SysLockLeave(&pool->lock);
}

}  // namespace

bool CPyrelMemoryPool::Init(CPyrelMemoryPool* pool, size_t unitSize, uint32_t unitTotal, uint32_t groupCount,
                            const char* name) {
  std::memset(static_cast<void*>(pool), 0, sizeof *pool);
  if (name) std::strncpy(pool->name, name, sizeof pool->name - 1);
  if (groupCount == 0) groupCount = 1;
  uint64_t total = std::max<uint64_t>(unitTotal, uint64_t{2} * groupCount);
  if (total > 0xFFFF) {
    if (name)
      ErrorLog("CPyrelMemoryPool (%s) UnitTotalCount is too many numbers!\n", name);
    else
      ErrorLog("CPyrelMemoryPool (noname) UnitTotalCount is too many numbers!\n");
    total = 0xFFFF;
  }
  pool->unitTotal = static_cast<uint32_t>(total);
  pool->groupCount = groupCount;
  if (groupCount >= 2) {
    SysLockInit(&pool->lock);
    pool->locked = 1;
  }
  const uint32_t batch = std::clamp<uint32_t>(pool->unitTotal / (4 * groupCount), 1, 32);
  pool->refillBatch = pool->drainBatch = batch;
  pool->drainThreshold = std::min<uint32_t>(2 * batch, pool->unitTotal / (2 * groupCount));
  pool->inUseOffset = (unitSize + 3) & ~uint64_t{3};
  pool->unitStride = ((unitSize + 3) & ~uint64_t{15}) + 16;

  const uint64_t unitsBytes = Round16(pool->unitTotal * pool->unitStride);
  const uint64_t stackBytes = Round16((pool->unitTotal + 1) * uint64_t{2});
  const uint64_t tableBytes = Round16(groupCount * uint64_t{8});
  const uint64_t groupBytes = Round16(groupCount * (pool->unitTotal + uint64_t{1}) * 2);
  pool->blockSize = unitsBytes + stackBytes + tableBytes + groupBytes;
  pool->block = static_cast<uint8_t*>(EffectAlloc(pool->blockSize));
  if (!pool->block) {
    pool->blockSize = 0;
    return false;
  }
  pool->sharedStack = reinterpret_cast<uint16_t*>(pool->block + unitsBytes);
  pool->groupStacks = reinterpret_cast<uint16_t**>(pool->block + unitsBytes + stackBytes);
  uint8_t* groups = pool->block + unitsBytes + stackBytes + tableBytes;
  for (uint32_t g = 0; g < groupCount; ++g)
    pool->groupStacks[g] = reinterpret_cast<uint16_t*>(groups + g * (pool->unitTotal + uint64_t{1}) * 2);
  Reset(pool);
  return true;
}

void CPyrelMemoryPool::Destroy(CPyrelMemoryPool* pool) {
  EffectFree(pool->block);
  pool->block = nullptr;
  pool->blockSize = 0;
  pool->sharedStack = nullptr;
  pool->groupStacks = nullptr;
  pool->unitTotal = 0;
  pool->groupCount = 0;
  if (pool->locked) SysLockDelete(&pool->lock);
  pool->locked = 0;
}

void CPyrelMemoryPool::Reset(CPyrelMemoryPool* pool) {
  if (!pool->block) return;
  Lock(pool);
  SetCount(pool->sharedStack, pool->unitTotal);
  for (uint32_t k = 1; k <= pool->unitTotal; ++k) pool->sharedStack[k] = static_cast<uint16_t>(pool->unitTotal - k);
  for (uint32_t g = 0; g < pool->groupCount; ++g) SetCount(pool->groupStacks[g], 0);
  for (uint32_t i = 0; i < pool->unitTotal; ++i) InUseWord(pool, i).store(0, std::memory_order_relaxed);
  for (uint32_t g = 0; g < pool->groupCount; ++g) {
    uint16_t* stack = pool->groupStacks[g];
    SetCount(stack, Refill(pool, stack + 1, pool->refillBatch));
  }
  Unlock(pool);
}

uint32_t CPyrelMemoryPool::Refill(CPyrelMemoryPool* pool, uint16_t* entries, uint32_t wanted) {
  Lock(pool);
  const uint32_t n = Count(pool->sharedStack);
  const uint32_t moved = n > pool->sharedReserve ? std::min(wanted, n - pool->sharedReserve) : 0;
  // The top entries in stack order: the one on top ends up on top of the destination.
  for (uint32_t i = 0; i < moved; ++i) entries[i] = pool->sharedStack[n - moved + 1 + i];
  SetCount(pool->sharedStack, n - moved);
  Unlock(pool);
  return moved;
}

void* CPyrelMemoryPool::Alloc(CPyrelMemoryPool* pool, uint32_t group) {
  if (!pool->block || group >= pool->groupCount) return nullptr;
  uint16_t* stack = pool->groupStacks[group];
  uint32_t count = Count(stack);
  if (count == 0) SetCount(stack, count = Refill(pool, stack + 1, pool->refillBatch));
  if (count == 0) return nullptr;
  const uint32_t index = stack[count];
  SetCount(stack, count - 1);
  InUseWord(pool, index).store(1, std::memory_order_relaxed);
  return pool->block + index * pool->unitStride;
}

int32_t CPyrelMemoryPool::IndexOf(const CPyrelMemoryPool* pool, const void* unit) {
  if (!pool->block || !unit) return -1;
  const auto* p = static_cast<const uint8_t*>(unit);
  if (p < pool->block) return -1;
  const uint64_t offset = static_cast<uint64_t>(p - pool->block);
  if (offset % pool->unitStride != 0 || offset / pool->unitStride >= pool->unitTotal) return -1;
  return static_cast<int32_t>(offset / pool->unitStride);
}

void CPyrelMemoryPool::Free(CPyrelMemoryPool* pool, uint32_t group, void* unit, bool lockHeld) {
  const int32_t index = IndexOf(pool, unit);
  if (index < 0 || group >= pool->groupCount) {
    ErrorLog("CPyrelMemoryPool (%s) Free: not a unit of this pool\n", pool->name[0] ? pool->name : "noname");
    return;
  }
  // A second free would put the index on a stack twice and hand the unit to two owners later.
  std::atomic_ref<uint32_t> inUse = InUseWord(pool, static_cast<uint32_t>(index));
  if (inUse.load(std::memory_order_relaxed) != 1) {
    ErrorLog("CPyrelMemoryPool (%s) Free: unit %d is already free\n", pool->name[0] ? pool->name : "noname", index);
    return;
  }
  inUse.store(0, std::memory_order_relaxed);
  uint16_t* stack = pool->groupStacks[group];
  const uint32_t count = Count(stack) + 1u;
  stack[count] = static_cast<uint16_t>(index);
  SetCount(stack, count);
  if (count < pool->drainThreshold) return;
  const uint32_t moved = std::min<uint32_t>(count, pool->drainBatch);
  const bool take = pool->locked && !lockHeld;
  if (take) SysLockEnter(&pool->lock);
  uint16_t* shared = pool->sharedStack;
  const uint32_t sharedCount = Count(shared);
  for (uint32_t i = 0; i < moved; ++i) shared[sharedCount + 1 + i] = stack[count - moved + 1 + i];
  SetCount(shared, sharedCount + moved);
  if (take) SysLockLeave(&pool->lock);
  SetCount(stack, count - moved);
}

bool CPyrelMemoryPool::InUse(const CPyrelMemoryPool* pool, uint32_t index) {
  return pool->block && index < pool->unitTotal && InUseWord(pool, index).load(std::memory_order_relaxed) == 1;
}

uint32_t CPyrelMemoryPool::UsedCount(CPyrelMemoryPool* pool) {
  if (!pool->block) return 0;
  uint32_t free = 0;
  for (uint32_t g = 0; g < pool->groupCount; ++g) free += Count(pool->groupStacks[g]);
  Lock(pool);
  free += Count(pool->sharedStack);
  Unlock(pool);
  return pool->unitTotal - free;
}

uint32_t CPyrelMemoryPool::Obtainable(CPyrelMemoryPool* pool, uint32_t group) {
  if (!pool->block || group >= pool->groupCount) return 0;
  uint32_t n = Count(pool->groupStacks[group]);
  Lock(pool);
  const uint32_t shared = Count(pool->sharedStack);
  Unlock(pool);
  return n + (shared > pool->sharedReserve ? shared - pool->sharedReserve : 0);
}
