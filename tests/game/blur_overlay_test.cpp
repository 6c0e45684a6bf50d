// The blur overlay: its easing and duration, and its draw on the reference device, which keeps
// each frame with the frame-copy command once the overlay runs.
#include "game/blur_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/gpu.h"
#include "libmisc/filesystem.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace blur_overlay_test {
namespace {

TEST(BlurOverlay, EasingAndDuration) {
  auto context = std::make_unique<GameContext>();
  BlurOverlay& o = context->blurOverlay;
  // Up by a quarter of the way, down by 15 %, and cut to 0 below 0.01.
  o.targetStrength = 1.0f;
  UpdateBlurOverlay(context.get());
  EXPECT_FLOAT_EQ(o.strength, 0.25f);
  UpdateBlurOverlay(context.get());
  EXPECT_FLOAT_EQ(o.strength, 0.4375f);
  o.targetStrength = 0.0f;
  int32_t updates = 0;
  while (o.strength > 0.0f && updates < 100) {
    const float before = o.strength;
    UpdateBlurOverlay(context.get());
    if (o.strength > 0.0f) {
      EXPECT_FLOAT_EQ(o.strength, before * 0.85f);
    }
    ++updates;
  }
  EXPECT_EQ(updates, 24);  // 0.4375 x 0.85^n drops below 0.01 on the 24th update
  EXPECT_EQ(o.strength, 0.0f);
  // The tint moves 15 % of the way.
  o.targetTint[0] = 1.0f;
  UpdateBlurOverlay(context.get());
  EXPECT_FLOAT_EQ(o.tint[0], 0.15f);
  // Timed runs: without a scene the duration runs by 1 per update; a type-7 run ends by fading
  // its target out, a type-6 run ends at -1 and keeps its target.
  const struct {
    int32_t type;
    float endLeft, endTarget;
  } runs[] = {{7, 0.0f, 0.0f}, {6, -1.0f, 0.8f}, {0, 0.0f, 0.0f}};
  for (const auto& r : runs) {
    o = BlurOverlay{};
    o.type = r.type;
    o.targetStrength = 0.8f;
    o.framesLeft = 3.0f;
    o.framesTotal = 3;
    EXPECT_EQ(UpdateBlurOverlay(context.get()), 2.0f);
    UpdateBlurOverlay(context.get());
    EXPECT_EQ(UpdateBlurOverlay(context.get()), r.endLeft) << r.type;
    EXPECT_EQ(o.targetStrength, r.endTarget) << r.type;
  }
  // With a scene, by its frame step.
  auto scene = std::make_unique<GameScene>();
  context->scene = scene.get();
  scene->baseStep = 0.5f;
  o = BlurOverlay{};
  o.framesLeft = 3.0f;
  EXPECT_EQ(UpdateBlurOverlay(context.get()), 2.5f);
  context->scene = nullptr;
}

// While the overlay runs every draw copies the frame into its texture on the device; once its
// strength is exactly 0 it lets the kept image go and copies nothing.
TEST(BlurOverlay, KeepsEachFrameWhileItRuns) {
  CaptureStdout([] { FileSystemStart(); });
  auto textures = std::make_unique<CTexMgr_Y>();
  KernelHarness harness(KernelHarness::WithTexMgr(textures.get()));
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* kernel = harness.kernel();
  ASSERT_EQ(harness.Frame(0xFF204080u), 1);
  auto context = std::make_unique<GameContext>();
  context->kernel = kernel;
  context->textures = textures.get();
  BlurOverlay& o = context->blurOverlay;
  ASSERT_GE(CreateBlurBuffer(&o, kernel), 0);
  EXPECT_EQ(FindTexByName(textures.get(), "blurbuf", 0), o.texture);
  EXPECT_EQ(o.buffer, nullptr);
  hal::gpu::Device* device = harness.device();
  // One frame with the overlay's draw, run through to the device.
  const auto draw = [&] {
    ASSERT_EQ(MessagePump(kernel), 1);
    SetState(kernel, SS_DMA_SET, 0, 0);
    SetState(kernel, kStateClear, static_cast<int32_t>(0xFF102030u), 0);
    DrawBlurOverlay(context.get());
    SetState(kernel, SS_DMA_START, 0, 0);
    SetState(kernel, 34, 0, 0);
    EndFrame(kernel);
  };
  size_t draws = 0;
  const auto copies = [&] {
    FlushDrawCommands(kernel);
    const size_t n = device->CountLog("CopyResource");
    draws = device->CountLog("Draw");
    device->ClearLog();
    return n;
  };
  copies();
  // Idle: nothing.
  draw();
  EXPECT_EQ(copies(), 0u);
  // Starting: the first frame is kept.
  o.strength = 0.5f;
  draw();
  EXPECT_EQ(o.buffer, o.memory);
  EXPECT_EQ(copies(), 1u);
  // Running, of every type: the kept image is drawn (type 1 draws nothing) and the frame kept.
  for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7}) {
    o.type = type;
    o.framesTotal = 10;
    o.framesLeft = 4.0f;
    draw();
    EXPECT_EQ(copies(), 1u) << type;
    // Type 1 draws nothing; 6 and 7 add their wave pass to the two fades.
    EXPECT_EQ(draws, type == 1 ? 0u : type >= 6 ? 3u : 1u) << type;
  }
  // Faded out: let go.
  o.strength = 0.0f;
  draw();
  EXPECT_EQ(o.buffer, nullptr);
  EXPECT_EQ(copies(), 0u);
  ReleaseBlurBuffer(&o, kernel);
  harness.Stop();
  FileSystemEnd();
  ResetGameArea();
}

}  // namespace
}  // namespace blur_overlay_test
