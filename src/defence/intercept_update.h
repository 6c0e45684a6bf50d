// The running battle's main step: the interval between waves, the start, spawning and clearing
// of each wave, the supporters' call rotation, the wave-end scripts, the fallen party's
// countdown and the end fade into the tally; the boss of boss stages; and the order in which the
// scene calls the battle's steps each tick.
#pragma once
#include <cstdint>

struct GameScene;
struct InterceptBattle;

void UpdateInterceptBattle(InterceptBattle* battle, float step);
// One tick of the boss of a boss stage; appear is the main step's boss-appearance flag of this
// tick, step its plain step and hudStep the scene's second step.
void UpdateInterceptBoss(InterceptBattle* battle, bool appear, float step, float hudStep);
// The scene's battle steps of one tick in their order: nothing in a result state; the main step
// with the gauges, the support calls and the HUD while the battle runs and no script call holds
// it; the preparation fade while the battle is prepared. freeze stops the support calls' clock.
void RunInterceptBattleSteps(GameScene* scene, float step, float hudStep, bool freeze, bool show);
