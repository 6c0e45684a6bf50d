// The end-of-battle tally: the supporters' points join the score, the stage kind's bonuses are
// checked, the rank is shown, the stage's best result is stored, the rewards are handed over
// through the talk window and the battle ends.
#pragma once
#include <cstdint>

struct GameScene;
struct InterceptBattle;

// The tally block as a stage load leaves it: no rewards, no rank, everything else 0.
void InterceptTallyReset(InterceptBattle* battle);
// The rank tier and the rank and pick rewards, computed once per battle; the result board's
// rank stamp may ask before the tally's step does.
void InterceptTallyComputeRewards(InterceptBattle* battle);
// One tick of the tally with the scene's frame step.
void UpdateInterceptTally(InterceptBattle* battle, float dt);
// Writes the stage's record when this run did better and queues the stage achievements.
void RecordInterceptResult(InterceptBattle* battle);
// The scene's tally tick while its tally bit is set: the battle is ended once the tally has
// finished it (state 11).
void RunInterceptTallyTick(GameScene* scene, float step);
