// Map collision queries per second on a field of 10,000 terrain triangles in one collision
// tree plus 200 instanced boxes (rotated, non-uniformly scaled), beside a brute-force loop over
// the same 12,400 triangles (every one handed to the same mesh triangle tests, no box culling),
// and the same queries from 8 threads at once on one shared world.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "chara/map_query.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "support/coll_fixture.h"
#include "support/map_world.h"

namespace {

using collfix::Corners;
using collfix::P;

constexpr int kQueries = 1024;
constexpr int kBoxes = 200;

struct Field {
  mapworld::World world;
  // The brute-force reference: every triangle of the field in world space in one list whose
  // boxes cover everything, so each query tests every triangle.
  collfix::OwnedList bruteList;
  CNode bruteNode;
  std::vector<Vec4> rayStart, rayMove, rayEnd, centre, sweepA, sweepB;

  Field() {
    const std::vector<Corners> terrain = collfix::Terrain(100, 50);
    world.AddMapMesh("CA_ground", terrain);
    mapworld::TestSIObject* boxes = world.AddSIObject();
    const std::vector<Corners> cube = collfix::Cube(0.5f);
    boxes->AddMesh("CT_box", cube);
    std::vector<Corners> all = terrain;
    for (int k = 0; k < kBoxes; ++k) {
      const float x = 2.5f + 5.0f * static_cast<float>(k % 20), y = 2.5f + 5.0f * static_cast<float>(k / 20);
      const SIInstanceCollision* inst = boxes->AddInstance(P(x, y, 0.5f), P(0.1f * static_cast<float>(k % 7), 0.0f,
                                                                   0.3f * static_cast<float>(k % 11)),
                                                  P(1.0f + 0.1f * static_cast<float>(k % 5), 1.5f, 0.8f));
      for (const Corners& c : cube) {
        Corners w;
        PlacementToWorld(&w.c0, &c.c0, &inst->translation, &inst->rotation, &inst->scale);
        PlacementToWorld(&w.c1, &c.c1, &inst->translation, &inst->rotation, &inst->scale);
        PlacementToWorld(&w.c2, &c.c2, &inst->translation, &inst->rotation, &inst->scale);
        all.push_back(w);
      }
    }
    collfix::BuildList(&bruteList, all);
    for (CollPartTri& t : bruteList.tris)
      for (int axis = 0; axis < 3; ++axis) {
        t.boxmin[axis] = -32768;
        t.boxmax[axis] = 32767;
      }
    bruteList.part.boxmin = P(-1e9f, -1e9f, -1e9f);
    bruteList.part.boxmax = P(1e9f, 1e9f, 1e9f);
    collfix::PlaceNode(&bruteNode, all);
    collfix::GiveList(&bruteNode, &bruteList);
    bruteNode.m_bboxmin = P(-1e9f, -1e9f, -1e9f);
    bruteNode.m_bboxmax = P(1e9f, 1e9f, 1e9f);

    uint32_t seed = 7;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    // Movement-sized queries: short rays down through the ground, spheres and horizontal
    // sweeps at body height.
    for (int k = 0; k < kQueries; ++k) {
      const float x = next() * 100.0f, y = next() * 50.0f;
      rayStart.push_back(P(x, y, 1.5f));
      rayMove.push_back(P(next() - 0.5f, next() - 0.5f, -3.0f));
      rayEnd.push_back(P(x + rayMove.back().x, y + rayMove.back().y, -1.5f));
      centre.push_back(P(x, y, 0.6f + next()));
      sweepA.push_back(P(x, y, 1.0f));
      sweepB.push_back(P(x + 2.0f * next() - 1.0f, y + 2.0f * next() - 1.0f, 1.0f));
    }
  }
  ~Field() { collfix::TakeBack(&bruteNode); }
};

Field& Shared() {
  static Field field;
  return field;
}

void BM_MapRayTest(benchmark::State& state) {
  Field& f = Shared();
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      Vec4 pos, normal;
      hits += MapRayTest(nullptr, nullptr, &f.rayStart[k], &f.rayMove[k], &pos, &normal, 0x3, nullptr) != 0;
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_BruteRay(benchmark::State& state) {
  Field& f = Shared();
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      MeshHit hit;
      int32_t done = 0;
      float bound = kMapQueryFarSq;
      hits += CNode::HitCheckMesh(&f.bruteNode, &done, &bound, kNodeCollidable, &f.rayEnd[k], &f.rayStart[k], &hit,
                                  2, 0, 0);
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_MapSphereTest(benchmark::State& state) {
  Field& f = Shared();
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      Vec4 pos, normal;
      hits += MapSphereTest(nullptr, nullptr, &f.centre[k], 0.5f, &pos, 0x3, &normal) != 0;
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_BruteSphere(benchmark::State& state) {
  Field& f = Shared();
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      MeshHit hit;
      int32_t done = 0;
      float bound = kMapQueryFarSq;
      hits += CNode::HitCheckSphere(&f.bruteNode, &done, &bound, &f.centre[k], 0.5f, 0.25f, &hit, 0);
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_MapCapsuleTest(benchmark::State& state) {
  Field& f = Shared();
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      Vec4 pos, normal;
      hits +=
          MapCapsuleTest(nullptr, nullptr, &f.sweepA[k], &f.sweepB[k], 0.4f, nullptr, 0x3, &pos, &normal, 0, 0) != 0;
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_BruteCapsule(benchmark::State& state) {
  Field& f = Shared();
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      MeshHit hit;
      hits += CNode::HitCheckCapsule(&f.bruteNode, &f.sweepA[k], &f.sweepB[k], 0.4f, 0.16f, 0, &hit);
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(BM_MapRayTest);
BENCHMARK(BM_BruteRay);
BENCHMARK(BM_MapSphereTest);
BENCHMARK(BM_BruteSphere);
BENCHMARK(BM_MapCapsuleTest);
BENCHMARK(BM_BruteCapsule);
// The queries take no lock: eight threads on one world.
BENCHMARK(BM_MapRayTest)->Threads(8)->UseRealTime();
BENCHMARK(BM_MapSphereTest)->Threads(8)->UseRealTime();
BENCHMARK(BM_MapCapsuleTest)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
