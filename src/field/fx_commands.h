// The event commands that play effects at a point, on the screen or bound to a character, stop
// them, and load and release an event's own effect files; the 3D particle weather, the
// environment effects and a warp point's effect switch.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

struct GameScene;

// The group an event's effects go to: 1 while a menu that draws over the field is open.
int32_t EventEffectGroup(const GameScene* scene);

void InstallFxCommands(ScriptHandler* table);
