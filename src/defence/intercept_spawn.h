// The wave script turned into enemies on the field: the group rows of the current wave under the
// rule of its kind, the wave's end, the generators and the boss's spawns through the background
// loader; and the portal omens and the bases' ground points.
#pragma once
#include <cstdint>

struct InterceptBattle;

// One creation request; the texts are offsets into the wave script's string area.
struct EnemySpawnRequest {
  char name[32];
  float position[4];
  int32_t modelName;   // empty: the status name is the model folder too
  int32_t statusName;
  int32_t extraName;
  int32_t scoreFlag;
  int32_t value;
  float scale;
  uint8_t strong;
  uint8_t leader;
};

// -1.0 when the row spawned; 1000000.0 without such a wave or row; else the clock it waits for.
float SpawnWaveGroup(InterceptBattle* battle, int32_t wave, int32_t row, float clock, float previousClock,
                     float battleClock);
bool IsWaveCleared(InterceptBattle* battle, int32_t wave, int32_t cursor);
// Source 0-7 a generator, 8 the boss: at most max(count, 1) enemies, within the source's limit.
void SpawnFromGenerator(InterceptBattle* battle, int32_t source, int32_t count);
void SpawnInterceptEnemy(InterceptBattle* battle, const EnemySpawnRequest& request);
void PickBossSpawnPoint(InterceptBattle* battle, float out[4]);

// ---- Portal omens and ground points ----
void ClearSpawnEffects(InterceptBattle* battle);
void StartWaveOmens(InterceptBattle* battle, int32_t wave);
void StartWaveSpawnMarkers(InterceptBattle* battle, int32_t wave, int32_t firstRow, float clock);
// Mode below 0 stops every loop; otherwise the loops whose end the clock has reached.
void StopSpawnEffects(InterceptBattle* battle, int32_t mode, float clock);
void StepSpawnEffects(InterceptBattle* battle, float step);
int32_t CountActiveSpawnEffects(const InterceptBattle* battle);
void UpdateBaseGroundPoints(InterceptBattle* battle);
