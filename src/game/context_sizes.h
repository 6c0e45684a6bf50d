// The sizes of the game context's fixed arrays, apart from their subsystems' headers so that
// the context and the code that indexes those arrays need not include the subsystems.
#pragma once
#include <cstdint>

#include "table/game_flag_count.h"  // the game flags

constexpr int32_t kFlagTensionGauge = 545;    // the flag that holds the tension (EX) gauge
constexpr int32_t kCustomShaderCount = 24;    // the boot's custom shader programs
constexpr int32_t kTipIds = 960;              // the loading tips' ids
