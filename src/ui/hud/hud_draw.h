// The battle HUD over the field: HudDraw draws its pieces once a drawn frame in a fixed order,
// each at its BTLIF_ layout row, on wider windows in the left, right or centre 1920-wide band;
// the pieces draw from the HUD sheets (party/hud_sheets.h) through the shared 2D canvas, and
// every alpha is multiplied by the scene's HUD opacity.
#pragma once
#include <cstdint>

class SceneObject;
struct GameContext;
struct GameScene;
struct PartyMemberRecord;
struct OmbrixGauge;

void HudDraw(GameScene* scene);

// Flash-move and flash-guard gauges (placed by BTLIF_FLASHGAUGE).
void DrawFlashGauges(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY);
// The leader's status frame (BTLIF_HPFRAME) and below it the bars of up to two members.
void DrawLeaderStatus(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY);
void DrawPartyMemberBars(GameScene* scene, float x, float y, float alpha);
// The members the bars show, living ones first; the count (0..2).
int32_t ShownMemberBars(GameScene* scene, int32_t members[2]);
// The skill palette (BTLIF_SKILLFRAME).
void DrawSkillPalette(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY);
// The boss gauge (BTLIF_BOSSHPFRAME): nothing outside a boss phase.
void DrawBossGauge(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY);

// The side panels.
void DrawMoneyPanel(GameScene* scene);
void DrawFishingPrompt(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY);
// The attack-kind mark of a member's attack type (24, 25, 26 and the all-round 67; 0 none).
int32_t AttackKindOf(const PartyMemberRecord* record);
void DrawFoodIcon(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY, int32_t slot, float alpha,
                  uint32_t colour, bool fadeShort);
void DrawFoodPips(GameScene* scene, float x, float y, float pips, float alpha, uint32_t colour);
void DrawPowerUpTimers(GameScene* scene);
void DrawLeaderPercentBar(GameScene* scene);

// Overhead gauges and condition icons of the characters.
void DrawOverheadGauges(GameScene* scene);
void DrawCharacterOverhead(GameScene* scene, SceneObject* character, bool inWorld, bool named);
void DrawNamedOverhead(GameScene* scene, SceneObject* character, float px, float py, float alpha);
// A black frame and a gradient fill f of width, yOffset below the point; alpha 0..255; the
// fill colours are 0xRRGGBB top and bottom.
void DrawWorldBar(GameScene* scene, float px, float py, float f, float width, float yOffset, float alpha,
                  uint32_t fillTop, uint32_t fillBottom);
// The maximum duration of a condition icon slot (0..31): the STATUS_ rows, read once.
float ConditionIconDuration(int32_t slot);

// The percent gauge: one frame of its animation at its layout place, its draw, and the scene
// update's step (visibility, moon-phase effects, the gauge).
void GaugeStep(GameScene* scene, OmbrixGauge* gauge, float dt, bool showEffects, float x, float y, int32_t anchorX,
               int32_t anchorY);
void GaugeDraw(GameScene* scene, OmbrixGauge* gauge, float x, float y, int32_t anchorX, int32_t anchorY,
               float alpha);
void UpdateOmbrixGauge(GameScene* scene, float dt);
// The percent gauge at its layout row with the scene's gauge fade.
void DrawSceneGauge(GameScene* scene);
