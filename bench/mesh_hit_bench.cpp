// Collision queries per second against a 10,000-triangle height field: the tree walk of
// HitCheckMesh beside a brute-force loop over the same triangles (plane, then inside test),
// and the list form; sphere and capsule queries on the tree and the list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "model/coll_fixture.h"
#include "model/mesh_hit.h"
#include "model/node.h"

namespace {

using namespace collfix;

constexpr int kQueries = 1024;

struct Scene {
  std::vector<Corners> corners = Terrain(100, 50);
  OwnedTree tree;
  OwnedList list;
  CNode treeNode, listNode;
  std::vector<Vec4> a, b;

  // Short segments (about 3 units) through the surface at random places.
  Scene() {
    BuildTree(&tree, corners, 4);
    BuildList(&list, corners);
    PlaceNode(&treeNode, corners);
    GiveTree(&treeNode, &tree);
    PlaceNode(&listNode, corners);
    GiveList(&listNode, &list);
    uint32_t seed = 99;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int k = 0; k < kQueries; ++k) {
      const Vec4 from = P(next() * 100, next() * 50, 1.5f);
      a.push_back(from);
      b.push_back(P(from.x + next() - 0.5f, from.y + next() - 0.5f, -1.5f));
    }
  }
  ~Scene() {
    TakeBack(&treeNode);
    TakeBack(&listNode);
  }
};

// The reference: every triangle, no boxes, the same plane and inside tests.
int32_t BruteSegment(const OwnedTree& t, const Vec4& a, const Vec4& b, MeshHit* hit) {
  const Vec4 e{b.x - a.x, b.y - a.y, b.z - a.z, 0};
  float best = kMeshHitFar;
  int32_t result = 0;
  for (const VPITreeTri& tri : t.tris) {
    const float den = tri.normal[0] * e.x + tri.normal[1] * e.y + tri.normal[2] * e.z;
    if (den == 0.0f) continue;
    const float s = -(tri.normal[0] * a.x + tri.normal[1] * a.y + tri.normal[2] * a.z + tri.d) / den;
    if (!(s >= 0.0f && s <= 1.0f)) continue;
    const Vec4 p{a.x + s * e.x, a.y + s * e.y, a.z + s * e.z, 0};
    const Vec4 c0{tri.c0[0], tri.c0[1], tri.c0[2], 0}, c1{tri.c1[0], tri.c1[1], tri.c1[2], 0},
        c2{tri.c2[0], tri.c2[1], tri.c2[2], 0};
    if (!PointInTriangle(&p, &c0, &c1, &c2)) continue;
    const float dSq = (b.x - p.x) * (b.x - p.x) + (b.y - p.y) * (b.y - p.y) + (b.z - p.z) * (b.z - p.z);
    if (!(dSq < best)) continue;
    best = dSq;
    hit->point = p;
    result = 1;
  }
  return result;
}

void BM_SegmentTree(benchmark::State& state) {
  Scene s;
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      MeshHit hit;
      int32_t done = 0;
      float bestSq = kMeshHitFar;
      hits += CNode::HitCheckMesh(&s.treeNode, &done, &bestSq, kNodeCollidable, &s.a[k], &s.b[k], &hit, 0, 0, 0);
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_SegmentTree);

void BM_SegmentBruteForce(benchmark::State& state) {
  Scene s;
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      MeshHit hit;
      hits += BruteSegment(s.tree, s.a[k], s.b[k], &hit);
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_SegmentBruteForce);

void BM_SegmentList(benchmark::State& state) {
  Scene s;
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      MeshHit hit;
      int32_t done = 0;
      float bestSq = kMeshHitFar;
      hits += CNode::HitCheckMesh(&s.listNode, &done, &bestSq, kNodeCollidable, &s.a[k], &s.b[k], &hit, 0, 0, 0);
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_SegmentList);

void Sphere(benchmark::State& state, bool tree) {
  Scene s;
  CNode* node = tree ? &s.treeNode : &s.listNode;
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      MeshHit hit;
      int32_t done = 0;
      float bestSq = kMeshHitFar;
      const Vec4 c = P(s.a[k].x, s.a[k].y, 0.2f);
      hits += CNode::HitCheckSphere(node, &done, &bestSq, &c, 0.6f, 0.36f, &hit, 0);
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_SphereTree(benchmark::State& state) { Sphere(state, true); }
void BM_SphereList(benchmark::State& state) { Sphere(state, false); }
BENCHMARK(BM_SphereTree);
BENCHMARK(BM_SphereList);

void Capsule(benchmark::State& state, bool tree) {
  Scene s;
  CNode* node = tree ? &s.treeNode : &s.listNode;
  int64_t hits = 0;
  for (auto _ : state)
    for (int k = 0; k < kQueries; ++k) {
      MeshHit hit;
      hits += CNode::HitCheckCapsule(node, &s.a[k], &s.b[k], 0.4f, 0.16f, 0, &hit);
    }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_CapsuleTree(benchmark::State& state) { Capsule(state, true); }
void BM_CapsuleList(benchmark::State& state) { Capsule(state, false); }
BENCHMARK(BM_CapsuleTree);
BENCHMARK(BM_CapsuleList);

}  // namespace

BENCHMARK_MAIN();
