#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_over.h"
#include "game/game_scene.h"
#include "game/scene_records.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"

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
  fill(kTickHudFadeStep, [](GameScene* s, float v) { HudFadeStep(s, v); });
  fill(kTickBossSideStep, [](GameScene* s, float v) { BossSideStep(s, v); });
  fill(kTickPendingObjectEventStep, [](GameScene* s, float) { PendingObjectEventStep(s); });
  fill(kFrameEventSkipRun, [](GameScene* s, float) { EventSkipRun(s); });
}
