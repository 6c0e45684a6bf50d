// What the UI framework answers in the hook records of its own and the lower areas, at each
// start-up step (see game/game_wiring.h), and the slots of its records left unset.
#pragma once
#include <cstdint>

#include "game/game_wiring.h"

void InstallMenu9Wiring(WireStep step, const WireTargets& objects);
