// Body-contact scans per second on a pool of 2,048 shapes owned by 200 characters spread over
// a 400 x 400 field: CharAtariShapeTest (flag, owner and cell filters before the pair test)
// beside a reference that hands every other shape straight to the pair test. Sphere and
// capsule attack queries per second over the same pool. The machine may be loaded: compare
// the ratio within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "chara/atari_pair.h"
#include "chara/atari_query.h"
#include "chara/char_atari.h"
#include "support/chara_fixture.h"

namespace {

using namespace chara_fixture;

constexpr int kCharacters = 200;
constexpr int kShapes = 2048;
constexpr float kField = 400.0f;
constexpr float kCell = 50.0f;

struct Field {
  PoolScope scope;
  std::vector<std::unique_ptr<Chara>> chars;
  std::vector<Vec4> spots;

  Field() {
    uint32_t seed = 7;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    int made = 0;
    for (int c = 0; c < kCharacters; ++c) {
      chars.push_back(std::make_unique<Chara>());
      Chara& ch = *chars.back();
      const float x = next() * kField, y = next() * kField;
      const int shapes = (kShapes - made) / (kCharacters - c);
      for (int k = 0; k < shapes; ++k) {
        CNode* n = ch.Add("v");
        const float dx = next() * 2 - 1, dy = next() * 2 - 1, z = next() * 3;
        switch (k % 3) {
          case 0: MakeSphere(n, 0.6f, 0x180); break;
          case 1: MakeCylinder(n, 0.5f, 0, 1.5f, 0x180); break;
          default: MakeBox(n, Vec4{-0.5f, -0.5f, 0, 1}, Vec4{0.5f, 0.5f, 1, 1}, 0x180); break;
        }
        Place(n, x + dx, y + dy, z);
      }
      made += shapes;
      const uint32_t cell = static_cast<uint32_t>(x / kCell) * 16u + static_cast<uint32_t>(y / kCell);
      ch.c.m_cellCodes[0] = CharCellCode{cell, 0};
      CharAtariRebuild(&ch.c, 0x0011);
      spots.push_back(Vec4{x, y, 1, 0});
    }
  }
};

Field& TheField() {
  static Field field;  // built once for every benchmark of the binary
  return field;
}

// One scan: every touching shape of the pool for one shape of one character, resolve mode.
int ScanFiltered(const CharAtariShape* s, const Vec4* pos) {
  int hits = 0;
  int32_t resume = 0;
  Vec4 pushA, pushB;
  while (CharAtariShapeTest(s, 0x30, 0, pos, &pushA, &pushB, nullptr, &resume, 15, 0)) ++hits;
  return hits;
}

int ScanReference(const CharAtariShape* s, const Vec4* pos) {
  CharAtariReadHold hold;
  const CharAtariPool* pool = CharAtariBound();
  const int32_t ka = AtariKindOf(s->node->m_flags);
  int hits = 0;
  Vec4 pushA, pushB;
  for (int32_t i = 0; i < CharAtariCount(); ++i) {
    const CharAtariShape* t = CharAtariAt(i);
    if (t->owner == s->owner) continue;
    const float* m = t->node->m_worldmatrix.m;
    const Vec4 pt{m[12], m[13], m[14], 0};
    hits += pool->pairTests[ka * 3 + AtariKindOf(t->node->m_flags)](0, s->node, pos, t->node, &pt, &pushA, &pushB,
                                                                      1.0f, 1.0f);
  }
  return hits;
}

template <int (*Scan)(const CharAtariShape*, const Vec4*)>
void BM_ContactScan(benchmark::State& state) {
  Field& f = TheField();
  size_t c = 0;
  for (auto _ : state) {
    Chara& ch = *f.chars[c];
    const CharAtariShape* s = ch.c.m_ownShapes[0];
    const float* m = s->node->m_worldmatrix.m;
    const Vec4 pos{m[12], m[13], m[14], 0};
    benchmark::DoNotOptimize(Scan(s, &pos));
    c = (c + 1) % f.chars.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ContactScan<ScanFiltered>)->Name("ContactScan/filtered");
BENCHMARK(BM_ContactScan<ScanReference>)->Name("ContactScan/reference");

// One attack query walks the pool and tests every active hurtbox.
template <bool kCapsule>
void BM_Query(benchmark::State& state) {
  Field& f = TheField();
  size_t c = 0;
  for (auto _ : state) {
    const Vec4 p = f.spots[c];
    const Vec4 q{p.x + 3, p.y + 1, p.z + 0.5f, 0};
    int hits = 0;
    {
      CharAtariReadHold hold;
      for (int32_t i = 0; i < CharAtariCount(); ++i) {
        const CharAtariShape* s = CharAtariAt(i);
        if ((s->flags & (kAtariActive | kAtariHurtbox)) != (kAtariActive | kAtariHurtbox)) continue;
        hits += kCapsule ? CharAtariCapsuleTest(s, &p, &q, 1.0f) : CharAtariSphereTest(s, &p, 2.0f);
      }
    }
    benchmark::DoNotOptimize(hits);
    c = (c + 1) % f.spots.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Query<false>)->Name("Query/sphere");
BENCHMARK(BM_Query<true>)->Name("Query/capsule");

}  // namespace

BENCHMARK_MAIN();
