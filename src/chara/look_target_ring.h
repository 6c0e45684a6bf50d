// The look-at points that script commands hand to characters: a character keeps a pointer to
// its entry, so the points live for the whole program and an entry is only reused 64 commands
// later. Character scripts run on job workers, so the index moves with one atomic step.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"

constexpr int32_t kLookTargetRingSize = 64;

struct LookTargetRing {
  Vec4 points[kLookTargetRingSize]{};
  std::atomic<int32_t> index{0};
};

// The entry at the index; the index then moves on, back to 0 after the last entry.
Vec4* LookTargetRingNext(LookTargetRing* ring);

// Writes one value of an entry. An entry comes round again 64 commands later, maybe to a job
// that runs at the same time, so each value goes in as one atomic store: two writers of one
// entry only mix their values.
inline void LookTargetRingPut(float* slot, float v) {
  std::atomic_ref<float>(*slot).store(v, std::memory_order_relaxed);
}
