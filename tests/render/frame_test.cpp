#include <gtest/gtest.h>

#include "hal/gpu.h"
#include "hal/window.h"
#include "render/kernel/frame.h"
#include "render/kernel/gpu_resource.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "support/kernel_harness.h"

namespace {

TEST(FrameControl, FlushRunsQueuedFramesBeforeFlushingTheContext) {
  KernelHarness::Options options;
  options.threaded = true;
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  FlushDrawCommands(k);
  harness.device()->ClearLog();
  const uint32_t before = k->settings.submittedFrames.load();
  ASSERT_EQ(harness.Frame(0xFF102030u), 1);
  FlushDrawCommands(k);
  const int64_t present = harness.device()->FindLog("Present sync");
  ASSERT_GE(present, 0);
  EXPECT_GT(harness.device()->FindLog("Flush", static_cast<size_t>(present)), present);
  EXPECT_EQ(k->settings.submittedFrames.load(), before + 3);  // one frame end, one flush
  EXPECT_EQ(k->frame.presentedFrames.load(), before + 1);
  EXPECT_EQ(k->draw.rowQueueRead.load(), k->draw.rowQueueWrite.load());
}

TEST(FrameControl, ThePumpOpensTheFrameReleasesDueObjectsAndStopsOnQuit) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  hal::gpu::BlendState* state = nullptr;
  harness.device()->CreateBlendState(hal::gpu::BlendDesc(), &state);
  state->AddRef();  // the test's own reference shows the queue's release
  IUnknownReleaseCue::SetReleaseResource(&k->gpu.releaseCue, state);
  ASSERT_EQ(harness.Frame(0), 1);
  ASSERT_EQ(harness.Frame(0), 1);
  EXPECT_EQ(state->RefCount(), 2u);  // not yet three submitted frames old
  ASSERT_EQ(harness.Frame(0), 1);
  ASSERT_EQ(MessagePump(k), 1);
  EXPECT_EQ(state->RefCount(), 1u);
  state->Release();
  EXPECT_EQ(k->frame.frameOpen, 1);
  EndFrame(k);
  EXPECT_EQ(k->frame.frameOpen, 0);

  hal::PostQuitMessage(0);
  EXPECT_EQ(MessagePump(k), 0);
  EXPECT_EQ(k->frame.stopRequest.load(), 1);
  const int32_t ends = k->frame.endFrameCount;
  EndFrame(k);  // nothing while stopping
  EXPECT_EQ(k->frame.endFrameCount, ends);
}

}  // namespace
