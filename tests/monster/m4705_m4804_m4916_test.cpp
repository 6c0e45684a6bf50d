#include "monster/m4705_m4804_m4916.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/family_m_monsters.h"

namespace m4705_m4804_m4916_test {
namespace {

using mapworld::P;
using mspecies::Species;

constexpr int32_t kHeadMode = 61;
constexpr int32_t kBodyMode = 60;
constexpr int32_t kFlinchWork = kChrWorkIntRegs + 4;

// During one "ANI_ATK4" the monster flinches once the damage taken since the attack began
// exceeds a tenth of its maximum HP: 11 % does, 9 % and exactly 10 % do not.
TEST(M4916, FlinchesAtMoreThanATenthOfMaxHpDuringTheFourthAttack) {
  struct Case {
    float damage;
    bool flinch;
  };
  for (const Case c : {Case{11.0f, true}, Case{9.0f, false}, Case{10.0f, false}}) {
    SCOPED_TRACE(c.damage);
    mspecies::World w;
    auto* m = w.AddSpecies<CMonsM4916>(P(0, 0, 0), 0x10001C);
    m->m_hit.stats.total.store(30.0f);
    m->Play("ANI_WAIT");
    m->AITick();  // remembers the damage so far
    m->Play("ANI_ATK4");
    m->named.clear();
    m->m_hit.stats.total.store(30.0f + c.damage * 0.5f);
    m->AITick();
    EXPECT_TRUE(m->named.empty()) << "half of it is not enough";
    m->m_hit.stats.total.store(30.0f + c.damage);
    m->AITick();
    EXPECT_EQ(m->Named("ANI_DAMAGE_F"), c.flinch);
    EXPECT_EQ(mspecies::GetWorkInt(m, kFlinchWork), c.flinch ? 1 : 0);
    if (c.flinch) {
      m->named.clear();
      m->AITick();  // the flinch motion plays: the damage is remembered again
      m->Play("ANI_ATK4");
      m->AITick();
      EXPECT_FALSE(m->Named("ANI_DAMAGE_F")) << "flinches once";
    }
  }
}

// The look modes the AI tick writes from the playing motion.
TEST(FamilyMLookTrio, LookModesByMotion) {
  struct Case {
    const char* motion;
    int32_t m4705, m4804, m4916Head, m4916Body;
  };
  const Case cases[] = {
      {"ANI_WAIT", 0, 0, 0, 2}, {"ANI_WALK", 0, 0, 0, 2}, {"ANI_RUN", 0, 0, 0, 2},     {"ANI_ATK1", 2, 0, 2, 2},
      {"ANI_ATK2", 2, 2, 2, 2}, {"ANI_ATK3", 2, 0, 2, 2}, {"ANI_UNI1", 2, 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motion);
    mspecies::World w;
    auto* a = w.AddSpecies<CMonsM4705>(P(0, 0, 0), 0x10005D);
    auto* b = w.AddSpecies<CMonsM4804>(P(5, 0, 0), 0x10005E);
    auto* d = w.AddSpecies<CMonsM4916>(P(10, 0, 0), 0x10001C);
    for (CCharMgr* m : {static_cast<CCharMgr*>(a), static_cast<CCharMgr*>(b), static_cast<CCharMgr*>(d)})
      mspecies::SetWorkInt(m, kHeadMode, 1);
    a->Play(c.motion);
    b->Play(c.motion);
    d->Play(c.motion);
    EXPECT_EQ(a->AITick(), 1);
    EXPECT_EQ(b->AITick(), 1);
    EXPECT_EQ(d->AITick(), 1);
    EXPECT_EQ(mspecies::GetWorkInt(a, kHeadMode), c.m4705);
    EXPECT_EQ(mspecies::GetWorkInt(b, kHeadMode), c.m4804);
    EXPECT_EQ(mspecies::GetWorkInt(d, kHeadMode), c.m4916Head);
    EXPECT_EQ(mspecies::GetWorkInt(d, kBodyMode), c.m4916Body);
  }
}

// M4916's upper body turns toward a party target during "ANI_UNI1" from the AI tick; its head
// chain's neck joint never turns and the head never pitches.
TEST(M4916, BodyTurnsDuringUni1AndTheHeadOnlyTurns) {
  mspecies::World w;
  auto* m = w.AddSpecies<CMonsM4916>(P(0, 0, 0), 0x10001C);
  w.GiveModel(m, {{"Bone_neck", P(0, -1, 3)},
                  {"Bone_head", P(0, -1.5f, 3.5f)},
                  {"Bone_spine1", P(0, 0, 1.5f)},
                  {"Bone_spine2", P(0, -0.3f, 2)},
                  {"Bone_mouth_root", P(0, -2, 3.4f)},
                  {"Bone_Cmouth_up", P(0, -2, 3.6f)}});
  m->m_yaw = 0.0f;
  m->m_mon.aiStarted = 1;
  m->SetupAfterLoad();
  EXPECT_FLOAT_EQ(m->m_mon.waitTime, 30.0f);
  m->m_aiState = 6;
  m->m_target = w.AddMember(0, 0, P(10, 0, 1));
  m->Play("ANI_WAIT");
  m->AITick();
  EXPECT_EQ(m->m_bodyChain[0].active, 0) << "the body rests outside ANI_UNI1";
  for (int32_t i = 0; i < 10; ++i) m->PostStep();
  EXPECT_FLOAT_EQ(m->m_headChain[0].turn, 0.0f) << "the neck never turns";
  EXPECT_FLOAT_EQ(m->m_headChain[0].tilt, 0.0f);
  EXPECT_FLOAT_EQ(m->m_headChain[1].tilt, 0.0f) << "the head never pitches";
  EXPECT_GT(std::fabs(m->m_headChain[1].turn), 0.05f) << "the head turns toward the target";
  m->Play("ANI_UNI1");
  m->AITick();
  EXPECT_EQ(m->m_bodyChain[0].active, 1);
  EXPECT_GT(std::fabs(m->m_bodyChain[0].turn), 0.01f);
  EXPECT_FLOAT_EQ(m->m_bodyChain[1].turn, 0.0f);
}

}  // namespace
}  // namespace m4705_m4804_m4916_test
