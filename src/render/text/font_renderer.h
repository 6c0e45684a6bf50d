// The font renderer: one bitmap font of 4-bit anti-aliased glyphs addressed by code point.
// Text is cut into runs of at most 31 glyphs; each run is rasterised once into a one-line page
// texture and drawn as one quad. The 216 pages are a least-recently-used cache keyed by the
// run's glyph indices, so a text that stays on screen costs one quad per run per frame.
#pragma once
#include <cstdint>

struct RenderContext;

constexpr int32_t kFontPagesWanted = 216;
constexpr int32_t kFontRunGlyphs = 31;   // glyphs per run (page key holds them and a -1)
constexpr int32_t kFontHeaderBytes = 64;  // the directory starts here
constexpr uint32_t kFontFallbackCode = 0x25A0;  // the white square drawn for unknown characters

struct FontEntry {
  char name[64];            // lower-cased base name
  int32_t references;
  uint8_t* data;            // the whole .itf file; null = free entry
  int64_t size;             // bytes of data
  const uint8_t* header;
  const uint8_t* directory;
  int32_t spacingPercent;   // 0 = proportional
  int32_t spacing;          // font pixels; 0 = proportional
};

struct GlyphPage {
  int32_t texture;          // slot, -1 for none
  int32_t spacing;
  int32_t font;             // -1 after that font was released
  uint32_t stamp;
  int32_t key[kFontRunGlyphs + 1];  // glyph indices ended by -1; all 0 on a fresh page
  int32_t width;
  int32_t size;
};

struct FontRenderer {
  int32_t kind = 1;
  RenderContext* context = nullptr;
  FontEntry* fonts = nullptr;
  int32_t fontCount = 0;
  int32_t currentFont = -1;
  uint32_t instanceId = 0;  // 1..255, 0 for none
  int32_t pageCount = 0;
  GlyphPage* pages = nullptr;
  uint32_t clock = 1;
  int32_t pageWidth = 0;
  int32_t cellSize = 0;
  int32_t pagesWanted = kFontPagesWanted;
  int32_t glyphSize = 0;
};

// Clip rectangle with fades: left, top, right, bottom, fade left, fade top, fade right, fade
// bottom.
struct ClipFadeRect {
  float left, top, right, bottom;
  float fadeLeft, fadeTop, fadeRight, fadeBottom;
};

// True when both dictionaries are present afterwards. A null path skips that dictionary.
bool InitFontRenderer(FontRenderer* renderer, RenderContext* context, const char* sjisToUtf8Path,
                      const char* utf8ToSjisPath);
void ReleaseFontRenderer(FontRenderer* renderer);
// The font index, -1 on failure.
int32_t LoadFont(FontRenderer* renderer, const char* path);
bool CreateGlyphPages(FontRenderer* renderer, int32_t pageCount, int32_t glyphSize);
void ReleaseGlyphPages(FontRenderer* renderer);
// The previous percent (0 when the index is not a font with data).
int32_t SetFontSpacing(FontRenderer* renderer, int32_t font, int32_t percent);

float MeasureTextWidth(FontRenderer* renderer, const char* text, float size, float hscale);
float DrawFontText(FontRenderer* renderer, float x, float y, const char* text, uint32_t colour, int32_t ignored,
                   float alpha, float size, float hscale, float slant, const ClipFadeRect* clip);
float DrawFontTextSjis(FontRenderer* renderer, float x, float y, const char* text, uint32_t colour, float size);
