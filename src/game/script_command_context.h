// What the game's script commands act on: the game context the scene requests work on
// (published when the context is created) and its running scene, and the range check every
// command applies to script-given numbers and indices.
#pragma once
#include <cstdint>

#include "game/game_context.h"
#include "game/scene_requests.h"

inline GameContext* ScriptGameContext() { return GetSceneRequestState().context; }
inline GameScene* ScriptGameScene() {
  GameContext* c = ScriptGameContext();
  return c ? c->scene : nullptr;
}

// first <= n <= last, both ends in one unsigned compare (no signed overflow for any n).
inline bool ScriptInRange(int32_t n, int32_t first, int32_t last) {
  return static_cast<uint32_t>(n) - static_cast<uint32_t>(first) <=
         static_cast<uint32_t>(last) - static_cast<uint32_t>(first);
}
