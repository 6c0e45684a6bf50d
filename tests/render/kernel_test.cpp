#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "hal/gpu.h"
#include "hal/window.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "render/kernel/frame.h"
#include "render/kernel/frame_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace {

using hal::gpu::Device;

// Index of the first log line starting with prefix at or after from; fails the test when none.
int64_t Expect(const Device* device, const char* prefix, int64_t from = 0) {
  const int64_t at = device->FindLog(prefix, static_cast<size_t>(from));
  EXPECT_GE(at, 0) << "no log line " << prefix << " after " << from;
  return at < 0 ? from : at;
}

TEST(Kernel, StartUpCreatesTheDeviceAndTargetsAndPresentsAClearedFirstFrame) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  Device* device = harness.device();

  EXPECT_EQ(k->settings.ready, 1);
  EXPECT_EQ(k->frame.initialising, 0);
  EXPECT_EQ(GetRenderContext(), k);
  EXPECT_EQ(k->picture.pictureWidth, 320);
  EXPECT_EQ(k->picture.pictureHeight, 180);
  EXPECT_FLOAT_EQ(k->picture.virtualRatioX, 6.0f);
  EXPECT_FLOAT_EQ(k->picture.virtualRatioY, 6.0f);

  // The start-up in the device's own words, in order.
  int64_t at = Expect(device, "CreateDevice level=0xb000");
  at = Expect(device, "CheckMultisampleQualityLevels format=R8G8B8A8_UNORM samples=1 -> 1", at);
  at = Expect(device, "CreateSwapChain 320x180 format=R8G8B8A8_UNORM buffers=2", at);
  at = Expect(device, "CreateTexture2D 320x180 levels=1 array=1 format=R8G8B8A8_UNORM samples=1 usage=0 bind=0x20", at);
  at = Expect(device, "CreateTexture2D 320x180 levels=1 array=1 format=R8G8B8A8_UNORM samples=1 usage=0 bind=0x20",
              at + 1);
  at = Expect(device, "CreateTexture2D 320x180 levels=1 array=1 format=D32_FLOAT_S8X24_UINT", at);
  at = Expect(device, "CreateDepthStencilView", at);
  at = Expect(device, "SetDepthStencilState", at);
  at = Expect(device, "CreateBuffer bytes=262140 usage=0 bind=0x2", at);
  at = Expect(device, "CreateBuffer bytes=12582912 usage=2 bind=0x1 cpu=0x1", at);
  EXPECT_EQ(device->CountLog("CreateQuery kind=1"), 3u * 1024u);
  // The first frame: off-screen target 1 bound with the depth target, cleared, presented.
  at = Expect(device, "SetRenderTargets", at);
  at = Expect(device, "ClearRenderTargetView", at);
  at = Expect(device, "ClearDepthStencilView", at);
  at = Expect(device, "CopySubresourceRegion", at);
  at = Expect(device, "Present sync=0 flags=0x200", at);
  Expect(device, "Flush", at);

  EXPECT_EQ(k->gpu.screen.swapChain->PresentCount(), 1u);
  EXPECT_EQ(k->gpu.offscreenViews[1], harness.context()->Bound().targets[0]);
  EXPECT_EQ(k->gpu.depthView, harness.context()->Bound().depthStencil);
  EXPECT_EQ(KernelHarness::Pixel(k->gpu.offscreenTextures[1], 17, 33), 0u);
  float depth = 0.0f;
  std::memcpy(&depth, k->gpu.depthTexture->Level(0).bytes + 8 * 10, 4);
  EXPECT_EQ(depth, 1.0f);
  // One end of frame and one flush; the next frame draws into the other target.
  EXPECT_EQ(k->settings.submittedFrames.load(), 3u);
  EXPECT_EQ(k->frame.presentedFrames.load(), 1u);
  EXPECT_EQ(k->frame.currentTarget, 0);
  EXPECT_EQ(k->frame.previousTarget, 1);
  EXPECT_EQ(k->frame.endFrameCount, 1);

  // The index buffer every draw goes through counts up from 0.
  const uint8_t* indices = k->gpu.sequentialIndexBuffer->bytes();
  uint32_t last = 0;
  std::memcpy(&last, indices + 4 * 65534, 4);
  EXPECT_EQ(last, 65534u);
  EXPECT_EQ(k->alphaRefLow, 15);
  EXPECT_EQ(k->alphaRefHigh, 240);
  EXPECT_FLOAT_EQ(k->settings.fogEnd, 10000.0f);
  EXPECT_EQ(k->shaders.programs[10].flags[0], 1);  // file program 0: first flag only
  EXPECT_EQ(k->shaders.programs[10].flags[1], 0);
  EXPECT_EQ(k->shaders.programs[19].flags[0], 0);  // file program 9: second and third flags
  EXPECT_EQ(k->shaders.programs[19].flags[1], 1);
  EXPECT_EQ(k->shaders.programs[19].flags[2], 1);
  EXPECT_EQ(k->shaders.programs[10].vertex, -1);
}

TEST(Kernel, AWindowOf1024By768ShowsThePictureInTheMiddleOnBlack) {
  KernelHarness::Options options;
  options.width = 1024;
  options.height = 768;
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  EXPECT_EQ(k->picture.pictureWidth, 1024);
  EXPECT_EQ(k->picture.pictureHeight, 576);
  EXPECT_FLOAT_EQ(k->picture.virtualRatioX, 1.875f);
  EXPECT_FLOAT_EQ(k->picture.virtualRatioY, 1.875f);
  EXPECT_EQ(k->gpu.screen.swapChain->desc().width, 1024u);
  EXPECT_EQ(k->gpu.screen.swapChain->desc().height, 768u);

  harness.device()->ClearLog();
  ASSERT_EQ(harness.Frame(0xFF204060u), 1);
  FlushDrawCommands(k);
  const int64_t clear = Expect(harness.device(), "ClearRenderTargetView");
  const int64_t black = Expect(harness.device(), "ClearRenderTargetView", clear + 1);
  EXPECT_NE(harness.device()->LogLines()[black].find("color=0,0,0,1"), std::string::npos);
  const int64_t copy = Expect(harness.device(), "CopySubresourceRegion", black);
  EXPECT_NE(harness.device()->LogLines()[copy].find("at 0,96"), std::string::npos);

  hal::gpu::Texture2D* back = nullptr;
  k->gpu.screen.swapChain->GetBuffer(0, &back);
  EXPECT_EQ(KernelHarness::Pixel(back, 5, 95), 0xFF000000u);   // the black band
  EXPECT_EQ(KernelHarness::Pixel(back, 5, 96), 0xFF604020u);   // the picture (bytes red, green, blue, alpha)
  EXPECT_EQ(KernelHarness::Pixel(back, 1023, 671), 0xFF604020u);
  EXPECT_EQ(KernelHarness::Pixel(back, 5, 672), 0xFF000000u);
  back->Release();
}

// The sampling rate sizes only the frame targets of the 3D passes: the off-screen pictures are
// copied to the window pixel for pixel, so they stay at the display size, at start-up and after
// a display reset, and a frame cleared on them fills the whole window.
TEST(Kernel, TheSamplingRateLeavesThePicturesAtTheDisplaySize) {
  for (const float rate : {0.5f, 0.75f, 2.0f}) {
    SCOPED_TRACE(rate);
    KernelHarness harness;
    GetSettings().samplingRate = rate;
    ASSERT_EQ(harness.Start(), 1);
    RenderContext* k = harness.kernel();
    for (const float reset : {rate, 1.5f}) {
      SCOPED_TRACE(reset);
      if (reset != rate) {
        GetSettings().samplingRate = reset;
        CaptureStdout([&] { ResetDisplay(k); });
      }
      EXPECT_EQ(k->picture.renderWidth, static_cast<int32_t>(320.0f * reset));
      EXPECT_EQ(k->picture.renderHeight, static_cast<int32_t>(180.0f * reset));
      EXPECT_EQ(k->picture.displayWidth, 320);
      EXPECT_EQ(k->picture.pictureWidth, 320);
      EXPECT_EQ(k->picture.pictureHeight, 180);
      for (const hal::gpu::Texture2D* texture :
           {k->gpu.offscreenTextures[0], k->gpu.offscreenTextures[1], k->gpu.depthTexture}) {
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->desc().width, 320u);
        EXPECT_EQ(texture->desc().height, 180u);
      }
      // A frame on the picture: 2D drawn on it maps the virtual screen onto the display.
      ASSERT_EQ(MessagePump(k), 1);
      SetState(k, SS_DMA_SET, 0, 0);
      SetRenderTarget(k, 0, nullptr, 0, 0);
      EXPECT_EQ(k->picture.targetWidth, 320);
      EXPECT_EQ(k->picture.targetHeight, 180);
      EXPECT_FLOAT_EQ(k->picture.virtualRatioX, 6.0f);
      EXPECT_FLOAT_EQ(k->picture.virtualRatioY, 6.0f);
      SetState(k, kStateClear, static_cast<int32_t>(0xFF204060u), 0);
      SetState(k, SS_DMA_START, 0, 0);
      SetState(k, 34, 0, 0);
      EndFrame(k);
      FlushDrawCommands(k);
      hal::gpu::Texture2D* back = nullptr;
      ASSERT_EQ(k->gpu.screen.swapChain->GetBuffer(0, &back), hal::gpu::kOk);
      EXPECT_EQ(KernelHarness::Pixel(back, 0, 0), 0xFF604020u);
      EXPECT_EQ(KernelHarness::Pixel(back, 319, 179), 0xFF604020u);
      EXPECT_EQ(KernelHarness::Pixel(back, 200, 150), 0xFF604020u);
      back->Release();
    }
  }
}

struct TearingCase {
  bool factoryTears;
  bool vsync;
  hal::gpu::SwapEffect effect;
  uint32_t chainFlags;
  uint32_t sync;
  uint32_t presentFlags;
};

class KernelTearing : public testing::TestWithParam<TearingCase> {};

TEST_P(KernelTearing, SwapEffectAndPresentFollowTheDisplay) {
  const TearingCase& c = GetParam();
  KernelHarness::Options options;
  options.tearing = c.factoryTears;
  options.vsync = c.vsync;
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  EXPECT_EQ(k->gpu.tearingSupported, c.factoryTears ? 1 : 0);
  EXPECT_EQ(k->gpu.screen.swapChain->desc().swapEffect, c.effect);
  EXPECT_EQ(k->gpu.screen.swapChain->desc().flags, c.chainFlags);
  ASSERT_EQ(harness.Frame(0), 1);
  EXPECT_EQ(k->gpu.screen.swapChain->LastSyncInterval(), c.sync);
  EXPECT_EQ(k->gpu.screen.swapChain->LastPresentFlags(), c.presentFlags);
  EXPECT_EQ(harness.device()->CountLog("Present") , harness.device()->CountLog("Present sync"));
  EXPECT_EQ(harness.device()->FindLog("Present sync=1 flags=0x200"), -1);  // never tearing with vsync
}

INSTANTIATE_TEST_SUITE_P(
    Displays, KernelTearing,
    testing::Values(TearingCase{true, false, hal::gpu::SwapEffect::kFlipDiscard, hal::gpu::kSwapChainAllowTearing, 0,
                                hal::gpu::kPresentAllowTearing},
                    TearingCase{true, true, hal::gpu::SwapEffect::kFlipDiscard, hal::gpu::kSwapChainAllowTearing, 1,
                                0},
                    TearingCase{false, false, hal::gpu::SwapEffect::kDiscard, 0, 0, 0},
                    TearingCase{false, true, hal::gpu::SwapEffect::kDiscard, 0, 1, 0}),
    [](const testing::TestParamInfo<TearingCase>& info) {
      return std::string(info.param.factoryTears ? "Tearing" : "NoTearing") + (info.param.vsync ? "VSync" : "Free");
    });

struct FailureCase {
  const char* call;       // the device call that fails
  int32_t occurrence;
  const char* message;    // what the kernel logs
};

class KernelStartFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(KernelStartFailure, LogsTheStepAndReturnsFailure) {
  const FailureCase& c = GetParam();
  KernelHarness harness;
  if (std::string(c.call) == "CreateDevice") hal::gpu::DefaultDeviceOptions().createFails = true;
  else hal::gpu::DefaultDeviceOptions().failures[0] = {c.call, c.occurrence};
  int32_t result = 0;
  const std::string out = CaptureStdout([&] { result = harness.Start(); });
  EXPECT_EQ(result, kEFail);
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
  EXPECT_EQ(harness.kernel()->settings.ready, 0);
  // What was made stays until shutdown, which releases it all.
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KernelStartFailure,
    testing::Values(FailureCase{"CreateDevice", 1, "D3D11CreateDevice Error."},
                    FailureCase{"GetAdapter", 1, "IDXGIDevice1::GetAdapter Error."},
                    FailureCase{"GetFactory", 1, "IDXGIAdapter::GetParent Error."},
                    FailureCase{"CreateSwapChain", 1, "CreateSwapChain Error."},
                    FailureCase{"GetBuffer", 1, "SwapChain->GetBuffer Error."},
                    FailureCase{"CreateRenderTargetView", 1, "CreateRenderTargetView Error."},
                    FailureCase{"CreateTexture2D", 1, "Create Back Buffer Error."},
                    FailureCase{"CreateRenderTargetView", 3, "Create RenderTargetView Error."},
                    FailureCase{"CreateTexture2D", 3, "Create Depth Stencil Texture Error..."},
                    FailureCase{"CreateDepthStencilView", 1, "Create Depth Stencil View Error..."}),
    [](const testing::TestParamInfo<FailureCase>& info) {
      return std::string(info.param.call) + std::to_string(info.param.occurrence);
    });

TEST(Kernel, AFailedSwapChainShowsAsAFailedBackBuffer) {
  KernelHarness harness;
  hal::gpu::DefaultDeviceOptions().failures[0] = {"CreateSwapChain", 1};
  int32_t result = 0;
  const std::string out = CaptureStdout([&] { result = harness.Start(); });
  EXPECT_EQ(result, kEFail);
  EXPECT_NE(out.find("CreateSwapChain Error."), std::string::npos);
  EXPECT_NE(out.find("Create Back Buffer Error."), std::string::npos);
}

TEST(Kernel, DefaultTexturesAreWhiteAndBlackSlots) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  EXPECT_EQ(harness.textures()->kernel, k);  // the kernel initialised its manager
  EXPECT_EQ(k->textureManager, harness.textures());
  ASSERT_GE(k->whiteTexture, 0);
  ASSERT_GE(k->blackTexture, 0);
  EXPECT_STREQ(harness.textures()->names[k->whiteTexture], "white");
  EXPECT_STREQ(harness.textures()->names[k->blackTexture], "black");
  const CTexBase& white = harness.textures()->records[k->whiteTexture];
  EXPECT_EQ(white.width, 32);
  EXPECT_EQ(KernelHarness::Pixel(white.texture, 31, 31), 0xFFFFFFFFu);
  EXPECT_EQ(KernelHarness::Pixel(harness.textures()->records[k->blackTexture].texture, 0, 0), 0xFF000000u);
}

// The shader-list step runs after the manager's start and before the default textures: the
// names are taken there.
int32_t g_takenWhite = -1;
int32_t g_takenBlack = -1;
void TakeDefaultNames(RenderContext* kernel) {
  const uint8_t pixels[4 * 4 * 3] = {};
  g_takenWhite = CreateTex(kernel->textureManager, "white", 4, 4, pixels, nullptr, kTexModeRgbPlanes);
  g_takenBlack = CreateTex(kernel->textureManager, "black", 4, 4, pixels, nullptr, kTexModeRgbPlanes);
}

TEST(Kernel, DefaultTextureNamesInUseGiveTheExistingSlots) {
  static const KernelServices kTakeNames = {TakeDefaultNames, nullptr};
  KernelHarness::Options options;
  options.services = &kTakeNames;
  KernelHarness harness(options);
  int32_t result = 0;
  const std::string out = CaptureStdout([&] { result = harness.Start(); });
  ASSERT_EQ(result, 1);
  ASSERT_GE(g_takenWhite, 0);
  ASSERT_GE(g_takenBlack, 0);
  EXPECT_EQ(harness.kernel()->whiteTexture, g_takenWhite);
  EXPECT_EQ(harness.kernel()->blackTexture, g_takenBlack);
  size_t count = 0;
  for (size_t at = out.find("CreateTex: This name is already used."); at != std::string::npos;
       at = out.find("CreateTex: This name is already used.", at + 1))
    ++count;
  EXPECT_EQ(count, 2u);
}

TEST(Kernel, WithoutATextureManagerTheDefaultTexturesAreNone) {
  KernelHarness::Options options;
  options.withoutTextureManager = true;
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  EXPECT_EQ(harness.kernel()->whiteTexture, -1);
  EXPECT_EQ(harness.kernel()->blackTexture, -1);
}

TEST(Kernel, ShutdownReleasesEveryDeviceObject) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(harness.Frame(0xFF000000u | i), 1);
  Device* device = harness.device();
  device->AddRef();
  harness.Stop();
  EXPECT_EQ(device->LiveObjects(), 0);
  EXPECT_EQ(device->RefCount(), 1u);
  // The manager was shut down: its caches are freed and it is no longer the current one.
  EXPECT_EQ(harness.textures()->meshCache.entries, nullptr);
  EXPECT_EQ(CurrentTexMgr(), nullptr);
  EXPECT_EQ(harness.kernel()->gpu.device, nullptr);
  device->Release();
}

TEST(Kernel, SinAndCosTablesCoverOneTurn) {
  FillSinCosTables();
  const float* s = SinTable512();
  const float* c = CosTable512();
  for (int i = 0; i < 512; i += 7) {
    const double angle = 2.0 * 3.14159265358979 * i / 512.0;
    EXPECT_NEAR(s[i], std::sin(angle), 2e-6) << i;
    EXPECT_NEAR(c[i], std::cos(angle), 2e-6) << i;
  }
  EXPECT_EQ(s[128], 1.0f);
  EXPECT_EQ(c[256], -1.0f);
}

TEST(Kernel, ConstructionResetsTheKernelSettings) {
  KernelHarness harness;
  RenderContext* k = harness.kernel();
  EXPECT_EQ(k->settings.virtualWidth, 1920);
  EXPECT_EQ(k->settings.virtualHeight, 1080);
  EXPECT_EQ(k->settings.refreshDivisor, 1);
  EXPECT_EQ(k->settings.fogSwitch, 1);
  EXPECT_FLOAT_EQ(k->settings.depthOffset, 1.0f);
  EXPECT_EQ(k->paths.kernelMask, 255);
  EXPECT_EQ(k->gpu.presentation, &k->gpu.screen);
  EXPECT_EQ(k->frame.currentTarget, 1);
  EXPECT_EQ(k->frame.previousTarget, 0);
  for (const ConstantLayout& layout : k->shaders.layouts) EXPECT_EQ(layout.programId, -1);
  EXPECT_EQ(k->picture.pictureWidth, 320);
}

// ---- Display and window modes ----

class DisplayModes : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    ReleaseSettings();
    settings_ = &GetSettings();
  }
  void TearDown() override {
    GameWindowDestroy();
    hal::headless::Reset();
    ReleaseSettings();
  }
  ScopedUserFolders folders_;
  Settings* settings_ = nullptr;
};

TEST_F(DisplayModes, RefreshRateIsTheAskedOneOrTheHighest) {
  const hal::DisplayModeInfo modes[] = {
      {1920, 1080, 59, 32}, {1920, 1080, 60, 32}, {1920, 1080, 144, 16}, {1280, 720, 60, 32}};
  hal::headless::SetDisplayModes(modes, 4);
  RefreshRate rate;
  settings_->refreshHz = 0;
  EXPECT_EQ(QueryRefreshRate(&rate, 1920, 1080)->numerator, 60u);  // 16-bit modes are not offered
  EXPECT_EQ(rate.denominator, 1u);
  settings_->refreshHz = 59;
  EXPECT_EQ(QueryRefreshRate(&rate, 1920, 1080)->numerator, 59u);
  QueryRefreshRate(&rate, 800, 600);
  EXPECT_EQ(rate.numerator, 0u);
  EXPECT_EQ(rate.denominator, 0u);
}

TEST_F(DisplayModes, FullScreenModeIsTheAskedRefreshOrTheHighest) {
  const hal::DisplayModeInfo modes[] = {{1920, 1080, 60, 32}, {1920, 1080, 144, 32}, {1920, 1080, 75, 32}};
  hal::headless::SetDisplayModes(modes, 3);
  settings_->width = 1920;
  settings_->height = 1080;
  settings_->refreshHz = 75;
  KernelApplyDisplayMode();
  ASSERT_NE(hal::headless::CurrentDisplayMode(), nullptr);
  EXPECT_EQ(hal::headless::CurrentDisplayMode()->refresh, 75u);
  settings_->refreshHz = 0;
  KernelApplyDisplayMode();
  EXPECT_EQ(hal::headless::CurrentDisplayMode()->refresh, 144u);
  settings_->width = 640;  // no such mode: the display stays as it is
  const int32_t changes = hal::headless::DisplayChangeCount();
  KernelApplyDisplayMode();
  EXPECT_EQ(hal::headless::DisplayChangeCount(), changes);
}

TEST_F(DisplayModes, WindowedModeGivesAClientAreaOfTheResolution) {
  settings_->screenMode = 2;
  settings_->width = 1280;
  settings_->height = 720;
  hal::WindowHandle window = GameWindowCreate();
  ASSERT_NE(window, nullptr);
  ApplyWindowMode();
  hal::Rect client;
  ASSERT_TRUE(hal::GetClientRect(window, &client));
  EXPECT_EQ(client.right - client.left, 1280);
  EXPECT_EQ(client.bottom - client.top, 720);
  EXPECT_EQ(hal::GetWindowStyle(window) & hal::kStylePopup, 0u);
  EXPECT_EQ(hal::headless::CurrentDisplayMode(), nullptr);

  settings_->screenMode = 1;
  ApplyWindowMode();
  EXPECT_NE(hal::GetWindowStyle(window) & hal::kStylePopup, 0u);
}

}  // namespace

// The device's random seed is the microsecond count's low 32 bits at any uptime (before, hours of
// uptime made an undefined float-to-int conversion).
TEST(KernelSeed, TheSeedIsTheLowBitsOfTheMicrosecondCountAtAnyUptime) {
  const int64_t ns = 1000000000;
  struct Case {
    int64_t counter, frequency;
    uint32_t seed;
  } const cases[] = {
      {5 * ns, ns, 5000000u},
      {int64_t{3} * 3600 * ns, ns, static_cast<uint32_t>(uint64_t{3} * 3600 * 1000000)},  // 3 hours up
      {int64_t{400} * 24 * 3600 * ns, ns, static_cast<uint32_t>(uint64_t{400} * 24 * 3600 * 1000000)},
      {0, ns, 0u},
      {-7, ns, 0u},
      {5, 0, 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceRandomSeed(c.counter, c.frequency), c.seed) << c.counter;
}
