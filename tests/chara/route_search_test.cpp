#include "chara/route_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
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

TEST_F(RouteSearchTest, OpenSetTakesCheapestFirstAndEqualCostsInInsertionOrder) {
  HandGraph g({mapworld::P(0, 0, 0)}, {});
  Searcher s(&g.graph);
  BlockArenaInit(&s.search.arena, 4096);
  RouteRecord r[6] = {};
  const float costs[6] = {5, 2, 5, 1, 2, 5};
  RouteOpenEntry* entries[6] = {};
  for (int i = 0; i < 6; ++i) {
    r[i].node = g.N(0);
    r[i].cost = costs[i];
    entries[i] = RouteOpenInsert(&s.search, &r[i]);
    ASSERT_NE(entries[i], nullptr);
  }
  // A dropped entry is never taken.
  entries[4]->live = 0;
  std::vector<RouteRecord*> order;
  while (RouteOpenEntry* e = RouteOpenTake(&s.search)) order.push_back(e->record);
  EXPECT_EQ(order, (std::vector<RouteRecord*>{&r[3], &r[1], &r[0], &r[2], &r[5]}));
  EXPECT_EQ(RouteOpenTake(&s.search), nullptr);
}

// The search written out plainly: records in a vector, the open list a vector kept sorted by
// cost with equal costs in insertion order, the closed chains walked record by record.
struct PlainResult {
  std::vector<const RouteNode*> route;
  int32_t expansions = 0;
};

PlainResult PlainSearch(const RouteNode* from, const RouteNode* to) {
  struct Rec {
    int parent;
    const RouteNode* node;
    float cost;
  };
  std::vector<Rec> recs{{-1, from, 0.0f}};
  std::vector<int> open{0};
  std::vector<const RouteNode*> expanded;
  auto inChain = [&](int r, const RouteNode* n) {
    for (; r >= 0; r = recs[static_cast<size_t>(r)].parent)
      if (recs[static_cast<size_t>(r)].node == n) return true;
    return false;
  };
  auto unit = [](float v[3]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f) {
      v[0] /= len, v[1] /= len, v[2] /= len;
    } else {
      v[0] = v[1] = v[2] = 0.0f;
    }
  };
  PlainResult out;
  int previous = -1;
  while (!open.empty()) {
    const int r = open.front();
    open.erase(open.begin());
    ++out.expansions;
    const RouteNode* node = recs[static_cast<size_t>(r)].node;
    expanded.push_back(node);
    if (node == to) {
      for (int k = r; k >= 0; k = recs[static_cast<size_t>(k)].parent) out.route.insert(out.route.begin(), recs[static_cast<size_t>(k)].node);
      return out;
    }
    float a[3] = {to->x - node->x, to->y - node->y, to->z - node->z};
    unit(a);
    for (int32_t i = 0; i < node->linkCount; ++i) {
      const RouteNode* t = node->links[i].node;
      if (inChain(r, t) || inChain(previous, t)) continue;
      float b[3] = {t->x - node->x, t->y - node->y, t->z - node->z};
      unit(b);
      const float w = 1.0f - 0.75f * (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
      const float e = w * w * node->links[i].distance + recs[static_cast<size_t>(r)].cost;
      auto held = std::find_if(open.begin(), open.end(), [&](int o) { return recs[static_cast<size_t>(o)].node == t; });
      if (held != open.end()) {
        if (recs[static_cast<size_t>(*held)].cost <= e) continue;
        open.erase(held);
      }
      if (std::find(expanded.begin(), expanded.end(), t) != expanded.end()) continue;
      recs.push_back(Rec{r, t, e});
      const int child = static_cast<int>(recs.size()) - 1;
      auto at = std::find_if(open.begin(), open.end(), [&](int o) { return recs[static_cast<size_t>(o)].cost > e; });
      open.insert(at, child);
    }
    previous = r;
  }
  return out;
}

// A side x side grid `gap` apart; `diagonal` adds the diagonal links; nodes for which `cut`
// holds have only their own link; `cost` scales a link's length (1: the plain length).
std::unique_ptr<HandGraph> Grid(int side, bool diagonal, const std::function<bool(int, int)>& cut,
                                const std::function<float(int, int, float)>& cost) {
  std::vector<Vec4> at;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) at.push_back(mapworld::P(8.0f * x, 8.0f * y, 0));
  std::vector<std::tuple<int, int, float>> links;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      if (cut(x, y)) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((!dx && !dy) || (!diagonal && dx && dy) || nx < 0 || ny < 0 || nx >= side || ny >= side || cut(nx, ny)) continue;
          const float length = 8.0f * std::sqrt(static_cast<float>(dx * dx + dy * dy));
          links.emplace_back(y * side + x, ny * side + nx, cost(y * side + x, ny * side + nx, length));
        }
    }
  return std::make_unique<HandGraph>(at, links);
}

TEST_F(RouteSearchTest, SameRouteAndExpansionsAsThePlainSearch) {
  auto none = [](int, int) { return false; };
  auto plain = [](int, int, float d) { return d; };
  // Whole costs from a fixed scramble: many equal costs, some one-way dearer than the way back.
  auto scrambled = [](int a, int b, float) { return static_cast<float>(1 + (a * 7 + b * 13) % 5); };
  struct Case {
    const char* what;
    std::unique_ptr<HandGraph> graph;
    int from, to;
    int32_t tableCount;  // the node count the search sizes its tables by; -1: the graph's
  };
  std::vector<Case> cases;
  cases.push_back({"start is the goal", Grid(5, true, none, plain), 12, 12, -1});
  cases.push_back({"four-way ties on both sides of the line", Grid(9, false, none, plain), 36, 44, -1});
  cases.push_back({"eight-way ties, corner to corner", Grid(12, true, none, plain), 0, 143, -1});
  cases.push_back({"scrambled whole costs", Grid(14, true, none, scrambled), 3, 190, -1});
  cases.push_back({"wall with one gap", Grid(31, true, [](int x, int y) { return x == 15 && y > 2; }, plain), 2 * 31 + 28, 29 * 31 + 2, -1});
  cases.push_back({"goal walled off", Grid(12, true, [](int x, int) { return x == 6; }, plain), 13, 130, -1});
  cases.push_back({"start without links", Grid(6, true, [](int x, int y) { return x == 0 && y == 0; }, plain), 0, 35, -1});
  // Node tables sized for one node: the search falls back to walking its chains and open set.
  cases.push_back({"tables too small for the graph", Grid(16, true, [](int x, int y) { return x == 8 && y < 12; }, scrambled), 17, 250, 1});
  // A field-sized grid whose route winds round two walls (the plain search it is checked against
  // is quadratic, so larger grids only slow the sanitizer runs).
  cases.push_back({"64 x 64 with walls", Grid(64, true, [](int x, int y) { return (x == 20 && y > 5) || (x == 44 && y < 58); }, plain), 65, 63 * 64 + 62, -1});
  for (Case& c : cases) {
    HandGraph& g = *c.graph;
    if (c.tableCount >= 0) g.graph.count = c.tableCount;
    Searcher s(&g.graph);
    // Twice, so that the second search runs on the first one's kept open set.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(RouteSearchRun(&s.search, g.N(c.from), g.N(c.to), nullptr)) << c.what;
      const PlainResult want = PlainSearch(g.N(c.from), g.N(c.to));
      const std::vector<RouteNode*> got = s.Route();
      EXPECT_EQ(std::vector<const RouteNode*>(got.begin(), got.end()), want.route) << c.what;
      EXPECT_EQ(s.search.progress.load(), want.expansions) << c.what;
      RouteListFreeEntries(s.search.route);
      s.search.route = nullptr;
    }
  }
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
