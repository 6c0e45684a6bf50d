// The battle's numbers: the point value of every bonus and score kind, an enemy's score and
// spawn time from its arrangement name, the supporters' point factor, level and cut-in effect,
// the party strength that balances the battle, and the crystal-stage marking of characters.
#pragma once
#include <cstdint>

struct GameContext;
struct InterceptBattle;

// Kinds 0-30: balance rows, constants and values of the running battle; any other kind is 0.
int32_t GetInterceptValue(const InterceptBattle* battle, int32_t kind);
// True for a scored enemy name ("Wv_w_r", "Gen_g_r_time", "Pen_r", "IBoss") of the battle's wave
// script; the outputs are untouched otherwise.
bool GetInterceptEnemyScore(const InterceptBattle* battle, const char* name, int32_t* score, float* spawnTime);
float SupporterPointFactor(const InterceptBattle* battle, int32_t supporterId);
// The support level in the game flag that the supporter's record names: 0 without a record or
// with a negative flag number, and 0 with "GetFlag flag_no over" for a number of 20000 or more.
int32_t SupporterLevel(const GameContext* game, int32_t supporterId);
// The joined supporters' levels and the defence upgrades as one strength value.
int32_t ComputePartyStrength(const GameContext* game);
// The effect id of a supporter's cut-in (0 for an empty row), -1 for an id outside 0-18.
int32_t GetSupportCutInEffect(int32_t supporterId);
// On a crystal stage every live character of a non-zero kind gets run flag 8.
void MarkAllCharactersForKind7(const InterceptBattle* battle);
