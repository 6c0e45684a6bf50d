#include "chara/capsule_hit.h"

#include <cmath>

namespace {

struct CapsuleHitV3 {
  float x, y, z;
};
CapsuleHitV3 Sub(const Vec4* a, const Vec4* b) { return CapsuleHitV3{a->x - b->x, a->y - b->y, a->z - b->z}; }
float CapsuleHitDot(CapsuleHitV3 a, CapsuleHitV3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CapsuleHitV3 Cross(CapsuleHitV3 a, CapsuleHitV3 b) { return CapsuleHitV3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec4 At(const Vec4* p, CapsuleHitV3 d, float t) { return Vec4{p->x + d.x * t, p->y + d.y * t, p->z + d.z * t, p->w}; }
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

void Put(Vec4* out, const Vec4& v) {
  if (out) *out = v;
}

// Point of segment p + t d at height z (its middle when the segment is level).
Vec4 AtHeight(const Vec4* p, CapsuleHitV3 d, float z) {
  if (std::fabs(d.z) < 1e-6f) return At(p, d, 0.5f);
  return At(p, d, Clamp01((z - p->z) / d.z));
}

}  // namespace

bool CapsuleHitTest(const Vec4* a0, const Vec4* a1, float ra, const Vec4* b0, const Vec4* b1, float rb, Vec4* contactA,
                    Vec4* contactB) {
  const float aLo = std::fmin(a0->z, a1->z), aHi = std::fmax(a0->z, a1->z);
  const float bLo = std::fmin(b0->z, b1->z), bHi = std::fmax(b0->z, b1->z);
  if (bHi < aLo - ra || bLo > aHi + ra) return false;
  const CapsuleHitV3 da = Sub(a1, a0), db = Sub(b1, b0);
  float la = std::sqrt(CapsuleHitDot(da, da));
  if (la < 0.001f) la = 1.0f;
  const float s = ra + rb;
  if (std::fabs(da.z / la) > 0.999f) {
    // A upright: work with the ground distance of B's axis from A's.
    const Vec4 axis{a0->x, a0->y, 0.0f, 0.0f};
    const float q2 = DistSqPointSegmentXY(&axis, b0->x, b0->y, b1->x, b1->y);
    if (q2 >= s * s) return false;
    const float r = ra * (1.0f - q2 / (s * s));
    const Vec4* aLow = a0->z <= a1->z ? a0 : a1;
    const Vec4* aHigh = a0->z <= a1->z ? a1 : a0;
    const Vec4* bLowP = b0->z <= b1->z ? b0 : b1;
    const Vec4* bHighP = b0->z <= b1->z ? b1 : b0;
    if (bHi < aLo) {
      if (aLo - bHi >= r) return false;
      Put(contactA, *aLow);
      Put(contactB, *bHighP);
      return true;
    }
    if (bLo > aHi) {
      if (bLo - aHi >= r) return false;
      Put(contactA, *aHigh);
      Put(contactB, *bLowP);
      return true;
    }
    const float z = (std::fmax(aLo, bLo) + std::fmin(aHi, bHi)) * 0.5f;
    Put(contactA, AtHeight(a0, da, z));
    Put(contactB, AtHeight(b0, db, z));
    return true;
  }
  // General case: the common normal of the two lines first, then the nearest points of the
  // segments. Parallel axes have no normal: the segment distance decides alone.
  const CapsuleHitV3 w = Sub(a0, b0);
  const CapsuleHitV3 n = Cross(da, db);
  const float nn = CapsuleHitDot(n, n);
  const float aa = CapsuleHitDot(da, da), bb = CapsuleHitDot(db, db), ab = CapsuleHitDot(da, db);
  const float denom = aa * bb - ab * ab;
  const bool parallel = nn <= 1e-8f * aa * bb || denom <= 1e-12f;
  if (!parallel) {
    const float lineDist = std::fabs(CapsuleHitDot(w, n)) / std::sqrt(nn);
    if (lineDist >= s) return false;
  }
  const float d = CapsuleHitDot(da, w), e = CapsuleHitDot(db, w);
  float ta = 0.0f, tb = 0.0f;
  if (aa <= 1e-12f && bb <= 1e-12f) {
    ta = tb = 0.0f;
  } else if (aa <= 1e-12f) {
    tb = Clamp01(e / bb);
  } else if (bb <= 1e-12f) {
    ta = Clamp01(-d / aa);
  } else {
    if (parallel) {
      // Where the two overlap along A, take the middle of the overlap; else A's start.
      const float t0 = -d / aa, t1 = (ab - d) / aa;
      const float lo = std::fmax(0.0f, std::fmin(t0, t1)), hi = std::fmin(1.0f, std::fmax(t0, t1));
      ta = lo <= hi ? (lo + hi) * 0.5f : 0.0f;
    } else {
      ta = Clamp01((ab * e - bb * d) / denom);
    }
    tb = (ab * ta + e) / bb;
    if (tb < 0.0f || tb > 1.0f) {
      tb = Clamp01(tb);
      ta = Clamp01((tb * ab - d) / aa);
    }
  }
  const Vec4 pa = At(a0, da, ta), pb = At(b0, db, tb);
  float rbe = rb;
  if (tb <= 0.0f || tb >= 1.0f) {
    // B's nearest point is an end: its radius counts less the farther off to the side it is.
    const float gx = pa.x - pb.x, gy = pa.y - pb.y;
    rbe = rb * (1.0f - (gx * gx + gy * gy) / (s * s));
    if (rbe < 0.0f) rbe = 0.0f;
  }
  const float dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
  const float lim = ra + rbe;
  if (!(dx * dx + dy * dy + dz * dz < lim * lim)) return false;
  Put(contactA, pa);
  Put(contactB, pb);
  return true;
}
