#include <cmath>

#include "draw2d_fixture.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/draw_command_internal.h"

namespace {

class Sprite2D : public Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    slot_ = MakeTexture("frame", 64, 64, std::vector<uint32_t>(64 * 64, Rgba(255, 255, 255)));
    ASSERT_GE(slot_, 0);
  }
  // Screen x and y of a staged clip-space vertex.
  static float Sx(float clipX) { return (clipX + 1.0f) * 960.0f; }
  static float Sy(float clipY) { return (1.0f - clipY) * 540.0f; }
  int32_t slot_ = -1;
};

TEST_F(Sprite2D, TexRectAddsHalfATexelAndGoesThroughTheCustomDraw) {
  Open();
  kernel()->settings.wireframe = 1;
  EXPECT_EQ(DrawTexRect(mgr(), slot_, 960, 540, 1920, 1080, 0.25f, 0.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0xFF808080,
                        0x00000000),
            0);
  EXPECT_EQ(kernel()->settings.wireframe, 1);
  const DrawPayload* draw = LastDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->wireframe, 0);
  EXPECT_EQ(draw->primitive, 1);
  const auto v = Staged<GpuTexVertex>();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[0].u, 0.25f + 1.0f / 128.0f);
  EXPECT_FLOAT_EQ(v[0].v, 0.5f + 1.0f / 128.0f);
  EXPECT_FLOAT_EQ(v[3].u, 1.0f + 1.0f / 128.0f);
  EXPECT_FLOAT_EQ(v[0].x, 0.0f);
  EXPECT_FLOAT_EQ(v[3].x, 1.0f);
  EXPECT_FLOAT_EQ(v[3].y, 1.0f);  // y grows downwards; the projection turns it
  EXPECT_EQ(v[0].a, 127);
  const auto constants = Payloads<ShaderConstantsPayload>(kCmdShaderConstants);
  ASSERT_GE(constants.size(), 2u);
  EXPECT_FLOAT_EQ(static_cast<const float*>(constants[0]->data)[32 + 5], -1.0f);
  EXPECT_FLOAT_EQ(static_cast<const float*>(constants[1]->data)[0], 128.0f / 255.0f);
  Mark();
  EXPECT_EQ(DrawTexRect(mgr(), -1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0), -1);
  EXPECT_TRUE(Recorded().empty());
  Close();
}

TEST_F(Sprite2D, ColourMultipliesTheCallersArrayInPlace) {
  Open();
  TexturedVertex2D v[2] = {{0, 0, 255, 200, 100, 255, 0, 0, 0xFFFF}, {64, 64, 255, 200, 100, 255, 64, 64, 0xFFFF}};
  ASSERT_EQ(DrawColorPrims(mgr(), slot_, v, 1, kPrimSpriteQuads, 0x80FFFFFF, 0), 1);
  EXPECT_EQ(v[0].a, 128);
  EXPECT_EQ(v[0].g, 200);
  ASSERT_EQ(DrawColorPrims(mgr(), slot_, v, 1, kPrimSpriteQuads, 0x80FFFFFF, 0), 1);
  EXPECT_EQ(v[0].a, 64);
  EXPECT_EQ(v[1].a, 64);
  EXPECT_EQ(DrawColorPrims(mgr(), slot_, v, 1, kPrimLineList, 0x00000000, 0), 0);
  EXPECT_EQ(v[0].a, 64);  // refused before the multiply

  ColorVertex2D c[4] = {{255, 255, 255, 255, 0, 0, 0xFFFF}, {255, 255, 255, 255, 10, 0, 0xFFFF},
                        {255, 255, 255, 255, 0, 10, 0xFFFF}, {255, 255, 255, 255, 10, 10, 0xFFFF}};
  ASSERT_EQ(DrawPrimList2D(mgr(), c, 2, kPrimLineList, 0xFF102030), 1);
  EXPECT_EQ(c[3].r, 0x10);
  EXPECT_EQ(c[3].b, 0x30);
  EXPECT_EQ(DrawPrimList2D(mgr(), c, 2, 5, 0), 0);
  Close();
}

TEST_F(Sprite2D, NarrowNineSliceKeepsWholeBorderPictures) {
  Open();
  SliceShape shape;
  // 20 pixels wide with 16-pixel borders; 64 high with 16-pixel borders; texture 0..48 x 0..48.
  SetNineSlice(mgr(), &shape, 0, 16, 4, 20, 0, 16, 48, 64, 0, 0, 48, 48);
  EXPECT_EQ(shape.kind, 1);
  ASSERT_EQ(DrawShape2D(mgr(), slot_, &shape, 1.0f, 1.0f), 1);
  const auto v = Staged<GpuTexVertex>();
  ASSERT_EQ(v.size(), 54u);  // nine rectangles
  // Columns of the top row: 0..10, 10..10, 10..20 on screen; 0..16, 16..32, 32..48 texels.
  const float cols[3][4] = {{0, 10, 0, 16}, {10, 10, 16, 32}, {10, 20, 32, 48}};
  for (int32_t piece = 0; piece < 3; ++piece) {
    const GpuTexVertex& tl = v[piece * 6];
    const GpuTexVertex& br = v[piece * 6 + 2];
    EXPECT_NEAR(Sx(tl.x), cols[piece][0], 1e-3f) << piece;
    EXPECT_NEAR(Sx(br.x), cols[piece][1], 1e-3f) << piece;
    EXPECT_NEAR(tl.u * 64.0f, cols[piece][2], 1e-3f) << piece;
    EXPECT_NEAR(br.u * 64.0f, cols[piece][3], 1e-3f) << piece;
  }
  // t = 10 / 16: the rows shrink with the columns.
  EXPECT_NEAR(Sy(v[2].y), 10.0f, 1e-3f);
  EXPECT_NEAR(v[2].v * 64.0f, 16.0f, 1e-3f);
  EXPECT_NEAR(Sy(v[6 * 6 + 0].y), 48.0f + 0.375f * 16.0f, 1e-3f);
  Close();
}

TEST_F(Sprite2D, ThreePieceShapesAlongEitherAxis) {
  struct Case {
    int32_t orientation;
    float screen[4], texels[4];
  } cases[] = {
      {0, {100, 110, 190, 200}, {0, 10, 54, 64}},   // columns in x
      {1, {0, 20, 30, 50}, {0, 20, 44, 64}},        // rows in y
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    SliceShape shape;
    shape.kind = 0;
    const float values[10] = {100, c.orientation ? 20.0f : 110.0f, c.orientation ? 30.0f : 190.0f, 200, 0, 50,
                              0, 64, 0, 64};
    std::copy(values, values + 10, shape.values);
    shape.orientation = c.orientation;
    Mark();
    ASSERT_EQ(DrawShape2D(mgr(), slot_, &shape, 2.0f, 1.0f), 1);
    const auto v = Staged<GpuTexVertex>();
    ASSERT_EQ(v.size(), 18u);
    for (int32_t piece = 0; piece < 3; ++piece) {
      const GpuTexVertex& tl = v[piece * 6];
      const GpuTexVertex& br = v[piece * 6 + 2];
      const float s0 = c.orientation ? Sy(tl.y) : Sx(tl.x), s1 = c.orientation ? Sy(br.y) : Sx(br.x);
      const float t0 = (c.orientation ? tl.v : tl.u) * 64.0f, t1 = (c.orientation ? br.v : br.u) * 64.0f;
      EXPECT_NEAR(s0, c.screen[piece], 1e-3f);
      EXPECT_NEAR(s1, c.screen[piece + 1], 1e-3f);
      EXPECT_NEAR(t0, c.texels[piece], 1e-3f);
      EXPECT_NEAR(t1, c.texels[piece + 1], 1e-3f);
      EXPECT_EQ(tl.a, 255);
    }
  }
  Close();
}

TEST_F(Sprite2D, FeatheredRectanglesChooseTheirStrips) {
  Open();
  DrawPrim2D(mgr(), 0, 100, 100, 200, 150, 8, 8, 0x102030, 0.5f);
  auto v = Staged<GpuColorVertex>();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(LastDraw()->primitive, 1);
  const float plain[4][2] = {{100, 150}, {100, 100}, {200, 150}, {200, 100}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(Sx(v[i].x), plain[i][0], 1e-3f);
    EXPECT_NEAR(Sy(v[i].y), plain[i][1], 1e-3f);
    EXPECT_EQ(v[i].a, 127);
    EXPECT_EQ(v[i].r, 0x10);
  }
  Mark();
  DrawPrim2D(mgr(), 8, 100, 100, 200, 150, 8, 8, 0xFFFFFF, 1.0f);
  v = Staged<GpuColorVertex>();
  ASSERT_EQ(v.size(), 31u);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const GpuColorVertex& p : v) {
    const float x = Sx(p.x), y = Sy(p.y);
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    const bool inner = x >= 100 - 1e-3f && x <= 200 + 1e-3f && y >= 100 - 1e-3f && y <= 150 + 1e-3f;
    EXPECT_EQ(p.a, inner ? 255 : 0);
  }
  EXPECT_NEAR(minX, 92, 1e-3f);
  EXPECT_NEAR(maxX, 208, 1e-3f);
  EXPECT_NEAR(minY, 92, 1e-3f);
  EXPECT_NEAR(maxY, 158, 1e-3f);
  // Point 0 (the second strip vertex) is the cut corner.
  EXPECT_NEAR(Sx(v[1].x), 100 - 0.7071f * 8, 1e-3f);
  EXPECT_NEAR(Sy(v[1].y), 100 - 0.7071f * 8, 1e-3f);
  Mark();
  DrawPrim2D(mgr(), 9, 100, 100, 200, 150, 8, 8, 0xFFFFFF, 1.0f);
  EXPECT_EQ(LastDraw(), nullptr);
  Close();
}

TEST_F(Sprite2D, RingGaugeRunsClockwiseFromTheTop) {
  const float end[3] = {1, 0, 0}, start[3] = {0, 0, 1};
  Open();
  DrawRingGauge(mgr(), 0.5f, 960, 540, 100, 200, end, start, 1.0f);
  auto v = Staged<GpuColorVertex>();
  ASSERT_EQ(v.size(), 20u);
  EXPECT_NEAR(Sx(v[0].x), 960, 1e-3f);
  EXPECT_NEAR(Sy(v[0].y), 440, 1e-3f);
  EXPECT_NEAR(Sy(v[1].y), 340, 1e-3f);
  EXPECT_NEAR(Sx(v[8].x), 1060, 1e-2f);  // step 4: straight right
  EXPECT_NEAR(Sy(v[8].y), 540, 1e-2f);
  EXPECT_NEAR(Sy(v[16].y), 640, 1e-2f);  // step 8: straight down
  EXPECT_EQ(v[0].b, 255);
  EXPECT_EQ(v[0].r, 0);
  EXPECT_EQ(v[16].r, 255);
  EXPECT_NEAR(Sy(v[18].y), 640, 1e-2f);  // the closing pair at the fill
  EXPECT_EQ(v[19].r, 255);

  Mark();
  DrawRingGauge(mgr(), 0.03f, 960, 540, 100, 200, end, start, 1.0f);
  v = Staged<GpuColorVertex>();
  ASSERT_EQ(v.size(), 4u);
  const float a = 0.03f * 2.0f * 3.14159265f;
  EXPECT_NEAR(Sx(v[2].x), 960 + 100 * std::sin(a), 1e-2f);
  EXPECT_NEAR(Sy(v[3].y), 540 - 200 * std::cos(a), 1e-2f);
  Close();
}

}  // namespace
