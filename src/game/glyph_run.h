// Short strings in the small font of the UI texture (string pop-ups): one sprite pair of
// corners a character, queued as one run.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CTexMgr;

// A glyph of the small font: its width in font units (a full cell is 40) and its texture
// rectangle in the UI texture. Bytes without a glyph have width 0.
struct SmallFontGlyph {
  uint8_t width;
  float u0, v0, u1, v1;
};
// The glyph of a byte; the empty glyph for bytes below 0x20 and from 0x7F on.
const SmallFontGlyph& SmallFontGlyphOf(uint8_t c);

// What a run draws: the text at (x, y), glyphs size x 96 high and advancing by glyph width x
// size x 2.4; colour is 0xAARRGGBB. yOffsets and alphaScales are optional per-byte arrays
// (index = the byte's position in the text).
struct GlyphRunDesc {
  int32_t layer = 0;
  float x = 0.0f;
  float y = 0.0f;
  float size = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  const char* text = nullptr;
  const float* yOffsets = nullptr;
  const float* alphaScales = nullptr;
};

// The run's corner pairs into out (two vertices a drawn glyph, at most capacity vertices);
// *count gets the vertices written. Returns the total advance of the whole text, also past
// what did not fit.
float BuildGlyphRun(const GlyphRunDesc& desc, TexturedVertex2D* out, int32_t capacity, int32_t* count);
// Builds the run and queues it with the UI texture; returns the total advance.
float DrawGlyphRun(CTexMgr* textures, int32_t uiTexture, const GlyphRunDesc& desc);
