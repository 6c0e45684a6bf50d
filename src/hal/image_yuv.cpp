// BT.601 video-range YCbCr 4:2:0 to RGBA in 14-bit fixed point.
#include <cstdint>
#include <cstring>

#include "hal/image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Eight pixels at a time in 16-bit lanes with 6 fractional bits: the luma term through a
// high-half multiply of Y x 257 (74.497 = 1.164 x 64), the chroma terms rounded to whole 64ths,
// sums saturated and packed with unsigned saturation. Returns the pixels done.
int32_t RowSse2(const uint8_t* yr, const uint8_t* ur, const uint8_t* vr, int32_t width, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i yScale = _mm_set1_epi16(18997);
  const __m128i yBias = _mm_set1_epi16(1192 - 32);  // 16 x 74.5, less the rounding half
  const __m128i c128 = _mm_set1_epi16(128);
  const __m128i kR = _mm_set1_epi16(102), kGv = _mm_set1_epi16(52), kGu = _mm_set1_epi16(25);
  const __m128i kB = _mm_set1_epi16(129);
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  int32_t x = 0;
  // Sixteen pixels a step: the chroma terms are formed once for their eight samples and then
  // spread over the pixel pairs that share them.
  for (; x + 16 <= width; x += 16) {
    const __m128i y16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + x));
    const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ur + x / 2));
    const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vr + x / 2));
    const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(u8, zero), c128);
    const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(v8, zero), c128);
    const __m128i rc = _mm_mullo_epi16(cr, kR);
    const __m128i gc = _mm_add_epi16(_mm_mullo_epi16(cr, kGv), _mm_mullo_epi16(cb, kGu));
    const __m128i bc = _mm_mullo_epi16(cb, kB);
    __m128i r8, g8, b8;
    {
      const __m128i yLo = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(y16, y16), yScale), yBias);
      const __m128i yHi = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(y16, y16), yScale), yBias);
      const __m128i rLo = _mm_srai_epi16(_mm_adds_epi16(yLo, _mm_unpacklo_epi16(rc, rc)), 6);
      const __m128i rHi = _mm_srai_epi16(_mm_adds_epi16(yHi, _mm_unpackhi_epi16(rc, rc)), 6);
      const __m128i gLo = _mm_srai_epi16(_mm_subs_epi16(yLo, _mm_unpacklo_epi16(gc, gc)), 6);
      const __m128i gHi = _mm_srai_epi16(_mm_subs_epi16(yHi, _mm_unpackhi_epi16(gc, gc)), 6);
      const __m128i bLo = _mm_srai_epi16(_mm_adds_epi16(yLo, _mm_unpacklo_epi16(bc, bc)), 6);
      const __m128i bHi = _mm_srai_epi16(_mm_adds_epi16(yHi, _mm_unpackhi_epi16(bc, bc)), 6);
      r8 = _mm_packus_epi16(rLo, rHi);
      g8 = _mm_packus_epi16(gLo, gHi);
      b8 = _mm_packus_epi16(bLo, bHi);
    }
    const __m128i rgLo = _mm_unpacklo_epi8(r8, g8), baLo = _mm_unpacklo_epi8(b8, alpha);
    const __m128i rgHi = _mm_unpackhi_epi8(r8, g8), baHi = _mm_unpackhi_epi8(b8, alpha);
    auto* o = reinterpret_cast<__m128i*>(out + 4 * x);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(rgLo, baLo));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(rgLo, baLo));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(rgHi, baHi));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(rgHi, baHi));
  }
  for (; x + 8 <= width; x += 8) {
    const __m128i y8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yr + x));
    int32_t u4, v4;
    std::memcpy(&u4, ur + x / 2, 4);
    std::memcpy(&v4, vr + x / 2, 4);
    __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero), c128);
    __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero), c128);
    cb = _mm_unpacklo_epi16(cb, cb);
    cr = _mm_unpacklo_epi16(cr, cr);
    const __m128i yy = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(y8, y8), yScale), yBias);
    const __m128i r = _mm_srai_epi16(_mm_adds_epi16(yy, _mm_mullo_epi16(cr, kR)), 6);
    const __m128i g =
        _mm_srai_epi16(_mm_subs_epi16(yy, _mm_add_epi16(_mm_mullo_epi16(cr, kGv), _mm_mullo_epi16(cb, kGu))), 6);
    const __m128i b = _mm_srai_epi16(_mm_adds_epi16(yy, _mm_mullo_epi16(cb, kB)), 6);
    const __m128i r8 = _mm_packus_epi16(r, zero), g8 = _mm_packus_epi16(g, zero), b8 = _mm_packus_epi16(b, zero);
    const __m128i rg = _mm_unpacklo_epi8(r8, g8), ba = _mm_unpacklo_epi8(b8, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), _mm_unpackhi_epi16(rg, ba));
  }
  return x;
}
#endif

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
    int32_t first = 0;
#if defined(__SSE2__)
    first = RowSse2(yr, ur, vr, width, out) / 2;
#endif
    for (int32_t i = first; i < pairs; ++i) {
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
