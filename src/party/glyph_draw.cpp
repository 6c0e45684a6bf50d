#include "party/glyph_draw.h"

#include "party/party_area.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/tex_draw.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr float kCellPixels = 64.0f;

// Draws the cell (row, column) of a sheet of the given pixel size.
void DrawSheetCell(int32_t sheet, float sheetWidth, float sheetHeight, GlyphCell cell, float x, float y, float alpha,
                   float scale, int32_t colour, int32_t mode) {
  CTexMgr* mgr = CurrentTexMgr();
  if (!mgr || sheet < 0) return;
  // Half a texel inside the cell, so that filtering never reaches the neighbouring glyphs.
  const float left = static_cast<float>(cell.column) * kCellPixels, top = static_cast<float>(cell.row) * kCellPixels;
  const float tu0 = (left + 0.5f) / sheetWidth, tu1 = (left + kCellPixels - 0.5f) / sheetWidth;
  const float tv0 = (top + 0.5f) / sheetHeight, tv1 = (top + kCellPixels - 0.5f) / sheetHeight;
  const float edge = scale * 16.0f;
  const uint32_t argb = static_cast<uint32_t>(colour);  // -1: white
  if (mode == 0)
    DrawSprite2D(mgr, sheet, x, y, x + edge, y + edge, tu0, tv0, tu1, tv1, 0.0f, alpha, 0.0f, argb, 0);
  else
    DrawTexRect(mgr, sheet, x, y, x + edge, y + edge, tu0, tv0, tu1, tv1, alpha, 0.0f, argb, 0);
}

// Confirm and cancel follow the game's pad redirection, as the pad button query picks it.
int32_t RedirectPadSlot(int32_t slot) {
  const PadBindings* bindings = GetGamePadBindings();
  if (!bindings || (slot != 12 && slot != 13)) return slot;
  if (bindings->rows[1][slot] == -1) return bindings->rows[2][slot];
  if (bindings->rows[0][slot] == -1) return bindings->rows[1][slot];
  return bindings->rows[0][slot];
}

}  // namespace

const GlyphSheets& GetGlyphSheets() { return GetPartyArea().glyphSheets; }

void SetGlyphSheets(int32_t keySheet, int32_t padSheet) {
  GetPartyArea().glyphSheets.keySheet = keySheet;
  GetPartyArea().glyphSheets.padSheet = padSheet;
}

void DrawKeyGlyph(int32_t code, float x, float y, float alpha, float scale, int32_t colour, int32_t mode) {
  DrawSheetCell(GetPartyArea().glyphSheets.keySheet, 1024.0f, 512.0f, GetKeyGlyphCell(code), x, y, alpha, scale, colour, mode);
}

void DrawPadGlyph(int32_t slot, float x, float y, float alpha, float scale, int32_t colour, int32_t mode) {
  GlyphCell cell = GetPadGlyphCell(RedirectPadSlot(slot));
  cell.row += GetPadGlyphSet();
  DrawSheetCell(GetPartyArea().glyphSheets.padSheet, 512.0f, 1024.0f, cell, x, y, alpha, scale, colour, mode);
}

void InstallGlyphDrawHooks() { SetGlyphDrawers(DrawKeyGlyph, DrawPadGlyph); }

void InstallUiTextureLoader() {
  SetGlyphTextureLoader([](const char* path) {
    CTexMgr* mgr = CurrentTexMgr();
    return mgr ? mgr->LoadTexFile(path, 0, 0) : -1;
  });
}
