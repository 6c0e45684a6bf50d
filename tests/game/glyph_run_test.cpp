#include "game/glyph_run.h"

#include <gtest/gtest.h>

#include "render/draw2d/prim_batch.h"

#include <string>

namespace {

TEST(GlyphRun, AdvanceAndCornersFollowTheGlyphWidths) {
  const float size = 0.25f;
  GlyphRunDesc d;
  d.x = 100.0f;
  d.y = 50.0f;
  d.size = size;
  d.colour = 0x80102030u;
  d.text = "Ai";
  TexturedVertex2D v[8];
  int32_t n = -1;
  const float advance = BuildGlyphRun(d, v, 8, &n);
  const float wa = SmallFontGlyphOf('A').width * size * 2.4f;
  const float wi = SmallFontGlyphOf('i').width * size * 2.4f;
  ASSERT_EQ(n, 4);
  EXPECT_FLOAT_EQ(advance, wa + wi);
  EXPECT_FLOAT_EQ(v[0].x, 100.0f);
  EXPECT_FLOAT_EQ(v[1].x, 100.0f + wa);
  EXPECT_FLOAT_EQ(v[2].x, 100.0f + wa);
  EXPECT_FLOAT_EQ(v[1].y - v[0].y, size * 96.0f);
  EXPECT_EQ(v[0].r, 0x10);
  EXPECT_EQ(v[0].g, 0x20);
  EXPECT_EQ(v[0].b, 0x30);
  EXPECT_EQ(v[0].a, UnitToByte(128.0f / 255.0f));
  EXPECT_FLOAT_EQ(v[0].u, SmallFontGlyphOf('A').u0);
  EXPECT_FLOAT_EQ(v[1].v, SmallFontGlyphOf('A').v1);
}

TEST(GlyphRun, HighBytesAreSkippedAndArraysIndexByPosition) {
  const float offsets[4] = {0.0f, 9.0f, 3.0f, 0.0f};
  const float alphas[4] = {1.0f, 1.0f, 0.5f, 1.0f};
  GlyphRunDesc d;
  d.text = "\xE3\x80N";  // two bytes above 0x7F, then 'N'
  d.yOffsets = offsets;
  d.alphaScales = alphas;
  TexturedVertex2D v[8];
  int32_t n = 0;
  const float advance = BuildGlyphRun(d, v, 8, &n);
  ASSERT_EQ(n, 2);
  EXPECT_FLOAT_EQ(advance, SmallFontGlyphOf('N').width * 2.4f);
  EXPECT_FLOAT_EQ(v[0].y, 3.0f);                 // the offset of byte 2, not of glyph 0
  EXPECT_EQ(v[0].a, UnitToByte(0.5f));
  EXPECT_GT(v[0].u, SmallFontGlyphOf('N').u0);   // one texel in
  EXPECT_NEAR(v[0].u - SmallFontGlyphOf('N').u0, 1.0f / 1024.0f, 1e-7f);
}

TEST(GlyphRun, FullBufferStillCountsTheWholeAdvanceAndNullTextIsEmpty) {
  GlyphRunDesc d;
  d.text = "abc";
  TexturedVertex2D v[3];
  int32_t n = 0;
  const float advance = BuildGlyphRun(d, v, 3, &n);
  EXPECT_EQ(n, 2);
  float sum = 0.0f;
  for (char c : {'a', 'b', 'c'}) sum += SmallFontGlyphOf(static_cast<uint8_t>(c)).width * 2.4f;
  EXPECT_FLOAT_EQ(advance, sum);
  d.text = nullptr;
  EXPECT_EQ(BuildGlyphRun(d, v, 3, &n), 0.0f);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(DrawGlyphRun(nullptr, 0, d), 0.0f);
  // Long texts are queued in pieces but advance as one run.
  std::string longText(150, 'W');
  d.text = longText.c_str();
  EXPECT_FLOAT_EQ(DrawGlyphRun(nullptr, -1, d), 150 * SmallFontGlyphOf('W').width * 2.4f);
}

}  // namespace
