// The fishing area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "fishing/fishing_system.h"

struct GameContext;
struct SideModeHooks;

struct FishingArea {
  // The fishing manager of the running game context, started and released with the context.
  FishingSystem contextSystem{};
  GameContext* contextOwner = nullptr;
  // The system the last init set up, and its game context, for the fishing screens; the side
  // the fishing screens take (1 left).
  FishingSystem* systemInstance = nullptr;
  GameContext* gameContext = nullptr;
  int32_t uiSide = 1;
};

FishingArea& GetFishingArea();

// The fishing manager of a game context, or null when none was started for it.
FishingSystem* FishingSystemOf(const GameContext* context);
// A monster caught by fishing, counted up to kFishMonsterMax.
void CountMonsterCatch(FishingSystem* system);

// The fishing slots of the game's side-mode hooks.
void FillFishingModeHooks(SideModeHooks* hooks);
