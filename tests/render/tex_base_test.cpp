#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hal/gpu.h"
#include "platform/settings.h"
#include "render/kernel/gpu_resource_internal.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_base.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace {

using hal::gpu::Format;

TEST(MipChainBytes, RaisesSizesToPowersOfTwo) {
  EXPECT_EQ(MipChainBytes(100, 60, 1, 32), 32768u);
  EXPECT_EQ(MipChainBytes(4, 2, 1, 24), 24u);
  EXPECT_EQ(MipChainBytes(4, 2, 3, 24), 24u + 6u + 3u);  // 4x2, 2x1, 1x1
  EXPECT_EQ(MipChainBytes(8, 8, 4, 4), 32u + 8u + 2u + 0u);
  EXPECT_EQ(MipChainBytes(64, 64, 0, 32), 0u);
}

class TexBase : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(harness_.Start(), 1); }
  KernelHarness harness_;
};

TEST_F(TexBase, RgbPlanesBecomeRgbaLevelByLevel) {
  // 4 x 2 and its 2 x 1 level: blue, green, red bytes; level 1 at MipChainBytes of level 0.
  std::vector<uint8_t> pixels(30);
  std::vector<uint8_t> alpha(30, 0);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  alpha[3] = 77;   // pixel 1 of level 0
  alpha[27] = 99;  // pixel 1 of level 1
  CTexBase tex;
  ASSERT_EQ(tex.Create(7, 4, 2, pixels.data(), alpha.data(), 0, 1), 1);
  EXPECT_EQ(tex.id, 7);
  EXPECT_EQ(tex.mipCount, 1);
  EXPECT_EQ(tex.convertedFlag, 1);
  EXPECT_EQ(tex.targetFlag, 0);
  ASSERT_NE(tex.view, nullptr);
  EXPECT_EQ(tex.texture->desc().mipLevels, 2u);
  const hal::gpu::Subresource& top = tex.texture->Level(0);
  EXPECT_EQ(top.bytes[4], 5);   // pixel 1: red from byte 5
  EXPECT_EQ(top.bytes[5], 4);
  EXPECT_EQ(top.bytes[6], 3);
  EXPECT_EQ(top.bytes[7], 77);
  const hal::gpu::Subresource& level1 = tex.texture->Level(1);
  EXPECT_EQ(level1.bytes[4], 29);
  EXPECT_EQ(level1.bytes[6], 27);
  EXPECT_EQ(level1.bytes[7], 99);
  tex.Release();
  EXPECT_EQ(tex.id, -1);
  EXPECT_EQ(tex.texture, nullptr);
  EXPECT_EQ(tex.width, 0);

  // Narrow levels keep whole rows: a 3 x 4 texture's 1 x 2 level has rows 4 bytes apart.
  std::vector<uint8_t> narrow(static_cast<size_t>(MipChainBytes(3, 4, 2, 24)));
  for (size_t i = 0; i < narrow.size(); ++i) narrow[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(tex.Create(8, 3, 4, narrow.data(), nullptr, 0, 1), 1);
  const hal::gpu::Subresource& thin = tex.texture->Level(1);
  ASSERT_EQ(thin.width, 1u);
  // Level 1 starts at byte 48 (4 x 4 x 3); its second pixel is bytes 51 (blue) to 53 (red).
  EXPECT_EQ(thin.bytes[thin.rowPitch + 0], 53);
  EXPECT_EQ(thin.bytes[thin.rowPitch + 2], 51);
  tex.Release();

  // Without planes: black, opaque.
  ASSERT_EQ(tex.Create(1, 2, 2, nullptr, nullptr, 2, 0), 1);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 1, 1), 0xFF000000u);
  tex.Release();
}

struct ModeCase {
  int32_t mode;
  int32_t width;
  int32_t height;
  Format format;
  uint32_t bind;
  uint8_t target;
  uint8_t converted;
  Format viewFormat;
};

TEST_F(TexBase, EachModeMakesItsKindOfTexture) {
  GetSettings().shadowResolution = 64;
  const uint32_t srv = hal::gpu::kBindShaderResource;
  const ModeCase cases[] = {
      {1, 16, 16, Format::kR8G8B8A8Unorm, srv | hal::gpu::kBindRenderTarget, 1, 0, Format::kR8G8B8A8Unorm},
      {7, 64, 32, Format::kR8G8Unorm, srv | hal::gpu::kBindRenderTarget, 1, 0, Format::kR8G8Unorm},
      {6, 16, 16, Format::kB8G8R8X8Unorm, srv | hal::gpu::kBindRenderTarget, 1, 0, Format::kB8G8R8X8Unorm},
      {9, 16, 16, Format::kR24G8Typeless, srv | hal::gpu::kBindDepthStencil, 1, 0, Format::kR24UnormX8Typeless},
      {9, 64, 32, Format::kR16Typeless, srv | hal::gpu::kBindDepthStencil, 1, 0, Format::kR16Unorm},
      {10, 16, 16, Format::kR8G8B8A8Unorm, srv, 0, 0, Format::kR8G8B8A8Unorm},
      {5, 16, 16, Format::kR8G8B8A8Unorm, srv, 0, 0, Format::kR8G8B8A8Unorm},
      {4, 16, 16, Format::kR8G8B8A8Unorm, srv, 0, 1, Format::kR8G8B8A8Unorm},
      {11, 16, 16, Format::kBC1Unorm, srv, 0, 1, Format::kBC1Unorm},
      {14, 16, 16, Format::kBC7Unorm, srv, 0, 1, Format::kBC7Unorm},
  };
  for (const ModeCase& c : cases) {
    CTexBase tex;
    ASSERT_EQ(tex.Create(3, c.width, c.height, nullptr, nullptr, c.mode, 0), 1) << c.mode;
    EXPECT_EQ(tex.texture->desc().format, c.format) << c.mode;
    EXPECT_EQ(tex.texture->desc().bindFlags, c.bind) << c.mode;
    EXPECT_EQ(tex.targetFlag, c.target) << c.mode;
    EXPECT_EQ(tex.convertedFlag, c.converted) << c.mode;
    EXPECT_EQ(tex.view->desc().format, c.viewFormat) << c.mode;
    tex.Release();
  }
  CTexBase tex;
  const std::string out = CaptureStdout([&] { EXPECT_EQ(tex.Create(3, 16, 16, nullptr, nullptr, 15, 0), 0); });
  EXPECT_NE(out.find("invalid rendertg mode"), std::string::npos);
  EXPECT_EQ(tex.Create(3, 0, 16, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(tex.texture, nullptr);
}

TEST_F(TexBase, FiveSixFivePixelsAreWidenedUpToThePictureHeight) {
  // The picture is 180 rows: a 4 x 200 texture gets its first 180 rows.
  std::vector<uint16_t> pixels(4 * 200, 0xFFFF);
  pixels[1] = 0xF800;  // red
  pixels[2] = 0x07E0;  // green
  pixels[3] = 0x001F;  // blue
  CTexBase tex;
  ASSERT_EQ(tex.Create(2, 4, 200, pixels.data(), nullptr, 8, 0), 1);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 1, 0), 0xFF0000FFu);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 2, 0), 0xFF00FF00u);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 3, 0), 0xFFFF0000u);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 3, 179), 0xFFFFFFFFu);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 3, 180), 0u);
  tex.Release();
}

TEST_F(TexBase, BlockLevelsNeverReadPastTheChain) {
  // An 8 x 8 BC1 chain of four levels is 42 bytes by its layout, though its 2 x 2 and 1 x 1
  // levels hold a whole 8-byte block each.
  const uint64_t total = MipChainBytes(8, 8, 4, 4);
  std::vector<uint8_t> blocks(total);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i + 1);
  CTexBase tex;
  ASSERT_EQ(tex.Create(4, 8, 8, blocks.data(), nullptr, 11, 3), 1);
  EXPECT_EQ(tex.texture->desc().mipLevels, 4u);
  EXPECT_EQ(tex.texture->Level(0).bytes[0], 1);
  EXPECT_EQ(tex.texture->Level(1).bytes[0], 33);   // level 1 at byte 32
  EXPECT_EQ(tex.texture->Level(2).bytes[0], 41);   // level 2 at byte 40: two bytes, then zeros
  EXPECT_EQ(tex.texture->Level(2).bytes[1], 42);
  EXPECT_EQ(tex.texture->Level(2).bytes[2], 0);
  EXPECT_EQ(tex.texture->Level(3).bytes[0], 0);
  tex.Release();
}

TEST_F(TexBase, Update565WritesSixteenPixelRowsAndWarnsWhileDrawn) {
  CTexBase tex;
  ASSERT_EQ(tex.Create(5, 16, 4, nullptr, nullptr, 10, 0), 1);
  std::vector<uint16_t> rows(16 * 2, 0xF800);
  tex.lastUseStamp.store(harness_.kernel()->settings.submittedFrames.load());
  const std::string out = CaptureStdout([&] { EXPECT_EQ(tex.Update565("portrait", 2, rows.data()), 1); });
  EXPECT_NE(out.find("byouga tyu. portrait"), std::string::npos);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 15, 1), 0xFF0000FFu);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 0, 2), 0u);
  EXPECT_EQ(tex.convertedFlag, 0);
  tex.lastUseStamp.store(0);
  tex.Release();
}

TEST_F(TexBase, ReleasingATextureStillDrawnDefersItsObjects) {
  RenderContext* k = harness_.kernel();
  CTexBase tex;
  ASSERT_EQ(tex.Create(6, 8, 8, nullptr, nullptr, 10, 0), 1);
  hal::gpu::Texture2D* texture = tex.texture;
  texture->AddRef();
  tex.lastUseStamp.store(k->settings.submittedFrames.load());
  const std::string out = CaptureStdout([&] { tex.Release(); });
  EXPECT_NE(out.find("CTexBase::Release() : Mada Byouga Cyu..."), std::string::npos);
  EXPECT_EQ(tex.texture, nullptr);
  EXPECT_EQ(tex.id, -1);
  // A queued bind command may still name the view: both wait in the release queue.
  EXPECT_GE(texture->RefCount(), 3u);  // this test, the view, the queue
  k->settings.submittedFrames.fetch_add(3);
  ReleaseDueResources(&k->gpu.releaseCue);
  EXPECT_EQ(texture->RefCount(), 1u);
  texture->Release();
}

}  // namespace
