#include "party/party_food.h"

#include <gtest/gtest.h>

#include "game/game_scene.h"
#include "support/party_fixture.h"

namespace {

TEST(PartyFood, MealsFillOrClearTheirSlot) {
  PartyWorld w;
  w.Balance(BalanceRowId::FOODEFFID_CURE1, {0.0f, 300.0f, 0.0f});
  w.Balance(BalanceRowId::FOODEFFID_CURE2, {0.0f});  // no item column
  w.Item(300, 140);
  FoodBuffSlot& slot = w.scene->party.food[0];
  slot = FoodBuffSlot{9, 9, 9.0f};
  ApplyFoodBuff(w.scene, 1, 0);  // duration 0
  EXPECT_EQ(slot.type, 0);
  EXPECT_FLOAT_EQ(slot.time, 0.0f);
  w.Entry(300).value5 = 10;
  w.Entry(300).value7 = 44;
  ApplyFoodBuff(w.scene, 1, 0);
  EXPECT_EQ(slot.type, 1);
  EXPECT_EQ(slot.icon, 44);
  EXPECT_FLOAT_EQ(slot.time, 300.0f);
  ApplyFoodBuff(w.scene, 13, 0);
  EXPECT_EQ(slot.type, 0);
  ApplyFoodBuff(w.scene, 7, 1);
  EXPECT_EQ(w.scene->party.food[1].type, 0);
  ApplyFoodBuff(w.scene, 1, 2);  // no such slot
  // Time running out empties the slot.
  ApplyFoodBuff(w.scene, 1, 0);
  UpdateFoodBuffs(w.scene, 299.0f);
  EXPECT_EQ(slot.type, 1);
  UpdateFoodBuffs(w.scene, 1.0f);
  EXPECT_EQ(slot.type, 0);
}

TEST(PartyFood, SkillPointsRoundUpAndStopAtTheCeiling) {
  PartyWorld w;
  w.Balance(BalanceRowId::FOODEFFID_SPHEAL1, {0.0f, 0.0f, 2.01f / 3.3333f});
  w.Balance(BalanceRowId::FOODEFFID_SPHEAL2, {0.0f, 0.0f, -3.0f});
  int32_t& pool = w.scene->save.skillPoints;
  int32_t* flags = w.context->gameFlags;
  flags[551] = 150;
  w.scene->party.food[0] = FoodBuffSlot{4, 0, 100.0f};
  UpdateFoodBuffs(w.scene, 1.0f);
  EXPECT_EQ(pool, 3);
  flags[551] = 250;
  pool = 19999;
  UpdateFoodBuffs(w.scene, 1.0f);
  EXPECT_EQ(pool, 20000);
  EXPECT_EQ(flags[551], 200);
  flags[551] = 50;
  UpdateFoodBuffs(w.scene, 1.0f);
  EXPECT_EQ(pool, 10000);
  EXPECT_EQ(flags[551], 100);
  flags[575] = 1;  // gains held back, losses still taken
  UpdateFoodBuffs(w.scene, 1.0f);
  EXPECT_EQ(pool, 10000);
  w.scene->party.food[1] = FoodBuffSlot{10, 0, 100.0f};
  pool = 5;
  UpdateFoodBuffs(w.scene, 1.0f);
  EXPECT_EQ(pool, 0);
}

TEST(PartyFood, HealingMealsEveryNinetySteps) {
  for (int32_t type : {5, 11}) {
    PartyWorld w;
    w.Balance(BalanceRowId::FOODEFFID_HPHEAL1, {0.0f, 0.0f, 10.0f});
    w.Balance(BalanceRowId::FOODEFFID_HPHEAL2, {0.0f, 0.0f, 20.0f});
    FakePartyChr& leader = w.Member(0, 500.0f);
    FakePartyChr& other = w.Member(1, 1500.0f);
    leader.level.maxHp = other.level.maxHp = 1000.0f;
    leader.position[2] = 2.0f;
    w.context->objects->leader = leader.chr();
    w.scene->party.food[0] = FoodBuffSlot{type, 0, 1000.0f};
    UpdateFoodBuffs(w.scene, 1.0f);
    EXPECT_TRUE(leader.heals.empty()) << type;  // not at a 90-step mark
    // The scene's tick counter passes a multiple of 90 in this update.
    w.scene->status.prevTickCounter = 179.6f;
    w.scene->status.tickCounter = 180.4f;
    UpdateFoodBuffs(w.scene, 1.0f);
    const float amount = type == 5 ? 300.0f : 600.0f;
    ASSERT_EQ(leader.heals.size(), 1u) << type;
    EXPECT_NEAR(leader.heals[0], amount, 0.01f) << type;
    EXPECT_EQ(other.heals.size(), type == 5 ? 1u : 0u) << type;
    EXPECT_LE(other.level.hp, type == 5 ? 1300.0f : 1000.0f) << type;  // first lowered to its maximum
    ASSERT_EQ(w.numbers.size(), 1u) << type;
    EXPECT_EQ(w.numbers[0].kind, 8);
    EXPECT_EQ(w.numbers[0].value, static_cast<int32_t>(amount));
    EXPECT_FLOAT_EQ(w.numbers[0].z, 3.5f);
  }
}

TEST(PartyFood, PowerUpsAndTheirRatios) {
  PartyWorld w;
  PowerUpSlot* slots = w.scene->party.powerUps;
  const struct {
    float ratio;
    bool penalty;
    float expected;
  } cases[] = {{2.0f, true, -0.75f}, {0.4f, true, -0.2f}, {2.0f, false, 2.0f}, {-1.0f, true, 0.5f}};
  for (const auto& c : cases) {
    slots[0] = PowerUpSlot{10.0f, c.ratio};
    EXPECT_FLOAT_EQ(GetPowerUpRatio(w.scene, 0, c.penalty), c.expected) << c.ratio;
  }
  // At exactly 0 the ratio is kept but reads as 0; below 0 both clear.
  slots[1] = PowerUpSlot{1.0f, 0.4f};
  TickPowerUps(w.scene, 1.0f);
  EXPECT_FLOAT_EQ(slots[1].ratio, 0.4f);
  EXPECT_FLOAT_EQ(GetPowerUpRatio(w.scene, 1, false), 0.0f);
  TickPowerUps(w.scene, 1.0f);
  EXPECT_FLOAT_EQ(slots[1].ratio, 0.0f);
  EXPECT_FLOAT_EQ(slots[1].time, 0.0f);
  EXPECT_FLOAT_EQ(GetPowerUpRatio(w.scene, 5, false), 0.0f);
  EXPECT_FLOAT_EQ(GetPowerUpRatio(w.scene, -1, false), 0.0f);
}

}  // namespace
