// The slab test behind RayHitsBox (maths.h), inline for the tree walks that run it for every
// node they pass.
#pragma once
#include "libmisc/maths.h"

inline bool RayHitsBoxInline(float minX, float minY, float minZ, float maxX, float maxY, float maxZ,
                             const Vec4* invDir, const Vec4* origin) {
  const float mins[3] = {minX, minY, minZ};
  const float maxs[3] = {maxX, maxY, maxZ};
  const float inv[3] = {invDir->x, invDir->y, invDir->z};
  const float o[3] = {origin->x, origin->y, origin->z};
  for (int i = 0; i < 3; ++i)
    if (inv[i] == 0.0f && (maxs[i] - o[i]) * (mins[i] - o[i]) > 0.0f) return false;
  float lo = 0.0f;
  float hi = 0.0f;  // 0 = no exit yet
  for (int i = 0; i < 3; ++i) {
    float nearT = (mins[i] - o[i]) * inv[i];
    float farT = (maxs[i] - o[i]) * inv[i];
    if (inv[i] < 0.0f) {
      float t = nearT;
      nearT = farT;
      farT = t;
    }
    if (nearT > lo) lo = nearT;
    if (i == 0)
      hi = farT;
    else if (farT != 0.0f && (hi == 0.0f || farT < hi))
      hi = farT;
    if (lo > hi) return false;
  }
  return true;
}
