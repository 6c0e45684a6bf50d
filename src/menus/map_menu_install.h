// The map menu's place in the running game (the boot's wiring calls it once).
#pragma once
#include <cstdint>

// Binds the menu's services to the live game, puts its step, release and 2D pass in front of
// the other menus' and fills the script commands' map-menu hooks.
void InstallMapMenu();
struct GameScene;
// One step of the open map menu with the frame's input; true when it closes.
bool MapMenuSceneStep(GameScene* scene);
// The scene's release of the menu: its record, then the map rules' bindings as they were.
void MapMenuSceneRelease(GameScene* scene, int32_t type, void* handle);
