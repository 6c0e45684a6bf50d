#include "chara/look_target_ring.h"

Vec4* LookTargetRingNext(LookTargetRing* ring) {
  int32_t taken = ring->index.load(std::memory_order_relaxed);
  int32_t next;
  do {
    next = taken >= kLookTargetRingSize - 1 || taken < 0 ? 0 : taken + 1;
  } while (!ring->index.compare_exchange_weak(taken, next, std::memory_order_relaxed));
  return &ring->points[taken >= 0 && taken < kLookTargetRingSize ? taken : 0];
}
