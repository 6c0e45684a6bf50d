#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hal/gpu.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/parallel_draw_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/user_target.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace {

using hal::gpu::Comparison;

// Opens row 0 for a frame.
void Open(RenderContext* k) {
  ASSERT_EQ(MessagePump(k), 1);
  SetState(k, SS_DMA_SET, 0, 0);
}

// Submits row 0 (executed at once: no draw-thread hand-over in these tests).
void Submit(RenderContext* k) {
  SetState(k, SS_DMA_START, 0, 0);
  SetState(k, 34, 0, 0);
}

void Close(RenderContext* k) { EndFrame(k); }

const hal::gpu::DepthStencilDesc& BoundDepth(KernelHarness& h) { return h.context()->Bound().depthState->desc(); }

TEST(ParallelDraw, TargetsAreBoundLazilyAndDepthStatesFoldIntoTheBinding) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  hal::gpu::Device* device = harness.device();

  // A row that only selects a target (and carries depth states) and ends binds nothing.
  Open(k);
  SetState(k, kStateDepthBuffer, 1, 0);
  SetState(k, kStateDepthTest, 1, 0);
  SetState(k, kStateDepthWrite, 1, 0);
  SetState(k, kStateDepthCompare, 3, 0);
  device->ClearLog();
  SubmitRow(&k->draw.commands, 0);
  EXPECT_EQ(device->CountLog("SetRenderTargets"), 0u);
  EXPECT_EQ(k->draw.pending.flag, 1);
  EXPECT_EQ(k->draw.pending.deferred[0].flag, 1);

  // The next run's clear binds the targets first, then the depth state, then clears.
  SetState(k, kStateClear, static_cast<int32_t>(0xFF3F3F3Fu), 0);
  Submit(k);
  const int64_t bind = device->FindLog("SetRenderTargets");
  ASSERT_GE(bind, 0);
  const int64_t clear = device->FindLog("ClearRenderTargetView", static_cast<size_t>(bind));
  EXPECT_GT(clear, device->FindLog("SetDepthStencilState", static_cast<size_t>(bind)));
  EXPECT_EQ(k->draw.pending.flag, 0);
  EXPECT_EQ(BoundDepth(harness).depthFunc, Comparison::kEqual);
  EXPECT_TRUE(BoundDepth(harness).depthWriteAll);
  EXPECT_EQ(harness.context()->Bound().targets[0], k->gpu.offscreenViews[k->frame.currentTarget]);
  EXPECT_EQ(harness.context()->Bound().viewports[0].width, 320.0f);
  EXPECT_EQ(harness.context()->Bound().scissors[0].bottom, 179);
  Close(k);
  FlushDrawCommands(k);
  EXPECT_EQ(KernelHarness::Pixel(k->gpu.offscreenTextures[k->frame.previousTarget], 3, 3), 0xFF3F3F3Fu);

  // Depth off: writes masked, compare always.
  Open(k);
  SetState(k, kStateDepthBuffer, 0, 0);
  SetState(k, kStateClear, 0, 0);
  Submit(k);
  EXPECT_EQ(BoundDepth(harness).depthFunc, Comparison::kAlways);
  EXPECT_FALSE(BoundDepth(harness).depthWriteAll);
  Close(k);
}

TEST(ParallelDraw, CullBlendAndOverrideUseThePrebuiltTables) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  Open(k);
  SetState(k, kStateClear, 0, 0);
  SetState(k, kStateCull, 1, 0);
  SetState(k, kStateBlend, 20, 0);  // beyond the table: opaque
  Submit(k);
  const hal::gpu::BoundState& bound = harness.context()->Bound();
  EXPECT_EQ(bound.rasterizer, k->gpu.rasterizerStates[0][1]);
  EXPECT_EQ(bound.rasterizer->desc().cull, hal::gpu::CullMode::kNone);
  EXPECT_EQ(bound.blend, k->gpu.blendStates[4][0]);
  EXPECT_EQ(bound.blend->desc().target[0].writeMask, hal::gpu::kWriteRed | hal::gpu::kWriteGreen | hal::gpu::kWriteBlue);
  SetState(k, SS_DMA_SET, 0, 0);
  SetState(k, kStateBlend, 0, 0);
  SetState(k, kStateBlendOverride, 1, 0);
  SetState(k, kStateCull, 2, 0);
  Submit(k);
  EXPECT_EQ(bound.blend, k->gpu.blendStates[10][0]);
  EXPECT_TRUE(bound.rasterizer->desc().frontCounterClockwise);
  SetState(k, SS_DMA_SET, 0, 0);
  SetState(k, kStateBlendOverride, 0, 0);
  Submit(k);
  EXPECT_EQ(bound.blend, k->gpu.blendStates[0][0]);
  EXPECT_EQ(bound.blend->desc().target[0].src, hal::gpu::BlendFactor::kSrcAlpha);
  Close(k);
}

TEST(ParallelDraw, ABlendWhileTargetsArePendingTakesTheNewTargetsVariant) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  const int32_t slot = CreateTex(harness.textures(), "rt", 64, 32, nullptr, nullptr, kTexModeTarget);
  ASSERT_GE(slot, 0);
  hal::gpu::RenderTargetView* view = nullptr;
  ASSERT_TRUE(CreateTargetView(k, &view, harness.textures()->records[slot].texture));
  UserRenderTarget target;
  target.texture = slot;
  target.width = 64;
  target.height = 32;
  target.alpha = 1;
  target.view = view;
  Open(k);
  SetRenderTarget(k, RTM_USERTARGET, &target, 0, 0);
  SetState(k, kStateBlend, 1, 0);
  EXPECT_EQ(k->draw.pending.flag, 0);  // nothing executed yet
  SetState(k, kStateClearColor, static_cast<int32_t>(0xFF0000FFu), 0);
  Submit(k);
  const hal::gpu::BoundState& bound = harness.context()->Bound();
  EXPECT_EQ(bound.targets[0], view);
  EXPECT_EQ(bound.depthStencil, nullptr);
  EXPECT_EQ(bound.blend, k->gpu.blendStates[1][1]);
  EXPECT_EQ(bound.viewports[0].width, 64.0f);
  EXPECT_EQ(KernelHarness::Pixel(harness.textures()->records[slot].texture, 63, 31), 0xFFFF0000u);
  Close(k);
  FlushDrawCommands(k);
  view->Release();
}

// Fills off-screen target i with pixel value (x + y * 1000) in its red-green-blue bytes.
void Pattern(hal::gpu::Texture2D* texture) {
  hal::gpu::Subresource& level = texture->Level(0);
  for (uint32_t y = 0; y < level.height; ++y)
    for (uint32_t x = 0; x < level.width; ++x) {
      const uint32_t v = (x + y * 1000) | 0xFF000000u;
      std::memcpy(level.bytes + y * level.rowPitch + x * 4, &v, 4);
    }
}

TEST(ParallelDraw, ReadBackCopiesOrSamplesThePicture) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  FlushDrawCommands(k);
  Pattern(k->gpu.offscreenTextures[1]);
  std::vector<uint32_t> full(320 * 180), half(160 * 90), odd(7 * 5);
  Open(k);
  const ReadBackPayload same{reinterpret_cast<uint8_t*>(full.data()), 320, 180, 320, 180, 1, 1};
  const ReadBackPayload halved{reinterpret_cast<uint8_t*>(half.data()), 320, 180, 160, 90, 0, 0};  // the other: 1
  const ReadBackPayload beyond{reinterpret_cast<uint8_t*>(odd.data()), 4000, 4000, 7, 5, 1, 1};
  for (const ReadBackPayload* p : {&same, &halved, &beyond})
    PushDrawCommand(&k->draw.commands, 0, kCmdReadBack, sizeof *p, p, nullptr);
  Submit(k);
  EXPECT_EQ(full[17 + 33 * 320] & 0xFFFFFF, 17u + 33000u);
  EXPECT_EQ(full[319 + 179 * 320] & 0xFFFFFF, 319u + 179000u);
  EXPECT_EQ(half[5 + 7 * 160] & 0xFFFFFF, 10u + 14000u);  // every second pixel
  EXPECT_EQ(half[159 + 89 * 160] & 0xFFFFFF, 318u + 178000u);
  // A source larger than the texture is sampled inside the texture.
  EXPECT_EQ(odd[6 + 4 * 7] & 0xFFFFFF, 319u + 179000u);
  Close(k);
}

TEST(ParallelDraw, OcclusionQueriesRotateWithThePresentations) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  const int32_t group = k->occlusion.queryGroup;
  Open(k);
  SetState(k, kStateClear, 0, 0);
  SetState(k, kStateQueryBegin, 5, 0);
  SetState(k, kStateQueryEnd, 5, 0);
  SetState(k, kStateQueryEnd, 5000, 0);  // outside the group: ignored
  Submit(k);
  EXPECT_EQ(k->occlusion.queryIssued[group][5], 1);
  Close(k);
  FlushDrawCommands(k);
  EXPECT_EQ(k->occlusion.queryGroup, (group + 1) % 3);
  EXPECT_EQ(k->occlusion.queryResults[group][5], -1);  // not the oldest group yet
  ASSERT_EQ(harness.Frame(0), 1);
  FlushDrawCommands(k);
  EXPECT_EQ(k->occlusion.queryResults[group][5], 0);   // read when it became the oldest
  EXPECT_EQ(k->occlusion.queryFrame[(group + 2) % 3], k->frame.presentedFrames.load());
  ASSERT_EQ(harness.Frame(0), 1);
  FlushDrawCommands(k);
  // The group is current again: fresh results, nothing issued.
  EXPECT_EQ(k->occlusion.queryGroup, group);
  EXPECT_EQ(k->occlusion.queryResults[group][5], -1);
  EXPECT_EQ(k->occlusion.queryIssued[group][5], 0);
}

TEST(ParallelDraw, CaptureUpdatesWaitForTheTextureAndForceAlpha) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  const int32_t slot = CreateTex(harness.textures(), "cap", 4, 2, nullptr, nullptr, kTexModeRgba);
  ASSERT_GE(slot, 0);
  CTexBase& tex = harness.textures()->records[slot];
  std::vector<uint8_t> pixels(4 * 2 * 4, 0x10);
  const CaptureUpdatePayload update{slot, -1, pixels.data(), 4, 2, 0};
  Open(k);
  // Used in the last submitted frame: busy.
  tex.lastUseStamp.store(k->settings.submittedFrames.load() - 1);
  PushDrawCommand(&k->draw.commands, 0, kCmdUpdateCaptureTexture, sizeof update, &update, nullptr);
  std::string log = CaptureStdout([&] { Submit(k); });
  EXPECT_NE(log.find("UpdateCaptureTex : now drawing"), std::string::npos);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 0, 0), 0u);
  // Two submitted frames later it may be rewritten.
  tex.lastUseStamp.store(k->settings.submittedFrames.load() - 2);
  SetState(k, SS_DMA_SET, 0, 0);
  PushDrawCommand(&k->draw.commands, 0, kCmdUpdateCaptureTexture, sizeof update, &update, nullptr);
  log = CaptureStdout([&] { Submit(k); });
  EXPECT_EQ(log.find("now drawing"), std::string::npos);
  EXPECT_EQ(KernelHarness::Pixel(tex.texture, 3, 1), 0xFF101010u);
  Close(k);
}

TEST(ParallelDraw, AmbientOcclusionIsSkippedWithOneLineAndInstancesEndWithTheFrame) {
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  AmbientOcclusionPayload ao{};
  InstanceBufferObject instances{k->gpu.streamingBuffers[0], 16};
  Open(k);
  SetState(k, kStateClear, 0, 0);
  PushDrawCommand(&k->draw.commands, 0, kCmdAmbientOcclusion, sizeof ao, &ao, nullptr);
  PushDrawCommand(&k->draw.commands, 0, kCmdAmbientOcclusion, sizeof ao, &ao, nullptr);
  SetInstanceBuffer(k, &instances, 12, 0);
  EXPECT_EQ(k->draw.recorderInstance.count, 12);
  const std::string log = CaptureStdout([&] { Submit(k); });
  size_t lines = 0;
  for (size_t at = log.find("HBAO+"); at != std::string::npos; at = log.find("HBAO+", at + 1)) ++lines;
  EXPECT_LE(lines, 1u);  // once per process
  EXPECT_EQ(k->draw.executorInstance.count, 12);
  EXPECT_EQ(harness.context()->Bound().vertexBuffers[1], k->gpu.streamingBuffers[0]);
  EXPECT_EQ(harness.context()->Bound().strides[1], 16u);
  Close(k);
  EXPECT_EQ(k->draw.recorderInstance.object, nullptr);
  FlushDrawCommands(k);
  EXPECT_EQ(k->draw.executorInstance.count, 0);
}

}  // namespace
