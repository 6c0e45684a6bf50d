#include "game/screen_fade.h"

#include "render/draw2d/prim_batch_internal.h"
#include "render/draw2d_fixture.h"
#include "render/kernel/draw_command_internal.h"

namespace {

class ScreenFadeTest : public Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    texture_ = MakeTexture("fadequad", 4, 4, std::vector<uint32_t>(16, Rgba(255, 255, 255)));
    ASSERT_GE(texture_, 0);
    InitScreenFade(&fade_, kernel(), texture_);
    fade_.colour[0] = 10;
    fade_.colour[1] = 20;
    fade_.colour[2] = 30;
    BindScreenFade(&fade_);
  }
  void TearDown() override {
    BindScreenFade(nullptr);
    SetScreenFadeHold(nullptr);
    Draw2DFixture::TearDown();
  }
  void Set(int32_t kind, float level, int32_t frames) {
    fade_.kind = kind;
    fade_.level = level;
    fade_.frames = frames;
  }
  // The quad the draw recorded; empty when nothing was drawn.
  std::vector<GpuTexVertex> Drawn() {
    Open();
    ScreenFadeDraw();
    std::vector<GpuTexVertex> v = Staged<GpuTexVertex>();
    Close();
    return v;
  }

  ScreenFade fade_{};
  int32_t texture_ = -1;
};

TEST_F(ScreenFadeTest, InitialisedRecordHasNoFade) {
  ScreenFade fade;
  fade.level = 3.0f;
  fade.kind = 7;
  InitScreenFade(&fade, kernel(), 5);
  EXPECT_EQ(fade.level, 0.0f);
  EXPECT_EQ(fade.frames, 0);
  EXPECT_EQ(fade.kind, 0);
  EXPECT_EQ(fade.texture, 5);
  EXPECT_EQ(fade.colour[0], 255);
  EXPECT_EQ(fade.colour[2], 255);
  EXPECT_EQ(fade.kernel, kernel());
  EXPECT_EQ(ScreenFadeState(), 0);
}

TEST_F(ScreenFadeTest, QuadAlphaAndColourByKind) {
  const struct {
    int32_t kind;
    float level;
    int32_t frames;
    int32_t alpha;  // -1: nothing drawn
    bool coloured;
  } cases[] = {
      {0, 5.0f, 11, 127, false},   // half way down
      {0, 0.0f, 11, -1, false},    // ended
      {0, 20.0f, 11, 255, false},  // coverage is capped at 1
      {1, 5.0f, 11, 127, true},
      {2, 10.0f, 11, 255, false},
      {2, 0.5f, 1, 255, false},    // fewer than two frames covers fully
      {3, 2.5f, 11, 63, true},
      {4, 5.0f, 11, -1, false},    // the renderer's cross-fade picture
      {5, 10.0f, 11, 127, false},  // half
      {6, 0.0f, 11, 127, false},   // held at level 0, still drawn
      {6, 10.0f, 11, 254, false},
      {7, 5.0f, 11, 63, false},
      {8, 5.0f, 11, 190, false},
      {9, 10.0f, 11, 127, true},
      {10, 0.0f, 11, 127, true},
      {10, -1.0f, 11, 127, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << c.level << " frames " << c.frames);
    Set(c.kind, c.level, c.frames);
    const auto v = Drawn();
    if (c.alpha < 0) {
      EXPECT_TRUE(v.empty());
      continue;
    }
    ASSERT_EQ(v.size(), 4u);
    for (const GpuTexVertex& p : v) {
      EXPECT_EQ(p.a, c.alpha);
      EXPECT_EQ(p.r, c.coloured ? 10 : 0);
      EXPECT_EQ(p.g, c.coloured ? 20 : 0);
      EXPECT_EQ(p.b, c.coloured ? 30 : 0);
    }
  }
}

TEST_F(ScreenFadeTest, QuadCoversTheWholeVirtualScreenAsOneStrip) {
  Set(2, 10.0f, 11);
  Open();
  for (const int32_t state : {0, 5, 7, 9}) SetState(kernel(), state, 1, 0);
  ScreenFadeDraw();
  // States 0, 9, 5 and 7 are off for the quad.
  for (const int32_t state : {0, 5, 7, 9}) {
    int32_t a = -1, b = -1;
    GetStateValue(kernel(), state, &a, &b);
    EXPECT_EQ(a, 0) << "state " << state;
  }
  const DrawPayload* draw = LastDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->primitive, kPrimTriangleStrip);
  const auto v = Staged<GpuTexVertex>();
  Close();
  ASSERT_EQ(v.size(), 4u);
  // Strip order (0, 1080), (0, 0), (1920, 1080), (1920, 0), in clip space.
  const float expected[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
  }
}

TEST_F(ScreenFadeTest, StartLevelsContinueTheRunningFade) {
  // Covering at once, then clearing from full cover.
  ScreenFadeOut(0, 0);
  EXPECT_EQ(fade_.kind, 2);
  EXPECT_EQ(fade_.frames, 2);
  EXPECT_EQ(fade_.level, 2.0f);
  EXPECT_TRUE(ScreenFadeCovered());
  EXPECT_EQ(Drawn().at(0).a, 255);
  ScreenFadeIn(1, 10);
  EXPECT_EQ(fade_.kind, 1);
  EXPECT_EQ(fade_.frames, 11);
  EXPECT_EQ(fade_.level, 10.0f);
  EXPECT_EQ(Drawn().at(0).a, 255);
  for (int32_t i = 0; i < 5; ++i) ScreenFadeUpdate(1.0f);
  // Half cleared: a fade-out now starts at half coverage.
  EXPECT_EQ(Drawn().at(0).a, 127);
  ScreenFadeOut(0, 10);
  EXPECT_EQ(fade_.kind, 2);
  EXPECT_EQ(fade_.frames, 11);
  EXPECT_FLOAT_EQ(fade_.level, 5.0f);
  EXPECT_EQ(Drawn().at(0).a, 127);
  EXPECT_FALSE(ScreenFadeCovered());
  // And back: from an up kind the clearing fade starts at n x (1 - level / frames).
  ScreenFadeIn(0, 10);
  EXPECT_FLOAT_EQ(fade_.level, 10.0f * (1.0f - 5.0f / 11.0f));
  ScreenFadeIn(0, 0);
  EXPECT_EQ(fade_.level, 0.0f);
  EXPECT_EQ(fade_.frames, 0);
  EXPECT_TRUE(Drawn().empty());

  const struct {
    int32_t kind;
    float level;
    int32_t frames;
    bool out;  // ScreenFadeOut, else ScreenFadeIn, with n = 10
    float start;
  } cases[] = {
      {0, 0.0f, 0, true, 0.0f},       // nothing running
      {4, 5.0f, 11, true, 0.0f},      // after the cross-fade
      {0, 0.0f, 0, false, 10.0f},     // no fade counts as ended: full cover
      {6, 0.0f, 11, false, 11.0f},    // a held half-dark counts as a down kind at its start
      {2, 3.0f, 0, false, 0.0f},      // up kind without frames
      {0, 3.0f, 0, false, 11.0f},     // down kind without frames
      {7, 5.5f, 11, false, 5.0f},     // half-dark up kind: n x q
      {5, 5.5f, 11, true, 5.5f},      // down kind: (n + 1) x level / frames
      {8, 5.5f, 11, true, 5.0f},      // up kind: n x level / frames
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << c.level << " out " << c.out);
    Set(c.kind, c.level, c.frames);
    if (c.out) ScreenFadeOut(1, 10); else ScreenFadeIn(1, 10);
    EXPECT_EQ(fade_.kind, c.out ? 3 : 1);
    EXPECT_EQ(fade_.frames, 11);
    EXPECT_FLOAT_EQ(fade_.level, c.start);
  }
}

TEST_F(ScreenFadeTest, UpdateEndsDownFadesAndCoversOneUpdateLate) {
  ScreenFadeIn(0, 2);
  EXPECT_EQ(ScreenFadeState(), 1);
  ScreenFadeUpdate(1.0f);
  EXPECT_EQ(fade_.level, 1.0f);
  ScreenFadeUpdate(1.5f);
  EXPECT_EQ(fade_.level, 0.0f);
  EXPECT_EQ(fade_.frames, 0);
  EXPECT_EQ(ScreenFadeState(), 0);

  // Kind 6 stays at level 0 with its frames, reported as no fade but still drawn.
  ScreenFadeIn(6, 1);
  ScreenFadeUpdate(5.0f);
  EXPECT_EQ(fade_.frames, 2);
  EXPECT_EQ(ScreenFadeState(), 0);
  EXPECT_EQ(Drawn().at(0).a, 127);

  ScreenFadeOut(1, 2);  // kind 3 over 2 frames
  const struct {
    float level;
    int32_t state;
    bool covered;
  } steps[] = {{1.0f, 4, false}, {2.0f, 4, false}, {2.999f, 4, false}, {3.0f, 0, true}, {3.0f, 0, true}};
  for (const auto& s : steps) {
    ScreenFadeUpdate(1.0f);
    EXPECT_FLOAT_EQ(fade_.level, s.level);
    EXPECT_EQ(ScreenFadeState(), s.state);
    EXPECT_EQ(ScreenFadeCovered(), s.covered);
  }

  const struct {
    int32_t kind, state;
  } states[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 5}, {9, 5}, {10, 5}};
  for (const auto& s : states) {
    Set(s.kind, 1.0f, 4);
    EXPECT_EQ(ScreenFadeState(), s.state) << s.kind;
  }
}

TEST_F(ScreenFadeTest, CrossFadeIsTheRenderersAndDrawsNoQuad) {
  ScreenCrossFade(8);
  EXPECT_EQ(fade_.kind, 4);
  EXPECT_EQ(fade_.frames, 9);
  EXPECT_EQ(fade_.level, 8.0f);
  EXPECT_EQ(kernel()->frame.crossFadeFrames, 8);
  EXPECT_EQ(ScreenFadeState(), 5);
  EXPECT_TRUE(Drawn().empty());
  ScreenFadeUpdate(8.0f);
  EXPECT_EQ(fade_.frames, 0);
  EXPECT_EQ(ScreenFadeState(), 0);
}

TEST_F(ScreenFadeTest, HeldSceneAndUnboundRecordLeaveTheFadeAlone) {
  ScreenFadeIn(0, 10);
  SetScreenFadeHold([] { return true; });
  ScreenFadeUpdate(4.0f);
  EXPECT_EQ(fade_.level, 10.0f);
  SetScreenFadeHold([] { return false; });
  ScreenFadeUpdate(4.0f);
  EXPECT_EQ(fade_.level, 6.0f);

  BindScreenFade(nullptr);
  ScreenFadeOut(0, 5);
  ScreenFadeIn(0, 5);
  ScreenFadeUpdate(1.0f);
  EXPECT_EQ(ScreenFadeState(), 0);
  EXPECT_FALSE(ScreenFadeCovered());
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(fade_.level, 6.0f);
  EXPECT_EQ(fade_.kind, 0);
}

}  // namespace
