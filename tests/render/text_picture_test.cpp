// A line of text rasterised by the reference device: glyph pixels land where the measurement
// says, and a clip rectangle's fade reaches alpha 0 at its edge.
#include "hal/gpu.h"
#include "render/kernel/render_state.h"
#include "font_fixture.h"

namespace {

class TextPicture : public FontFixture {
 protected:
  TextPicture() : FontFixture(1920, 1080) {}
  void SetUp() override {
    FontFixture::SetUp();
    font_ = Make();
    Start(font_);
  }
  // A frame cleared to black; alpha-blended, point-sampled, clamped drawing.
  void Begin() {
    Open();
    SetState(kernel(), kStateClear, static_cast<int32_t>(0xFF000000u), 0);
    SetState(kernel(), kStateBlend, 0, 0);
    SetState(kernel(), kStateFilter, 0, 0);
    SetState(kernel(), kStateAddressing, 2, 0);
  }
  FontRenderer* font_ = nullptr;
};

TEST_F(TextPicture, GlyphPixelsLandWhereTheMeasurementSays) {
  // At size 32 every glyph pixel is two screen pixels wide and tall.
  const float x = 200, y = 100, size = 32;
  Begin();
  const float advance = DrawFontText(font_, x, y, "AiA", 0xFFFFFF, 0, 1, size, 1, 0, nullptr);
  Close();
  EXPECT_FLOAT_EQ(advance, MeasureTextWidth(font_, "AiA", size, 1));
  // Column c of glyph row r (page row top + r) lies at x + 2c, y + 2 (top + r - 1).
  const float second = x + MeasureTextWidth(font_, "A", size, 1);   // pen at the 'i'
  const float third = x + MeasureTextWidth(font_, "Ai", size, 1);   // pen at the second 'A'
  struct Box {
    float left, top, right, bottom;  // the bitmap of a glyph in screen pixels
  } boxes[] = {
      {x + 2 * 1, y + 2 * 3, x + 2 * 7, y + 2 * 11},           // 'A': bearing 1, 6 wide, rows 4..11
      {second, y + 2 * 3, second + 2 * 2, y + 2 * 11},          // 'i': bearing 0, 2 wide
      {third + 2 * 1, y + 2 * 3, third + 2 * 7, y + 2 * 11},
  };
  const uint32_t white = 0x00FFFFFFu;
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.left);
    const auto l = static_cast<int32_t>(b.left), t = static_cast<int32_t>(b.top);
    const auto r = static_cast<int32_t>(b.right) - 1, d = static_cast<int32_t>(b.bottom) - 1;
    EXPECT_EQ(At(l, t), white);
    EXPECT_EQ(At(r, d), white);
    EXPECT_EQ(At((l + r) / 2, (t + d) / 2), white);
    EXPECT_EQ(At(l - 1, (t + d) / 2), 0u);
    EXPECT_EQ(At(r + 1, (t + d) / 2), 0u);
    EXPECT_EQ(At(l, t - 1), 0u);
    EXPECT_EQ(At(l, d + 1), 0u);
  }
  // Nothing beyond the advance.
  EXPECT_EQ(At(static_cast<int32_t>(x + advance) + 1, static_cast<int32_t>(y) + 10), 0u);
}

TEST_F(TextPicture, AFadedClipEdgeHasAlphaZero) {
  // A row of squares (10 wide each, rows 3..12) under a clip rectangle from x 300 with a
  // 10-pixel fade on the left and none on the right.
  const ClipFadeRect clip{300, 0, 340, 1080, 10, 0, 0, 0};
  Begin();
  DrawFontText(font_, 290, 200, "ZZZZZZ", 0xFFFFFF, 0, 1, 16, 1, 0, &clip);
  Close();
  const int32_t row = 200 + 5;
  auto red = [&](int32_t px) { return static_cast<int32_t>(At(px, row) & 0xFF); };
  EXPECT_EQ(At(299, row), 0u);         // left of the rectangle
  EXPECT_LE(red(300), 20);             // the edge: alpha 0, rising by 25.5 a pixel
  EXPECT_GT(red(305), 100);            // half-way through the fade
  EXPECT_LT(red(305), 160);
  EXPECT_GE(red(311), 250);            // full beyond the fade
  EXPECT_EQ(At(340, row), 0u);         // right of the rectangle
  EXPECT_LT(red(304), red(306));
}

}  // namespace
