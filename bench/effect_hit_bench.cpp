// The effect hit walk against characters: 200 capsule-shaped attack instances of a party
// member, each walked over a pool of 256 character hurtboxes (side filter, owner tests, shape
// test, recent-hit key search, damage table), beside the same number of bare CapsuleHitTest
// calls of the same capsules against the same cylinders. Every touching pair already holds its
// key, so the walk spends its time on the walk and not on damage. The machine may be loaded:
// compare the ratio within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "chara/capsule_hit.h"
#include "chara/effect_hit.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"
#include "support/chara_fixture.h"
#include "support/status_world.h"

namespace {

using namespace chara_fixture;
namespace ab = attack_block;

constexpr int kTargets = 256;
constexpr int kInstances = 200;
constexpr float kField = 24.0f;

struct Walk {
  PoolScope scope;
  statusworld::World world;
  std::vector<std::unique_ptr<Chara>> targets;
  std::vector<Vec4> bottoms, tops;
  statusworld::TestChr* member = nullptr;
  EffectElement element{};
  std::vector<std::unique_ptr<EffectInstance>> instances;
  std::vector<EffectHitVolume> volumes;
  std::vector<EffectHitShape> shapes;
  int32_t touching = 0;

  Walk() {
    uint32_t seed = 11;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    member = world.AddMember(6, 1, 100, 100);  // character id 7: damage table entry 1
    for (int i = 0; i < kTargets; ++i) {
      targets.push_back(std::make_unique<Chara>());
      Chara& t = *targets.back();
      t.c.m_kind = 4;
      t.c.m_unseenTime = 10.0f;
      const Vec4 at{next() * kField, next() * kField, 0, 1};
      CNode* n = t.Add("hurt");
      MakeCylinder(n, 0.5f, 0.0f, 2.0f, 0x180);
      Place(n, at.x, at.y, at.z);
      t.c.m_pos = at;
      CharAtariRebuild(&t.c, 0x0011);
      bottoms.push_back(at);
      tops.push_back(Vec4{at.x, at.y, at.z + 2.0f, 1});
    }
    EffectElement::SetDefaults(&element);
    for (int i = 0; i < kInstances; ++i) {
      instances.push_back(std::make_unique<EffectInstance>());
      EffectInstance* inst = instances.back().get();
      inst->element = &element;
      inst->handle = 0x8000000000000000ull | static_cast<uint64_t>(i + 1);
      inst->timeScale = 1.0f;
      ab::Default(inst->params);
      ab::Put(inst->params, ab::kOwner, static_cast<void*>(member));
      inst->params[ab::kSide] = 4;
      EffectHitVolume v{};
      v.attackKey = inst->handle;
      v.interval = 20;
      v.sizeFactor = 1.0f;
      volumes.push_back(v);
      EffectHitShape s{};
      s.kind = 2;
      s.a = Vec4{next() * kField, next() * kField, 1.0f, 1};
      s.b = Vec4{s.a.x + 2.0f, s.a.y + 1.0f, 1.5f, 1};
      s.radius = 0.5f;
      shapes.push_back(s);
    }
    // Every touching pair has hit once already: its key is held in the target's table.
    for (int i = 0; i < kInstances; ++i)
      for (int t = 0; t < kTargets; ++t)
        if (CapsuleHitTest(&shapes[i].a, &shapes[i].b, 0.5f, &bottoms[t], &tops[t], 0.5f, nullptr, nullptr)) {
          CCharMgr& c = targets[t]->c;
          int32_t k = 0;
          while (c.TimedEntryTime(k) > 0.0f) ++k;
          c.SetTimedEntry(k, volumes[i].attackKey, 1e9f);
          ++touching;
        }
  }
};

Walk& TheWalk() {
  static Walk walk;  // built once for both benchmarks of the binary
  return walk;
}

int32_t NoReport(void*, const Matrix44*, const float*, float, int32_t) { return 1; }

void BM_EffectHitWalk(benchmark::State& state) {
  Walk& w = TheWalk();
  uint32_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) {
      const EffectHitContext ctx{w.instances[i].get(), &w.volumes[i], NoReport, nullptr};
      Vec4 contact;
      sum += EffectHitResolve(w.world.scene, 0, 2, &ctx, &w.shapes[i], &contact);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["touching"] = static_cast<double>(w.touching);
  state.counters["walks/ms"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kInstances / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectHitWalk);

void BM_BareCapsuleTests(benchmark::State& state) {
  Walk& w = TheWalk();
  int32_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i)
      for (int t = 0; t < kTargets; ++t)
        sum += CapsuleHitTest(&w.shapes[i].a, &w.shapes[i].b, w.shapes[i].radius, &w.bottoms[t], &w.tops[t], 0.5f,
                              nullptr, nullptr);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["walks/ms"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kInstances / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareCapsuleTests);

}  // namespace

BENCHMARK_MAIN();
