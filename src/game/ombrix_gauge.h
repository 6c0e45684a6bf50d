// The percent gauge's own operations on its record (OmbrixGauge, game/game_scene.h): a reset
// with no animation, points added or taken (at once or counted up after a delay), and stocks
// added or used. The HUD steps and draws the record (ui/hud/hud_ombrix.h).
#pragma once
#include <cstdint>

struct GameScene;
struct OmbrixGauge;

// Game flag 754 counts the points gained (0-9999); achievement 14 at 2000.
constexpr int32_t kGaugeGainedFlag = 754;
constexpr int32_t kGaugeGainedCap = 9999;
constexpr int32_t kGaugeAchievement = 14;
constexpr int32_t kGaugeAchievementAt = 2000;

void GaugeReset(OmbrixGauge* gauge, float points, float moon, int32_t stockMax);
// The scene counts the gains and decides the spark burst (a roaming strong-enemy battle); null
// scene: neither.
void GaugeAddPoints(GameScene* scene, OmbrixGauge* gauge, float amount, float delay);
void GaugeAddStock(GameScene* scene, OmbrixGauge* gauge, int32_t count);
