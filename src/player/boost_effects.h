// The boost mode's system effects: while the scene's boost mode is on, the two effects of the
// balance row "BOOST_EFX_SYSTEM" come each time the scene's frame counter passes a multiple of
// their periods, and the controlled character's boost hook runs.
#pragma once
#include <cstdint>

struct GameScene;

// Whether a counter that went from p to c (both truncated) passed a multiple of period.
bool CounterPassedPeriod(int32_t p, int32_t c, int32_t period);
void BoostEffectTick(GameScene* scene);
void BoostEffectsInstall();
