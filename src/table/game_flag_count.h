// The number of game flags, shared by the game context's flag array and the evaluator's reads.
#pragma once
#include <cstdint>

constexpr int32_t kGameFlagCount = 20000;
