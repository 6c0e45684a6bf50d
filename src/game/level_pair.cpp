// The level pair's recompute.
#include "game/level_pair.h"

#include "libmisc/maths.h"
#include "table/balance.h"

void RecalcLevelPair(LevelPair* pair) {
  if (!pair) return;
  bool raised = false;
  if (pair->level <= 0) {
    pair->level = 1;
    raised = true;
  }
  // An empty row reads as 0; the constants are whole numbers, rounded half away from zero.
  const int32_t base1 = RoundHalfAway(GetBalanceValue(187, 0));
  const int32_t step1 = RoundHalfAway(GetBalanceValue(188, 0));
  const int32_t base2 = RoundHalfAway(GetBalanceValue(189, 0));
  const int32_t step2 = RoundHalfAway(GetBalanceValue(190, 0));
  const int64_t steps = static_cast<int64_t>(pair->level) - 1;
  pair->limit1 = static_cast<float>(base1 + steps * step1);
  pair->limit2 = static_cast<float>(base2 + steps * step2);
  if (raised) pair->current = pair->limit1;
}
