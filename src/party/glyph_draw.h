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
// colour -1 is white; mode 0 draws a plain 2D sprite, another mode a textured rectangle.
void DrawKeyGlyph(int32_t code, float x, float y, float alpha, float scale, int32_t colour, int32_t mode);
// The same for a pad slot in the current pad family; confirm (12) and cancel (13) first follow
// the game's pad redirection.
void DrawPadGlyph(int32_t slot, float x, float y, float alpha, float scale, int32_t colour, int32_t mode);

// Gives the platform layer's glyph hooks the two drawers above.
void InstallGlyphDrawHooks();
// Gives the platform layer's glyph hooks the texture loader: LoadTexFile on the current
// texture manager.
void InstallUiTextureLoader();
