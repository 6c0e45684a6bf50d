#include "monster/m4503.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_work.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace m4503_test {
namespace {

using mapworld::P;
using mspecies::Species;

constexpr int32_t kPatrolWork = kChrWorkIntRegs + 1;  // CHRWORK[47]

// The status record's search values: 20 units, 60 degrees, 30 units, 90 degrees, give-up after
// `loseTime` frames, 40 units.
void GiveSearchValues(CCharMgr* c, uint32_t loseTime) {
  c->m_tuning[0] = 20.0f;
  c->m_tuning[1] = 60.0f;
  c->m_tuning[2] = 30.0f;
  c->m_tuning[3] = 90.0f;
  c->m_tuning[4] = 40.0f;
  c->m_loseSightTime = loseTime;
}

CCharMgr* Marker(mspecies::World& w, const char* name, Vec4 at, int32_t kind = 8) {
  CCharMgr* m = w.Add(kind, at);
  std::snprintf(m->m_name, sizeof m->m_name, "%s", name);
  return m;
}

// A patrolling M4503 at the origin facing -y, body radius 2 (NearRange 10), give-up time 3.
Species<CMonsM4503>* Patroller(mspecies::World& w, bool patrol = true, uint32_t loseTime = 3) {
  auto* m = w.AddSpecies<CMonsM4503>(P(0, 0, 0), 0x10004F);
  m->m_radius = 2.0f;
  GiveSearchValues(m, loseTime);
  mspecies::SetWorkInt(m, kPatrolWork, patrol ? 1 : 0);
  return m;
}

// Set up as the first behaviour step would, with the AI marked started.
void Start(CMonsM4503* m) {
  m->SetupAfterLoad();
  m->m_mon.aiStarted = 1;
}

// The target as the behaviour step's reference: along the vector `to`, at that bearing.
void TargetAt(CMonsM4503* m, Vec4 to, float bearing) {
  m->m_toRef = to;
  m->m_refDist2 = to.x * to.x + to.y * to.y + to.z * to.z;
  m->m_refBearing = bearing;
}

TEST(M4503, PatrolSetUpTakesTheFirstTwoObjectMarkers) {
  mspecies::World w;
  Marker(w, "m4503root_x", P(50, 50, 0), 4);  // not an object character
  Marker(w, "m4503root_a", P(10, 0, 0));
  Marker(w, "m4503rootb", P(70, 0, 0));  // prefix without the underscore
  Marker(w, "m4503root_b", P(-10, 5, 0));
  Marker(w, "m4503root_c", P(0, 30, 0));  // a third marker is ignored
  auto* m = Patroller(w);
  Start(m);
  EXPECT_TRUE(m->m_patrolActive);
  EXPECT_FLOAT_EQ(m->m_routePoints[0].point.x, 10.0f);
  EXPECT_FLOAT_EQ(m->m_routePoints[1].point.x, -10.0f);
  EXPECT_FLOAT_EQ(m->m_routePoints[1].point.y, 5.0f);
  EXPECT_EQ(m->m_routeIndex, 1);
  EXPECT_NEAR(m->m_sightHalfAngle, 60.0f * 0.0174533f, 1e-6f);
  EXPECT_FLOAT_EQ(m->m_nearRange, 10.0f);
  EXPECT_FLOAT_EQ(m->m_loseTimeReset, 3.0f);
  EXPECT_FLOAT_EQ(m->m_loseCountdown, 3.0f);
  EXPECT_FLOAT_EQ(m->m_savedBodyRadius, 2.0f);
  // The core's own give-up values are widened out of reach.
  for (int32_t i : {0, 2, 4}) EXPECT_FLOAT_EQ(m->m_tuning[i], 999.0f) << i;
  for (int32_t i : {1, 3}) EXPECT_FLOAT_EQ(m->m_tuning[i], 180.0f) << i;
  EXPECT_EQ(m->m_loseSightTime, 999999u);
  EXPECT_FLOAT_EQ(m->m_mon.waitTime, 30.0f);
}

// A huge give-up time is capped; one marker keeps the monster returning to it.
TEST(M4503, OneMarkerAndACappedGiveUpTime) {
  mspecies::World w;
  Marker(w, "m4503root_only", P(6, 0, 0));
  auto* m = Patroller(w, true, 5000000u);
  Start(m);
  ASSERT_TRUE(m->m_patrolActive);
  EXPECT_FLOAT_EQ(m->m_loseTimeReset, 999999.0f);
  EXPECT_EQ(m->m_routeIndex, 0);
  m->SetPos(5, 0, 0);  // within 2 of the only point
  EXPECT_EQ(m->SpecialAction(1), 1);
  EXPECT_EQ(m->m_routeIndex, 0);
  EXPECT_FLOAT_EQ(m->m_actionPoint.x, 6.0f);
}

// Without markers, or without the patrol mode, the monster keeps its placement: the route move
// refuses, the AI destination stays and the core keeps its search values.
TEST(M4503, NoMarkerOrNoPatrolModeLeavesItStanding) {
  for (bool withMarker : {false, true}) {
    SCOPED_TRACE(withMarker ? "marker, patrol mode off" : "patrol mode, no marker");
    mspecies::World w;
    if (withMarker) Marker(w, "m4503root_a", P(10, 0, 0));
    auto* m = Patroller(w, !withMarker);
    m->SetPos(30, 40, 0);
    m->m_actionPoint = P(30, 40, 0);
    Start(m);
    EXPECT_FALSE(m->m_patrolActive);
    EXPECT_EQ(m->SpecialCondition1(), 0);
    EXPECT_EQ(m->SpecialAction(1), 0);
    EXPECT_EQ(m->m_patrolling, 0);
    EXPECT_FLOAT_EQ(m->m_actionPoint.x, 30.0f);
    EXPECT_FLOAT_EQ(m->m_actionPoint.y, 40.0f);
    EXPECT_FLOAT_EQ(m->m_tuning[0], 20.0f);
    EXPECT_EQ(m->m_loseSightTime, 3u);
  }
}

// One sighting step from a full countdown (3 frames), per situation.
TEST(M4503, SightingDecisionTable) {
  struct Case {
    const char* what;
    Vec4 to;        // toward the target
    float bearing;  // radians; the half angle is 60 degrees
    bool wall;      // a wall between them
    int32_t leaderMotion;  // 15 starts a climb, 16 climbs: both conceal
    bool hit;       // hit since the last step
    bool seen;
    float countdown;
  };
  const float in = 0.5f, out = 1.2f, edge = -1.0f;  // the half angle is 1.047 radians
  const Case cases[] = {
      {"ahead and clear", P(0, -15, 0), 0.0f, false, 1, false, true, 3.0f},
      {"behind, far", P(0, 15, 0), 3.0f, false, 1, false, true, 2.0f},
      {"at the half angle, far", P(15, 0, 0), edge, false, 1, false, true, 2.0f},
      {"outside the angle but near", P(0, 9, 0), 3.0f, false, 1, false, true, 3.0f},
      {"outside the angle, exactly near range", P(0, 10, 0), out, false, 1, false, true, 3.0f},
      {"inside the angle, far", P(0, -50, 0), in, false, 1, false, true, 3.0f},
      {"ahead behind a wall", P(15, 0, 0), in, true, 1, false, true, 2.0f},
      {"near behind a wall", P(5, 0, 0), 3.0f, true, 1, false, true, 2.0f},
      {"leader starting a climb, close", P(0, -3, 0), 0.0f, false, 15, false, true, 2.0f},
      {"leader climbing, close", P(0, -3, 0), 0.0f, false, 16, false, true, 2.0f},
      {"hit from behind, far", P(0, 15, 0), 3.0f, false, 1, true, true, 3.0f},
      {"hit through a wall", P(15, 0, 0), in, true, 16, true, true, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mspecies::World w;
    if (c.wall) w.AddMapMesh("CA_wall", mapworld::WallX(3.0f, -20.0f, 20.0f, -5.0f, 5.0f));
    auto* leader = w.AddLeader(P(0, -3, 0));
    leader->m_ani.climbStart = 15;
    leader->m_ani.climb = 16;
    leader->m_anim[0].currentMotion = c.leaderMotion;
    Marker(w, "m4503root_a", P(10, 0, 0));
    auto* m = Patroller(w);
    Start(m);
    TargetAt(m, c.to, c.bearing == edge ? m->m_sightHalfAngle : c.bearing);
    if (c.hit) m->m_hitCount = 1;
    m->PatrolSighting();
    // "seen" with countdown 2 means out of sight but still counting.
    EXPECT_EQ(m->m_targetSeen != 0, c.seen);
    EXPECT_FLOAT_EQ(m->m_loseCountdown, c.countdown);
    EXPECT_EQ(m->m_lastHitCount, c.hit ? 1 : 0);
  }
}

// Out of sight the countdown runs down by the scene step; at 0 the target is lost (condition 27
// then holds and the route walk resumes toward the point it was heading for); sight restores it.
TEST(M4503, LoseCountdownThenBackToTheRoute) {
  mspecies::World w;
  Marker(w, "m4503root_a", P(10, 0, 0));
  Marker(w, "m4503root_b", P(-10, 0, 0));
  auto* m = Patroller(w);
  Start(m);
  EXPECT_EQ(m->SpecialCondition1(), 1);
  ASSERT_EQ(m->SpecialAction(1), 1);
  EXPECT_EQ(m->m_patrolling, 1);
  EXPECT_EQ(m->m_action, 7);
  EXPECT_FLOAT_EQ(m->m_aiTimer, 10.0f);
  EXPECT_FLOAT_EQ(m->m_lookTimer, 10.0f);
  EXPECT_EQ(m->m_lookKind, 0);
  EXPECT_FLOAT_EQ(m->m_actionPoint.x, -10.0f);

  // Seen: the chase takes over and the patrol flag drops.
  TargetAt(m, P(0, -15, 0), 0.0f);
  m->PatrolSighting();
  EXPECT_EQ(m->m_targetSeen, 1);
  EXPECT_EQ(m->SpecialCondition1(), 0);
  EXPECT_EQ(m->m_patrolling, 0);
  EXPECT_EQ(m->SpecialAction(1), 0);

  // Behind and far: 2, 1 seen; 0 lost; it stays at 0.
  TargetAt(m, P(0, 30, 0), 3.0f);
  const float countdowns[] = {2.0f, 1.0f, 0.0f, 0.0f};
  const bool seen[] = {true, true, false, false};
  for (int32_t i = 0; i < 4; ++i) {
    m->PatrolSighting();
    EXPECT_FLOAT_EQ(m->m_loseCountdown, countdowns[i]) << i;
    EXPECT_EQ(m->m_targetSeen != 0, seen[i]) << i;
  }
  EXPECT_EQ(m->SpecialCondition1(), 1);
  ASSERT_EQ(m->SpecialAction(1), 1);
  EXPECT_FLOAT_EQ(m->m_actionPoint.x, -10.0f);

  // A half step counts half.
  TargetAt(m, P(0, -15, 0), 0.0f);
  m->PatrolSighting();
  EXPECT_FLOAT_EQ(m->m_loseCountdown, 3.0f);
  w.scene()->frameStep = 0.5f;
  TargetAt(m, P(0, 30, 0), 3.0f);
  m->PatrolSighting();
  EXPECT_FLOAT_EQ(m->m_loseCountdown, 2.5f);
}

// Arrival is a horizontal distance of at most 2 (height ignored).
TEST(M4503, RouteSwitchesAtTwoUnitsInclusive) {
  struct Case {
    Vec4 at;
    int32_t index;
  };
  const Case cases[] = {
      {P(-8.0f, 0, 0), 0}, {P(-10, 2.0f, 5.0f), 0}, {P(-7.99f, 0, 0), 1}, {P(-10, -2.01f, 0), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y);
    mspecies::World w;
    Marker(w, "m4503root_a", P(10, 0, 0));
    Marker(w, "m4503root_b", P(-10, 0, 0));
    auto* m = Patroller(w);
    Start(m);
    ASSERT_EQ(m->m_routeIndex, 1);
    m->SetPosV(&c.at);
    ASSERT_EQ(m->SpecialAction(1), 1);
    EXPECT_EQ(m->m_routeIndex, c.index);
    EXPECT_FLOAT_EQ(m->m_actionPoint.x, c.index == 0 ? 10.0f : -10.0f);
  }
}

// The body radius eases at most 1/32 per step: to 67.5 % while patrolling; standing still it
// keeps its size for 31 steps, then shrinks; moving again restores it.
TEST(M4503, BodyRadiusEasesWhilePatrollingOrStanding) {
  mspecies::World w;
  Marker(w, "m4503root_a", P(10, 0, 0));
  auto* m = Patroller(w, true, 100);
  Start(m);
  TargetAt(m, P(0, -15, 0), 0.0f);
  m->m_patrolling = 1;
  m->PatrolSighting();
  EXPECT_FLOAT_EQ(m->m_radius, 2.0f - 1.0f / 32.0f);
  for (int32_t i = 0; i < 100; ++i) m->PatrolSighting();
  EXPECT_FLOAT_EQ(m->m_radius, 1.35f);
  // Moving: back up by 1/32 per step.
  m->m_patrolling = 0;
  m->m_velocity = P(0.1f, 0, 0);
  m->PatrolSighting();
  EXPECT_FLOAT_EQ(m->m_radius, 1.35f + 1.0f / 32.0f);
  for (int32_t i = 0; i < 100; ++i) m->PatrolSighting();
  EXPECT_FLOAT_EQ(m->m_radius, 2.0f);
  // Standing still: 31 steps at full size, then shrinking.
  m->m_velocity = P(0.0625f * 0.99f, 0, 0);
  for (int32_t i = 0; i < 31; ++i) m->PatrolSighting();
  EXPECT_FLOAT_EQ(m->m_radius, 2.0f);
  m->PatrolSighting();
  EXPECT_FLOAT_EQ(m->m_radius, 2.0f - 1.0f / 32.0f);
}

// A monster that is not engaged notices its target at once; the first behaviour step sets the
// patrol up.
TEST(M4503, BehaveNoticesTheTargetAndSetsThePatrolUp) {
  mspecies::World w;
  Marker(w, "m4503root_a", P(10, 0, 0));
  auto* m = Patroller(w);
  m->m_aiState = 2;
  m->PatrolSighting();
  EXPECT_EQ(m->m_aiState, 5);
  EXPECT_FALSE(m->m_patrolActive);
  m->Behave();
  EXPECT_TRUE(m->m_mon.aiStarted);
  EXPECT_TRUE(m->m_patrolActive);
  EXPECT_EQ(m->m_loseSightTime, 999999u);
}

TEST(M4503, RegistersItsClass) {
  static std::vector<std::string> names;  // test-only: what the registrar was given
  names.clear();
  InstallM4503([](const char* name, CArrangeBase* (*create)()) {
    CArrangeBase* o = create();
    if (dynamic_cast<CMonsM4503*>(o)) names.emplace_back(name);
    delete o;
    return true;
  });
  EXPECT_EQ(names, std::vector<std::string>{"CMonsM4503"});
}

}  // namespace
}  // namespace m4503_test
