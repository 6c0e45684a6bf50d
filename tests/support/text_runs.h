// Reads back what text drawing recorded: every draw of the recorded commands becomes one
// quad record. Draws that sample a glyph page of the font renderer carry the page's glyphs
// mapped back to UTF-8, so a test sees the runs that were drawn with their colour, place and
// size; other draws (button glyphs, fixed-cell text) carry their texture slot and corners.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/kernel/draw_command.h"

class CTexMgr;
struct FontRenderer;
struct RenderContext;

struct DrawnQuad {
  int32_t texture = -1;  // slot sampled
  bool glyphPage = false;
  std::string text;      // the page's glyphs as UTF-8 (glyph pages only)
  uint32_t argb = 0;     // colour of the first vertex
  float left = 0, top = 0, right = 0, bottom = 0;  // screen pixels; left is the bottom edge's
  float slant = 0;       // top edge's shift to the right
  float size = 0;        // glyph size the quad was drawn at (glyph pages only)
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // texture rectangle, fractions
  int32_t vertices = 0;
};

std::vector<DrawnQuad> DecodeDrawnQuads(const RenderContext* kernel, const CTexMgr* mgr, const FontRenderer* font,
                                        const std::vector<DrawCommand>& commands);
// The glyph-page quads only.
std::vector<DrawnQuad> TextQuads(const std::vector<DrawnQuad>& quads);
