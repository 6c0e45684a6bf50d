#include "chara/route_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "chara/chara_area.h"
#include "chara/route_graph.h"
#include "libmisc/heap.h"
#include "support/map_world.h"

namespace {

// A hand-made graph: nodes by position, links given as (from, to, distance), one way each.
struct HandGraph {
  std::vector<RouteNode> nodes;
  RouteGraph graph{};

  HandGraph(std::vector<Vec4> at, std::vector<std::tuple<int, int, float>> links) {
    for (const Vec4& p : at) nodes.push_back(RouteNode{p.x, p.y, p.z, 0.0f, nullptr, 0});
    std::vector<std::vector<RouteLink>> lists(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) lists[i].push_back(RouteLink{&nodes[i], 0.0f, 0});
    for (auto [a, b, d] : links) lists[static_cast<size_t>(a)].push_back(RouteLink{&nodes[static_cast<size_t>(b)], d, 0});
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].links = static_cast<RouteLink*>(MemAlloc(sizeof(RouteLink) * lists[i].size()));
      for (size_t k = 0; k < lists[i].size(); ++k) nodes[i].links[k] = lists[i][k];
      nodes[i].linkCount = static_cast<int32_t>(lists[i].size());
    }
    graph = RouteGraph{nodes.data(), static_cast<int32_t>(nodes.size())};
  }
  ~HandGraph() {
    for (RouteNode& n : nodes) MemFree(n.links);
  }
  HandGraph(const HandGraph&) = delete;
  HandGraph& operator=(const HandGraph&) = delete;
  RouteNode* N(int i) { return &nodes[static_cast<size_t>(i)]; }
};

// Both ways.
std::vector<std::tuple<int, int, float>> Both(std::vector<std::tuple<int, int, float>> one) {
  std::vector<std::tuple<int, int, float>> out;
  for (auto [a, b, d] : one) {
    out.emplace_back(a, b, d);
    out.emplace_back(b, a, d);
  }
  return out;
}

struct Searcher {
  RouteSearch search{};
  explicit Searcher(const RouteGraph* g) {
    RouteSearchInit(&search, 3);
    search.graph = g;
  }
  ~Searcher() { CharRouteRelease(&search); }
  std::vector<RouteNode*> Route() {
    std::vector<RouteNode*> out;
    for (RouteEntry* e = search.route; e; e = e->next) out.push_back(e->node);
    return out;
  }
};

class RouteSearchTest : public ::testing::Test {
 protected:
  mapworld::World world;  // an empty map: every segment is clear
};

TEST_F(RouteSearchTest, NearestNodeNeedsOneWithin48) {
  HandGraph g({mapworld::P(0, 0, 0), mapworld::P(40, 0, 0), mapworld::P(0, 0, 60)}, {});
  Searcher s(&g.graph);
  const Vec4 near = mapworld::P(30, 10, 0), far = mapworld::P(-49, 0, 0), high = mapworld::P(0, 0, 120);
  EXPECT_EQ(RouteNearestNavNode(&s.search, &near, 11, nullptr), g.N(1));
  EXPECT_EQ(RouteNearestNavNode(&s.search, &far, 11, nullptr), nullptr);
  EXPECT_EQ(RouteNearestNavNode(&s.search, &high, 11, nullptr), nullptr);
  // No start node: no search runs.
  EXPECT_FALSE(RouteSearchRun(&s.search, nullptr, g.N(0), nullptr));
  EXPECT_EQ(s.search.route, nullptr);
  // With the route switch off there is never a node.
  GetCharaArea().route.searchOn = 0;
  EXPECT_EQ(RouteNearestNavNode(&s.search, &near, 11, nullptr), nullptr);
  GetCharaArea().route.searchOn = 1;
}

TEST_F(RouteSearchTest, NearestNodeSkipsCandidatesBehindWalls) {
  world.AddMapMesh("CT_wall", mapworld::WallX(5, -20, 20, -5, 20));
  HandGraph g({mapworld::P(8, 0, 0), mapworld::P(-10, 0, 0)}, {});
  Searcher s(&g.graph);
  const Vec4 at = mapworld::P(0, 0, 0);
  EXPECT_EQ(RouteNearestNavNode(&s.search, &at, 11, nullptr), g.N(1));
}

TEST_F(RouteSearchTest, StartEqualToGoalGivesThatNodeAlone) {
  HandGraph g({mapworld::P(0, 0, 0), mapworld::P(10, 0, 0)}, Both({{0, 1, 10}}));
  Searcher s(&g.graph);
  ASSERT_TRUE(RouteSearchRun(&s.search, g.N(0), g.N(0), nullptr));
  EXPECT_EQ(s.Route(), std::vector<RouteNode*>{g.N(0)});
  EXPECT_EQ(s.search.done, 1);
  EXPECT_EQ(s.search.progress.load(), 1);
}

TEST_F(RouteSearchTest, DirectionWeightedCostPrefersHeadingToTheGoal) {
  // S(0) -> A(1) -> G(2) runs straight at the goal but is longer (12 + 12) than the detour
  // S -> B(3) -> G (5 + 5) that first heads sideways: the weighting picks the straight path.
  HandGraph g({mapworld::P(0, 0, 0), mapworld::P(10, 0, 0), mapworld::P(20, 0, 0), mapworld::P(5, 10, 0)},
              Both({{0, 1, 12}, {1, 2, 12}, {0, 3, 5}, {3, 2, 5}}));
  Searcher s(&g.graph);
  ASSERT_TRUE(RouteSearchRun(&s.search, g.N(0), g.N(2), nullptr));
  EXPECT_EQ(s.Route(), (std::vector<RouteNode*>{g.N(0), g.N(1), g.N(2)}));
  EXPECT_EQ(RouteListIsLinked(&s.search, s.search.route), 1);
}

TEST_F(RouteSearchTest, SearchOverAGridReachesTheGoalAlongLinks) {
  // A 4 x 4 grid, 10 apart, with the middle of the second row cut off.
  std::vector<Vec4> at;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) at.push_back(mapworld::P(10.0f * x, 10.0f * y, 0));
  std::vector<std::tuple<int, int, float>> links;
  auto cut = [](int i) { return i == 5 || i == 6; };
  for (int i = 0; i < 16; ++i) {
    if (cut(i)) continue;
    if (i % 4 < 3 && !cut(i + 1)) links.emplace_back(i, i + 1, 10.0f);
    if (i < 12 && !cut(i + 4)) links.emplace_back(i, i + 4, 10.0f);
  }
  HandGraph g(at, Both(links));
  Searcher s(&g.graph);
  ASSERT_TRUE(RouteSearchRun(&s.search, g.N(1), g.N(13), nullptr));
  const std::vector<RouteNode*> route = s.Route();
  ASSERT_GE(route.size(), 5u);
  EXPECT_EQ(route.front(), g.N(1));
  EXPECT_EQ(route.back(), g.N(13));
  for (RouteNode* n : route) EXPECT_TRUE(n != g.N(5) && n != g.N(6));
  EXPECT_EQ(RouteListIsLinked(&s.search, s.search.route), 1);
}

TEST_F(RouteSearchTest, CancelledSearchGivesTheRouteReachedSoFar) {
  HandGraph g({mapworld::P(0, 0, 0), mapworld::P(10, 0, 0), mapworld::P(20, 0, 0)}, Both({{0, 1, 10}, {1, 2, 10}}));
  Searcher s(&g.graph);
  std::atomic<int32_t> cancel{1};
  ASSERT_TRUE(RouteSearchRun(&s.search, g.N(0), g.N(2), &cancel));
  EXPECT_EQ(s.Route(), std::vector<RouteNode*>{g.N(0)});
  // An unreachable goal ends with the open list empty and no route.
  HandGraph lone({mapworld::P(0, 0, 0), mapworld::P(10, 0, 0)}, {});
  Searcher t(&lone.graph);
  ASSERT_TRUE(RouteSearchRun(&t.search, lone.N(0), lone.N(1), nullptr));
  EXPECT_EQ(t.search.route, nullptr);
}

TEST_F(RouteSearchTest, ListLinksAndWalker) {
  HandGraph g({mapworld::P(0, 0, 0), mapworld::P(10, 0, 0), mapworld::P(20, 0, 0)}, {{1, 0, 10}, {1, 2, 10}});
  Searcher s(&g.graph);
  RouteEntry second{g.N(1), nullptr};
  RouteEntry first{g.N(0), &second};
  // 0 has no link to 1, but 1 links back to 0.
  EXPECT_EQ(RouteListIsLinked(&s.search, &first), 1);
  RouteEntry far{g.N(2), nullptr};
  RouteEntry from0{g.N(0), &far};
  EXPECT_EQ(RouteListIsLinked(&s.search, &from0), 0);
  EXPECT_EQ(RouteListIsLinked(&s.search, nullptr), 1);
  EXPECT_EQ(PathListNth(&first, 3), nullptr);
  EXPECT_EQ(PathListNth(&first, 1), &second);
  EXPECT_EQ(PathListNth(&first, 0), &first);
  EXPECT_EQ(PathListNth(&first, -2), &first);
}

TEST_F(RouteSearchTest, OpenListKeepsEqualCostsInInsertionOrder) {
  HandGraph g({mapworld::P(0, 0, 0)}, {});
  Searcher s(&g.graph);
  BlockArenaInit(&s.search.arena, 4096);
  RouteRecord r[4] = {};
  const float costs[4] = {5, 2, 5, 1};
  RouteOpenEntry* head = nullptr;
  for (int i = 0; i < 4; ++i) {
    r[i].cost = costs[i];
    head = RouteOpenInsert(&s.search, &r[i], head);
  }
  std::vector<RouteRecord*> order;
  for (RouteOpenEntry* e = head; e; e = e->next) order.push_back(e->record);
  EXPECT_EQ(order, (std::vector<RouteRecord*>{&r[3], &r[1], &r[0], &r[2]}));
}

TEST_F(RouteSearchTest, NearestListNodeTakesTheClosestVisibleEntry) {
  HandGraph g({mapworld::P(0, 0, 1), mapworld::P(10, 0, 1), mapworld::P(20, 0, 1), mapworld::P(30, 0, 9)},
              Both({{0, 1, 10}, {1, 2, 10}, {2, 3, 12}}));
  Searcher s(&g.graph);
  ASSERT_TRUE(RouteSearchRun(&s.search, g.N(0), g.N(3), nullptr));
  const Vec4 at = mapworld::P(19, 0, 1), high = mapworld::P(29, 0, 1);
  RouteEntry* e = RouteNearestListNode(&s.search, &at, 11);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->node, g.N(2));
  // Nothing below: the point is its own ground, and the last node stands more than 4 above it.
  e = RouteNearestListNode(&s.search, &high, 11);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->node, g.N(2));
}

}  // namespace
