// Effect workers walk the collision pool and hit characters while the character jobs run: the
// jobs hold each character's spin lock while they count its recent-hit entries down and change
// its shape flags (which takes the pool's lock). Every strike lands once per key, nothing
// deadlocks, and ThreadSanitizer sees no race.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "chara/char_atari.h"
#include "chara/chara_area.h"
#include "chara/effect_hit.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"
#include "support/chara_fixture.h"
#include "support/combat_bench.h"
#include "support/watchdog.h"

namespace effect_hit_thread_test {
namespace {

namespace ab = attack_block;
using combatbench::Bench;
using combatbench::Fighter;

constexpr int32_t kWorkers = 4;
constexpr int32_t kStrikes = 60;
constexpr int32_t kTargets = 4;

std::atomic<int32_t>& Reports() {
  static std::atomic<int32_t> reports{0};  // test-only: reports of every worker
  return reports;
}

TEST(EffectHitThreads, WorkersHitCharactersWhileTheirJobsRun) {
  Watchdog dog(120, "effect hit threads");
  chara_fixture::PoolScope pool;
  Bench b;
  HitHooks& h = GetCharaArea().hitHooks;
  h.resourceEvent = nullptr;
  h.kind9Event = nullptr;
  h.resourceParam = nullptr;
  h.nodeSpecialId = nullptr;
  Fighter* leader = b.Member(0, 0);
  std::vector<std::unique_ptr<CNode>> roots;
  std::vector<Fighter*> targets;
  for (int32_t i = 0; i < kTargets; ++i) {
    Fighter* t = b.Monster(10, 1e7f, 50.0f, 0.0f);
    roots.emplace_back(new CNode());
    CNode* n = roots.back()->AddChild("hurt");
    chara_fixture::MakeCylinder(n, 0.5f, 0.0f, 2.0f, 0x180);
    chara_fixture::Place(n, static_cast<float>(i) * 0.4f, 0.0f, 0.0f);
    t->m_model = roots.back().get();
    t->m_unseenTime = 10.0f;
    CharAtariRebuild(t, kAtariActive | kAtariPushable);
    targets.push_back(t);
  }
  EffectElement element;
  EffectElement::SetDefaults(&element);
  std::atomic<bool> run{true};
  std::vector<std::thread> jobs;
  for (int32_t j = 0; j < 2; ++j)
    jobs.emplace_back([&, j] {
      while (run.load()) {
        for (Fighter* t : targets) {
          ArrangeLockGuard lock(t);
          t->TickTimedEntries();
          if (j == 0) {
            CharAtariSetFlags(t, kAtariGameUse);
            CharAtariClearFlags(t, kAtariGameUse);
          }
        }
      }
    });
  std::vector<std::thread> workers;
  for (int32_t w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int32_t i = 0; i < kStrikes; ++i) {
        auto inst = std::make_unique<EffectInstance>();
        inst->element = &element;
        inst->handle = 0x8000000000000000ull | static_cast<uint64_t>(w * 1000 + i + 1);
        inst->timeScale = 1.0f;
        ab::Default(inst->params);
        ab::Put(inst->params, ab::kOwner, static_cast<void*>(leader));
        ab::Put(inst->params, ab::kValue3, 1.0f);
        inst->params[ab::kSide] = 4;
        EffectHitVolume v{};
        v.attackKey = inst->handle;
        v.interval = 1000;
        EffectHitShape s{};
        s.kind = 2;
        s.a = Vec4{-1.0f, 0.0f, 1.0f, 1.0f};
        s.b = Vec4{3.0f, 0.0f, 1.0f, 1.0f};
        s.radius = 0.5f;
        const EffectHitContext ctx{inst.get(), &v,
                                   [](void*, const Matrix44*, const float*, float, int32_t) {
                                     Reports().fetch_add(1);
                                     return 1;
                                   },
                                   nullptr};
        Vec4 contact;
        // The same key twice: the second walk finds every target's entry held.
        EffectHitResolve(b.world.scene, 0, 2, &ctx, &s, &contact);
        EffectHitResolve(b.world.scene, 0, 2, &ctx, &s, &contact);
      }
    });
  for (std::thread& w : workers) w.join();
  run.store(false);
  for (std::thread& j : jobs) j.join();
  EXPECT_EQ(Reports().load(), kWorkers * kStrikes * kTargets);
  for (Fighter* t : targets) EXPECT_EQ(t->m_hit.stats.count.load(), kWorkers * kStrikes);
  for (Fighter* t : targets) {
    CharAtariRemoveOwner(t);
    t->m_model = nullptr;
  }
  for (auto& r : roots) r->Release(0);
}

}  // namespace
}  // namespace effect_hit_thread_test
