// Menu text on the font and text renderers: a formatted string with alignment and squeezing, a
// measurer, a single line with a drop shadow, and the text cue that lays a multi-line string out
// line by line and can carry a running cursor along a line. Beside them, the maps between pad
// actions and the index of their button glyph. Sizes and places are virtual pixels.
#pragma once
#include <cstdint>

// A colour as an ARGB word: each channel x 255, truncated and clamped.
uint32_t Menu9PackArgb(const float* colour);

struct Menu9TextCue {
  float x = 0.0f;               // advanced when advance is set
  float y = 0.0f;               // the first line's top (its baseline with raiseBySize)
  float width = 0.0f;           // the box alignment uses; shrinks when advance is set
  float extraAdvance = 0.0f;    // added to the returned width
  const char* text = nullptr;   // UTF-8
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float fontSize = 0.0f;
  int32_t alignment = 0;        // 0 left, 1 centre, 2 right
  float xScale = 1.0f;
  float maxWidth = 0.0f;        // the squeeze limit unless widthAsLimit (0 none)
  float shadowX = 0.0f, shadowY = 0.0f;  // both 0: no shadow
  float shadowColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float fontOption = 0.0f;      // passed to the font renderer as it is
  float lineHeight = 0.0f;      // 0 or less: the whole string in one call
  uint8_t monospace = 0;        // every font at 100 % spacing for the draw
  uint8_t widthAsLimit = 0;     // squeeze to the width instead of maxWidth
  uint8_t raiseBySize = 0;      // y is the baseline: the font size is taken off
  uint8_t advance = 0;          // move x on and shrink the box after drawing
  const float* clip = nullptr;  // left, top, right, bottom, or none
};

// The line count measured for alignment or squeezing, 0 when nothing was measured or drawn.
int32_t Menu9DrawText(float x, float y, float width, const char* text, uint32_t argb, float alpha, float size,
                      int32_t alignment, float maxWidth, float* scratch, const float* clip, bool monospace,
                      int32_t flag);
// Width, lines (at least 1, also for a null or empty text) and height (lines x size); any out
// may be null.
void Menu9MeasureText(const char* text, float size, float* width, int32_t* lines, float* height);
// The width the renderer drew, 0 when refused.
float Menu9DrawTextLine(float x, float y, float width, const char* text, const float* colour, float size,
                        int32_t alignment, float xScale, float maxWidth, float shadowX, float shadowY,
                        const float* shadowColour, float fontOption, bool monospace, const float* clip);
// The widest line's width plus the extra advance; with advance set the cue moves on.
float Menu9DrawTextCue(Menu9TextCue* cue);

// A pad action's button glyph index (-2 for no action, -1 for a button without a glyph).
int32_t Menu9ActionGlyph(int32_t action);
// The pad action of a glyph index; -1 for an index without one.
int32_t Menu9GlyphAction(int32_t glyph);
