#include "party/glyph_draw.h"

#include "party/canvas2d.h"
#include "party/party_area.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr float kCellPixels = 64.0f;

// Draws the cell (row, column) of a sheet, half a texel inside it so that filtering never reaches
// the neighbouring glyphs.
void DrawSheetCell(int32_t sheet, GlyphCell cell, float x, float y, float alpha, float scale, int32_t colour,
                   int32_t addColour) {
  if (sheet < 0) return;
  float w = 0.0f, h = 0.0f;
  CanvasTextureSize(sheet, &w, &h);
  if (!(w > 0.0f) || !(h > 0.0f)) return;  // not loaded: no cell to sample
  const float left = static_cast<float>(cell.column) * kCellPixels, top = static_cast<float>(cell.row) * kCellPixels;
  const float uv[4] = {(left + 0.5f) / w, (top + 0.5f) / h, (left + 0.5f) / w + 63.0f / w,
                       (top + 0.5f) / h + 63.0f / h};
  const float edge = scale * 16.0f;
  const float rect[4] = {x, y, x + edge, y + edge};
  const uint32_t argb = static_cast<uint32_t>(colour);  // -1: white
  const Canvas2D& canvas = GetCanvas2D();
  if (addColour == 0) {
    if (canvas.sprite) canvas.sprite(sheet, rect, uv, alpha, 0.0f, argb, false);
  } else if (canvas.texRect) {
    canvas.texRect(sheet, rect, uv, alpha, 0.0f, argb, static_cast<uint32_t>(addColour));
  }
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

void DrawKeyGlyph(int32_t code, float x, float y, float alpha, float scale, int32_t colour, int32_t addColour) {
  DrawSheetCell(GetPartyArea().glyphSheets.keySheet, GetKeyGlyphCell(code), x, y, alpha, scale, colour, addColour);
}

void DrawPadGlyph(int32_t slot, float x, float y, float alpha, float scale, int32_t colour, int32_t addColour) {
  GlyphCell cell = GetPadGlyphCell(RedirectPadSlot(slot));
  cell.row += GetPadGlyphSet();
  DrawSheetCell(GetPartyArea().glyphSheets.padSheet, cell, x, y, alpha, scale, colour, addColour);
}

void DrawActionGlyph(int32_t action, float x, float y, float alpha, float scale, uint32_t colour) {
  const ActionKeys keys = ActionBindingsAt(GetActionBindings(), action);
  // Rebuilds the help pictures' glyphs when the player switched between keyboard and pad.
  GetHelpGlyphOverlay(0);
  if (GetControllerGlyphType() == 4)
    DrawKeyGlyph(keys.key1, x, y, alpha, scale, static_cast<int32_t>(colour), 0);
  else
    DrawPadGlyph(keys.padSlot, x, y, alpha, scale, static_cast<int32_t>(colour), 0);
}

void InstallGlyphDrawHooks() { SetGlyphDrawers(DrawKeyGlyph, DrawPadGlyph); }

void InstallUiTextureLoader() {
  SetGlyphTextureLoader([](const char* path) {
    CTexMgr* mgr = CurrentTexMgr();
    return mgr ? mgr->LoadTexFile(path, 0, 0) : -1;
  });
}
