// The lookups over a wave script: weighted generator rows, portals and their spawn points, and
// the summed strength of a wave's enemies. (The reader is CInterceptWave::Init.)
#pragma once
#include <cstdint>

#include "defence/intercept_battle.h"

struct GameScene;

// A row of generator section 1-9 picked by weight (rand() modulo the weight sum, the first row at
// which the pick falls to 0 or below); null, with -1, for an empty section or a weight sum <= 0.
const GeneratorRow* PickGeneratorRow(const CInterceptWave* wave, int32_t section, int32_t* outIndex);
// A placed portal of at least minLevel: the 1-based preference when it survives and lies below
// the number of candidates, else a random candidate; 0 without candidates.
int32_t PickPortal(const CInterceptWave* wave, int32_t preferred, int32_t minLevel);
// A random point inside the chosen portal's radius, at its height (fourth component 0).
void RandomPointAtPortal(const CInterceptWave* wave, float out[4], int32_t preferred, int32_t minLevel);
// The second level value of each valid define of wave n that names a status record, summed.
float SumWaveEnemyValue(const CInterceptWave* wave, GameScene* scene, int32_t n);
