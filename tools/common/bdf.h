// A reader of BDF bitmap fonts (text), for the demo-data tools. Only fonts whose encodings are
// Unicode code points are accepted (ISO10646 and ISO8859-1).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bdf {

struct Glyph {
  uint32_t code = 0;
  int32_t advance = 0;  // DWIDTH x
  int32_t width = 0;    // BBX
  int32_t height = 0;
  int32_t xOffset = 0;
  int32_t yOffset = 0;        // bottom row above the baseline
  std::vector<uint8_t> bits;  // width x height, 1 = ink, row after row from the top
};

struct Font {
  int32_t pixelSize = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  std::vector<Glyph> glyphs;  // ascending code points, no duplicates

  const Glyph* Find(uint32_t code) const;
};

// False with a message naming the line on malformed text.
bool Parse(const std::string& text, Font* font, std::string* error);
bool Load(const std::string& path, Font* font, std::string* error);

// Draws text with the font's bitmaps into an RGBA picture (4 bytes a pixel, rows of `width`):
// the pen starts at x, y is the top of the line; each font pixel becomes a scale x scale
// square. Pixels outside the picture are dropped. Code points outside the font are skipped.
// The advance in picture pixels.
int32_t DrawText(const Font& font, const std::string& text, int32_t x, int32_t y, int32_t scale, uint32_t rgba,
                 std::vector<uint8_t>* pixels, int32_t width, int32_t height);
// The advance of a text in font pixels.
int32_t TextWidth(const Font& font, const std::string& text);

}  // namespace bdf
