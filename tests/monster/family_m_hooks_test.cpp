#include "monster/family_m_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "chara/char_atari.h"
#include "support/chara_fixture.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace family_m_hooks_test {
namespace {

using mapworld::Floor;
using mapworld::P;
using mspecies::Species;

constexpr int32_t kWork46 = kChrWorkIntRegs;
constexpr int32_t kWork52 = kChrWorkIntRegs + 6;

// A silent death hands out no experience and puts the reward back afterwards; it is raised by
// a hit from an M3106 of the first id (which also forces "ANI_DEAD") or by the motion's process
// 10. A hit from the second M3106 id or from an M4600 is an ordinary hit.
TEST(FamilyMHooks, M3106SilentDeathGivesNoExperienceAndRestoresIt) {
  struct Case {
    const char* what;
    int32_t attackerType;  // -1: no hit
    int32_t process;
    bool silent;
  };
  const Case cases[] = {
      {"hit by M3106", 0x100032, -1, true},
      {"hit by the second M3106 id", 0x1000DC, -1, false},
      {"hit by M4600", 0x100050, -1, false},
      {"own motion's process 10", -1, 10, true},
      {"ordinary death", -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mspecies::World w;
    auto* m = w.AddSpecies<CMonsM3106>(P(0, 0, 0), 0x100032);
    mspecies::SetExp(m, 40.0f);
    if (c.attackerType >= 0) {
      auto* attacker = w.AddSpecies<CMonsM4600>(P(3, 0, 0), c.attackerType);
      m->m_lastAttacker = attacker;
      Vec4 knock{};
      m->OnDamaged(nullptr, -1, -1, 1, &knock, 1, 0, 0, 0, attacker);
      EXPECT_EQ(mspecies::GetWorkInt(m, kWork52), c.silent ? 1 : 0);
      EXPECT_EQ(m->Named("ANI_DEAD"), c.silent);
    }
    m->Process(c.process);
    EXPECT_EQ(m->AITick(), 1);
    EXPECT_EQ(m->m_silentDeath != 0, c.silent);
    m->m_baseHp = 0.0f;
    m->m_dyingTime = 1.0f;  // the step that hands out the rewards
    m->Die();
    ASSERT_EQ(w.expGiven.size(), 1u);
    EXPECT_FLOAT_EQ(w.expGiven[0], c.silent ? 0.0f : 40.0f);
    EXPECT_FLOAT_EQ(BaseStatus(m).exp, 40.0f) << "the reward is back for a later revival";
    EXPECT_EQ(m->m_silentDeath, 0);
  }
}

// The alarm wakes every M3202 within 30 units in 3D (exactly 30 included), the caller too, but
// not one that is out of play, faded out after death, of another type or with a script.
TEST(FamilyMHooks, M3202AlarmWakesTheSleepersWithinThirtyUnits) {
  struct Case {
    const char* what;
    Vec4 at;
    int32_t typeId;
    int32_t state;  // 0 alive, 1 dead not yet faded, 2 dead and faded, 3 with a talk script
    bool woken;
  };
  const Case cases[] = {
      {"exactly 30 (diagonal in 3D)", P(18, 0, 24), 0x100035, 0, true},
      {"30.01", P(30.01f, 0, 0), 0x100035, 0, false},
      {"dead, still fading", P(5, 0, 0), 0x100035, 1, true},
      {"dead and faded", P(5, 0, 0), 0x100035, 2, false},
      {"talk script", P(5, 0, 0), 0x100035, 3, false},
      {"another type", P(5, 0, 0), 0x100036, 0, false},
      {"out of play", P(-100000, 0, 0), 0x100035, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mspecies::World w;
    auto* caller = w.AddSpecies<CMonsM3202>(P(0, 0, 0), 0x100035);
    auto* other = w.AddSpecies<CMonsM3202>(c.at, c.typeId);
    if (c.state == 1 || c.state == 2) {
      other->m_baseHp = 0.0f;
      other->m_dyingTime = 40.0f;
      other->m_deathFade = c.state == 1 ? 0.4f : 0.0f;
    }
    if (c.state == 3) std::strcpy(other->m_placeText2, "talk");
    caller->m_aiState = 2;
    other->m_aiState = 2;
    EXPECT_NE(caller->SpecialAction(1), 0) << "starts the alarm motion";
    EXPECT_TRUE(caller->Named("ANI_ATK1"));
    EXPECT_EQ(other->m_aiState, 2);
    caller->Process(100);
    EXPECT_EQ(caller->SpecialAction(1), 0) << "process 100 ends the move";
    EXPECT_EQ(caller->m_aiState, 6);
    EXPECT_EQ(other->m_aiState, c.woken ? 6 : 2);
  }
}

// Asleep, an M3202 keeps "ANI_UNI1" and CHRWORK[46] 0; engaged once, it marks 1 for good (2
// while "ANI_UNI2" plays) and stops forcing the sleep motion.
TEST(FamilyMHooks, M3202SleepsUntilEngaged) {
  mspecies::World w;
  auto* m = w.AddSpecies<CMonsM3202>(P(0, 0, 0), 0x100035);
  m->m_aiState = 2;
  m->Play("ANI_WAIT");
  m->AITick();
  EXPECT_TRUE(m->Named("ANI_UNI1"));
  EXPECT_EQ(mspecies::GetWorkInt(m, kWork46), 0);
  m->m_aiState = 6;
  m->AITick();
  EXPECT_EQ(mspecies::GetWorkInt(m, kWork46), 1);
  m->named.clear();
  m->m_aiState = 2;
  m->Play("ANI_WAIT");
  m->AITick();
  EXPECT_EQ(m->named, std::vector<std::string>{"ANI_WAIT"}) << "roused for good";
  EXPECT_EQ(mspecies::GetWorkInt(m, kWork46), 1);
  m->Play("ANI_UNI2");
  m->AITick();
  EXPECT_EQ(mspecies::GetWorkInt(m, kWork46), 2);
}

// During "ANI_ATK1" the arms' body flag (0x100) follows the process: 1 turns the right arm off,
// 2 both; any other process (and any other motion) both on. Flags are written only when the
// wanted state changes.
TEST(FamilyMHooks, M3203ArmFlagsFollowTheFirstAttack) {
  chara_fixture::PoolScope pool;
  mspecies::World w;
  auto* m = w.AddSpecies<CMonsM3203>(P(0, 0, 0), 0x100036);
  CNode* root = w.GiveModel(m, {{"atari_Larm", P(1, 0, 1)}, {"atari_Rarm", P(-1, 0, 1)}});
  CNode* left = root->FindNode("atari_Larm", nullptr);
  CNode* right = root->FindNode("atari_Rarm", nullptr);
  CharAtariAdd(m, left, kAtariActive | kAtariBody);
  CharAtariAdd(m, right, kAtariActive | kAtariBody);
  auto flagOn = [&](CNode* n) {
    for (int32_t i = 0; i < CharAtariCount(); ++i)
      if (CharAtariAt(i)->owner == m && CharAtariAt(i)->node == n) return (CharAtariAt(i)->flags & kAtariBody) != 0;
    ADD_FAILURE() << "no shape";
    return false;
  };
  m->SetupAfterLoad();
  m->m_mon.aiStarted = 1;
  struct Step {
    const char* motion;
    int32_t process;
    bool left, right;
  };
  const Step steps[] = {
      {"ANI_ATK1", 0, true, true},  {"ANI_ATK1", 1, true, false}, {"ANI_ATK1", 2, false, false},
      {"ANI_ATK1", 3, true, true},  {"ANI_ATK1", 2, false, false}, {"ANI_WAIT", 2, true, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.motion << " " << s.process);
    m->Play(s.motion);
    m->Process(s.process);
    EXPECT_EQ(m->AITick(), 1);
    EXPECT_EQ(flagOn(left), s.left);
    EXPECT_EQ(flagOn(right), s.right);
    EXPECT_EQ(m->m_leftArmOn, s.left ? 1 : 0);
    EXPECT_EQ(m->m_rightArmOn, s.right ? 1 : 0);
  }
  // Unchanged wanted state: nothing is rewritten.
  CharAtariClearPartFlags(m, left, kAtariBody);
  m->AITick();
  EXPECT_FALSE(flagOn(left));
  CharAtariRemoveOwner(m);
}

// Under condition 6 the shell and the second arm hide and CHRWORK[46] becomes 1; the step the
// condition reads 0 shows them again and clears the word.
TEST(FamilyMHooks, M3203ShellHidesUnderConditionSix) {
  mspecies::World w;
  auto* m = w.AddSpecies<CMonsM3203>(P(0, 0, 0), 0x100036);
  CNode* root = w.GiveModel(m, {{"mesh_m3203_shell", P(0, 0, 1)}, {"mesh_m3203_arm2", P(0, 0, 1)}});
  m->SetupAfterLoad();
  m->m_mon.aiStarted = 1;
  m->m_conditions.condTime[6] = 30.0f;
  m->Update(0, 0, 1);
  EXPECT_NE(root->FindNode("mesh_m3203_shell", nullptr)->m_flags & 0x20u, 0u);
  EXPECT_NE(root->FindNode("mesh_m3203_arm2", nullptr)->m_flags & 0x20u, 0u);
  EXPECT_EQ(mspecies::GetWorkInt(m, kWork46), 1);
  m->m_conditions.condTime[6] = 0.0f;
  m->AITick();
  EXPECT_EQ(root->FindNode("mesh_m3203_shell", nullptr)->m_flags & 0x20u, 0u);
  EXPECT_EQ(root->FindNode("mesh_m3203_arm2", nullptr)->m_flags & 0x20u, 0u);
  EXPECT_EQ(mspecies::GetWorkInt(m, kWork46), 0);
}

// Condition 27 needs ground within 2 units below each of the twelve points on a circle of
// radius 6; the first ray without ground fails it.
TEST(FamilyMHooks, M4603NeedsGroundUnderTheWholeRing) {
  struct Case {
    const char* what;
    float x, half, z;  // the floor square: centre x, half size, height (half 0: no floor)
    bool holds;
  };
  const Case cases[] = {
      {"wide floor just below", 0.0f, 10.0f, -1.5f, true},
      {"floor more than 2 below", 0.0f, 10.0f, -2.5f, false},
      {"cliff edge at x = 5.9", -10.0f, 15.9f, -1.0f, false},
      {"edge just past the ring", -10.0f, 16.1f, -1.0f, true},
      {"no floor", 0.0f, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mspecies::World w;
    if (c.half > 0.0f) w.AddMapMesh("CA_floor", Floor(c.x, 0, c.half, c.z));
    auto* m = w.AddSpecies<CMonsM4603>(P(0, 0, 0), 0x100053);
    EXPECT_EQ(m->SpecialCondition1() != 0, c.holds);
  }
}

// Every class of this group is registered under the name the factory's id table gives it, and
// the registered constructor builds that class.
TEST(FamilyMHooks, RegistersEveryClassByName) {
  struct Reg {
    std::string name;
    CArrangeBase* (*create)();
  };
  static std::vector<Reg>* regs = nullptr;  // test-only: what the registrar saw
  std::vector<Reg> seen;
  regs = &seen;
  InstallFamilyMFieldSpecies([](const char* name, CArrangeBase* (*create)()) {
    regs->push_back({name, create});
    return true;
  });
  regs = nullptr;
  const std::vector<std::string> want = {"CMonsM3106", "CMonsM4600", "CMonsM3202", "CMonsM3203",
                                         "CMonsM4603", "CMonsM3001", "CMonsM4601", "CMonsM4602",
                                         "CMonsM4705", "CMonsM4804", "CMonsM4916"};
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i]);
    EXPECT_EQ(seen[i].name, want[i]);
    CArrangeBase* made = seen[i].create();
    EXPECT_NE(std::string(typeid(*made).name()).find(want[i]), std::string::npos) << typeid(*made).name();
    auto* m = dynamic_cast<CMonsSAI_M*>(made);
    EXPECT_NE(m, nullptr);
    if (m) {
      EXPECT_EQ(m->m_mon.aiStarted, 0) << "the first behaviour step sets the AI up";
    }
    delete made;
  }
}

}  // namespace
}  // namespace family_m_hooks_test
