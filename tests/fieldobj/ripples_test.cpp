#include "fieldobj/ripples.h"

#include <gtest/gtest.h>

#include <string>

#include "hal/crt_rand.h"
#include "support/capture.h"
#include "support/hud_world.h"

namespace {

struct Ripples : testing::Test {
  HudWorld hud;
  ~Ripples() override { hal::CrtRandOverride(nullptr, nullptr); }
  // Every rand() answers 0x4040: no draw is thrown away and the random unit is about 0.5, so
  // a ripple starts straight along its base direction.
  void MiddleRandom() {
    hal::CrtRandOverride([](void*) { return 0x4040; }, nullptr);
  }
};

// At step 1 a kind 4 ripple ages 2 a step: opaque up to elapsed 15, fading, ended at 30 in the
// 15th step; the purge takes it out of the pool.
TEST_F(Ripples, LivesFifteenSteps) {
  AddRipple(Vec4{500.0f, 500.0f, 0.0f, 0.0f}, 4);
  Ripple* r = RippleAt(0);
  ASSERT_NE(r, nullptr);
  for (int32_t step = 1; step <= 15; ++step) {
    UpdateRipples(1, 1.0f);
    EXPECT_FLOAT_EQ(r->elapsed, 2.0f * static_cast<float>(step));
    const float alpha = r->elapsed <= 15.0f ? 1.0f : (30.0f - r->elapsed) / 15.0f;
    EXPECT_NEAR(r->alpha, std::max(alpha, 0.0f), 1e-6f) << step;
    EXPECT_EQ(r->kind, step < 15 ? 4 : -1) << step;
  }
  UpdateRipples(0, 1.0f);  // the scene's key: no ripple carries it
  PurgeEndedHudObjects();
  EXPECT_EQ(RippleCount(), 0);
}

// The HUD's ripples drift away from the screen's middle; the wave-defence ones by their kind.
TEST_F(Ripples, DriftByPlaceAndKind) {
  MiddleRandom();
  struct Case {
    float x;
    int32_t kind;
    bool right;
  } cases[] = {{1000.0f, 4, true}, {900.0f, 4, false}, {1000.0f, 5, true}, {900.0f, 6, false},
               {1500.0f, 6, false}, {100.0f, 7, true}, {1500.0f, 7, true}};
  for (const Case& c : cases) {
    AddRipple(Vec4{c.x, 500.0f, 0.0f, 0.0f}, c.kind);
    Ripple* r = RippleAt(RippleCount() - 1);
    UpdateRipples(1, 1.0f);
    EXPECT_EQ(r->position.x > c.x, c.right) << c.x << " kind " << c.kind;
  }
}

// The 257th ripple in a frame adds nothing and logs nothing.
TEST_F(Ripples, TwoHundredFiftySeventhAddsNothingQuietly) {
  for (int32_t i = 0; i < kRippleCapacity; ++i) AddRipple(Vec4{0, 0, 0, 0}, 4);
  const std::string out = CaptureStdout([] { AddRipple(Vec4{0, 0, 0, 0}, 5); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(RippleCount(), kRippleCapacity);
}

// Drawn once stepped: a turned square on the UI sheet's ripple cell, the lower cell for kinds 5
// and 7, kind 7 tinted.
TEST_F(Ripples, DrawnOnTheirCells) {
  AddRipple(Vec4{300.0f, 300.0f, 0.0f, 0.0f}, 5);
  DrawRipples2D();
  EXPECT_TRUE(hud.canvas.ops.empty());
  AddRipple(Vec4{300.0f, 300.0f, 0.0f, 0.0f}, 7);
  UpdateRipples(1, 1.0f);
  DrawRipples2D();
  const auto rects = hud.canvas.Of('r');
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].texture, 3);
  EXPECT_FLOAT_EQ(rects[0].uv[1], 0.6953125f);
  EXPECT_EQ(rects[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(rects[1].colour, 0xFFFFAFAFu);
  EXPECT_FLOAT_EQ(rects[1].angle, RippleAt(1)->angle);
  const float e = 6.0f * RippleAt(1)->spread;
  EXPECT_NEAR(rects[1].rect[2] - rects[1].rect[0], 2.0f * e, 1e-4f);
}

// The orb pictures the boot hands over are kept; the reset forgets them.
TEST(HudOrbPictures, HeldUntilTheReset) {
  const int32_t ids[2] = {7, 9};
  SetHudOrbTextures(ids);
  EXPECT_EQ(HudOrbTextures()[1], 9);
  ResetFieldObjArea();
  EXPECT_EQ(HudOrbTextures()[0], -1);
}

}  // namespace
