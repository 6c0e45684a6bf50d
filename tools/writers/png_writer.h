// Small PNG files for tests, written with libpng: any colour type, palettes with tRNS,
// interlacing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PngSpec {
  int32_t width = 1;
  int32_t height = 1;
  int32_t colorType = 6;    // libpng's PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int32_t bitDepth = 8;
  bool interlaced = false;
  std::vector<uint8_t> rows;        // packed rows as libpng takes them
  std::vector<uint8_t> palette;     // RGB triples (colour type 3)
  std::vector<uint8_t> transparency;  // tRNS alphas (colour type 3)
};

// True when written.
bool WritePng(const std::string& path, const PngSpec& spec);
