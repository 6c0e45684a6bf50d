#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "chara/char_flags.h"
#include "libmisc/le_bytes.h"
#include "support/capture.h"
#include "support/monster_world.h"
#include "table/calc_text.h"

namespace act_command_test {
namespace {

using monworld::P;
using monworld::TestMonster;
using monworld::World;

struct KindCase {
  int32_t kind;
  float p1, p2, p3;
  const char* motion;  // requested motion, or null
  int32_t mode;        // action mode afterwards
  float param0;        // move parameter 0 afterwards
};

TEST(ActCommand, KindStartsItsMotionOrMoveMode) {
  const KindCase cases[] = {
      {1, 0, 0, 0, "ANI_ATK1", 0, 0.0f},
      {99, 0, 0, 0, "ANI_ATK99", 0, 0.0f},
      {100, 0, 0, 0, "ANI_UNI1", 0, 0.0f},
      {119, 0, 0, 0, "ANI_UNI20", 0, 0.0f},
      {120, -1, 50, 3, "ANI_DEATHATK1_S", 0, 0.0f},
      {127, -1, 50, 3, "ANI_DEATHATK8_S", 0, 0.0f},
      {128, 0, 0, 0, "ANI_STEP_B", 0, 0.0f},
      {129, 0, 0, 0, "ANI_STEP_F", 0, 0.0f},
      {130, 0, 0, 0, "ANI_STEP_R", 0, 0.0f},
      {131, 0, 0, 0, "ANI_STEP_L", 0, 0.0f},
      {132, 0, 0, 0, "ANI_GUARD", 0, 0.0f},
      {133, 4, 0, 0, nullptr, 1, 4.0f},
      {134, 0.5f, 0, 0, nullptr, 2, 0.0f},
      {135, 3, 0, 0, nullptr, 3, 3.0f},
      {136, 6, 0, 0, nullptr, 4, 6.0f},
      {137, 90, 0, 0, nullptr, 9, 0.0f},
      {142, 2, 0, 0, nullptr, 7, 0.0f},
      {143, 5, 6, 0, nullptr, 7, 0.0f},
      {145, 1, 2, 3, nullptr, 7, 0.0f},
      {167, 3, 0, 0, nullptr, 12, 3.0f},
      {174, 0, 0, 0, nullptr, 13, 0.0f},
      {175, 2, 0, 0, nullptr, 1, 2.0f},
      {176, 0, 0, 0, nullptr, 14, 0.0f},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    World w;
    TestMonster* m = w.AddMonster(P(0, 0, 0));
    w.AddLeader(P(0, 10, 0));
    RunActCommand(m, c.kind, 30.0f, c.p1, c.p2, c.p3, 0.0f, 0.0f);
    EXPECT_EQ(m->m_ms.actKind, c.kind);
    if (c.motion) {
      ASSERT_EQ(m->requested.size(), 1u);
      EXPECT_EQ(m->requested[0], c.motion);
    } else {
      EXPECT_TRUE(m->requested.empty());
      EXPECT_EQ(m->m_aiTimer, 30.0f);
    }
    EXPECT_EQ(m->m_action, c.mode);
    EXPECT_FLOAT_EQ(m->m_actionRange, c.param0);
  }
}

TEST(ActCommand, MoveParametersOfTheModes) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  w.AddLeader(P(0, 10, 0));
  // Kind 137: the angle in degrees, wrapped.
  RunActCommand(m, 137, 10.0f, 270.0f, 0, 0, 0, 0);
  EXPECT_NEAR(m->m_actionYaw, -1.5708f, 1e-3f);
  // Kind 143: the destination and its reach; P4 and P5 scale the speed factors.
  m->m_speedMulDefault = 1.0f;
  m->m_turnRateDefault = 1.0f;
  RunActCommand(m, 143, 10.0f, 5.0f, 6.0f, 1.5f, 2.0f, 3.0f);
  EXPECT_FLOAT_EQ(m->m_actionPoint.x, 5.0f);
  EXPECT_FLOAT_EQ(m->m_actionPoint.y, 6.0f);
  EXPECT_FLOAT_EQ(m->m_actionRange, 1.5f);
  EXPECT_FLOAT_EQ(m->m_speedMul, 2.0f);
  EXPECT_FLOAT_EQ(m->m_turnRate, 3.0f);
  // The next command starts from the base factors again.
  RunActCommand(m, 145, 10.0f, 1.0f, 2.0f, 3.0f, 0, 0);
  EXPECT_FLOAT_EQ(m->m_speedMul, 1.0f);
  EXPECT_FLOAT_EQ(m->m_actionPoint.z, 3.0f);
  // Kind 170-173: the special action with its parameters.
  RunActCommand(m, 172, 40.0f, 1.0f, 2.0f, 3.0f, 0, 0);
  EXPECT_EQ(m->m_specialAction, 3);
  EXPECT_FLOAT_EQ(m->m_actionRange, 40.0f);
  EXPECT_FLOAT_EQ(m->m_actionTurn, 3.0f);
  // 161 keeps the facing for ever with a zero duration; 168/169 the hold flag.
  RunActCommand(m, 161, 0.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_lookKind, 1);
  EXPECT_EQ(m->m_lookTimer, 999999.0f);
  RunActCommand(m, 168, 0.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_walk, 1);
  RunActCommand(m, 133, 10.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_moveFlags & kCharMoveRun, 0u);  // walks while held
  RunActCommand(m, 169, 0.0f, 0, 0, 0, 0, 0);
  RunActCommand(m, 133, 10.0f, 0, 0, 0, 0, 0);
  EXPECT_NE(m->m_moveFlags & kCharMoveRun, 0u);
}

TEST(ActCommand, TargetKindsTakeTheirPartyRecord) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  aiworld::AiChr* leader = w.AddLeader(P(0, 50, 0));
  aiworld::AiChr* members[6];
  for (int32_t r = 0; r < 6; ++r) members[r] = w.AddMember(r, -1, P(static_cast<float>(r), 5, 0));
  const struct {
    int32_t kind, record;
  } cases[] = {{146, 0}, {152, 0}, {147, 2}, {148, 1}, {149, 3}, {150, 4}, {151, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    m->m_target = nullptr;
    RunActCommand(m, c.kind, 45.0f, 0, 0, 0, 0, 0);
    EXPECT_EQ(m->m_target, members[c.record]);
    EXPECT_EQ(m->m_mon.targetHoldTime, 45.0f);
  }
  // An empty record gives the leader.
  w.context()->objects->partySlots[2].character = nullptr;
  RunActCommand(m, 147, 10.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_target, leader);
  // Lowest and highest HP among the records.
  members[4]->m_baseHp = 3.0f;
  members[5]->m_baseHp = 400.0f;
  members[5]->m_baseMaxHp = 400.0f;
  RunActCommand(m, 159, 10.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_target, members[4]);
  RunActCommand(m, 160, 10.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_target, members[5]);
  RunActCommand(m, 158, 10.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_target, leader);
}

TEST(ActCommand, UnknownKindsLogAndCountAsStarted) {
  for (int32_t kind : {153, 154, 155, 178, 5000}) {
    SCOPED_TRACE(kind);
    World w;
    TestMonster* m = w.AddMonster(P(0, 0, 0));
    m->m_ms.reportByte = 1;
    const std::string out = CaptureStdout([&] { RunActCommand(m, kind, 10.0f, 0, 0, 0, 0, 0); });
    EXPECT_NE(out.find("Error!! act_command miss\n"), std::string::npos);
    EXPECT_EQ(m->m_ms.reportByte, 2);
  }
}

TEST(ActCommand, ReportByteTellsWhetherTheCommandStarted) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->HaveAllBut({"ANI_ATK7"});
  m->m_ms.reportByte = 1;
  RunActCommand(m, 7, 10.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_ms.reportByte, 0);
  m->m_ms.reportByte = 1;
  RunActCommand(m, 8, 10.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_ms.reportByte, 2);
  // Only a report asked for is answered.
  RunActCommand(m, 7, 10.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->m_ms.reportByte, 2);
}

TEST(ActCommand, WarpsAreCancelledByWalls) {
  World w;
  w.AddMapMesh("CA_wall", mapworld::WallX(3.0f, -20.0f, 20.0f, -5.0f, 5.0f));
  TestMonster* m = w.AddMonster(P(0, 0, 1));
  // 140: through the wall is cancelled, along it is taken.
  RunActCommand(m, 140, 20.0f, 6.0f, 0.0f, 1.0f, 0, 0);
  EXPECT_NE(m->m_action, 8);
  RunActCommand(m, 140, 20.0f, 0.0f, 6.0f, 1.0f, 0.5f, 1.0f);
  EXPECT_EQ(m->m_action, 8);
  EXPECT_FLOAT_EQ(m->m_actionPoint.y, 6.0f);
  EXPECT_FLOAT_EQ(m->m_warpFadeRate, 0.1f);
  EXPECT_FLOAT_EQ(m->m_actionRange, 0.5f);
  EXPECT_TRUE(m->Requested("ANI_WARP"));
  // A flag that ignores walls lets it through.
  m->m_action = 0;
  m->m_ms.behaviourFlags = 0x4000;
  RunActCommand(m, 140, 20.0f, 6.0f, 0.0f, 1.0f, 0, 0);
  EXPECT_EQ(m->m_action, 8);
  // 141: beside the monster itself, 4 units at -90 degrees of a monster facing 0: toward +x.
  m->m_ms.behaviourFlags = 0;
  m->m_action = 0;
  RunActCommand(m, 141, 20.0f, 4.0f, 270.0f, 0, 0, 0);  // toward +x
  EXPECT_NE(m->m_action, 8);
  RunActCommand(m, 141, 20.0f, 4.0f, 90.0f, 0, 0, 0);  // toward -x
  EXPECT_EQ(m->m_action, 8);
  EXPECT_NEAR(m->m_actionPoint.x, -4.0f, 1e-4f);
  // 139: beside the act target, tested with the body's capsule.
  aiworld::AiChr* leader = w.AddLeader(P(0, 10, 1));
  m->m_action = 0;
  RunActCommand(m, 139, 20.0f, 5.0f, 270.0f, 0, 0, 0);  // (5, 10): across the wall
  EXPECT_NE(m->m_action, 8);
  RunActCommand(m, 139, 20.0f, 2.0f, 90.0f, 0, 0, 0);
  EXPECT_EQ(m->m_action, 8);
  EXPECT_NEAR(m->m_actionPoint.x, -2.0f, 1e-4f);
  EXPECT_NEAR(m->m_actionPoint.y, leader->m_pos.y, 1e-4f);
}

TEST(ActCommand, CirclingKeepsItsDirectionMostOfTheTime) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  w.AddLeader(P(0, 10, 0));
  RunActCommand(m, 166, 30.0f, 1.0f, 0, 0, 0, 0);
  EXPECT_EQ(m->m_actionParam, 1.0f);
  EXPECT_NEAR(m->m_actionTurn, 10.0f, 1e-4f);
  int32_t kept = 0;
  for (int32_t i = 0; i < 1000; ++i) {
    RunActCommand(m, 166, 30.0f, 1.0f, 0, 0, 0, 0);
    RunActCommand(m, 166, 30.0f, 0.0f, 0, 0, 0, 0);
    kept += m->m_actionParam == 1.0f;
  }
  // 900 in 1000 keep it, and half of the rest draw it again.
  EXPECT_GT(kept, 900);
  EXPECT_LT(kept, 990);
  RunActCommand(m, 165, 30.0f, -2.0f, 0, 0, 0, 0);
  EXPECT_EQ(m->m_actionParam, -1.0f);
  EXPECT_EQ(m->m_lookKind, 2);
}

// A program of 16-bit codes: an int pushed, then the end code.
void PutInt(uint8_t* at, int32_t value) {
  at[0] = kCalcInt, at[1] = 0;
  std::memcpy(at + 2, &value, 4);
}

TEST(ActCommand, TableExpressionsGiveTheParameters) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  MonsterActEntry e{};
  e.actKind = 136;
  e.duration = 12;
  e.waitTime = 7;
  PutInt(e.expr[0], 5);
  e.expr[0][6] = kCalcEnd;
  // The second runs past its 16 codes: ints fill the field with no end code.
  for (int32_t i = 0; i + 6 <= kActExprBytes; i += 6) PutInt(e.expr[1] + i, 3);
  std::string out = CaptureStdout([&] { ChooseMonsterAttack(m, &e, 0, 99, 99, 99, 99, 99); });
  EXPECT_EQ(m->m_action, 4);
  EXPECT_FLOAT_EQ(m->m_actionRange, 5.0f);  // P1 from the expression, not the 99 given
  EXPECT_FLOAT_EQ(m->m_mon.waitTime, 7.0f);
  EXPECT_EQ(m->m_aiTimer, 12.0f);
  EXPECT_NE(out.find("past"), std::string::npos);
  // The over-long program alone reads as 0.
  EXPECT_EQ(EvalActExpression(m, e.expr[1]), 0.0f);
  // An operand cut off by the field's end is past it too.
  uint8_t cut[kActExprBytes + 8] = {};
  for (int32_t i = 0; i + 2 <= kActExprBytes; i += 2) cut[i] = kCalcNegate;
  PutInt(cut + 30, 1);
  cut[36] = kCalcEnd;
  EXPECT_EQ(EvalActExpression(m, cut), 0.0f);
  // Direct mode takes the values given.
  ChooseMonsterAttack(m, &e, 1, 9, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(m->m_actionRange, 9.0f);
}

TEST(Combo, SeventeenthStepIsRefused) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  for (int32_t i = 1; i <= 16; ++i) EXPECT_EQ(AddComboStep(m, i, 10, 1, 2, 3, 4, 5, 0, 0), i);
  int32_t r = 0;
  const std::string out = CaptureStdout([&] { r = AddComboStep(m, 17, 10, 0, 0, 0, 0, 0, 0, 0); });
  EXPECT_EQ(r, -1);
  EXPECT_NE(out.find("Error!! combo over\n"), std::string::npos);
  EXPECT_EQ(m->m_mon.comboCount, 16);
  // P3 and P4 are not kept.
  EXPECT_EQ(m->m_mon.combo[0].p[2], 0.0f);
  EXPECT_EQ(m->m_mon.combo[0].p[3], 0.0f);
  EXPECT_EQ(m->m_mon.combo[0].p[4], 5.0f);
}

TEST(Combo, StepsRunOnePerIdleMomentThenRestAndThink) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_defaultAction = 2;
  m->m_mon.restAfterCombo = 40;
  AddComboStep(m, 1, 10, 0, 0, 0, 0, 0, 5, 0);  // idle mode 5 for this step only
  AddComboStep(m, 2, 10, 0, 0, 0, 0, 0, 0, 3);
  EXPECT_EQ(BossActionStep(m), 0);
  EXPECT_EQ(m->requested.back(), "ANI_ATK1");
  EXPECT_EQ(m->m_defaultAction, 5);
  EXPECT_EQ(BossActionStep(m), 0);
  EXPECT_EQ(m->requested.back(), "ANI_ATK2");
  EXPECT_EQ(m->m_defaultAction, 2);  // the next step put it back
  EXPECT_EQ(m->m_lookKind, 3);
  EXPECT_EQ(m->comboSteps, 2);
  // Busy: the facing override is held, nothing else runs.
  m->m_ms.busy = 1;
  m->m_lookKind = 0;
  EXPECT_EQ(BossActionStep(m), 1);
  EXPECT_EQ(m->m_lookKind, 3);
  m->m_ms.busy = 0;
  EXPECT_EQ(BossActionStep(m), 1);
  ASSERT_EQ(m->comboEnds.size(), 1u);
  EXPECT_EQ(m->comboEnds[0], 2);
  EXPECT_EQ(m->m_mon.comboCount, 0);
  EXPECT_FLOAT_EQ(m->m_mon.waitTime, 39.0f);
  EXPECT_EQ(m->thinks, 0);
  for (int32_t i = 0; i < 39; ++i) BossActionStep(m);
  EXPECT_EQ(m->thinks, 1);
}

TEST(Combo, ActionTimersRunDownToZero) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_mon.actionTimers[0] = 1.5f;
  m->m_mon.actionTimers[1] = -3.0f;
  BossActionStep(m);
  BossActionStep(m);
  EXPECT_EQ(m->m_mon.actionTimers[0], 0.0f);
  EXPECT_EQ(m->m_mon.actionTimers[1], -3.0f);
}

TEST(DeathAttack, FiresWhenItsTimeRunsOut) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  RunActCommand(m, 120, 3.0f, -1, 1000, 5, 0, 0);
  ASSERT_EQ(m->m_mon.pendingDeathAttack, &m->m_mon.deathAttacks[0]);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(BossActionStep(m), i < 3 ? 1 : 0);
  EXPECT_EQ(m->m_ms.gaugeThreshold, 1000);
  EXPECT_EQ(m->m_ms.gaugeNeeded, 1000);
  EXPECT_EQ(w.rec.sights.size(), 3u);
  EXPECT_EQ(w.rec.sights[0], "deathatk");
  EXPECT_EQ(BossActionStep(m), 0);
  EXPECT_TRUE(m->Requested("ANI_DEATHATK1"));
  ASSERT_EQ(m->fired.size(), 1u);
  EXPECT_EQ(m->fired[0], 1);
  EXPECT_EQ(m->m_mon.firedDeathAttacks, 1);
  EXPECT_EQ(m->m_mon.deathAttacks[0].active, 0);
  EXPECT_EQ(m->m_mon.pendingDeathAttack, nullptr);
  EXPECT_EQ(m->m_ms.firedGaugeTime, 90.0f);
}

TEST(DeathAttack, BreaksUnderDamageAndPlaysTheSwoon) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_hit.stats.count = 9;
  m->m_hit.stats.total = 999.0f;
  RunActCommand(m, 121, 60.0f, -1, 100, 2, 0, 0);
  EXPECT_EQ(m->m_hit.stats.count.load(), 0);  // the start clears the body's counters
  m->m_hit.stats.count = 2;
  m->m_hit.stats.total = 100.0f;  // not above the threshold yet
  BossActionStep(m);
  EXPECT_EQ(m->m_mon.deathAttacks[1].active, 1);
  m->m_hit.stats.total = 101.0f;
  BossActionStep(m);
  EXPECT_EQ(m->m_mon.deathAttacks[1].active, 0);
  EXPECT_EQ(m->m_ms.breakGaugeTime, 90.0f);
  EXPECT_TRUE(m->fired.empty());
  EXPECT_FALSE(m->Requested("ANI_DEATHATK2"));
}

TEST(DeathAttack, PartBeyondTheMonsterClearsNothingAndBreaksOnlyByImmunity) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_hit.stats.count = 4;
  m->m_hit.stats.total = 50.0f;
  RunActCommand(m, 120, 60.0f, 3, 0, 0, 0, 0);  // part 3 of a monster without parts
  EXPECT_EQ(m->m_hit.stats.count.load(), 4);
  EXPECT_EQ(m->m_hit.stats.total.load(), 50.0f);
  // The missing part reads hit count -1 and damage -1: never above a threshold of 0.
  BossActionStep(m);
  EXPECT_EQ(m->m_mon.deathAttacks[0].active, 1);
  ASSERT_FALSE(w.rec.gauges.empty());
  EXPECT_EQ(w.rec.gauges.back()[0], 3);  // the part's gauge service
  m->m_ms.breakImmunity = 1.0f;
  BossActionStep(m);
  EXPECT_EQ(m->m_mon.deathAttacks[0].active, 0);
  EXPECT_EQ(w.rec.gauges.back()[1], 2);
}

TEST(DeathAttack, MissingStartMotionLeavesTheSlotFree) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->HaveAllBut({"ANI_DEATHATK4_S"});
  m->m_ms.reportByte = 1;
  RunActCommand(m, 123, 60.0f, -1, 10, 1, 0, 0);
  EXPECT_EQ(m->m_mon.deathAttacks[3].active, 0);
  EXPECT_EQ(m->m_mon.pendingDeathAttack, nullptr);
  EXPECT_EQ(m->m_ms.reportByte, 0);
}

}  // namespace
}  // namespace act_command_test
