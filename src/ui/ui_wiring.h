// What the front end answers in the hook records of its own and the lower areas, at each
// start-up step (see game/game_wiring.h), and the slots of its records left unset.
#pragma once
#include <cstdint>

#include "game/game_wiring.h"

void InstallUiWiring(WireStep step, const WireTargets& objects);
extern const char* const kUiSlotsNotWiredYet[];
extern const int32_t kUiSlotsNotWiredYetCount;
