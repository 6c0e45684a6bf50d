// Whole-run screenshots reduced to a 64 x 36 grid of mean cell colours, and their comparison with
// references under tests/data/boot/ (VELMARCH_REGEN_GOLDEN=1 writes the picture as the new
// reference). The grid keeps a reference small and readable while still showing what moved.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "hal/image.h"

namespace bootcells {

constexpr int32_t kCellsX = 64, kCellsY = 36;

using Cells = std::vector<uint32_t>;

inline Cells CellsOf(const hal::image::Picture& p) {
  Cells cells(static_cast<size_t>(kCellsX * kCellsY), 0);
  for (int32_t cy = 0; cy < kCellsY; ++cy)
    for (int32_t cx = 0; cx < kCellsX; ++cx) {
      const int32_t x0 = cx * p.width / kCellsX, x1 = (cx + 1) * p.width / kCellsX;
      const int32_t y0 = cy * p.height / kCellsY, y1 = (cy + 1) * p.height / kCellsY;
      uint64_t sum[3] = {}, n = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++n) {
          const uint32_t v = p.argb[static_cast<size_t>(y) * p.width + x];
          for (int32_t c = 0; c < 3; ++c) sum[c] += (v >> (16 - 8 * c)) & 0xFF;
        }
      uint32_t cell = 0;
      for (int32_t c = 0; c < 3; ++c) cell = cell << 8 | static_cast<uint32_t>(n ? sum[c] / n : 0);
      cells[static_cast<size_t>(cy * kCellsX + cx)] = cell;
    }
  return cells;
}

// The cells of a box (cell columns x0..x1, rows y0..y1, inclusive) whose red stands at least
// `margin` above their blue: a warm figure over the cool demo field and menus.
inline int32_t WarmCells(const Cells& cells, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t margin) {
  int32_t n = 0;
  for (int32_t cy = y0; cy <= y1; ++cy)
    for (int32_t cx = x0; cx <= x1; ++cx) {
      const uint32_t v = cells[static_cast<size_t>(cy * kCellsX + cx)];
      n += static_cast<int32_t>(v >> 16 & 0xFF) >= static_cast<int32_t>(v & 0xFF) + margin;
    }
  return n;
}

inline std::string CellsText(const Cells& cells) {
  std::string text;
  char word[8];
  for (int32_t y = 0; y < kCellsY; ++y) {
    for (int32_t x = 0; x < kCellsX; ++x) {
      std::snprintf(word, sizeof word, "%06x", cells[static_cast<size_t>(y * kCellsX + x)] & 0xFFFFFFu);
      text += word;
      text += x + 1 < kCellsX ? ' ' : '\n';
    }
  }
  return text;
}

inline bool ReadCells(const std::string& path, Cells* out) {
  std::ifstream in(path);
  out->clear();
  std::string word;
  while (in >> word) out->push_back(static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 16)));
  return out->size() == static_cast<size_t>(kCellsX * kCellsY);
}

// Against tests/data/boot/NAME: a cell differs when one of its channels moved more than
// `tolerance`; a failure with `showPicture` prints the picture now, to judge the move by.
inline ::testing::AssertionResult MatchesReference(const std::string& name, const Cells& got, int32_t tolerance,
                                                   bool showPicture) {
  const std::string path = std::string(VELMARCH_SOURCE_DIR) + "/tests/data/boot/" + name;
  const char* regen = std::getenv("VELMARCH_REGEN_GOLDEN");
  if (regen && regen[0] == '1') {
    std::ofstream(path) << CellsText(got);
    return ::testing::AssertionSuccess();
  }
  Cells want;
  if (!ReadCells(path, &want) || want.size() != got.size())
    return ::testing::AssertionFailure() << "no reference " << path;
  int32_t differing = 0;
  for (size_t i = 0; i < want.size(); ++i)
    for (int32_t shift : {0, 8, 16}) {
      const int32_t a = static_cast<int32_t>((want[i] >> shift) & 0xFF), b = static_cast<int32_t>((got[i] >> shift) & 0xFF);
      if (std::abs(a - b) > tolerance) {
        ++differing;
        break;
      }
    }
  if (differing == 0) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure() << name << ": " << differing << " cells differ";
  if (showPicture) failure << "; the picture now:\n" << CellsText(got);
  return failure;
}

}  // namespace bootcells
