#include "chara/char_route_trail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chara/char_mgr.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "support/ai_world.h"

namespace char_route_trail_test {
namespace {

using aiworld::AiChr;
using mapworld::P;

std::vector<Vec4> Points(const RouteTrailNode& head) {
  std::vector<Vec4> out;
  for (const RouteTrailNode* n = &head; n; n = n->next) out.push_back(n->point);
  return out;
}

int32_t Length(const RouteTrailNode& head) { return static_cast<int32_t>(Points(head).size()); }

// Every node after the head is its predecessor's next node.
bool Linked(const RouteTrailNode& head) {
  if (head.prev) return false;
  for (const RouteTrailNode* n = head.next; n; n = n->next)
    if (!n->prev || n->prev->next != n) return false;
  return true;
}

void ExpectAt(const Vec4& p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
  EXPECT_FLOAT_EQ(p.z, z);
}

RouteTrailNode* NewNode(RouteTrailNode* after, Vec4 p) {
  auto* n = static_cast<RouteTrailNode*>(MemAlloc(sizeof(RouteTrailNode)));
  *n = RouteTrailNode{p, 0, after, after->next};
  if (after->next) after->next->prev = n;
  after->next = n;
  return n;
}

TEST(RouteTrail, EmptyTrailMovesTheHeadWhenTheWayIsFreeAndAppendsBehindAWall) {
  aiworld::World w;
  AiChr* c = w.Add(1, P(0, 0, 0));
  c->player = 1;
  c->SetRouteGoal(nullptr);
  const Vec4 start = P(0, 0, 1);
  Vec4 goal = P(5, 0, 0);
  TrailUpdate(&c->m_trailHead, &goal, &start, 1, c);
  ASSERT_EQ(Length(c->m_trailHead), 1);
  ExpectAt(c->m_trailHead.point, 5, 0, 0);

  w.AddMapMesh("CA_wall", mapworld::WallX(10, -20, 20, -5, 20));
  goal = P(15, 0, 0);
  TrailUpdate(&c->m_trailHead, &goal, &start, 1, c);
  ASSERT_EQ(Length(c->m_trailHead), 2);
  ExpectAt(c->m_trailHead.next->point, 15, 0, 0);
  EXPECT_EQ(c->m_trailHead.next->mark, 0);
  EXPECT_TRUE(Linked(c->m_trailHead));
}

// With two nodes after the head the end node is tested from the head.
TEST(RouteTrail, WithTwoNodesTheHeadDecidesWhetherTheEndNodeMoves) {
  aiworld::World w;
  w.AddMapMesh("CA_wall", mapworld::WallX(10, 5, 20, -5, 20));  // blocks only y >= 5
  for (int32_t player : {1, 0}) {
    AiChr* c = w.Add(1, P(0, 0, 0));
    c->player = player;
    c->SetRouteGoal(nullptr);
    NewNode(&c->m_trailHead, P(3, 0, 0));
    RouteTrailNode* end = NewNode(c->m_trailHead.next, P(6, 0, 0));
    const Vec4 start = P(-50, 0, 0);
    Vec4 goal = P(12, 0, 0);  // the head sees it past the wall's end
    TrailUpdate(&c->m_trailHead, &goal, &start, 1, c);
    EXPECT_EQ(Length(c->m_trailHead), 3) << player;
    ExpectAt(end->point, 12, 0, 0);
    goal = P(12, 8, 0);  // behind the wall as seen from the head
    TrailUpdate(&c->m_trailHead, &goal, &start, 1, c);
    EXPECT_EQ(Length(c->m_trailHead), 4) << player;
    EXPECT_TRUE(Linked(c->m_trailHead));
  }
}

TEST(RouteTrail, DropsAndClimbsMarkTheEndNode) {
  aiworld::World w;
  AiChr* c = w.Add(1, P(0, 0, 0));
  c->player = 1;
  c->SetRouteGoal(nullptr);
  NewNode(&c->m_trailHead, P(4, 0, 2));
  const Vec4 start = P(0, 0, 2);
  // 1.5 below while the leader is airborne: marked, nothing appended, far away: not moved.
  Vec4 goal = P(8, 0, 0.5f);
  TrailUpdate(&c->m_trailHead, &goal, &start, 0, c);
  ASSERT_EQ(Length(c->m_trailHead), 2);
  EXPECT_EQ(c->m_trailHead.next->mark, 1);
  ExpectAt(c->m_trailHead.next->point, 4, 0, 2);
  // The same drop right below: the end node backs toward the start by at most 0.5.
  c->m_trailHead.next->mark = 0;
  goal = P(4, 0.2f, 0.5f);
  TrailUpdate(&c->m_trailHead, &goal, &start, 0, c);
  EXPECT_EQ(Length(c->m_trailHead), 2);
  EXPECT_EQ(c->m_trailHead.next->mark, 1);
  ExpectAt(c->m_trailHead.next->point, 3.5f, 0, 2);
  // A grounded leader's drop is a level move.
  goal = P(6, 0, 1.2f);
  TrailUpdate(&c->m_trailHead, &goal, &start, 1, c);
  EXPECT_EQ(Length(c->m_trailHead), 2);
  ExpectAt(c->m_trailHead.next->point, 6, 0, 1.2f);
  // A climb within 2 pulls the end node back by at most 2 and appends the goal.
  goal = P(7, 0, 3.0f);
  TrailUpdate(&c->m_trailHead, &goal, &start, 1, c);
  ASSERT_EQ(Length(c->m_trailHead), 3);
  EXPECT_EQ(c->m_trailHead.next->mark, 1);
  EXPECT_LT(c->m_trailHead.next->point.x, 6.0f);
  ExpectAt(c->m_trailHead.next->next->point, 7, 0, 3);
}

TEST(RouteTrail, CutToANodeNotInTheListFreesEverythingAfterA) {
  RouteTrailNode head{};
  RouteTrailNode* a = NewNode(&head, P(1, 0, 0));
  RouteTrailNode* b = NewNode(a, P(2, 0, 0));
  RouteTrailNode* c = NewNode(b, P(3, 0, 0));
  NewNode(c, P(4, 0, 0));
  TrailCutTo(a, c);  // b goes
  EXPECT_EQ(Length(head), 4);
  EXPECT_EQ(a->next, c);
  EXPECT_TRUE(Linked(head));
  RouteTrailNode stranger{};
  TrailCutTo(a, &stranger);
  EXPECT_EQ(Length(head), 2);
  EXPECT_EQ(a->next, nullptr);
  FreeRouteList(&head);
  EXPECT_EQ(head.next, nullptr);
  FreeRouteList(&head);  // twice is harmless
}

// Seeded random sequences keep the links and, under the address sanitizer, leak nothing; the
// character's destructor frees what is left.
TEST(RouteTrail, RandomOperationsKeepTheLinks) {
  aiworld::World w;
  w.AddMapMesh("CA_wall", mapworld::WallX(10, -20, 20, -5, 20));
  hal::CrtSrand(58);
  AiChr* other = w.Add(1, P(3, 3, 0));
  for (int32_t player : {1, 0}) {
    int32_t longest = 0;
    AiChr* c = w.Add(1, P(0, 0, 0));
    c->player = player;
    c->SetRouteGoal(nullptr);
    const Vec4 start = P(0, 0, 1);
    for (int32_t i = 0; i < 2000; ++i) {
      const int32_t op = hal::CrtRand() % 10;
      std::vector<RouteTrailNode*> nodes;
      for (RouteTrailNode* n = &c->m_trailHead; n; n = n->next) nodes.push_back(n);
      auto pick = [&] { return nodes[static_cast<size_t>(hal::CrtRand()) % nodes.size()]; };
      if (op < 6) {
        const Vec4 goal = P(static_cast<float>(hal::CrtRand() % 40) - 20.0f, static_cast<float>(hal::CrtRand() % 40) - 20.0f,
                            static_cast<float>(hal::CrtRand() % 5) - 2.0f);
        TrailUpdate(&c->m_trailHead, &goal, &start, hal::CrtRand() % 2, c);
      } else if (op < 8) {
        TrailCutTo(pick(), pick());
      } else if (op < 9) {
        RouteTrailNode* n = pick();
        if (n != &c->m_trailHead) FreeRouteNodes(n);
      } else {
        c->SetRouteGoal(hal::CrtRand() % 2 ? other : nullptr);
        ASSERT_EQ(c->m_trailHead.next, nullptr);
      }
      ASSERT_TRUE(Linked(c->m_trailHead)) << i;
      longest = std::max(longest, Length(c->m_trailHead));
    }
    EXPECT_GT(longest, 4) << player;  // the wall made the trail grow
  }
}

TEST(RouteTrail, SetRouteGoalResetsTheTrailToTheOtherOrOwnPosition) {
  aiworld::World w;
  AiChr* c = w.Add(1, P(1, 2, 3));
  AiChr* other = w.Add(1, P(7, 8, 9));
  NewNode(&c->m_trailHead, P(4, 0, 0));
  c->SetRouteGoal(other);
  EXPECT_EQ(c->m_trailHead.next, nullptr);
  ExpectAt(c->m_trailHead.point, 7, 8, 9);
  c->SetRouteGoal(nullptr);
  ExpectAt(c->m_trailHead.point, 1, 2, 3);
}

}  // namespace
}  // namespace char_route_trail_test
