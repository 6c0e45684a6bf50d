// The base death sequence frame by frame: fade-out, kept motions, boss defeat and resurrection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "game/game_scene.h"
#include "support/status_world.h"

namespace char_death_test {
namespace {

using statusworld::TestChr;
using statusworld::World;

TEST(Death, OrdinaryFadeEndsAtThirteen) {
  World w;
  TestChr* c = w.Add(8, 0.0f, 100.0f);
  EXPECT_EQ(DieStep(c), 0);
  ASSERT_EQ(c->started.size(), 1u);
  EXPECT_EQ(c->started[0], "ANI_DEAD");
  EXPECT_EQ(c->m_dyingTime, 1.0f);  // ANI_DEAD holds the time
  c->Play("ANI_DEAD2");
  int32_t calls = 0;
  while (DieStep(c) == 0) {
    ++calls;
    ASSERT_LT(calls, 100);
    if (c->m_dyingTime <= 6.0f) {
      EXPECT_EQ(c->m_deathFade, 1.0f);
    }
  }
  EXPECT_EQ(calls, 12);  // t 2..13, then the end is reported
  EXPECT_EQ(c->m_deathFade, 0.0f);
}

TEST(Death, WithoutTheSecondMotionItNeverFades) {
  World w;
  TestChr* c = w.Add(8, 0.0f, 100.0f);
  c->missing = {"ANI_DEAD", "ANI_DEAD2"};
  for (int32_t i = 0; i < 200; ++i) ASSERT_EQ(DieStep(c), 0);
  EXPECT_EQ(c->m_dyingTime, 6.0f);
  EXPECT_EQ(c->m_deathFade, 1.0f);
}

TEST(Death, AKnockDeathKeepsItsMotionAndPostsTheLabel) {
  World w;
  TestChr* c = w.Add(8, 0.0f, 100.0f);
  c->Play("ANI_DEAD_KNOCK");
  std::strcpy(c->m_placeText2, "field:dead");
  c->m_conditions.condTime[3] = 50.0f;
  DieStep(c);
  EXPECT_TRUE(c->started.empty());
  EXPECT_EQ(w.Events(), std::vector<std::string>{"field:dead"});
  EXPECT_EQ(c->m_conditions.condTime[3], 0.0f);

  TestChr* d = w.Add(8, 0.0f, 100.0f);
  std::strcpy(d->m_placeText2, "-");
  DieStep(d);
  EXPECT_EQ(w.Events().size(), 1u);
}

TEST(Death, BossDefeatWaitsForTheBoostThenClearsAfter360) {
  World w;
  const int32_t& defeats = w.context->gameFlags[638];  // the defeat count
  TestChr* boss = w.Add(4, 0.0f, 100.0f);
  w.context->registeredBoss = boss;
  w.scene->boostActive = 1;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(DieStep(boss), 0);
  EXPECT_EQ(boss->m_dyingTime, 0.0f);
  EXPECT_TRUE(boss->started.empty());
  EXPECT_EQ(defeats, 0);

  w.scene->boostActive = 0;
  DieStep(boss);
  EXPECT_EQ(boss->m_dyingTime, 1.0f);
  EXPECT_EQ(defeats, 1);
  ASSERT_EQ(boss->started.size(), 1u);
  for (int32_t i = 0; i < 360; ++i) DieStep(boss);
  EXPECT_EQ(w.context->registeredBoss, boss);
  DieStep(boss);
  EXPECT_EQ(w.context->registeredBoss, nullptr);
  EXPECT_EQ(boss->m_dyingTime, 6.0f);
}

TEST(Death, ABossInStateTwoResurrectsAfter120) {
  World w;
  TestChr* boss = w.Add(4, 0.0f, 100.0f);
  boss->m_defeatClass = 2;
  w.context->registeredBoss = boss;
  DieStep(boss);
  for (int32_t i = 0; i < 119; ++i) DieStep(boss);
  EXPECT_EQ(boss->m_baseHp, 0.0f);
  DieStep(boss);
  EXPECT_FLOAT_EQ(boss->m_baseHp, 10.0f);
  ASSERT_FALSE(boss->started.empty());
  EXPECT_EQ(boss->started.back(), "ANI_RESURRECT");
  EXPECT_EQ(boss->m_dyingTime, 0.0f);
  EXPECT_EQ(boss->m_deathFade, 1.0f);
}

}  // namespace
}  // namespace char_death_test
