// The side modes as the running game installs them, for tests of the gameplay areas whose worlds
// hold a wave-defence battle record or the fishing system: the modes answer from those records.
// The test binary links velmarch_defence and velmarch_fishing.
#pragma once
#include "defence/defence_area.h"
#include "fishing/fishing_area.h"
#include "game/game_area.h"

inline void InstallSideModes() {
  GetGameArea().fishingMode = &GetFishingArea().side;
  GetGameArea().defenceMode = &GetDefenceArea().side;
}

// Both modes out again, and the battle's own hooks back to unset.
inline void RemoveSideModes() {
  GetGameArea().fishingMode = nullptr;
  GetGameArea().defenceMode = nullptr;
  GetDefenceArea() = DefenceArea{};
}
