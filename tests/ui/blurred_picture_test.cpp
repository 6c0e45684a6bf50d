// The blurred picture: its levels' targets, the five-tap build and the two-level draw as the
// 2D canvas sees them, its release, the refused sources, and on the reference device the
// blurred pixels of a test pattern.
#include "ui/blurred_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "hal/gpu.h"
#include "libmisc/filesystem.h"
#include "party/canvas2d.h"
#include "platform/settings.h"
#include "render/render_area.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "support/capture.h"
#include "support/deferred_releases.h"
#include "support/kernel_harness.h"
#include "support/recording_canvas2d.h"
#include "ui/ui_area.h"

namespace blurred_picture_test {
namespace {

// A reference-device kernel with a 64 x 32 source picture: its left half white, right half black.
class BlurredPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ResetRenderArea();
    GetSettings().anisotropic = 0;
    harness_ = std::make_unique<KernelHarness>(KernelHarness::WithTexMgr(textures_.get()));
    ASSERT_EQ(harness_->Start(), 1);
    ASSERT_EQ(harness_->Frame(0xFF000000u), 1);
    // Colour and alpha planes of three bytes a texel.
    std::vector<uint8_t> colour(64 * 32 * 3, 0), alpha(64 * 32 * 3, 255);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        for (int c = 0; c < 3; ++c) colour[(y * 64 + x) * 3 + c] = 255;
    source_ = CreateTex(textures(), "pattern", 64, 32, colour.data(), alpha.data(), 0);
    ASSERT_GE(source_, 0);
  }
  void TearDown() override {
    harness_->Stop();
    harness_.reset();
    FileSystemEnd();
  }
  CTexMgr* textures() { return textures_.get(); }

  std::unique_ptr<CTexMgr_Y> textures_ = std::make_unique<CTexMgr_Y>();
  std::unique_ptr<KernelHarness> harness_;
  int32_t source_ = -1;
};

TEST_F(BlurredPictureTest, LevelsAreHalfSizeTargetsNamedOnceEach) {
  BlurredPicture a, b;
  BlurredPictureCreate(&a, textures(), source_);
  ASSERT_EQ(a.levels, 3);
  EXPECT_EQ(a.levelIds[0], source_);
  EXPECT_EQ(a.width, 64);
  EXPECT_EQ(a.height, 32);
  ASSERT_NE(a.targets[1], nullptr);
  ASSERT_NE(a.targets[2], nullptr);
  EXPECT_EQ(a.targets[0], nullptr);
  EXPECT_EQ(FindTexByName(textures(), "__bl01", 0), a.levelIds[1]);
  EXPECT_EQ(FindTexByName(textures(), "__bl02", 0), a.levelIds[2]);
  // A second picture coexists: its targets get generated names.
  BlurredPictureCreate(&b, textures(), source_);
  ASSERT_EQ(b.levels, 3);
  EXPECT_NE(b.levelIds[1], a.levelIds[1]);
  EXPECT_NE(b.levelIds[2], a.levelIds[2]);
  EXPECT_EQ(std::string(textures()->names[b.levelIds[1]]).rfind("urtg", 0), 0u);
  // Not built: no level is handed out yet.
  EXPECT_EQ(BlurredPictureLevelTexture(&a, 0), -1);
  BlurredPictureRelease(&a);
  BlurredPictureRelease(&b);
}

// Build and draw as the canvas sees them: five taps of a fifth per level with the four
// one-pixel shifts, the level's texture coordinates covering only its picture; the draw blends
// the two levels the amount falls between.
TEST_F(BlurredPictureTest, BuildsFiveTapsPerLevelAndDrawsTwoLevels) {
  BlurredPicture picture;
  BlurredPictureCreate(&picture, textures(), source_);
  const int32_t l1 = picture.levelIds[1], l2 = picture.levelIds[2];
  {
    RecordingCanvas2D canvas;
    BlurredPictureBuild(&picture);
    EXPECT_TRUE(picture.built);
    const auto taps = canvas.Of('s');
    ASSERT_EQ(taps.size(), 10u);
    // Level 1 is 32 x 16 from the source; level 2 is 16 x 8 from level 1's 32 x 32 texture.
    const float shifts[5][2] = {{0, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, 0}};
    for (int32_t level = 0; level < 2; ++level)
      for (int32_t t = 0; t < 5; ++t) {
        const auto& op = taps[static_cast<size_t>(level * 5 + t)];
        const float w = level == 0 ? 32.0f : 16.0f, h = level == 0 ? 16.0f : 8.0f;
        EXPECT_EQ(op.texture, level == 0 ? source_ : l1);
        EXPECT_FLOAT_EQ(op.alpha, 0.2f);
        EXPECT_FLOAT_EQ(op.rect[0], shifts[t][0]);
        EXPECT_FLOAT_EQ(op.rect[1], shifts[t][1]);
        EXPECT_FLOAT_EQ(op.rect[2], w + shifts[t][0]);
        EXPECT_FLOAT_EQ(op.rect[3], h + shifts[t][1]);
        EXPECT_FLOAT_EQ(op.uv[2], 1.0f);
        EXPECT_FLOAT_EQ(op.uv[3], level == 0 ? 1.0f : 0.5f);
      }
    // Each level is filled first, and the taps are summed.
    EXPECT_EQ(canvas.Of('p').size(), 2u);
    // A second build does nothing.
    canvas.ops.clear();
    BlurredPictureBuild(&picture);
    EXPECT_TRUE(canvas.ops.empty());
  }
  struct Case {
    float amount;
    int32_t low, high;
    float alpha;
  };
  const Case cases[] = {
      {0.0f, 0, 1, 0.0f},  {0.5f, 0, 1, std::log2(1.5f)}, {1.0f, 1, 2, 0.0f},
      {2.0f, 1, 2, std::log2(3.0f) - 1.0f}, {3.0f, 2, 2, 0.0f}, {12.0f, 2, 2, std::log2(13.0f) - 3.0f},
      {-4.0f, 0, 1, 0.0f},
  };
  const int32_t ids[3] = {source_, l1, l2};
  for (const Case& c : cases) {
    RecordingCanvas2D canvas;
    BlurredPictureDraw(&picture, c.amount, 0xFF102030u);
    const auto draws = canvas.Of('s');
    ASSERT_EQ(draws.size(), 2u) << c.amount;
    EXPECT_EQ(draws[0].texture, ids[c.low]) << c.amount;
    EXPECT_FLOAT_EQ(draws[0].alpha, 1.0f);
    EXPECT_EQ(draws[1].texture, ids[c.high]) << c.amount;
    EXPECT_NEAR(draws[1].alpha, c.alpha, 1e-5f) << c.amount;
    EXPECT_EQ(draws[0].colour, 0x102030u);
    EXPECT_FLOAT_EQ(draws[1].rect[2], 1920.0f);
    EXPECT_FLOAT_EQ(draws[1].rect[3], 1080.0f);
  }
  struct Clamp {
    int32_t n, slot;
  };
  for (const Clamp& c : {Clamp{-5, source_}, Clamp{0, source_}, Clamp{1, l1}, Clamp{2, l2}, Clamp{9, l2}})
    EXPECT_EQ(BlurredPictureLevelTexture(&picture, c.n), c.slot) << c.n;
  // The release hands both targets to the deferred release and leaves the source alone.
  DeferredReleases releases;
  UserRenderTarget* t1 = picture.targets[1];
  UserRenderTarget* t2 = picture.targets[2];
  BlurredPictureRelease(&picture);
  std::vector<void*> queued;
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i)
      if (releases.record->types[g][i] == kAtodeBlurTarget) queued.push_back(releases.record->objects[g][i]);
  EXPECT_EQ(queued, (std::vector<void*>{t1, t2}));
  EXPECT_EQ(picture.levels, -1);
  EXPECT_EQ(picture.built, 0);
  EXPECT_EQ(picture.levelIds, nullptr);
  EXPECT_GE(TexWidth(textures(), source_), 64);
  {
    RecordingCanvas2D canvas;
    BlurredPictureDraw(&picture, 0.5f, 0xFFFFFFu);
    EXPECT_TRUE(canvas.ops.empty());
  }
  releases.Clear();
  ReleaseUserRenderTarget(harness_->kernel(), t1);
  ReleaseUserRenderTarget(harness_->kernel(), t2);
}

// A texture that never loaded (slot -1) or a slot past the texture table makes an empty
// picture that draws nothing.
TEST_F(BlurredPictureTest, RefusedSourcesDrawNothing) {
  for (int32_t slot : {-1, kBlurredPictureSlotLimit, 5000}) {
    BlurredPicture picture;
    BlurredPictureCreate(&picture, textures(), slot);
    EXPECT_EQ(picture.levels, 0) << slot;
    EXPECT_EQ(picture.levelIds, nullptr) << slot;
    RecordingCanvas2D canvas;
    BlurredPictureDraw(&picture, 0.5f, 0xFFFFFFu);
    EXPECT_TRUE(canvas.ops.empty()) << slot;
    EXPECT_EQ(BlurredPictureLevelTexture(&picture, 0), -1) << slot;
    BlurredPictureRelease(&picture);
  }
}

// On the reference device: level 1 of the half-white pattern is white far left, black far
// right, and at the edge four or one of the five taps see white.
TEST_F(BlurredPictureTest, BlursATestPatternOnTheReferenceDevice) {
  RenderContext* kernel = harness_->kernel();
  const Canvas2D saved = GetCanvas2D();
  GetCanvas2D() = RendererCanvas2D(textures(), nullptr);
  BlurredPicture picture;
  BlurredPictureCreate(&picture, textures(), source_);
  ASSERT_EQ(MessagePump(kernel), 1);
  SetState(kernel, SS_DMA_SET, 0, 0);
  SetState(kernel, kStateClear, static_cast<int32_t>(0xFF000000u), 0);
  BlurredPictureBuild(&picture);
  SetState(kernel, SS_DMA_START, 0, 0);
  SetState(kernel, 34, 0, 0);
  EndFrame(kernel);
  FlushDrawCommands(kernel);
  GetCanvas2D() = saved;
  const hal::gpu::Texture2D* level1 = textures()->records[picture.levelIds[1]].texture;
  ASSERT_NE(level1, nullptr);
  const auto red = [&](uint32_t x, uint32_t y) { return static_cast<int>(KernelHarness::Pixel(level1, x, y) & 0xFF); };
  struct Point {
    uint32_t x;
    int value;
  };
  for (const Point& p : {Point{4, 255}, Point{15, 204}, Point{16, 51}, Point{26, 0}})
    EXPECT_NEAR(red(p.x, 8), p.value, 2) << p.x;
  // Level 2 blurs level 1 again: its middle column lies between the two.
  const hal::gpu::Texture2D* level2 = textures()->records[picture.levelIds[2]].texture;
  ASSERT_NE(level2, nullptr);
  const int middle = static_cast<int>(KernelHarness::Pixel(level2, 8, 4) & 0xFF);
  EXPECT_GT(middle, 20);
  EXPECT_LT(middle, 235);
  EXPECT_NEAR(static_cast<int>(KernelHarness::Pixel(level2, 1, 4) & 0xFF), 255, 6);
  BlurredPictureRelease(&picture);
  ResetFrontEndArea();
}

}  // namespace
}  // namespace blurred_picture_test
