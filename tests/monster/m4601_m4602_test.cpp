#include "monster/m4601_m4602.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chara/map_probe.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace m4601_m4602_test {
namespace {

using mapworld::Floor;
using mapworld::P;
using mspecies::Species;

// The probe answers of one guard: A, B, C in call order; the moves and flags asked.
struct ProbeTable {
  int32_t answers[3] = {};
  int32_t calls = 0;
  std::vector<Vec4> moves;
  std::vector<int32_t> flags;
};
ProbeTable*& Table() {
  static ProbeTable* table = nullptr;  // test-only: the table the fake probe answers from
  return table;
}
int32_t FakeProbe(CCharMgr*, const Vec4*, const Vec4* move, float, uint8_t, uint8_t skipDrop) {
  ProbeTable* t = Table();
  t->moves.push_back(*move);
  t->flags.push_back(skipDrop);
  return t->answers[t->calls++ % 3];
}

// The guard stops a walking M4601 when a probe reports a wall (1) or when the ground half a unit
// ahead is missing; a drop (2) or a step (16) reported by the probes does not stop it by itself.
TEST(M4601, LedgeGuardByProbeResults) {
  struct Case {
    const char* what;
    int32_t a, b, c;
    bool floor;
    bool stops;
  };
  const Case cases[] = {
      {"clear way", 0, 0, 0, true, false},
      {"wall straight ahead", 0, 0, kProbeWall, true, true},
      {"wall one degree left", kProbeWall, 0, 0, true, true},
      {"wall one degree right", 0, kProbeWall, 0, true, true},
      {"cliff: no floor ahead", 0, 0, 0, false, true},
      {"probe reports a drop, floor found", 0, 0, kProbeDrop, true, false},
      {"probe reports a step", 0, 0, kProbeStep, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mspecies::World w;
    if (c.floor) w.AddMapMesh("CA_floor", Floor(0, 0, 20, 0));
    auto* m = w.AddSpecies<CMonsM4601>(P(0, 0, 0), 0x100051);
    ProbeTable table;
    table.answers[0] = c.a, table.answers[1] = c.b, table.answers[2] = c.c;
    Table() = &table;
    m->m_probe = FakeProbe;
    m->m_radius = 0.5f;
    m->m_yaw = 0.0f;
    m->m_mon.aiStarted = 1;
    MoveCommandOf(m) = 1;
    MoveTimeOf(m) = 5.0f;
    EXPECT_EQ(m->AITick(), 1);
    ASSERT_EQ(table.moves.size(), 3u);
    // A and B one degree either side of the facing, r + 1 long; C straight ahead, r + 3.5 long.
    EXPECT_NEAR(table.moves[0].x, 1.5f * std::sin(0.0174533f), 1e-5f);
    EXPECT_NEAR(table.moves[1].x, -1.5f * std::sin(0.0174533f), 1e-5f);
    EXPECT_NEAR(table.moves[0].y, -1.5f * std::cos(0.0174533f), 1e-5f);
    EXPECT_NEAR(table.moves[2].x, 0.0f, 1e-6f);
    EXPECT_NEAR(table.moves[2].y, -4.0f, 1e-6f);
    EXPECT_EQ(table.flags, (std::vector<int32_t>{0, 0, 0})) << "on the ground: the drop check runs";
    EXPECT_EQ(m->m_ledgeStop, c.stops ? 1 : 0);
    EXPECT_EQ(MoveCommandOf(m), c.stops ? 3 : 1);
    EXPECT_FLOAT_EQ(MoveTimeOf(m), c.stops ? 60.0f : 5.0f);
    if (c.stops) {
      EXPECT_FLOAT_EQ(m->m_lookTimer, 60.0f);
      EXPECT_EQ(m->m_lookKind, 2) << "turns toward its target";
      EXPECT_FLOAT_EQ(m->m_moveSpeed, 0.0f);
    }
    EXPECT_EQ(m->m_moveBlocked, c.stops ? 1 : 0);
    Table() = nullptr;
  }
}

// Off the ground (or hovering) the probes skip their drop check; a standing monster or one whose
// AI is not set up is not guarded.
TEST(M4601, GuardRunsOnlyForAWalkingMonster) {
  mspecies::World w;
  w.AddMapMesh("CA_floor", Floor(0, 0, 20, 0));
  auto* m = w.AddSpecies<CMonsM4601>(P(0, 0, 0), 0x100051);
  ProbeTable table;
  Table() = &table;
  m->m_probe = FakeProbe;
  MoveCommandOf(m) = 1;
  m->AITick();
  EXPECT_TRUE(table.moves.empty()) << "AI not set up";
  m->m_mon.aiStarted = 1;
  MoveCommandOf(m) = 2;
  m->AITick();
  EXPECT_TRUE(table.moves.empty()) << "not walking";
  MoveCommandOf(m) = 1;
  m->m_onGround = 0;
  m->AITick();
  EXPECT_EQ(table.flags, (std::vector<int32_t>{1, 1, 1}));
  Table() = nullptr;
}

struct Chained {
  mspecies::World w;
  Species<CMonsM4602>* m4602 = nullptr;
  Species<CMonsM4601>* m4601 = nullptr;
  CCharMgr* target = nullptr;
};

// A party target 10 units to the monster's side.
void AddTarget(Chained& s, CMonster* m, bool party) {
  s.target = party ? static_cast<CCharMgr*>(s.w.AddMember(0, 0, P(10, 0, 1)))
                   : static_cast<CCharMgr*>(s.w.AddSpecies<CMonsM4602>(P(10, 0, 1)));
  m->m_target = s.target;
}

// Inside "ANI_ATK2" process 100 turns only the right arm and 200 only the left toward a party
// target; any other process relaxes both toward straight ahead; a monster target is ignored.
TEST(M4602, ArmChainsFollowTheTargetDuringTheSecondAttack) {
  Chained s;
  auto* m = s.w.AddSpecies<CMonsM4602>(P(0, 0, 0), 0x100052);
  s.w.GiveModel(m, {{"Bone_Rarm2", P(-1, 0, 2)}, {"Bone_Rforearm", P(-1.5f, 0, 2)},
                    {"Bone_Larm2", P(1, 0, 2)}, {"Bone_Lforearm", P(1.5f, 0, 2)}});
  m->m_yaw = 0.0f;
  m->m_mon.aiStarted = 1;
  m->SetupAfterLoad();
  m->m_aiState = 6;
  AddTarget(s, m, true);
  ASSERT_NE(m->m_rightArmChain[1].node, nullptr);

  m->Play("ANI_WAIT");
  m->Process(200);
  m->AITick();
  EXPECT_EQ(m->m_leftArmChain[0].active, 0) << "outside the attack the chains are left alone";

  m->Play("ANI_ATK2");
  m->AITick();
  EXPECT_EQ(m->m_leftArmChain[0].active, 1);
  EXPECT_EQ(m->m_rightArmChain[0].active, 0) << "process 200 turns only the left arm";
  const float leftTurn = std::fabs(m->m_leftArmChain[0].turn) + std::fabs(m->m_leftArmChain[1].turn);
  EXPECT_GT(leftTurn, 0.05f);

  m->Process(100);
  m->AITick();
  EXPECT_EQ(m->m_rightArmChain[0].active, 1);
  EXPECT_GT(std::fabs(m->m_rightArmChain[0].turn) + std::fabs(m->m_rightArmChain[1].turn), 0.05f);

  // Between the phases both relax toward straight ahead.
  for (int32_t i = 0; i < 40; ++i) {
    m->Process(150);
    m->AITick();
  }
  EXPECT_LT(std::fabs(m->m_leftArmChain[0].turn) + std::fabs(m->m_leftArmChain[1].turn), 0.02f);
  EXPECT_LT(std::fabs(m->m_rightArmChain[0].turn) + std::fabs(m->m_rightArmChain[1].turn), 0.02f);
}

TEST(M4602, AMonsterTargetIsIgnored) {
  Chained s;
  auto* m = s.w.AddSpecies<CMonsM4602>(P(0, 0, 0), 0x100052);
  s.w.GiveModel(m, {{"Bone_Larm2", P(1, 0, 2)}, {"Bone_Lforearm", P(1.5f, 0, 2)}});
  m->m_yaw = 0.0f;
  m->m_mon.aiStarted = 1;
  m->SetupAfterLoad();
  m->m_aiState = 6;
  AddTarget(s, m, false);
  m->Play("ANI_ATK2");
  m->Process(200);
  for (int32_t i = 0; i < 5; ++i) m->AITick();
  EXPECT_EQ(m->m_leftArmChain[0].active, 1);
  EXPECT_LT(std::fabs(m->m_leftArmChain[0].turn) + std::fabs(m->m_leftArmChain[1].turn), 1e-4f) << "aims ahead";
}

// The mouth turns toward a party target only while the motion is at process 100 and relaxes as
// soon as it leaves it.
TEST(M4601, MouthAimsOnlyAtProcess100) {
  Chained s;
  auto* m = s.w.AddSpecies<CMonsM4601>(P(0, 0, 0), 0x100051);
  s.w.GiveModel(m, {{"Bone_mouth1", P(0, -1, 2)}, {"Bone_mouth2", P(0, -1.5f, 2)}, {"Null_mouth", P(0, -2, 2)}});
  m->m_yaw = 0.0f;
  m->m_mon.aiStarted = 1;
  m->SetupAfterLoad();
  m->m_aiState = 6;
  AddTarget(s, m, true);
  auto turned = [m] {
    float t = 0.0f;
    for (const LookAtJoint& j : m->m_mouthChain) t += std::fabs(j.turn);
    return t;
  };
  m->Process(50);
  m->AITick();
  EXPECT_LT(turned(), 1e-4f);
  m->Process(100);
  m->AITick();
  const float aimed = turned();
  EXPECT_GT(aimed, 0.05f);
  m->Process(101);
  m->AITick();
  EXPECT_LT(turned(), aimed) << "relaxes at once";
}

}  // namespace
}  // namespace m4601_m4602_test
