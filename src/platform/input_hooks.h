// What the input layer reads of later subsystems, through hooks they install when they start.
// Every hook may be null; the comment tells what a null hook reads as.
#pragma once
#include <cstdint>

struct InputHooks {
  // Logic ticks of the current frame (main loop); null: 1.
  int32_t (*ticksThisFrame)();
  // The save and load menu is busy: touches count as held (game record); null: never.
  bool (*saveMenuOpen)();
};

InputHooks& GetInputHooks();
// The hooks' readings with their null defaults.
int32_t InputTicksThisFrame();
bool InputSaveMenuOpen();

// Installs the settings' listener of this layer: the rebindable bindings that settings.xml
// saves.
void InstallInputSettingsHooks();
