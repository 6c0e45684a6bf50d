// Button glyphs drawn from the two glyph sheets: the keyboard sheet (16 x 8 cells) and the pad
// sheet (8 x 16 cells, four rows per pad family), both in 64 x 64-pixel cells. The help
// pictures and prompts of the platform layer reach them through its glyph hooks.
#pragma once
#include <cstdint>

// Sheet files the boot loads before anything draws a glyph.
inline constexpr const char* kKeyGlyphSheetPath = "system/key.itp";
inline constexpr const char* kPadGlyphSheetPath = "system/pspbtn.itp";

// Texture ids of the two sheets; -1 until the boot has set them (nothing is drawn then).
struct GlyphSheets {
  int32_t keySheet = -1;
  int32_t padSheet = -1;
};
const GlyphSheets& GetGlyphSheets();
void SetGlyphSheets(int32_t keySheet, int32_t padSheet);

// The key code's cell as a square of edge scale x 16 with its top-left corner at (x, y).
// colour -1 is white (0xAARRGGBB); an add colour of 0 draws a plain 2D sprite, another one a
// textured rectangle with the add colour added.
void DrawKeyGlyph(int32_t code, float x, float y, float alpha, float scale, int32_t colour, int32_t addColour);
// The same for a pad slot in the current pad family (the last pad family while the keyboard is
// in use); confirm (12) and cancel (13) first follow the game's pad redirection.
void DrawPadGlyph(int32_t slot, float x, float y, float alpha, float scale, int32_t colour, int32_t addColour);
// The glyph of the key (keyboard and mouse in use) or pad slot bound to an input action; an
// action of 195 or more, or one without a binding, draws the fallback cell.
void DrawActionGlyph(int32_t action, float x, float y, float alpha, float scale, uint32_t colour);

// Gives the platform layer's glyph hooks the two drawers above.
void InstallGlyphDrawHooks();
// Gives the platform layer's glyph hooks the texture loader: LoadTexFile on the current
// texture manager.
void InstallUiTextureLoader();
