// What the battle counts of its waves, its enemies and its crystals, and the time left under
// the stage's par.
#pragma once
#include <cstdint>

struct InterceptBattle;

// A wave enemy ("Wv_", kind 4) standing in play, or a character creation still queued.
bool AnyWaveEnemyLeft();
// The count values of the crystals that are down, and of those standing in play.
int32_t SumFallenCrystalValue();
int32_t SumStandingCrystalValue();
// The queued character creations plus the standing wave enemies in play.
int32_t CountAliveWaveEnemies();
// The HUD's estimate of the enemies still to come.
int32_t CountRemainingEnemies(const InterceptBattle* battle);
// Whole seconds left under the par time of the stage's waves, never negative.
int32_t GetTimeUnderPar(const InterceptBattle* battle);
