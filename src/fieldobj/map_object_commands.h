// The event commands for instanced objects, the detail level of the map's submaps, the wait for
// the map's objects, extra arrangements and the random dungeon.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

struct GameContext;

constexpr int32_t kFlagLoadingScreenHeld = 29;
// Frame-timer milliseconds the submap wait lasts at most: a map object that never finishes
// must not hold the game for ever.
constexpr double kSubMapWaitLimitMs = 30000.0;

// The loading screen the submap wait shows (installed with the handlers). Whether map objects
// are busy is asked through the area change's hook.
struct MapObjectCommandHooks {
  void (*loadingScreen)(GameContext* context, int32_t kind) = nullptr;
};

struct DungeonSeedArgs {
  int32_t layout;
  int32_t features[8];
  int32_t sizeLow, sizeHigh;
  int32_t optionA, optionB;
  int32_t variant;
  int32_t seedByte;
};

// The packed random-dungeon word; draws from the C runtime generator where the values ask it.
uint32_t BuildDungeonSeedWord(const DungeonSeedArgs& args);

void InstallMapObjectCommands(ScriptHandler* table);
