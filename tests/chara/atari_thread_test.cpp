#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "chara/atari_query.h"
#include "chara/char_atari.h"
#include "support/chara_fixture.h"

using namespace chara_fixture;

// Eight readers query the pool under the shared lock while one writer removes and rebuilds
// owners and flips their flags. Readers must never see a shape half changed: every shape they
// meet carries either the whole set or none of the writer's bits.
TEST(CharAtariThreads, QueriesWhileOwnersComeAndGo) {
  PoolScope scope;
  constexpr int kOwners = 24;
  std::vector<std::unique_ptr<Chara>> owners;
  for (int i = 0; i < kOwners; ++i) {
    owners.push_back(std::make_unique<Chara>());
    CNode* s = owners.back()->Add("s");
    CNode* c = owners.back()->Add("c");
    MakeSphere(s, 1.0f, 0x180);
    MakeCylinder(c, 0.5f, 0, 2, 0x180);
    Place(s, static_cast<float>(i % 6), static_cast<float>(i / 6), 1);
    Place(c, static_cast<float>(i % 6), static_cast<float>(i / 6), 0);
    CharAtariRebuild(&owners.back()->c, 0x0011);
  }
  constexpr uint32_t kTorn = 0x1000 | 0x0400;  // the writer sets and clears both at once
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<long> hits{0};
  std::atomic<int> scanning{0};  // readers that finished a first scan
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      const Vec4 p{static_cast<float>(t % 6), 1.5f, 1.0f, 1.0f}, q{p.x + 2, p.y, p.z + 1, 1};
      for (bool first = true; !stop.load(); first = false) {
        // Leave the writer a window between scans: the lock lets readers in first.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        CharAtariReadHold hold;
        const int32_t n = CharAtariCount();
        for (int32_t i = 0; i < n; ++i) {
          const CharAtariShape* s = CharAtariAt(i);
          const uint32_t bits = s->flags & kTorn;
          if (bits != 0 && bits != kTorn) torn.fetch_add(1);
          hits += CharAtariSphereTest(s, &p, 1.0f) + CharAtariCapsuleTest(s, &p, &q, 0.5f) +
                  CharAtariCylinderTest(s, &p, 1.0f, 2.0f);
        }
        if (first) scanning.fetch_add(1);
      }
    });
  }
  // The writer starts once every reader scans, so the two always overlap on a busy machine too.
  while (scanning.load() < 8) std::this_thread::yield();
  for (int round = 0; round < 120; ++round) {
    Chara& o = *owners[static_cast<size_t>(round % kOwners)];
    {
      // Remove plus rebuild as one change: the lock is re-entrant for its writer.
      CharAtariWriteHold hold;
      CharAtariRemoveOwner(&o.c);
      CharAtariRebuild(&o.c, 0x0011);
    }
    if (round % 2) CharAtariSetFlags(&o.c, kTorn); else CharAtariClearFlags(&o.c, kTorn);
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(hits.load(), 0);
  EXPECT_EQ(CharAtariCount(), 2 * kOwners);
}
