// Levels, experience and growth: party members grow along the curves of their growth rows,
// other characters take their status from a level formula that may follow the party's level and
// the difficulty, and experience raises members' levels.
#pragma once
#include <cstdint>

#include "party/party_members.h"

class SceneObject;
struct GameContext;
struct GameScene;

constexpr int32_t kMaxMemberLevel = 99;
constexpr int32_t kNoNextLevel = 999999999;

int32_t ExpForNextLevel(GameScene* scene, int32_t level, SceneObject* chr);
void CalcLevelStats(GameScene* scene, LevelStatus* rec, int32_t key, float levelBlend, float statBlend);
// Maximum HP of four or more digits moved up to the next multiple of its third digit's place.
float RoundMaxHp(float maxHp);
int32_t SetChrLevel(SceneObject* chr, int32_t level);
void AddMemberExp(GameScene* scene, const LevelStatus* src, bool showEffects, int32_t member, bool fromBattle,
                  bool includeForms);
