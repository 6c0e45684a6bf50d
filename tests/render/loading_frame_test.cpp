#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "hal/thread.h"
#include "hal/window.h"
#include "libmisc/syslock.h"
#include "render/kernel/frame.h"
#include "render/kernel/loading_frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/render_state_internal.h"
#include "support/kernel_harness.h"

namespace {

std::atomic<int32_t> g_calls{0};
std::atomic<int32_t> g_badArgs{0};
std::atomic<int32_t> g_lockNotHeld{0};
RenderContext* g_kernel = nullptr;

int32_t CountingCallback(void* data, int32_t a, int32_t b) {
  if (data != nullptr || a != 0 || b != 1) g_badArgs++;
  // The main thread's loading-screen end is kept apart by the loading lock.
  if (g_kernel->loading.loadingLock.owner.load() != hal::CurrentThreadId()) g_lockNotHeld++;
  g_calls++;
  return 0;
}

void WaitFor(const std::function<bool()>& done) {
  while (!done()) hal::SleepMs(1);
}

struct Sprite {
  int32_t slot;
  uint32_t rgb;
  float alpha;
};
std::vector<Sprite>* g_sprites = nullptr;
std::vector<uint32_t>* g_rects = nullptr;

void RecordSprite(RenderContext*, int32_t slot, float, float, float, float, uint32_t rgb, float alpha) {
  g_sprites->push_back({slot, rgb, alpha});
}
void RecordRect(RenderContext*, float, float, float, float, uint32_t argb) { g_rects->push_back(argb); }
const FrameHooks kLoadingFrameHooks = {RecordSprite, RecordRect, nullptr, nullptr, nullptr, nullptr};

class LoadingFrames : public testing::Test {
 protected:
  void SetUp() override {
    g_sprites = &sprites;
    g_rects = &rects;
    SetFrameHooks(&kLoadingFrameHooks);
    ASSERT_EQ(harness.Start(), 1);
    k = harness.kernel();
    g_kernel = k;
    g_calls = 0;
    g_badArgs = 0;
    g_lockNotHeld = 0;
  }
  void TearDown() override {
    harness.Stop();
    SetFrameHooks(nullptr);
    g_kernel = nullptr;
  }

  std::vector<Sprite> sprites;
  std::vector<uint32_t> rects;
  KernelHarness harness;
  RenderContext* k = nullptr;
};

TEST_F(LoadingFrames, TheLoadCallThreadRunsTheCallbackUntilItIsStopped) {
  ASSERT_EQ(harness.Frame(0xFF00FF00u), 1);
  k->settings.refreshDivisor = 1;
  StartCrossFade(k, 20);
  EXPECT_EQ(BeginLoadingFrames(k, 1, CountingCallback), 1);
  EXPECT_EQ(k->frame.crossFadeFrames, 0);  // put aside while loading
  WaitFor([] { return g_calls.load() >= 3; });
  EXPECT_TRUE(hal::ThreadIsAlive(k->loading.loadingThread));
  StopLoadingFrames(k);
  EXPECT_EQ(k->loading.loadingThread, hal::kNoThread);
  const int32_t calls = g_calls.load();
  hal::SleepMs(20);
  EXPECT_EQ(g_calls.load(), calls);  // nothing runs after the stop
  EXPECT_EQ(g_badArgs.load(), 0);
  EXPECT_EQ(g_lockNotHeld.load(), 0);
  EXPECT_EQ(k->frame.crossFadeFrames, 20);
  EXPECT_EQ(k->settings.refreshDivisor, 1);

  // The frozen picture is the one on screen; its upload goes with the next loading frame.
  ASSERT_EQ(DrawLoadingFrame(k, 0, 1), 1);
  EndFrame(k);
  FlushDrawCommands(k);
  const int32_t slot = FindTexByName(harness.textures(), "_lcstex", 0);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(k->loading.loadingTexture, slot);
  EXPECT_EQ(KernelHarness::Pixel(harness.textures()->records[slot].texture, 3, 3), 0xFF00FF00u);
}

TEST_F(LoadingFrames, AFlushRequestRunsOneFlushOnTheThreadAndEndsIt) {
  ASSERT_EQ(harness.Frame(0), 1);
  BeginLoadingFrames(k, 3, CountingCallback);
  WaitFor([] { return g_calls.load() >= 1; });
  const uint32_t before = k->settings.submittedFrames.load();
  {
    SysLockGuard guard(&k->loading.loadingLock);
    k->loading.loadingCallback.store(kLoadingFlushRequest);
  }
  WaitFor([&] { return !hal::ThreadIsAlive(k->loading.loadingThread); });
  EXPECT_EQ(k->loading.loadingCallback.load(), 0u);
  EXPECT_EQ(k->settings.submittedFrames.load(), before + 2);
  StopLoadingFrames(k);
}

TEST(LoadingFramesThreaded, TheFlushOnTheLoadCallThreadMeetsTheDrawThread) {
  KernelHarness::Options options;
  options.threaded = true;
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  g_kernel = k;
  g_calls = 0;
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(harness.Frame(0xFF0000FFu), 1);
  BeginLoadingFrames(k, 2, CountingCallback);
  WaitFor([] { return g_calls.load() >= 2; });
  const uint32_t before = k->settings.submittedFrames.load();
  {
    SysLockGuard guard(&k->loading.loadingLock);
    k->loading.loadingCallback.store(kLoadingFlushRequest);
  }
  WaitFor([&] { return !hal::ThreadIsAlive(k->loading.loadingThread); });
  EXPECT_EQ(k->settings.submittedFrames.load(), before + 2);
  EXPECT_EQ(k->draw.rowQueueRead.load(), k->draw.rowQueueWrite.load());
  StopLoadingFrames(k);
  harness.Stop();
  g_kernel = nullptr;
}

TEST_F(LoadingFrames, EachModeDrawsItsPictureAsTheCounterRises) {
  struct Case {
    int32_t mode;
    std::vector<uint32_t> sprites;  // grey levels of the frozen picture per frame
    std::vector<uint32_t> rectAlpha;  // alpha bytes of the white rectangle
  } cases[] = {
      {1, {238, 221, 204}, {}},
      {3, {255, 255, 255}, {}},
      {2, {255, 255, 255}, {17, 34, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    sprites.clear();
    rects.clear();
    ASSERT_EQ(harness.Frame(0), 1);
    BeginLoadingFrames(k, c.mode, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(DrawLoadingFrame(k, 0, 1), 1);
      EXPECT_NE(k->draw.rowStateFlags & kLoadingFrame, 0u);
      EXPECT_EQ(k->settings.refreshDivisor, 2);
      EndFrame(k);
    }
    ASSERT_EQ(sprites.size(), c.sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i) {
      EXPECT_EQ(sprites[i].slot, k->loading.loadingTexture);
      EXPECT_EQ(sprites[i].rgb, c.sprites[i] * 0x010101u);
      EXPECT_EQ(sprites[i].alpha, 1.0f);
    }
    ASSERT_EQ(rects.size(), c.rectAlpha.size());
    for (size_t i = 0; i < rects.size(); ++i) EXPECT_EQ(rects[i], (c.rectAlpha[i] << 24) | 0xFFFFFFu);
    StopLoadingFrames(k);
    EXPECT_EQ(k->draw.rowStateFlags & kLoadingFrame, 0u);
  }

  // Another value keeps a darkening mode at its end (counter 15): black from the first frame.
  BeginLoadingFrames(k, 1, nullptr);
  BeginLoadingFrames(k, 0, nullptr);
  sprites.clear();
  ASSERT_EQ(DrawLoadingFrame(k, 0, 1), 1);
  EndFrame(k);
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0].rgb, 0u);
  StopLoadingFrames(k);
}

TEST_F(LoadingFrames, NoFrameWithoutTheFlagOrWhileQuitting) {
  BeginLoadingFrames(k, 3, nullptr);
  EXPECT_EQ(DrawLoadingFrame(k, 0, 0), 0);
  EXPECT_EQ(k->loading.loadingCounter, 0);
  // The window's messages stay the main thread's: a quit waits for its pump, whose stop request
  // ends the loading frames.
  hal::PostQuitMessage(0);
  ASSERT_EQ(DrawLoadingFrame(k, 0, 1), 1);
  EndLoadingFrame(k);
  EXPECT_EQ(k->draw.rowStateFlags & kLoadingFrame, 0u);
  sprites.clear();
  EXPECT_EQ(MessagePump(k), 0);
  EXPECT_EQ(DrawLoadingFrame(k, 0, 1), 0);
  EXPECT_EQ(k->draw.rowStateFlags & kLoadingFrame, 0u);
  EXPECT_TRUE(sprites.empty());
  StopLoadingFrames(k);
}

}  // namespace
