#include "menu9/draw_widgets.h"

#include <algorithm>
#include <cmath>

#include "game/game_context.h"
#include "game/map_rules.h"
#include "libmisc/literal.h"
#include "libmisc/maths.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "party/hud_widgets.h"
#include "platform/button_glyphs.h"
#include "table/item_count.h"
#include "table/item_table.h"

namespace {

constexpr uint8_t kTimedItemType = 154;

int32_t Sheet() {
  const Menu9System* system = Menu9Current();
  return system ? system->systemTextures[kMenu9SheetWindow] : -1;
}

// The fractional part, in [0, 1).
double Fraction(double v) { return v - std::floor(v); }

void Tinted(const float* base, const float* colour, float out[4]) {
  const float* c = Menu9OrWhite(colour);
  for (int32_t i = 0; i < 3; ++i) out[i] = base[i] * c[i];
  out[3] = c[3];
}

// A one-line caption through a text cue.
void Caption(const char* text, float x, float y, float width, float size, int32_t alignment, const float* colour,
             float maxWidth) {
  if (!text || !text[0]) return;
  Menu9TextCue cue;
  cue.x = x;
  cue.y = y;
  cue.width = width;
  cue.text = text;
  std::copy(colour, colour + 4, cue.colour);
  cue.fontSize = size;
  cue.alignment = alignment;
  cue.maxWidth = maxWidth;
  Menu9DrawTextCue(&cue);
}

}  // namespace

void Menu9DrawUnderline(int32_t kind, float x, float y, float width, const float* colour) {
  switch (kind) {
    case 0: case 1: case 3: case 12: case 13: case 14:
      return;
    case 2:
      x += 6.0f;
      y += 3.0f;
      width -= 16.0f;
      break;
    default:
      break;
  }
  if (Sheet() < 0) return;
  Menu9Vertex v[6];
  const int32_t n = Menu9BuildUnderline(v, x, y, width, colour);
  Menu9DrawQuad(Sheet(), v, n, sizeof v, nullptr, nullptr);
}

void Menu9DrawMark64(int32_t kind, float x, float y, const float* colour) {
  if (Sheet() < 0) return;
  Menu9Vertex v[6];
  const int32_t n = Menu9BuildMark64(v, kind, x, y);
  Menu9DrawQuad(Sheet(), v, n, sizeof v, colour, nullptr);
}

int32_t Menu9DrawGauge(Menu9Vertex* vertices, int32_t kind, float x, float y, float width, float height, float value,
                       const float* colour) {
  if (!vertices) return 18;
  int32_t n = Menu9BuildSheetQuad(vertices, x + 2.0f, y + 3.0f, x + 2.0f + width, y + 3.0f + height, 333.0f, 212.0f, 339.0f,
                        220.0f, colour);
  n += Menu9BuildSheetQuad(vertices + n, x, y, x + width, y + height, 333.0f, 196.0f, 339.0f, 204.0f, colour);
  const float fill = std::clamp(value, 0.0f, 1.0f);
  if (fill > 0.0f) {
    float w = fill * width;
    if (kind == 1 && w < 1.0f) w = 1.0f;
    const float top = kind == 0 ? 164.0f : kind == 1 ? 180.0f : 196.0f;
    n += Menu9BuildSheetQuad(vertices + n, x, y, x + w, y + height, 333.0f, top, 339.0f, top + 8.0f, colour);
  }
  return n;
}

void Menu9DrawCursorGlint(float x, float y, const float* colour) {
  if (Sheet() < 0) return;
  const double clock = GetMenu9Area().menuClock;
  // Every glint on screen pulses on the one clock, offset diagonally by its place.
  const double phase = Fraction(((static_cast<double>(y) - x) * 0.015 + clock) / 30.0 * 0.33);
  const float s = std::sin(kTwoPi * static_cast<float>(phase)) - 0.9f;
  const float glow = s > 0.0f ? s * s * s * 6.72f * 45.1583977f : 0.0f;
  const float add[4] = {glow, glow, glow, 0.0f};
  Menu9Vertex v[6];
  Menu9BuildSheetQuad(v, x, y, x + 64.0f, y + 32.0f, 192.0f, 160.0f, 256.0f, 192.0f, nullptr);
  Menu9DrawQuad(Sheet(), v, 6, sizeof v, colour, add);
}

void Menu9DrawBobArrow(float x, float y, const float* colour) {
  if (Sheet() < 0) return;
  const double clock = GetMenu9Area().menuClock;
  const float g = std::sin(kTwoPi * static_cast<float>(Fraction(clock / 30.0))) + 1.0f;
  const float add[4] = {g * 0.25f, g * 0.25f, g * 0.25f, 0.0f};
  Menu9Vertex v[6];
  Menu9BuildSheetQuad(v, x, y + 6.0f * g, x + 32.0f, y + 6.0f * g + 32.0f, 432.0f, 512.0f, 464.0f, 544.0f, nullptr);
  Menu9DrawQuad(Sheet(), v, 6, sizeof v, colour, add);
}

void Menu9DrawPlate(float x, float y, float width, float height, const char* text, const float* colour) {
  if (Sheet() < 0) return;
  Menu9Vertex v[30];
  const int32_t n = Menu9BuildPlate(v, x, y, width, height, nullptr);
  Menu9DrawQuad(Sheet(), v, n, sizeof v, colour, nullptr);
  static constexpr float kText[3] = {0.694f, 0.678f, 0.58f};
  float tint[4];
  Tinted(kText, colour, tint);
  // The plate's 32 rows, the text's 28 centred in them.
  const float top = y + (height - 32.0f) / 2.0f;
  Caption(text, x, top + 2.0f, width, 28.0f, 1, tint, 0.0f);
}

void Menu9DrawTitleBand(float x, float y, float width, const char* text, const Menu9FadeWindow& fade,
                        const float* colour) {
  if (Sheet() < 0) return;
  const float middle = std::max(width - 16.0f, 0.0f);
  // Left cap, stretched middle, right cap: x, width, u0, u1.
  const float cells[3][4] = {
      {x, 8.0f, 392.0f, 400.0f}, {x + 8.0f, middle, 400.0f, 416.0f}, {x + 8.0f + middle, 8.0f, 416.0f, 424.0f}};
  Menu9Vertex v[54];
  int32_t n = 0;
  for (const auto& c : cells) {
    if (!(c[1] > 0.0f)) continue;
    const Menu9FadeRect rect{c[0], y, c[0] + c[1], y + 48.0f};
    const Menu9TexelRect texels{c[2], 152.0f, c[3], 200.0f, kMenu9UiWinWidth, kMenu9UiWinHeight};
    n += Menu9BuildFadeBand(v + n, rect, fade, texels, colour);
  }
  Menu9DrawQuad(Sheet(), v, n, sizeof v, nullptr, nullptr);
  static constexpr float kText[3] = {0.91f, 0.831f, 0.702f};
  float tint[4];
  Tinted(kText, colour, tint);
  Caption(text, x + 8.0f, y + 8.0f, middle, 32.0f, 1, tint, 0.0f);
}

void Menu9DrawButtonGlyph(int32_t glyph, float x, float y, const float* colour) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const uint32_t argb = Menu9PackArgb(colour);
  if (GetControllerGlyphType() == 4) {
    if (canvas.keyGlyph) canvas.keyGlyph(glyph, x, y, 1.0f, 4.0f, argb);
  } else if (canvas.padGlyph) {
    canvas.padGlyph(glyph, x, y, 1.0f, 4.0f, argb);
  }
}

void Menu9DrawIcon(int32_t icon, float x, float y, float width, float height, const float* colour) {
  float uL = 0.0f, vT = 0.0f, uR = 0.0f, vB = 0.0f;
  // Icons 512 and above fall back to the first sheet's first cell.
  const int32_t slot = GetIconUV(icon, &uL, &vT, &uR, &vB, 0, 0);
  if (slot < 0) return;
  Menu9Vertex v[6];
  Menu9BuildQuad(v, x, y, x + width, y + height, 0.0f, 0.0f, uL, vT, uR, vB, nullptr);
  Menu9DrawQuad(slot, v, 6, sizeof v, colour, nullptr);
}

void Menu9DrawItemRow(int32_t item, const Menu9ItemLine& row) {
  const float limit = (row.nameWidth > 0.0f ? row.nameWidth : row.width) - 72.0f;
  if (item == kMenu9CaptionItem) {
    Caption(LiteralText(663), row.x + 72.0f, row.y + (row.height - 36.0f) / 2.0f, limit, 36.0f, 0, row.nameColour,
            limit);
    return;
  }
  const GameContext* context = GetMenu9Area().game;
  const ItemTable* items = context ? context->items.get() : nullptr;
  if (item < 0 || item >= kItemCount || !items || !items->entries) return;
  const ItemEntry& entry = items->entries[item];
  if (!entry.name) return;
  Menu9DrawIcon(Menu9ItemIcon(entry), row.x, row.y + (row.height - 64.0f) / 2.0f, 64.0f, 64.0f, row.nameColour);
  const bool twoLines = entry.text2 && entry.text2[0];
  Caption(entry.name, row.x + 72.0f, twoLines ? row.y + 6.0f : row.y + (row.height - 36.0f) / 2.0f, limit, 36.0f, 0,
          row.nameColour, limit);
  if (twoLines) Caption(entry.text2, row.x + 72.0f, row.y + 42.0f, limit, 24.0f, 0, row.lineColour, limit);
  if (row.rightText)
    Caption(row.rightText, row.x + row.width - row.rightWidth, row.y + (row.height - 32.0f) / 2.0f, row.rightWidth,
            32.0f, 2, row.rightColour, row.rightWidth);
  if (entry.type == kTimedItemType) {
    // Column 14 holds a timed item's time in frames.
    HudDrawTimerMark(row.x + row.width - row.rightWidth - 80.0f, row.y + 4.0f, entry.value14 / 60,
                     row.rightColour[3], Menu9PackArgb(row.rightColour));
  }
  if (row.glint) {
    const float glint[4] = {1.0f, 1.0f, 1.0f, row.nameColour[3]};
    Menu9DrawCursorGlint(row.x, row.y + row.height - 32.0f, glint);
  }
}
