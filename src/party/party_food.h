// Food effects, power-ups and the skill-point pool: the scene's two meal slots and five power-up
// slots, the effects that act every step (skill points, HP), and the ratio query of the hit code.
#pragma once
#include <cstdint>

struct GameScene;

// Food type 1-12 into slot 0 or 1; any other type clears the slot.
void ApplyFoodBuff(GameScene* scene, int32_t type, int32_t slot);
void UpdateFoodBuffs(GameScene* scene, float dt);
void TickPowerUps(GameScene* scene, float dt);
float GetPowerUpRatio(GameScene* scene, int32_t slot, bool asPenalty);
// Adds to the skill-point pool (points are SP x 100). Gains are refused while game flag 575 is
// set and stop at the limit of flag 551 (written back within 100..200) x 100; losses stop at 0.
void AddSkillPoints(GameScene* scene, int32_t points);
// The balance-table row of food type 1-12, -1 for any other.
int32_t FoodBalanceRow(int32_t type);
