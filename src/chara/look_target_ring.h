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
