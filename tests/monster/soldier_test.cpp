#include "monster/soldier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/attack_marker.h"
#include "monster/monster_area.h"
#include "player/player.h"
#include "support/ai_world.h"

namespace soldier_test {
namespace {

using mapworld::P;

constexpr int32_t kDiveLoop = 40;
constexpr int32_t kDiveEnd2 = 41;

// The party leader: a player character with the two shadow-dive motions.
class Leader : public CPlayer {
 public:
  Leader() {
    MotionIds()[kMotTalent6Loop] = kDiveLoop;
    MotionIds()[kMotTalent6End2] = kDiveEnd2;
  }
};

// Guards on an empty field (walls added per test), the leader, and a recorder of the events
// a full detection meter posts.
class GuardWorld : public aiworld::World {
 public:
  GuardWorld() : leader_(new Leader()) {
    ResetMonsterArea();
    Current() = this;
    GetMonsterArea().services.postObjectEvent = [](const char* text, CCharMgr*) {
      Current()->events.emplace_back(text);
      return 1;
    };
    leader_->m_kind = 1;
    leader_->m_frameFactor = 1.0f;
    GetCharaArea().moveHooks.leader = leader_.get();
  }
  ~GuardWorld() {
    for (CSoldier* g : guards_) delete g;
    GetCharaArea().moveHooks.leader = nullptr;
    ResetMonsterArea();
    Current() = nullptr;
  }
  GuardWorld(const GuardWorld&) = delete;
  GuardWorld& operator=(const GuardWorld&) = delete;

  static GuardWorld*& Current() {
    static GuardWorld* current = nullptr;  // test-only: the world the event recorder writes to
    return current;
  }

  // A guard at its post facing yaw (0 faces -y), alert gauge maximum 100.
  CSoldier* AddGuard(Vec4 pos, float yaw = 0.0f) {
    auto* g = new CSoldier();
    TCMemMgr::Add(&GamePool(kPoolArgBs), g);
    guards_.push_back(g);
    g->m_kind = 2;
    g->m_typeId = CSoldier::kTypeId;
    g->m_registered = 1;
    g->SetPosV(&pos);
    g->m_placedPos = pos;
    g->m_yaw = g->m_yawGoal = yaw;
    g->m_frameFactor = 1.0f;
    g->m_gaugeMax = 100.0f;
    std::snprintf(g->m_placeText1, sizeof g->m_placeText1, "%s", "guards:CAUGHT");
    return g;
  }

  Leader* leader() { return leader_.get(); }
  void PlaceLeader(Vec4 pos) { leader_->SetPosV(&pos); }

  std::vector<std::string> events;

 private:
  std::unique_ptr<Leader> leader_;
  std::vector<CSoldier*> guards_;
};

// Whether a fresh guard at the origin facing -y sees the leader in one step: the near field
// all round, the cone in front, height, walls, the disguise and the shadow dive.
TEST(Soldier, SightTable) {
  struct Case {
    const char* what;
    Vec4 at;
    bool wall;
    uint8_t disguised;
    int32_t hook, glide;
    int32_t motion, dive;
    bool seen;
  };
  const Case cases[] = {
      {"behind at 1.5", P(0, 1.5f, 0), false, 0, 0, 0, -1, 0, true},
      {"behind at 2.5", P(0, 2.5f, 0), false, 0, 0, 0, -1, 0, false},
      {"side at 2.5", P(2.5f, 0, 0), false, 0, 0, 0, -1, 0, true},
      {"side at 3", P(3, 0, 0), false, 0, 0, 0, -1, 0, false},
      {"ahead at 31", P(0, -31, 0), false, 0, 0, 0, -1, 0, true},
      {"ahead at 32", P(0, -32, 0), false, 0, 0, 0, -1, 0, false},
      {"50 degrees off at 20", P(15.32f, -12.86f, 0), false, 0, 0, 0, -1, 0, true},
      {"70 degrees off at 20", P(18.79f, -6.84f, 0), false, 0, 0, 0, -1, 0, false},
      {"on a ledge above", P(0, -4, 3), false, 0, 0, 0, -1, 0, false},
      {"ledge far enough ahead", P(0, -6, 3), false, 0, 0, 0, -1, 0, true},
      {"behind a wall", P(0, -10, 0), true, 0, 0, 0, -1, 0, false},
      {"disguised", P(0, -10, 0), false, 1, 0, 0, -1, 0, false},
      {"disguised and gliding", P(0, -10, 0), false, 1, 0, 1, -1, 0, true},
      {"disguised, hook shot aiming", P(0, -10, 0), false, 1, 1, 0, -1, 0, false},
      {"disguised, hook shot flying", P(0, -10, 0), false, 1, 2, 0, -1, 0, true},
      {"diving", P(0, -10, 0), false, 0, 0, 0, kDiveLoop, 1, false},
      {"dive loop, dive over", P(0, -10, 0), false, 0, 0, 0, kDiveLoop, 0, true},
      {"surfacing from the dive", P(0, -10, 0), false, 0, 0, 0, kDiveEnd2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuardWorld w;
    if (c.wall) w.AddMapMesh("CA_wall", mapworld::Quad(P(-5, -5, -5), P(5, -5, -5), P(5, -5, 20), P(-5, -5, 20), P(0, 1, 0)));
    CSoldier* g = w.AddGuard(P(0, 0, 0));
    w.PlaceLeader(c.at);
    Leader* l = w.leader();
    l->Disguised = c.disguised;
    l->HookShotState = c.hook;
    l->GlideState = c.glide;
    l->DiveState = c.dive;
    l->m_anim[0].currentMotion = c.motion;
    g->GuardStep();
    EXPECT_EQ(g->SoldierSeen, c.seen ? 1 : 0);
    EXPECT_EQ(g->SoldierMode, c.seen ? CSoldier::kAlerted : CSoldier::kAtPost);
    EXPECT_EQ(g->m_target, c.seen ? static_cast<CCharMgr*>(l) : nullptr);
  }
}

// The gauge fills faster the nearer the leader stands; full while seen starts the chase and
// remembers the post once. The HUD shows the guard's gauge and a marker points at it.
TEST(Soldier, FullGaugeStartsTheChase) {
  GuardWorld w;
  MarkerInit(0);
  CSoldier* g = w.AddGuard(P(3, 4, 0), 0.0f);
  w.PlaceLeader(P(3, -6, 0));  // 10 ahead: (1000 - 100) / 1000 x 5 = 4.5 per step
  EXPECT_EQ(g->IsSoldier(), 1);
  for (int32_t i = 0; i < 22; ++i) g->GuardStep();
  EXPECT_EQ(g->SoldierMode, CSoldier::kAlerted);
  EXPECT_NEAR(g->m_gaugeValue, 99.0f, 1e-3f);
  EXPECT_EQ(g->m_moveFlags & (kCharMoveRun | kCharMoveForward), 0u) << "an alerted guard stands";
  EXPECT_EQ(MarkerCount(), 1);
  g->GuardStep();
  EXPECT_EQ(g->SoldierMode, CSoldier::kChasing);
  EXPECT_EQ(g->SoldierChasing, 1);
  EXPECT_FLOAT_EQ(g->m_gaugeValue, 100.0f);
  ASSERT_EQ(g->ReturnStored, 1);
  EXPECT_FLOAT_EQ(g->ReturnPoint.x, 3.0f);
  EXPECT_FLOAT_EQ(g->ReturnPoint.y, 4.0f);
  EXPECT_NEAR(g->ReturnFacing.y, -1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(g->ReturnFacing.w, 1.0f);

  // Chasing: the guard runs toward the leader, speeding up by 0.05 a step.
  g->SetPos(3.0f, 2.0f, 0.0f);
  g->GuardStep();
  EXPECT_NEAR(g->SpeedFactor, 0.05f, 1e-6f);
  EXPECT_EQ(g->m_moveFlags & (kCharMoveRun | kCharMoveForward), kCharMoveRun | kCharMoveForward);
  EXPECT_LT(g->m_moveInput.y, 0.0f);
  EXPECT_FLOAT_EQ(g->ReturnPoint.y, 4.0f) << "the post is stored only once";
  MarkerShutdown();
}

// Catches from 0: 35, 70, then 105 capped to 100 runs the guard's event, and every later
// catch at 100 runs it again. A catch pauses the guard for 60 steps and pushes it back.
TEST(Soldier, DetectionMeterRunsTheEventWhenFull) {
  GuardWorld w;
  CSoldier* g = w.AddGuard(P(0, 0, 0), 0.0f);
  w.PlaceLeader(P(0, -0.5f, 0));
  const float expected[] = {35.0f, 70.0f, 100.0f, 100.0f};
  for (int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    g->GuardStep();
    EXPECT_FLOAT_EQ(w.leader()->m_detectionMeter, expected[k]);
    EXPECT_FLOAT_EQ(g->ActWait, 60.0f);
    EXPECT_EQ(static_cast<int32_t>(w.events.size()), k < 2 ? 0 : k - 1);
    for (int32_t i = 0; i < 59; ++i) g->GuardStep();  // paused: no catch and no drain
    EXPECT_FLOAT_EQ(w.leader()->m_detectionMeter, expected[k]);
  }
  EXPECT_EQ(w.events[0], "guards:CAUGHT");
  EXPECT_NEAR(g->m_motionPush.y, 4 * 0.75f, 1e-5f) << "pushed back against its facing";
  EXPECT_FLOAT_EQ(g->SpeedFactor, 0.0f);
}

// Without a catch every guard takes 0.1 off the meter each step, never below 0; a guard
// whose event is "-" or empty runs nothing; a hidden or disguised leader is never caught.
TEST(Soldier, MeterDrainsAndUncatchableLeaders) {
  {
    GuardWorld w;
    CSoldier* a = w.AddGuard(P(0, 0, 0));
    CSoldier* b = w.AddGuard(P(40, 0, 0));
    w.PlaceLeader(P(0, 40, 0));
    w.leader()->m_detectionMeter = 0.35f;
    a->GuardStep();
    b->GuardStep();
    EXPECT_NEAR(w.leader()->m_detectionMeter, 0.15f, 1e-6f);
    a->GuardStep();
    b->GuardStep();
    EXPECT_FLOAT_EQ(w.leader()->m_detectionMeter, 0.0f);
  }
  for (const char* text : {"-", "", "-guards:CAUGHT"}) {
    SCOPED_TRACE(text);
    GuardWorld w;
    CSoldier* g = w.AddGuard(P(0, 0, 0));
    std::snprintf(g->m_placeText1, sizeof g->m_placeText1, "%s", text);
    w.PlaceLeader(P(0, -0.5f, 0));
    w.leader()->m_detectionMeter = 90.0f;
    g->GuardStep();
    EXPECT_FLOAT_EQ(w.leader()->m_detectionMeter, 100.0f);
    EXPECT_TRUE(w.events.empty());
  }
  struct Case {
    const char* what;
    uint8_t disguised;
    int32_t motion, dive;
    Vec4 at;
  };
  for (const Case c : {Case{"disguised", 1, -1, 0, P(0, -0.5f, 0)}, Case{"diving", 0, kDiveLoop, 1, P(0, -0.5f, 0)},
                       Case{"beside the guard", 0, -1, 0, P(0.7f, 0, 0)},
                       Case{"outside the box", 0, -1, 0, P(0, -0.8f, 0)}}) {
    SCOPED_TRACE(c.what);
    GuardWorld w;
    CSoldier* g = w.AddGuard(P(0, 0, 0));
    w.PlaceLeader(c.at);
    w.leader()->Disguised = c.disguised;
    w.leader()->DiveState = c.dive;
    w.leader()->m_anim[0].currentMotion = c.motion;
    w.leader()->m_detectionMeter = 50.0f;
    g->GuardStep();
    EXPECT_NEAR(w.leader()->m_detectionMeter, 49.9f, 1e-4f);
    EXPECT_FLOAT_EQ(g->ActWait, -1.0f);
  }
}

// A chasing guard calls the first free guard standing below 18.97 units (squared 360) and
// within 2 in height: 18 units apart they call each other, 20 apart they do not.
TEST(Soldier, ChasingGuardCallsOneNeighbour) {
  struct Case {
    Vec4 other;
    bool called;
  };
  for (const Case c : {Case{P(18, 0, 0), true}, Case{P(20, 0, 0), false}, Case{P(0, 18, 0), true},
                       Case{P(18, 0, 2.5f), false}}) {
    SCOPED_TRACE(c.other.x + c.other.y + c.other.z);
    GuardWorld w;
    CSoldier* a = w.AddGuard(P(0, 0, 0));
    CSoldier* b = w.AddGuard(c.other, 1.0f);
    CSoldier* far = w.AddGuard(P(30, 30, 0));
    w.PlaceLeader(P(-10, 0, 0));
    a->SoldierMode = CSoldier::kChasing;
    a->SoldierChasing = 1;
    a->m_gaugeValue = 100.0f;
    a->GuardStep();
    EXPECT_EQ(b->SoldierMode, c.called ? CSoldier::kChasing : CSoldier::kAtPost);
    EXPECT_FLOAT_EQ(b->m_gaugeValue, c.called ? 100.0f : 0.0f);
    EXPECT_EQ(b->SoldierSeen, c.called ? 1 : 0);
    EXPECT_EQ(b->m_target, c.called ? static_cast<CCharMgr*>(w.leader()) : nullptr);
    EXPECT_EQ(b->ReturnStored, c.called ? 1 : 0);
    if (c.called) {
      EXPECT_FLOAT_EQ(b->ReturnYaw, 1.0f);
    }
    EXPECT_EQ(far->SoldierMode, CSoldier::kAtPost);
  }
}

// A guard that loses the leader keeps its gauge, drains it by 0.5 a step, then walks back to
// its post, settles there with its old facing and watches again.
TEST(Soldier, LostLeaderDrainsTheGaugeThenWalksHome) {
  GuardWorld w;
  CSoldier* g = w.AddGuard(P(0, 0, 0), 0.5f);
  w.PlaceLeader(P(0, -10, 0));
  g->SoldierMode = CSoldier::kAlerted;
  g->m_gaugeValue = 100.0f;
  g->GuardStep();  // seen with a full gauge: the chase starts here
  ASSERT_EQ(g->SoldierMode, CSoldier::kChasing);
  g->SetPos(6.0f, 0.0f, 0.0f);  // the chase carried it away from the post
  g->m_yaw = 2.0f;
  w.PlaceLeader(P(60, 0, 0));   // beyond the leash (squared 2916)
  g->GuardStep();
  EXPECT_EQ(g->SoldierMode, CSoldier::kAlerted);
  EXPECT_EQ(g->SoldierChasing, 0);
  EXPECT_FLOAT_EQ(g->m_gaugeValue, 100.0f) << "losing the leader keeps the gauge";
  for (int32_t i = 0; i < 199; ++i) g->GuardStep();
  EXPECT_EQ(g->SoldierMode, CSoldier::kAlerted);
  EXPECT_FLOAT_EQ(g->m_gaugeValue, 0.5f);
  g->GuardStep();
  EXPECT_EQ(g->SoldierMode, CSoldier::kReturning);

  g->GuardStep();  // heads for the post at (0, 0): wanted yaw pi / 2 (facing -x)
  EXPECT_NEAR(g->m_yawGoal, 1.5707964f, 1e-4f);
  EXPECT_NEAR(g->SpeedFactor, 0.05f, 1e-6f);
  EXPECT_EQ(g->m_moveFlags & (kCharMoveRun | kCharMoveForward), kCharMoveForward) << "walks home";

  g->SetPos(0.05f, -0.05f, 0.0f);  // within 0.1 of the post on every axis
  g->GuardStep();
  EXPECT_EQ(g->SoldierMode, CSoldier::kAtPost);
  EXPECT_FLOAT_EQ(g->m_pos.x, 0.0f);
  EXPECT_FLOAT_EQ(g->m_yaw, 0.5f);
  EXPECT_EQ(g->ReturnStored, 0);
  EXPECT_FLOAT_EQ(g->SpeedFactor, 0.0f);
  EXPECT_EQ(g->m_moveFlags & (kCharMoveRun | kCharMoveForward), 0u);
}

// The chase trail: when the leader slips behind a wall the guard keeps heading for the last
// place it was seen, and drops that waypoint once it gets there.
TEST(Soldier, ChaseTrailAroundAWall) {
  GuardWorld w;
  w.AddMapMesh("CA_wall", mapworld::WallX(5, -20, -4, -5, 20));
  CSoldier* g = w.AddGuard(P(0, 0, 0));
  g->SoldierMode = CSoldier::kChasing;
  g->SoldierChasing = 1;
  const Vec4 seen = P(0, -10, 0), hidden = P(10, -10, 0);
  w.PlaceLeader(seen);
  g->GuardStep();
  EXPECT_EQ(g->m_trailCount, 0);
  EXPECT_FLOAT_EQ(g->m_trail[0].y, -10.0f);

  w.PlaceLeader(hidden);
  g->m_prevAiClock = 0.0f;
  g->m_aiClock = 30.0f;  // a jump of 30 always fires the trail check
  g->GuardStep();
  ASSERT_EQ(g->m_trailCount, 1) << "the last place seen became a waypoint";
  EXPECT_FLOAT_EQ(g->m_trail[0].x, 0.0f);
  EXPECT_FLOAT_EQ(g->m_trail[1].x, 10.0f);
  EXPECT_NEAR(g->m_yawGoal, 0.0f, 1e-5f) << "heads for the waypoint straight ahead";

  g->m_prevAiClock = g->m_aiClock;
  g->SetPos(0.0f, -9.6f, 0.0f);  // at the waypoint
  g->GuardStep();
  EXPECT_EQ(g->m_trailCount, 0);
  EXPECT_FLOAT_EQ(g->m_trail[0].x, 10.0f) << "now after the leader itself";
}

// A disguised or diving leader ends the chase at once.
TEST(Soldier, DisguiseOrDiveEndsTheChase) {
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    GuardWorld w;
    CSoldier* g = w.AddGuard(P(0, 0, 0));
    w.PlaceLeader(P(0, -5, 0));
    g->SoldierMode = CSoldier::kChasing;
    g->SoldierChasing = g->SoldierSeen = 1;
    g->SpeedFactor = 0.5f;
    if (k == 0) w.leader()->Disguised = 1;
    else w.leader()->DiveState = 1, w.leader()->m_anim[0].currentMotion = kDiveLoop;
    g->GuardStep();
    EXPECT_EQ(g->SoldierMode, CSoldier::kAlerted);
    EXPECT_EQ(g->SoldierSeen, 0);
    EXPECT_FLOAT_EQ(g->SpeedFactor, 0.0f);
  }
}

// An inactive guard does nothing; the factory builds the class by name.
TEST(Soldier, InactiveGuardAndFactory) {
  GuardWorld w;
  CSoldier* g = w.AddGuard(P(0, 0, 0));
  g->SoldierMode = -1;
  w.PlaceLeader(P(0, -0.5f, 0));
  g->GuardStep();
  EXPECT_FLOAT_EQ(w.leader()->m_detectionMeter, 0.0f);
  EXPECT_EQ(g->SoldierSeen, 0);

  static CArrangeBase* (*made)() = nullptr;
  static std::string name;
  InstallSoldier([](const char* n, CArrangeBase* (*create)()) {
    name = n;
    made = create;
    return true;
  });
  EXPECT_EQ(name, "CSoldier");
  ASSERT_NE(made, nullptr);
  std::unique_ptr<CArrangeBase> built(made());
  auto* chr = AsCharMgr(built.get());
  ASSERT_NE(chr, nullptr);
  EXPECT_EQ(chr->IsSoldier(), 1);
}

}  // namespace
}  // namespace soldier_test
