// Body contacts per second: 256 sphere and cylinder characters in a crowd (a 16 x 16 grid whose
// spacing gives each about four contacts), the full contact step of every character beside the
// raw contact scans of the same shapes. The machine may be loaded: compare the ratio within
// one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "chara/atari_pair.h"
#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "libmisc/heap.h"
#include "support/contact_world.h"

namespace {

constexpr int kSide = 16;
constexpr float kSpacing = 0.9f;

struct Crowd {
  contact::World world;
  std::vector<CCharMgr*> all;
  int64_t contactsPerStep = 0;
  Crowd() {
    for (int i = 0; i < kSide * kSide; ++i)
      all.push_back(world.Add(2, static_cast<float>(i % kSide) * kSpacing, static_cast<float>(i / kSide) * kSpacing,
                              0.5f, i % 2 == 1));
    for (CCharMgr* c : all) {
      CCharMgr* out[16] = {};
      c->BodyContactStep(0x30u, 1, nullptr, 15u, 0, out, 16);
      for (CCharMgr* o : out) contactsPerStep += o != nullptr;
    }
  }
};

void BM_BodyContactStep(benchmark::State& state) {
  MemInit();
  Crowd crowd;
  for (auto _ : state) {
    for (CCharMgr* c : crowd.all) benchmark::DoNotOptimize(c->BodyContactStep(0x30u, 0, nullptr, 15u, 0, nullptr, 0));
    // The step only adds into the accumulators; keep them from growing without bound.
    for (CCharMgr* c : crowd.all) c->m_extShift = Vec4{}, c->m_extPush = Vec4{};
  }
  state.SetItemsProcessed(state.iterations() * crowd.contactsPerStep);
  state.counters["contacts_per_step"] = static_cast<double>(crowd.contactsPerStep);
}
BENCHMARK(BM_BodyContactStep);

void BM_RawContactScans(benchmark::State& state) {
  MemInit();
  Crowd crowd;
  for (auto _ : state) {
    for (CCharMgr* c : crowd.all) {
      const CharAtariShape* s = c->m_ownShapes[0];
      const float* m = s->node->m_worldmatrix.m;
      const Vec4 centre{m[12], m[13], m[14], 0.0f};
      int32_t resume = 0;
      Vec4 a{}, b{};
      CharAtariShape* hit = nullptr;
      while (CharAtariShapeTest(s, 0x30u, 0, &centre, &a, &b, &hit, &resume, 15u, 0)) benchmark::DoNotOptimize(hit);
    }
  }
  state.SetItemsProcessed(state.iterations() * crowd.contactsPerStep);
}
BENCHMARK(BM_RawContactScans);

}  // namespace

BENCHMARK_MAIN();
