// The font renderer's glyph level: text to glyph indices, the directory search, measuring and
// drawing glyph runs, and rasterising a run into a page.
#pragma once
#include <cstdint>

struct FontRenderer;
struct ClipFadeRect;

// Number of indices written; out ends with -1 when capacity is at least 1.
int32_t Utf8ToGlyphs(FontRenderer* renderer, int32_t* out, const char* text, int32_t capacity);
int32_t SjisToGlyphs(FontRenderer* renderer, int32_t* out, const char* text, int32_t capacity);
// Search of the breadth-first directory; falls back to U+25A0, then to 0.
int32_t FindGlyph(const uint8_t* directory, int32_t glyphCount, uint32_t code);
float MeasureGlyphs(FontRenderer* renderer, const int32_t* glyphs, float size, float hscale);
// colour 0xRRGGBB; clip null or a ClipFadeRect. The advance.
float DrawGlyphs(FontRenderer* renderer, float x, float y, const int32_t* glyphs, uint32_t colour, float alpha,
                 float size, float hscale, float slant, const ClipFadeRect* clip);
// Renders a run into a page texture; start offset + rendered width.
int32_t RasteriseGlyphRun(FontRenderer* renderer, int32_t texture, const int32_t* glyphs, int32_t* outWidth,
                          int32_t* outSize);
