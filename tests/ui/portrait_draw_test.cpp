// The portraits' and comic panels' drawing as the 2D canvas sees it: the layers under, inside and
// above the panels, the clip to a panel's fill, opacities, the flash pass, the cross-fade, the
// blurred levels, and the panels' slide, fade and border points.
#include "ui/portrait_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "game/game_area_reset.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "platform/settings.h"
#include "render/render_area.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/kernel_harness.h"
#include "support/recording_canvas2d.h"
#include "ui/blurred_picture.h"
#include "ui/ui_area.h"

namespace portrait_draw_test {
namespace {

class PortraitDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    ResetGameArea();
    set_ = std::make_unique<PortraitSet>();
    komas_ = std::make_unique<KomaSet>();
  }
  void TearDown() override {
    for (int32_t n = 0; n < kPortraitCount; ++n) PortraitReleaseBlur(set_.get(), n);
    ResetFrontEndArea();
    ResetGameArea();
  }
  // A shown 100 x 100 portrait of texture `texture` at (x, y) on a layer, opaque white.
  Portrait& Show(int32_t n, int32_t texture, float x, float y, int32_t layer) {
    Portrait& p = set_->portraits[n];
    p.shown = 1;
    p.texture = texture;
    p.x = x;
    p.y = y;
    p.panel = layer;
    p.source[0] = p.source[1] = 0.0f;
    p.source[2] = p.source[3] = 100.0f;
    p.colour = 0xFFFFFFFFu;
    p.colour2 = 0xFF000000u;
    return p;
  }
  // An open square panel (0, 0)-(100, 100) with its counter at the end.
  KomaPanel& Panel(int32_t number, int32_t style) {
    KomaPanel& k = komas_->panels[number - 1];
    const float corners[8] = {0, 0, 100, 0, 100, 100, 0, 100};
    std::copy(corners, corners + 8, k.corners);
    k.colour = 0xFF000000u;
    k.colour2 = 0xFFFFFFFFu;
    k.style = style;
    k.length = k.timer = 20;
    return k;
  }
  static void Bounds(const RecordingCanvas2D::Op& op, float out[4]) {
    out[0] = out[1] = 1e9f;
    out[2] = out[3] = -1e9f;
    for (const TexturedVertex2D& v : op.vertices) {
      out[0] = std::min(out[0], v.x), out[1] = std::min(out[1], v.y);
      out[2] = std::max(out[2], v.x), out[3] = std::max(out[3], v.y);
    }
  }

  std::unique_ptr<PortraitSet> set_;
  std::unique_ptr<KomaSet> komas_;
};

// Layer 0 goes with the 3D pass; the 2D pass draws each open panel's fill, its portraits cut to
// the fill and its border, then the portraits above the panels.
TEST_F(PortraitDrawTest, LayersGoUnderInsideAndAboveThePanels) {
  Show(0, 10, 500, 500, 0);
  Show(1, 11, -50, -50, 3);   // half outside panel 3
  Show(2, 12, 700, 100, kPortraitNoPanel);
  Show(3, 13, 0, 0, 4);       // panel 4 is closed: not drawn
  Panel(3, 7);
  {
    RecordingCanvas2D canvas;
    KomaDraw(komas_.get(), set_.get(), true);
    const auto draws = canvas.Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].texture, 10);
  }
  RecordingCanvas2D canvas;
  KomaDraw(komas_.get(), set_.get(), false);
  const auto draws = canvas.Draws();
  ASSERT_EQ(draws.size(), 4u);
  // The fill: a four-point strip in the fill colour at the 5/8 curve of full opacity.
  EXPECT_EQ(draws[0].texture, -1);
  EXPECT_EQ(draws[0].type, kPrimTriangleStrip);
  EXPECT_EQ(draws[0].colour, (255u / 4 + 255u / 2 - 255u / 8) << 24 | 0xFFFFFFu);
  // The portrait inside, cut to (0, 0)-(50, 50), its texels cut with it (half a texel in).
  EXPECT_EQ(draws[1].texture, 11);
  float b[4];
  Bounds(draws[1], b);
  EXPECT_FLOAT_EQ(b[0], 0.0f);
  EXPECT_FLOAT_EQ(b[1], 0.0f);
  EXPECT_FLOAT_EQ(b[2], 50.0f);
  EXPECT_FLOAT_EQ(b[3], 50.0f);
  for (const TexturedVertex2D& v : draws[1].vertices) {
    EXPECT_NEAR(v.u, 0.5f + 99.0f * (v.x + 50.0f) / 100.0f, 1e-3f);
    EXPECT_NEAR(v.v, 0.5f + 99.0f * (v.y + 50.0f) / 100.0f, 1e-3f);
  }
  // The border: ten points, opaque black.
  EXPECT_EQ(draws[2].texture, -1);
  EXPECT_EQ(draws[2].vertices.size(), 10u);
  EXPECT_EQ(draws[2].colour, 0xFF000000u);
  // Above the panels.
  EXPECT_EQ(draws[3].texture, 12);
  Bounds(draws[3], b);
  EXPECT_FLOAT_EQ(b[0], 700.0f);
  EXPECT_FLOAT_EQ(b[3], 200.0f);
}

// A portrait that lies wholly inside a slanted panel is drawn whole.
TEST_F(PortraitDrawTest, APortraitInsideASlantedPanelIsNotCut) {
  KomaPanel& k = Panel(1, 7);
  const float corners[8] = {100, 280, 400, 290, 390, 570, 110, 560};
  std::copy(corners, corners + 8, k.corners);
  Portrait& p = Show(0, 40, 120, 300, 1);
  p.source[2] = p.source[3] = 256.0f;
  RecordingCanvas2D canvas;
  KomaDraw(komas_.get(), set_.get(), false);
  const auto portraits = canvas.Of('p');
  ASSERT_EQ(portraits.size(), 3u);
  float b[4];
  Bounds(portraits[1], b);
  EXPECT_FLOAT_EQ(b[0], 120.0f);
  EXPECT_FLOAT_EQ(b[1], 300.0f);
  EXPECT_FLOAT_EQ(b[2], 376.0f);
  EXPECT_FLOAT_EQ(b[3], 556.0f);
}

// Flags pick what a panel shows: without flag 2 the fill only bounds its portraits, without
// flag 1 there is no border, and flag 4 puts the fill on the 5/8 curve.
TEST_F(PortraitDrawTest, PanelFlagsPickFillBorderAndFillCurve) {
  const struct {
    int32_t style;
    bool fill, border;
    uint32_t fillAlpha;
  } cases[] = {
      {7, true, true, 255 / 4 + 255 / 2 - 255 / 8},
      {3, true, true, 255},
      {1, false, true, 0},
      {6, true, false, 255 / 4 + 255 / 2 - 255 / 8},
  };
  for (const auto& c : cases) {
    Panel(1, c.style);
    Show(0, 20, 10, 10, 1);
    RecordingCanvas2D canvas;
    KomaDraw(komas_.get(), set_.get(), false);
    const auto draws = canvas.Draws();
    size_t i = 0;
    if (c.fill) {
      ASSERT_GT(draws.size(), i);
      EXPECT_EQ(draws[i].texture, -1) << c.style;
      EXPECT_EQ(draws[i].colour >> 24, c.fillAlpha) << c.style;
      ++i;
    }
    ASSERT_GT(draws.size(), i);
    EXPECT_EQ(draws[i++].texture, 20) << c.style;
    EXPECT_EQ(draws.size(), i + (c.border ? 1 : 0)) << c.style;
  }
}

// Opacity from the tint's alpha, colour from its RGB; a flash colour adds a second, additive
// pass; a cross-fade draws the old picture fading out under the new one fading in.
TEST_F(PortraitDrawTest, OpacityFlashAndCrossFade) {
  Portrait& p = Show(0, 30, 0, 0, kPortraitNoPanel);
  p.colour = 0x80402010u;
  {
    RecordingCanvas2D canvas;
    PortraitDrawLayer(set_.get(), kPortraitNoPanel);
    const auto draws = canvas.Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].colour, 0x80402010u);
  }
  p.colour2 = 0xFF00FF00u;
  {
    RecordingCanvas2D canvas;
    PortraitDrawLayer(set_.get(), kPortraitNoPanel);
    const auto draws = canvas.Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].texture, 30);
    EXPECT_EQ(draws[1].colour, 0x8000FF00u);
    bool additive = false;
    for (const auto& op : canvas.ops) {
      if (op.kind == 'g' && op.state[0] == kStateBlend && op.state[1] == 1) additive = true;
      if (&op == &canvas.ops.back()) break;
    }
    EXPECT_TRUE(additive);
    EXPECT_EQ(canvas.Of('g').back().state[1], 0) << "the blend goes back after the flash";
  }
  p.colour = 0xFFFFFFFFu;
  p.colour2 = 0xFF000000u;
  p.previousTexture = 31;
  p.fadeLength = 30;
  const struct {
    int32_t left;
    float oldAlpha, newAlpha;
  } cases[] = {{30, 1.0f, 0.0f}, {15, 1.0f - std::pow(0.5f, 2.5f), 1.0f - std::pow(0.5f, 2.5f)}, {1, 1.0f - std::pow(29.0f / 30.0f, 2.5f), 1.0f - std::pow(1.0f / 30.0f, 2.5f)}};
  for (const auto& c : cases) {
    p.fadeCount = c.left;
    RecordingCanvas2D canvas;
    PortraitDrawLayer(set_.get(), kPortraitNoPanel);
    std::vector<float> alphas(40, -1.0f);
    for (const auto& op : canvas.Draws()) alphas[static_cast<size_t>(op.texture)] = static_cast<float>(op.colour >> 24) / 255.0f;
    EXPECT_NEAR(std::max(alphas[31], 0.0f), c.oldAlpha, 0.03f) << c.left;
    EXPECT_NEAR(std::max(alphas[30], 0.0f), c.newAlpha, 0.03f) << c.left;
  }
  // The change over, only the new picture.
  p.fadeCount = 0;
  RecordingCanvas2D canvas;
  PortraitDrawLayer(set_.get(), kPortraitNoPanel);
  ASSERT_EQ(canvas.Draws().size(), 1u);
  EXPECT_EQ(canvas.Draws()[0].texture, 30);
}

// The corners slide in by (1 - (k / 20)^0.65) of the distance and fade in; the outer border
// point of a square's first corner sits 3 units outside both its edges.
TEST_F(PortraitDrawTest, PanelSlideFadeAndBorderPoints) {
  KomaPanel& k = Panel(1, 7);
  k.openStyle[0] = 2;  // the border from the right
  k.openStyle[1] = 4;  // the fill from below
  k.openValues[0] = 200.0f;
  k.openValues[1] = 50.0f;
  for (int32_t tick : {0, 5, 10, 20}) {
    k.timer = tick;
    const KomaGeometry g = KomaPanelGeometry(k);
    const float away = 1.0f - std::pow(static_cast<float>(tick) / 20.0f, 0.65f);
    EXPECT_NEAR(g.border[0], 200.0f * away, 1e-3f) << tick;
    EXPECT_FLOAT_EQ(g.border[1], 0.0f);
    EXPECT_FLOAT_EQ(g.fill[0], 0.0f);
    EXPECT_NEAR(g.fill[5], 100.0f + 50.0f * away, 1e-3f) << tick;
  }
  k.openValues[0] = k.openValues[1] = 0.0f;
  const KomaGeometry g = KomaPanelGeometry(k);
  EXPECT_NEAR(g.strip[0], -3.0f, 1e-3f);
  EXPECT_NEAR(g.strip[1], -6.0f, 1e-3f);
  EXPECT_FLOAT_EQ(g.strip[2], 0.0f);  // the inner point is the corner
  EXPECT_FLOAT_EQ(g.strip[16], g.strip[0]);  // the strip closes on corner 0
  // A closed-up panel (all corners on one point) gives finite points.
  const float point[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  std::copy(point, point + 8, k.corners);
  for (float v : KomaPanelGeometry(k).strip) EXPECT_TRUE(std::isfinite(v));
  // Fading in: full opacity at the end of the opening.
  std::copy(std::begin(g.border), std::end(g.border), k.corners);
  k.style = 3;
  for (int32_t tick : {10, 20}) {
    k.timer = tick;
    RecordingCanvas2D canvas;
    KomaDraw(komas_.get(), set_.get(), false);
    ASSERT_FALSE(canvas.Draws().empty());
    EXPECT_EQ(canvas.Draws()[0].colour >> 24, static_cast<uint32_t>(tick * 255 / 20)) << tick;
  }
}

// On the reference device: a portrait's blurred copy comes from its texture, is rendered when
// dirty, and the draw blends the two levels around the blur amount. A texture that never loaded
// makes no copy.
TEST_F(PortraitDrawTest, BlurLevelsAndOpacities) {
  CaptureStdout([] { FileSystemStart(); });
  ResetRenderArea();
  GetSettings().anisotropic = 0;
  auto textures = std::make_unique<CTexMgr_Y>();
  {
    KernelHarness harness(KernelHarness::WithTexMgr(textures.get()));
    ASSERT_EQ(harness.Start(), 1);
    ASSERT_EQ(harness.Frame(0xFF000000u), 1);
    std::vector<uint8_t> colour(64 * 64 * 3, 200), alpha(colour.size(), 255);
    const int32_t slot = CreateTex(textures.get(), "face", 64, 64, colour.data(), alpha.data(), 0);
    ASSERT_GE(slot, 0);
    Portrait& p = Show(0, slot, 0, 0, kPortraitNoPanel);
    p.source[2] = p.source[3] = 64.0f;
    p.colour = 0xCCFFFFFFu;  // opacity 0.8
    p.blur = 0.5f;
    PortraitMakeBlur(textures.get(), set_.get(), 0);
    ASSERT_EQ(p.hasBlur, 1);
    ASSERT_EQ(p.blurDirty, 1);
    const BlurredPicture& picture = GetFrontEndArea().portraitBlurs[0];
    {
      RecordingCanvas2D canvas;
      PortraitDrawLayer(set_.get(), kPortraitNoPanel);
      EXPECT_EQ(p.blurDirty, 0);
      EXPECT_EQ(canvas.Of('s').size(), 10u) << "the two levels' five taps";
      const auto draws = canvas.Of('p');
      ASSERT_GE(draws.size(), 2u);
      const auto& low = draws[draws.size() - 2];
      const auto& high = draws.back();
      const float o = 0.8f, f = std::log2(1.5f);
      EXPECT_EQ(low.texture, picture.levelIds[0]);
      EXPECT_EQ(high.texture, picture.levelIds[1]);
      EXPECT_NEAR(static_cast<float>(low.colour >> 24) / 255.0f, (o - f * o) / (1.0f - f * o), 0.01f);
      EXPECT_NEAR(static_cast<float>(high.colour >> 24) / 255.0f, f * o, 0.01f);
      // Level 1's texels are half the picture's.
      float maxU = 0.0f;
      for (const TexturedVertex2D& v : high.vertices) maxU = std::max(maxU, v.u);
      EXPECT_FLOAT_EQ(maxU, 63.5f / 2.0f);
    }
    // Amounts of 3 and above draw the last level twice.
    p.blur = 5.0f;
    {
      RecordingCanvas2D canvas;
      PortraitDrawLayer(set_.get(), kPortraitNoPanel);
      const auto draws = canvas.Of('p');
      ASSERT_EQ(draws.size(), 2u);
      EXPECT_EQ(draws[0].texture, picture.levelIds[2]);
      EXPECT_EQ(draws[1].texture, picture.levelIds[2]);
    }
    PortraitReleaseBlur(set_.get(), 0);
    EXPECT_EQ(p.hasBlur, 0);
    EXPECT_EQ(picture.levels, -1);
    // No texture: no blurred copy, and the sharp draw is skipped too.
    p.texture = -1;
    PortraitMakeBlur(textures.get(), set_.get(), 0);
    EXPECT_EQ(p.hasBlur, 0);
    EXPECT_EQ(picture.levelIds, nullptr);
    harness.Stop();
  }
  FileSystemEnd();
}

}  // namespace
}  // namespace portrait_draw_test
