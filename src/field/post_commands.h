// The event commands that set the frame's post-processing and map render values: depth of
// field and its focus, glare, the map's light, shadow and character colours, light direction,
// gradation, lens flare, ambient occlusion, volume and shadow softness, the map colour, the
// map's environment presets, and the reset of all of them to the map's own values.
#pragma once

#include "script/script_commands.h"

struct GameScene;

// Puts the scene's drawn values back to what the current map gave; nothing without a field.
void ResetMapRenderParams(GameScene* scene);

void InstallPostCommands(ScriptHandler* table);
