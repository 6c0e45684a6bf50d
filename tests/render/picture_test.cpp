// Frames drawn through the 2D calls and rasterised by the reference device, read back from
// the presented picture.
#include "hal/gpu.h"
#include "hal/image.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/ui_layout.h"
#include "support/temp_dir.h"
#include "draw2d_fixture.h"

namespace {

class PictureBase : public Draw2DFixture {
 protected:
  explicit PictureBase(uint32_t width) : Draw2DFixture(width, 1080), width_(width) {}
  void SetUp() override {
    Draw2DFixture::SetUp();
    // A 4 x 4 test card: each texel a different colour, the last row half transparent.
    std::vector<uint32_t> card(16);
    for (uint32_t i = 0; i < 16; ++i)
      card[i] = Rgba(static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 8),
                     i >= 12 ? 128 : 255);
    card_ = MakeTexture("card", 4, 4, card);
    ASSERT_GE(card_, 0);
  }
  uint32_t Texel(int32_t x, int32_t y) const {
    const uint32_t i = static_cast<uint32_t>(y * 4 + x);
    return Rgba(static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 8),
                i >= 12 ? 128 : 255);
  }
  // Opens a frame cleared to black with opaque, point-sampled, clamped drawing.
  void Begin() {
    Open();
    SetState(kernel(), kStateClear, static_cast<int32_t>(0xFF000000u), 0);
    SetState(kernel(), kStateBlend, 4, 0);
    SetState(kernel(), kStateFilter, 0, 0);
    SetState(kernel(), kStateAddressing, 2, 0);
  }
  int32_t card_ = -1;
  uint32_t width_;
};

class Picture : public PictureBase {
 protected:
  Picture() : PictureBase(1920) {}
};

// At two window widths: the right-anchored band keeps its distance from the right edge,
// while the whole picture stretches the virtual screen.
class PictureAnchor : public PictureBase, public testing::WithParamInterface<uint32_t> {
 protected:
  PictureAnchor() : PictureBase(GetParam()) {}
  int32_t RightBand(int32_t x) const { return x + static_cast<int32_t>(width_) - 1920; }
  int32_t Whole(int32_t x) const { return x * static_cast<int32_t>(width_) / 1920; }
};

TEST_F(Picture, SpriteEdgesLandOnWholePixels) {
  Begin();
  ASSERT_EQ(DrawSprite2D(mgr(), card_, 100, 100, 164, 164, 0, 0, 1, 1, 0, 1, 0, 0xFFFFFF, 0), 1);
  Close();
  const uint32_t opaque = 0x00FFFFFFu;
  EXPECT_EQ(At(100, 100), Texel(0, 0) & opaque);
  EXPECT_EQ(At(115, 115), Texel(0, 0) & opaque);
  EXPECT_EQ(At(116, 100), Texel(1, 0) & opaque);
  EXPECT_EQ(At(163, 100), Texel(3, 0) & opaque);
  EXPECT_EQ(At(100, 147), Texel(0, 2) & opaque);
  EXPECT_EQ(At(163, 163), Texel(3, 3) & opaque);  // opaque mode ignores the texel's alpha
  for (const auto& outside : {std::pair{99, 100}, {164, 100}, {100, 99}, {100, 164}, {164, 164}})
    EXPECT_EQ(At(outside.first, outside.second), 0u) << outside.first << "," << outside.second;
}

TEST_F(Picture, AlphaBlendingAndVertexColour) {
  Begin();
  DrawColorRect(mgr(), 0, 0, 200, 100, 0xFFFFFF, 0, 1.0f);  // white under the left half
  SetState(kernel(), kStateBlend, 0, 0);
  DrawColorRect(mgr(), 100, 0, 300, 100, 0xFF0000, 0, 0.5f);
  // The card's half-transparent bottom row over white, tinted by a green vertex colour.
  DrawColorRect(mgr(), 400, 0, 500, 100, 0xFFFFFF, 0, 1.0f);
  ASSERT_EQ(DrawSprite2D(mgr(), card_, 400, 0, 464, 64, 0, 0, 1, 1, 0, 1, 0, 0x00FF00, 0), 1);
  Close();
  auto near = [](uint32_t pixel, uint32_t expected) {
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t a = static_cast<int32_t>((pixel >> shift) & 0xFF), b = static_cast<int32_t>((expected >> shift) & 0xFF);
      if (a - b > 1 || b - a > 1) return false;
    }
    return true;
  };
  EXPECT_EQ(At(50, 50), Rgba(255, 255, 255) & 0xFFFFFF);
  EXPECT_TRUE(near(At(150, 50), Rgba(255, 128, 128))) << std::hex << At(150, 50);  // half red over white
  EXPECT_TRUE(near(At(250, 50), Rgba(127, 0, 0))) << std::hex << At(250, 50);      // half red over black
  // Texel (0, 0) is (0, 255, 0) opaque: green survives the green tint.
  EXPECT_EQ(At(400, 0), Rgba(0, 255, 0) & 0xFFFFFF);
  // Texel (1, 3) = index 13: (208, 47, 104) at alpha 128, tinted to (0, 47, 0), over white.
  EXPECT_TRUE(near(At(420, 60), Rgba(127, 151, 127))) << std::hex << At(420, 60);
  EXPECT_EQ(At(470, 60), Rgba(255, 255, 255) & 0xFFFFFF);
}

TEST_P(PictureAnchor, RightAnchoredBandFollowsTheWindowWidth) {
  Begin();
  UiLayoutSetViewport(GetUiLayout(), 1);
  DrawColorRect(mgr(), 1800, 10, 1900, 20, 0x00FF00, 0, 1.0f);
  UiLayoutSetViewport(GetUiLayout(), -1);
  DrawColorRect(mgr(), 10, 10, 20, 20, 0x0000FF, 0, 1.0f);
  Close();
  EXPECT_EQ(At(RightBand(1800), 10), Rgba(0, 255, 0) & 0xFFFFFF);
  EXPECT_EQ(At(RightBand(1899), 19), Rgba(0, 255, 0) & 0xFFFFFF);
  EXPECT_EQ(At(RightBand(1799), 10), 0u);
  EXPECT_EQ(At(RightBand(1900), 10), 0u);
  if (GetParam() != 1920) {
    EXPECT_EQ(At(1800, 10), 0u);
  }
  EXPECT_EQ(At(Whole(10) + 1, 10), Rgba(0, 0, 255) & 0xFFFFFF);
  EXPECT_EQ(At(Whole(20) - 1, 19), Rgba(0, 0, 255) & 0xFFFFFF);
  EXPECT_EQ(At(Whole(20) + 1, 15), 0u);

  // The presented picture saved as PNG reads back the same.
  TempDir dir("Picture");
  const std::string path = dir.path() + "/frame.png";
  ASSERT_EQ(kernel()->gpu.screen.swapChain->SaveBackBufferPng(path.c_str()), hal::gpu::kOk);
  hal::image::Picture png;
  ASSERT_EQ(hal::image::DecodePngFile(path.c_str(), 4096, &png), hal::image::Status::kOk);
  EXPECT_EQ(png.width, static_cast<int32_t>(GetParam()));
  EXPECT_EQ(png.argb[static_cast<size_t>(10) * png.width + RightBand(1850)] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(png.argb[static_cast<size_t>(15) * png.width + Whole(15)] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(Picture, RingGaugeAndFeatheredRectangleCoverTheirAreas) {
  Begin();
  SetState(kernel(), kStateBlend, 0, 0);
  const float red[3] = {1, 0, 0};
  DrawRingGauge(mgr(), 0.25f, 960, 540, 100, 200, red, red, 1.0f);
  DrawPrim2D(mgr(), 8, 100, 600, 200, 700, 20, 20, 0x0000FF, 1.0f);
  Close();
  EXPECT_EQ(At(960 + 10, 540 - 150), Rgba(255, 0, 0) & 0xFFFFFF);  // just right of the top
  EXPECT_EQ(At(960 + 150, 540 - 10), Rgba(255, 0, 0) & 0xFFFFFF);  // just above the right
  EXPECT_EQ(At(960 - 10, 540 - 150), 0u);                           // left of the top: not filled
  EXPECT_EQ(At(960 + 150, 540 + 10), 0u);
  EXPECT_EQ(At(960 + 10, 540 - 50), 0u);                            // inside the inner radius
  EXPECT_EQ(At(150, 650), Rgba(0, 0, 255) & 0xFFFFFF);
  const uint32_t fading = At(90, 650);                              // half-way through the feather
  EXPECT_GT(fading >> 16, 64u);
  EXPECT_LT(fading >> 16, 192u);
  EXPECT_EQ(At(79, 650), 0u);
}

INSTANTIATE_TEST_SUITE_P(Widths, PictureAnchor, testing::Values(1920u, 2560u));

}  // namespace
