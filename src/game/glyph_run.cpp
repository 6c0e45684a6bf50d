#include "game/glyph_run.h"

#include <array>
#include <cstring>

#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"

namespace {

// The small font sits in the top-left corner of the 1024 x 1024 UI texture: 16 columns of
// 32 x 40 texel cells for 0x20..0x7E, each glyph left-aligned in its cell.
constexpr float kTexW = 1024.0f;
constexpr float kTexH = 1024.0f;
constexpr float kCellW = 32.0f;
constexpr float kCellH = 40.0f;
constexpr float kFullWidth = 40.0f;  // font units of a glyph as wide as it is high

constexpr uint8_t WidthOf(uint8_t c) {
  switch (c) {
    case ' ': return 16;
    case '!': case '\'': case ',': case '.': case ':': case ';': case '|': case 'i': case 'l': case 'I':
      return 10;
    case 'f': case 'j': case 't': case 'r': case '(': case ')': case '[': case ']': case '`':
      return 16;
    case 'm': case 'w': case 'M': case 'W': case '@': case '%':
      return 32;
    default: return 24;
  }
}

constexpr std::array<SmallFontGlyph, 256> MakeTable() {
  std::array<SmallFontGlyph, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) {
    const int cell = c - 0x20;
    const float left = static_cast<float>(cell % 16) * kCellW;
    const float top = static_cast<float>(cell / 16) * kCellH;
    const uint8_t w = WidthOf(static_cast<uint8_t>(c));
    // A glyph's texels: width in font units scaled to the cell's 32 texels.
    const float texels = static_cast<float>(w) * kCellW / kFullWidth;
    t[c] = {w, left / kTexW, top / kTexH, (left + texels) / kTexW, (top + kCellH) / kTexH};
  }
  return t;
}

constexpr std::array<SmallFontGlyph, 256> kGlyphs = MakeTable();

}  // namespace

const SmallFontGlyph& SmallFontGlyphOf(uint8_t c) { return kGlyphs[c]; }

float BuildGlyphRun(const GlyphRunDesc& desc, TexturedVertex2D* out, int32_t capacity, int32_t* count) {
  int32_t n = 0;
  float advance = 0.0f;
  if (desc.text) {
    const float height = desc.size * 96.0f;
    const uint8_t r = static_cast<uint8_t>(desc.colour >> 16), g = static_cast<uint8_t>(desc.colour >> 8),
                  b = static_cast<uint8_t>(desc.colour);
    const float alpha = static_cast<float>(desc.colour >> 24) / 255.0f;
    const uint16_t mark = static_cast<uint16_t>(~desc.layer);
    for (size_t i = 0; desc.text[i]; ++i) {
      const uint8_t c = static_cast<uint8_t>(desc.text[i]);
      if (c >= 0x80) continue;
      const SmallFontGlyph& glyph = kGlyphs[c];
      const float step = static_cast<float>(glyph.width) * desc.size * 2.4f;
      if (glyph.width != 0 && out && n + 2 <= capacity) {
        const float top = desc.y + (desc.yOffsets ? desc.yOffsets[i] : 0.0f);
        const float a = desc.alphaScales ? alpha * desc.alphaScales[i] : alpha;
        // 'N' follows the cell-wide 'M' in the sheet: skip the texel they share.
        const float u0 = glyph.u0 + (c == 'N' ? 1.0f / kTexW : 0.0f);
        out[n] = {u0, glyph.v0, r, g, b, UnitToByte(a), desc.x + advance, top, mark};
        out[n + 1] = {glyph.u1, glyph.v1, r, g, b, UnitToByte(a), desc.x + advance + step, top + height, mark};
        n += 2;
      }
      advance += step;
    }
  }
  if (count) *count = n;
  return advance;
}

float DrawGlyphRun(CTexMgr* textures, int32_t uiTexture, const GlyphRunDesc& desc) {
  if (!desc.text) return 0.0f;
  // Pop-up strings are short; longer texts go in several runs.
  constexpr int32_t kChunk = 64;
  TexturedVertex2D v[kChunk * 2];
  float advance = 0.0f;
  const size_t length = std::strlen(desc.text);
  for (size_t start = 0; start < length; start += kChunk) {
    char piece[kChunk + 1];
    const size_t take = length - start < kChunk ? length - start : kChunk;
    std::memcpy(piece, desc.text + start, take);
    piece[take] = '\0';
    GlyphRunDesc part = desc;
    part.text = piece;
    part.x = desc.x + advance;
    part.yOffsets = desc.yOffsets ? desc.yOffsets + start : nullptr;
    part.alphaScales = desc.alphaScales ? desc.alphaScales + start : nullptr;
    int32_t n = 0;
    advance += BuildGlyphRun(part, v, kChunk * 2, &n);
    if (textures && uiTexture >= 0 && n > 0) DrawColorPrims(textures, uiTexture, v, n / 2, kPrimSpriteQuads, 0xFFFFFFFFu, 0);
  }
  return advance;
}
