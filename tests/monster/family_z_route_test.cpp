#include <gtest/gtest.h>

#include "chara/motion_play.h"
#include "monster/family_z_field.h"
#include "support/family_z_world.h"

namespace family_z_route_test {
namespace {

using mapworld::Floor;
using mapworld::P;
using mapworld::WallX;
using zworld::Species;

constexpr int32_t kWork40 = kChrWorkFloatRegs + 10;
constexpr int32_t kWork57 = kChrWorkIntRegs + 11;
constexpr int32_t kWork61 = kChrWorkIntRegs + 15;

// Keys 0-5 every 10 units along +x.
std::vector<Vec4> Line() {
  std::vector<Vec4> k;
  for (int32_t i = 0; i < 6; ++i) k.push_back(P(10.0f * static_cast<float>(i), 0, 0));
  return k;
}

template <class T>
Species<T>* Follower(zworld::World& w, Vec4 pos, Vec4 target) {
  auto* m = w.AddSpecies<T>(pos);
  zworld::SetWorkInt(m, kWork61, 3);
  m->SetupAfterLoad();
  m->m_target = w.AddLeader(target);
  return m;
}

// The search walks down from the target's key while the line of sight is blocked, answering -2,
// and settles on the first key it can see.
TEST(FamilyZRoute, ScanAnswersMinusTwoWhileItRuns) {
  struct Case {
    const char* what;
    std::vector<float> walls;
    Vec4 monster;
    std::vector<int32_t> answers;
    float pointX;
  };
  const Case cases[] = {
      {"clear line: the target's key at once", {}, P(0, 0, 0), {5}, 50.0f},
      {"blocked beyond 25: walks down to key 2", {25.0f}, P(0, 0, 0), {-2, -2, -2, 2}, 20.0f},
      // Every key from the target's down to the monster's own is hidden: the scan gives up.
      {"blocked down to its own key: resets", {20.5f, 25.0f}, P(21, 0, 0), {-2, -2, -2, -2, -1, -2}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zworld::World w;
    w.AddRoute("KP_TMONS03", Line());
    for (float x : c.walls) w.AddMapMesh("CA_wall", WallX(x, -5, 5, -5, 5));
    auto* m = Follower<CMonsM4652>(w, c.monster, P(50, 0, 0));
    std::vector<int32_t> got;
    for (size_t i = 0; i < c.answers.size(); ++i) got.push_back(m->FindRoutePoint());
    EXPECT_EQ(got, c.answers);
    if (c.answers.back() >= 0) {
      EXPECT_FLOAT_EQ(m->m_routeKeyPoint.x, c.pointX);
      EXPECT_EQ(m->m_scanDown, -1);
    }
  }
}

// The route is looked up by the rounded work value 61; no node, no position track or no target
// give -1.
TEST(FamilyZRoute, MissingRouteOrTrackGivesMinusOne) {
  zworld::World w;
  w.AddRoute("KP_TMONS04", {});
  w.AddRoute("KP_TMONS05", Line());
  auto* m = Follower<CMonsM4652>(w, P(0, 0, 0), P(50, 0, 0));
  zworld::SetWorkFloat(m, kWork61, 3.6f);
  m->SetupAfterLoad();
  EXPECT_EQ(m->m_routeNumber, 4);
  EXPECT_EQ(m->FindRoutePoint(), -1) << "node without a position track";
  EXPECT_EQ(m->SpecialAction(1), 0);
  EXPECT_EQ(m->m_moveState, 0);
  m->m_routeNumber = 7;
  EXPECT_EQ(m->FindRoutePoint(), -1) << "no node";
  m->m_routeNumber = 5;
  EXPECT_EQ(m->FindRoutePoint(), 5);
  m->m_target = nullptr;
  EXPECT_EQ(m->FindRoutePoint(), -1) << "no target";
}

// M4651 uses its route only with the target beyond 8 units; then it runs toward the point.
TEST(FamilyZRoute, M4651RouteOnlyForAFarTarget) {
  struct Case {
    float targetX;
    int32_t cond;
    int32_t action;
  };
  for (const Case c : {Case{7.9f, 0, 0}, Case{8.0f, 0, 0}, Case{50.0f, 1, 1}}) {
    SCOPED_TRACE(c.targetX);
    zworld::World w;
    w.AddRoute("KP_TMONS03", Line());
    auto* m = Follower<CMonsM4651>(w, P(0, 0, 0), P(c.targetX, 0, 0));
    m->m_action = 0;
    EXPECT_EQ(m->SpecialCondition1(), c.cond);
    EXPECT_EQ(m->m_scanDown, -1);
    EXPECT_EQ(m->SpecialAction(1), c.action);
    EXPECT_EQ(m->m_moveState, c.action ? 2 : 0);
    EXPECT_EQ(m->m_action, c.action ? 7 : 0) << "a walk was started";
    EXPECT_EQ((m->m_moveFlags & 0x1u) != 0, c.action == 1) << "runs toward a far point";
    if (c.action) {
      EXPECT_FLOAT_EQ(m->m_actionPoint.x, 50.0f);
      // Still far from the goal: the step holds, counting the hold down.
      EXPECT_EQ(m->SpecialAction(1), 1);
      EXPECT_EQ(m->m_moveState, 1);
      // The target comes near: the route ends and the run stops.
      m->m_target->m_pos.x = 5.0f;
      EXPECT_EQ(m->SpecialAction(1), 0);
      EXPECT_EQ(m->m_moveFlags & 0x1u, 0u);
      EXPECT_EQ(m->m_moveState, 0);
    }
  }
}

// The height test: the arcsine of the raw difference fails between 45 degrees and 1 unit and
// lets anything beyond 1 unit through.
TEST(FamilyZRoute, JumpHeightTable) {
  struct Case {
    float dz;
    bool passes;
  };
  for (const Case c : {Case{0.0f, true}, Case{0.5f, true}, Case{0.7f, true}, Case{0.71f, false}, Case{0.8f, false},
                       Case{-0.8f, false}, Case{1.0f, false}, Case{1.01f, true}, Case{2.0f, true}, Case{-2.0f, true}})
    EXPECT_EQ(JumpHeightPasses(c.dz), c.passes) << c.dz;
}

// Over a floor the jump distance is the farthest probe that found ground; a target 0.8 up fails.
TEST(FamilyZRoute, M4651JumpDistance) {
  struct Case {
    const char* what;
    float floorHalf;
    float dz;
    int32_t result;
    float distance;
  };
  const Case cases[] = {
      {"floor all the way", 40.0f, 0.0f, 1, 20.0f},
      {"floor to 10 units", 0.0f, 0.0f, 1, 8.0f},
      {"target 0.8 up", 40.0f, 0.8f, 0, 0.0f},
      {"target 2 up", 40.0f, 2.0f, 1, 20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zworld::World w;
    if (c.floorHalf > 0.0f) w.AddMapMesh("CA_floor", Floor(0, 0, c.floorHalf, -1));
    else w.AddMapMesh("CA_floor", Floor(5, 0, 5, -1));
    auto* m = Follower<CMonsM4651>(w, P(0, 0, 0), P(30, 0, c.dz));
    EXPECT_EQ(m->SpecialCondition4(), c.result);
    if (c.result) {
      EXPECT_FLOAT_EQ(zworld::GetWork(m, kWork40), c.distance);
    }
  }
}

// The leader mark comes with the timers' window before battle and goes once the target leaves
// the second search range.
TEST(FamilyZRoute, LeaderMarkFollowsTheSearchRange) {
  zworld::World w;
  w.AddRoute("KP_TMONS03", Line());
  auto* m = Follower<CMonsM4652>(w, P(0, 0, 0), P(10, 0, 0));
  m->m_mon.aiStarted = 1;
  m->m_aiState = 3;
  m->m_routeSteps = 7;
  zworld::SetWorkInt(m, kWork57, 1);
  zworld::SetWorkFloat(m, kChrWorkTimer210, 5.0f);
  zworld::SetWorkFloat(m, kChrWorkTimer211, 1.0f);
  zworld::SetWorkFloat(m, kChrWorkPerception3, 15.0f);
  m->LeaderMark();
  EXPECT_EQ(w.zrec.marks, (std::vector<std::string>{"stop 5310", "start 5310"}));
  EXPECT_EQ(m->m_leaderMarked, 1);
  EXPECT_EQ(m->m_routeSteps, 0);
  zworld::SetWorkFloat(m, kChrWorkTimer211, 0.0f);  // the window closes: no new start
  m->LeaderMark();
  EXPECT_EQ(w.zrec.marks.size(), 2u) << "within range the mark stays";
  m->m_target->m_pos.x = 16.0f;
  m->LeaderMark();
  EXPECT_EQ(w.zrec.marks.back(), "stop 5310");
  EXPECT_EQ(m->m_leaderMarked, 0);
}

// The death voice plays once, only with member 20 in the party and the target within 100.
TEST(FamilyZRoute, DeathVoiceOnce) {
  struct Case {
    bool member20;
    float targetX;
    size_t voices;
  };
  for (const Case c : {Case{true, 50.0f, 1}, Case{false, 50.0f, 0}, Case{true, 100.0f, 0}}) {
    zworld::World w;
    w.member20 = c.member20;
    auto* m = Follower<CMonsM4651>(w, P(0, 0, 0), P(c.targetX, 0, 0));
    m->m_baseHp = 0.0f;
    m->Die();
    m->Die();
    EXPECT_EQ(w.zrec.voices.size(), c.voices);
    if (c.voices) {
      EXPECT_EQ(w.zrec.voices[0], 141 * 1000 + 110);
    }
  }
}

// M4652 walks to the point, counts the step when it arrives, and stops offering the route
// after 1000 steps.
TEST(FamilyZRoute, M4652CountsItsStepsUpToTheCap) {
  zworld::World w;
  w.AddRoute("KP_TMONS03", Line());
  auto* m = Follower<CMonsM4652>(w, P(0, 0, 0), P(50, 0, 0));
  EXPECT_EQ(m->SpecialAction(1), 1);
  EXPECT_EQ(m->m_moveState, 1);
  EXPECT_FLOAT_EQ(m->m_aiTimer, 60.0f);
  EXPECT_FLOAT_EQ(m->m_actionPoint.x, 50.0f);
  EXPECT_EQ(m->SpecialAction(1), 1) << "still walking";
  m->m_pos.x = 49.0f;
  EXPECT_EQ(m->SpecialAction(1), 0) << "arrived";
  EXPECT_EQ(m->m_routeSteps, 1);
  EXPECT_EQ(m->m_moveState, 0);
  EXPECT_EQ(m->SpecialAction(1), 0) << "the point is within 1.5 units: no walk";
  EXPECT_FALSE(IsRunSpeed(m, 50.0f)) << "scripted moves always walk";
  m->m_pos.x = 0.0f;
  m->m_routeSteps = 999;
  EXPECT_EQ(m->SpecialCondition1(), 1);
  m->m_routeSteps = 1000;
  EXPECT_EQ(m->SpecialCondition1(), 0);
}

}  // namespace
}  // namespace family_z_route_test
