#include "common/sheet.h"

#include <algorithm>

namespace sheet {

std::vector<Cell> Layout(const std::vector<std::pair<int32_t, int32_t>>& sizes) {
  constexpr int32_t kColumns = 12, kRows = 6;
  constexpr float kCellW = 160.0f, kCellH = 164.0f, kBoxW = 140.0f, kBoxH = 126.0f;
  std::vector<Cell> cells;
  if (sizes.size() > static_cast<size_t>(kColumns * kRows)) return cells;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const float cx = static_cast<float>(i % kColumns) * kCellW, cy = static_cast<float>(i / kColumns) * kCellH;
    const float w = static_cast<float>(std::max(1, sizes[i].first)),
                h = static_cast<float>(std::max(1, sizes[i].second));
    const float scale = std::min(kBoxW / w, kBoxH / h);
    // Whole pixels, so that each edge lands on a pixel boundary.
    const float dw = std::max(1.0f, static_cast<float>(static_cast<int32_t>(w * scale)));
    const float dh = std::max(1.0f, static_cast<float>(static_cast<int32_t>(h * scale)));
    const float x0 = cx + 12.0f + static_cast<float>(static_cast<int32_t>((kBoxW - dw) / 2));
    const float y0 = cy + 8.0f + static_cast<float>(static_cast<int32_t>((kBoxH - dh) / 2));
    cells.push_back({x0, y0, x0 + dw, y0 + dh, cx + 12.0f, cy + 8.0f + kBoxH + 6.0f});
  }
  return cells;
}

}  // namespace sheet
