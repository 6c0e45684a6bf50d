// The current map as the front end reads it: its origin (the map menu's origin of the map
// record), its id and the map view's matrices. The map area fills it through the hook.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;

struct CurrentMapRecord {
  int32_t originX;
  int32_t originY;
  int32_t mapId;
  Matrix44 view;
  Matrix44 projection;
};

struct CurrentMapHooks {
  // False without a current map.
  bool (*get)(GameScene* scene, CurrentMapRecord* out) = nullptr;
};
CurrentMapHooks& GetCurrentMapHooks();
// False without a current map (or before the map area installs its answer).
bool GetCurrentMapRecord(GameScene* scene, CurrentMapRecord* out);
