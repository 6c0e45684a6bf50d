#include "game/current_map.h"

#include "game/game_area.h"

CurrentMapHooks& GetCurrentMapHooks() { return GetGameArea().currentMapHooks; }

bool GetCurrentMapRecord(GameScene* scene, CurrentMapRecord* out) {
  const CurrentMapHooks& hooks = GetCurrentMapHooks();
  return hooks.get && hooks.get(scene, out);
}
