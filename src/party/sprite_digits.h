// Numbers drawn from digit strips of sprite sheets: play times in the system sheet's glyphs (the
// time-attack display at the HUD's top right), and a general number drawer over a digit strip
// (the percent gauge and the wave-defence screens).
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;

// The time formatted as FormatPlayTime does (padded "%3d", slash "/" first, plain "%d"
// minutes), each glyph 32 x 32 at the pen, the pen moving by 20 x scale; the glyph row follows
// the scale (0.8, 1.0, 0.72, 0.9; any other scale the row of 1.0). 1.
int32_t DrawSpriteDigits(GameScene* scene, float x, float y, float scale, int32_t milliseconds, bool padded,
                         bool slash, bool plain);
// value clamped to 0..99,999,999 in digit cells cellWidth x cellHeight, advance apart; align 1
// centres the number on x, 2 ends it at x. Digit d samples the strip (texelLeft + d x
// texelCellWidth, texelTop) 48 texels high.
void DrawSheetNumber(GameContext* context, int32_t texture, int32_t value, float x, float y, float cellWidth,
                     float cellHeight, float advance, float texelLeft, float texelTop, float texelCellWidth,
                     int32_t align, uint32_t colour);
// The time-attack display: the run's time against its reference time, the second line of the
// chosen rank and mode, and the header plate with the play setting's badge. Nothing unless the
// scene is in the time-attack mode or game flag 556 asks for it.
void DrawGameModeTimes(GameScene* scene);

// The badge cell's texel top-left corner for flags 768, 588 and 504.
struct TexelCorner {
  float u, v;
};
TexelCorner TimeAttackBadge(bool flag768, bool flag588, int32_t flag504);
