#include "game/current_map.h"

bool GetCurrentMapRecord(GameScene* scene, CurrentMapRecord* out) {
  const CurrentMapHooks& hooks = GetCurrentMapHooks();
  return hooks.get && hooks.get(scene, out);
}
