#include "game/side_modes.h"

#include "game/game_area.h"

namespace {
// The answers of a mode that is not installed: they hold no state.
FishingSideMode g_noFishing;
DefenceSideMode g_noDefence;
}  // namespace

FishingSideMode& SideFishing() {
  FishingSideMode* mode = GetGameArea().fishingMode;
  return mode ? *mode : g_noFishing;
}

DefenceSideMode& SideDefence() {
  DefenceSideMode* mode = GetGameArea().defenceMode;
  return mode ? *mode : g_noDefence;
}
