#include "field/field_ticks.h"

#include "field/autosave_indicator.h"
#include "field/field_map.h"
#include "field/free_cursor.h"
#include "field/map_frame.h"
#include "game/game_scene.h"
#include "game/scene_state.h"
#include "game/scene_tick_hooks.h"

void InstallFieldTickSteps() {
  SceneTickHooks& tick = GetSceneTickHooks();
  // The map's frame: its time, fog, models, the screen tint and the sun the frame draws with.
  tick.steps[kTickUpdateFieldMapFrame] = [](GameScene* scene, float) {
    if (scene && scene->field) UpdateFieldMapFrame(SceneField(scene));
  };
  // Free play (no event holds the field) forgets the cursors; an event's cursor then steps.
  tick.steps[kTickUpdateFreeCursor] = [](GameScene* scene, float) {
    if (!scene || !scene->field) return;
    constexpr int32_t kNoEventHold = kAllowStopFlags | kAllowEventLock0 | kAllowEventLock1 | kAllowSceneFlags;
    if (SceneStateAllows(scene->context, kNoEventHold)) ClearFreeCursors(&scene->freeCursor);
    UpdateFreeCursor(&scene->freeCursor, SceneField(scene)->fieldStep);
  };
  tick.steps[kTickAutosaveIndicatorStep] = [](GameScene* scene, float step) {
    if (scene) AutosaveIndicatorStep(&scene->autosaveIndicator, step);
  };
}
