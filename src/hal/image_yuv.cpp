// BT.601 video-range YCbCr 4:2:0 to RGBA in 14-bit fixed point.
#include <cstdint>

#include "hal/image.h"

namespace hal::image {
namespace {

constexpr int32_t kShift = 14;
constexpr int32_t kRound = 1 << (kShift - 1);
constexpr int32_t kY = 19071;   // 1.164
constexpr int32_t kRv = 26149;  // 1.596
constexpr int32_t kGv = 13320;  // 0.813
constexpr int32_t kGu = 6406;   // 0.391
constexpr int32_t kBu = 33063;  // 2.018

inline uint8_t Saturate(int32_t v) {
  v >>= kShift;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void Pixel(int32_t luma, int32_t r, int32_t g, int32_t b, uint8_t* out) {
  const int32_t yy = (luma - 16) * kY + kRound;
  out[0] = Saturate(yy + r);
  out[1] = Saturate(yy - g);
  out[2] = Saturate(yy + b);
  out[3] = 255;
}

}  // namespace

void I420ToRgba(const uint8_t* y, int32_t yStride, const uint8_t* u, int32_t uStride, const uint8_t* v,
                int32_t vStride, int32_t width, int32_t height, uint8_t* rgba, int32_t rgbaStride) {
  if (width <= 0 || height <= 0) return;
  const int32_t pairs = width / 2;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* yr = y + static_cast<intptr_t>(row) * yStride;
    const uint8_t* ur = u + static_cast<intptr_t>(row / 2) * uStride;
    const uint8_t* vr = v + static_cast<intptr_t>(row / 2) * vStride;
    uint8_t* out = rgba + static_cast<intptr_t>(row) * rgbaStride;
    for (int32_t i = 0; i < pairs; ++i) {
      const int32_t cb = ur[i] - 128;
      const int32_t cr = vr[i] - 128;
      const int32_t r = kRv * cr;
      const int32_t g = kGv * cr + kGu * cb;
      const int32_t b = kBu * cb;
      Pixel(yr[2 * i], r, g, b, out + 8 * i);
      Pixel(yr[2 * i + 1], r, g, b, out + 8 * i + 4);
    }
    if (width & 1) {
      const int32_t cb = ur[pairs] - 128;
      const int32_t cr = vr[pairs] - 128;
      Pixel(yr[width - 1], kRv * cr, kGv * cr + kGu * cb, kBu * cb, out + 4 * (width - 1));
    }
  }
}

}  // namespace hal::image
