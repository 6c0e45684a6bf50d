#include "common/bdf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/files.h"

namespace bdf {
namespace {

constexpr int32_t kMaxSide = 256;

bool Fail(std::string* error, int line, const std::string& what) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool Number(const std::string& s, long lo, long hi, int32_t* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unquote(const std::string& line, const std::string& key) {
  std::string v = line.substr(key.size());
  const size_t a = v.find('"'), b = v.rfind('"');
  if (a != std::string::npos && b != std::string::npos && b > a) return v.substr(a + 1, b - a - 1);
  const size_t s = v.find_first_not_of(" \t");
  return s == std::string::npos ? std::string() : v.substr(s);
}

}  // namespace

const Glyph* Font::Find(uint32_t code) const {
  auto it = std::lower_bound(glyphs.begin(), glyphs.end(), code, [](const Glyph& g, uint32_t c) { return g.code < c; });
  return it != glyphs.end() && it->code == code ? &*it : nullptr;
}

bool Parse(const std::string& text, Font* font, std::string* error) {
  *font = Font();
  std::istringstream in(text);
  std::string line, registry, charset;
  int number = 0;
  bool started = false, inChar = false, inBitmap = false, haveBbx = false, haveEncoding = false;
  int32_t row = 0;
  int32_t encoding = -1;
  int32_t defaultWidth = 0;
  Glyph g;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (!started) {
      if (key != "STARTFONT") return Fail(error, number, "not a BDF font (no STARTFONT)");
      started = true;
      continue;
    }
    if (inBitmap) {
      if (key == "ENDCHAR") {
        if (row != g.height)
          return Fail(error, number,
                      "glyph has " + std::to_string(row) + " bitmap rows, BBX says " + std::to_string(g.height));
        inBitmap = inChar = false;
        if (encoding >= 0) font->glyphs.push_back(g);
        continue;
      }
      if (row >= g.height) return Fail(error, number, "more bitmap rows than the BBX height");
      const size_t digits = static_cast<size_t>((g.width + 7) / 8) * 2;
      if (key.size() < digits) return Fail(error, number, "bitmap row too short for the BBX width");
      for (int32_t x = 0; x < g.width; ++x) {
        const int d = HexDigit(key[static_cast<size_t>(x / 4)]);
        if (d < 0) return Fail(error, number, "bitmap row is not hexadecimal");
        g.bits[static_cast<size_t>(row * g.width + x)] = static_cast<uint8_t>(d >> (3 - x % 4) & 1);
      }
      for (char c : key)
        if (HexDigit(c) < 0) return Fail(error, number, "bitmap row is not hexadecimal");
      ++row;
      continue;
    }
    if (key == "CHARSET_REGISTRY") {
      registry = Unquote(line, key);
    } else if (key == "CHARSET_ENCODING") {
      charset = Unquote(line, key);
    } else if (key == "PIXEL_SIZE") {
      if (w.size() < 2 || !Number(w[1], 1, kMaxSide, &font->pixelSize)) return Fail(error, number, "bad PIXEL_SIZE");
    } else if (key == "FONT_ASCENT") {
      if (w.size() < 2 || !Number(w[1], 0, kMaxSide, &font->ascent)) return Fail(error, number, "bad FONT_ASCENT");
    } else if (key == "FONT_DESCENT") {
      if (w.size() < 2 || !Number(w[1], 0, kMaxSide, &font->descent)) return Fail(error, number, "bad FONT_DESCENT");
    } else if (key == "FONTBOUNDINGBOX" && !inChar) {
      if (w.size() < 2 || !Number(w[1], 0, kMaxSide, &defaultWidth)) return Fail(error, number, "bad FONTBOUNDINGBOX");
    } else if (key == "STARTCHAR") {
      if (inChar) return Fail(error, number, "STARTCHAR inside a glyph");
      inChar = true;
      haveBbx = haveEncoding = false;
      g = Glyph();
      g.advance = defaultWidth;
      encoding = -1;
    } else if (key == "ENCODING" && inChar) {
      if (w.size() < 2 || !Number(w[1], -1, 0x10FFFF, &encoding)) return Fail(error, number, "bad ENCODING");
      // -1 (with or without a code of another set) is no code point: the glyph is skipped.
      g.code = static_cast<uint32_t>(encoding < 0 ? 0 : encoding);
      haveEncoding = true;
    } else if (key == "DWIDTH" && inChar) {
      if (w.size() < 2 || !Number(w[1], 0, kMaxSide, &g.advance)) return Fail(error, number, "bad DWIDTH");
    } else if (key == "BBX" && inChar) {
      if (w.size() < 5 || !Number(w[1], 0, kMaxSide, &g.width) || !Number(w[2], 0, kMaxSide, &g.height) ||
          !Number(w[3], -kMaxSide, kMaxSide, &g.xOffset) || !Number(w[4], -kMaxSide, kMaxSide, &g.yOffset))
        return Fail(error, number, "bad BBX");
      haveBbx = true;
    } else if (key == "BITMAP" && inChar) {
      if (!haveBbx) return Fail(error, number, "BITMAP before BBX");
      if (!haveEncoding) return Fail(error, number, "BITMAP before ENCODING");
      g.bits.assign(static_cast<size_t>(g.width * g.height), 0);
      inBitmap = true;
      row = 0;
    } else if (key == "ENDCHAR") {
      return Fail(error, number, "ENDCHAR without BITMAP");
    } else if (key == "ENDFONT") {
      if (inChar) return Fail(error, number, "ENDFONT inside a glyph");
      // ISO8859-1 codes are the first 256 code points, so both registries give Unicode.
      if (registry != "ISO10646" && !(registry == "ISO8859" && charset == "1"))
        return Fail(error, number, "CHARSET_REGISTRY \"" + registry + "\" is not Unicode (ISO10646 or ISO8859-1)");
      if (font->pixelSize == 0) font->pixelSize = font->ascent + font->descent;
      if (font->pixelSize <= 0) return Fail(error, number, "no PIXEL_SIZE and no ascent or descent");
      std::sort(font->glyphs.begin(), font->glyphs.end(),
                [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
      for (size_t i = 1; i < font->glyphs.size(); ++i)
        if (font->glyphs[i].code == font->glyphs[i - 1].code)
          return Fail(error, number, "two glyphs with ENCODING " + std::to_string(font->glyphs[i].code));
      return true;
    }
  }
  if (!started) return Fail(error, number, "empty file");
  return Fail(error, number, inBitmap ? "file ends inside a bitmap" : "file ends without ENDFONT");
}

bool Load(const std::string& path, Font* font, std::string* error) {
  std::string text;
  if (!tools::ReadFile(path, &text)) {
    *error = "cannot read " + path;
    return false;
  }
  if (!Parse(text, font, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

int32_t TextWidth(const Font& font, const std::string& text) {
  int32_t w = 0;
  for (unsigned char c : text)
    if (const Glyph* g = font.Find(c)) w += g->advance;
  return w;
}

int32_t DrawText(const Font& font, const std::string& text, int32_t x, int32_t y, int32_t scale, uint32_t rgba,
                 std::vector<uint8_t>* pixels, int32_t width, int32_t height) {
  int32_t pen = x;
  for (unsigned char c : text) {
    const Glyph* g = font.Find(c);
    if (!g) continue;
    const int32_t top = y + (font.ascent - g->yOffset - g->height) * scale;
    for (int32_t gy = 0; gy < g->height; ++gy)
      for (int32_t gx = 0; gx < g->width; ++gx) {
        if (!g->bits[static_cast<size_t>(gy * g->width + gx)]) continue;
        for (int32_t sy = 0; sy < scale; ++sy)
          for (int32_t sx = 0; sx < scale; ++sx) {
            const int32_t px = pen + (g->xOffset + gx) * scale + sx, py = top + gy * scale + sy;
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            uint8_t* p =
                &(*pixels)[(static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 4];
            p[0] = static_cast<uint8_t>(rgba >> 24);
            p[1] = static_cast<uint8_t>(rgba >> 16);
            p[2] = static_cast<uint8_t>(rgba >> 8);
            p[3] = static_cast<uint8_t>(rgba);
          }
      }
    pen += g->advance * scale;
  }
  return pen - x;
}

}  // namespace bdf
