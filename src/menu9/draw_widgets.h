// The menus' small drawn pieces on the system sheet and the icon and glyph sheets: underlines,
// marks, gauges, the pulsing cursor glint and the bobbing arrow (both on the menu clock), plates
// and title bands with their captions, button glyphs, icons and item rows; and the anchor rule
// that places a box against its parent or the screen. Everything drawn from the system sheet
// draws nothing while its slot is -1.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"

void Menu9DrawUnderline(int32_t kind, float x, float y, float width, const float* colour);
void Menu9DrawMark64(int32_t kind, float x, float y, const float* colour);
// Builds a shadow, a frame and, for a value above 0, a fill of value x width (kind 1 at least
// one pixel wide); 12 or 18 vertices, 18 without a buffer.
int32_t Menu9DrawGauge(Menu9Vertex* vertices, int32_t kind, float x, float y, float width, float height, float value,
                       const float* colour);
void Menu9DrawCursorGlint(float x, float y, const float* colour);
void Menu9DrawBobArrow(float x, float y, const float* colour);
// A plate with its text (null: none) centred on it.
void Menu9DrawPlate(float x, float y, float width, float height, const char* text, const float* colour);
// A 48-high band faded by the window, with its text centred over the middle.
void Menu9DrawTitleBand(float x, float y, float width, const char* text, const Menu9FadeWindow& fade,
                        const float* colour);
// A key glyph while the keyboard and mouse prompts show, else a pad glyph; 64 pixels square.
void Menu9DrawButtonGlyph(int32_t glyph, float x, float y, const float* colour);
// Icon 0-511 of the two 256-icon sheets.
void Menu9DrawIcon(int32_t icon, float x, float y, float width, float height, const float* colour);

// One item's row: icon, name and second line, a right-hand text, the timer mark of a timed item
// and the cursor glint.
struct Menu9ItemLine {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  float nameWidth = 0.0f;        // the texts' limit
  float rightWidth = 0.0f;
  const char* rightText = nullptr;
  uint8_t glint = 0;
  float nameColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float lineColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float rightColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
constexpr int32_t kMenu9CaptionItem = 11001;  // draws literal text 663 as its name
void Menu9DrawItemRow(int32_t item, const Menu9ItemLine& row);
