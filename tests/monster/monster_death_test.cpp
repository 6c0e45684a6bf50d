#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "hal/crt_rand.h"
#include "support/monster_world.h"

namespace monster_death_test {
namespace {

using monworld::P;
using monworld::TestMonster;
using monworld::World;

// Kills the monster and steps its dead state; the final death motion follows the first.
void DieTick(TestMonster* m) {
  m->Die();
  if (m->requested.size() == 1 && m->requested[0] == "ANI_DEAD") m->Play("ANI_DEAD2");
}

TEST(MonsterDeath, WithoutRewardsComesBackAfter120Units) {
  World w;
  w.AddLeader(P(0, 30, 0));
  TestMonster* m = w.AddMonster(P(1, 2, 0));
  m->m_ms.rewardState = 2;
  m->m_baseHp = 0.0f;
  std::vector<float> timers;
  int32_t ticks = 0;
  while (ShownHp(m) < 1.0f && ticks < 400) {
    DieTick(m);
    timers.push_back(m->m_dyingTime);
    ++ticks;
  }
  ASSERT_GE(ShownHp(m), 1.0f);
  // The timer jumps from just above 120 to the resurrection range.
  auto jump = std::find_if(timers.begin(), timers.end(), [](float t) { return t >= 53800.0f; });
  ASSERT_NE(jump, timers.end());
  ASSERT_NE(jump, timers.begin());
  EXPECT_GT(*(jump - 1), 120.0f);
  EXPECT_LE(*(jump - 1), 121.0f);
  // About 20 units of fading in, then the fight goes on.
  EXPECT_GE(timers.end() - jump, 20);
  EXPECT_LE(timers.end() - jump, 24);
  EXPECT_TRUE(m->Requested("ANI_RESURRECT"));
  EXPECT_EQ(m->m_dyingTime, 0.0f);
  EXPECT_EQ(m->m_aiState, 6);
  EXPECT_EQ(m->m_action, 2);
  EXPECT_EQ(m->m_aiTimer, 90.0f);
  EXPECT_EQ(m->m_ms.rewardState, 0);
  EXPECT_FLOAT_EQ(m->m_pos.x, 1.0f);  // at its home point
  EXPECT_EQ(w.rec.sounds.size(), 0u);  // no rewards, no defeat sound
}

// The character update runs the monster's own death step, not the plain one that would fade
// the body out and release it.
TEST(MonsterDeath, TheUpdateRunsTheMonstersDeathStep) {
  World w;
  w.AddLeader(P(0, 30, 0));
  TestMonster* m = w.AddMonster(P(1, 2, 0));
  ASSERT_TRUE(m->m_registered);
  m->m_ms.rewardState = 2;
  m->m_baseHp = 0.0f;
  for (int32_t tick = 0; tick < 400 && ShownHp(m) < 1.0f; ++tick) {
    m->Update(0, 0, 1);
    if (m->requested.size() == 1 && m->requested[0] == "ANI_DEAD") m->Play("ANI_DEAD2");
  }
  EXPECT_GE(ShownHp(m), 1.0f);
  EXPECT_TRUE(m->Requested("ANI_RESURRECT"));
  EXPECT_FALSE(m->IsParked());
}

TEST(MonsterDeath, RewardedWithFlag200StaysDead) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_ms.behaviourFlags = 0x200;
  m->m_baseHp = 0.0f;
  float highest = 0.0f;
  for (int32_t i = 0; i < 600; ++i) {
    DieTick(m);
    highest = std::max(highest, m->m_dyingTime);
  }
  EXPECT_EQ(m->m_ms.rewardState, 1);
  EXPECT_LE(highest, 101.0f);
  EXPECT_GE(highest, 100.0f);
  EXPECT_FALSE(m->Requested("ANI_RESURRECT"));
  EXPECT_LT(ShownHp(m), 1.0f);
  // The rewards were given once.
  EXPECT_EQ(w.rec.sounds, std::vector<int32_t>{1629});
  EXPECT_EQ(w.rec.exp, 1);
  EXPECT_EQ(w.rec.rareDrops, 1);
}

TEST(MonsterDeath, RewardedMonsterComesBackFadingIn) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_baseHp = 0.0f;
  m->m_drops.hitDropMin = m->m_drops.hitDropMax = 2;
  m->m_drops.commonWeight = 5;
  for (int32_t i = 0; i < 3; ++i) DieTick(m);
  EXPECT_EQ(w.rec.drops, 2);
  EXPECT_EQ(m->m_drops.hitDropsLeft, 0);
  // Rewarded monsters are revived by the revive service, not by the timer.
  for (int32_t i = 0; i < 300; ++i) DieTick(m);
  EXPECT_LT(ShownHp(m), 1.0f);
  const Vec4 at = P(7, 8, 0);
  EXPECT_EQ(ReviveMonster(m->m_typeId, &at, nullptr, 0), m);
  EXPECT_GE(ShownHp(m), 1.0f);
  EXPECT_EQ(m->m_dyingTime, 0.0f);
  EXPECT_EQ(m->m_aiState, 1);
  EXPECT_FLOAT_EQ(m->m_pos.x, 7.0f);
  EXPECT_EQ(m->requested.back(), "ANI_RESURRECT");
  EXPECT_EQ(m->Revivals(), 1);
  EXPECT_EQ(ReviveMonster(-1, &at, nullptr, 0), nullptr);  // nobody else is dead
}

// The money draw is the second draw of the death: the drop count takes the first.
int32_t CoinsFor(float money, int32_t difficultyBits, uint32_t seed) {
  World w;
  w.context()->gameFlags[504] = difficultyBits;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_ms.moneyValue = money;
  m->m_baseHp = 0.0f;
  hal::CrtSrand(seed);
  DieTick(m);
  return w.rec.coins.empty() ? 0 : w.rec.coins[0];
}

TEST(MonsterDeath, MoneyOfFiveGivesAtLeastTwo) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    hal::CrtSrand(seed);
    hal::CrtRand();
    const int32_t draw = hal::CrtRand();
    const int32_t want = std::max(2, 4 + draw % 20 - 10);
    EXPECT_EQ(CoinsFor(5.0f, 0, seed), want) << seed;
  }
  EXPECT_EQ(CoinsFor(0.4f, 0, 3), 0);  // rounds to nothing: no coins
}

TEST(MonsterDeath, DifficultyScalesTheMoney) {
  hal::CrtSrand(11);
  hal::CrtRand();
  const int32_t base = 95 + hal::CrtRand() % 20 - 10;
  const struct {
    int32_t bits;
    double factor;
  } cases[] = {{0, 1.0}, {4, 1.5}, {2, 0.5}, {1, 0.75}, {6, 1.5}, {3, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(CoinsFor(100.0f, c.bits, 11), static_cast<int32_t>(std::lround(base * c.factor)));
  }
}

TEST(MonsterCore, ResetClearsTheBlockAndKeepsTheTable) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  MonsterActEntry table[kActTableEntries] = {};
  m->m_ms.actionTable = table;
  m->m_mon.rootCooldowns[3] = 5.0f;
  m->m_mon.restAfterCombo = 9;
  m->m_mon.currentCell = 12;
  m->m_mon.currentEntry = &table[20];
  m->m_aiState = 6;
  m->m_lookOverride = 3;
  m->m_actionPoint = P(4, 4, 4);
  ResetMonsterAI(m);
  EXPECT_EQ(m->m_mon.rootCooldowns[3], 0.0f);
  EXPECT_EQ(m->m_mon.restAfterCombo, 0);
  EXPECT_EQ(m->m_mon.currentCell, -1);
  EXPECT_EQ(m->m_mon.currentEntry, nullptr);
  EXPECT_EQ(m->m_mon.lastExecuted, kLastEntryNone);
  EXPECT_EQ(m->m_aiState, 0);
  EXPECT_EQ(m->m_lookOverride, 255);
  EXPECT_FLOAT_EQ(m->m_actionPoint.x, 4.0f);  // the destination is kept
  EXPECT_EQ(m->m_ms.actionTable, table);
}

TEST(MonsterCore, BeginSetsUpOnce) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  AddComboStep(m, 1, 10, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(BeginMonsterAI(m, 1), 0);
  EXPECT_EQ(m->setups, 1);
  EXPECT_EQ(m->m_aiState, 6);
  EXPECT_EQ(m->m_mon.comboCount, 0);
  EXPECT_EQ(BeginMonsterAI(m, 1), 1);
  EXPECT_EQ(m->setups, 1);
}

TEST(MonsterCore, InactiveMonsterStaysHomeWithoutAi) {
  World w;
  TestMonster* m = w.AddMonster(P(3, 3, 0));
  m->keepTarget = true;
  m->SetPos(9.0f, 9.0f, 0.0f);
  m->m_ms.inactiveTime = 1.0f;
  m->m_prevAiClock = 29.0f;
  m->m_aiClock = 30.0f;
  EXPECT_EQ(MonsterThink(m), 1);
  EXPECT_EQ(m->aiTicks, 0);
  EXPECT_FLOAT_EQ(m->m_pos.x, 3.0f);
  EXPECT_FLOAT_EQ(m->m_ms.inactiveTime, 2.0f);  // grows on a 30-unit boundary
  m->m_prevAiClock = 30.0f;
  m->m_aiClock = 31.0f;
  MonsterThink(m);
  EXPECT_FLOAT_EQ(m->m_ms.inactiveTime, 2.0f);
  // Active: the class's AI step answers.
  m->m_ms.inactiveTime = 0.0f;
  m->aiTickResult = 0;
  EXPECT_EQ(MonsterThink(m), 0);
  EXPECT_EQ(m->aiTicks, 1);
  EXPECT_EQ(m->selects, 3);
}

TEST(MonsterCore, IdleMoveOfTheBehaviourStepTakesTheSettings) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  aiworld::AiChr* other = w.Add(2, P(0, 0, 0));
  InstallMonsterCore();
  const auto idle = GetCharaArea().aiHooks.runActCommand;
  ASSERT_NE(idle, nullptr);
  m->m_ms.settings.idleParams[0] = 6.5f;
  const float ignored[5] = {1, 1, 1, 1, 1};
  idle(m, 4, ignored);
  EXPECT_FLOAT_EQ(m->m_actionRange, 6.5f);
  idle(other, 4, ignored);  // not a monster: nothing
  EXPECT_EQ(other->m_actionRange, 0.0f);
}

TEST(MonsterCore, FirstUpdateCopiesTheSettingsAndHitsEngage) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_ms.settings.idleMode = 4;
  m->m_ms.settings.stance = 2;
  m->m_aiState = 3;
  m->Update(0, 0, 1);
  EXPECT_EQ(m->m_mon.firstStepDone, 1);
  EXPECT_EQ(m->m_defaultAction, 4);
  EXPECT_EQ(m->m_ms.stance, 2);
  EXPECT_EQ(m->m_aiState, 3);  // waiting: nothing engages it
  m->m_defaultAction = 1;
  m->m_flags2 |= kCharFlag2HitHold1;  // hit: the behaviour step holds
  m->Update(0, 0, 1);
  EXPECT_EQ(m->m_aiState, 5);
  EXPECT_EQ(m->m_defaultAction, 1);  // the copies are taken once
  // A dead monster does not engage.
  m->m_aiState = 4;
  m->m_baseHp = 0.0f;
  m->Update(0, 0, 1);
  EXPECT_NE(m->m_aiState, 5);
}

TEST(MonsterCore, AttackSpawnersFillTheDescriptor) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  SpawnMonsterAttackAt(m, 1, 2, 3, 90);
  SpawnMonsterAttackMoving(m, 77, 0, 1, 0, 0x10, 2.0f);
  SpawnMonsterAttackOnNode(m, 78, "nothing", 1, 2, 1.0f);
  EXPECT_EQ(w.rec.effects, (std::vector<int32_t>{50000, 77, 78}));
}

}  // namespace
}  // namespace monster_death_test
