#include "fieldobj/damage_numbers.h"

#include <gtest/gtest.h>

#include <string>

#include "chara/char_mgr.h"
#include "support/capture.h"
#include "support/hud_world.h"

namespace {

struct DamageNumbers : testing::Test {
  HudWorld hud;
  // Kind 2: effect scale 2, 0.5 along x per character, 0.25 along y, 3 frames apart; its digit
  // effects 100..109. The reference distance is 10.
  DamageNumbers() {
    hud.rows.Set(kCameraReferenceRow, {10.0f});
    hud.rows.Set(kDamageLayoutRow + 2, {2.0f, 0.5f, 0.25f, 3.0f});
    hud.rows.Set(kDamageDigitRow + 2, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109});
  }
  std::vector<RecordingHudCanvas::Digit>& Digits() { return hud.canvas.digits; }
};

// Every character is spawned at its delay with the effect of its digit, along the billboard
// centred on the point, at the effect scale times the distance factor.
TEST_F(DamageNumbers, DigitsSpawnOneAfterAnotherByTheirDelay) {
  ASSERT_TRUE(AddDamageNumber(2, 305, 0.0f, 0.0f, 0.0f, 1.0f, nullptr, nullptr));
  const size_t expected[] = {1, 1, 1, 2, 2, 2, 3, 3};
  for (size_t step = 0; step < 8; ++step) {
    UpdateDamageNumbers(1.0f);
    EXPECT_EQ(Digits().size(), expected[step]) << "step " << step;
  }
  ASSERT_EQ(Digits().size(), 3u);
  const int32_t effects[] = {103, 100, 105};
  const float along[] = {1.0f, 0.0f, -1.0f};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Digits()[i].effect, effects[i]);
    EXPECT_FLOAT_EQ(Digits()[i].offset.x, along[i] * 0.5f);
    EXPECT_FLOAT_EQ(Digits()[i].offset.y, along[i] * 0.25f);
    EXPECT_FLOAT_EQ(Digits()[i].size, 2.0f);
  }
}

// Without a delay (0, or a row too short to give one) every character comes in the first step;
// a negative value prints "0"; a number of five digits has five effects.
TEST_F(DamageNumbers, WithoutDelayEveryCharacterComesAtOnce) {
  struct Case {
    std::vector<float> layout;
    int32_t value;
    size_t characters;
    int32_t firstEffect;
  } cases[] = {{{1.0f, 0.5f, 0.0f, 0.0f}, 12345, 5, 101}, {{1.0f, 0.5f}, 12345, 5, 101}, {{1.0f, 0.5f}, -5, 1, 100}};
  for (const Case& c : cases) {
    Digits().clear();
    hud.rows.Set(kDamageLayoutRow + 2, c.layout);
    ASSERT_TRUE(AddDamageNumber(2, c.value, 0.0f, 0.0f, 0.0f, 1.0f, nullptr, nullptr));
    UpdateDamageNumbers(1.0f);
    EXPECT_EQ(Digits().size(), c.characters) << c.value;
    EXPECT_EQ(Digits().front().effect, c.firstEffect);
    ReleaseDamageNumbers();
  }
}

// The distance factor keeps the size up to twice the reference distance and grows with the
// depth beyond it; the caller's scale multiplies it.
TEST(DamageNumberDistance, ThreeRangesAndTheScale) {
  struct Case {
    float depth, reference, scale, factor;
  } cases[] = {
      {5.0f, 10.0f, 1.0f, 1.0f},   {20.0f, 10.0f, 1.0f, 1.0f}, {40.0f, 10.0f, 1.0f, 2.0f},
      {40.0f, 10.0f, 0.5f, 1.0f},  {0.0f, 0.0f, 1.0f, 50.0f},  {-3.0f, 10.0f, 2.0f, 2.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(DamageDistanceFactor(c.depth, c.reference, c.scale), c.factor) << c.depth << " " << c.reference;
}

// Spawning done, the number waits for its effects; when the last one has ended the number is
// finished, released and removed in the same update.
TEST_F(DamageNumbers, FinishedWhenEveryDigitEffectEnded) {
  hud.rows.Set(kDamageLayoutRow + 2, {1.0f, 0.5f, 0.0f, 0.0f});
  ASSERT_TRUE(AddDamageNumber(2, 42, 0.0f, 0.0f, 0.0f, 1.0f, nullptr, nullptr));
  DamageNumber* n = DamageNumberAt(0);
  UpdateDamageNumbers(1.0f);
  UpdateDamageNumbers(1.0f);
  EXPECT_EQ(DamageNumberCount(), 1);
  hud.canvas.End(Digits()[0].handle);
  UpdateDamageNumbers(1.0f);
  EXPECT_EQ(DamageNumberCount(), 1);
  hud.canvas.EndAll();
  UpdateDamageNumbers(1.0f);  // clears the last handle
  UpdateDamageNumbers(1.0f);  // none left: finished
  EXPECT_EQ(DamageNumberCount(), 0);
  ASSERT_EQ(hud.canvas.detached.size(), 1u);
  EXPECT_EQ(hud.canvas.detached[0], n);
}

// The scene's release stops the digit effects at once, then detaches the number.
TEST_F(DamageNumbers, ReleaseStopsTheDigitsAtOnce) {
  hud.rows.Set(kDamageLayoutRow + 2, {1.0f, 0.5f, 0.0f, 0.0f});
  ASSERT_TRUE(AddDamageNumber(2, 77, 0.0f, 0.0f, 0.0f, 1.0f, nullptr, nullptr));
  UpdateDamageNumbers(1.0f);
  ReleaseDamageNumbers();
  EXPECT_EQ(hud.canvas.stopped.size(), 2u);
  EXPECT_EQ(hud.canvas.detached.size(), 1u);
  EXPECT_EQ(DamageNumberCount(), 0);
}

// Refused: kind 13, no scene, a full pool (with the pool's message).
TEST_F(DamageNumbers, RefusedKindsSceneAndPool) {
  EXPECT_FALSE(AddDamageNumber(13, 1, 0, 0, 0, 1.0f, nullptr, nullptr));
  EXPECT_FALSE(AddDamageNumber(-1, 1, 0, 0, 0, 1.0f, nullptr, nullptr));
  hud.world.game->scene = nullptr;
  EXPECT_FALSE(AddDamageNumber(0, 1, 0, 0, 0, 1.0f, nullptr, nullptr));
  hud.world.game->scene = hud.scene.get();
  for (int32_t i = 0; i < 512; ++i) ASSERT_TRUE(AddDamageNumber(0, i, 0, 0, 0, 1.0f, nullptr, nullptr));
  const std::string out = CaptureStdout([] { EXPECT_FALSE(AddDamageNumber(0, 1, 0, 0, 0, 1.0f, nullptr, nullptr)); });
  EXPECT_NE(out.find("OverNum 513"), std::string::npos) << out;
  EXPECT_EQ(DamageNumberCount(), 512);
}

// A number follows its anchor; once the anchor's character is gone it stays where it was.
TEST_F(DamageNumbers, AnchorFollowedUntilItsCharacterGoes) {
  CCharMgr* c = new CCharMgr();
  Vec4 at{1.0f, 2.0f, 3.0f, 1.0f};
  c->SetPosV(&at);
  ASSERT_TRUE(AddDamageNumber(0, 5, 1.0f, 2.0f, 4.5f, 1.0f, c->GetPos(), c));
  DamageNumber* n = DamageNumberAt(0);
  EXPECT_FLOAT_EQ(n->offset[2], 1.5f);
  at = Vec4{5.0f, 6.0f, 7.0f, 1.0f};
  c->SetPosV(&at);
  UpdateDamageNumbers(1.0f);
  EXPECT_FLOAT_EQ(n->transform.m[12], 5.0f);
  EXPECT_FLOAT_EQ(n->transform.m[14], 8.5f);
  DetachDamageNumbers(c);
  EXPECT_EQ(n->anchor, nullptr);
  EXPECT_EQ(n->owner, nullptr);
  delete c;
  UpdateDamageNumbers(1.0f);
  EXPECT_FLOAT_EQ(n->transform.m[12], 5.0f);
  EXPECT_FLOAT_EQ(n->transform.m[14], 8.5f);
}

}  // namespace
