#include "render/draw2d/tex_draw.h"

#include <cmath>

#include "draw2d_fixture.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/kernel/draw_command_internal.h"

namespace {

class TexDraw : public Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    slot_ = MakeTexture("sprite", 64, 32, std::vector<uint32_t>(64 * 32, Rgba(200, 100, 50)));
    ASSERT_GE(slot_, 0);
  }
  int32_t slot_ = -1;
};

TEST_F(TexDraw, SpriteAlphaAndDepthAreClamped) {
  struct Case {
    float alpha, depth;
    uint8_t alphaByte;
    float z;
  } cases[] = {{1.5f, 0.0f, 255, 0.0f}, {0.5f, -0.5f, 127, 0.0f}, {-1.0f, 2.0f, 0, 1.0f}, {1.0f, 0.5f, 255, 0.5f},
               // Out-of-range floats must not reach an integer conversion.
               {1e30f, 0.0f, 255, 0.0f}, {std::nanf(""), std::nanf(""), 0, 0.0f}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    Mark();
    ASSERT_EQ(DrawSprite2D(mgr(), slot_, 0, 0, 64, 32, 0, 0, 1, 1, c.depth, c.alpha, 0, 0x804020, 0), 1);
    const auto v = Staged<GpuTexVertex>();
    ASSERT_EQ(v.size(), 6u);  // one rectangle from two corners
    EXPECT_EQ(v[0].a, c.alphaByte);
    EXPECT_EQ(v[0].r, 0x80);
    EXPECT_EQ(v[0].g, 0x40);
    EXPECT_EQ(v[0].b, 0x20);
    EXPECT_NEAR(v[0].z, c.z, 1e-4f);
  }
  Close();
}

TEST_F(TexDraw, SpriteCornersTextureAndRotation) {
  Open();
  ASSERT_EQ(DrawSprite2D(mgr(), slot_, 960, 540, 1920, 1080, 0.25f, 0.5f, 0.75f, 1.0f, 0, 1, 0, 0xFFFFFF, 0), 1);
  auto v = Staged<GpuTexVertex>();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].u, 0.25f);
  EXPECT_FLOAT_EQ(v[0].v, 0.5f);
  EXPECT_FLOAT_EQ(v[2].u, 0.75f);
  EXPECT_FLOAT_EQ(v[2].v, 1.0f);
  EXPECT_FLOAT_EQ(v[2].x, 1.0f);
  EXPECT_FLOAT_EQ(v[2].y, -1.0f);

  // An angle of pi puts corner (x0, y0) onto (x1, y1): six vertices of a list.
  Mark();
  ASSERT_EQ(DrawSprite2D(mgr(), slot_, 0, 0, 960, 540, 0, 0, 1, 1, 0, 1, 3.14159265f, 0xFFFFFF, 0), 1);
  v = Staged<GpuTexVertex>();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(LastDraw()->primitive, 0);
  EXPECT_NEAR(v[0].x, 0.0f, 1e-5f);
  EXPECT_NEAR(v[0].y, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(v[0].u, 0.0f);
  EXPECT_NEAR(v[4].x, -1.0f, 1e-5f);
  EXPECT_NEAR(v[4].y, 1.0f, 1e-5f);

  // Snapped: 10.9 and -3.7 become 10 and -3.
  Mark();
  ASSERT_EQ(DrawSprite2DSnapped(mgr(), slot_, 10.9f, 0, -3.7f, 540, 0, 0, 1, 1, 0, 1, 0, 0xFFFFFF, 0), 1);
  v = Staged<GpuTexVertex>();
  EXPECT_FLOAT_EQ(v[0].x, 10.0f / 960.0f - 1.0f);
  EXPECT_FLOAT_EQ(v[1].x, -3.0f / 960.0f - 1.0f);
  Close();
}

TEST_F(TexDraw, TintBecomesTheColourOffset) {
  Open();
  ASSERT_EQ(DrawSprite2D(mgr(), slot_, 0, 0, 64, 32, 0, 0, 1, 1, 0, 1, 0, 0xFFFFFF, 0x80FF0033), 1);
  const auto constants = Payloads<ShaderConstantsPayload>(kCmdShaderConstants);
  ASSERT_FALSE(constants.empty());
  const auto* w = static_cast<const float*>(constants[0]->data);
  EXPECT_FLOAT_EQ(w[4], 1.0f * 0.003921569f * 255.0f);
  EXPECT_FLOAT_EQ(w[5], 0.0f);
  EXPECT_FLOAT_EQ(w[6], 0x33 * 0.003921569f);
  EXPECT_FLOAT_EQ(w[7], 0x80 * 0.003921569f);
  Close();
}

TEST_F(TexDraw, BadIdsAndTheGateAreRefusedWithTheirOwnMessages) {
  const TexturedVertex2D v[4] = {};
  Open();
  int32_t r = -1;
  EXPECT_EQ(CaptureStdout([&] { r = DrawSprite2D(mgr(), -1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0); }),
            "!Err! tex id hen\n");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(CaptureStdout([&] { r = DrawTexPrims(mgr(), -1, v, 1, 0, nullptr); }), "!Err! TexID hen\n");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(CaptureStdout([&] { r = DrawTex3D(mgr(), -2, nullptr, nullptr, nullptr, v, 3, 0, nullptr, nullptr,
                                              nullptr, 0); }),
            "!Err! TexID 変\n");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(CaptureStdout([&] { r = DrawTex3DShort(mgr(), -2, nullptr, nullptr, nullptr, v, 24, 3, 0); }),
            "!Err! TexID 変\n");
  EXPECT_TRUE(Recorded().empty());

  // A free slot is not refused.
  EXPECT_EQ(DrawTexPrims(mgr(), 3000, v, 1, kPrimTriangleList, nullptr), 1);
  Close();

  // Row started: "now drawing"; no row set: "set shitenai"; frame closed: "lock shitenai".
  ASSERT_EQ(MessagePump(kernel()), 1);
  SetState(kernel(), SS_DMA_SET, 0, 0);
  SetState(kernel(), SS_DMA_START, 0, 0);
  EXPECT_EQ(CaptureStdout([&] { r = DrawTexPrims(mgr(), slot_, v, 1, 0, nullptr); }), "!Err! now drawing\n\n");
  EXPECT_EQ(r, 0);
  SetState(kernel(), 34, 0, 0);
  EXPECT_EQ(CaptureStdout([&] { r = DrawTexPrims(mgr(), slot_, v, 1, 0, nullptr); }), "!Err! set shitenai\n\n");
  EXPECT_EQ(r, 0);
  EndFrame(kernel());
  EXPECT_EQ(CaptureStdout([&] { r = DrawColorRect(mgr(), 0, 0, 10, 10, 0xFF0000, 0, 0.5f); }),
            "!Err! lock shitenai\n\n");
  EXPECT_EQ(r, 1);
  EXPECT_EQ(DrawColorRect(mgr(), 0, 0, 10, 10, 0xFF0000, 0, 0.0f), 0);
}

// A draw refused the same way every frame (a screen drawing outside the frame, a bad slot)
// is logged the first time only; once a whole frame passes without it, it is logged again.
TEST_F(TexDraw, ARefusalRepeatedEachFrameIsLoggedOnce) {
  int32_t r = -1;
  auto frame = [&](bool refused) {
    std::string log;
    Open();
    if (refused) log += CaptureStdout([&] { r = DrawSprite2D(mgr(), -1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0); });
    EXPECT_EQ(DrawSprite2D(mgr(), slot_, 0, 0, 64, 32, 0, 0, 1, 1, 0, 1, 0, 0xFFFFFF, 0), 1);
    Close();
    if (refused) log += CaptureStdout([&] { r = DrawColorRect(mgr(), 0, 0, 10, 10, 0xFF0000, 0, 0.5f); });
    return log;
  };
  EXPECT_EQ(frame(true), "!Err! tex id hen\n!Err! lock shitenai\n\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(true), "") << i;
  EXPECT_EQ(r, 1);  // still refused: the rectangle is not drawn, only not logged
  EXPECT_EQ(frame(false), "");
  EXPECT_EQ(frame(false), "");
  EXPECT_EQ(frame(true), "!Err! tex id hen\n!Err! lock shitenai\n\n");
  // Another refusal is logged while the first is quiet.
  Open();
  SetState(kernel(), 34, 0, 0);
  EXPECT_EQ(CaptureStdout([&] { DrawColorRect(mgr(), 0, 0, 10, 10, 0xFF0000, 0, 0.5f); }), "!Err! set shitenai\n\n");
  EndFrame(kernel());
}

TEST_F(TexDraw, ColorRectIsAFourVertexStrip) {
  Open();
  EXPECT_EQ(DrawColorRect(mgr(), 0, 0, 10, 10, 0xFF0000, 0, 0.0f), 0);
  EXPECT_TRUE(Recorded().empty());
  ASSERT_EQ(DrawColorRect(mgr(), 0, 0, 960, 540, 0x112233, 0.0f, 2.0f), 1);
  EXPECT_EQ(LastDraw()->primitive, 1);
  const auto v = Staged<GpuColorVertex>();
  ASSERT_EQ(v.size(), 4u);
  const float xy[4][2] = {{-1, 1}, {0, 1}, {-1, 0}, {0, 0}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, xy[i][0]);
    EXPECT_FLOAT_EQ(v[i].y, xy[i][1]);
    EXPECT_EQ(v[i].r, 0x11);
    EXPECT_EQ(v[i].b, 0x33);
    EXPECT_EQ(v[i].a, 255);
  }
  Close();
}

TEST_F(TexDraw, QuadAndThreeDCallsReachTheirBatches) {
  Open();
  const TexturedVertex2DShort corners[4] = {{0, 0, 1, 2, 3, 4, 0, 0, 0xFFFF, 0},
                                            {64, 0, 1, 2, 3, 4, 960, 0, 0xFFFF, 0},
                                            {0, 32, 1, 2, 3, 4, 0, 540, 0xFFFF, 0},
                                            {64, 32, 1, 2, 3, 4, 960, 540, 0xFFFF, 0}};
  ASSERT_EQ(DrawTexQuad(mgr(), slot_, corners), 1);
  auto v = Staged<GpuTexVertex>();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(LastDraw()->primitive, 1);
  EXPECT_FLOAT_EQ(v[3].u, 1.0f);
  EXPECT_FLOAT_EQ(v[3].x, 0.0f);
  EXPECT_EQ(v[1].a, 4);

  Mark();
  float verts[3][6] = {};
  ASSERT_EQ(DrawTex3D(mgr(), slot_, nullptr, nullptr, nullptr, verts, 3, 0, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(LastDraw()->stride, 24);
  Mark();
  ASSERT_EQ(DrawTex3DShort(mgr(), slot_, nullptr, nullptr, nullptr, verts, 12, 3, 0), 1);
  EXPECT_EQ(LastDraw()->stride, 12);
  Close();
}

}  // namespace
