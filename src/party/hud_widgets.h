// Small fixed-layout widgets drawn from the system sheets: a digit counter, the list cursor, the
// name plate, a nine-slice frame box, the full-map view's window bands, compass and plate frame,
// the attack-kind mark of a character and the timer mark of timed items. Coordinates are on the
// 1920 x 1080 layout; colours are 0xAARRGGBB.
#pragma once
#include <cstdint>

struct GameScene;

// value right-aligned to a field of digits characters (each cell 16 x scale, 8 x scale apart)
// in the digit cells of "system/system01.itp"; a wider value keeps its end at the field's end.
// Field widths are held to 0..15.
void DrawDigitNumber(GameScene* scene, float x, float y, int32_t value, int32_t digits, float alpha, uint32_t colour,
                     float scale);
// The pointing list cursor, 64 x 64 at (x, y - 32).
void DrawMarkerSprite(GameScene* scene, float x, float y, float alpha);
// A 584 x 120 plate with a label (null: the floor label) and a name; nothing for an empty name.
void DrawNamePlate(GameScene* scene, const char* name, float x, float y, float alpha, const char* label);
// A nine-slice frame of the window sheet around (x, y, w, h).
void DrawFrameBox(GameScene* scene, float x, float y, float w, float h, float alpha);
// The full-map view's two window bands across the top and the bottom.
void DrawMapViewBands(GameScene* scene);
// A plate 32 high and w wide (at least its two 32-pixel caps).
void DrawNamePlateFrame(GameScene* scene, float x, float y, float w);
// The full-map view's compass turned by angle (radians).
void DrawMapCompass(GameScene* scene, float angle);
// The mark of attack kind 1, 2, 4 or 7 (all three) as a 64 x scale square; other kinds nothing.
void DrawAttackKindIcon(GameScene* scene, int32_t kind, float x, float y, float alpha, float scale, uint32_t colour);
// The small timer mark of timed items: the value in digit cells.
void HudDrawTimerMark(float x, float y, int32_t value, float alpha, uint32_t colour);

// The fixed texts of the plates (literal texts of the game's table), in a free block after the
// map menu's: the key configuration's rows own the numbers from 1085 up.
constexpr int32_t kLiteralFloorLabel = 340;   // the floor plate's label
constexpr int32_t kLiteralHiddenFloor = 341;  // a floor whose name is withheld
constexpr int32_t kLiteralMapLegend = 342;    // the full-map view's legend
