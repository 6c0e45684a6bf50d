#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "platform/frame_timer.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/draw_thread.h"
#include "render/kernel/draw_thread_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/parallel_draw_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/render_state_internal.h"
#include "support/kernel_harness.h"

namespace {

uint32_t BackBufferPixel(RenderContext* k, uint32_t x, uint32_t y) {
  hal::gpu::Texture2D* back = nullptr;
  k->gpu.screen.swapChain->GetBuffer(0, &back);
  const uint32_t pixel = KernelHarness::Pixel(back, x, y);
  back->Release();
  return pixel;
}

// Red, green, blue, alpha bytes of an ARGB colour, read little-endian.
uint32_t Bytes(uint32_t argb) {
  return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

TEST(DrawThread, InlineSubmissionRunsTheRowBeforeReturning) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  ASSERT_EQ(MessagePump(k), 1);
  SetState(k, SS_DMA_SET, 0, 0);
  SetState(k, kStateClear, static_cast<int32_t>(0xFF102030u), 0);
  const int32_t pending = DrawThreadPending();
  SetState(k, SS_DMA_START, 0, 0);
  EXPECT_EQ(k->draw.rowQueueRead.load(), k->draw.rowQueueWrite.load());
  EXPECT_EQ(k->draw.commands.readPos[0].load(), k->draw.commands.writePos[0].load());
  EXPECT_EQ(DrawThreadPending(), pending);
  EXPECT_EQ(KernelHarness::Pixel(k->gpu.offscreenTextures[k->frame.currentTarget], 3, 3), Bytes(0xFF102030u));
}

TEST(DrawThread, ThreadedSubmissionReturnsAtOnceWithOneMoreRowPending) {
  KernelHarness::Options options;
  options.threaded = true;
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  ASSERT_TRUE(DrawThreadRunning());
  ASSERT_EQ(MessagePump(k), 1);
  SetState(k, SS_DMA_SET, 0, 0);
  SetState(k, kStateClear, static_cast<int32_t>(0xFF405060u), 0);
  // The draw thread waits for the lock this thread holds, so the row stays queued.
  DrawThreadWaitIdle();
  SysLockEnter(&k->draw.drawLock);
  const int32_t pending = DrawThreadPending();
  SetState(k, SS_DMA_START, 0, 0);
  EXPECT_EQ(DrawThreadPending(), pending + 1);
  EXPECT_NE(k->draw.rowQueueRead.load(), k->draw.rowQueueWrite.load());
  SysLockLeave(&k->draw.drawLock);
  // Waiting on the row (SS_DMA_WAIT) returns once the draw thread has run it.
  SetState(k, SS_DMA_WAIT, 0, 0);
  EXPECT_EQ(DrawThreadPending(), 0);
  EXPECT_EQ(k->draw.rowQueueRead.load(), k->draw.rowQueueWrite.load());
  EXPECT_EQ(k->draw.rowStateFlags & (kRow0Set | kRow0Started), 0u);
  SysLockEnter(&k->gpu.deviceContextLock);
  EXPECT_EQ(KernelHarness::Pixel(k->gpu.offscreenTextures[k->frame.currentTarget], 0, 0), Bytes(0xFF405060u));
  SysLockLeave(&k->gpu.deviceContextLock);
}

class FramePacing : public testing::TestWithParam<bool> {};

TEST_P(FramePacing, TheRecorderStartsAFrameOnlyOnceTheLastOneIsPresented) {
  KernelHarness::Options options;
  options.threaded = GetParam();
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  const uint64_t presentsAtStart = k->gpu.screen.swapChain->PresentCount();
  uint32_t lastEnded = k->frame.presentedFrames.load();
  constexpr uint32_t kFrames = 24;
  for (uint32_t i = 0; i < kFrames; ++i) {
    ASSERT_EQ(MessagePump(k), 1);
    // Every frame ended so far has been presented: the recorder is never more than the frame
    // it records ahead of the executor.
    EXPECT_EQ(k->frame.presentedFrames.load(), lastEnded) << "frame " << i;
    EXPECT_EQ(k->frame.frameOpen, 1);
    const int32_t target = k->frame.currentTarget;
    SetState(k, SS_DMA_SET, 0, 0);
    SetState(k, kStateClear, static_cast<int32_t>(0xFF000000u | (i * 0x010305u)), 0);
    SetState(k, SS_DMA_START, 0, 0);
    SetState(k, 34, 0, 0);
    EndFrame(k);
    lastEnded = k->settings.submittedFrames.load();
    EXPECT_EQ(k->frame.currentTarget, target ^ 1);
    EXPECT_EQ(k->frame.frameOpen, 0);
  }
  FlushDrawCommands(k);
  EXPECT_EQ(k->gpu.screen.swapChain->PresentCount(), presentsAtStart + kFrames);
  EXPECT_EQ(k->frame.presentedFrames.load(), lastEnded);
  EXPECT_EQ(BackBufferPixel(k, 10, 10), Bytes(0xFF000000u | ((kFrames - 1) * 0x010305u)));
  // The frame slots and their payload arenas went round without running dry.
  EXPECT_TRUE(DrawCommandBufferSlotsDiffer(&k->draw.commands));
  EXPECT_GT(k->draw.commands.payload[0].free, kRowPayloadBytes[0] / 2);
}

INSTANTIATE_TEST_SUITE_P(ThreadedAndInline, FramePacing, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Threaded") : std::string("Inline");
                         });

TEST(DrawThread, MoreSubmissionsThanTheRowQueueHoldsAreAllRunInOrder) {
  KernelHarness::Options options;
  options.threaded = true;
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  harness.device()->ClearLog();
  SysLockEnter(&k->draw.drawLock);  // the draw thread takes nothing meanwhile
  for (int32_t i = 0; i < 40; ++i) {
    const ViewportPayload viewport{i, 0, i + 10, 10};
    PushDrawCommand(&k->draw.commands, 0, kCmdViewport, sizeof viewport, &viewport, nullptr);
    SubmitRow(&k->draw.commands, 0);
  }
  SysLockLeave(&k->draw.drawLock);
  FlushDrawCommands(k);
  std::vector<int32_t> lefts;
  for (const std::string& line : harness.device()->LogLines()) {
    int32_t left, top, right, bottom;
    if (std::sscanf(line.c_str(), "SetScissorRects 1 (%d,%d,%d,%d)", &left, &top, &right, &bottom) == 4)
      lefts.push_back(left);
  }
  ASSERT_EQ(lefts.size(), 40u);
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(lefts[i], i);
}

TEST(DrawThread, AThreadedFrameWithoutADrawThreadRunsOnTheMainThread) {
  KernelHarness::Options options;
  options.threaded = true;
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  StopDrawThread();
  EXPECT_FALSE(DrawThreadRunning());
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(harness.Frame(0xFF808080u), 1);
  EXPECT_EQ(k->draw.rowQueueRead.load(), k->draw.rowQueueWrite.load());
  EXPECT_EQ(k->gpu.screen.swapChain->PresentCount(), 4u);
  // Starting again gives one thread; a second start changes nothing.
  StartDrawThread(k);
  StartDrawThread(k);
  EXPECT_TRUE(DrawThreadRunning());
  ASSERT_EQ(harness.Frame(0xFF808080u), 1);
  FlushDrawCommands(k);
  EXPECT_EQ(k->gpu.screen.swapChain->PresentCount(), 5u);
}

TEST(DrawThread, NestedContextListsRunWhereTheirCommandNamesThem) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  ParallelDrawContext context;
  const ViewportPayload inner{5, 6, 7, 8};
  PushDrawCommand(&k->draw.commands, 0, kCmdViewport, sizeof inner, &inner, &context);
  harness.device()->ClearLog();
  const ViewportPayload before{1, 1, 2, 2};
  const ViewportPayload after{3, 3, 4, 4};
  const ParallelDrawPayload nested{&context};
  PushDrawCommand(&k->draw.commands, 0, kCmdViewport, sizeof before, &before, nullptr);
  PushDrawCommand(&k->draw.commands, 0, kCmdParallelDraw, sizeof nested, &nested, nullptr);
  PushDrawCommand(&k->draw.commands, 0, kCmdViewport, sizeof after, &after, nullptr);
  SubmitRow(&k->draw.commands, 0);
  const std::vector<std::string> log = harness.device()->LogLines();
  std::vector<std::string> scissors;
  for (const std::string& line : log)
    if (line.rfind("SetScissorRects", 0) == 0) scissors.push_back(line);
  ASSERT_EQ(scissors.size(), 3u);
  EXPECT_NE(scissors[0].find("(1,1,2,2)"), std::string::npos);
  EXPECT_NE(scissors[1].find("(5,6,7,8)"), std::string::npos);
  EXPECT_NE(scissors[2].find("(3,3,4,4)"), std::string::npos);
  EXPECT_EQ(k->draw.nestedCursor, nullptr);
}

TEST(DrawThread, ATargetSelectedAtTheEndOfARowStaysPendingForTheNext) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  harness.device()->ClearLog();
  const RenderTargetPayload select{0, nullptr, 0};
  PushDrawCommand(&k->draw.commands, 0, kCmdRenderTarget, sizeof select, &select, nullptr);
  SubmitRow(&k->draw.commands, 0);
  EXPECT_EQ(harness.device()->CountLog("SetRenderTargets"), 0u);
  EXPECT_EQ(k->draw.pending.flag, 1);
  // A clear binds the targets first, then clears them.
  SetState(k, kStateClear, static_cast<int32_t>(0xFF00FF00u), 0);
  SubmitRow(&k->draw.commands, 0);
  const int64_t bind = harness.device()->FindLog("SetRenderTargets");
  ASSERT_GE(bind, 0);
  EXPECT_GT(harness.device()->FindLog("ClearRenderTargetView", static_cast<size_t>(bind)), bind);
  EXPECT_EQ(KernelHarness::Pixel(k->gpu.offscreenTextures[0], 1, 1), Bytes(0xFF00FF00u));
  EXPECT_EQ(k->draw.pending.flag, 0);
}

}  // namespace
