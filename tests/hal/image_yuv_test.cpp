#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hal/image.h"

namespace {

int Reference(double v) {
  const double r = std::floor(v + 0.5);
  return r < 0 ? 0 : (r > 255 ? 255 : static_cast<int>(r));
}

// Every (Y, Cb, Cr) corner and mid value against the formula in doubles, within one step.
TEST(I420ToRgba, MatchesTheBt601FormulaAndSaturates) {
  const int values[] = {0, 16, 100, 128, 180, 235, 240, 255};
  for (int yv : values)
    for (int cb : values)
      for (int cr : values) {
        const uint8_t y[2] = {static_cast<uint8_t>(yv), static_cast<uint8_t>(yv)};
        const uint8_t u = static_cast<uint8_t>(cb), v = static_cast<uint8_t>(cr);
        uint8_t out[8] = {};
        hal::image::I420ToRgba(y, 2, &u, 1, &v, 1, 2, 1, out, 8);
        const double l = 1.164 * (yv - 16);
        const int want[3] = {Reference(l + 1.596 * (cr - 128)),
                             Reference(l - 0.813 * (cr - 128) - 0.391 * (cb - 128)),
                             Reference(l + 2.018 * (cb - 128))};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], want[c], 1) << yv << "," << cb << "," << cr << " c" << c;
        EXPECT_EQ(out[3], 255);
        EXPECT_EQ(0, std::memcmp(out, out + 4, 4));
      }
  // Video-range black and white land exactly on 0 and 255.
  const uint8_t black = 16, white = 235, mid = 128;
  uint8_t px[4];
  hal::image::I420ToRgba(&black, 1, &mid, 1, &mid, 1, 1, 1, px, 4);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[2], 0);
  hal::image::I420ToRgba(&white, 1, &mid, 1, &mid, 1, 1, 1, px, 4);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 255);
}

// A 3 x 3 picture with padded strides: the odd last column and row take the last chroma
// sample, and nothing past width x 4 in a destination row is written.
TEST(I420ToRgba, OddSizesUseTheLastChromaSampleAndKeepThePadding) {
  const int w = 3, h = 3, ys = 5, cs = 4, ds = w * 4 + 4;
  std::vector<uint8_t> y(ys * h, 126), u(cs * 2, 128), v(cs * 2, 128);
  u[1] = 240;           // chroma column 1, row 0: pixels (2, 0) and (2, 1)
  v[cs + 1] = 240;      // chroma column 1, row 1: pixel (2, 2)
  std::vector<uint8_t> out(ds * h, 7);
  hal::image::I420ToRgba(y.data(), ys, u.data(), cs, v.data(), cs, w, h, out.data(), ds);
  auto at = [&](int x, int yy) { return &out[yy * ds + x * 4]; };
  EXPECT_EQ(at(0, 0)[2], at(1, 2)[2]);  // neutral chroma: grey
  EXPECT_EQ(at(2, 0)[2], 255);          // strong blue
  EXPECT_EQ(at(2, 1)[2], 255);
  EXPECT_EQ(at(2, 2)[0], 255);          // strong red, neutral blue
  EXPECT_EQ(at(2, 2)[2], at(0, 0)[2]);
  for (int row = 0; row < h; ++row)
    for (int b = w * 4; b < ds; ++b) EXPECT_EQ(out[row * ds + b], 7);
}

// Wide pictures take the sixteen- and eight-pixel paths and end in single pixels: every pixel
// against the formula, within one step.
TEST(I420ToRgba, WideRowsMatchTheFormulaEverywhere) {
  for (const int w : {29, 37}) {  // 16 + 8 + 5 pixels, and 16 + 16 + 5
    const int h = 6, cw = (w + 1) / 2, ys = w + 3, cs = cw + 2, ds = w * 4 + 8;
    std::vector<uint8_t> y(ys * h), u(cs * 3), v(cs * 3), out(ds * h);
    uint32_t seed = 12345;
    auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23); };
    for (auto& b : y) b = next();
    for (auto& b : u) b = next();
    for (auto& b : v) b = next();
    hal::image::I420ToRgba(y.data(), ys, u.data(), cs, v.data(), cs, w, h, out.data(), ds);
    for (int row = 0; row < h; ++row)
      for (int x = 0; x < w; ++x) {
        const int yv = y[row * ys + x], cb = u[(row / 2) * cs + x / 2] - 128, cr = v[(row / 2) * cs + x / 2] - 128;
        ASSERT_LT(x / 2, cw);
        const double l = 1.164 * (yv - 16);
        const int want[4] = {Reference(l + 1.596 * cr), Reference(l - 0.813 * cr - 0.391 * cb),
                             Reference(l + 2.018 * cb), 255};
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(out[row * ds + x * 4 + c], want[c], 1) << w << ": " << x << "," << row << " c" << c;
      }
  }
}

}  // namespace
