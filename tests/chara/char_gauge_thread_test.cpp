// Hit resolution from eight workers at once: the gauges, the HP and the achievement queue keep
// every change and their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "chara/char_status.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "support/status_world.h"
#include "support/watchdog.h"

namespace char_gauge_thread_test {
namespace {

using statusworld::TestChr;
using statusworld::World;

constexpr int32_t kWorkers = 8;
constexpr int32_t kHits = 2000;

void RunWorkers(const std::function<void(int32_t)>& work) {
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < kWorkers; ++t) workers.emplace_back(work, t);
  for (std::thread& t : workers) t.join();
}

TEST(GaugeThreads, EveryChangeArrivesWithinTheLimits) {
  Watchdog dog(60, "gauge threads");
  World w;
  w.context->spMax.store(200);
  TestChr* monster = w.Add(4, 100000.0f, 100000.0f);
  TestChr* attacker = w.Add(4, 100.0f, 100.0f);
  RunWorkers([&](int32_t) {
    for (int32_t i = 0; i < kHits; ++i) {
      AddSP(w.scene, 1, nullptr, nullptr, false, false);
      AddSP(w.scene, 3, attacker, monster, true, false);
      AddEXGauge(w.scene, 7, nullptr, nullptr, false, false);
      monster->AddHP(-1.0f, 0);
    }
  });
  EXPECT_EQ(w.scene->save.skillPoints, std::min(kWorkers * kHits, 20000));
  EXPECT_EQ(w.context->tensionGauge().load(), kWorkers * kHits * 7);
  EXPECT_FLOAT_EQ(monster->m_baseHp, 100000.0f - kWorkers * kHits);
  // 3 points a hit, a pickup per 75: every pickup claimed once.
  EXPECT_EQ(w.pickups * 75 + w.scene->spPickupCounter.load(), kWorkers * kHits * 3);
}

TEST(GaugeThreads, SaturationIsExactAndTheFullSoundPlaysOnce) {
  Watchdog dog(60, "saturating gauges");
  World w;
  w.AddMember(0, 0, 100.0f, 100.0f);
  w.scene->frameCount = 50;
  w.context->tensionGauge().store(kTensionFull - 1000);
  w.context->percentGauge.store(9000000);
  w.scene->save.skillPoints = 5000;
  RunWorkers([&](int32_t) {
    for (int32_t i = 0; i < kHits; ++i) {
      AddEXGauge(w.scene, 5, nullptr, nullptr, false, false);
      AddPercentGauge(w.scene, 0.01f);
      AddSP(w.scene, -1, nullptr, nullptr, false, false);
    }
  });
  EXPECT_EQ(w.context->tensionGauge().load(), kTensionFull);
  EXPECT_EQ(w.context->percentGauge.load(), kPercentFull);
  EXPECT_EQ(w.scene->save.skillPoints, 0);
  const std::vector<statusworld::Sound> sounds = w.Sounds();
  EXPECT_EQ(std::count_if(sounds.begin(), sounds.end(), [](const statusworld::Sound& s) { return s.id == 1059; }), 1);
}

TEST(GaugeThreads, AchievementsQueueOnceEachFromEveryWorker) {
  Watchdog dog(60, "achievement queue");
  World w;
  for (int32_t& a : w.context->achievements) a = -1;
  RunWorkers([&](int32_t t) {
    for (int32_t n = 0; n < kAchievementsKnown; ++n) QueueAchievement(w.context, (n + t * 7) % kAchievementsKnown);
  });
  std::vector<int32_t> queued;
  for (int32_t a : w.context->achievements)
    if (a != -1) queued.push_back(a);
  std::sort(queued.begin(), queued.end());
  ASSERT_EQ(queued.size(), static_cast<size_t>(kAchievementsKnown));
  for (int32_t n = 0; n < kAchievementsKnown; ++n) EXPECT_EQ(queued[n], n);
}

}  // namespace
}  // namespace char_gauge_thread_test
