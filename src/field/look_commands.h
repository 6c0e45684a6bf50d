// The event commands that turn characters' heads and eyes (toward a direction, a point, a
// direction vector or another character; head roll, turn limits and speeds, eye blend) and
// show or fade the emotion icons over them.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

struct CharIcon;
struct CharIconPool;

// The two icon-pool calls the emotion commands make; an empty entry calls the scene's pool
// itself. Tests put recorders here to see the values passed.
struct EmotionIconCalls {
  CharIcon* (*add)(CharIconPool* pool, const void* owner, int32_t kind, float offsetX, float offsetZ,
                   float effectScale, float speed, int32_t playLimit, bool overlay, bool silent, bool restart,
                   bool facingMode, bool distanceMode) = nullptr;
  void (*fadeOut)(CharIconPool* pool, const void* owner) = nullptr;
};

EmotionIconCalls& GetEmotionIconCalls();

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallLookCommands(ScriptHandler* table);
