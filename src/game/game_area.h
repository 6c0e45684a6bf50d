// The game area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

struct ScreenFade;

struct GameArea {
  ScreenFade* boundFade = nullptr;       // the game context's fade record, when one is bound
  bool (*fadeHeld)() = nullptr;          // holds the fade while the scene asks for it
  char saveIconFolder[260] = {};
  int32_t saveSlots[256] = {};           // the slot list the main loop builds
  int32_t saveSlotCount = 0;
  int32_t nextAutosave = 250;
  int32_t saveMenuOpen = 0;              // stays 0 until the save menu exists
};

GameArea& GetGameArea();
// Every member back to its start value (tests, and a second run in one process).
void ResetGameArea();
