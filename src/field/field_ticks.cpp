#include "field/field_ticks.h"

#include "field/autosave_indicator.h"
#include "field/field_map.h"
#include "field/item_palette.h"
#include "field/map_frame.h"
#include "game/game_scene.h"
#include "game/scene_tick_hooks.h"

void InstallFieldTickSteps() {
  SceneTickHooks& tick = GetSceneTickHooks();
  // The map's frame: its time, fog, models, the screen tint and the sun the frame draws with.
  tick.steps[kTickUpdateFieldMapFrame] = [](GameScene* scene, float) {
    if (scene && scene->field) UpdateFieldMapFrame(SceneField(scene));
  };
  tick.steps[kTickUpdateItemPalette] = [](GameScene* scene, float step) { ItemPaletteSceneStep(scene, step); };
  tick.steps[kTickAutosaveIndicatorStep] = [](GameScene* scene, float step) {
    if (scene) AutosaveIndicatorStep(&scene->autosaveIndicator, step);
  };
}
