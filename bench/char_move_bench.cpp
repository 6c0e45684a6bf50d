// Movement steps per second (horizontal step with its collision move, then the vertical move)
// for 200 monsters walking into walls, up slopes and off ledges on a field of 10,000 terrain
// triangles with raised blocks, beside its peer: the very map queries (capsule sweeps, rays,
// segments, spheres) one tick of the movement makes, recorded and replayed with the same
// arguments against the same field, checked to give the same answers. The ratio is the cost of
// the movement logic on top of its queries. The single-query references time one capsule sweep
// and one ray per character on their own: not peers of a step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "chara/char_move.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "support/coll_fixture.h"
#include "support/movement_world.h"

// Map queries the movement makes, counted by the linker's wrapping of the query functions
// (see bench/CMakeLists.txt): the product keeps no counter. Only the counting benchmark turns
// counting on; the timed ones pay one predictable branch per query.
// One recorded query: its kind, arguments (output pointers kept as present or not) and answer.
struct Query {
  enum Kind { kCapsule, kRay, kVerticalRay, kSegment, kSphere } kind;
  GameScene* scene;
  CArrangeBase* excluded;
  Vec4 a, b;
  float f;
  CCharMgr* mover;
  uint32_t mask;
  bool hitPos, hitNormal, hitMesh;
  int32_t i0, i1;
  uint32_t result;
  Vec4 hit;
};
struct QueryCounts {
  bool on = false;
  bool record = false;
  int64_t capsule = 0, ray = 0, verticalRay = 0, segment = 0, sphere = 0;
  std::vector<Query> recorded;
};
static QueryCounts& Counts() {
  static QueryCounts counts;
  return counts;
}

extern "C" {
uint32_t __real__Z14MapCapsuleTestP9GameSceneP12CArrangeBasePK4Vec4S5_fP8CCharMgrjPS3_S8_ii(
    GameScene*, CArrangeBase*, const Vec4*, const Vec4*, float, CCharMgr*, uint32_t, Vec4*, Vec4*, int32_t, int32_t);
uint32_t __wrap__Z14MapCapsuleTestP9GameSceneP12CArrangeBasePK4Vec4S5_fP8CCharMgrjPS3_S8_ii(
    GameScene* s, CArrangeBase* e, const Vec4* a, const Vec4* b, float r, CCharMgr* m, uint32_t mask, Vec4* hp,
    Vec4* hn, int32_t w, int32_t bt) {
  if (Counts().on) ++Counts().capsule;
  const uint32_t result = __real__Z14MapCapsuleTestP9GameSceneP12CArrangeBasePK4Vec4S5_fP8CCharMgrjPS3_S8_ii(
      s, e, a, b, r, m, mask, hp, hn, w, bt);
  if (Counts().record)
    Counts().recorded.push_back(Query{Query::kCapsule, s, e, *a, *b, r, m, mask, hp != nullptr, hn != nullptr, false,
                                      w, bt, result, hp ? *hp : Vec4{}});
  return result;
}
uint32_t __real__Z10MapRayTestP9GameSceneP12CArrangeBasePK4Vec4S5_PS3_S6_jPP5CNode(GameScene*, CArrangeBase*,
                                                                                  const Vec4*, const Vec4*, Vec4*,
                                                                                  Vec4*, uint32_t, CNode**);
uint32_t __wrap__Z10MapRayTestP9GameSceneP12CArrangeBasePK4Vec4S5_PS3_S6_jPP5CNode(GameScene* s, CArrangeBase* e,
                                                                                  const Vec4* a, const Vec4* m,
                                                                                  Vec4* hp, Vec4* hn, uint32_t mask,
                                                                                  CNode** mesh) {
  if (Counts().on) ++Counts().ray;
  const uint32_t result =
      __real__Z10MapRayTestP9GameSceneP12CArrangeBasePK4Vec4S5_PS3_S6_jPP5CNode(s, e, a, m, hp, hn, mask, mesh);
  if (Counts().record)
    Counts().recorded.push_back(Query{Query::kRay, s, e, *a, *m, 0.0f, nullptr, mask, hp != nullptr, hn != nullptr,
                                      mesh != nullptr, 0, 0, result, hp ? *hp : Vec4{}});
  return result;
}
uint32_t __real__Z18MapVerticalRayTestP9GameSceneP12CArrangeBasePK4Vec4fPS3_S6_j(GameScene*, CArrangeBase*,
                                                                                const Vec4*, float, Vec4*, Vec4*,
                                                                                uint32_t);
uint32_t __wrap__Z18MapVerticalRayTestP9GameSceneP12CArrangeBasePK4Vec4fPS3_S6_j(GameScene* s, CArrangeBase* e,
                                                                                const Vec4* a, float l, Vec4* hp,
                                                                                Vec4* hn, uint32_t mask) {
  if (Counts().on) ++Counts().verticalRay;
  const uint32_t result =
      __real__Z18MapVerticalRayTestP9GameSceneP12CArrangeBasePK4Vec4fPS3_S6_j(s, e, a, l, hp, hn, mask);
  if (Counts().record)
    Counts().recorded.push_back(Query{Query::kVerticalRay, s, e, *a, Vec4{}, l, nullptr, mask, hp != nullptr,
                                      hn != nullptr, false, 0, 0, result, hp ? *hp : Vec4{}});
  return result;
}
uint32_t __real__Z14MapSegmentTestP9GameSceneP12CArrangeBasejPK4Vec4S5_P12MapHitRecordii(GameScene*, CArrangeBase*,
                                                                                        uint32_t, const Vec4*,
                                                                                        const Vec4*, MapHitRecord*,
                                                                                        int32_t, int32_t);
uint32_t __wrap__Z14MapSegmentTestP9GameSceneP12CArrangeBasejPK4Vec4S5_P12MapHitRecordii(
    GameScene* s, CArrangeBase* e, uint32_t mask, const Vec4* a, const Vec4* b, MapHitRecord* h, int32_t g,
    int32_t first) {
  if (Counts().on) ++Counts().segment;
  const uint32_t result =
      __real__Z14MapSegmentTestP9GameSceneP12CArrangeBasejPK4Vec4S5_P12MapHitRecordii(s, e, mask, a, b, h, g, first);
  if (Counts().record)
    Counts().recorded.push_back(Query{Query::kSegment, s, e, *a, *b, 0.0f, nullptr, mask, h != nullptr, false, false, g,
                                      first, result, Vec4{}});
  return result;
}
uint32_t __real__Z13MapSphereTestP9GameSceneP12CArrangeBasePK4Vec4fPS3_jS6_(GameScene*, CArrangeBase*, const Vec4*,
                                                                           float, Vec4*, uint32_t, Vec4*);
uint32_t __wrap__Z13MapSphereTestP9GameSceneP12CArrangeBasePK4Vec4fPS3_jS6_(GameScene* s, CArrangeBase* e,
                                                                           const Vec4* c, float r, Vec4* hp,
                                                                           uint32_t mask, Vec4* hn) {
  if (Counts().on) ++Counts().sphere;
  const uint32_t result = __real__Z13MapSphereTestP9GameSceneP12CArrangeBasePK4Vec4fPS3_jS6_(s, e, c, r, hp, mask, hn);
  if (Counts().record)
    Counts().recorded.push_back(Query{Query::kSphere, s, e, *c, Vec4{}, r, nullptr, mask, hp != nullptr, hn != nullptr,
                                      false, 0, 0, result, hp ? *hp : Vec4{}});
  return result;
}
}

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

// Map queries per step, counted over as many ticks as the timed run makes per iteration batch
// (not timed for speed: the figures are the counters).
void BM_MoveStepQueries(benchmark::State& state) {
  Field f;
  int64_t tick = 0, steps = 0;
  QueryCounts& n = Counts();
  n = QueryCounts{};
  n.on = true;
  for (auto _ : state) {
    StepAll(f, tick++);
    steps += kChars;
  }
  n.on = false;
  const double per = steps > 0 ? 1.0 / static_cast<double>(steps) : 0.0;
  state.counters["capsule"] = static_cast<double>(n.capsule) * per;
  state.counters["ray"] = static_cast<double>(n.ray) * per;
  state.counters["vray"] = static_cast<double>(n.verticalRay) * per;
  state.counters["segment"] = static_cast<double>(n.segment) * per;
  state.counters["sphere"] = static_cast<double>(n.sphere) * per;
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_MoveStepQueries)->Iterations(2000);

// Plays a recorded query again: its answer and, where one was asked for, its hit position.
uint32_t Replay(const Query& q, Vec4* hit) {
  Vec4 pos{}, normal{};
  MapHitRecord record{};
  CNode* mesh = nullptr;
  Vec4* hp = q.hitPos ? &pos : nullptr;
  Vec4* hn = q.hitNormal ? &normal : nullptr;
  uint32_t r = 0;
  switch (q.kind) {
    case Query::kCapsule:
      r = MapCapsuleTest(q.scene, q.excluded, &q.a, &q.b, q.f, q.mover, q.mask, hp, hn, q.i0, q.i1);
      break;
    case Query::kRay:
      r = MapRayTest(q.scene, q.excluded, &q.a, &q.b, hp, hn, q.mask, q.hitMesh ? &mesh : nullptr);
      break;
    case Query::kVerticalRay:
      r = MapVerticalRayTest(q.scene, q.excluded, &q.a, q.f, hp, hn, q.mask);
      break;
    case Query::kSegment:
      r = MapSegmentTest(q.scene, q.excluded, q.mask, &q.a, &q.b, q.hitPos ? &record : nullptr, q.i0, q.i1);
      break;
    case Query::kSphere:
      r = MapSphereTest(q.scene, q.excluded, &q.a, q.f, hp, q.mask, hn);
      break;
  }
  *hit = pos;
  return r;
}

// The peer of a step: the queries of one tick of everyone (after the field has walked for a
// while), replayed with the characters standing where that tick began. Each replayed answer is
// checked against the recorded one before timing.
void BM_MoveStepQueriesReplayed(benchmark::State& state) {
  Field f;
  for (int64_t tick = 0; tick < 300; ++tick) StepAll(f, tick);
  std::vector<Vec4> before;
  for (auto& c : f.chars) before.push_back(*c->GetPos());
  QueryCounts& n = Counts();
  n.recorded.clear();
  n.record = true;
  StepAll(f, 300);
  n.record = false;
  const std::vector<Query> queries = std::move(n.recorded);
  n.recorded.clear();
  for (int i = 0; i < kChars; ++i) f.chars[i]->SetPosV(&before[i]);
  int64_t mismatches = 0;
  for (const Query& q : queries) {
    Vec4 hit{};
    const uint32_t result = Replay(q, &hit);
    const bool sameHit = !q.hitPos || !result || (hit.x == q.hit.x && hit.y == q.hit.y && hit.z == q.hit.z);
    if (result != q.result || !sameHit) ++mismatches;
  }
  state.counters["queries_per_step"] = static_cast<double>(queries.size()) / kChars;
  state.counters["mismatches"] = static_cast<double>(mismatches);
  if (mismatches) state.SkipWithError("replayed queries answer differently from the step's");
  for (auto _ : state) {
    for (const Query& q : queries) {
      Vec4 hit{};
      benchmark::DoNotOptimize(Replay(q, &hit));
      benchmark::DoNotOptimize(hit);
    }
  }
  state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_MoveStepQueriesReplayed);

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

// A downward ray of the ledge probe's length from each character's capsule centre, nearest hit.
void BM_RayReference(benchmark::State& state) {
  Field f;
  for (int64_t tick = 0; tick < 300; ++tick) StepAll(f, tick);
  for (auto _ : state) {
    for (int i = 0; i < kChars; ++i) {
      CCharMgr* c = f.chars[i].get();
      const Vec4 p = *c->GetPos();
      const Vec4 a = P(p.x, p.y, p.z + c->m_scale * (c->m_radius + c->m_footHeight));
      const Vec4 down = P(0.0f, 0.0f, -c->m_stepDown);
      Vec4 hit{}, normal{};
      benchmark::DoNotOptimize(MapRayTest(nullptr, c, &a, &down, &hit, &normal, MoveCollisionMask(c), nullptr));
    }
  }
  state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_RayReference);

}  // namespace

BENCHMARK_MAIN();
