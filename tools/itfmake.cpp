// itfmake FONT.bdf [MORE.bdf ...] OUT.itf
// Turns a BDF bitmap font into the engine's .itf font: version 0x0101, the BDF's pixel size as
// the glyph size, 4-bit coverage (ink 15). Control codes are left out; U+25A0, the fallback
// the renderer draws for unknown characters, is added as a filled square when the source
// lacks it. Further fonts add the characters the first lacks, on its baseline.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/bdf.h"
#include "common/files.h"
#include "common/usage.h"
#include "writers/itf_writer.h"

namespace {

constexpr uint32_t kFallback = 0x25A0;

bool Control(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// font gives the baseline and the cell: the glyph's own font may be another one.
itf::Glyph Convert(const bdf::Font& font, const bdf::Glyph& g) {
  itf::Glyph out;
  out.code = g.code;
  out.width = static_cast<int16_t>(g.width);
  out.height = static_cast<int16_t>(g.height);
  out.top = static_cast<int16_t>(font.ascent - g.yOffset - g.height);
  out.bearing = static_cast<int16_t>(g.xOffset);
  out.advance = static_cast<int16_t>(g.advance);
  out.flags = g.advance * 2 <= font.pixelSize ? 1 : 0;
  out.coverage.reserve(g.bits.size());
  for (uint8_t bit : g.bits) out.coverage.push_back(bit ? 15 : 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"itfmake", "usage: itfmake FONT.bdf [MORE.bdf ...] OUT.itf",
                           "Turns BDF bitmap fonts into the engine's .itf font; further fonts add the characters "
                           "the first lacks."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc < 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  for (int i = 1; i < argc; ++i)
    if (tools::UsageRefusesPaths(usage, {argv[i]})) return 2;
  bdf::Font font;
  std::string error;
  if (!bdf::Load(argv[1], &font, &error)) {
    std::fprintf(stderr, "itfmake: %s\n", error.c_str());
    return 1;
  }
  if (font.pixelSize > 0xFFFF) {
    std::fprintf(stderr, "itfmake: %s: pixel size %d too large\n", argv[1], font.pixelSize);
    return 1;
  }
  for (uint32_t c = 0x20; c < 0x7F; ++c)
    if (!font.Find(c)) {
      std::fprintf(stderr, "itfmake: %s: no glyph for printable ASCII U+%04X\n", argv[1], c);
      return 1;
    }
  std::vector<itf::Glyph> glyphs;
  for (const bdf::Glyph& g : font.glyphs)
    if (!Control(g.code)) glyphs.push_back(Convert(font, g));
  std::vector<bdf::Font> more(static_cast<size_t>(argc - 3));
  for (int i = 2; i + 1 < argc; ++i) {
    bdf::Font& extra = more[static_cast<size_t>(i - 2)];
    if (!bdf::Load(argv[i], &extra, &error)) {
      std::fprintf(stderr, "itfmake: %s\n", error.c_str());
      return 1;
    }
    for (const bdf::Glyph& g : extra.glyphs) {
      bool known = Control(g.code);
      for (const itf::Glyph& have : glyphs) known = known || have.code == g.code;
      if (!known) glyphs.push_back(Convert(font, g));
    }
  }
  bool hasFallback = false;
  for (const itf::Glyph& have : glyphs) hasFallback = hasFallback || have.code == kFallback;
  if (!hasFallback) {
    // Sits on the baseline, one pixel in from each side of the cell of 'A'.
    const int32_t advance = font.Find('A')->advance;
    int32_t side = std::min(advance - 2, font.ascent - 1);
    if (side < 1) side = 1;
    itf::Glyph square = itf::Solid(kFallback, static_cast<int16_t>(side), static_cast<int16_t>(side),
                                   static_cast<int16_t>(font.ascent - side), 1, static_cast<int16_t>(advance), 15,
                                   advance * 2 <= font.pixelSize ? 1 : 0);
    glyphs.push_back(square);
  }
  const itf::Bytes bytes = itf::Font(glyphs, static_cast<uint16_t>(font.pixelSize), 0x0101);
  return tools::WriteFile("itfmake", argv[argc - 1], bytes) ? 0 : 1;
}
