// Hits from eight workers at once on one target: every hit is counted, the HP loss matches the
// recorded damage, and the reaction fields stay consistent.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "chara/char_hit.h"
#include "support/combat_bench.h"
#include "support/watchdog.h"

namespace char_hit_thread_test {
namespace {

using combatbench::Bench;
using combatbench::Fighter;

constexpr int32_t kWorkers = 8;
constexpr int32_t kHits = 300;

TEST(HitThreads, ParallelHitsOnOneTarget) {
  Watchdog dog(120, "hit threads");
  Bench b;
  Fighter* target = b.Monster(10, 1e6f, 50.0f, 0.0f);
  target->m_attrPairs[0] = {24, 1.0f};
  target->m_attrPairs[1] = {17, 1e9f};
  target->m_hit.staggerThreshold = 90000.0f;  // meters advance, no motion starts
  target->m_hit.knockdownThreshold = 90000.0f;
  b.params.staggerPush = 1.0f;
  b.params.knockdownPush = 2.0f;
  b.params.hitFlags = 1u << 25;
  std::vector<Fighter*> attackers;
  for (int32_t i = 0; i < kWorkers; ++i) {
    Fighter* a = i == 0 ? b.Member(0, 0) : b.Monster();
    a->m_pos = Vec4{static_cast<float>(i), -3.0f, 0.0f, 1.0f};
    attackers.push_back(a);
  }
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < kWorkers; ++t) {
    workers.emplace_back([&, t] {
      for (int32_t i = 0; i < kHits; ++i) {
        Vec4 hitPoint{0.0f, 0.0f, 1.0f, 1.0f};
        const Vec4 volume = *attackers[t]->GetPos();
        ResolveAttackHit(attackers[t], target, nullptr, &b.effect, nullptr, &volume, &volume, 1.0f, &hitPoint);
        if (i % 10 == 0) ApplyDamage(target, &volume, &volume, 3.0f, 4, 3, attackers[t]);
      }
    });
  }
  for (std::thread& w : workers) w.join();

  const int32_t hits = kWorkers * kHits;
  EXPECT_EQ(target->m_hit.stats.count.load(), hits);
  const float lost = 1e6f - target->m_baseHp;
  EXPECT_NEAR(lost, target->m_hit.stats.total.load() + 3.0f * kWorkers * (kHits / 10), lost * 0.001f);
  // ApplyDamage sets the stagger meter to its limit, so only the knockdown meter counts every push.
  EXPECT_NEAR(target->m_hit.knockdownMeter.load(), 2.0f * hits, 1.0f);
  EXPECT_TRUE(attackers[1]->m_hit.hitLanded.load());
}

}  // namespace
}  // namespace char_hit_thread_test
