#include "field/field_ticks.h"

#include "field/area_change.h"
#include "field/autosave_indicator.h"
#include "field/field_map.h"
#include "field/item_palette.h"
#include "field/free_cursor.h"
#include "field/map_frame.h"
#include "field/map_view.h"
#include "field/submaps.h"
#include "game/field_control.h"
#include "game/game_over.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "game/scene_state.h"
#include "game/scene_tick_hooks.h"
#include "sound/sound.h"

void InstallFieldTickSteps() {
  SceneTickHooks& tick = GetSceneTickHooks();
  // The map's frame: its time, fog, models, the screen tint and the sun the frame draws with.
  tick.steps[kTickUpdateFieldMapFrame] = [](GameScene* scene, float) {
    if (scene && scene->field) UpdateFieldMapFrame(SceneField(scene));
  };
  // The submaps' background level loads and level states: every tick, and while the area
  // change and the script command that wait for them poll.
  tick.steps[kTickRefreshMapObjectStates] = [](GameScene* scene, float) { RefreshMapObjectStates(scene); };
  AreaChangeHooks& area = GetAreaChangeHooks();
  area.anyMapObjectBusy = [](GameScene*) { return AnyMapObjectBusy(); };
  area.refreshMapObjects = RefreshMapObjectStates;
  tick.steps[kTickUpdateItemPalette] = [](GameScene* scene, float step) { ItemPaletteSceneStep(scene, step); };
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
  // The open map view: the step carries whether the scene's stop bits were set (1) or not (0).
  tick.steps[kTickMapOverlayUpdate] = [](GameScene* scene, float stopped) {
    if (scene) UpdateMapViewMode(scene, stopped != 0.0f);
  };
  // The field controls open and close the view; the field does its part of both.
  FieldControlHooks& controls = GetFieldControlHooks();
  // The view opens only over a map of the map list whose layer model is loaded.
  controls.mapHasData = [](GameScene* scene) {
    const FieldMap* map = scene && scene->field ? &SceneField(scene)->map : nullptr;
    return map && map->mapListRow >= 0 && map->layerModel != nullptr;
  };
  controls.openMapOverlay = OpenMapView;
  controls.closeMapOverlay = CloseMapView;
  // A game over closes an open view with its sound.
  GetGameOverHooks().closeMapOverlay = [](GameScene* scene) {
    CloseMapView(scene);
    PlaySE(kMapViewSeClose, nullptr);
  };
  GetSceneRequestHooks().kinds[48] = [](GameScene* scene, void*) { MapViewCapture(scene); };
}
