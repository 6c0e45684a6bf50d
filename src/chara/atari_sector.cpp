// Sector queries: a vertical cylinder cut to an opening angle around a yaw.
#include <cmath>

#include "chara/atari_query.h"
#include "chara/atari_query_internal.h"

using namespace atari_query;

namespace {

float AtariSectorSq(float v) { return v * v; }

struct SectorFrame {
  float ax, ay;     // facing
  float cosHalf;
  float half;
};

SectorFrame Frame(float angle, float yaw) {
  return SectorFrame{-std::sin(yaw), -std::cos(yaw), std::cos(angle * 0.5f), angle * 0.5f};
}

// Whether ground offset (vx, vy) of length d > 0 lies inside the angle; else the nearest edge
// point offset in (ex, ey).
bool InsideAngle(const SectorFrame& f, float vx, float vy, float d, float r, float* ex, float* ey) {
  const float ux = vx / d, uy = vy / d;
  if (f.ax * ux + f.ay * uy >= f.cosHalf) return true;
  const float g = f.ax * uy - f.ay * ux >= 0.0f ? f.half : -f.half;
  const float c = std::cos(g), s = std::sin(g);
  const float edx = f.ax * c - f.ay * s, edy = f.ax * s + f.ay * c;
  float k = edx * vx + edy * vy;
  k = k < 0.0f ? 0.0f : (k > r ? r : k);
  *ex = edx * k;
  *ey = edy * k;
  return false;
}

}  // namespace

bool SectorSphereTest(const Vec4* p, const Vec4Box* qb, const Vec4* g, float r, float h, float angle, float yaw) {
  if (!Overlap(Cube(*g, h), *qb)) return false;
  const float vx = g->x - p->x, vy = g->y - p->y, d2 = vx * vx + vy * vy;
  if (d2 >= AtariSectorSq(r + h)) return false;
  const float d = std::sqrt(d2);
  if (d <= 0.00001f) return true;
  const SectorFrame f = Frame(angle, yaw);
  float ex = 0.0f, ey = 0.0f;
  const float height = qb->max.z - qb->min.z;
  if (InsideAngle(f, vx, vy, d, r, &ex, &ey)) {
    if (g->z >= p->z && g->z <= p->z + height) return true;
    // Outside the height span: the sphere's cut at the nearer end must reach the sector's
    // radius (the exact sphere-against-cylinder rim test).
    const float e = p->z > g->z ? p->z - g->z : g->z - (p->z + height);
    if (e >= h) return false;
    return d < r + std::sqrt(h * h - e * e);
  }
  return AtariSectorSq(vx - ex) + AtariSectorSq(vy - ey) < h * h;
}

bool SectorCylinderTest(const Vec4* p, const Vec4Box* qb, const Vec4Box* cb, const Vec4* g, float r, float m,
                        float angle, float yaw) {
  if (!Overlap(*cb, *qb)) return false;
  const float vx = g->x - p->x, vy = g->y - p->y, d2 = vx * vx + vy * vy;
  if (d2 >= AtariSectorSq(r + m)) return false;
  const float d = std::sqrt(d2);
  if (d <= 0.00001f) return true;
  float ex = 0.0f, ey = 0.0f;
  if (InsideAngle(Frame(angle, yaw), vx, vy, d, r, &ex, &ey)) return true;
  return AtariSectorSq(vx - ex) + AtariSectorSq(vy - ey) < m * m;
}

bool CharAtariSectorTest(const CharAtariShape* shape, const Vec4* p, float r, float height, float angle, float yaw) {
  QueryVolume v;
  if (!Volume(shape, &v) || v.kind < 0) return false;
  const Vec4Box qb{Vec4{p->x - r, p->y - r, p->z, 0.0f}, Vec4{p->x + r, p->y + r, p->z + height, 0.0f}};
  if (v.kind == kAtariSphere) {
    const Vec4 g{v.w.x, v.w.y, v.w.z, 0.0f};
    return SectorSphereTest(p, &qb, &g, r, v.h, angle, yaw);
  }
  const float m = v.kind == kAtariBox ? DiagRadius(v) : v.m;
  return SectorCylinderTest(p, &qb, &v.ground, &v.w, r, m, angle, yaw);
}

void SectorCylinderContactPoint(const Vec4* p, float r, float height, const Vec4* w, float zb, float zt, float angle,
                                float yaw, Vec4* out) {
  const float vx = w->x - p->x, vy = w->y - p->y, o = std::sqrt(vx * vx + vy * vy);
  Vec4 x = *w;
  const float lo = w->z + zb, hi = w->z + zt;
  if (p->z > lo && p->z + height > hi)
    x.z = std::fmin((hi + p->z) * 0.5f, p->z + height);
  else if (p->z + height >= hi || p->z >= lo)
    x.z = w->z;
  else
    x.z = std::fmax((lo + p->z + height) * 0.5f, p->z);
  if (r < o) {
    x.x = p->x + r * vx / o;
    x.y = p->y + r * vy / o;
  }
  x.w = p->w;
  float ex = 0.0f, ey = 0.0f;
  if (o > 0.00001f && !InsideAngle(Frame(angle, yaw), vx, vy, o, r, &ex, &ey)) {
    x.x = p->x + ex;
    x.y = p->y + ey;
  }
  *out = x;
}

void CharAtariSectorPoint(const CharAtariShape* shape, const Vec4* p, float r, float height, float angle, float yaw,
                          Vec4* out) {
  QueryVolume v;
  if (!Volume(shape, &v) || v.kind < 0) return;
  if (v.kind != kAtariSphere) {
    SectorCylinderContactPoint(p, r, height, &v.w, v.zb, v.zt, angle, yaw, out);
    return;
  }
  const SectorFrame f = Frame(angle, yaw);
  const float vx = v.w.x - p->x, vy = v.w.y - p->y, o = std::sqrt(vx * vx + vy * vy);
  Vec4 x = v.w;
  x.z = x.z < p->z ? p->z : (x.z > p->z + height ? p->z + height : x.z);
  if (r <= o) {
    x.x = p->x + r * vx / o;
    x.y = p->y + r * vy / o;
  }
  float ex = 0.0f, ey = 0.0f;
  if (o > 0.00001f && !InsideAngle(f, vx, vy, o, r, &ex, &ey)) {
    x.x = p->x + ex;
    x.y = p->y + ey;
  }
  *out = x;
}
