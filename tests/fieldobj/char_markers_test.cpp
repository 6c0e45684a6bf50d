#include "fieldobj/char_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "field/field_map.h"
#include "fieldobj/hud_objects.h"
#include "support/hud_world.h"

namespace {

struct CharMarkers : testing::Test {
  HudWorld hud;
  CharMarkerTable& table = hud.scene->markers;
  // The camera 10 units from its target, looking along +y.
  MarkerCamera camera{{0, -10, 0, 1}, {0, 0, 0, 1}, 10.0f};
  static bool Project(const Vec4& world, float* sx, float* sy) {
    *sx = 960.0f + world.x * 100.0f;
    *sy = 540.0f - world.z * 100.0f;
    return true;
  }
  void Step(float dt = 1.0f) { UpdateCharMarkers(&table, dt, camera, Project); }
  int32_t Used() const {
    int32_t n = 0;
    for (const CharMarker& m : table.entries) n += m.kind != 0;
    return n;
  }
};

// At step 1 the alpha runs 0, 0.2 .. 0.8, holds 1 for six steps, then 0.9 down to 0.1; the
// 21st step frees the entry. The jitter jumps up over five steps and falls back over five.
TEST_F(CharMarkers, AlphaAndJitterTimeline) {
  SetCharMarker(&table, 8, 25, 0, 0, 0, 1.0f, nullptr, nullptr);
  const float alphas[20] = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1, 1, 1, 1, 1, 1, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f,
                            0.2f, 0.1f};
  const float jitter[20] = {-3.3333335f, -6.0f, -8.0f, -9.333334f, -10.0f, -10.0f, -9.333334f, -8.0f, -6.0f,
                            -3.3333335f, -3.3333335f};
  for (int32_t i = 0; i < 20; ++i) {
    Step();
    const CharMarker& m = table.entries[0];
    EXPECT_NEAR(m.alpha, alphas[i], 1e-5f) << i;
    if (i < 11) { EXPECT_NEAR(m.jitterY, jitter[i], 1e-4f) << i; }
  }
  EXPECT_FLOAT_EQ(table.entries[0].green, 1.0f);
  EXPECT_FLOAT_EQ(table.entries[0].red, 0.0f);
  Step();
  EXPECT_EQ(table.entries[0].kind, 0);
}

// x below -50000 (or not a number) is refused; -50000 is taken; the 129th marker changes nothing.
TEST_F(CharMarkers, RefusedPointsAndAFullTable) {
  SetCharMarker(&table, 8, 1, -60000.0f, 0, 0, 1.0f, nullptr, nullptr);
  SetCharMarker(&table, 8, 1, std::numeric_limits<float>::quiet_NaN(), 0, 0, 1.0f, nullptr, nullptr);
  EXPECT_EQ(Used(), 0);
  SetCharMarker(&table, 8, 1, -50000.0f, 0, 0, 1.0f, nullptr, nullptr);
  EXPECT_EQ(Used(), 1);
  for (int32_t i = 1; i < kCharMarkers; ++i) SetCharMarker(&table, 9, i, 0, 0, 0, 1.0f, nullptr, nullptr);
  EXPECT_EQ(Used(), kCharMarkers);
  CharMarker before = table.entries[127];
  SetCharMarker(&table, 10, 999, 0, 0, 0, 1.0f, nullptr, nullptr);
  EXPECT_EQ(table.entries[127].value, before.value);
  EXPECT_EQ(Used(), kCharMarkers);
}

// The first marker of an owner sits on its point; a second one of the same owner is displaced
// by a jitter of -12 to below 36 on each axis.
TEST_F(CharMarkers, SecondMarkerOfAnOwnerIsDisplaced) {
  int owner = 0;
  SetCharMarker(&table, 9, 5, 0, 0, 0, 1.0f, nullptr, &owner);
  SetCharMarker(&table, 9, 6, 0, 0, 0, 1.0f, nullptr, &owner);
  EXPECT_EQ(table.entries[0].jitterX, 0.0f);
  EXPECT_EQ(table.entries[0].jitterY, 0.0f);
  const CharMarker& second = table.entries[1];
  EXPECT_TRUE(second.jitterX != 0.0f || second.jitterY != 0.0f);
  for (float j : {second.jitterX, second.jitterY}) {
    EXPECT_GE(j, -12.0f);
    EXPECT_LT(j, 36.0f);
  }
}

// The depth factor of an anchored marker is measured from the point it is drawn at (anchor plus
// offset), the same as for that world point without an anchor.
TEST_F(CharMarkers, AnchoredDepthComesFromTheDrawnPoint) {
  const Vec4 anchor{0.0f, 30.0f, 0.0f, 1.0f};
  SetCharMarker(&table, 8, 1, 0, 0, 3, 1.0f, &anchor, nullptr);
  SetCharMarker(&table, 8, 1, 0, 30, 3, 1.0f, nullptr, nullptr);
  SetCharMarker(&table, 8, 1, 0, 0, 3, 1.0f, nullptr, nullptr);
  Step();
  EXPECT_FLOAT_EQ(table.entries[0].depthFactor, table.entries[1].depthFactor);
  EXPECT_NEAR(table.entries[0].depthFactor, 10.0f / 38.0f < 0.5f ? 0.5f : 10.0f / 38.0f, 1e-6f);
  // Near the target: a depth of 10 is within the band and keeps the size.
  EXPECT_FLOAT_EQ(table.entries[2].depthFactor, 1.0f);
}

// A marker whose anchor's character goes before the first projection is projected from the
// anchor's last position.
TEST_F(CharMarkers, DetachedBeforeProjectionUsesTheLastAnchorPosition) {
  int owner = 0;
  const Vec4 anchor{2.0f, 0.0f, 1.0f, 1.0f};
  SetCharMarker(&table, 8, 1, 0, 0, 3, 1.0f, &anchor, &owner);
  DetachCharMarkers(&table, &owner);
  EXPECT_EQ(table.entries[0].anchor, nullptr);
  Step();
  EXPECT_FLOAT_EQ(table.entries[0].screenX, 960.0f + 200.0f);
  EXPECT_FLOAT_EQ(table.entries[0].screenY, 540.0f - 400.0f);
}

// The digits are drawn right to left and centred on the shown point, each its glyph cell.
TEST_F(CharMarkers, NumberDrawnRightToLeftCentred) {
  SetCharMarker(&table, 8, 307, 0, 0, 0, 1.0f, nullptr, nullptr);
  for (int32_t i = 0; i < 6; ++i) Step();
  DrawCharMarkers(&table, 3, 1.0f, 0xFFFFFF);
  const auto rects = hud.canvas.Of('r');
  ASSERT_EQ(rects.size(), 3u);
  const CharMarker& m = table.entries[0];
  const float s = 44.0f * m.depthFactor;
  const int32_t digits[3] = {7, 0, 3};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(rects[i].rect[0], m.shownX + 1.5f * s - static_cast<float>(i + 1) * s, 1e-3f);
    EXPECT_NEAR(rects[i].uv[0], 0.296875f + static_cast<float>(digits[i]) * 0.0703125f + 0.5f / 1024.0f, 1e-6f);
    EXPECT_EQ(rects[i].colour, 0xFF00FF00u);
  }
  EXPECT_FLOAT_EQ(rects[0].alpha, 1.0f);
}

// The HUD fade the field tick raises (0.05 a tick toward 1) and the scene's HUD tint reach the
// numbers: alpha = HUD alpha x the marker's, colour = the tint x the marker's colour.
TEST_F(CharMarkers, NumbersTakeTheScenesHudFadeAndTint) {
  ASSERT_TRUE(FieldSceneAttach(hud.scene.get(), hud.world.game));
  FieldScene* field = SceneField(hud.scene.get());
  EXPECT_EQ(HudSubAlpha(hud.scene.get()), 0.0f);  // a new scene's HUD fades in
  EXPECT_EQ(HudSubTint(hud.scene.get()), 0xFFFFFFu);
  for (int32_t i = 0; i < 10; ++i) HudFadeStep(hud.scene.get(), 1.0f);
  EXPECT_NEAR(HudSubAlpha(hud.scene.get()), 0.5f, 1e-6f);
  for (int32_t i = 0; i < 30; ++i) HudFadeStep(hud.scene.get(), 1.0f);
  EXPECT_EQ(HudSubAlpha(hud.scene.get()), 1.0f);
  field->frame.hudAlpha = 0.5f;
  field->frame.hudTint[0] = 200, field->frame.hudTint[1] = 64, field->frame.hudTint[2] = 255;

  SetCharMarker(&table, 9, 7, 0, 0, 0, 1.0f, nullptr, nullptr);  // magenta
  for (int32_t i = 0; i < 6; ++i) Step();
  DrawCharMarkers(&table, 3, HudSubAlpha(hud.scene.get()), HudSubTint(hud.scene.get()));
  ASSERT_EQ(hud.canvas.ops.size(), 1u);
  EXPECT_NEAR(hud.canvas.ops[0].alpha, 0.5f, 1e-6f);
  EXPECT_EQ(hud.canvas.ops[0].colour, 0xFFC800FFu);
  FieldSceneDetach(hud.scene.get());
}

}  // namespace
