// The blocking move of a running game from one map to another (or back into the same one)
// behind the loading screen, and the hooks through which it reaches the systems that come later
// (placement, the camera, the map object set, sounds, effects, menus).
#pragma once
#include <cstdint>

struct GameScene;

// path: the full path of the new map's arrangement text ("<data root>/map/<name>/<name>.arg");
// at most 259 characters are used. fromSave: the scene was just rebuilt from a save image.
// forceReload: nonzero forbids the same-map shortcut. Returns when the new map is usable.
void AreaChange(GameScene* scene, const char* path, int32_t fromSave, uint8_t forceReload);
