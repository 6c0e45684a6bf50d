// The scene overlay's fade and scroll across frames, and how a new start or a stop carries a
// fade under way over to its new length.
#include "game/scene_overlay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/game_scene.h"

namespace scene_overlay_test {
namespace {

OverlayRecord Fresh() {
  OverlayRecord o{};
  o.speeds[0] = 1.0f / 240.0f;
  o.speeds[1] = 1.0f / 136.0f;
  return o;
}

TEST(SceneOverlay, FadesInHoldsThenFadesOutAndClears) {
  OverlayRecord o = Fresh();
  StartOverlay(&o, 1, 4, 1, 0.25f, 0.5f, 8, false, false);
  EXPECT_EQ(o.kind, 1);
  EXPECT_EQ(o.placement, 1);
  EXPECT_EQ(o.period, 8);
  const float levels[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
  for (float want : levels) {
    UpdateOverlay(&o, 1.0f);
    EXPECT_FLOAT_EQ(o.level, want);
  }
  EXPECT_EQ(o.elapsed, 4.0f);  // held at the length
  // A completed fade-in fades out over the whole new length.
  StopOverlay(&o, 2);
  EXPECT_EQ(o.state, 1);
  EXPECT_EQ(o.elapsed, 2.0f);
  EXPECT_EQ(o.length, 2.0f);
  UpdateOverlay(&o, 1.0f);
  EXPECT_FLOAT_EQ(o.level, 1.0f);
  UpdateOverlay(&o, 1.0f);
  EXPECT_FLOAT_EQ(o.level, 0.5f);
  EXPECT_EQ(o.length, 0.0f);  // faded out: cleared
  UpdateOverlay(&o, 1.0f);
  EXPECT_EQ(o.level, 0.0f);
}

TEST(SceneOverlay, NewLengthsCarryTheFadeInProportion) {
  OverlayRecord o = Fresh();
  StartOverlay(&o, 0, 10, 0, 0.0f, 0.0f, 1, false, false);
  for (int32_t f = 0; f < 4; ++f) UpdateOverlay(&o, 1.0f);  // elapsed 4 of 10
  StartOverlay(&o, 2, 20, 0, 0.0f, 0.0f, 1, false, false);
  EXPECT_FLOAT_EQ(o.elapsed, 8.0f);
  EXPECT_EQ(o.kind, 2);
  StopOverlay(&o, 5);  // still fading in: 8 of 20 becomes 2 of 5
  EXPECT_FLOAT_EQ(o.elapsed, 2.0f);
  EXPECT_EQ(o.state, 1);
}

TEST(SceneOverlay, FadesOfNoFramesTakeOneAndNeverDivideByZero) {
  OverlayRecord o = Fresh();
  StopOverlay(&o, 3);  // nothing shown yet
  EXPECT_EQ(o.elapsed, 0.0f);
  StartOverlay(&o, 0, 0, 0, 0.0f, 0.0f, 1, false, false);
  EXPECT_EQ(o.length, 1.0f);
  UpdateOverlay(&o, 1.0f);
  UpdateOverlay(&o, 1.0f);
  EXPECT_FLOAT_EQ(o.level, 1.0f);
  StopOverlay(&o, -5);
  EXPECT_EQ(o.length, 1.0f);
  EXPECT_EQ(o.elapsed, 1.0f);
  for (int32_t f = 0; f < 3; ++f) {
    UpdateOverlay(&o, 1.0f);
    EXPECT_FALSE(std::isnan(o.level));
  }
  EXPECT_EQ(o.level, 0.0f);
}

TEST(SceneOverlay, ScrollWrapsAndTheVerticalSwitchHoldsItAtZero) {
  OverlayRecord o = Fresh();
  StartOverlay(&o, 0, 1, 0, 0.375f, 0.25f, 1, false, false);
  for (int32_t f = 0; f < 3; ++f) UpdateOverlay(&o, 1.0f);
  EXPECT_FLOAT_EQ(o.scroll[0], 0.125f);  // 1.125 wrapped
  EXPECT_FLOAT_EQ(o.scroll[1], 0.75f);
  StartOverlay(&o, 0, 1, 0, 0.375f, 0.25f, 1, false, true);
  UpdateOverlay(&o, 1.0f);
  EXPECT_FLOAT_EQ(o.scroll[0], 0.5f);
  EXPECT_EQ(o.scroll[1], 0.0f);
}

}  // namespace
}  // namespace scene_overlay_test
