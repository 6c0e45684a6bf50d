#include "libmisc/maths.h"

#include <cmath>

int32_t RoundToInt(float x) {
  float r = x >= 0.0f ? x + 0.5f : x - 0.5f;
  // The cast of an out-of-range float is undefined; clamp it instead.
  if (!(r == r)) return 0;
  if (r >= 2147483648.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(r);
}

float SafeAtan2(float y, float x) {
  if (std::fabs(x) >= 0.0001f) {
    float a = std::atan(y / x);
    if (x < 0.0f) a = y >= 0.0f ? a + 3.141593f : a - 3.141593f;
    return a;
  }
  return std::atan2(y, x);
}
