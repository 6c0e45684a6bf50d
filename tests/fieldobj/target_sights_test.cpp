#include "fieldobj/target_sights.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture.h"
#include "support/hud_world.h"

namespace {

struct TargetSights : testing::Test {
  HudWorld hud;
  // One frame: the update, then the 2D pass.
  void Frame() {
    UpdateTargetSights(1.0f);
    DrawTargetSights(hud.scene.get());
  }
  static float Alpha(const char* name) {
    for (int32_t i = 0; i < TargetSightCount(); ++i)
      if (std::string(TargetSightAt(i)->name) == name) return TargetSightAt(i)->alpha;
    return -1.0f;
  }
};

// Refreshed every frame a sight reaches full alpha in ten calls and stays; without calls it is
// gone ten frames later.
TEST_F(TargetSights, FadeInOverTenRefreshesOutOverTenFrames) {
  const Vec4 at = HudWorld::At(960, 540);
  for (int32_t i = 1; i <= 12; ++i) {
    ASSERT_EQ(AddTargetSight("m00001", &at, 1.0f, 0, 0, 0.0f), 1);
    EXPECT_NEAR(Alpha("m00001"), std::min(0.1f * static_cast<float>(i), 1.0f), 1e-5f) << i;
    Frame();
  }
  for (int32_t i = 1; i <= 9; ++i) {
    Frame();
    EXPECT_EQ(TargetSightCount(), 1) << i;
  }
  // Ten steps of 0.1 leave a few float ulps; the eleventh takes it at the latest.
  Frame();
  EXPECT_LT(Alpha("m00001"), 1e-6f);
  Frame();
  EXPECT_EQ(TargetSightCount(), 0);
}

// A refresh while fading replays the intro only below alpha 0.5.
TEST_F(TargetSights, IntroReplaysOnlyBelowHalfAlpha) {
  struct Case {
    int32_t refreshes, fadeFrames;
    bool replays;
  } cases[] = {{10, 4, false}, {10, 6, true}, {8, 2, false}, {3, 1, true}};
  for (const Case& c : cases) {
    const Vec4 at = HudWorld::At(960, 540);
    for (int32_t i = 0; i < c.refreshes; ++i) {
      AddTargetSight("HSTG00000007", &at, 0.5f, 2, 2, 0.0f);
      Frame();
    }
    for (int32_t i = 0; i < c.fadeFrames; ++i) Frame();
    TargetSight* s = TargetSightAt(0);
    ASSERT_NE(s, nullptr);
    AddTargetSight("HSTG00000007", &at, 0.5f, 2, 2, 0.0f);
    EXPECT_EQ(s->introTime == 0.0f, c.replays) << c.refreshes << "/" << c.fadeFrames;
    const float refreshed = static_cast<float>(c.refreshes) * 0.1f;
    EXPECT_NEAR(s->alpha, c.replays ? 0.1f : refreshed - 0.1f * static_cast<float>(c.fadeFrames) + 0.1f, 1e-5f);
    RemoveTargetSight(s);
  }
}

// Names match on their first 63 characters; a refresh eases the point toward the new one.
TEST_F(TargetSights, NamesMatchOnSixtyThreeCharacters) {
  const std::string a = std::string(63, 'k') + "A", b = std::string(63, 'k') + "B";
  const Vec4 p{0, 0, 0, 0}, q{10, 0, 0, 0};
  AddTargetSight(a.c_str(), &p, 1.0f, 0, 0, 0.0f);
  AddTargetSight(b.c_str(), &q, 1.0f, 0, 0, 0.0f);
  EXPECT_EQ(TargetSightCount(), 1);
  EXPECT_FLOAT_EQ(TargetSightAt(0)->position.x, 6.0f);
  EXPECT_FLOAT_EQ(TargetSightAt(0)->alpha, 0.2f);
}

// The 33rd live name is refused with the pool's message.
TEST_F(TargetSights, ThirtyThirdNameIsRefused) {
  char name[16];
  for (int32_t i = 0; i < 32; ++i) {
    std::snprintf(name, sizeof name, "m%05d", i);
    ASSERT_EQ(AddTargetSight(name, nullptr, 1.0f, 0, 0, 0.0f), 1);
  }
  const std::string out = CaptureStdout([] { EXPECT_EQ(AddTargetSight("m00099", nullptr, 1.0f, 0, 0, 0.0f), 0); });
  EXPECT_NE(out.find("OverNum 33"), std::string::npos) << out;
}

// Kind 1 sights: 64 units inside the box is on screen (bar, centre, ring); 63 units inside the
// left edge is pinned there and drawn as the edge arrow with its dot and ring.
TEST_F(TargetSights, KindOneAtTheEdgeBecomesTheArrow) {
  const float left = 96.0f + 16.0f;  // the box edge for size 0.5
  struct Case {
    float inside;
    size_t rects, arrows;
    float firstX;
  } cases[] = {{64.0f, 3, 0, left + 64.0f}, {63.0f, 2, 1, left + 64.0f}};
  for (const Case& c : cases) {
    hud.canvas.ops.clear();
    const Vec4 at = HudWorld::At(left + c.inside, 540);
    AddTargetSight("HSTG00000001", &at, 0.5f, 1, 0, 0.0f);
    DrawTargetSights(hud.scene.get());
    EXPECT_EQ(hud.canvas.Of('r').size(), c.rects) << c.inside;
    EXPECT_EQ(hud.canvas.Of('t').size(), c.arrows) << c.inside;
    const TargetSight* s = TargetSightAt(0);
    EXPECT_FLOAT_EQ(s->screenX, c.inside >= 64.0f ? left + c.inside : left);
    // The bar on screen; pinned, the dot at the anchor 64 units back toward the centre.
    const auto r = hud.canvas.Of('r')[0];
    EXPECT_NEAR((r.rect[0] + r.rect[2]) / 2.0f, c.firstX, 1e-3f) << c.inside;
    RemoveTargetSight(TargetSightAt(0));
  }
}

// The reticle turns with the intro time; the interaction gauge splits its fill at the level:
// the coloured part above, dark grey below; the atlas cells are in texels of the UI sheet.
TEST_F(TargetSights, GaugeSplitsAtTheLevel) {
  const Vec4 at = HudWorld::At(500, 500);
  AddTargetSight("ifm00003", &at, 1.0f, 5, 0, 1.0f);
  DrawTargetSights(hud.scene.get());
  ASSERT_EQ(hud.canvas.Of('t').size(), 1u);
  const auto rects = hud.canvas.Of('r');
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_FLOAT_EQ(rects[0].uv[0], 640.0f / 1024.0f);
  EXPECT_FLOAT_EQ(rects[0].rect[1], 514.4f);
  // Level 0.875: the split at 18 + 28.8 x 0.875 below the point, the cell row 96 + 21.
  EXPECT_NEAR(rects[1].rect[3], 500.0f + 18.0f + 25.2f, 1e-3f);
  EXPECT_NEAR(rects[1].uv[3], 117.0f / 1024.0f, 1e-6f);
  EXPECT_EQ(rects[1].colour, 0xFFFFFFFFu);
  EXPECT_EQ(rects[2].colour, 0xFF3F3F3Fu);
  EXPECT_FLOAT_EQ(rects[2].rect[3], 546.8f);
}

// Without the UI sheet nothing is drawn, and the sight still fades.
TEST_F(TargetSights, NoSheetDrawsNothing) {
  hud.scene->ui.widgetTexture = -1;
  AddTargetSight("deathatk", nullptr, 1.0f, 11, 0, 0.0f);
  for (int32_t i = 0; i < 2; ++i) Frame();
  EXPECT_TRUE(hud.canvas.ops.empty());
  EXPECT_EQ(TargetSightCount(), 0);
}

}  // namespace
