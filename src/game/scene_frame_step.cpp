#include "game/scene_frame_step.h"

#include <cstring>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/save_image.h"
#include "game/scene_hooks.h"
#include "game/scene_passes.h"
#include "game/scene_start.h"
#include "game/scene_tick_hooks.h"
#include "game/script_run_sets.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"

namespace {

const SceneTickHooks& H() { return GetSceneTickHooks(); }
void Call(SceneTickStep step, GameScene* scene, float value = 0.0f) { SceneTickCall(step, scene, value); }

void ApplyLight(GameScene* scene, const SceneAreaLight& light) {
  SceneFogRecord& fog = scene->fogRecord;
  fog.farZ = light.farZ;
  fog.scale = FogScale(light.nearZ, light.farZ);
  fog.density = light.density;
  fog.colour = light.colours[0];
  fog.start = 0.0f;
}

bool FadeRunning(GameContext* context) {
  const ScreenFade& fade = context->fade;
  if (fade.frames <= 0) return false;
  if (fade.level == 0.0f && (fade.kind == 6 || fade.kind == 10)) return false;
  // A fade to cover ends with its level at the frame count (the fade update stops there).
  return fade.level != static_cast<float>(fade.frames);
}

void ForceReleases() {
  if (AtodeRecord* record = GetAtodeRecord()) CalcAtode(record, 0, 1);
}

// Step 2. True when the scene was left.
bool ReturnToTitleStep(GameContext* context, GameScene* scene) {
  SceneHooks& sh = GetSceneHooks();
  if (sh.saveSystemData) sh.saveSystemData(scene);
  Call(kFrameTextureFrameBegin, scene);
  if (scene->gameOverStage != 8) {
    if (FadeRunning(context)) return false;
  }
  if (scene->gameOverStage != 0) {
    SysLockGuard guard(&context->objects->contextLock);
    ObjectEventRing& ring = context->objects->ring;
    ring.read = ring.write = ring.count = 0;
    Call(kFrameReleaseMainScript, scene);
    Call(kTickTalkWindowCloseAll, scene);
    Call(kFrameStopScriptThreads, scene);
    Call(kFrameScriptCallQueueReset, scene);
  }
  WaitScenePasses(scene);
  // The frames drawn last may still sample what the forced releases free (a closing menu's
  // blurred picture): their drawing ends first.
  if (context->kernel) FlushDrawCommands(context->kernel);
  ForceReleases();
  Call(kFrameReleaseSceneResources, scene);
  ReturnToTitle(context);
  ForceReleases();
  Call(kFrameLoadTitleAssets, nullptr);
  return true;
}

void CameraJump(GameContext* context, GameScene* scene) {
  if (!(context->sceneState & 0x400004u) || (scene->sceneState & 0x68u)) return;
  Call(kTickUpdateSceneBlends, scene, 3.0f);
  Call(kTickCameraApplyBlend, scene);
  Call(kTickSceneEnvApplyBlend, scene);
  if (!H().cameraJumped || !H().cameraJumped(scene)) return;
  for (int32_t round = 0; round < 2; ++round) {
    ArrangeTickStart(scene);
    EnterScenePasses(scene, 0, true);
    if (round == 0) {
      Call(kFrameMapModelsUpdate, scene);
      Call(kFrameUpdateSIObjects, scene);
      Call(kTickMapGridStep, scene, 0.0f);
      Call(kTickMapGridStep, scene, 0.0f);
      Call(kTickGroupObjJobs, scene, 0.0f);
    }
    WaitScenePasses(scene);
  }
}

}  // namespace

float FogScale(float nearZ, float farZ) { return farZ <= nearZ ? 0.0f : -1.0f / (farZ - nearZ); }

void SceneAreaLightsStep(GameScene* scene) {
  const int32_t entry = scene->mapAltLight && scene->altLightByte ? 2 : 0;
  ApplyLight(scene, scene->lightTable[entry]);
  if (scene->mapSecondLight) ApplyLight(scene, scene->overrideLight);
  Call(kFrameApplyLights, scene);
}

bool SceneReload(GameScene* scene) {
  GameContext* context = scene->context;
  int32_t* flags = context->gameFlags;
  if (flags[505] == 0 || scene->menuHandle || scene->returnToTitle) return false;
  if (scene->gameOverStage != 0 && scene->gameOverStage != 8) return false;
  Call(kFrameTextureFrameBegin, scene);
  // The reload's area change frees the map's textures, which the frames drawn last (a retry's
  // game-over picture over the field) still sample: their drawing ends first.
  if (context->kernel) FlushDrawCommands(context->kernel);
  ForceReleases();
  const int32_t mode = flags[505] == 200 ? 1 : flags[505] == 300 ? 2 : 0;
  std::vector<int32_t> copy(kGameFlagCount, 0);
  if (mode != 0) std::memcpy(copy.data(), flags, sizeof(int32_t) * kGameFlagCount);
  SaveImageRead(scene, mode, 0);
  flags[505] = 0;
  // The reloaded scene is in play again: a game over that asked for the reload is over.
  scene->gameOverStage = 0;
  scene->gameOverTimer = 0;
  scene->gameOverCursorTimer = 0;
  const char* call = nullptr;
  if (copy[556]) {
    if (mode == 1) {
      flags[557] = 0;
      scene->bossTimer = 0.0;
      if (copy[654]) {
        flags[9508] = flags[9508] + 1 > 999 ? 999 : flags[9508] + 1;
        flags[655] = copy[655];
      }
      return true;
    }
    if (mode != 2) return true;
    scene->bossTimer = scene->secondTimer = 0.0;
    scene->battleMode = 0;
    std::memcpy(&flags[10500], &copy[10500], sizeof(int32_t) * (11221 - 10500 + 1));
    flags[9508] = copy[9508];
    flags[9513] = copy[9513];
    flags[9510] = 1;
    call = "system:timeatkmenu";
  } else {
    if (copy[583] == 0) {
      if (copy[581]) flags[580] = copy[580];
      return true;
    }
    if (mode != 2) return true;
    flags[583] = flags[584] = 0;
    call = "system:gallerymenu";
  }
  PostObjectEvent(context, call, nullptr);
  RunEventScripts(context, 0, 0, scene->baseStep);
  return true;
}

int32_t SceneMenuUpdate(GameContext* context, int32_t, int32_t) {
  GameScene* scene = context ? context->scene : nullptr;
  if (!scene) return 1;
  // 1.
  context->gameFlags[543] = 0;
  Call(kFrameObjectMarksReset, scene);
  // 2.
  if (scene->returnToTitle && ReturnToTitleStep(context, scene)) return 0;
  // 3.
  SceneAreaLightsStep(scene);
  // 4.
  Call(kFrameReadCamera, scene);
  // 5.
  if (H().trace) H().trace("RunEventScripts");
  RunEventScripts(context, 0, 0, scene->baseStep);
  // 6.
  Call(kFrameEventSkipRun, scene);
  Call(kFrameApplyControlChr, scene);
  // 7.
  CameraJump(context, scene);
  // 8.
  Call(kFrameScriptCallQueueProcess, scene, scene->baseStep);
  // 9.
  if (SceneReload(scene)) return 0;
  return 1;
}
