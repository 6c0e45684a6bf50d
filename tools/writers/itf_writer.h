// Writer of .itf bitmap fonts and of the two Shift-JIS / UTF-8 dictionaries, for tests, tools
// and benchmarks. Plain standard C++.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace itf {

using Bytes = std::vector<uint8_t>;

struct Glyph {
  uint32_t code = 0;
  int16_t width = 0;
  int16_t height = 0;
  int16_t top = 0;       // first row of the bitmap in the cell
  int16_t bearing = 0;   // pen to the bitmap's left column
  int16_t advance = 0;
  uint8_t flags = 0;     // 1 half-width, 2 left-aligned, 4 right-aligned
  // width x height coverage values 0..15, row after row.
  std::vector<uint8_t> coverage;
};

// A glyph whose bitmap is filled with one coverage value.
Glyph Solid(uint32_t code, int16_t width, int16_t height, int16_t top, int16_t bearing, int16_t advance,
            uint8_t value = 15, uint8_t flags = 0);

// Header (version, glyph size, count), the directory in breadth-first order of a balanced
// search tree over the code points, then the glyph records in code-point order.
Bytes Font(const std::vector<Glyph>& glyphs, uint16_t glyphSize, uint16_t version = 0x0101);

// The directory order: for n sorted keys, the sorted index stored at each directory entry.
std::vector<int32_t> BreadthFirstOrder(int32_t count);

// "sjisutf8.dat": count, then 4-byte NUL-padded UTF-8 forms at row x 188 + column.
// entries: (Shift-JIS double-byte code, UTF-8 form); indices not given stay zero.
Bytes SjisUtf8Dictionary(const std::vector<std::pair<uint16_t, std::string>>& entries, int32_t count = -1);
// The dictionary index of a double-byte code, -1 when the bytes are outside the ranges.
int32_t SjisDictionaryIndex(uint16_t code);
// "utf8sjis.dat": count, then (key, 4-byte NUL-padded Shift-JIS form) sorted by key.
// entries: (UTF-8 form of 2 or 3 bytes, Shift-JIS bytes).
Bytes Utf8SjisDictionary(const std::vector<std::pair<std::string, std::string>>& entries);
// The key of a UTF-8 sequence of 2 or 3 bytes, packed from the top byte down.
uint32_t Utf8Key(const std::string& utf8);

// The UTF-8 form of a code point.
std::string Utf8(uint32_t code);

}  // namespace itf
