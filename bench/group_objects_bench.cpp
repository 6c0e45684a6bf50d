// The group objects' frame step over 50,000 grass instances in 400 cells (40 groups of ten
// cells) on the scene's group job pool of four workers, beside the same step on one worker; and
// the draw-record building of one group of 20,000 instances (twenty batches of 1000 records).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "field/field_area.h"
#include "field/group_objects.h"
#include "game/game_scene.h"
#include "libmisc/jobs.h"
#include "platform/settings.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/kernel_harness.h"

namespace {

constexpr int32_t kGroups = 40, kCellsPerGroup = 10, kPerCell = 125;

void Fill() {
  ResetFieldArea();
  GetSettings().drawDistance = 4.0f;  // radius 160: every cell in view
  GetSettings().foliageDensity = 1;
  for (int32_t g = 0; g < kGroups; ++g) {
    CGroupObj* group = CreateGroupObj(nullptr);
    GroupObjSetup s{};
    s.cellWidthX = s.cellWidthY = 0.5f;
    s.requiredItem = -1;
    s.breakEffect = s.hitEffect = -1;
    s.breakSound = s.hitSound = -1;
    s.cellCount = kCellsPerGroup;
    group->Setup(s, 0);
    for (int32_t c = 0; c < kCellsPerGroup; ++c) {
      const float x0 = static_cast<float>(g) * 4.0f - 80.0f, y0 = static_cast<float>(c) * 4.0f + 5.0f;
      group->AddCell(c, Vec4{x0, y0, -1, 0}, Vec4{x0 + 4, y0 + 4, 1, 0}, kPerCell, 0, 0, 0, -1, 0, -1, 0, 1);
      for (int32_t i = 0; i < kPerCell; ++i)
        group->PlaceInstance(c, i, Vec4{x0 + static_cast<float>(i % 11) * 0.36f, y0 + static_cast<float>(i / 11) * 0.36f, 0, 1},
                             0, true, 0.8f, 1.2f, nullptr);
    }
  }
}

void BM_UpdateGroupObjs(benchmark::State& state) {
  Fill();
  auto scene = std::make_unique<GameScene>();
  scene->frameStep = 1.0f;
  scene->sceneCamera.eye = Vec4{0, 0, 2, 1};
  scene->sceneCamera.target = Vec4{0, 10, 0, 1};
  UserLevelThread::Init(&scene->groupJobPool, 64, static_cast<int32_t>(state.range(0)), 0);
  bool flip = false;
  for (auto _ : state) {
    // Turning the camera each frame keeps the fades moving.
    flip = !flip;
    scene->sceneCamera.target = Vec4{flip ? 1.0f : -1.0f, 10, 0, 1};
    UpdateGroupObjs(scene.get(), 1.0f, true);
  }
  UserLevelThread::Shutdown(&scene->groupJobPool);
  state.SetItemsProcessed(state.iterations() * kGroups * kCellsPerGroup * kPerCell);
  ReleaseGroupObjects();
  ResetFieldArea();
}
BENCHMARK(BM_UpdateGroupObjs)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GroupDrawRecords(benchmark::State& state) {
  ResetFieldArea();
  auto mgr = std::make_unique<CTexMgr_Y>();
  KernelHarness harness(KernelHarness::WithTexMgr(mgr.get()));
  if (harness.Start() != 1) {
    state.SkipWithError("no kernel");
    return;
  }
  RenderContext* saved = GetRenderContext();
  SetRenderContext(harness.kernel());
  GetSettings().drawDistance = 4.0f;
  GetSettings().foliageDensity = 2;
  constexpr int32_t kCells = 20, kInstances = 1000;
  CGroupObj* group = CreateGroupObj(nullptr);
  GroupObjSetup s{};
  std::strncpy(s.models[0], "grass", sizeof s.models[0] - 1);
  s.requiredItem = -1;
  s.cellCount = kCells;
  group->Setup(s, 0);
  for (int32_t c = 0; c < kCells; ++c) {
    group->AddCell(c, Vec4{0, 5, -1, 0}, Vec4{10, 15, 1, 0}, kInstances, 0, 0, 0, -1, 0, -1, 0, 1);
    for (int32_t i = 0; i < kInstances; ++i)
      group->PlaceInstance(c, i, Vec4{static_cast<float>(i % 100) * 0.1f, 5.0f + static_cast<float>(i / 100), 0, 1}, 0,
                           true, 0.8f, 1.2f, nullptr);
  }
  auto scene = std::make_unique<GameScene>();
  scene->sceneCamera.eye = Vec4{5, 0, 2, 1};
  scene->sceneCamera.target = Vec4{5, 10, 0, 1};
  UpdateGroupObjs(scene.get(), 0.0f, false);
  for (auto _ : state) {
    MessagePump(harness.kernel());
    SetState(harness.kernel(), SS_DMA_SET, 0, 0);
    DrawGroupObjs(scene.get(), harness.kernel(), &IdentityMatrix, &IdentityMatrix, false, nullptr);
    SetState(harness.kernel(), SS_DMA_START, 0, 0);
    SetState(harness.kernel(), 34, 0, 0);
    EndFrame(harness.kernel());
  }
  state.SetItemsProcessed(state.iterations() * kCells * kInstances);
  ReleaseGroupObjects();
  SetRenderContext(saved);
  ResetFieldArea();
}
BENCHMARK(BM_GroupDrawRecords)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
