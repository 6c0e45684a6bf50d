// Fixed-size units from one block, shared by several groups of users (one group per effect
// worker and one for the calling threads). Each group pops and pushes its own stack of free
// unit indices without a lock; batches move between it and a shared stack under the lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libmisc/syslock.h"

struct CPyrelMemoryPool {
  char name[32];
  uint8_t* block;
  uint64_t blockSize;
  uint64_t inUseOffset;   // the in-use word: unit size rounded up to 4
  uint64_t unitStride;
  uint32_t unitTotal;
  uint32_t sharedReserve;
  uint32_t refillBatch;
  uint32_t drainBatch;
  uint32_t drainThreshold;
  uint16_t* sharedStack;   // count, then unitTotal entries (1-based)
  uint16_t** groupStacks;  // one stack per group, laid out like the shared one
  uint32_t groupCount;
  SysLock lock;
  uint8_t locked;

  static bool Init(CPyrelMemoryPool* pool, size_t unitSize, uint32_t unitTotal, uint32_t groupCount,
                   const char* name);
  static void Destroy(CPyrelMemoryPool* pool);
  static void Reset(CPyrelMemoryPool* pool);
  // Null when no unit is left, or the pool holds none.
  static void* Alloc(CPyrelMemoryPool* pool, uint32_t group);
  // A unit that is not handed out (freed twice, or not one of the pool's) is refused with a log.
  static void Free(CPyrelMemoryPool* pool, uint32_t group, void* unit, bool lockHeld);
  static uint32_t UsedCount(CPyrelMemoryPool* pool);
  // How many units Alloc could hand the group now: its own and the shared ones above the reserve.
  static uint32_t Obtainable(CPyrelMemoryPool* pool, uint32_t group);
  static uint32_t Refill(CPyrelMemoryPool* pool, uint16_t* stack, uint32_t wanted);
  // Index of a unit inside the pool, or -1.
  static int32_t IndexOf(const CPyrelMemoryPool* pool, const void* unit);
  static bool InUse(const CPyrelMemoryPool* pool, uint32_t index);
};
