// The system values that script expressions ask the game for by code number (0-85).
#pragma once
#include <cstdint>

#include "libmisc/scriptvalue.h"

struct GameContext;

// The scene, context and global words whose owners come later (codes 1, 2, 3, 11, 13, 31, 45,
// 46, 61, 62, 65-68, 70, 72, 74-79): the owner answers them; false leaves the answer 0.
struct SystemValueHooks {
  bool (*ownerValue)(GameContext* context, int32_t code, ScriptValue* out) = nullptr;
};

// Fills value for a known code; an unknown code leaves it as it was. Codes that need a scene
// answer 0 without one.
int32_t SystemValueGet(GameContext* context, ScriptValue* value, int32_t code);
