// Status conditions: level rounding, cure foods, decay and periodic poison.
#include <gtest/gtest.h>

#include "chara/char_status.h"
#include "game/game_scene.h"
#include "support/status_world.h"

namespace char_conditions_test {
namespace {

using statusworld::TestChr;
using statusworld::World;

constexpr float kLevel = 100.0f;  // the level length g of every row below

void Rows(World& w) {
  // decay, g, exponent, factor, interval, period, id, monster id, monster interval
  w.Balance(BalanceRowId::STATUS_POISON, {1.0f, kLevel, 1.0f, 1.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f});
  w.Balance(BalanceRowId::STATUS_STONE, {1.0f, kLevel, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  w.Balance(BalanceRowId::EFFECT_POISON, {11.0f, 12.0f, 13.0f, 14.0f, 15.0f});
}

TEST(Conditions, FreshHalfLevelRoundsUpAndPlaysItsEffects) {
  World w;
  Rows(w);
  TestChr* leader = w.AddMember(0, 0, 100.0f, 100.0f);
  EXPECT_TRUE(ApplyCondition(leader, 0, 0.5f * kLevel, false, false, false));
  EXPECT_FLOAT_EQ(leader->m_conditions.condTime[0], kLevel);
  EXPECT_EQ(w.effects, (std::vector<int32_t>{11, 12}));  // party apply, and the leader's extra
  ASSERT_EQ(w.Sounds().size(), 1u);
  EXPECT_EQ(w.Sounds()[0].id, 1075);
  // It sounds where the character stands.
  EXPECT_TRUE(w.Sounds()[0].placed);
  EXPECT_FLOAT_EQ(w.Sounds()[0].x, leader->GetPos()->x);
  EXPECT_FLOAT_EQ(w.Sounds()[0].z, leader->GetPos()->z);

  // A shorter second application keeps the time and plays nothing.
  EXPECT_FALSE(ApplyCondition(leader, 0, 30.0f, false, false, false));
  EXPECT_FLOAT_EQ(leader->m_conditions.condTime[0], kLevel);
  EXPECT_EQ(w.effects.size(), 2u);
  EXPECT_EQ(w.Sounds().size(), 1u);

  // Refusals: kinds above 14, the dead (but kind 6).
  EXPECT_FALSE(ApplyCondition(leader, 15, 10.0f, true, true, false));
  leader->m_baseHp = 0.0f;
  EXPECT_FALSE(ApplyCondition(leader, 3, 10.0f, true, true, false));
  EXPECT_TRUE(ApplyCondition(leader, 6, 10.0f, true, true, true));
}

TEST(Conditions, CureFoodRefusesAndHalvesPerSlot) {
  for (int32_t slots = 1; slots <= 2; ++slots) {
    SCOPED_TRACE(slots);
    World w;
    Rows(w);
    TestChr* c = w.AddMember(1, 1, 100.0f, 100.0f);
    ASSERT_TRUE(ApplyCondition(c, 0, kLevel, true, false, false));
    w.scene->party.food[0].type = 1;  // FOODEFFID_CURE1
    if (slots == 2) w.scene->party.food[1].type = 7;  // FOODEFFID_CURE2
    for (uint32_t k = 0; k <= 6; ++k) EXPECT_FALSE(ApplyCondition(c, k, 50.0f, false, true, true)) << k;
    EXPECT_TRUE(ApplyCondition(c, 7, 50.0f, false, true, true));
    ConditionTick(c);
    // A full level rounds up to two level lengths; one frame off, then halved per slot.
    EXPECT_FLOAT_EQ(c->m_conditions.condTime[0], (2.0f * kLevel - 1.0f) / (slots == 1 ? 2.0f : 4.0f));
  }
}

TEST(Conditions, LevelThreeStoneHoldsUntilBelowTwoLevels) {
  World w;
  Rows(w);
  TestChr* m = w.Add(4, 100.0f, 100.0f);
  ASSERT_TRUE(ApplyCondition(m, 2, 2.5f * kLevel, false, false, false));
  EXPECT_FLOAT_EQ(m->m_conditions.condTime[2], 3.0f * kLevel);
  int32_t frames = 0;
  while (ConditionLevel(m, 2) == 3) {
    ConditionTick(m);
    ++frames;
    ASSERT_LT(frames, 1000);
  }
  EXPECT_LT(m->m_conditions.condTime[2], 2.0f * kLevel);
  EXPECT_EQ(frames, 101);
}

TEST(Conditions, PoisonSparesAStandingFollowerAndNeverKillsIt) {
  World w;
  Rows(w);
  w.AddMember(0, 0, 100.0f, 100.0f);
  TestChr* f = w.AddMember(1, 1, 50.0f, 100.0f);
  f->m_status.level = 20;  // poison damage 1 x 20^1
  ASSERT_TRUE(ApplyCondition(f, 0, kLevel * 0.5f, false, false, true));
  auto tick = [&](int32_t frame) {
    w.scene->prevFrameCount = w.scene->frameCount;
    w.scene->frameCount = frame;
    ConditionTick(f);
  };
  tick(10);
  EXPECT_FLOAT_EQ(f->m_baseHp, 50.0f);  // standing: no hit
  f->m_moveInput.x = 1.0f;  // a follower that means to move
  f->m_moveSpeed = 1.0f;
  tick(11);
  EXPECT_FLOAT_EQ(f->m_baseHp, 50.0f);  // no period boundary passed
  tick(20);
  EXPECT_FLOAT_EQ(f->m_baseHp, 30.0f);
  EXPECT_TRUE(w.numbers.empty());  // followers show no number
  f->m_baseHp = 15.0f;
  tick(30);
  EXPECT_FLOAT_EQ(f->m_baseHp, 1.0f);
}

TEST(Conditions, PeriodCrossing) {
  struct Case {
    int32_t prev, cur, period, phase;
    bool want;
  } cases[] = {{9, 10, 10, 0, true}, {10, 11, 10, 0, false}, {3, 25, 10, 0, true},
               {10, 10, 10, 0, false}, {4, 7, 10, 5, true},  {0, 3, 1, 0, true}};
  for (const Case& c : cases)
    EXPECT_EQ(PeriodCrossed(c.prev, c.cur, c.period, c.phase), c.want) << c.prev << ".." << c.cur;
}

}  // namespace
}  // namespace char_conditions_test
