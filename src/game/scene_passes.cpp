#include "game/scene_passes.h"

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/scene_jobs.h"
#include "libmisc/errorlog.h"

namespace {

// Entered into the pool, or run here when the pool is not running or full (a tick must not
// lose its passes).
void Enter(UserLevelThread* pool, int32_t (*fn)(void*), void* block) {
  if (pool->sync && UserLevelThread::Entry(pool, fn, block) >= 0) return;
  if (pool->sync) ErrorLog("scene: job pool full, pass run inline\n");
  fn(block);
}

void WaitObjects(GameScene* scene) {
  if (scene->charJobPool.sync) UserLevelThread::Wait(&scene->charJobPool, -1);
}

uint32_t TickCounter(const GameScene* scene) {
  return scene->context ? static_cast<uint32_t>(scene->context->tickCount) : 0u;
}

}  // namespace

int32_t SnapshotPassJob(void* block) {
  GameScene* scene = static_cast<ScenePassBlock*>(block)->scene;
  BuildSnapshotJobs(scene);
  WaitObjects(scene);
  return 0;
}

int32_t UpdatePassJob(void* block) {
  auto* b = static_cast<ScenePassBlock*>(block);
  BuildUpdateJobs(b->scene, b->lastTickOfFrame);
  WaitObjects(b->scene);
  FinishJobLists(b->scene->updateGroups, GetSceneHooks().charUpdateJob);
  return 0;
}

int32_t StepPassJob(void* block) {
  GameScene* scene = static_cast<ScenePassBlock*>(block)->scene;
  BuildStepJobs(scene, TickCounter(scene));
  WaitObjects(scene);
  FinishJobLists(scene->stepGroups, GetSceneHooks().charStepJob);
  return 0;
}

void EnterScenePasses(GameScene* scene, int32_t lastTickOfFrame, bool stepOnly) {
  // The blocks of a previous entry may still be read until the pool is idle.
  WaitScenePasses(scene);
  for (ScenePassBlock& b : scene->passBlocks) b = ScenePassBlock{scene, lastTickOfFrame};
  scene->passesEntered++;
  if (!stepOnly) {
    Enter(&scene->jobPool, SnapshotPassJob, &scene->passBlocks[0]);
    Enter(&scene->jobPool, UpdatePassJob, &scene->passBlocks[1]);
  }
  Enter(&scene->jobPool, StepPassJob, &scene->passBlocks[2]);
  if (GetGameArea().lockstepPasses) WaitScenePasses(scene);
}

void WaitScenePasses(GameScene* scene) {
  if (scene->jobPool.sync) UserLevelThread::Wait(&scene->jobPool, -1);
}

void ArrangeTickStart(GameScene* scene) {
  const ArrangeObjectView& v = GetSceneHooks().arrange;
  TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t i = 0; i < pool.count; ++i) {
    void* object = pool.items[i];
    if (v.clearFrameFlags) v.clearFrameFlags(object);
    if (v.tickRequest) scene->requestByte |= v.tickRequest(object);
  }
}
