// The logo movie's pictures: what logoframes draws and where, shared with the test that finds
// the logo in a screenshot of the running game.
#pragma once
#include <cstdint>

namespace logo {

constexpr int32_t kWidth = 480, kHeight = 272;
constexpr int32_t kFrames = 90;      // 3 s at 30 pictures a second
constexpr int32_t kFadeFrames = 30;  // the name fades in over the first second
constexpr uint32_t kBackground = 0x182038;  // 0xRRGGBB
constexpr uint32_t kInk = 0xF0E6C8;
constexpr const char* kText = "VELMARCH";
constexpr int32_t kScale = 4;  // each font pixel a 4 x 4 square

struct Box {
  int32_t x0, y0, x1, y1;  // pixels of the 480 x 272 picture, x1 and y1 past the end
};

// The text's line box, centred: width and height in font pixels.
constexpr Box TextBox(int32_t fontWidth, int32_t fontHeight) {
  const int32_t w = fontWidth * kScale, h = fontHeight * kScale;
  return Box{(kWidth - w) / 2, (kHeight - h) / 2, (kWidth - w) / 2 + w, (kHeight - h) / 2 + h};
}

}  // namespace logo
