// The event commands that turn characters' heads and eyes (toward a direction, a point, a
// direction vector or another character; head roll, turn limits and speeds, eye blend) and
// show or fade the emotion icons over them.
#pragma once
#include <cstdint>

#include "game/char_icon.h"
#include "script/script_commands.h"

// The two icon-pool calls the emotion commands make, the pool's own unless a test puts
// recorders here to see the values passed.
struct EmotionIconCalls {
  decltype(&CharIconAdd) add = &CharIconAdd;
  decltype(&CharIconFadeOutByOwner) fadeOut = &CharIconFadeOutByOwner;
};

EmotionIconCalls& GetEmotionIconCalls();

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallLookCommands(ScriptHandler* table);
