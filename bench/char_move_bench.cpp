// Movement steps per second (horizontal step with its collision move, then the vertical move)
// for 200 monsters walking into walls, up slopes and off ledges on a field of 10,000 terrain
// triangles with raised blocks, beside the same number of bare capsule sweeps, each the first
// capsule of a character's fan: the ratio is the cost of the movement logic on top of its queries.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "chara/char_move.h"
#include "chara/map_query.h"
#include "support/coll_fixture.h"
#include "support/movement_world.h"

namespace {

using collfix::P;

constexpr int kChars = 200;

struct Field {
  moveworld::MoveWorld world;
  std::vector<std::unique_ptr<CCharMgr>> chars;
  std::vector<Vec4> starts;

  Field() {
    world.AddMapMesh("CA_ground", collfix::Terrain(100, 50));  // 10,000 triangles, rolling slopes
    // Blocks 1.5 high: walls to slide along and ledges to stop at.
    for (int k = 0; k < 40; ++k) {
      const float x = 5.0f + 10.0f * static_cast<float>(k % 10), y = 5.0f + 12.0f * static_cast<float>(k / 10);
      world.AddMapMesh(k % 2 ? "CT_block" : "CA_block", mapworld::Box(P(x, y, -1.0f), P(x + 3.0f, y + 2.0f, 1.5f)));
    }
    for (int i = 0; i < kChars; ++i) {
      auto c = std::make_unique<CCharMgr>();
      const Vec4 at = P(3.0f + 0.47f * static_cast<float>(i % 200), 2.0f + 2.3f * static_cast<float>(i % 20), 2.0f);
      moveworld::Prepare(c.get(), 4, at, false);
      c->m_walkSpeed = 2.0f;
      c->m_accel = 0.2f;
      c->m_frameFactor = 1.0f;
      c->m_yaw = 0.31f * static_cast<float>(i);
      starts.push_back(at);
      chars.push_back(std::move(c));
    }
  }

  // Keeps everyone inside the field.
  void Recentre(int i) {
    Vec4* p = chars[i]->GetPos();
    if (p->x < 1 || p->x > 99 || p->y < 1 || p->y > 49 || p->z < -20) {
      chars[i]->SetPosV(&starts[i]);
      chars[i]->m_vSpeed = 0.0f;
    }
  }
};

// One movement tick of everyone.
void StepAll(Field& f, int64_t tick) {
  for (int i = 0; i < kChars; ++i) {
    CCharMgr* c = f.chars[i].get();
    const float a = c->m_yaw + 0.002f * static_cast<float>(tick % 500);
    c->SetMoveVec(-std::sin(a), -std::cos(a), 0.0f);
    c->HorizontalStep(1, 0);
    c->VerticalMove();
    f.Recentre(i);
  }
}

void BM_MoveStep(benchmark::State& state) {
  Field f;
  int64_t tick = 0;
  for (auto _ : state) StepAll(f, tick++);
  state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_MoveStep);

// The fan's first capsule: from the capsule start above the feet along the character's last
// step, with its radius and mask, after the field has walked for a while so everyone stands
// where the movement runs (on the ground, by walls), not in the air where they start.
void BM_CapsuleReference(benchmark::State& state) {
  Field f;
  for (int64_t tick = 0; tick < 300; ++tick) StepAll(f, tick);
  for (auto _ : state) {
    for (int i = 0; i < kChars; ++i) {
      CCharMgr* c = f.chars[i].get();
      const Vec4 p = *c->GetPos();
      const float lift = c->m_scale * (c->m_radius + c->m_footHeight);
      const Vec4 a = P(p.x, p.y, p.z + lift);
      const Vec4& v = c->m_lastStep;
      const Vec4 b = P(a.x + v.x, a.y + v.y, a.z + v.z);
      benchmark::DoNotOptimize(
          MapCapsuleTest(nullptr, c, &a, &b, c->m_scale * c->m_radius, c, MoveCollisionMask(c), nullptr, nullptr, 0, 1));
    }
  }
  state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_CapsuleReference);

}  // namespace

BENCHMARK_MAIN();
