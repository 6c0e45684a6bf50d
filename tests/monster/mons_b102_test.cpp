#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "monster/mons_b002.h"
#include "monster/mons_b102.h"
#include "support/boss_fight.h"
#include "support/monster_world.h"

namespace mons_b102_test {
namespace {

using BOSS_B102::CMonsB102;
using monworld::P;

struct Fight {
  monworld::World w;
  bossfight::Bosses bosses;
  bossfight::Traced<CMonsB102>* boss = nullptr;
  aiworld::AiChr* leader = nullptr;

  Fight() {
    boss = bosses.Add<CMonsB102>(P(0, 0, 0));
    leader = w.AddLeader(P(0, -10, 0));
    boss->SetupAfterLoad();
  }
  // Thirty AI ticks, then one think with the target where it stands now; the motion it
  // started, or "" for an act command.
  std::string Think() {
    for (int32_t i = 0; i < 30; ++i) boss->AITick();
    bossfight::Aim(boss, leader);
    const size_t before = boss->motions.size();
    boss->Think();
    return boss->motions.size() > before ? boss->motions.back() : std::string();
  }
};

TEST(B102Think, FirstLowHpThinkStartsTheFifthAttackOnce) {
  Fight f;
  // A scripted fight: the leader circles the boss at 10 to 30 units; HP falls below 51 % at think 40.
  std::vector<std::string> trace;
  int32_t lowAt = -1;
  for (int32_t t = 0; t < 80; ++t) {
    const float angle = 0.3f * static_cast<float>(t);
    const float dist = 10.0f + static_cast<float>(t % 5) * 5.0f;
    f.leader->SetPos(dist * std::sin(angle), -dist * std::cos(angle), 0.0f);
    if (t == 40) {
      SetCurrentHp(f.boss, 500.0f);
      lowAt = t;
    }
    const std::string m = f.Think();
    trace.push_back(m);
    // The result, read from the motion: the repeat allowance may have reset the last-action index.
    const int32_t r = m.empty() ? f.boss->m_act.actNo : std::stoi(m.substr(7)) + 1;
    SCOPED_TRACE(t);
    if (t < lowAt || lowAt < 0) {
      EXPECT_NE(m, "ANI_ATK5");  // only drawable at low HP
      EXPECT_FLOAT_EQ(f.boss->m_stepTime, 1.0f);
    } else if (t == lowAt) {
      EXPECT_EQ(m, "ANI_ATK5");
      EXPECT_EQ(f.boss->m_forcedOnce, 1);
      EXPECT_EQ(f.boss->m_forcedAction, -1);
    } else {
      // At low HP the faster step comes with the default and the first three attacks.
      const bool fast = r == 0 || r == 2 || r == 3 || r == 4;
      EXPECT_FLOAT_EQ(f.boss->m_stepTime, fast ? 1.25f : 1.0f);
    }
    if (r >= 2) {
      EXPECT_EQ(f.boss->m_defaultAction, 3);
    } else {
      EXPECT_TRUE(m.empty());
      EXPECT_EQ(f.boss->m_ms.actKind, r == 1 || std::fabs(f.boss->m_refBearing) >= 0.5236f ? 135 : 134);
    }
  }
  // The think after the forced attack does not repeat it.
  EXPECT_NE(trace[41], "ANI_ATK5");
}

TEST(B102Think, WithoutATargetTheDefaultTurnStarts) {
  Fight f;
  f.boss->m_target = nullptr;
  f.boss->m_refBearing = 0.0f;
  f.boss->Think();
  EXPECT_EQ(f.boss->m_act.actNo, 1);
  EXPECT_EQ(f.boss->m_ms.actKind, 135);
  EXPECT_FLOAT_EQ(f.boss->m_aiTimer, 90.0f);
  EXPECT_EQ(f.boss->m_defaultAction, 3);
  EXPECT_TRUE(f.boss->motions.empty());
  EXPECT_EQ(f.boss->m_mon.waitTime, 0.0f);
}

TEST(B102Think, OnlyTheFirstAndLastAttacksMayRepeatAtOnce) {
  Fight f;
  f.leader->SetPos(0.0f, -8.0f, 0.0f);  // close ahead: every attack but the fifth is drawable
  int32_t repeats[8] = {};
  int32_t prev = -1;
  for (int32_t t = 0; t < 400; ++t) {
    f.Think();
    const std::string m = f.boss->motions.empty() ? "" : f.boss->motions.back();
    int32_t chosen = -1;
    for (int32_t i = 2; i < 8; ++i)
      if (m == "ANI_ATK" + std::to_string(i - 1)) chosen = i;
    if (chosen == prev && chosen >= 0) ++repeats[chosen];
    prev = chosen;
    f.boss->motions.clear();
  }
  EXPECT_GT(repeats[2], 0);
  for (int32_t i : {3, 4, 5, 6}) EXPECT_EQ(repeats[i], 0) << i;
}

// The factory learns both classes by name, and what it builds is the class.
TEST(FamilyYBossInstall, RegistersB002AndB102) {
  static std::vector<std::string> names;
  static std::vector<CArrangeBase* (*)()> makers;
  names.clear();
  makers.clear();
  const MonsterClassRegistrar record = [](const char* name, CArrangeBase* (*create)()) {
    names.emplace_back(name);
    makers.push_back(create);
    return true;
  };
  InstallMonsB002(record);
  InstallMonsB102(record);
  ASSERT_EQ(names, (std::vector<std::string>{"CMonsB002", "CMonsB102"}));
  CArrangeBase* b002 = makers[0]();
  CArrangeBase* b102 = makers[1]();
  EXPECT_NE(dynamic_cast<BOSS_B002::CMonsB002*>(b002), nullptr);
  EXPECT_NE(dynamic_cast<CMonsB102*>(b102), nullptr);
  delete b002;
  delete b102;
}

}  // namespace
}  // namespace mons_b102_test
