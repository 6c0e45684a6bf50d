#pragma once
// The node-box reject of the mesh tests, inline for callers that loop over many meshes per query
// (most meshes of a map lie nowhere near one query).
#include <cmath>

#include "model/mesh_hit.h"
#include "model/node.h"

// Whether the span a..b grown by widen lies clearly outside the box of an unrotated node, by the
// mesh tests' own arithmetic, so they would return no contact. A NaN makes no axis outside,
// leaving the decision (and its report) to the tests.
[[gnu::always_inline]] inline bool MeshSpanOutsideBox(const CNode* node, const Vec4& a, const Vec4& b, float widen) {
  if (node->m_flags & kNodeCollRotated) return false;
  const float* m = node->m_worldmatrix.m;
  const float ax = a.x - m[12], bx = b.x - m[12];
  if ((ax < bx ? ax : bx) - widen > node->m_bboxmax.x || (ax > bx ? ax : bx) + widen < node->m_bboxmin.x)
    return true;
  const float ay = a.y - m[13], by = b.y - m[13];
  if ((ay < by ? ay : by) - widen > node->m_bboxmax.y || (ay > by ? ay : by) + widen < node->m_bboxmin.y)
    return true;
  const float az = a.z - m[14], bz = b.z - m[14];
  return (az < bz ? az : bz) - widen > node->m_bboxmax.z || (az > bz ? az : bz) + widen < node->m_bboxmin.z;
}

// The same for a sphere, which the tests report when its centre in the node's frame has a NaN
// component: such a centre is never outside.
[[gnu::always_inline]] inline bool MeshSphereOutsideBox(const CNode* node, const Vec4& centre, float radius) {
  const float* m = node->m_worldmatrix.m;
  const float d[4] = {centre.x - m[12], centre.y - m[13], centre.z - m[14], centre.w - m[15]};
  for (float v : d)
    if (std::isnan(v)) return false;
  return MeshSpanOutsideBox(node, centre, centre, radius);
}

// RayHitsBox with the ray fixed for a whole tree walk, inline: no call and its spills per tree
// node.
struct RayBoxTest {
  float inv[3];
  float o[3];

  RayBoxTest(const Vec4& invDir, const Vec4& origin)
      : inv{invDir.x, invDir.y, invDir.z}, o{origin.x, origin.y, origin.z} {}

  [[gnu::always_inline]] bool Hits(const float* mins, const float* maxs) const {
    return RayHitsBoxArrays(mins, maxs, inv, o);
  }

  // Hits for a ray along z (inv x and y both +0) whose origin's x and y the box is already known
  // to hold (the walk's box overlap passed): those axes can neither reject nor move the entry
  // distance off 0, so only their exit distances are kept, +0 or NaN where the box is unbounded,
  // and the z axis runs as in RayHitsBoxArrays.
  [[gnu::always_inline]] bool HitsAlongZ(const float* mins, const float* maxs) const {
    float hi = (maxs[0] - o[0]) * inv[0];
    const float farY = (maxs[1] - o[1]) * inv[1];
    if (farY != 0.0f && (hi == 0.0f || farY < hi)) hi = farY;
    const float dMin = mins[2] - o[2], dMax = maxs[2] - o[2];
    if (inv[2] == 0.0f && dMax * dMin > 0.0f) return false;
    float nearT = dMin * inv[2];
    float farT = dMax * inv[2];
    if (inv[2] < 0.0f) {
      const float t = nearT;
      nearT = farT;
      farT = t;
    }
    const float lo = nearT > 0.0f ? nearT : 0.0f;
    if (farT != 0.0f && (hi == 0.0f || farT < hi)) hi = farT;
    return !(lo > hi);
  }
};
