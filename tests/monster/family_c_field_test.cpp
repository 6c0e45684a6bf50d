#include "monster/family_c_field.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chara/char_status.h"
#include "game/game_context.h"
#include "support/family_c_world.h"

namespace family_c_field_test {
namespace {

using cworld::Species;
using mapworld::P;

constexpr int32_t kDifficultyFlag = 504;

// A target standing at bearing b (radians, + to the left) 10 units from a monster at the origin
// facing 0.
Vec4 AtBearing(float b) { return P(-10.0f * std::sin(b), -10.0f * std::cos(b), 0); }

// Special condition 1 answers false while the HP stages count up to the difficulty's limit
// (only the first stage below 35 %), then true.
TEST(FamilyCField, M1002StagesFollowTheDifficulty) {
  struct Case {
    const char* what;
    int32_t bits;
    float hp;
    int32_t falses;
  };
  const Case cases[] = {
      {"normal, half HP", 0, 50.0f, 6}, {"bit 0x4", 0x4, 50.0f, 8},   {"bit 0x2", 0x2, 50.0f, 2},
      {"bit 0x1", 0x1, 50.0f, 4},      {"normal, 20 % HP", 0, 20.0f, 1}, {"normal, 80 % HP", 0, 80.0f, 0},
      {"exactly 65 %", 0, 65.0f, 6},   {"exactly 35 %", 0, 35.0f, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cworld::World w;
    w.context()->gameFlags[kDifficultyFlag] = c.bits;
    auto* m = w.AddSpecies<CMonsM1002>(P(0, 0, 0), 0x100001);
    SetCurrentHp(m, c.hp);
    int32_t falses = 0;
    while (falses < 20 && !m->SpecialCondition1()) ++falses;
    EXPECT_EQ(falses, c.falses);
    EXPECT_EQ(m->SpecialCondition1(), 1);
  }
}

// The registered boss holds its stage for 900 frames before the condition passes, unless the
// EX gauge filled.
TEST(FamilyCField, M1002BossWaitsUnlessTheGaugeIsFull) {
  for (const bool gaugeFull : {false, true}) {
    SCOPED_TRACE(gaugeFull);
    cworld::World w;
    auto* m = w.AddSpecies<CMonsM1002>(P(0, 0, 0), 0x100001);
    w.context()->registeredBoss = m;
    SetCurrentHp(m, 90.0f);
    if (gaugeFull) {
      w.context()->tensionGauge().store(10000000);
      m->AITick();
    }
    m->m_age = 100.0f;
    EXPECT_EQ(m->SpecialCondition1(), gaugeFull ? 1 : 0);
    m->m_age = 999.0f;
    EXPECT_EQ(m->SpecialCondition1(), gaugeFull ? 1 : 0);
    m->m_age = 1000.0f;
    EXPECT_EQ(m->SpecialCondition1(), 1);
    EXPECT_EQ(m->SpecialCondition4(), 1);
    EXPECT_EQ(m->SpecialCondition4(), 0) << "once only";
  }
}

// Appear requests of work variable 47 go into free slots (the rest are dropped), the variable
// becomes -1, the minion comes back above the monster and variable 48 counts the slots in use.
TEST(FamilyCField, M1002SummonsItsMinions) {
  cworld::World w;
  auto* m = w.AddSpecies<CMonsM1002>(P(0, 0, 2), 0x100001);
  std::vector<Species<CMonsSAI>*> minions;
  for (int32_t i = 0; i < 25; ++i) minions.push_back(w.AddSpecies<CMonsSAI>(P(i, 5, 0), 0x100002, "M1002_zako"));
  auto* dead = minions[7];
  SetCurrentHp(dead, 0.0f);
  dead->m_dyingTime = 30.0f;
  m->SetupAfterLoad();
  ASSERT_EQ(m->summons.count, 25);
  EXPECT_EQ(m->summons.CountFree(), 1);
  EXPECT_EQ(m->summons.monsterOwner, m);
  m->m_mon.aiStarted = 1;
  cworld::SetWorkInt(m, 47, 3);
  m->Update(0, 0, 1);
  EXPECT_EQ(cworld::GetWorkInt(m, 47), -1);
  EXPECT_GE(ShownHp(dead), 1.0f);
  EXPECT_FLOAT_EQ(dead->m_pos.x, 0.0f);
  EXPECT_NEAR(dead->m_pos.z, 2.0f + m->m_footHeight + 14.0f, 0.2f) << "no ceiling: 14 above the aim height";
  EXPECT_EQ(cworld::GetWorkInt(m, 48), 25);
  EXPECT_EQ(m->SpecialCondition2(), 0) << "no free slot";

  // All 25 out: further requests are dropped, the variable is still reset.
  cworld::SetWorkInt(m, 47, 2);
  m->Update(0, 0, 1);
  EXPECT_EQ(cworld::GetWorkInt(m, 47), -1);
  EXPECT_EQ(m->summons.CountFree(), 0);
}

// The side-dependent actions: attacks by the side the target stands on, steps back within 60
// degrees and aside beyond (exactly 60 steps aside).
TEST(FamilyCField, SideActionsByBearing) {
  enum Who { k1002, k4702, k4921a1, k4921a2 };
  struct Case {
    Who who;
    float bearing;
    bool target;
    int32_t kind;
  };
  const float d60 = 1.0471979f;
  const Case cases[] = {
      {k1002, 1.5f, true, 4},    {k1002, -1.5f, true, 5},   {k1002, 0.0f, false, 0},
      {k4702, 1.5f, true, 1},    {k4702, -0.6f, true, 2},   {k4921a1, 0.6f, true, 1},
      {k4921a2, 0.0f, true, 128}, {k4921a2, 1.0f, true, 128}, {k4921a2, d60 + 0.001f, true, 131},
      {k4921a2, -d60 - 0.001f, true, 130}, {k4921a2, 3.0f, true, 131}, {k4921a2, -1.0f, true, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.who << " at " << c.bearing);
    cworld::World w;
    CMonster* m = nullptr;
    if (c.who == k1002) m = w.AddSpecies<CMonsM1002>(P(0, 0, 0), 0x100001);
    if (c.who == k4702) m = w.AddSpecies<CMonsM4702>(P(0, 0, 0), 0x10005A);
    if (c.who == k4921a1 || c.who == k4921a2) m = w.AddSpecies<CMonsM4921>(P(0, 0, 0), 0x100021);
    m->m_yaw = 0.0f;
    if (c.target) m->m_target = w.AddLeader(AtBearing(c.bearing));
    EXPECT_EQ(m->SpecialAction(c.who == k4921a2 ? 2 : 1), 0);
    EXPECT_EQ(m->m_ms.actKind, c.kind);
  }
  // Exactly 60 degrees to the side: aside, not back.
  cworld::World w;
  auto* m = w.AddSpecies<CMonsM4921>(P(0, 0, 0), 0x100021);
  m->m_target = w.AddLeader(AtBearing(d60));
  const float b = CMonsCommon_C::BearingTo(m, m->m_target);
  m->SpecialAction(2);
  EXPECT_EQ(m->m_ms.actKind, std::fabs(b) < d60 ? 128 : 131) << b;
}

// M4921's steps are not attacks once its AI has started: the move goes on.
TEST(FamilyCField, M4921StepsAreNotAttacks) {
  cworld::World w;
  auto* m = w.AddSpecies<CMonsM4921>(P(0, 0, 0), 0x100021);
  m->SetupAfterLoad();
  m->Play("ANI_STEP_B");
  EXPECT_TRUE(m->StopMoveUnlessLocomotion()) << "before the AI started: the base answer";
  m->m_mon.aiStarted = 1;
  for (const char* step : {"ANI_STEP_B", "ANI_STEP_L", "ANI_STEP_R"}) {
    m->Play(step);
    EXPECT_FALSE(m->StopMoveUnlessLocomotion()) << step;
  }
  m->Play("ANI_STEP_F");
  EXPECT_TRUE(m->StopMoveUnlessLocomotion()) << "forward is not one of this class's steps";
}

// M4100 hides its shell while condition 6 lasts and shows it in the first AI tick after; its arm
// collision follows the phases of attack 1.
TEST(FamilyCField, M4100ShellAndArms) {
  cworld::World w;
  auto* m = w.AddSpecies<CMonsM4100>(P(0, 0, 0), 0x10003D);
  CNode* model = w.GiveModel(m, {"mesh_m4100_shell", "mesh_m4100_arm2", "atari_Larm", "atari_Rarm"});
  CNode* shell = model->FindNode("mesh_m4100_shell", nullptr);
  CNode* leaf = shell->AddChild("shell_part");
  m->SetupAfterLoad();
  ASSERT_EQ(m->shellMesh, shell);
  ASSERT_NE(m->leftArmNode, nullptr);
  EXPECT_EQ(m->attack1Motion, cworld::MotionId("ANI_ATK1"));
  m->m_mon.aiStarted = 1;
  m->m_conditions.condTime[6] = 30.0f;
  m->Update(0, 0, 1);
  EXPECT_NE(shell->m_flags & 0x20u, 0u);
  EXPECT_NE(leaf->m_flags & 0x20u, 0u);
  EXPECT_EQ(cworld::GetWorkInt(m, 46), 1);
  m->AITick();
  EXPECT_NE(shell->m_flags & 0x20u, 0u) << "hidden while the condition lasts";
  m->m_conditions.condTime[6] = 0.0f;
  m->AITick();
  EXPECT_EQ(shell->m_flags & 0x20u, 0u);
  EXPECT_EQ(leaf->m_flags & 0x20u, 0u);
  EXPECT_EQ(cworld::GetWorkInt(m, 46), 0);

  struct Phase {
    const char* motion;
    int32_t phase;
    uint8_t left, right;
  };
  const Phase phases[] = {{"ANI_ATK1", 0, 1, 1}, {"ANI_ATK1", 1, 1, 0}, {"ANI_ATK1", 2, 0, 0},
                          {"ANI_ATK2", 2, 1, 1}, {"ANI_ATK1", 1, 1, 0}};
  for (const Phase& p : phases) {
    m->Play(p.motion);
    m->m_anim[0].script.processNo = p.phase;
    m->AITick();
    EXPECT_EQ(m->leftArmOn, p.left) << p.motion << " " << p.phase;
    EXPECT_EQ(m->rightArmOn, p.right) << p.motion << " " << p.phase;
  }
}

// M4702 raises work variable 47 while stunned and goes back to its wait motion in the first AI
// tick after; its condition 1 asks for the variable at 0.
TEST(FamilyCField, M4702LeavesItsStunThroughTheWaitMotion) {
  cworld::World w;
  auto* m = w.AddSpecies<CMonsM4702>(P(0, 0, 0), 0x10005A);
  m->m_ani.wait = cworld::MotionId("ANI_WAIT");
  m->m_mon.aiStarted = 1;
  EXPECT_EQ(m->SpecialCondition1(), 1);
  m->m_conditions.condTime[6] = 10.0f;
  m->Update(0, 0, 1);
  EXPECT_EQ(cworld::GetWorkInt(m, 47), 1);
  EXPECT_EQ(m->SpecialCondition1(), 0);
  m->named.clear();
  m->AITick();
  EXPECT_TRUE(m->named.empty());
  m->m_conditions.condTime[6] = 0.0f;
  m->AITick();
  EXPECT_EQ(cworld::GetWorkInt(m, 47), 0);
  ASSERT_EQ(m->named.size(), 1u);
  EXPECT_EQ(m->named[0], "ANI_WAIT");
}

}  // namespace
}  // namespace family_c_field_test
