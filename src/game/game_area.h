// The game area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>
#include <cstdint>

#include "game/effect_api.h"

struct ScreenFade;

struct GameArea {
  ScreenFade* boundFade = nullptr;       // the game context's fade record, when one is bound
  bool (*fadeHeld)() = nullptr;          // holds the fade while the scene asks for it
  char saveIconFolder[260] = {};
  int32_t saveSlots[256] = {};           // the slot list the main loop builds
  int32_t saveSlotCount = 0;
  int32_t nextAutosave = 250;
  int32_t saveMenuOpen = 0;              // stays 0 until the save menu exists
  // The save side's state: ready once the boot has set it up, busy while a save runs, and the
  // requested slot (-1 none).
  int32_t saveReady = 0;
  int32_t saveBusy = 0;
  std::atomic<int32_t> saveRequest{0};
  // The folder of the save-data memory's slot 0; empty: the user's save folder.
  char saveMemoryFolder[260] = {};
  // The effect system's entry points, installed by the effect area at start; empty: all answer 0.
  EffectApi effectApi{};
};

GameArea& GetGameArea();
// Every member back to its start value (tests, and a second run in one process).
void ResetGameArea();
