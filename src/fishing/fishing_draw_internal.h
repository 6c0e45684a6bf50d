// Drawing helpers the fishing screens share: colour bytes, vertices on the fishing UI sheet,
// and data texts filled in with the values they take.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "fishing/fishing_screen.h"
#include "libmisc/format.h"
#include "libmisc/maths.h"

namespace fishing_draw {

// The fishing system's screen pointers.
enum : int32_t { kPlaceScreen = 0, kBaitScreen = 1, kCharaScreen = 2, kHelpScreen = 3, kGaugeScreen = 4, kResultScreen = 5 };
constexpr int32_t kBaitItem = 999;
constexpr int32_t kItemIds = 1116;

inline UiTween Rest(float value, int32_t curve, float rate) { return UiTween{curve, value, value, value, 1.0f, rate}; }
// From where the channel stands towards a new target.
inline void Towards(UiTween* tween, float target) {
  tween->from = tween->current;
  tween->to = target;
  tween->progress = 0.0f;
}

// trunc(v) within lo..hi (0 for NaN), so that no float reaches an integer it does not fit.
inline int64_t TruncWithin(double v, int64_t lo, int64_t hi) {
  if (!(v == v)) return 0;
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(v);
}
inline float Pixel16(float v) { return static_cast<float>(TruncWithin(v, -32768, 32767)); }
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
inline uint32_t AlphaByte(float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f); }
// Red, green and blue multiplied per byte (byte x byte div 255); the alpha byte of rgb kept.
uint32_t MulRgb(uint32_t rgb, uint32_t by);
inline uint32_t WithAlpha(uint32_t rgb, uint32_t alpha) { return (rgb & 0xFFFFFFu) | alpha << 24; }
TexturedVertex2D Vertex(float x, float y, float u, float v, uint32_t argb);
// Texel coordinates are authored for a 512-wide sheet: the sheet's width over 512 on both axes
// (1 for a sheet whose width reads 0).
float SheetScale(int32_t texture);
void ScaleUv(TexturedVertex2D* vertices, int32_t count, float scale);
bool SheetValid(int32_t texture);
// A rectangle of the sheet as two corner vertices.
void SheetRect(int32_t texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
               uint32_t argb);
void Text(const char* text, float x, float y, float size, float alpha, uint32_t colour);
float TextWidth(const char* text, float size);
void SoftRect(int32_t kind, float x0, float y0, float x1, float y1, float featherX, float featherY, uint32_t colour,
              float alpha);
// A data text filled in with the longest leading run of the values it takes; a text that takes
// none of them is copied as it stands.
void FormatData(char* buffer, size_t size, const char* format, std::initializer_list<FormatValue> values);

}  // namespace fishing_draw
