#include "ui/popups/enemy_gauges.h"

#include <gtest/gtest.h>

#include "support/popup_world.h"

namespace {

class EnemyGaugeTest : public testing::Test {
 protected:
  EnemyGaugeTest() {
    EnemyGaugeListClear(&list_);
    hero_->m_kind = 1;
    world_.SetParty({hero_});
    world_.SetLeader(hero_);
    // The placed-object pool holds the three enemies in order.
    for (int32_t i = 0; i < 3; ++i) {
      enemies_[i] = world_.Add(true);
      enemies_[i]->At(5.0f * static_cast<float>(i + 1), 0.0f);
    }
  }
  // One scene tick: the frame counter moves on.
  void Tick(int32_t gather = 1) {
    EnemyGaugeListUpdate(&list_, gather, 1.0f);
    ++world_.game()->frameCounter;
  }
  int32_t Slot(FakePopupChr* c) {
    EnemyGaugeSlot* s = FindEnemyGaugeByOwner(&list_, c->chr());
    return s ? static_cast<int32_t>(s - list_.slots) : -1;
  }
  EnemyGaugeSlot& Of(FakePopupChr* c) { return list_.slots[Slot(c)]; }

  PopupWorld world_;
  EnemyGaugeList list_{};
  FakePopupChr* hero_ = world_.Add();
  FakePopupChr* enemies_[3] = {};
  FakePopupChr* boss_ = world_.Add();
};

TEST_F(EnemyGaugeTest, ThreeEnemiesAndABossOverTwoHundredTicks) {
  for (int32_t t = 0; t < 7; ++t) Tick();
  // One seventh of the pool a tick: all three gathered within seven ticks, rows in order.
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_GE(Slot(enemies_[i]), 0) << i;
    EXPECT_EQ(Of(enemies_[i]).row, i);
    EXPECT_FLOAT_EQ(Of(enemies_[i]).score, 25.0f * static_cast<float>((i + 1) * (i + 1)));
  }
  boss_->At(200.0f, 0.0f);
  world_.SetBoss(boss_);
  Tick();
  EXPECT_EQ(Of(boss_).row, 3);
  EXPECT_EQ(Of(boss_).boss, 1);
  EXPECT_FLOAT_EQ(Of(boss_).score, 0.1f);
  // A hit takes half of the first enemy's HP: the gauge falls 0.02 a tick, 25 ticks to 0.5.
  enemies_[0]->Hp(50.0f);
  for (int32_t t = 0; t < 24; ++t) Tick();
  EXPECT_GT(Of(enemies_[0]).display, 0.5f);
  Tick();
  EXPECT_NEAR(Of(enemies_[0]).display, 0.5f, 1e-5f);
  // A rise shows at once.
  enemies_[0]->Hp(90.0f);
  Tick();
  EXPECT_FLOAT_EQ(Of(enemies_[0]).display, 0.9f);
  // The first enemy dies: it leaves (timer from 1, out after 120) and the rows above close up.
  enemies_[0]->Hp(0.0f);
  int32_t freedAt = -1;
  for (int32_t t = 0; t < 200 && freedAt < 0; ++t) {
    Tick();
    if (list_.slots[Slot(enemies_[0])].state < 0) freedAt = t;
  }
  ASSERT_GE(freedAt, 0);
  EXPECT_GT(freedAt, 100);
  EXPECT_EQ(Of(enemies_[1]).row, 0);
  EXPECT_EQ(Of(enemies_[2]).row, 1);
  EXPECT_EQ(Of(boss_).row, 2);
  // Moved down 17 and already 4 of the way back within the tick.
  EXPECT_FLOAT_EQ(Of(enemies_[1]).glideY, -13.0f);
  // The freed slot keeps its owner, so it is still found.
  EXPECT_GE(Slot(enemies_[0]), 0);
  EXPECT_EQ(FindEnemyGaugeByOwner(&list_, nullptr), nullptr);
  // Glides return to 0 four units a tick.
  for (int32_t t = 0; t < 5; ++t) Tick();
  EXPECT_FLOAT_EQ(Of(enemies_[1]).glideY, 0.0f);
}

TEST_F(EnemyGaugeTest, TheBossEvictsTheWorstSlotOfAFullList) {
  std::vector<FakePopupChr*> crowd(32);
  for (FakePopupChr*& c : crowd) c = world_.Add();
  for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(EnemyGaugeAdd(&list_, crowd[i]->chr(), 10.0f + static_cast<float>(i)), i);
  // A farther or less important newcomer is not shown.
  FakePopupChr* late = world_.Add();
  EXPECT_EQ(EnemyGaugeAdd(&list_, late->chr(), 100.0f), -1);
  late->m_lockPriority = -1;
  EXPECT_EQ(EnemyGaugeAdd(&list_, late->chr(), 1.0f), -1);
  world_.SetBoss(boss_);
  const int32_t slot = EnemyGaugeAdd(&list_, boss_->chr(), 0.1f);
  EXPECT_EQ(slot, 31);  // score 41, the largest
  EXPECT_EQ(list_.slots[31].row, 31);
  EXPECT_EQ(list_.slots[31].boss, 1);
  // Re-adding a tracked enemy cancels its leave instead of adding a slot.
  list_.slots[4].leave = 50.0f;
  EXPECT_EQ(EnemyGaugeAdd(&list_, crowd[4]->chr(), 1.0f), -1);
  EXPECT_FLOAT_EQ(list_.slots[4].leave, 0.0f);
}

TEST_F(EnemyGaugeTest, WithoutGatheringNothingIsTakenAndNothingLeaves) {
  for (int32_t t = 0; t < 7; ++t) Tick(0);
  EXPECT_EQ(Slot(enemies_[0]), -1);
  for (int32_t t = 0; t < 7; ++t) Tick();
  enemies_[2]->Hp(0.0f);
  enemies_[1]->At(5000.0f, 0.0f);  // out of range
  for (int32_t t = 0; t < 300; ++t) {
    Tick(0);
    // A leave started in a tick is reset by the next.
    for (FakePopupChr* e : enemies_) ASSERT_LE(Of(e).leave, 1.0f);
  }
  for (FakePopupChr* e : enemies_) {
    EXPECT_EQ(Of(e).state, 1);
    EXPECT_FLOAT_EQ(Of(e).slideX, -54.0f);
  }
}

TEST_F(EnemyGaugeTest, BossBattleTakesEnemiesOutsideEveryBox) {
  world_.SetBossBattle(true);
  enemies_[0]->At(5000.0f, 0.0f);
  for (int32_t t = 0; t < 7; ++t) Tick();
  EXPECT_FLOAT_EQ(Of(enemies_[0]).score, 999999.0f);
}

TEST_F(EnemyGaugeTest, RemovingAnOwnerFreesItsSlotAndForgetsIt) {
  for (int32_t t = 0; t < 7; ++t) Tick();
  list_.featured = Slot(enemies_[0]);
  EnemyGaugeRemoveOwner(&list_, enemies_[0]->chr());
  EXPECT_EQ(Slot(enemies_[0]), -1);
  EXPECT_EQ(list_.featured, -1);
  EXPECT_EQ(Of(enemies_[1]).row, 0);
  EXPECT_EQ(Of(enemies_[2]).row, 1);
}

}  // namespace
