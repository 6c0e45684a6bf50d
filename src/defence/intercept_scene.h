// The scene's wave-defence battle: its life cycle and the queries the HUD, the camera, the
// characters and the game's own rules make of it.
#pragma once
#include <cstdint>

struct GameScene;
struct InterceptBattle;

void StartInterceptBattle(GameScene* scene, int32_t stage, int32_t wave);
void StartInterceptBattleAt(GameScene* scene, int32_t stage, int32_t flag, const float* point, int32_t c);
void EndInterceptBattle(GameScene* scene, bool clear);
bool IsInterceptEnding(const GameScene* scene);
bool IsInterceptPhase(const GameScene* scene, int32_t phase, bool afterEnd);
bool IsInterceptState9(const GameScene* scene);
bool IsInterceptWaveDone(const GameScene* scene);
bool IsInterceptIdle(const GameScene* scene, bool eventCallPrepared);
bool HasInterceptWaveKind11(const GameScene* scene);
int32_t GetInterceptSummary(const GameScene* scene);
// The running battle's values the HUD shows, while it is active: its run value (0 otherwise),
// its run counter (-1 otherwise), and its wave number with the wave's timer (false otherwise).
float GetInterceptFloat(const GameScene* scene);
int32_t GetInterceptInt(const GameScene* scene);
bool GetInterceptPair(const GameScene* scene, int32_t* outWave, float* outTime);
bool GetInterceptTarget(const GameScene* scene, int32_t n, float* outPos, float* outRadius);
bool IsInterceptPreparing(const GameScene* scene);
bool IsInterceptState10(const GameScene* scene);
// What the game over asks of a battle. Its defence text: the wave-defence battle keeps none, so
// a fallen party is left to the battle's own countdown instead of the game-over event. Its retry
// word: 0, so a retry chosen during the fight leaves the battle for its return point (the
// battle cannot be rebuilt where it stood).
const char* InterceptDefenceText(const InterceptBattle* battle);
int32_t InterceptRetryWord(const InterceptBattle* battle);
// The current wave's state, -1 when there is no wave (or no record for the current id).
int32_t InterceptCurrentWaveState(const InterceptBattle* battle);
