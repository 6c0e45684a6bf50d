#include "field/autosave_indicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "libmisc/maths.h"

namespace {

AutosaveIndicator Shown(float phase, bool active) {
  AutosaveIndicator a;
  a.active = active ? 1 : 0;
  a.growTime = 30.0f;
  a.phase = phase;
  return a;
}

}  // namespace

// Grow time 15: the first five segments are up, the seventh is part way and the last four are
// still flat; shown, the icon stays up and the glyphs flip in a wave during phase 45-105.
TEST(AutosaveIndicator, SegmentHeightsFollowTheMode) {
  AutosaveIndicator growing;
  growing.active = 1;
  growing.growTime = 15.0f;
  for (int32_t i = 0; i <= 4; ++i) EXPECT_NEAR(AutosaveSegmentScale(growing, i), 1.0f, 1e-5f) << i;
  EXPECT_NEAR(AutosaveSegmentScale(growing, 6), 0.7071f, 1e-3f);
  for (int32_t i = 8; i <= 11; ++i) EXPECT_NEAR(AutosaveSegmentScale(growing, i), 0.0f, 1e-5f) << i;

  const AutosaveIndicator still = Shown(30.0f, true);
  for (int32_t i = 0; i < 12; ++i) EXPECT_NEAR(AutosaveSegmentScale(still, i), 1.0f, 1e-5f) << i;
  // Half-way through the wave (e = 0.5, 7.5 glyphs along): glyph 6 is half flipped (upside
  // down), glyph 11 not yet moved, the icon never flips.
  const AutosaveIndicator wave = Shown(75.0f, true);
  EXPECT_NEAR(AutosaveSegmentScale(wave, 0), 1.0f, 1e-5f);
  EXPECT_NEAR(AutosaveSegmentScale(wave, 6), -1.0f, 1e-3f);
  EXPECT_NEAR(AutosaveSegmentScale(wave, 11), 1.0f, 1e-5f);

  AutosaveIndicator shrinking = Shown(10.0f, false);
  shrinking.shrinkTime = 15.0f;
  EXPECT_NEAR(AutosaveSegmentScale(shrinking, 0), 0.0f, 1e-5f);
  EXPECT_NEAR(AutosaveSegmentScale(shrinking, 11), 1.0f, 1e-5f);
}

// The save ending during the wave waits for the wave to finish before the label folds; the label
// then folds in 30 frames and hides. Set active again while folding, it still hides first and
// then grows again.
TEST(AutosaveIndicator, StepsGrowWaitForTheWaveFoldAndHide) {
  AutosaveIndicator a;
  AutosaveIndicatorStep(&a, 1.0f);
  EXPECT_EQ(a.phase, 0.0f);  // hidden and inactive: nothing moves
  a.active = 1;
  for (int32_t i = 0; i < 31; ++i) AutosaveIndicatorStep(&a, 1.0f);
  EXPECT_EQ(a.growTime, 30.0f);
  EXPECT_EQ(a.phase, 31.0f);

  a.phase = 50.0f;
  a.active = 0;
  int32_t waited = 0;
  while (a.shrinkTime == 0.0f && waited < 200) {
    AutosaveIndicatorStep(&a, 1.0f);
    ++waited;
  }
  EXPECT_EQ(waited, 55);  // phase 105 is the first outside the wave
  EXPECT_FLOAT_EQ(a.phase, 105.0f);

  a.active = 1;  // too late: the fold goes on
  for (int32_t i = 0; i < 29; ++i) AutosaveIndicatorStep(&a, 1.0f);
  EXPECT_GT(a.shrinkTime, 29.0f);
  AutosaveIndicatorStep(&a, 1.0f);
  EXPECT_EQ(a.growTime, 0.0f);
  EXPECT_EQ(a.shrinkTime, 0.0f);
  EXPECT_EQ(a.phase, 0.0f);
  AutosaveIndicatorStep(&a, 1.0f);
  EXPECT_EQ(a.growTime, 1.0f);

  // The phase wraps at 120.
  AutosaveIndicator w = Shown(119.5f, true);
  AutosaveIndicatorStep(&w, 1.0f);
  EXPECT_FLOAT_EQ(w.phase, 0.5f);
}

// After a save that failed the label stays up for its hold, red, and then folds as usual.
TEST(AutosaveIndicator, AFailedSaveHoldsTheLabelRedThenFolds) {
  AutosaveIndicator a = Shown(10.0f, false);
  a.failedTime = kAutosaveFailedFrames;
  std::vector<TexturedVertex2D> v(kAutosaveStripVertices);
  for (int32_t i = 0; i < static_cast<int32_t>(kAutosaveFailedFrames) - 1; ++i) AutosaveIndicatorStep(&a, 1.0f);
  EXPECT_EQ(a.shrinkTime, 0.0f);
  ASSERT_EQ(BuildAutosaveStrip(a, 512.0f, 64.0f, v.data()), kAutosaveStripVertices);
  EXPECT_EQ(v[0].r, 255);
  EXPECT_EQ(v[0].g, 64);
  int32_t steps = 0;
  while (a.growTime > 0.0f && steps < 400) {
    AutosaveIndicatorStep(&a, 1.0f);
    ++steps;
  }
  EXPECT_LT(steps, 400);  // folded and hidden
  a.active = 1;
  AutosaveIndicatorStep(&a, 1.0f);
  ASSERT_EQ(BuildAutosaveStrip(a, 512.0f, 64.0f, v.data()), kAutosaveStripVertices);
  EXPECT_EQ(v[0].g, 255);  // a later save is white again
}

// One strip of twelve quads joined by repeated vertices; a flipped glyph swaps its rows so the
// quad keeps its winding, and its texture rows go with its corners.
TEST(AutosaveIndicator, OneStripOfTwelveQuads) {
  float ax = 0.0f, ay = 0.0f;
  HudAnchor(-186.0f, -60.0f, 1, 1, &ax, &ay);
  const AutosaveIndicator wave = Shown(75.0f, true);
  std::vector<TexturedVertex2D> v(kAutosaveStripVertices);
  ASSERT_EQ(BuildAutosaveStrip(wave, 512.0f, 64.0f, v.data()), kAutosaveStripVertices);
  // Quad k starts at 6k; its joins are the vertices before it.
  for (int32_t k = 1; k < 12; ++k) {
    const int32_t at = 6 * k;
    EXPECT_EQ(v[at - 2].x, v[at - 3].x) << k;
    EXPECT_EQ(v[at - 1].x, v[at].x) << k;
    EXPECT_EQ(v[at - 1].y, v[at].y) << k;
  }
  // Glyph 1 (left edge at the anchor, 32 wide, sheet columns 176-208) stands upright.
  const TexturedVertex2D* g1 = &v[6];
  EXPECT_FLOAT_EQ(g1[0].x, ax);
  EXPECT_FLOAT_EQ(g1[2].x, ax + 32.0f);
  EXPECT_FLOAT_EQ(g1[0].y, ay);
  EXPECT_FLOAT_EQ(g1[1].y, ay + 64.0f);
  EXPECT_FLOAT_EQ(g1[0].u, 176.0f / 512.0f);
  EXPECT_FLOAT_EQ(g1[1].v, 1.0f);
  // Glyph 6 is upside down: its corners keep the upright order on screen (top first), but the
  // top one carries the sheet's bottom row.
  const TexturedVertex2D* g6 = &v[36];
  EXPECT_LT(g6[0].y, g6[1].y);
  EXPECT_FLOAT_EQ(g6[0].v, 1.0f);
  EXPECT_FLOAT_EQ(g6[1].v, 0.0f);
  for (const TexturedVertex2D& p : v) EXPECT_EQ(p.a, 255);
}
