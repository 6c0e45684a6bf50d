// Ring queries: a torus around a centre, across a unit axis.
#include <cmath>

#include "chara/atari_query.h"
#include "chara/atari_query_internal.h"
#include "chara/capsule_hit.h"

using namespace atari_query;

namespace {

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float k) { return V3{a.x * k, a.y * k, a.z * k}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Len(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Unit(V3 a) {
  const float l = Len(a);
  return l > 0.0f ? a * (1.0f / l) : V3{0, 0, 0};
}
V3 Of(const Vec4* v) { return V3{v->x, v->y, v->z}; }
Vec4 ToVec(V3 v) { return Vec4{v.x, v.y, v.z, 0.0f}; }
float AtariRingSq(float v) { return v * v; }

// Nearest core-circle point to offset d (relative to the centre).
V3 CorePoint(V3 d, V3 n, float r) {
  const V3 q = d - n * Dot(d, n);
  const float l = Len(q);
  return l > 0.0f ? q * (r / l) : V3{0, 0, 0};
}

// The tube around the arc from a to e (relative to the centre, middle direction mdir) against
// the capsule c0-c1 of radius cr. Arcs are halved until short; each level first rejects by one
// capsule covering the whole arc.
// With out, a hit gives the contact of the last covering capsule on the target, relative to the
// ring's centre.
bool ArcCapsule(float r, V3 c0, V3 c1, float cr, float t, V3 a, V3 e, V3 mdir, int depth, Vec4* out) {
  const V3 mid = (a + e) * 0.5f;
  const float w = Dot(mid, mdir);
  const float chord2 = Dot(e - a, e - a);
  const bool wide = w <= 0.0f;  // half a turn or more: no covering capsule from the chord
  if (!wide) {
    const float b = (r - w) * 0.5f;
    const Vec4 a1 = ToVec(a + mdir * b), e1 = ToVec(e + mdir * b);
    const Vec4 p0 = ToVec(c0), p1 = ToVec(c1);
    if (!CapsuleHitTest(&a1, &e1, b + t, &p0, &p1, cr, nullptr, nullptr)) return false;
    if (!(chord2 >= 64.0f || (r - w > 2.0f * t && chord2 >= 16.0f)) || depth >= 16) {
      if (out) CapsuleCylinderContactPoint(&a1, &e1, b + t, &p0, &p1, cr, out);
      return true;
    }
  }
  const V3 m = mdir * r;
  const V3 ua = Unit(Unit(a) + mdir), ue = Unit(Unit(e) + mdir);
  return ArcCapsule(r, c0, c1, cr, t, a, m, ua, depth + 1, out) ||
         ArcCapsule(r, c0, c1, cr, t, m, e, ue, depth + 1, out);
}

// The ring against a vertical cylinder (bottom centre b, radius m, height length). With out, a
// contact point is wanted too: the thin-cylinder samples then allow one sample fewer, and the
// point of the step that finds the contact is written (absolute); without a contact, the
// cylinder's bottom centre relative to the ring's centre.
bool RingCylinder(const Vec4* p, const Vec4Box* qb, const Vec4Box* cb, const Vec4* b, float r, float m, float length,
                  const Vec4* n, float t, Vec4* out) {
  const V3 nn = Of(n), d0 = Of(b) - Of(p);
  if (out) *out = Vec4{d0.x, d0.y, d0.z, 0.0f};
  if (!Overlap(*cb, *qb)) return false;
  const float z0 = d0.z, z1 = z0 + length;
  // A sphere of radius t at c touching the cylinder: its contact point.
  auto sphereContact = [&](V3 c) {
    const Vec4 centre = ToVec(c);
    const Vec4 w{b->x, b->y, b->z, 0.0f};
    SphereCylinderContactPoint(&centre, t, &w, 0.0f, length, out);
  };
  if (std::fabs(n->z) >= 0.9999f) {
    if (!(z1 > -t && z0 < t)) return false;
    const float mz = (z0 <= 0.0f && z1 >= 0.0f) ? 0.0f : (std::fabs(z1) < std::fabs(z0) ? z1 : z0);
    const float w = std::sqrt(std::fmax(t * t - mz * mz, 0.0f));
    const float g = AtariRingSq(d0.x) + AtariRingSq(d0.y);
    if (!(AtariRingSq(r - w - m) < g && AtariRingSq(r + w + m) > g)) return false;
    if (out) sphereContact(Of(p) + Unit(V3{d0.x, d0.y, 0.0f}) * r);
    return true;
  }
  if (m <= 3.0f && length >= 1.7f * m) {
    const int k = static_cast<int>(std::floor((length - 1.7f * m) / m));
    if (k + (out ? 1 : 2) <= 8) {
      for (int i = 0; i <= k + 1; ++i) {
        const float z = i <= k ? b->z + 0.85f * m + static_cast<float>(i) * m : b->z + length - 0.85f * m;
        const Vec4 c{b->x, b->y, z, 0.0f};
        if (!RingSphereTest(p, qb, &c, r, m, n, t)) continue;
        if (out) RingSphereContactPoint(p, &c, r, n, t, out);
        return true;
      }
      return false;
    }
  }
  const Vec4 top{b->x, b->y, b->z + length, 0.0f};
  if (DistSqPointSegment(p, b, &top) >= AtariRingSq(r + t + m)) return false;
  const float nxy = std::sqrt(AtariRingSq(n->x) + AtariRingSq(n->y));
  const V3 e1 = nxy > 0.0f ? V3{n->y / nxy, -n->x / nxy, 0.0f} : V3{0, 0, 0};
  const V3 e2 = nxy > 0.0f ? Unit(V3{n->z * n->x / nxy, n->z * n->y / nxy, -nxy}) : V3{0, 0, 0};
  if (std::fabs(n->z * length) >= 0.0001f) {
    const float sc = -Dot(d0, nn) / (n->z * length);
    const V3 d = sc <= 0.0f ? d0 : (sc >= 1.0f ? d0 + V3{0, 0, length} : d0 + V3{0, 0, sc * length});
    const float l = Dot(d, nn);
    const V3 dp = d - nn * l;
    const V3 k = Len(dp) < 0.0001f ? e1 * r : dp * (r / Len(dp));
    if (AtariRingSq(k.x - d.x) + AtariRingSq(k.y - d.y) < AtariRingSq(std::sqrt(std::fmax(t * t - l * l, 0.0f)) + m)) {
      const V3 kk = Unit(e1 * Dot(d, e1) + e2 * Dot(d, e2)) * r;
      const V3 v = Of(p) + kk;
      if (std::fabs(b->x - v.x) < t && std::fabs(b->y - v.y) < t && b->z < v.z + t && b->z + length > v.z - t) {
        const float gd = AtariRingSq(v.x - b->x) + AtariRingSq(v.y - b->y);
        const float e = v.z < b->z ? b->z - v.z : v.z - (b->z + length);
        const float kx = std::fmax(std::sqrt(gd) - m, 0.0f);
        if ((gd < AtariRingSq(m + t) && v.z >= b->z && v.z <= b->z + length) || e * e + kx * kx < t * t) {
          if (out) sphereContact(v);
          return true;
        }
      }
    }
  }
  const float mm = Dot(d0, e1);
  const float n1 = mm - m - t, n2 = mm + m + t;
  const float q1 = r * r - n1 * n1, q2 = r * r - n2 * n2;
  const V3 c1 = d0 + V3{0, 0, length};
  auto at = [&](float u, float v) { return e1 * u + e2 * v; };
  bool hit = false;
  if (q1 >= 0.0f && q2 >= 0.0f) {
    const float s1 = std::sqrt(q1), s2 = std::sqrt(q2);
    const V3 lowA = at(n1, -s1), lowE = at(n2, -s2), highA = at(n1, s1), highE = at(n2, s2);
    hit = ArcCapsule(r, d0, c1, m, t, lowA, lowE, Unit(Unit(lowA) + Unit(lowE)), 0, out) ||
          ArcCapsule(r, d0, c1, m, t, highA, highE, Unit(Unit(highA) + Unit(highE)), 0, out);
  } else if (q1 >= 0.0f) {
    const float s1 = std::sqrt(q1);  // the band runs past +R: the arc goes round through +e1
    hit = ArcCapsule(r, d0, c1, m, t, at(n1, -s1), at(n1, s1), e1, 0, out);
  } else if (q2 >= 0.0f) {
    const float s2 = std::sqrt(q2);
    hit = ArcCapsule(r, d0, c1, m, t, at(n2, -s2), at(n2, s2), e1 * -1.0f, 0, out);
  }
  if (hit && out) *out = Vec4{out->x + p->x, out->y + p->y, out->z + p->z, out->w};
  return hit;
}

}  // namespace

bool RingSphereTest(const Vec4* p, const Vec4Box* qb, const Vec4* g, float r, float h, const Vec4* n, float t) {
  if (!Overlap(Cube(*g, h), *qb)) return false;
  const V3 d = Of(g) - Of(p);
  const V3 k = CorePoint(d, Of(n), r);
  return Dot(k - d, k - d) < AtariRingSq(h + t);
}

void RingSphereContactPoint(const Vec4* p, const Vec4* g, float r, const Vec4* n, float t, Vec4* out) {
  const V3 d = Of(g) - Of(p);
  const V3 k = CorePoint(d, Of(n), r);
  const float l = Len(d - k);
  if (t < l) {
    const V3 x = Of(p) + k + (d - k) * (t / l);
    *out = Vec4{x.x, x.y, x.z, p->w};
  } else {
    *out = *g;
  }
}

bool CharAtariRingCylinderTest(const Vec4* p, const Vec4Box* qb, const Vec4Box* cb, const Vec4* b, float r, float m,
                               float length, const Vec4* n, float t) {
  return RingCylinder(p, qb, cb, b, r, m, length, n, t, nullptr);
}

bool RingCylinderContactPoint(const Vec4* p, const Vec4Box* qb, const Vec4Box* cb, const Vec4* b, float r, float m,
                              float length, const Vec4* n, float t, Vec4* out) {
  return RingCylinder(p, qb, cb, b, r, m, length, n, t, out);
}

bool CharAtariRingTest(const CharAtariShape* shape, const Vec4* p, float r, const Vec4* n, float t) {
  QueryVolume v;
  if (!Volume(shape, &v) || v.kind < 0) return false;
  const float e = r + t;
  const Vec4Box qb{Vec4{p->x - e, p->y - e, p->z - e, 0.0f}, Vec4{p->x + e, p->y + e, p->z + e, 0.0f}};
  if (v.kind == kAtariSphere) {
    const Vec4 g{v.w.x, v.w.y, v.w.z, 0.0f};
    return RingSphereTest(p, &qb, &g, r, v.h, n, t);
  }
  const float m = v.kind == kAtariBox ? DiagRadius(v) : v.m;
  const Vec4 bottom{v.w.x, v.w.y, v.w.z + v.zb, 0.0f};
  return CharAtariRingCylinderTest(p, &qb, &v.ground, &bottom, r, m, v.zt - v.zb, n, t);
}

void CharAtariRingPoint(const CharAtariShape* shape, const Vec4* p, float r, const Vec4* n, float t, Vec4* out) {
  QueryVolume v;
  if (!Volume(shape, &v) || v.kind < 0) return;
  if (v.kind == kAtariSphere) {
    const Vec4 g{v.w.x, v.w.y, v.w.z, 0.0f};
    RingSphereContactPoint(p, &g, r, n, t, out);
    return;
  }
  // The contact point looks wider than the test.
  const float e = 2.0f * r + t;
  const Vec4Box qb{Vec4{p->x - e, p->y - e, p->z - e, 0.0f}, Vec4{p->x + e, p->y + e, p->z + e, 0.0f}};
  const float m = v.kind == kAtariBox ? DiagRadius(v) : v.m;
  const Vec4 bottom{v.w.x, v.w.y, v.w.z + v.zb, 0.0f};
  RingCylinderContactPoint(p, &qb, &v.ground, &bottom, r, m, v.zt - v.zb, n, t, out);
}
