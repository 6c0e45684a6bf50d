#include "chara/route_graph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

#include "chara/chara_area.h"
#include "chara/route_search.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "support/map_world.h"
#include "support/search_world.h"
#include "support/watchdog.h"

namespace route_graph_test {
namespace {

using mapworld::Floor;
using mapworld::P;
using mapworld::Quad;

RouteNode Node(float x, float y, float z) { return RouteNode{x, y, z, 0.0f, nullptr, 0}; }

const RouteLink* FindLink(const RouteNode& from, const RouteNode* to) {
  for (int32_t i = 0; i < from.linkCount; ++i)
    if (from.links[i].node == to) return &from.links[i];
  return nullptr;
}

void FreeLinks(std::vector<RouteNode>& nodes) {
  RouteGraph g{nodes.data(), static_cast<int32_t>(nodes.size())};
  for (int32_t i = 0; i < g.count; ++i) MemFree(g.nodes[i].links);
}

TEST(RouteGraph, TileGridOverTheModelBounds) {
  struct Case {
    Vec4 lo, hi;
    int32_t across, down;
  };
  const Case cases[] = {
      {P(0, 0, 0), P(63.9f, 10, 0), 2, 1},   // x1 = 64
      {P(0, 0, 0), P(64.0f, 31.9f, 0), 3, 1},  // x1 = 72
      {P(-8.5f, -0.1f, 0), P(0, 0, 0), 1, 1},
  };
  for (const Case& c : cases) {
    RouteTileGrid grid{};
    ASSERT_TRUE(RouteTileGridOf(&c.lo, &c.hi, &grid));
    EXPECT_EQ(grid.across, c.across) << c.hi.x;
    EXPECT_EQ(grid.down, c.down) << c.hi.y;
  }
  const Vec4 lo = P(NAN, 0, 0), hi = P(10, 10, 0);
  RouteTileGrid grid{};
  EXPECT_FALSE(RouteTileGridOf(&lo, &hi, &grid));
}

TEST(RouteGraph, TwoFloorsGiveTwoNodesPerSampleAndEveryListHoldsItsNode) {
  mapworld::World world;
  world.AddMapMesh("CA_low", Floor(12, 12, 14, 0));
  world.AddMapMesh("CA_high", Floor(12, 12, 14, 10));
  RouteGraph graph{};
  RouteGraphPrepare(&graph);
  const Vec4 lo = P(0, 0, 0), hi = P(31.9f, 31.9f, 10);
  BuildRouteNodes(nullptr, &graph, &lo, &hi);
  ASSERT_EQ(graph.count, 32);  // 4 x 4 samples, two floors each
  int32_t low = 0, high = 0;
  for (int32_t i = 0; i < graph.count; ++i) {
    const RouteNode& n = graph.nodes[i];
    if (std::fabs(n.z - 1.0f) < 1e-3f) ++low;
    if (std::fabs(n.z - 11.0f) < 1e-3f) ++high;
    const RouteLink* self = FindLink(n, &n);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->distance, 0.0f);
    // The floors are 10 apart: a straight walk never goes from one to the other.
    for (int32_t k = 0; k < n.linkCount; ++k) EXPECT_NEAR(n.links[k].node->z, n.z, 1e-3f);
  }
  EXPECT_EQ(low, 16);
  EXPECT_EQ(high, 16);
  FreeRouteGraph(&graph);
}

TEST(RouteGraph, NodesAlreadyPresentAreKeptAndLinked) {
  mapworld::World world;
  world.AddMapMesh("CA_floor", Floor(12, 12, 14, 0));
  RouteGraph graph{};
  RouteGraphPrepare(&graph);
  graph.nodes[0] = Node(4, 4, 1);
  graph.count = 1;
  const Vec4 lo = P(0, 0, 0), hi = P(7.9f, 7.9f, 0);
  BuildRouteNodes(nullptr, &graph, &lo, &hi);
  ASSERT_EQ(graph.count, 17);  // one tile of 4 x 4 samples, then the placed node
  EXPECT_EQ(graph.nodes[16].x, 4.0f);
  EXPECT_NE(FindLink(graph.nodes[0], &graph.nodes[16]), nullptr);
  FreeRouteGraph(&graph);
}

TEST(RouteGraph, LinksFollowReachStepAndSlope) {
  struct Case {
    const char* what;
    std::vector<std::vector<mapworld::Corners>> meshes;
    RouteNode p, q;
    bool linked;
  };
  const float gentle = std::sqrt(1.0f / (0.651f * 0.651f) - 1.0f);
  const float steep = std::sqrt(1.0f / (0.649f * 0.649f) - 1.0f);
  auto ramp = [](float s) {
    return Quad(P(-2, -4, -2 * s), P(10, -4, 10 * s), P(10, 4, 10 * s), P(-2, 4, -2 * s), P(-s, 0, 1));
  };
  const Case cases[] = {
      {"14 apart", {Floor(7, 7, 10, 0)}, Node(0, 0, 1), Node(14, 14, 1), true},
      {"14.1 apart", {Floor(7, 7, 10, 0)}, Node(0, 0, 1), Node(14.1f, 14.1f, 1), false},
      {"step of 2.4", {Quad(P(-2, -4, 0), P(5, -4, 0), P(5, 4, 0), P(-2, 4, 0), P(0, 0, 1)),
                       Quad(P(5, -4, 2.4f), P(12, -4, 2.4f), P(12, 4, 2.4f), P(5, 4, 2.4f), P(0, 0, 1))},
       Node(0, 0, 1), Node(8, 0, 3.4f), true},
      {"step of 2.6", {Quad(P(-2, -4, 0), P(5, -4, 0), P(5, 4, 0), P(-2, 4, 0), P(0, 0, 1)),
                       Quad(P(5, -4, 2.6f), P(12, -4, 2.6f), P(12, 4, 2.6f), P(5, 4, 2.6f), P(0, 0, 1))},
       Node(0, 0, 1), Node(8, 0, 3.6f), false},
      {"slope just walkable", {ramp(gentle)}, Node(0, 0, 1), Node(8, 0, 8 * gentle + 1), true},
      {"slope too steep", {ramp(steep)}, Node(0, 0, 1), Node(8, 0, 8 * steep + 1), false},
      {"a wall between", {Floor(7, 7, 10, 0), mapworld::WallX(4, -5, 5, 0, 5)}, Node(0, 0, 1), Node(8, 0, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mapworld::World world;
    for (size_t i = 0; i < c.meshes.size(); ++i) world.AddMapMesh(i ? "CA_b" : "CA_a", c.meshes[i]);
    std::vector<RouteNode> nodes{c.p, c.q};
    LinkRouteNodes(nullptr, nodes.data(), 2, false);
    EXPECT_EQ(FindLink(nodes[0], &nodes[1]) != nullptr, c.linked);
    EXPECT_NE(FindLink(nodes[0], &nodes[0]), nullptr);
    if (const RouteLink* l = FindLink(nodes[0], &nodes[1])) {
      const float dx = c.q.x - c.p.x, dy = c.q.y - c.p.y, dz = c.q.z - c.p.z;
      EXPECT_NEAR(l->distance, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3f);
    }
    FreeLinks(nodes);
  }
}

// The threaded build: the same graph on eight workers as on one.
TEST(RouteGraphThreads, PoolBuildMatchesOneWorker) {
  Watchdog dog(120, "route graph build");
  mapworld::World world;
  world.AddMapMesh("CA_floor", Floor(48, 48, 50, 0));
  world.AddMapMesh("CA_shelf", Floor(20, 20, 10, 1.5f));
  world.AddMapMesh("CT_block", mapworld::Box(P(60, 60, 0), P(70, 70, 8)));
  const Vec4 lo = P(0, 0, 0), hi = P(95.9f, 95.9f, 8);
  RouteGraph many{}, one{};
  BuildRouteNodes(nullptr, &many, &lo, &hi, 8);
  BuildRouteNodes(nullptr, &one, &lo, &hi, 1);
  ASSERT_GT(many.count, 100);
  // The same nodes linked one after another on this thread, with no pool at all.
  std::vector<RouteNode> plain(static_cast<size_t>(many.count));
  for (int32_t i = 0; i < many.count; ++i) {
    const RouteNode& s = many.nodes[i];
    plain[static_cast<size_t>(i)] = Node(s.x, s.y, s.z);
    plain[static_cast<size_t>(i)].w = s.w;
  }
  LinkRouteNodes(nullptr, plain.data(), many.count, false);
  ASSERT_EQ(many.count, one.count);
  // Node for node and link for link: the same neighbours in the same order, at the same distance.
  auto same = [](const RouteNode* a, const RouteNode* b, const RouteNode* baseA, const RouteNode* baseB, int32_t i) {
    EXPECT_EQ(a->x, b->x) << i;
    EXPECT_EQ(a->y, b->y) << i;
    EXPECT_EQ(a->z, b->z) << i;
    EXPECT_EQ(a->w, b->w) << i;
    ASSERT_EQ(a->linkCount, b->linkCount) << i;
    for (int32_t k = 0; k < a->linkCount; ++k) {
      EXPECT_EQ(a->links[k].node - baseA, b->links[k].node - baseB) << i << " link " << k;
      EXPECT_EQ(a->links[k].distance, b->links[k].distance) << i << " link " << k;
    }
  };
  for (int32_t i = 0; i < many.count; ++i) {
    same(&many.nodes[i], &one.nodes[i], many.nodes, one.nodes, i);
    same(&many.nodes[i], &plain[static_cast<size_t>(i)], many.nodes, plain.data(), i);
  }
  FreeLinks(plain);
  FreeRouteGraph(&many);
  FreeRouteGraph(&one);
}

// Release waits for a route whose job is still running, and ends once it does.
TEST(RouteGraphThreads, ReleaseWaitsForRunningRouteJobs) {
  Watchdog dog(60, "route graph release");
  searchworld::World chars;
  searchworld::FakeChr* walker = chars.Add(4, P(0, 0, 0));
  // A job that a worker is running: it stops once cancelled.
  auto* job = new (MemAlloc(sizeof(CLib2Job))) CLib2Job{nullptr, nullptr, {kJobRunning}, {0}};
  walker->m_route.job = job;
  std::thread worker([job] {
    while (job->cancel.load() == 0) std::this_thread::yield();
    job->state.store(kJobFailed);
  });
  RouteGraph graph{};
  RouteGraphPrepare(&graph);
  ReleaseRouteGraph(nullptr, &graph);
  worker.join();
  EXPECT_EQ(walker->m_route.job, nullptr);
  EXPECT_EQ(graph.nodes, nullptr);
  EXPECT_EQ(graph.count, 0);
}

}  // namespace
}  // namespace route_graph_test
