// The wave-defence battle HUD: the frame that picks its panels by the battle's state and the
// stage kind, and the panels themselves (score, wave counter, alert banner with its tutorials,
// momentum gauge, support cards, call icons and banner, object gauges, tide gauge, crystal
// counter, time limit, preparation mark); the mission title panel; and the result board the 2D
// pass draws while the tally runs. All on the 1920 x 1080 layout.
#pragma once
#include <cstdint>

struct GameScene;
struct InterceptBattle;

// The HUD frame, every drawn frame while a battle exists and the HUD shows.
void DrawInterceptHud(GameScene* scene, InterceptBattle* battle);
// The title panel at its layout place: drawn where the previous frame placed it, then placed.
void DrawAreaTitlePanel(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY, float alpha);

void DrawInterceptScorePanel(InterceptBattle* battle, float alpha);
void DrawWaveCounter(InterceptBattle* battle, float alpha);
void DrawInterceptAlertBanner(InterceptBattle* battle, float alpha);
void DrawMomentumGauge(InterceptBattle* battle, float alpha);
void DrawSupportQueue(InterceptBattle* battle, float alpha);
void DrawSupportCallIcons(InterceptBattle* battle, float alpha);
void DrawSupportCallBanner(InterceptBattle* battle);
void DrawObjectGauges(InterceptBattle* battle, float alpha);
// Slots 0-9 (large or small form) and slots 10-49, dy moving the bars.
void DrawBaseGauges(InterceptBattle* battle, float x, float y, float alpha, float dy, bool small);
void DrawDecoyGauges(InterceptBattle* battle, float x, float y, float alpha, float dy);
void DrawTideGauge(InterceptBattle* battle, float alpha);
void DrawCrystalCounter(InterceptBattle* battle, float x, float y, float alpha);
// The time left is taken as at least 0.
void DrawTimeLimit(InterceptBattle* battle, float alpha);
// The wave banner shows: not on kinds 4 and 9, 0 <= waveStartClock < 110, waves not exhausted.
bool IsWaveBannerTime(const InterceptBattle* battle);
// The clock digits of a time left in frames: minutes (at most 9), tens and ones of seconds.
void TimeLimitDigits(float framesLeft, int32_t* minutes, int32_t* tens, int32_t* ones);

// The result board while the tally runs (the 2D pass, tally bit set); the crystal stages' board.
void DrawInterceptResultBoard(InterceptBattle* battle);
void DrawInterceptResultBoardKind7(InterceptBattle* battle);
// The point pop-ups at the anchor of their balance row, and their drawing at (x, y).
void PlaceInterceptPointPopups(InterceptBattle* battle);
void DrawInterceptPointPopups(InterceptBattle* battle, float x, float y, float alpha);
