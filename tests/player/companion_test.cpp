#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_route_trail.h"
#include "chara/char_status.h"
#include "chara/route_graph.h"
#include "chara/route_search.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "player/companion.h"
#include "support/map_world.h"
#include "support/player_world.h"

namespace companion_test {
namespace {

using mapworld::P;
using playerworld::TestPlayer;

// A flat field of 2 x 2 cells over -16..16 at height 0, with an optional hole (a pit with no
// ground below) over the cells inside lo..hi.
std::vector<collfix::Corners> FloorWithHole(float lo = 1e9f, float hi = -1e9f) {
  std::vector<collfix::Corners> out;
  for (float x = -16; x < 16; x += 2)
    for (float y = -16; y < 16; y += 2) {
      if (x >= lo && x + 2 <= hi && y >= lo && y + 2 <= hi) continue;
      auto cell = mapworld::Floor(x + 1, y + 1, 1, 0);
      out.insert(out.end(), cell.begin(), cell.end());
    }
  return out;
}

// A wall across y = y0 over x0..x1, from below the floor to 6 up.
std::vector<collfix::Corners> WallY(float y0, float x0, float x1) {
  return mapworld::Quad(P(x0, y0, -1), P(x1, y0, -1), P(x1, y0, 6), P(x0, y0, 6), P(0, -1, 0));
}

// The party world on a test map, with the companion steps installed and the route jobs faked.
struct Field {
  mapworld::World map;
  playerworld::World party;
  TestPlayer* leader;
  explicit Field(float holeLo = 1e9f, float holeHi = -1e9f) {
    map.AddMapMesh("CA_floor", FloorWithHole(holeLo, holeHi));
    leader = party.AddLeader(P(0, 0, 0));
    CompanionInstall();
    // No route search unless a test fakes one.
    GetPlayerArea().companion.routeSearch = nullptr;
    GetPlayerArea().companion.routeFind = nullptr;
    party.context()->frameCounter = 1;
  }
  ~Field() {
    for (TestPlayer* p : members) FreeRouteList(&p->m_trailHead);
  }
  // A member in party slot `slot`, at active place `place` (-1 none).
  TestPlayer* Member(int32_t slot, int32_t state, int32_t place, Vec4 at) {
    TestPlayer* p = party.Add(slot, state, place, at);
    p->m_serial = 5;
    members.push_back(p);
    return p;
  }
  std::vector<TestPlayer*> members;
};

std::vector<Vec4> TrailPoints(CCharMgr* c) {
  std::vector<Vec4> out;
  for (RouteTrailNode* n = c->m_trailHead.next; n; n = n->next) out.push_back(n->point);
  return out;
}

void SetTrail(CCharMgr* c, Vec4 head, const std::vector<Vec4>& points) {
  FreeRouteList(&c->m_trailHead);
  c->m_trailHead.point = head;
  RouteTrailNode* last = &c->m_trailHead;
  for (const Vec4& p : points) {
    auto* n = static_cast<RouteTrailNode*>(MemAlloc(sizeof(RouteTrailNode)));
    *n = RouteTrailNode{p, 0, last, nullptr};
    last->next = n;
    last = n;
  }
}

#define EXPECT_AT(v, X, Y, Z)        \
  do {                               \
    const Vec4 at_ = (v);            \
    EXPECT_NEAR(at_.x, (X), 1e-3f);  \
    EXPECT_NEAR(at_.y, (Y), 1e-3f);  \
    EXPECT_NEAR(at_.z, (Z), 1e-3f);  \
  } while (0)

// ---- Follow point ----------------------------------------------------------------------------

TEST(CompanionFollowPoint, FormationSlotsTurnWithTheLeaderAndCloseFollowHalvesThem) {
  Field f;
  TestPlayer* m = f.Member(1, 1, 1, P(5, 5, 0));
  m->AiAction = 6;  // outside the table: formation
  EXPECT_AT(m->FollowPoint(), -1.33f, 1.0f, 0.1f);
  m->AiAction = kAiCloseFollow;
  EXPECT_AT(m->FollowPoint(), -0.665f, 0.5f, 0.1f);
  // Turned by the leader's facing: (x cos + y sin, y cos - x sin).
  f.leader->m_yaw = kPi * 0.5f;
  m->AiAction = 6;
  EXPECT_AT(m->FollowPoint(), 1.0f, 1.33f, 0.1f);
}

TEST(CompanionFollowPoint, AMemberInNoActiveSlotFollowsTheLeadersExactPosition) {
  Field f;
  f.leader->SetPos(3, -2, 0);
  TestPlayer* m = f.Member(6, 1, -1, P(5, 5, 0));
  m->AiAction = kAiCloseFollow;
  EXPECT_AT(m->FollowPoint(), 3, -2, 0);
}

TEST(CompanionFollowPoint, AWallBehindTheLeaderPullsThePointBackUntilTheSphereFits) {
  Field f;
  TestPlayer* m = f.Member(3, 1, 3, P(5, 5, 0));  // place 3: straight behind, 2 along +y
  m->AiAction = 6;
  EXPECT_AT(m->FollowPoint(), 0, 2, 0.1f);
  f.map.AddMapMesh("CA_wall", WallY(1.5f, -5, 5));
  const Vec4 p = m->FollowPoint();
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_GE(p.y, 0.0f);
  EXPECT_LE(p.y, 1.5f - m->m_radius);
  EXPECT_NEAR(p.z, 0.1f, 1e-3f);
  const Vec4 centre{p.x, p.y, 1.85f, 0.0f};
  EXPECT_EQ(MapSphereTest(f.party.scene(), m, &centre, m->m_radius, nullptr, 1, nullptr), 0u);
}

TEST(CompanionFollowPoint, AFormationPointOverAPitGivesTheLeadersPosition) {
  Field f;
  f.leader->SetPos(0, 14.5f, 0);  // 2 behind is off the field's edge: nothing below
  TestPlayer* m = f.Member(3, 1, 3, P(5, 5, 0));
  m->AiAction = 6;
  EXPECT_AT(m->FollowPoint(), 0, 14.5f, 0);
}

TEST(CompanionFollowPoint, AnOrdinaryFollowerWithoutATargetFollowsTheLeaderNotItself) {
  Field f;
  f.leader->SetPos(4, 4, 0);
  TestPlayer* m = f.Member(1, 1, 1, P(-5, -5, 0));
  TestPlayer* other = f.Member(2, 1, 2, P(7, -3, 0));
  m->AiAction = kAiFollow;
  EXPECT_AT(m->FollowPoint(), 4, 4, 0);
  m->FollowTarget = other;
  EXPECT_AT(m->FollowPoint(), 7, -3, 0);
}

// ---- Trail -----------------------------------------------------------------------------------

struct RouteFake {
  static RouteFake*& Current() {
    static RouteFake* current = nullptr;  // test-only: where the fake route jobs report
    return current;
  }
  RouteFake() {
    Current() = this;
    CompanionServices& j = GetPlayerArea().companion;
    j.routeSearch = [](RouteSearch*, CCharMgr*, const Vec4*, const Vec4*, bool) { ++Current()->searches; };
    j.routeFind = [](RouteSearch*, const Vec4*, uint32_t) -> RouteEntry* {
      RouteFake* r = Current();
      ++r->finds;
      return r->entries.empty() ? nullptr : r->entries.data();
    };
  }
  ~RouteFake() { Current() = nullptr; }
  // A route through the points (each raised 1 as route nodes are).
  void Route(const std::vector<Vec4>& points) {
    nodes.assign(points.size(), RouteNode{});
    entries.assign(points.size(), RouteEntry{});
    for (size_t i = 0; i < points.size(); ++i) {
      nodes[i] = RouteNode{points[i].x, points[i].y, points[i].z + 1.0f, 0.0f, nullptr, 0};
      entries[i] = RouteEntry{&nodes[i], i + 1 < points.size() ? &entries[i + 1] : nullptr};
    }
  }
  std::vector<RouteNode> nodes;
  std::vector<RouteEntry> entries;
  int32_t searches = 0, finds = 0;
};

TEST(CompanionTrail, RebuildsEvery128thTickAndEvery16thWhileTheTrailIsShort) {
  struct Case {
    float leaderX;
    bool longTrail;
    int32_t searches;
  } cases[] = {
      {12, false, 16},  // short trail, follow point 12 away: every 16th tick
      {5, false, 0},    // short trail but near: no search
      {12, true, 2},    // two nodes or more: every 128th tick
  };
  for (const Case& c : cases) {
    Field f;
    RouteFake route;
    f.leader->SetPos(c.leaderX, 0, 0);
    TestPlayer* m = f.Member(1, 5, 1, P(0, 0, 0));  // state 5: nothing is appended
    for (uint32_t frame = 0; frame < 256; ++frame) {
      f.party.context()->frameCounter = frame;
      if (c.longTrail) SetTrail(m, P(0, 0, 0.55f), {P(0, 20, 0.55f), P(20, 20, 0.55f), P(20, 0, 0.55f)});
      m->FollowRouteStep();
    }
    EXPECT_EQ(route.searches, c.searches) << c.leaderX << " " << c.longTrail;
  }
}

TEST(CompanionTrail, ARouteRebuildPutsTheMemberInTheHeadAndTheGroundedRouteAfterIt) {
  Field f;
  RouteFake route;
  f.leader->SetPos(12, 12, 0);
  TestPlayer* m = f.Member(1, 5, 1, P(1, 1, 0));
  route.Route({P(1, 6, 0), P(6, 6, 0), P(12, 6, 0), P(12, 12, 0)});
  f.party.context()->frameCounter = 5;  // (5 ^ 5) & 0xF == 0
  m->FollowRouteStep();
  EXPECT_EQ(route.finds, 1);
  EXPECT_EQ(route.searches, 1);
  const std::vector<Vec4> trail = TrailPoints(m);
  ASSERT_FALSE(trail.empty());
  for (const Vec4& p : trail) EXPECT_LE(p.z, 1.0f);
  EXPECT_LE(trail.size(), 34u);
}

TEST(CompanionTrail, OneCornerIsCutWhenTheWayIsFreeAndTheGroundHolds) {
  struct Case {
    const char* what;
    bool wall;
    bool pit;
    size_t nodesLeft;
  } cases[] = {
      {"free", false, false, 2},
      {"wall across the corner", true, false, 3},
      {"pit across the corner", false, true, 3},
  };
  for (const Case& c : cases) {
    auto owned = c.pit ? std::make_unique<Field>(2.0f, 6.0f) : std::make_unique<Field>();
    Field& f = *owned;
    if (c.wall) f.map.AddMapMesh("CA_wall", mapworld::WallX(4, 0, 7, -1, 6));
    f.leader->SetPos(8, 16, 0);
    TestPlayer* m = f.Member(1, 5, 1, P(0, 0, 0));
    f.party.context()->frameCounter = 6;  // no rebuild
    SetTrail(m, P(0, 0, 0.55f), {P(0, 8, 0.55f), P(8, 8, 0.55f), P(8, 16, 0.55f)});
    m->TrailIndex = -1;  // this tick: from the head
    m->TrailLookAhead = 2;
    m->FollowRouteStep();
    const std::vector<Vec4> trail = TrailPoints(m);
    EXPECT_EQ(trail.size(), c.nodesLeft) << c.what;
    if (c.nodesLeft == 2 && trail.size() == 2) EXPECT_AT(trail[0], 8, 8, 0.55f);
  }
}

TEST(CompanionTrail, FrameByFrameATrailAroundAFreeCornerStraightensAndOneAroundABlockKeepsItsCorner) {
  for (bool block : {false, true}) {
    Field f;
    if (block) f.map.AddMapMesh("CA_block", mapworld::Box(P(2, -2, -1), P(7, 6.5f, 4)));
    f.leader->SetPos(8, 16, 0);
    TestPlayer* m = f.Member(1, 5, 1, P(0, 0, 0));
    m->m_routeGoal = P(8, 16, 0.55f);
    SetTrail(m, P(0, 0, 0.55f), {P(0, 8, 0.55f), P(8, 8, 0.55f), P(8, 16, 0.55f)});
    hal::CrtSrand(99);
    for (uint32_t frame = 1; frame < 30; ++frame) {
      f.party.context()->frameCounter = frame * 16 + 1;  // never a rebuild tick
      m->FollowRouteStep();
    }
    bool corner = false;
    for (const Vec4& p : TrailPoints(m)) corner = corner || (p.x == 0.0f && p.y == 8.0f);
    EXPECT_EQ(corner, block) << block;
  }
}

TEST(CompanionTrail, TheTrailsLinksStayConsistentThroughRandomSequences) {
  Field f;
  RouteFake route;
  TestPlayer* m = f.Member(1, 1, 1, P(0, 0, 0));
  TestPlayer* m2 = f.Member(2, 3, 2, P(2, 0, 0));
  hal::CrtSrand(1234);
  auto rnd = [](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(hal::CrtRand()) / 32767.0f; };
  for (int32_t tick = 0; tick < 600; ++tick) {
    f.party.context()->frameCounter = static_cast<uint32_t>(hal::CrtRand());
    f.leader->SetPos(rnd(-14, 14), rnd(-14, 14), 0);
    f.leader->m_yaw = rnd(-3, 3);
    for (TestPlayer* p : {m, m2}) {
      p->SetPos(rnd(-14, 14), rnd(-14, 14), 0);
      p->m_velocity = Vec4{rnd(-1, 1), rnd(-1, 1), 0, 0};
      p->AiAction = static_cast<uint8_t>(hal::CrtRand() % 7);
    }
    if (hal::CrtRand() % 3 == 0) {
      std::vector<Vec4> points(static_cast<size_t>(hal::CrtRand() % 40));
      for (Vec4& p : points) p = P(rnd(-14, 14), rnd(-14, 14), 0);
      route.Route(points);
    }
    m->FollowRouteStep();
    m2->FollowRouteStep();
    for (TestPlayer* p : {m, m2}) {
      int32_t count = 0;
      for (RouteTrailNode* n = p->m_trailHead.next; n && count < 10000; n = n->next, ++count) {
        ASSERT_NE(n->prev, nullptr) << tick;
        ASSERT_EQ(n->prev->next, n) << tick;
      }
      ASSERT_LT(count, 10000) << "a cycle at tick " << tick;
    }
  }
}

// ---- AI actions ------------------------------------------------------------------------------

struct Items {
  static Items*& Current() {
    static Items* current = nullptr;  // test-only: the items the fake list answers
    return current;
  }
  Items() {
    Current() = this;
    CompanionServices& s = GetPlayerArea().companion;
    s.itemCount = [](GameScene*) { return static_cast<int32_t>(Current()->list.size()); };
    s.itemAt = [](GameScene*, int32_t i) -> CCharMgr* { return Current()->list[static_cast<size_t>(i)]; };
  }
  ~Items() {
    for (CCharMgr* c : list) delete c;
    Current() = nullptr;
  }
  CCharMgr* Add(Vec4 at) {
    auto* c = new CCharMgr();
    c->m_kind = 0x10000;
    c->m_age = 200.0f;
    c->SetPos(at.x, at.y, at.z);
    list.push_back(c);
    return c;
  }
  std::vector<CCharMgr*> list;
};

TEST(CompanionAi, AnItemAt15Point9FromTheLeaderQualifiesAndOneAt16DoesNot) {
  for (float d : {15.9f, 16.0f}) {
    Field f;
    Items items;
    TestPlayer* m = f.Member(1, 1, 1, P(0, 1, 0));
    CCharMgr* item = items.Add(P(d, 0, 0));
    f.party.context()->frameCounter = 4;  // the scan starts at (4 + 1) % 5 = 0
    m->SeekItem();  // through the step table
    if (d < 16.0f) {
      EXPECT_EQ(m->m_target, item);
      EXPECT_EQ(m->AiAction, kAiIssue);
    } else {
      EXPECT_EQ(m->m_target, nullptr);
      EXPECT_EQ(m->AiAction, kAiFollow);
    }
  }
}

TEST(CompanionAi, PartyModeOneDropsEnemiesAtOnceButKeepsItems) {
  Field f;
  Items items;
  TestPlayer* m = f.Member(1, 1, 1, P(0, 1, 0));
  CCharMgr enemy;
  enemy.m_kind = 4;
  f.party.context()->gameOptions[1] = 1;
  m->m_target = &enemy;
  m->AiAction = kAiFight;
  m->AiTimer = 1.0f;
  m->ChooseAttackTarget(0);
  EXPECT_EQ(m->m_target, nullptr);
  EXPECT_EQ(m->AiAction, kAiFollow);

  CCharMgr* item = items.Add(P(3, 0, 0));
  f.party.context()->frameCounter = 4;
  m->SeekItem();
  ASSERT_EQ(m->m_target, item);
  m->ChooseAttackTarget(1);
  EXPECT_EQ(m->m_target, item);
  EXPECT_EQ(m->AiAction, kAiIssue);
}

TEST(CompanionAi, LineOfSightIsTestedOnlyEveryFourthFrame) {
  Field f;
  Items items;
  f.map.AddMapMesh("CA_wall", mapworld::WallX(2, -5, 5, -1, 10));
  TestPlayer* m = f.Member(1, 1, 1, P(0, 0, 0));
  CCharMgr* item = items.Add(P(5, 0, 0));
  m->m_target = item;
  m->AiAction = kAiIssue;
  for (uint32_t frame : {1u, 2u, 3u}) {
    f.party.context()->frameCounter = frame;
    m->ChaseTarget();
    EXPECT_EQ(m->m_target, item) << frame;
    EXPECT_GT(m->m_moveInput.x, 0.0f);
  }
  f.party.context()->frameCounter = 4;
  m->ChaseTarget();
  EXPECT_EQ(m->m_target, nullptr);
  EXPECT_EQ(m->AiAction, kAiFollow);
}

struct FixedRand {
  explicit FixedRand(int v) : value(v) { hal::CrtRandOverride([](void* c) { return static_cast<FixedRand*>(c)->value; }, this); }
  ~FixedRand() { hal::CrtRandOverride(nullptr, nullptr); }
  int value;
};

TEST(CompanionAi, AnIdleMemberGoesForATargetByItsHpWeightedDraw) {
  struct Case {
    float hpShare;
    bool fight;
    int draw;
    bool picks;
  } cases[] = {
      {1.0f, false, 10, true},  {1.0f, false, 11, false},  // (1)^0.25 x 10 = 10
      {0.5f, false, 8, true},   {0.5f, false, 9, false},   // round(0.8409 x 10) = 8
      {1.0f, true, 9999, true},                            // in a fight every check goes on
  };
  for (const Case& c : cases) {
    Field f;
    TestPlayer* m = f.Member(1, 1, 1, P(0, 1, 0));
    m->m_baseHp = ShownMaxHp(m) * c.hpShare;
    static int32_t picks;
    picks = 0;
    CompanionServices& s = GetPlayerArea().companion;
    s.pickTarget = [](CCharMgr*, float, uint32_t) -> CCharMgr* { ++picks; return nullptr; };
    s.battleTimer = nullptr;
    if (c.fight) s.battleTimer = [](GameScene*) { return 1.0f; };
    FixedRand draw(c.draw);
    m->ChooseAttackTarget(1);
    EXPECT_EQ(picks, c.picks ? 1 : 0) << c.hpShare << " " << c.draw;
  }
}

TEST(CompanionAi, APickedEnemyBecomesTheTargetToFight) {
  Field f;
  TestPlayer* m = f.Member(1, 1, 1, P(0, 1, 0));
  static CCharMgr enemy;
  enemy.m_kind = 4;
  GetPlayerArea().companion.pickTarget = [](CCharMgr*, float range, uint32_t mask) -> CCharMgr* {
    EXPECT_EQ(range, 20.0f);
    EXPECT_EQ(mask, 14u);
    return &enemy;
  };
  GetPlayerArea().companion.battleTimer = [](GameScene*) { return 1.0f; };
  m->ChooseAttackTarget(1);
  EXPECT_EQ(m->m_target, &enemy);
  EXPECT_EQ(m->AiAction, kAiFight);
  EXPECT_EQ(m->AiTimer, 1.0f);
  m->m_target = nullptr;
}

TEST(CompanionAi, ASkillWhoseWaitRunsOutBeforeTheMemberIsInRangeIsDropped) {
  for (float distance : {20.0f, 1.0f}) {
    Field f;
    TestPlayer* m = f.Member(1, 1, 1, P(0, 0, 0));
    CCharMgr enemy;
    enemy.m_kind = 4;
    enemy.SetPos(distance, 0, 0);
    static std::vector<int32_t> used;
    used.clear();
    GetPlayerArea().steps.useSkill = [](CPlayer*, int32_t skill) { used.push_back(skill); };
    GetPlayerArea().companion.lockable = [](CCharMgr*) { return true; };
    f.leader->m_target = &enemy;  // no body shapes: aimed at its position as the leader's target
    m->m_target = &enemy;
    m->AiAction = kAiSkill;
    m->PendingSkillId = 7;
    m->PendingSkillWait = 10.0f;
    for (int32_t tick = 0; tick < 12; ++tick) m->ApproachForSkill();
    EXPECT_EQ(m->PendingSkillId, 0) << distance;
    if (distance > 10.0f) EXPECT_TRUE(used.empty());
    else EXPECT_EQ(used, std::vector<int32_t>{7});
    m->m_target = f.leader->m_target = nullptr;
  }
}

TEST(CompanionAi, AnObjectWhoseFlagReadsZeroIsNeverStruck) {
  Field f;
  TestPlayer* m = f.Member(1, 1, 1, P(0, 0, 0));
  CCharMgr crate;
  crate.m_kind = 8;
  crate.m_baseHp = 1.0f;
  crate.SetPos(1, 0, 0);
  crate.m_displayFlag = 40;
  m->m_target = &crate;
  m->AiAction = kAiFight;  // not 4: no camera-distance limit
  m->OperateObject();
  EXPECT_EQ(m->m_target, nullptr);
  f.party.context()->gameFlags[40] = 1;
  m->m_target = &crate;
  m->OperateObject();
  EXPECT_EQ(m->m_target, &crate);
  EXPECT_EQ(m->AttackRequest, 1);
  EXPECT_EQ(m->m_moveSpeed, 0.0f);
  EXPECT_EQ(m->motions.back(), "request ANI_ATK0@-1");
  m->m_target = nullptr;
}

// ---- Companion step and catch-up warp --------------------------------------------------------

TEST(CompanionWarp, TheTimerRunsFadeOutWarpAndFadeIn) {
  Field f;
  TestPlayer* m = f.Member(1, 1, 1, P(10, 10, 0));
  m->CatchUpWarp(0);
  EXPECT_EQ(m->WarpTimer, -200.0f);
  EXPECT_EQ(m->WarpFade, 1.0f);
  m->WarpTimer = -195.0f;
  m->CatchUpWarp(0);
  EXPECT_NEAR(m->WarpFade, 0.5f, 1e-5f);
  EXPECT_NEAR(m->GetModelAlpha(), 0.5f * m->CCharMgr::GetFadeAlpha(), 1e-5f);
  m->WarpTimer = -190.0f;  // the warp window
  m->CatchUpWarp(0);
  EXPECT_EQ(m->WarpTimer, -100.0f);
  EXPECT_LE(std::fabs(m->m_pos.x) + std::fabs(m->m_pos.y), 2.0f * 1.4143f);
  EXPECT_NEAR(m->m_pos.z, 0.2f, 1e-3f);
  EXPECT_EQ(m->JustPlaced, 1);
  EXPECT_EQ(m->motions.back(), "ANI_WAIT@-1");
  m->WarpTimer = -95.0f;
  m->CatchUpWarp(0);
  EXPECT_NEAR(m->WarpFade, 0.5f, 1e-5f);
  m->WarpTimer = -90.0f;
  m->CatchUpWarp(0);
  EXPECT_EQ(m->WarpFade, 1.0f);
  EXPECT_EQ(m->WarpTimer, 0.0f);

  // An immediate request warps at once and fades in.
  m->SetPos(10, -10, 0);
  m->CatchUpWarp(1);
  EXPECT_LE(std::fabs(m->m_pos.x) + std::fabs(m->m_pos.y), 2.0f * 1.4143f);
  EXPECT_EQ(m->WarpTimer, -100.0f);
}

TEST(CompanionWarp, TheStepRunsAWholeCatchUpFrameByFrameEvenForAMemberThatStandsStill) {
  Field f;
  TestPlayer* m = f.Member(1, 1, 1, P(10, 10, 0));
  m->CatchUpWarp(0);
  std::vector<float> fades;
  int32_t warpedAt = -1;
  for (int32_t tick = 0; tick < 30 && m->WarpTimer < 0.0f; ++tick) {
    m->CompanionStep(false);
    fades.push_back(m->WarpFade);
    if (warpedAt < 0 && std::fabs(m->m_pos.x) + std::fabs(m->m_pos.y) < 3.0f) warpedAt = tick;
  }
  EXPECT_EQ(m->WarpTimer, 0.0f);
  EXPECT_EQ(m->WarpFade, 1.0f);
  ASSERT_EQ(warpedAt, 9);  // on the tenth tick, the fade-out done
  for (int32_t i = 1; i < warpedAt; ++i) EXPECT_LT(fades[i], fades[i - 1]) << i;
  EXPECT_EQ(fades[static_cast<size_t>(warpedAt)], 0.0f);
  for (size_t i = static_cast<size_t>(warpedAt) + 1; i < fades.size(); ++i) EXPECT_GT(fades[i], fades[i - 1]) << i;
}

TEST(CompanionWarp, TheLeaderAndDeadMembersNeverWarpAndSlotStateSixKeepsEverything) {
  Field f;
  TestPlayer* dead = f.Member(1, 1, 1, P(10, 10, 0));
  dead->m_baseHp = 0.0f;
  TestPlayer* parked = f.Member(2, 6, 2, P(-10, 10, 0));
  for (TestPlayer* p : {f.leader, dead}) {
    const Vec4 at = p->m_pos;
    p->WarpFade = 0.3f;
    p->CatchUpWarp(1);
    EXPECT_EQ(p->WarpFade, 1.0f);
    EXPECT_AT(p->m_pos, at.x, at.y, at.z);
  }
  parked->WarpTimer = -195.0f;
  parked->WarpFade = 0.3f;
  parked->CatchUpWarp(1);
  EXPECT_EQ(parked->WarpTimer, -195.0f);
  EXPECT_EQ(parked->WarpFade, 0.3f);
  EXPECT_AT(parked->m_pos, -10, 10, 0);
}

TEST(CompanionWarp, FourBlockedDirectionsAtEveryDistanceLandTheMemberOnTheLeader) {
  Field f;
  f.leader->SetPos(3, 4, 0);
  TestPlayer* m = f.Member(1, 1, 1, P(10, 10, 0));
  static int32_t tries;
  tries = 0;
  GetPlayerArea().companion.canStandAt = [](CCharMgr*, const Vec4*) { return ++tries, 1; };
  m->CatchUpWarp(1);
  // Four directions at 2 and 1; at 0.5 and 0.25 every candidate is within 0.8 of the leader,
  // itself a party member, so the placement check is not even asked.
  EXPECT_EQ(tries, 8);
  EXPECT_AT(m->m_pos, 3, 4, 0.2f);
}

TEST(CompanionStep, FollowSpeedsDependOnTheScriptedSceneSwitch) {
  struct Case {
    bool sceneSwitch;
    float speed;
  } cases[] = {
      {false, 1.0f * 16.0f * 0.1f / 20.0f},  // near: normal x Q x 0.1 / (10 x 2)
      {true, 0.1f * (2.0f * 6.0f * 0.025f + 1.0f)},  // catching up with the smaller spacing
  };
  for (const Case& c : cases) {
    Field f;
    f.party.context()->gameFlags[629] = c.sceneSwitch ? 1 : 0;
    TestPlayer* m = f.Member(1, 1, 1, P(0, -4, 0));  // place 1: spacing x 0.2 under the switch
    m->m_routeGoal = f.leader->m_pos;
    m->AiAction = kAiFollow;
    m->CompanionStep(false);
    EXPECT_NEAR(m->m_moveSpeed, c.speed, 1e-4f) << c.sceneSwitch;
  }
}

// A member standing on the last node of its trail drops it and the trail ends: the step reads
// nothing of the freed node (AddressSanitizer).
TEST(CompanionStep, TheLastTrailNodeUnderTheMemberIsDroppedWithTheTrail) {
  Field f;
  TestPlayer* m = f.Member(1, 1, 1, P(0, -4, 0));
  SetTrail(m, P(0, -6, 0), {P(0.3f, -4.2f, 0)});
  m->m_routeGoal = f.leader->m_pos;
  m->AiAction = kAiFollow;
  m->CompanionStep(false);
  EXPECT_TRUE(TrailPoints(m).empty());
}

TEST(CompanionStep, AnEngagedMemberApproachesATargetWithoutBodyShapesAtItsPositionAndStrikesInRange) {
  Field f;
  TestPlayer* m = f.Member(1, 1, 1, P(0, 0, 0));
  CCharMgr enemy;
  enemy.m_kind = 4;
  enemy.m_baseHp = 50.0f;
  enemy.SetPos(6, 8, 0);
  f.leader->m_target = &enemy;
  m->m_target = &enemy;
  m->AiAction = kAiFight;
  m->EngageKeep = 1;
  m->AttackDelay = 0.0f;
  m->CompanionStep(false);
  EXPECT_NEAR(m->m_moveInput.x, 0.6f, 1e-4f);
  EXPECT_NEAR(m->m_moveInput.y, 0.8f, 1e-4f);
  EXPECT_EQ(m->m_moveSpeed, 1.0f);

  m->SetPos(5.5f, 7.0f, 0.0f);  // 1.25 squared from it: inside the attack range of 3
  m->AttackDelay = 0.0f;
  m->motions.clear();
  m->CompanionStep(false);
  EXPECT_EQ(m->motions.front(), "request ANI_ATK0@-1");
  EXPECT_EQ(m->m_moveSpeed, 0.0f);
  EXPECT_GE(m->AttackDelay, 15.0f);
  EXPECT_LT(m->AttackDelay, 30.0f);
  f.leader->m_target = nullptr;
  m->m_target = nullptr;
}

TEST(CompanionStep, TheNormalAttackResetPlaysOnlyWhenAskedAndAlwaysResetsTheFactor) {
  Field f;
  TestPlayer* m = f.Member(1, 1, 1, P(0, 0, 0));
  m->AttackPowerScale = 1.65f;
  m->ResetNormalAttack(false);
  EXPECT_TRUE(m->motions.empty());
  EXPECT_EQ(m->AttackPowerScale, 1.0f);
  m->AttackPowerScale = 1.65f;
  m->ResetNormalAttack(true);
  EXPECT_EQ(m->motions, std::vector<std::string>{"request ANI_ATK0@-1"});
  EXPECT_EQ(m->AttackPowerScale, 1.0f);
}

TEST(CompanionStep, TheBehaviourStepRunsTheInstalledSteps) {
  Field f;
  RouteFake route;
  TestPlayer* m = f.Member(1, 1, 1, P(0, -6, 0));
  m->m_yaw = kPi;  // facing the leader: the move vector turns only as far as the facing allows
  for (int32_t tick = 0; tick < 40; ++tick) {
    f.party.context()->frameCounter = static_cast<uint32_t>(tick);
    m->Behave(0);
  }
  // The trail's goal is the leader raised by 1.1 radii, and the member heads for it.
  EXPECT_AT(m->m_routeGoal, 0, 0, 0.55f);
  EXPECT_GT(m->m_moveSpeed, 0.0f);
  EXPECT_GT(m->m_moveInput.y, 0.9f);
}

}  // namespace
}  // namespace companion_test
