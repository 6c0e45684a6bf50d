#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "hal/window.h"
#include "libmisc/heap.h"
#include "platform/settings.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace {

uint32_t BufferPixel(const uint8_t* buffer, int32_t width, int32_t x, int32_t y) {
  uint32_t value = 0;
  std::memcpy(&value, buffer + (static_cast<size_t>(y) * width + x) * 4, 4);
  return value;
}

// What the frame hooks were asked to do.
struct HookLog {
  struct Sprite {
    int32_t slot;
    uint32_t rgb;
    float alpha;
  };
  std::vector<Sprite> sprites;
  std::vector<uint32_t> rects;
  std::vector<std::string> calls;
};
HookLog* g_log = nullptr;

void HookSprite(RenderContext*, int32_t slot, float x, float y, float w, float h, uint32_t rgb, float alpha) {
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(w, 1920.0f);
  EXPECT_EQ(h, 1080.0f);
  g_log->sprites.push_back({slot, rgb, alpha});
}
void HookRect(RenderContext*, float, float, float, float, uint32_t argb) { g_log->rects.push_back(argb); }
int32_t HookBegin(RenderContext* k) {
  g_log->calls.push_back("begin");
  return MessagePump(k);
}
void HookReleaseTargets(RenderContext*) { g_log->calls.push_back("releaseTargets"); }
void HookCreateTargets(RenderContext*) { g_log->calls.push_back("createTargets"); }
void HookCaptures(RenderContext*) { g_log->calls.push_back("captures"); }

const FrameHooks kHooks = {HookSprite, HookRect, HookBegin, HookReleaseTargets, HookCreateTargets, HookCaptures};

class FrameCapture : public testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    SetFrameHooks(&kHooks);
    ASSERT_EQ(harness.Start(), 1);
    k = harness.kernel();
  }
  void TearDown() override {
    harness.Stop();
    SetFrameHooks(nullptr);
    g_log = nullptr;
  }
  CTexBase* Slot(int32_t slot) { return &harness.textures()->records[slot]; }

  HookLog log;
  KernelHarness harness;
  RenderContext* k = nullptr;
};

TEST_F(FrameCapture, CaptureAndUploadCarryTheLastPictureIntoABufferAndATexture) {
  uint8_t* buffer = AllocScreenBuffer(-1, -1);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(BufferPixel(buffer, 320, 319, 179), 0u);  // zeroed, display size
  ASSERT_EQ(harness.Frame(0xFF204080u), 1);
  EXPECT_EQ(CaptureScreenToTex(k, buffer), 0);
  FlushDrawCommands(k);
  EXPECT_EQ(BufferPixel(buffer, 320, 0, 0), 0xFF804020u);  // ARGB clear read as R, G, B, A bytes
  EXPECT_EQ(BufferPixel(buffer, 320, 319, 179), 0xFF804020u);

  EXPECT_EQ(CreateScreenTex(k, buffer, "", -1, -1), -1);
  const int32_t slot = CreateScreenTex(k, buffer, "shot", -1, -1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(Slot(slot)->width, 320);
  EXPECT_EQ(Slot(slot)->height, 180);
  SetState(k, SS_DMA_SET, 0, 0);
  EXPECT_EQ(UploadScreenBuffer(k, slot, buffer, -1, -1, 1), 1);
  SetState(k, SS_DMA_START, 0, 0);
  FlushDrawCommands(k);
  EXPECT_EQ(KernelHarness::Pixel(Slot(slot)->texture, 5, 7), 0xFF804020u);
  FreeAfterDraw(k, buffer);
}

// The copy on the device side: the last picture lands in the texture without a CPU buffer.
TEST_F(FrameCapture, CopyScreenToTexTakesTheLastPicture) {
  ASSERT_EQ(harness.Frame(0xFF204080u), 1);
  const int32_t slot = CreateScreenTex(k, nullptr, "copy", -1, -1);
  ASSERT_GE(slot, 0);
  SetState(k, SS_DMA_SET, 0, 0);
  EXPECT_EQ(CopyScreenToTex(k, slot), 1);
  SetState(k, SS_DMA_START, 0, 0);
  FlushDrawCommands(k);
  EXPECT_EQ(KernelHarness::Pixel(Slot(slot)->texture, 5, 7), 0xFF804020u);
  EXPECT_EQ(KernelHarness::Pixel(Slot(slot)->texture, 319, 179), 0xFF804020u);
}

TEST_F(FrameCapture, FreeAfterDrawFlushesOnlyWhileAQueuedCommandUsesTheBuffer) {
  ASSERT_EQ(harness.Frame(0xFF00FF00u), 1);
  FlushDrawCommands(k);
  uint8_t* idle = AllocScreenBuffer(16, 16);
  uint32_t before = k->settings.submittedFrames.load();
  FreeAfterDraw(k, idle);
  EXPECT_EQ(k->settings.submittedFrames.load(), before);

  // A capture still in the open row writes the buffer: the row's commands so far must have
  // run before the memory goes back (the sanitizer sees a late write).
  uint8_t* target = AllocScreenBuffer(-1, -1);
  SetState(k, SS_DMA_SET, 0, 0);
  CaptureScreenToTex(k, target);
  before = k->settings.submittedFrames.load();
  FreeAfterDraw(k, target);
  EXPECT_EQ(k->settings.submittedFrames.load(), before + 2);
  SetState(k, kStateClear, static_cast<int32_t>(0xFF112233u), 0);
  SetState(k, SS_DMA_START, 0, 0);
  SetState(k, 34, 0, 0);
  EndFrame(k);
  FlushDrawCommands(k);
  EXPECT_EQ(k->draw.commands.readPos[0].load(), k->draw.commands.writePos[0].load());

  // The same for an upload that reads it, pushed with no row open.
  const int32_t slot = CreateScreenTex(k, nullptr, "up", -1, -1);
  uint8_t* source = AllocScreenBuffer(-1, -1);
  UploadScreenBuffer(k, slot, source, -1, -1, 1);
  FreeAfterDraw(k, source);
  ASSERT_EQ(harness.Frame(0), 1);
  FlushDrawCommands(k);
}

TEST_F(FrameCapture, ReleaseCaptureTexWaitsOnlyForTexturesStillInUse) {
  ASSERT_EQ(harness.Frame(0), 1);
  FlushDrawCommands(k);
  struct Case {
    const char* what;
    int32_t refs;
    bool queuedBind;
    bool recentStamp;
    bool expectWait;
    bool expectFreed;
  } cases[] = {
      {"shared: one reference dropped", 2, true, true, false, false},
      {"idle: released at once", 1, false, false, false, true},
      {"bound by a queued command", 1, true, false, true, true},
      {"drawn by an unfinished frame", 1, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t slot = CreateScreenTex(k, nullptr, "cap", -1, -1);
    ASSERT_GE(slot, 0);
    for (int32_t i = 1; i < c.refs; ++i) CreateScreenTex(k, nullptr, "cap", -1, -1);
    const uint32_t counter = k->settings.submittedFrames.load();
    Slot(slot)->lastUseStamp.store(c.recentStamp ? counter : counter - 5);
    if (c.queuedBind) {
      SetState(k, SS_DMA_SET, 0, 0);
      BindTexturePayload bind{1, 1, -1, slot, kStagePixel, Slot(slot)->view};
      PushDrawCommand(&k->draw.commands, 0, kCmdBindTexture, sizeof(bind), &bind, nullptr);
      SetState(k, SS_DMA_START, 0, 0);
    }
    const uint32_t before = k->settings.submittedFrames.load();
    const std::string out = CaptureStdout([&] { ReleaseCaptureTex(k, slot); });
    EXPECT_EQ(out.find("ReleaseCaptureTex : Texture is using.") != std::string::npos, c.expectWait) << out;
    EXPECT_EQ(k->settings.submittedFrames.load() != before, c.expectWait);
    EXPECT_EQ((harness.textures()->names[slot][0] == '\0'), c.expectFreed);
    if (!c.expectFreed) ReleaseTex(harness.textures(), slot, 1);
    FlushDrawCommands(k);
  }
}

TEST_F(FrameCapture, CrossFadeCapturesTheNextFrameAndFadesItOutByTheFrameStep) {
  // 60 frames per second: interval 1.0, step 0.5.
  harness.clock.SetStepUs(0);
  GetSettings().frameLimit = 0;  // the limiter would add its own wait
  auto frame = [&](uint32_t argb) {
    harness.clock.AdvanceMs(16.667);  // a 60 Hz frame, rounded up to whole microseconds
    return harness.Frame(argb);
  };
  ASSERT_EQ(frame(0xFFFF0000u), 1);
  ASSERT_EQ(frame(0xFFFF0000u), 1);  // the step is measured between two paced frame ends
  EXPECT_NEAR(k->frame.frameStep, 0.5f, 1e-4);
  StartCrossFade(k, 30);
  const int32_t xfade = FindTexByName(harness.textures(), "_xfade", 0);
  ASSERT_GE(xfade, 0);
  EXPECT_EQ(k->frame.crossFadeTexture, xfade);
  // The next frame end captures the picture on screen (red) and lays it over the new one.
  ASSERT_EQ(frame(0xFF0000FFu), 1);
  FlushDrawCommands(k);
  EXPECT_EQ(k->frame.crossFadeCapturePending, 0);
  EXPECT_EQ(KernelHarness::Pixel(Slot(xfade)->texture, 10, 10), 0xFF0000FFu);  // red as R, G, B, A bytes
  int32_t frames = 1;
  while (k->frame.crossFadeRemaining > 0.0f && frames < 200) {
    ASSERT_EQ(frame(0xFF000000u), 1);
    ++frames;
  }
  EXPECT_EQ(frames, 60);
  ASSERT_EQ(log.sprites.size(), 60u);
  EXPECT_EQ(log.sprites[0].slot, xfade);
  EXPECT_EQ(log.sprites[0].rgb, 0xFFFFFFu);
  EXPECT_FLOAT_EQ(log.sprites[0].alpha, 1.0f);
  EXPECT_NEAR(log.sprites[1].alpha, 29.5f / 30.0f, 1e-4);
  EXPECT_NEAR(log.sprites[59].alpha, 0.5f / 30.0f, 1e-4);
  ASSERT_EQ(frame(0), 1);
  EXPECT_EQ(log.sprites.size(), 60u);  // over: nothing more drawn

  // The shutdown gives the texture and its buffer back.
  harness.Stop();
  EXPECT_EQ(FindTexByName(harness.textures(), "_xfade", 0), -1);
  EXPECT_EQ(k->frame.crossFadeBuffer, nullptr);
}

TEST_F(FrameCapture, EveryPresentedFrameGoesToTheWindow) {
  const int32_t before = hal::headless::PresentCount();
  ASSERT_EQ(harness.Frame(0xFF00FF00u), 1);
  ASSERT_EQ(harness.Frame(0xFF00FF00u), 1);
  FlushDrawCommands(k);
  EXPECT_EQ(hal::headless::PresentCount(), before + 2);
}

TEST_F(FrameCapture, ResetDisplayRebuildsTheTargetsAtTheNewSizeAndEndsTheFrame) {
  StartCrossFade(k, 10);
  ASSERT_EQ(harness.Frame(0), 1);
  SettingsWorkArea(GetSettings(), 640, 360);
  const uint32_t serial = k->frame.frameSerial.load();
  const int32_t ends = k->frame.endFrameCount;
  ResetDisplay(k);
  EXPECT_EQ((std::vector<std::string>{"begin", "captures", "releaseTargets", "createTargets"}), log.calls);
  EXPECT_EQ(k->frame.frameSerial.load(), serial + 4);
  EXPECT_EQ(k->frame.endFrameCount, ends + 1);
  EXPECT_EQ(k->picture.displayWidth, 640);
  ASSERT_NE(k->gpu.offscreenTextures[0], nullptr);
  EXPECT_EQ(k->gpu.offscreenTextures[0]->desc().width, 640u);
  EXPECT_EQ(k->gpu.offscreenTextures[1]->desc().height, 360u);
  EXPECT_EQ(k->gpu.depthTexture->desc().width, 640u);
  EXPECT_EQ(k->gpu.screen.swapChain->desc().width, 640u);
  ASSERT_NE(k->gpu.screen.backBufferView, nullptr);
  const int32_t xfade = FindTexByName(harness.textures(), "_xfade", 0);
  ASSERT_GE(xfade, 0);
  EXPECT_EQ(Slot(xfade)->width, 640);
  ASSERT_EQ(harness.Frame(0xFF00FF00u), 1);  // frames go on at the new size
  FlushDrawCommands(k);
}

TEST_F(FrameCapture, ResetDisplayStopsAtTheFirstFailedCallAndStillEndsTheFrame) {
  ASSERT_EQ(harness.Frame(0), 1);
  FlushDrawCommands(k);
  // A reference held to the back buffer makes the swap chain refuse to resize.
  hal::gpu::Texture2D* held = nullptr;
  ASSERT_EQ(k->gpu.screen.swapChain->GetBuffer(0, &held), hal::gpu::kOk);
  const int32_t ends = k->frame.endFrameCount;
  const std::string out = CaptureStdout([&] { ResetDisplay(k); });
  held->Release();
  EXPECT_NE(out.find("DX_EXPECT_SUCCESS failed at line"), std::string::npos) << out;
  EXPECT_EQ(k->frame.endFrameCount, ends + 1);
  EXPECT_EQ(k->gpu.offscreenTextures[0], nullptr);
  EXPECT_EQ(log.calls.back(), "releaseTargets");  // the targets were not made again
}

}  // namespace
