// The event commands for checkpoints (the warp points the party has reached), the list of warp
// destinations the map menu leaves out for now, and the warp under way.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

class SceneObject;
struct GameContext;
struct GameScene;

constexpr int32_t kCheckPointCount = 124;
constexpr int32_t kWarpDisableEntries = 128;
constexpr int32_t kObjectKindWarpPoint = 72;
constexpr int32_t kFlagGameMode = 506;
constexpr int32_t kGameModeWarping = 101;

// What the commands reach in later areas; null entries do nothing.
struct WarpCommandHooks {
  // The warp point acts as if the leader had just reached it (forced activation).
  void (*touchWarpPoint)(SceneObject* point) = nullptr;
  // Closes at once and removes every camp background node of the game's menu tree.
  void (*closeCampBackgrounds)(GameContext* context) = nullptr;
};

// Checkpoint n's game flag and bit; false outside 0..123.
bool CheckPointFlagBit(int32_t n, int32_t* flag, int32_t* bit);
// The warp-disable list: the numbers first..last added (a full list drops the rest) or removed.
void AddWarpDisableRange(GameScene* scene, int32_t first, int32_t last);
void DelWarpDisableRange(GameScene* scene, int32_t first, int32_t last);

void InstallWarpCommands(ScriptHandler* table);
