// A scene record whose two limits grow linearly with a level; the growth constants are balance
// rows 187-190 (first base, first step, second base, second step).
#pragma once
#include <cstdint>

struct LevelPair {
  int32_t level;
  float current;
  float limit1;
  float limit2;
};

// Recomputes both limits from the level. A level of 0 or less becomes 1, and then the current
// value starts at the first limit.
void RecalcLevelPair(LevelPair* pair);
