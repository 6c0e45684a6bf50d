// Frames recorded per second by the field's two pass lists (every setting on, an empty map,
// the later systems' passes empty) against the same number of raw PushDrawCommand calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/frame_draw2d.h"
#include "field/frame_draw3d.h"
#include "field/render_targets.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "platform/settings.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/kernel_harness.h"

namespace {

struct World {
  World() : mgr(std::make_unique<CTexMgr_Y>()), harness(KernelHarness::WithTexMgr(mgr.get())) {
    harness.Start();
    ResetFieldArea();
    context = std::make_unique<GameContext>();
    scene = std::make_unique<GameScene>();
    field = std::make_unique<FieldScene>();
    FieldSceneInit(field.get(), context.get());
    context->kernel = harness.kernel();
    context->textures = mgr.get();
    context->scene = scene.get();
    scene->context = context.get();
    scene->field = field.get();
    // Only the presence of the leader is read by the frame, never the object.
    context->objects->leader = reinterpret_cast<CArrangeBase*>(leaderStandIn);
    GetSettings().shadowCasters = 2;
    GetSettings().shadowResolution = 2048;
    field->frame.overlayStrength = 10.0f;
    CreateRenderTargets(context.get());
    CreateShadowMapTarget(context.get());
    // Recording only: the 2D primitives go nowhere.
    FrameDrawHooks& h = GetFieldArea().frameHooks;
    h.sprite = [](GameContext*, const FrameSprite&) {};
    h.rect = [](GameContext*, float, float, float, float, uint32_t, float) {};
    h.strip = [](GameContext*, int32_t, TexturedVertex2D*, int32_t) {};
    SetState(kernel(), SS_DMA_SET, 0, 0);
  }
  ~World() {
    Flush();
    ReleaseRenderTargets(context.get());
    ReleaseShadowMapTarget(context.get());
    FieldSceneFree(field.get());
    ResetFieldArea();
  }
  RenderContext* kernel() const { return harness.kernel(); }
  int32_t Written() const { return kernel()->draw.commands.writePos[kernel()->draw.recordingRow].load(); }
  // Hands the row to the executor and opens a fresh one.
  void Flush() {
    SetState(kernel(), SS_DMA_START, 0, 0);
    SetState(kernel(), SS_ROW0_RESET, 0, 0);
    EndFrame(kernel());
    SetState(kernel(), SS_DMA_SET, 0, 0);
  }

  // The row holds a few thousand frames: hand it over now and then, off the clock.
  void MaybeFlush(benchmark::State& state) {
    if (++frames % kFramesPerRow != 0) return;
    state.PauseTiming();
    Flush();
    state.ResumeTiming();
  }
  static constexpr int32_t kFramesPerRow = 1000;
  int32_t frames = 0;

  std::unique_ptr<CTexMgr_Y> mgr;
  KernelHarness harness;
  std::unique_ptr<GameContext> context;
  alignas(16) unsigned char leaderStandIn[16] = {};
  std::unique_ptr<GameScene> scene;
  std::unique_ptr<FieldScene> field;
};

int32_t CommandsPerFrame(World& w) {
  const int32_t from = w.Written();
  FieldSceneDraw3D(w.context.get());
  FieldSceneDraw2D(w.context.get());
  const int32_t n = w.Written() - from;
  w.Flush();
  return n;
}

void BM_FramePassLists(benchmark::State& state) {
  World w;
  const int32_t perFrame = CommandsPerFrame(w);
  for (auto _ : state) {
    FieldSceneDraw3D(w.context.get());
    FieldSceneDraw2D(w.context.get());
    w.MaybeFlush(state);
  }
  state.counters["commands_per_frame"] = perFrame;
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramePassLists)->UseRealTime();

// The reference: as many raw state commands as one frame records.
void BM_RawPushes(benchmark::State& state) {
  World w;
  const int32_t perFrame = CommandsPerFrame(w);
  RenderContext* k = w.kernel();
  const RenderStatePayload payload{0, 0, 0, 0, 0};
  for (auto _ : state) {
    for (int32_t i = 0; i < perFrame; ++i)
      PushDrawCommand(&k->draw.commands, k->draw.recordingRow, kCmdRenderState, sizeof payload, &payload, nullptr);
    w.MaybeFlush(state);
  }
  state.counters["commands_per_frame"] = perFrame;
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawPushes)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
