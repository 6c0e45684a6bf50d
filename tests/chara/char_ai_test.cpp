#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "chara/char_ai.h"
#include "chara/char_mgr.h"
#include "chara/route_plan.h"
#include "defence/intercept_battle.h"
#include "game/map_services.h"
#include "support/balance_rows.h"
#include "support/ai_world.h"
#include "support/side_modes.h"

namespace char_ai_test {
namespace {

using aiworld::AiChr;
using aiworld::P;
using aiworld::World;

constexpr float kPi = 3.141593f;

// The brain clock passes every phase of a 30-frame period in this tick.
void CrossAllPhases(CCharMgr* c) {
  c->m_prevAiClock = 0.0f;
  c->m_aiClock = 30.0f;
}

TEST(Behave, PlacedObjectOnlyRefreshesItsBalloon) {
  World w;
  w.AddLeader(P(5, 0, 0));
  AiChr* object = w.Add(8 | 4, P(0, 0, 0));
  object->m_toRef = P(99, 99, 99);
  EXPECT_EQ(object->Behave(), 1);
  EXPECT_EQ(object->m_toRef.x, 99.0f);
  EXPECT_EQ(object->m_aiState, 0);
  EXPECT_TRUE(object->requested.empty());
}

TEST(Behave, LeaderNeverRunsTheBrain) {
  World w;
  AiChr* leader = w.AddLeader(P(0, 0, 0));
  leader->m_toRef = P(7, 7, 7);
  EXPECT_EQ(leader->Behave(), 1);
  EXPECT_EQ(leader->m_toRef.x, 7.0f);
  EXPECT_EQ(leader->m_aiState, 0);
  EXPECT_TRUE(leader->requested.empty());
}

TEST(Behave, PetrifiedMonsterSkipsTheBrainButChoosesItsMotion) {
  World w;
  w.AddLeader(P(5, 0, 0));
  ScopedBalanceRows rows;
  rows.Set(2, {0.0f, 10.0f});  // petrification: a level every 10
  AiChr* m = w.Add(4, P(0, 0, 0));
  m->m_conditions.condTime[2] = 25.0f;  // level 3
  m->Behave();
  EXPECT_EQ(m->m_aiState, 0);
  EXPECT_NEAR(m->m_toRef.x, 5.0f, 1e-6f);  // the reference is still measured
  EXPECT_EQ(m->requested, std::vector<int32_t>{m->m_ani.wait});
  m->m_conditions.condTime[2] = 15.0f;  // level 2: the brain runs
  m->Behave();
  EXPECT_EQ(m->m_aiState, 3);
}

TEST(Behave, WanderAndRestSchedule) {
  World w;
  AiChr* m = w.Add(4, P(10, 20, 0));
  m->Behave();  // start: home here, state 3, a new point is due (timer -1)
  ASSERT_EQ(m->m_aiState, 3);
  EXPECT_EQ(m->m_home.x, 10.0f);
  for (int run = 0; run < 20; ++run) {
    m->m_aiTimer = 0.0f;  // a rest starts
    m->Behave();
    EXPECT_GE(m->m_aiTimer, 1015.0f);
    EXPECT_LT(m->m_aiTimer, 1075.0f);
    // The countdown passes 1000: the rest ends and the next tick draws a point.
    m->m_prevAiTimer = 1000.5f;
    m->m_aiTimer = 999.5f;
    m->Behave();
    EXPECT_EQ(m->m_aiTimer, -1.0f);
    m->m_prevAiTimer = -1.0f;
    m->Behave();
    const float dx = m->m_actionPoint.x - m->m_home.x, dy = m->m_actionPoint.y - m->m_home.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    EXPECT_GE(d, 6.0f - 1e-4f);
    EXPECT_LT(d, 20.0f + 1e-4f);
    EXPECT_GE(m->m_aiTimer, 150.0f);
    EXPECT_LT(m->m_aiTimer, 300.0f);
  }
  // Still resting above 1000: nothing moves.
  m->m_prevAiTimer = 1040.0f;
  m->m_aiTimer = 1030.0f;
  m->m_moveFlags = kCharMoveForward | kCharMoveTurn;
  m->Behave();
  EXPECT_EQ(m->m_aiTimer, 1030.0f);
  EXPECT_EQ(m->m_moveFlags & (kCharMoveForward | kCharMoveTurn), 0u);
}

TEST(Behave, SleepingMonsterWakesWhenDamagedEvenBehindAWall) {
  World w;
  AiChr* leader = w.AddLeader(P(30, 0, 0));
  w.AddMapMesh("CA_wall", mapworld::WallX(15, -20, 20, -5, 20));
  AiChr* m = w.Add(4, P(0, 0, 0));
  m->m_wanderMode = 5;
  m->m_target = leader;
  m->m_tuning[0] = 10.0f;   // sight 10: the leader at 30 is out of sight
  m->m_tuning[4] = 100.0f;  // territory
  m->Behave();
  ASSERT_EQ(m->m_aiState, 3);
  CrossAllPhases(m);
  m->Behave();
  EXPECT_EQ(m->m_aiState, 3) << "full HP: keeps sleeping";
  m->m_baseHp = 60.0f;
  m->m_prevAiClock = 30.0f;
  m->m_aiClock = 60.0f;
  m->Behave();
  EXPECT_EQ(m->m_aiState, 5);
  EXPECT_EQ(m->m_wanderMode, 2);
  EXPECT_EQ(m->named, std::vector<std::string>{"ANI_WAKEUP"});
}

// A fighting wave-defence battle counts as a boss battle but lets the chase lose sight.
TEST(Behave, ChaseInABossBattleNeverLosesSight) {
  for (int32_t variant : {0, 1, 2}) {
    const bool boss = variant == 0;
    SCOPED_TRACE(variant == 0 ? "boss battle" : variant == 1 ? "no boss battle" : "boss battle in a wave fight");
    auto battle = std::make_unique<InterceptBattle>();
    World w;
    AiChr* leader = w.AddLeader(P(0, 50, 0));
    if (variant != 1) w.context()->gameFlags[512] = 1;  // the boss battle flag
    if (variant == 2) {
      battle->state = kInterceptFighting;
      w.scene()->interceptBattle = battle.get();
      InstallSideModes();
    }
    AiChr* m = w.Add(4, P(0, 0, 0));
    m->m_target = leader;
    m->m_aiState = 5;
    m->m_loseSightTime = 5;
    m->m_tuning[2] = 10.0f;  // the leader at 50 is beyond the chase sight
    m->m_tuning[3] = 30.0f;
    for (int i = 0; i < 8; ++i) m->Behave();
    if (boss) {
      EXPECT_EQ(m->m_lostTime, 0.0f);
      EXPECT_EQ(m->m_aiState, 6);
    } else {
      EXPECT_EQ(m->m_aiState, 3) << "lost for more than 5 frames: state 2, which resets at once";
    }
    if (variant == 2) RemoveSideModes();
  }
}

TEST(Behave, NoticeScanDefaultsAndSeesAPartyCharacterInFront) {
  World w;
  AiChr* npc = w.Add(2, P(0, 0, 0));
  npc->m_yaw = 0.0f;  // faces -y
  AiChr* member = w.Add(1, P(0, -5, 0));
  member->player = 1;
  npc->Behave();
  EXPECT_EQ(npc->m_noticeRange2, 100.0f);
  EXPECT_NEAR(npc->m_noticeHalfAngle, 1.047198f, 1e-6f);
  EXPECT_EQ(npc->m_noticeSeen, 1);
  EXPECT_EQ(npc->m_noticePos.y, -5.0f);
  member->SetPosV(&(const Vec4&)P(0, 5, 0));  // behind
  npc->Behave();
  EXPECT_EQ(npc->m_noticeSeen, 0);
}

TEST(ChooseMoveMotion, SideAndTurnTable) {
  struct Case {
    const char* what;
    uint32_t bits;
    float moveYaw;  // yaw of the move input, relative to the facing 0
    float goal;     // yaw goal for turning in place
    int32_t wander;
    bool rotations;
    int32_t expected;  // motion id: wait 1, sleep 2, rotR 5, rotL 6, run 7..10, walk 11..14
  };
  const Case cases[] = {
      {"run forward", kCharMoveRun | kCharMoveForward, 0.0f, 0, 0, true, 7},
      {"run right", kCharMoveRun | kCharMoveForward, 1.2f, 0, 0, true, 8},
      {"run left", kCharMoveRun | kCharMoveForward, -1.2f, 0, 0, true, 9},
      {"run back", kCharMoveRun | kCharMoveForward, 2.5f, 0, 0, true, 10},
      {"walk forward edge", kCharMoveForward, 0.785f, 0, 0, true, 11},
      {"walk back edge", kCharMoveForward, -2.357f, 0, 0, true, 14},
      {"rotate right", kCharMoveTurn, 0, 1.0f, 0, true, 5},
      {"rotate left", kCharMoveTurn, 0, -1.0f, 0, true, 6},
      {"no rotations: forward walk", kCharMoveTurn, 0, 1.0f, 0, false, 11},
      {"idle", 0, 0, 0, 0, true, 1},
      {"asleep", 0, 0, 0, 5, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    AiChr* a = w.Add(2, P(0, 0, 0));
    if (!c.rotations) a->m_ani.rotateR = a->m_ani.rotateL = -1;
    a->m_useAltYaw = 1;
    a->m_yawTarget = 0.0f;
    a->m_moveSpeed = 1.0f;
    a->m_moveFlags = c.bits;
    a->m_moveInput = P(-std::sin(c.moveYaw), -std::cos(c.moveYaw), 0);
    a->m_yawGoal = c.goal;
    a->m_wanderMode = c.wander;
    ChooseMoveMotion(a);
    ASSERT_EQ(a->requested.size(), 1u);
    EXPECT_EQ(a->requested[0], c.expected);
  }
}

TEST(Sight, BearingShrinksTheSightDistance) {
  // Half-angle 0, reference straight behind: distance x 0.1349.
  struct Case {
    float dist;
    bool seen;
  };
  for (const Case& c : {Case{13.4f, true}, Case{13.6f, false}}) {
    World w;
    AiChr* leader = w.AddLeader(P(0, 0, 0));
    AiChr* m = w.Add(4, P(0, 0, 0));
    m->m_target = leader;
    m->m_tuning[0] = 100.0f;
    m->m_tuning[1] = 0.0f;
    m->m_tuning[4] = 50.0f;
    m->m_refBearing = kPi;
    m->m_refDist2 = c.dist * c.dist;
    CrossAllPhases(m);
    EXPECT_EQ(m->IsTargetable(), c.seen) << c.dist;
    // Outside its phase tick nothing is seen.
    m->m_prevAiClock = m->m_aiClock;
    EXPECT_FALSE(m->IsTargetable());
  }
}

TEST(Sight, SleepingMonsterAtFullHpWakesOnlyForARunningLeader) {
  struct Case {
    float dist;
    uint8_t running;
    bool seen;
  };
  for (const Case& c : {Case{5, 0, false}, Case{5, 1, true}, Case{50, 1, false}}) {
    World w;
    AiChr* leader = w.AddLeader(P(0, 0, 0));
    leader->m_runByte = c.running;
    AiChr* m = w.Add(4, P(0, 0, 0));
    m->m_wanderMode = 5;
    m->m_target = leader;
    m->m_tuning[0] = 20.0f;
    m->m_tuning[1] = 180.0f;
    m->m_tuning[4] = 50.0f;
    m->m_refDist2 = c.dist * c.dist;
    m->m_alertTime = 15.0f;
    CrossAllPhases(m);
    EXPECT_EQ(m->IsTargetable(), c.seen) << c.dist << " running " << int{c.running};
    if (!c.seen) {
      EXPECT_EQ(m->m_alertTime, 0.0f);
    }
  }
}

TEST(Sight, WakeUpStartsTheChase) {
  World w;
  AiChr* m = w.Add(4, P(0, 0, 0));
  m->m_moveFlags = kCharMoveRun | kCharMoveForward | kCharMoveTurn;
  m->WakeUp();
  EXPECT_EQ(m->m_aiState, 5);
  EXPECT_EQ(m->m_moveFlags, static_cast<uint32_t>(kCharMoveRun));
  EXPECT_TRUE(m->named.empty());
  EXPECT_EQ(m->m_wanderMode, 0);
}

TEST(Sight, FallZoneDecisions) {
  struct Case {
    const char* what;
    const char* mesh;  // null: none
    float meshZ;
    uint8_t onGround;
    float height;
    bool follow;
    int32_t expected;
  };
  const Case cases[] = {
      {"kill surface below", "FN_pit", -50, 1, 0, false, 1},
      {"standing on ground", "CA_floor", -1, 1, 100, false, 0},
      {"water above within the height", "NR_water", 5, 0, 10, false, 1},
      {"water below", "NR_water", -500, 0, 100, false, 0},
      {"height not 32 above", nullptr, 0, 0, 32, false, 0},
      {"nothing below", nullptr, 0, 0, 100, false, 1},
      {"plain floor far below", "CA_floor", -200, 0, 100, false, 0},
      {"plain floor, following slides", "CA_floor", -200, 0, 100, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    if (c.mesh) w.AddMapMesh(c.mesh, mapworld::Floor(0, 0, 10, c.meshZ));
    AiChr* a = w.Add(1, P(0, 0, 0));
    a->m_onGround = c.onGround;
    const Vec4 h = P(0, 0, c.height);
    EXPECT_EQ(a->CheckFallZone(&h, 3, c.follow), c.expected);
  }
}

TEST(Settle, ZeroLengthChainsSettleAndCyclesStopAfter16Passes) {
  World w;
  // Motion 1 is flagged and plays through at once into motion 2, which is not.
  AiChr* a = w.Add(2, P(0, 0, 0));
  a->m_anim[0].currentMotion = 1;
  a->m_anim[0].actFlags.store(kActMotionStarted);
  a->advance = [](AiChr* c, int32_t slot) {
    if (c->m_anim[slot].currentMotion != 1) return;
    c->m_anim[slot].currentMotion = 2;
    c->m_anim[slot].actFlags.store(0);
  };
  SettleMotionSlots(a, 0.0f);
  EXPECT_EQ(a->advances, 1);
  EXPECT_EQ(a->m_anim[0].currentMotion, 2);
  // A chain that moves on through flagged motions 10, 11, 12 ... and never returns.
  AiChr* b = w.Add(2, P(0, 0, 0));
  b->m_anim[1].currentMotion = 10;
  b->m_anim[1].actFlags.store(kActMotionStarted);
  b->advance = [](AiChr* c, int32_t slot) { c->m_anim[slot].currentMotion++; };
  SettleMotionSlots(b, 0.0f);
  EXPECT_EQ(b->advances, kSettlePassLimit);
  // A slot that stays on its first flagged motion counts twice and ends.
  AiChr* s = w.Add(2, P(0, 0, 0));
  s->m_anim[0].currentMotion = 4;
  s->m_anim[0].actFlags.store(kActMotionStarted);
  SettleMotionSlots(s, 0.0f);
  EXPECT_EQ(s->advances, 3);
}

TEST(LookMode, ResetAndOverride) {
  World w;
  AiChr* a = w.Add(4, P(0, 0, 0));
  a->m_lookOverride = 255;
  a->m_lookKind = 2;
  a->m_yawTarget = 1.0f;
  a->m_prevMoveInput = P(1, 1, 0);
  LookModeReset(a);
  EXPECT_EQ(a->m_yaw, 1.0f);
  EXPECT_EQ(a->m_yawGoal, 1.0f);
  EXPECT_EQ(a->m_prevMoveInput.x, 0.0f);
  EXPECT_EQ(a->m_lookKind, 0);
  EXPECT_EQ(a->m_lookTimer, 30.0f);
  a->m_lookStarted = 1;
  SetLookMode(a, 2);  // from none into a facing mode: starts afresh
  EXPECT_EQ(a->m_lookStarted, 0);
  a->m_yawTarget = -0.5f;
  SetLookMode(a, 0);  // leaving a facing mode: the body takes the facing
  EXPECT_EQ(a->m_yaw, -0.5f);
}

}  // namespace
}  // namespace char_ai_test
