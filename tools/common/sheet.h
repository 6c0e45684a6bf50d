// Where the demo contact sheet puts things, shared by demosheet and its picture test.
#pragma once
#include <cstdint>
#include <vector>

namespace sheet {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr uint32_t kBackground = 0x202020;  // RRGGBB
constexpr uint32_t kTextColour = 0xFFFFFF;
constexpr float kLabelSize = 18.0f;
// The line of text in the demo font under the grid.
constexpr float kTextX = 40.0f;
constexpr float kTextY = 1000.0f;
constexpr float kTextSize = 54.0f;
constexpr const char* kText = "Velmarch demo font: AaBbCc 0123456789 !?";

struct Cell {
  float x0, y0, x1, y1;  // the picture, its side ratio kept
  float labelX, labelY;  // its name
};

// Cells of a 12 x 6 grid, in the order of the given picture sizes; none when more than 72.
std::vector<Cell> Layout(const std::vector<std::pair<int32_t, int32_t>>& sizes);

}  // namespace sheet
