// Colours of the glade battle's pictures and a count of them in a box of the 640 x 360 layout,
// shared by the boot tests that look at the battle's HUD, its board and the field around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "hal/image.h"

namespace battle_colours {

// The HUD's cream score label, the board's orange values and dark panels, the demo monster's
// green hide, the base's teal tower, the panels' white titles and the pond's water.
inline bool Cream(int32_t r, int32_t g, int32_t b) { return r >= 200 && g >= 195 && b >= 140 && b <= 200; }
inline bool Orange(int32_t r, int32_t g, int32_t b) { return r >= 180 && g >= 100 && g <= 210 && b <= 90; }
inline bool Dark(int32_t r, int32_t g, int32_t b) { return r < 90 && g < 90 && b < 110; }
inline bool Green(int32_t r, int32_t g, int32_t b) { return g > r + 25 && g > b + 25; }
inline bool Teal(int32_t r, int32_t g, int32_t b) {
  return g >= 40 && b >= 40 && r * 2 < g && r * 2 < b && std::abs(g - b) < 0x20;
}
inline bool White(int32_t r, int32_t g, int32_t b) { return r >= 220 && g >= 220 && b >= 220; }
inline bool Water(int32_t r, int32_t g, int32_t b) { return b >= 120 && b > r + 80 && b > g + 30; }

// The points of a box of the 640 x 360 layout, scaled onto the picture, of a colour.
inline int32_t Count(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     bool (*is)(int32_t, int32_t, int32_t)) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y * p.height / 360) * p.width + x * p.width / 640];
      n += is((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
  return n;
}

}  // namespace battle_colours
