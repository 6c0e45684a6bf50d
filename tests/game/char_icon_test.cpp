#include "game/char_icon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "game/game_area_reset.h"
#include "game/scene_state.h"
#include "support/fake_effect_manager.h"

namespace {

// The balance rows the markers read: effect number, interval, base rate.
int32_t Rows(const char* name, float* values, int32_t) {
  struct Row {
    const char* name;
    float values[3];
    int32_t count;
  } static const rows[] = {
      {"EMO_Q", {5.0f, 10.0f, 2.0f}, 3},
      {"EMO_EX", {6.0f, 4.0f, 0.0f}, 2},  // no third value: no base rate
      {"EMO_TARA", {7.0f, 100.0f, 1.0f}, 3},
      {"EMO_3DOT", {8.0f, 100.0f, 1.0f}, 3},
      {"EMO_DISABLE", {9.0f, 3.0f, 1.0f}, 3},
  };
  for (const Row& row : rows) {
    if (std::strcmp(row.name, name) != 0) continue;
    for (int32_t i = 0; i < row.count; ++i) values[i] = row.values[i];
    return row.count;
  }
  return -1;
}

class CharIconTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetGameArea();
    BalanceRowHook() = Rows;
    fake_ = std::make_unique<FakeEffectManager>();
    MatrixIdentity(&view_);
  }
  void TearDown() override {
    fake_.reset();
    ResetGameArea();
  }
  CharIcon* Add(const void* owner, int32_t kind, float speed = 0.0f, int32_t limit = 0, bool restart = false,
                bool facing = false, bool distance = false, float offsetX = 0.0f) {
    return CharIconAdd(pool_.get(), owner, kind, offsetX, 0.0f, 1.0f, speed, limit, false, false, restart, facing,
                       distance);
  }
  void Update(float step = 1.0f, const float* eye = kOrigin, const float* dir = kAlongX, float fov = 1.0f) {
    CharIconUpdate(pool_.get(), step, eye, dir, &view_, fov);
  }

  static constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  static constexpr float kAlongX[3] = {1.0f, 0.0f, 0.0f};
  std::unique_ptr<FakeEffectManager> fake_;
  std::unique_ptr<CharIconPool> pool_ = std::make_unique<CharIconPool>();
  Matrix44 view_;
  int owners_[kCharIconSlots + 1] = {};
};

TEST_F(CharIconTest, UnknownKindsAreRefusedAndKnownOnesSoundUnlessSilent) {
  for (int32_t kind : {1, 113, -1, 36})
    EXPECT_EQ(Add(&owners_[0], kind), nullptr) << kind;
  EXPECT_EQ(pool_->slots[0].state, 0);
  EXPECT_TRUE(fake_->Sounds().empty());
  ASSERT_NE(Add(&owners_[0], 0), nullptr);
  ASSERT_NE(Add(&owners_[0], 24), nullptr);  // a kind without a sound
  CharIconAdd(pool_.get(), &owners_[1], 2, 0, 0, 1, 0, 0, false, true, false, false, false);
  ASSERT_EQ(fake_->Sounds().size(), 1u);
  EXPECT_EQ(fake_->Sounds()[0].id, 1019);
}

TEST_F(CharIconTest, TheSameKindAndOwnerShareASlotAndRestartResetsItsPlays) {
  CharIcon* first = Add(&owners_[0], 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->plays, -1);
  EXPECT_EQ(first->mainTimer, 10.0f);  // at the interval: the first update plays
  EXPECT_EQ(first->rate, 1.0f);
  Update();
  Update();
  EXPECT_EQ(first->plays, 0);
  EXPECT_EQ(Add(&owners_[0], 0), first);
  EXPECT_EQ(first->plays, 0);
  first->plays = 4;
  EXPECT_EQ(Add(&owners_[0], 0), first);  // same limit, no restart: untouched
  EXPECT_EQ(first->plays, 4);
  EXPECT_EQ(Add(&owners_[0], 0, 0.0f, 0, true), first);
  EXPECT_EQ(first->plays, 0);
  EXPECT_NE(Add(&owners_[1], 0), first);
  EXPECT_NE(Add(&owners_[0], 2), first);
}

TEST_F(CharIconTest, APlayLimitOfTwoPlaysTwiceThenFadesAndWaitsForItsEffect) {
  CharIcon* icon = Add(&owners_[0], 2, 0.0f, 2);  // interval 4
  ASSERT_NE(icon, nullptr);
  for (int32_t frame = 0; frame < 9; ++frame) Update();
  EXPECT_EQ(fake_->PlaysOf(6), 2);
  EXPECT_EQ(icon->state, 3);
  ASSERT_FALSE(fake_->stops.empty());
  EXPECT_FALSE(fake_->stops.back().now);
  Update();
  EXPECT_EQ(icon->state, 4);
  Update();
  EXPECT_EQ(icon->state, 4);  // the effect still runs
  fake_->End(icon->mainEffect);
  Update();
  EXPECT_EQ(icon->state, 0);
  EXPECT_EQ(fake_->PlaysOf(6), 2);
}

TEST_F(CharIconTest, ASpeedWithoutABaseRatePlaysAtRateOne) {
  CharIcon* fast = Add(&owners_[0], 0, 4.0f);  // base rate 2
  CharIcon* plain = Add(&owners_[0], 2, 4.0f);  // the row has no base rate
  ASSERT_NE(fast, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(fast->rate, 2.0f);
  EXPECT_EQ(plain->rate, 1.0f);
  Update(0.5f);
  EXPECT_EQ(plain->step, 0.5f);
  EXPECT_TRUE(std::isfinite(plain->mainTimer));
}

// Without its balance row a kind plays nothing (effect 0 of the common set is some other effect),
// and without the overlay's row no overlay plays either.
TEST_F(CharIconTest, AKindWithoutItsRowPlaysNothing) {
  CharIcon* icon = CharIconAdd(pool_.get(), &owners_[0], 58, 0, 0, 1, 0, 0, true, true, false, false, false);
  ASSERT_NE(icon, nullptr);
  for (int32_t i = 0; i < 5; ++i) Update();
  EXPECT_EQ(icon->state, 2);
  EXPECT_EQ(icon->effectNumber, -1);
  // Only the overlay plays, from its own row.
  EXPECT_GT(fake_->PlaysOf(9), 0);
  EXPECT_EQ(static_cast<size_t>(fake_->PlaysOf(9)), fake_->plays.size());
  BalanceRowHook() = [](const char*, float*, int32_t) { return -1; };
  Add(&owners_[1], 0);
  const size_t before = fake_->plays.size();
  CharIconAdd(pool_.get(), &owners_[2], 0, 0, 0, 1, 0, 0, true, true, false, false, false);
  for (int32_t i = 0; i < 5; ++i) Update();
  EXPECT_EQ(fake_->plays.size(), before);
}

TEST_F(CharIconTest, ThePoolHoldsTenFiftySixMarkers) {
  for (int32_t i = 0; i < kCharIconSlots; ++i) ASSERT_NE(Add(&owners_[i], 24), nullptr) << i;
  EXPECT_EQ(Add(&owners_[kCharIconSlots], 24), nullptr);
  CharIconReleaseByOwner(pool_.get(), &owners_[7]);
  EXPECT_EQ(Add(&owners_[kCharIconSlots], 24), &pool_->slots[7]);
  CharIconReleaseByOwner(pool_.get(), reinterpret_cast<const void*>(~uintptr_t{0}));
  for (const CharIcon& slot : pool_->slots) ASSERT_EQ(slot.state, 0);
}

TEST_F(CharIconTest, ScaleAndLiftFollowTheDistanceAndFacingModes) {
  const struct {
    int32_t kind;
    bool facing;
    bool distance;
    float at;
    float scale;
    float lift;
  } cases[] = {
      {16, false, true, 2.5f, 0.5f, 0.07f},   // kind 16 within 2.5
      {16, false, true, 1.0f, 0.5f, 0.07f},
      {16, false, true, 8.0f, 1.0f, 0.0f},
      {24, false, true, 5.25f, 0.75f, 0.035f},
      {0, false, true, 4.5f, 0.75f, 0.035f},  // other kinds start at 1
      {0, true, false, 0.5f, 0.0f, 0.0f},     // facing: closer than 0.89 ahead is hidden
      {0, true, false, 1.0f, 0.794122837f * ((1.0f * 0.954973f - 1.0f) * 0.5f + 1.0f), 0.0f},
      {0, false, false, 3.0f, 1.0f, 0.0f},
  };
  int32_t owner = 0;
  for (const auto& c : cases) {
    CharIcon* icon = Add(&owners_[owner++], c.kind, 0.0f, 0, false, c.facing, c.distance, c.at);
    ASSERT_NE(icon, nullptr);
    Update();
    EXPECT_NEAR(icon->matrix.m[0], c.scale, 1e-5f) << c.kind << " at " << c.at;
    EXPECT_NEAR(icon->matrix.m[5], c.scale, 1e-5f) << c.kind << " at " << c.at;
    EXPECT_NEAR(icon->matrix.m[14], c.lift, 1e-5f) << c.kind << " at " << c.at;
    EXPECT_EQ(icon->matrix.m[12], c.at);
    CharIconReleaseByOwner(pool_.get(), icon->owner);
  }
}

TEST_F(CharIconTest, FadeOutByOwnerAndClearAllStopTheEffects) {
  CharIcon* a = Add(&owners_[0], 0);
  CharIcon* b = Add(&owners_[1], 0);
  Update();
  CharIconFadeOutByOwner(pool_.get(), &owners_[0]);
  EXPECT_EQ(a->state, 3);
  EXPECT_EQ(b->state, 2);
  CharIconFadeOutByOwner(pool_.get(), nullptr);
  EXPECT_EQ(b->state, 3);
  CharIconClearAll(pool_.get());
  EXPECT_EQ(a->state, 0);
  EXPECT_EQ(a->owner, nullptr);
  EXPECT_TRUE(fake_->alive.empty());
}

TEST_F(CharIconTest, APairKeepsOneMarkerPerCharacter) {
  CharIconAttachPair(pool_.get(), &owners_[0], &owners_[1], 0, true);
  ASSERT_NE(pool_->pairSlots[0], nullptr);
  ASSERT_NE(pool_->pairSlots[1], nullptr);
  EXPECT_EQ(pool_->pairSlots[0]->owner, &owners_[0]);
  EXPECT_TRUE(pool_->pairSlots[1]->overlay);
  CharIcon* kept = pool_->pairSlots[0];
  CharIconAttachPair(pool_.get(), &owners_[0], &owners_[2], 0, true);
  EXPECT_EQ(pool_->pairSlots[0], kept);
  EXPECT_EQ(pool_->pairSlots[1]->owner, &owners_[2]);
  CharIconAttachPair(pool_.get(), nullptr, nullptr, 0, true);
  EXPECT_EQ(kept->state, 3);
}

}  // namespace
