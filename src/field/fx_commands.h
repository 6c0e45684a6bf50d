// The event commands that play effects at a point or on the screen, stop them, and load and
// release an event's own effect files; the 3D particle weather and the environment effects.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

struct GameScene;

// The group an event's effects go to: 1 while a menu that draws over the field is open.
int32_t EventEffectGroup(const GameScene* scene);

void InstallFxCommands(ScriptHandler* table);
