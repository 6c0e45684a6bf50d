// The look-at point ring: entries in turn, the 65th reuses the first, and parallel takers
// never share an entry while fewer than 64 are taken.
#include "chara/look_target_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

TEST(LookTargetRing, HandsOutEntriesInTurnAndWrapsAfterTheLast) {
  LookTargetRing ring;
  Vec4* first = LookTargetRingNext(&ring);
  EXPECT_EQ(first, &ring.points[0]);
  EXPECT_EQ(LookTargetRingNext(&ring), &ring.points[1]);
  for (int32_t i = 2; i < kLookTargetRingSize; ++i) LookTargetRingNext(&ring);
  EXPECT_EQ(ring.index.load(), 0);
  EXPECT_EQ(LookTargetRingNext(&ring), first);
  // An index out of range (a corrupted record) still gives an entry inside the ring.
  ring.index = 900;
  EXPECT_EQ(LookTargetRingNext(&ring), &ring.points[0]);
  EXPECT_EQ(ring.index.load(), 0);
}

TEST(LookTargetRing, ParallelTakersGetDistinctEntries) {
  LookTargetRing ring;
  std::vector<Vec4*> taken(kLookTargetRingSize);
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < 8; ++t)
    workers.emplace_back([&, t] {
      for (int32_t i = 0; i < 8; ++i) {
        Vec4* p = LookTargetRingNext(&ring);
        p->x = static_cast<float>(t);
        taken[t * 8 + i] = p;
      }
    });
  for (std::thread& w : workers) w.join();
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(std::unique(taken.begin(), taken.end()), taken.end());
}

}  // namespace
