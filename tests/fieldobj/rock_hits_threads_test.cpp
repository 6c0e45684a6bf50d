// Effect workers hit a rock while the rock field updates in the character jobs: every hit is
// counted once and the field's own steps see whole values.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fieldobj/rock_field.h"
#include "fieldobj/rock_hits.h"
#include "support/rock_world.h"

TEST(RockHitThreads, FourWorkersAgainstTheUpdate) {
  rockworld::World w;
  CNode* set = w.AddSet();
  w.AddRock(set, "rock_01B", 0, 0, 0);
  w.AddRock(set, "rock_01B", 0, 0, 4);
  CGim_RockMgrObj* field = w.PlaceField();
  constexpr int32_t kWorkers = 4, kHits = 150;
  std::atomic<int32_t> counted{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < kWorkers; ++t)
    workers.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      RockHitContext c;
      c.instance = true;
      c.owner = w.leader;
      c.hitInterval = 3;
      const RockHitShape sphere{0, {0.0f, 0.0f, 2.0f, 1.0f}};  // the lower rock only
      for (int32_t i = 0; i < kHits; ++i) {
        c.attackKey = static_cast<uint64_t>(t * 100000 + i + 1);
        if (RockEffectHitTest(&c, &sphere, nullptr) == 2) counted.fetch_add(1);
      }
    });
  go = true;
  for (int32_t i = 0; i < 200; ++i) field->Update(0, 0, 1);
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(counted.load(), kWorkers * kHits);
  EXPECT_EQ(field->m_rocks[0].hp.load(), kRockIntactHp - static_cast<float>(kWorkers * kHits));
  EXPECT_EQ(field->m_rocks[1].hp.load(), kRockIntactHp);
}
