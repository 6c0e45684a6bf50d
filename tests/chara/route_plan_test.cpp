#include "chara/route_plan.h"

#include <gtest/gtest.h>

#include <vector>

#include "chara/route_graph.h"
#include "chara/route_search.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "support/ai_world.h"

namespace route_plan_test {
namespace {

using aiworld::AiChr;
using aiworld::P;
using aiworld::World;

// A finished route of n nodes along +x from the character, put into its route record the way a
// search job leaves it (the record frees the entries).
struct FakeRoute {
  std::vector<RouteNode> nodes;
  explicit FakeRoute(int n) : nodes(static_cast<size_t>(n)) {
    for (int i = 0; i < n; ++i) nodes[static_cast<size_t>(i)] = RouteNode{2.0f * (i + 1), 0, 1, 0, nullptr, 0};
  }
  void Give(CCharMgr* c) {
    RouteEntry* list = nullptr;
    for (size_t i = nodes.size(); i-- > 0;) {
      auto* e = static_cast<RouteEntry*>(MemAlloc(sizeof(RouteEntry)));
      *e = RouteEntry{&nodes[i], list};
      list = e;
    }
    c->m_route.route = list;
    c->m_route.done = 1;
  }
};

// The re-plan tick of every phase.
void Replan(CCharMgr* c) {
  c->m_prevAiClock = 0.0f;
  c->m_aiClock = 150.0f;
}

TEST(RouteMoveTo, NearGoalInSightNeedsNoSearch) {
  struct Case {
    float distance;
    bool goalMoves;
  };
  for (const Case& c : {Case{40, false}, Case{20, true}}) {
    World w;
    AiChr* m = w.Add(4, P(0, 0, 0));
    AiChr* target = w.Add(1, P(c.distance, 0, 0));
    m->m_routeGoal = P(-5, -5, 0);
    Replan(m);
    EXPECT_FALSE(m->RouteMoveTo(target->GetPos(), target));
    EXPECT_EQ(m->m_routeGoal.x, c.goalMoves ? c.distance : -5.0f) << c.distance;
    EXPECT_EQ(m->m_routeNodes, nullptr);
  }
}

TEST(RouteMoveTo, FoundRouteKeepsAtMost32Points) {
  World w;
  FakeRoute route(40);
  AiChr* m = w.Add(4, P(0, 0, 0));
  route.Give(m);
  AiChr* target = w.Add(1, P(200, 0, 0));  // too far for the near-goal rule
  Replan(m);
  EXPECT_TRUE(m->RouteMoveTo(target->GetPos(), target));
  // The head holds the position; then the points (no model: no point is skipped), then the goal.
  EXPECT_EQ(m->m_routePoint.x, 0.0f);
  ASSERT_EQ(RoutePointCount(m), 32 + 1);
  const RoutePointNode* n = m->m_routeNodes;
  for (int i = 0; i < 32; ++i, n = n->next) EXPECT_EQ(n->point.x, 2.0f * (i + 1));
  EXPECT_EQ(n->point.x, 200.0f);
  // Off the re-plan tick nothing is searched again.
  m->m_prevAiClock = m->m_aiClock;
  EXPECT_FALSE(m->RouteMoveTo(target->GetPos(), target));
}

TEST(RouteStepCheck, LengthHeightsAndModel) {
  struct Case {
    const char* what;
    std::vector<float> floors;  // floor heights over x 0-1, 1-3, 3-6
    Vec4 to;
    bool model;
    bool walkable;
  };
  const Case cases[] = {
      {"open ground", {0, 0, 0}, P(5, 0, 6), true, true},
      {"over 24", {0, 0, 0}, P(24.5f, 0, 6), true, false},
      {"no model", {0, 0, 0}, P(5, 0, 6), false, false},
      {"0, 2, 4", {0, 2, 4}, P(4, 0, 6), true, true},
      {"0, 2, 4.6", {0, 2, 4.6f}, P(4, 0, 6), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    const float edges[4] = {-2, 1, 3, 30};
    for (int i = 0; i < 3; ++i)
      w.AddMapMesh(i == 0 ? "CA_a" : i == 1 ? "CA_b" : "CA_c",
                   mapworld::Quad(P(edges[i], -3, c.floors[static_cast<size_t>(i)]), P(edges[i + 1], -3, c.floors[static_cast<size_t>(i)]),
                                  P(edges[i + 1], 3, c.floors[static_cast<size_t>(i)]), P(edges[i], 3, c.floors[static_cast<size_t>(i)]),
                                  P(0, 0, 1)));
    AiChr* m = w.Add(4, P(0, 0, 0));
    CNode model;
    if (c.model) m->m_model = &model;
    const Vec4 from = P(0, 0, 6);
    EXPECT_EQ(RouteStepCheck(m, &from, &c.to, 11), c.walkable);
    m->m_model = nullptr;
  }
}

}  // namespace
}  // namespace route_plan_test
