// The movie frame drawn through its textures on the reference device: the strips it records
// and the picture they present.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "libmisc/filesystem.h"
#include "osk_media/movie_texture.h"
#include "osk_media/webm_player.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/draw2d_fixture.h"
#include "support/capture.h"
#include "support/fake_clock.h"
#include "support/test_media.h"

namespace {

class MovieStrips : public Draw2DFixture {
 protected:
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    Draw2DFixture::SetUp();
    WebmPlayer::Create(&movie_.player);
    movie_.player->clock = &clock_;
    ASSERT_EQ(OpenMovieTexture(&movie_, TestMedia("movie_video_only.webm").c_str(), mgr(), nullptr, false, 1.0f), 1);
  }
  void TearDown() override {
    // The textures go while the last frame may still use them: a warning only.
    CaptureStdout([&] { CloseMovieTexture(&movie_, nullptr); });
    Draw2DFixture::TearDown();
    FileSystemEnd();
  }
  const MovieFrame& Frame() const { return movie_.player->current; }

  FakeClock clock_;
  MovieTexture movie_;
};

// Strips 20 units wide from left to right, the last one cut at the right edge, u in proportion to
// x over the texture, v over its whole height; an empty rectangle uploads and draws nothing.
TEST_F(MovieStrips, TheRectangleIsDrawnInStripsTwentyUnitsWide) {
  struct Case {
    float left, top, right, bottom;
    size_t strips;
  } cases[] = {{0, 0, 1280, 720, 64}, {100, 50, 150, 80, 3}, {0, 0, 20, 10, 1}, {30, 0, 30, 100, 0},
               {0, 40, 100, 40, 0}, {50, 0, 10, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    Open();
    const int32_t before = movie_.shown;
    UpdateMovieTexture(&movie_, c.left, c.top, c.right, c.bottom);
    ASSERT_GE(movie_.shown, 0);
    EXPECT_NE(movie_.shown, before);  // the other texture of the pair each time
    if (c.strips == 0) {
      EXPECT_EQ(LastDraw(), nullptr);
      Close();
      continue;
    }
    const auto v = Staged<GpuTexVertex>();
    ASSERT_EQ(v.size(), 6 * c.strips);
    const float span = c.right - c.left;
    for (size_t s = 0; s < c.strips; ++s) {
      const GpuTexVertex& topLeft = v[6 * s];
      const GpuTexVertex& bottomRight = v[6 * s + 2];
      const float x0 = c.left + 20.0f * static_cast<float>(s);
      const float x1 = std::fmin(x0 + 20.0f, c.right);
      EXPECT_NEAR(topLeft.x, x0 / 960.0f - 1.0f, 1e-5f);
      EXPECT_NEAR(bottomRight.x, x1 / 960.0f - 1.0f, 1e-5f);
      EXPECT_NEAR(topLeft.y, 1.0f - c.top / 540.0f, 1e-5f);
      EXPECT_NEAR(bottomRight.y, 1.0f - c.bottom / 540.0f, 1e-5f);
      EXPECT_NEAR(topLeft.u, (x0 - c.left) / span, 1e-5f);
      EXPECT_NEAR(bottomRight.u, (x1 - c.left) / span, 1e-5f);
      EXPECT_FLOAT_EQ(topLeft.v, 0.0f);
      EXPECT_FLOAT_EQ(bottomRight.v, 1.0f);
      EXPECT_EQ(topLeft.r & topLeft.g & topLeft.b & topLeft.a, 255);
    }
    EXPECT_FLOAT_EQ(v[v.size() - 4].u, 1.0f);  // the last strip's right edge
    Close();
  }
}

// Drawn texel for pixel (the 320 x 180 screen shows the 1920 x 1080 layout), the picture on
// screen is the decoded frame; left of it and below it the screen stays clear.
TEST_F(MovieStrips, TheScreenShowsTheDecodedPicture) {
  Open();
  UpdateMovieTexture(&movie_, 0, 0, 6.0f * 64, 6.0f * 36);
  ASSERT_EQ(Frame().width, 64);
  ASSERT_EQ(Frame().height, 36);
  const std::vector<uint8_t> pixels = Frame().pixels;
  Close();
  int32_t wrong = 0, lit = 0;
  for (int32_t y = 0; y < 36; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * 64 + x) * 4];
      const uint32_t shown = At(x, y);
      const int32_t channels[3] = {static_cast<int32_t>(shown & 0xFF), static_cast<int32_t>((shown >> 8) & 0xFF),
                                   static_cast<int32_t>((shown >> 16) & 0xFF)};
      for (int32_t k = 0; k < 3; ++k) wrong += std::abs(channels[k] - p[k]) > 2 ? 1 : 0;
      lit += shown != 0 ? 1 : 0;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(lit, 64 * 36 / 2);  // the test picture is mostly colour, not a cleared screen
  EXPECT_EQ(At(100, 20), 0u);
  EXPECT_EQ(At(20, 100), 0u);
}

// Without textures, or before the first decoded frame, nothing is uploaded or drawn.
TEST_F(MovieStrips, NothingWithoutTextures) {
  CTexMgr* textures = movie_.textures;
  movie_.textures = nullptr;
  Open();
  UpdateMovieTexture(&movie_, 0, 0, 100, 100);
  EXPECT_EQ(movie_.shown, -1);
  EXPECT_EQ(LastDraw(), nullptr);
  Close();
  movie_.textures = textures;
}

}  // namespace
