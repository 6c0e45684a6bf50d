#include "writers/itf_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace itf {
namespace {

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Append16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Append32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Glyph Solid(uint32_t code, int16_t width, int16_t height, int16_t top, int16_t bearing, int16_t advance, uint8_t value,
            uint8_t flags) {
  Glyph g;
  g.code = code;
  g.width = width;
  g.height = height;
  g.top = top;
  g.bearing = bearing;
  g.advance = advance;
  g.flags = flags;
  g.coverage.assign(static_cast<size_t>(std::max(0, width * height)), value);
  return g;
}

std::vector<int32_t> BreadthFirstOrder(int32_t count) {
  // Entry k of the directory holds the root of the subtree k in a complete-tree numbering;
  // an in-order walk of that numbering gives the sorted positions.
  std::vector<int32_t> order(static_cast<size_t>(std::max(0, count)), 0);
  int32_t next = 0;
  std::function<void(int32_t)> walk = [&](int32_t k) {
    if (k >= count) return;
    walk(2 * k + 1);
    order[static_cast<size_t>(k)] = next++;
    walk(2 * k + 2);
  };
  walk(0);
  return order;
}

Bytes Font(const std::vector<Glyph>& glyphs, uint16_t glyphSize, uint16_t version) {
  std::vector<Glyph> sorted = glyphs;
  std::sort(sorted.begin(), sorted.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  const int32_t n = static_cast<int32_t>(sorted.size());
  Bytes out(64 + static_cast<size_t>(n) * 8, 0);
  Put16(out, 0, version);
  Put16(out, 2, glyphSize);
  Put32(out, 8, static_cast<uint32_t>(n));
  std::vector<uint32_t> offsets(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const Glyph& g = sorted[static_cast<size_t>(i)];
    offsets[static_cast<size_t>(i)] = static_cast<uint32_t>(out.size());
    Append16(out, static_cast<uint16_t>(g.width));
    Append16(out, static_cast<uint16_t>(g.height));
    Append16(out, static_cast<uint16_t>(g.top));
    Append16(out, static_cast<uint16_t>(g.bearing));
    Append16(out, static_cast<uint16_t>(g.advance));
    out.push_back(g.flags);
    out.push_back(0);
    const size_t pixels = static_cast<size_t>(std::max(0, g.width * g.height));
    for (size_t p = 0; p < pixels; p += 2) {
      const uint8_t lo = p < g.coverage.size() ? g.coverage[p] & 15 : 0;
      const uint8_t hi = p + 1 < pixels && p + 1 < g.coverage.size() ? g.coverage[p + 1] & 15 : 0;
      out.push_back(static_cast<uint8_t>(lo | hi << 4));
    }
  }
  const std::vector<int32_t> order = BreadthFirstOrder(n);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = order[static_cast<size_t>(k)];
    Put32(out, 64 + static_cast<size_t>(k) * 8, sorted[static_cast<size_t>(i)].code);
    Put32(out, 64 + static_cast<size_t>(k) * 8 + 4, offsets[static_cast<size_t>(i)]);
  }
  return out;
}

int32_t SjisDictionaryIndex(uint16_t code) {
  const int32_t lead = code >> 8, trail = code & 0xFF;
  int32_t row, column;
  if (lead >= 0x81 && lead <= 0x9F) row = lead - 0x81;
  else if (lead >= 0xE0 && lead <= 0xEE) row = lead - 0xC1;
  else return -1;
  if (trail >= 0x40 && trail <= 0x7E) column = trail - 0x40;
  else if (trail >= 0x80 && trail <= 0xFC) column = trail - 0x41;
  else return -1;
  return row * 188 + column;
}

Bytes SjisUtf8Dictionary(const std::vector<std::pair<uint16_t, std::string>>& entries, int32_t count) {
  int32_t n = count;
  if (n < 0) {
    n = 0;
    for (const auto& e : entries) n = std::max(n, SjisDictionaryIndex(e.first) + 1);
  }
  Bytes out(4 + static_cast<size_t>(n) * 4, 0);
  Put32(out, 0, static_cast<uint32_t>(n));
  for (const auto& e : entries) {
    const int32_t index = SjisDictionaryIndex(e.first);
    if (index < 0 || index >= n) continue;
    std::memcpy(&out[4 + static_cast<size_t>(index) * 4], e.second.data(), std::min<size_t>(4, e.second.size()));
  }
  return out;
}

uint32_t Utf8Key(const std::string& utf8) {
  uint32_t key = 0;
  for (size_t i = 0; i < utf8.size() && i < 4; ++i) key |= static_cast<uint32_t>(static_cast<uint8_t>(utf8[i])) << (24 - 8 * i);
  return key;
}

Bytes Utf8SjisDictionary(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::pair<uint32_t, std::string>> keyed;
  for (const auto& e : entries) keyed.emplace_back(Utf8Key(e.first), e.second);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Bytes out;
  Append32(out, static_cast<uint32_t>(keyed.size()));
  for (const auto& e : keyed) {
    Append32(out, e.first);
    for (size_t i = 0; i < 4; ++i) out.push_back(i < e.second.size() ? static_cast<uint8_t>(e.second[i]) : 0);
  }
  return out;
}

std::string Utf8(uint32_t code) {
  std::string s;
  if (code < 0x80) {
    s += static_cast<char>(code);
  } else if (code < 0x800) {
    s += static_cast<char>(0xC0 | code >> 6);
    s += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    s += static_cast<char>(0xE0 | code >> 12);
    s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | code >> 18);
    s += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (code & 0x3F));
  }
  return s;
}

}  // namespace itf
