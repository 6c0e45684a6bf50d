#include <cmath>

#include "game/attack_marker.h"
#include "game/dof_glare.h"
#include "game/env_se.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_over.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/save_image.h"
#include "game/scene_records.h"
#include "game/script_run_sets.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "game/select_menu.h"
#include "sound/sound_front_end.h"

namespace {

// The listener three quarters of the way from the camera's eye to its target, facing along the view.
void SetSceneSoundListener(GameScene* s) {
  if (!s->context || !s->context->soundFrontEnd.get()) return;
  const Vec4& eye = s->sceneCamera.eye;
  const Vec4& target = s->sceneCamera.target;
  const float d[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
  const float at[3] = {eye.x + d[0] * 0.75f, eye.y + d[1] * 0.75f, eye.z + d[2] * 0.75f};
  const float front[3] = {d[0] * inverse, d[1] * inverse, d[2] * inverse};
  SetSoundListener(s->context->soundFrontEnd.get(), at, front);
}

void UpdateSceneEnvSE(GameScene* s) {
  if (!s->context || !s->context->envSe.get()) return;
  const Vec4& target = s->sceneCamera.target;
  const float listener[4] = {target.x, target.y, target.z, target.w};
  UpdateEnvSE(s->context->envSe.get(), listener);
}

}  // namespace

void InstallSceneOwnSteps(SceneTickHooks* hooks) {
  if (!hooks) return;
  auto fill = [hooks](SceneTickStep step, void (*run)(GameScene*, float)) {
    if (!hooks->steps[step]) hooks->steps[step] = run;
  };
  fill(kTickUpdateMoneyRecord, [](GameScene* s, float) { UpdateMoneyRecord(s); });
  fill(kTickSceneBannerStep, [](GameScene* s, float v) { SceneBannerStep(&s->services.banner, v); });
  fill(kTickRecentItemsStep, [](GameScene* s, float v) { RecentItemsStep(&s->services.recent, v); });
  fill(kTickSmoothSceneLight, [](GameScene* s, float) { SmoothSceneLight(s); });
  fill(kTickGameOverStep, [](GameScene* s, float) {
    if (s->context) GameOverStep(*s->context);
  });
  fill(kTickStartGameOver, [](GameScene* s, float) {
    if (s->context) StartGameOver(*s->context);
  });
  fill(kTickPartyActionMarks, [](GameScene* s, float) { PartyActionMarks(s->context, s); });
  fill(kTickUpdateMoodFactors, [](GameScene* s, float) { UpdateMoodFactors(s, s->frameStep); });
  fill(kTickBossSideStep, [](GameScene* s, float v) { BossSideStep(s, v); });
  fill(kTickPendingObjectEventStep, [](GameScene* s, float) { PendingObjectEventStep(s); });
  fill(kFrameEventSkipRun, [](GameScene* s, float) { EventSkipRun(s); });
  fill(kTickSetSoundListener, [](GameScene* s, float) { SetSceneSoundListener(s); });
  fill(kTickUpdateEnvSE, [](GameScene* s, float) { UpdateSceneEnvSE(s); });
  fill(kTickSaveImageWrite, [](GameScene* s, float mode) { SaveImageWrite(s, static_cast<int32_t>(mode)); });
  fill(kTickNoticeUpdate, [](GameScene* s, float v) { NoticeUpdate(&s->notice, v); });
  // The script transitions of the depth of field and the glare, the depth of field first.
  fill(kTickDofParamsStep, [](GameScene* s, float v) { DofParamsStep(&s->dof, v); });
  fill(kTickGlareParamsStep, [](GameScene* s, float v) { GlareParamsStep(&s->glare, v); });
  fill(kTickMarkerPurge, [](GameScene*, float) { MarkerPurge(); });
  // A script's selection list takes its input and closes while the scene runs.
  fill(kTickSelectMenuUpdate, [](GameScene* s, float) {
    if (s->context) SelectMenuUpdate(s->context->selectMenu.get());
  });
  fill(kFrameScriptCallQueueReset, [](GameScene* s, float) {
    if (s->context && s->context->objects.get()) ScriptCallQueueReset(&s->context->objects->callQueue);
  });
}
