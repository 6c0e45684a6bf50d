// Geometric queries: point and segment distances, triangle and box tests, quadtree cells and
// the sphere strips.
#include <cmath>
#include <cstdint>

#include "libmisc/heap.h"
#include "libmisc/maths.h"

namespace {

// Nearly parallel segments are measured by projecting end points.
constexpr float kParallelCos = 0.999f;

inline Vec4 Sub(const Vec4* a, const Vec4* b) {
  return Vec4{a->x - b->x, a->y - b->y, a->z - b->z, 0.0f};
}

inline float LengthSq3(const Vec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Vec3Dot's sum, inline: the triangle and segment tests run it several times per call.
inline float Dot3(const Vec4* a, const Vec4* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

// Unit vector of d and its length; a zero (or NaN) length gives a zero vector and 0.
Vec4 UnitOf(const Vec4& d, float* length) {
  Vec3 v{d.x, d.y, d.z};
  *length = Vec3NormalizeLength(&v);
  return Vec4{v.x, v.y, v.z, 0.0f};
}

// The point of segment ab nearest to p, in x, y, z only.
Vec4 NearestOnSegment(const Vec4* p, const Vec4* a, const Vec4* b) {
  Vec4 ab = Sub(b, a);
  float lenSq = LengthSq3(ab);
  if ((a->x == b->x && a->y == b->y && a->z == b->z) || lenSq == 0.0f) return *a;
  Vec4 ap = Sub(p, a);
  float t = Dot3(&ap, &ab) / lenSq;
  if (!(t >= 0.0f)) return *a;
  if (t > 1.0f) return *b;
  return Vec4{a->x + t * ab.x, a->y + t * ab.y, a->z + t * ab.z, 0.0f};
}

float DistSq2D(float px, float py, float ax, float ay, float bx, float by) {
  float dx = bx - ax, dy = by - ay;
  float ex = px - ax, ey = py - ay;
  if (ax == bx && ay == by) return ex * ex + ey * ey;
  float t = (ex * dx + ey * dy) / (dx * dx + dy * dy);
  float cx, cy;
  if (!(t >= 0.0f)) {
    cx = ax;
    cy = ay;
  } else if (t > 1.0f) {
    cx = bx;
    cy = by;
  } else {
    cx = ax + t * dx;
    cy = ay + t * dy;
  }
  float rx = px - cx, ry = py - cy;
  return rx * rx + ry * ry;
}

}  // namespace

float DistSqPointSegment(const Vec4* p, const Vec4* a, const Vec4* b) {
  Vec4 c = NearestOnSegment(p, a, b);
  Vec4 d = Sub(p, &c);
  return LengthSq3(d);
}

float DistPointSegment(const Vec4* p, const Vec4* a, const Vec4* b) {
  return std::sqrt(DistSqPointSegment(p, a, b));
}

float DistSqPointSegmentXY(const Vec4* p, float ax, float ay, float bx, float by) {
  return DistSq2D(p->x, p->y, ax, ay, bx, by);
}

float DistSqPointSegment2D(const Vec4* p, const Vec4* a, const Vec4* b) {
  return DistSq2D(p->x, p->y, a->x, a->y, b->x, b->y);
}

float ClosestPointOnSegment(const Vec4* p, const Vec4* a, const Vec4* b, Vec4* out) {
  Vec4 ab = Sub(b, a);
  float lenSq = LengthSq3(ab);
  Vec4 c;
  if ((a->x == b->x && a->y == b->y && a->z == b->z) || lenSq == 0.0f) {
    c = *a;
  } else {
    Vec4 ap = Sub(p, a);
    float t = Dot3(&ap, &ab) / lenSq;
    if (!(t >= 0.0f))
      c = *a;
    else if (t > 1.0f)
      c = *b;
    else
      c = Vec4{a->x + t * ab.x, a->y + t * ab.y, a->z + t * ab.z, a->w + t * (b->w - a->w)};
  }
  Vec4 d = Sub(p, &c);
  *out = c;
  return std::sqrt(LengthSq3(d));
}

float DistSqSegmentSegment(const Vec4* p0, const Vec4* p1, const Vec4* q0, const Vec4* q1) {
  float lu, lv;
  Vec4 u = UnitOf(Sub(p1, p0), &lu);
  Vec4 v = UnitOf(Sub(q1, q0), &lv);
  Vec4 w0 = Sub(q0, p0);
  float k = Dot3(&u, &v);
  float e = Dot3(&w0, &u);
  float g = Dot3(&v, &w0);

  if (std::fabs(k) > kParallelCos) {
    Vec4 w1 = Sub(q1, p0);
    float h = Dot3(&w1, &u);
    if (!(h * e > 0.0f)) {
      // q's ends lie on both sides of p0: p0's distance to q's line.
      Vec4 r{w0.x - v.x * g, w0.y - v.y * g, w0.z - v.z * g, 0.0f};
      return LengthSq3(r);
    }
    if (e >= 0.0f && e <= lu) {
      Vec4 r{p0->x + u.x * e - q0->x, p0->y + u.y * e - q0->y, p0->z + u.z * e - q0->z, 0.0f};
      return LengthSq3(r);
    }
    if (h >= 0.0f && h <= lu) {
      Vec4 r{p0->x + u.x * h - q1->x, p0->y + u.y * h - q1->y, p0->z + u.z * h - q1->z, 0.0f};
      return LengthSq3(r);
    }
    if (e >= 0.0f) {  // q lies beyond p1
      Vec4 r = Sub(e < h ? q0 : q1, p1);
      return LengthSq3(r);
    }
    Vec4 r = Sub(e >= h ? q0 : q1, p0);  // q lies before p0
    return LengthSq3(r);
  }

  float s = (e * k - g) / (1.0f - k * k);
  float t = s * k + e;
  if (!(t >= 0.0f && t <= lu)) {
    float d = DistSqPointSegment(t >= 0.0f ? p1 : p0, q0, q1);
    if (s >= 0.0f && s <= lv) return d;
    float d2 = DistSqPointSegment(s >= 0.0f ? q1 : q0, p0, p1);
    return d2 < d ? d2 : d;
  }
  if (s < 0.0f) return DistSqPointSegment(q0, p0, p1);
  if (s > lv) return DistSqPointSegment(q1, p0, p1);
  Vec4 r{q0->x + v.x * s - (p0->x + u.x * t), q0->y + v.y * s - (p0->y + u.y * t),
         q0->z + v.z * s - (p0->z + u.z * t), 0.0f};
  return LengthSq3(r);
}

bool PointInTriangle(const Vec4* p, const Vec4* a, const Vec4* b, const Vec4* d) {
  Vec4 e0 = Sub(d, a);
  Vec4 e1 = Sub(b, a);
  Vec4 e2 = Sub(p, a);
  float d00 = Dot3(&e0, &e0);
  float d01 = Dot3(&e0, &e1);
  float d02 = Dot3(&e0, &e2);
  float d11 = Dot3(&e1, &e1);
  float d12 = Dot3(&e1, &e2);
  float u = d00 * d12 - d01 * d02;
  float v = d11 * d02 - d01 * d12;
  return u >= 0.0f && v >= 0.0f && u + v <= d11 * d00 - d01 * d01;
}

bool RayHitsBox(float minX, float minY, float minZ, float maxX, float maxY, float maxZ,
                const Vec4* invDir, const Vec4* origin) {
  const float mins[3] = {minX, minY, minZ};
  const float maxs[3] = {maxX, maxY, maxZ};
  const float inv[3] = {invDir->x, invDir->y, invDir->z};
  const float o[3] = {origin->x, origin->y, origin->z};
  return RayHitsBoxArrays(mins, maxs, inv, o);
}

bool SegmentHitsAxisBox(const Vec4& lo, const Vec4& hi, const Vec4& from, const Vec4& to) {
  // Inverse directions in units of the whole segment, so the far end sits at parameter 1; a
  // zero component marks an axis the segment runs along.
  const auto inverse = [](float d) { return d != 0.0f ? 1.0f / d : 0.0f; };
  const Vec4 forward{inverse(to.x - from.x), inverse(to.y - from.y), inverse(to.z - from.z), 0.0f};
  const Vec4 backward{-forward.x, -forward.y, -forward.z, 0.0f};
  // The ray from `from` rules out a box behind it, the ray from `to` one beyond it.
  return RayHitsBox(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z, &forward, &from) &&
         RayHitsBox(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z, &backward, &to);
}

bool SegmentHitsTurnedBox(const Vec4& base, float halfX, float halfY, float height, float angle, const Vec4& from,
                          const Vec4& to) {
  // Both ends into the box's frame: relative to the base, turned back by the angle.
  const float c = std::cos(angle), s = std::sin(angle);
  const auto local = [&](const Vec4& p) {
    const float dx = p.x - base.x, dy = p.y - base.y;
    return Vec4{dx * c + dy * s, dy * c - dx * s, p.z - base.z, 0.0f};
  };
  const Vec4 lo{-halfX, -halfY, 0.0f, 0.0f}, hi{halfX, halfY, height, 0.0f};
  return SegmentHitsAxisBox(lo, hi, local(from), local(to));
}

bool SegmentHitsBox(const Vec4* centre, const Vec4* axis0, const Vec4* axis1, const Vec4* axis2,
                    float size0, float size1, float size2, const Vec4* from, const Vec4* to) {
  Vec4 d = Sub(to, from);
  float len = Vec3Length(&d);
  Vec4 dir{0.0f, 0.0f, 0.0f, 0.0f};
  if (len != 0.0f) dir = Vec4{d.x / len, d.y / len, d.z / len, 0.0f};

  const Vec4* axes[3] = {axis0, axis1, axis2};
  const float sizes[3] = {size0, size1, size2};
  float lo[3], hi[3];
  bool inside = true;  // the whole segment lies in every slab
  for (int i = 0; i < 3; ++i) {
    const Vec4* a = axes[i];
    float e = sizes[i];
    float half = e / 2.0f;
    Vec4 corner{centre->x - a->x * half - from->x, centre->y - a->y * half - from->y,
                centre->z - a->z * half - from->z, 0.0f};
    float m = Dot3(a, &dir);
    float g = Dot3(a, &corner);
    if (std::fabs(m) >= 0.00001f) {
      float t1 = g / m;
      float t2 = (g + e) / m;
      lo[i] = t1 < t2 ? t1 : t2;
      hi[i] = t1 < t2 ? t2 : t1;
      if (!(hi[i] >= 0.0f) || lo[i] > len) return false;
      if (!(lo[i] < 0.0f && hi[i] > len)) inside = false;
    } else {
      if (g > 0.0f || g < -e) return false;
      lo[i] = -1e8f;
      hi[i] = 1e8f;
    }
  }
  if (inside) return true;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (!(lo[i] <= hi[j] && lo[j] <= hi[i])) return false;
  return true;
}

bool SegmentHitsNodeBoxes(const Matrix44* matrix, const HitBoxModel* model, const Vec4* from,
                          const Vec4* to, Vec4* out) {
  if (!model || !model->getNode) return false;
  bool placed = matrix && matrix != &IdentityMatrix;
  for (int32_t i = 0; i < model->nodeCount; ++i) {
    HitBoxNode node;
    if (!model->getNode(model->model, i, &node) || !node.world) continue;
    bool tested = node.hiddenNode || (node.hiddenByte == 0 &&
                                      (node.nodeFlags & 0x24u) != 0x24u &&
                                      (node.nodeFlags & 0xE00u) == 0);
    if (!tested) continue;
    Vec4 centre{(node.boxMin[0] + node.boxMax[0]) / 2.0f, (node.boxMin[1] + node.boxMax[1]) / 2.0f,
                (node.boxMin[2] + node.boxMax[2]) / 2.0f, 0.0f};
    float sizes[3] = {node.boxMax[0] - node.boxMin[0], node.boxMax[1] - node.boxMin[1],
                      node.boxMax[2] - node.boxMin[2]};
    Matrix44 w = *node.world;
    if (placed) MatrixMultiply(node.world, &w, matrix);
    Vec4 projected;
    Vec3Project(&projected, &centre, &w);
    Vec4 axes[3];
    for (int r = 0; r < 3; ++r) {
      axes[r] = Vec4{w.m[4 * r], w.m[4 * r + 1], w.m[4 * r + 2], 0.0f};
      sizes[r] *= Vec3Length(&axes[r]);
      Vec3Normalize(&axes[r]);
    }
    if (SegmentHitsBox(&projected, &axes[0], &axes[1], &axes[2], sizes[0], sizes[1], sizes[2],
                       from, to)) {
      if (out) *out = projected;
      return true;
    }
  }
  return false;
}

// ---- Quadtree cells ------------------------------------------------------------------------

namespace {

int32_t TruncToInt(float v) {
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint32_t CellCode(uint32_t a, uint32_t b) {
  uint32_t A = (a | a << 8) & 0x00FF00FFu;
  A = (A | A << 4) & 0x03030303u;
  uint32_t B = (b | b << 8) & 0x00FF00FFu;
  B = (B | B << 4) & 0x0F0F0F0Fu;
  B = (B | B << 2) & 0x33333333u;
  return A | ((((B | B << 1) & 0x0F0F0F0Fu) | A) << 1);
}

int32_t CellLevel(uint32_t x) {
  if (x & 0x30000u) return 9;
  if (x & 0xC000u) return 8;
  if (x & 0x3000u) return 7;
  if (x & 0xC00u) return 6;
  if (x & 0x300u) return 5;
  if (x & 0xC0u) return 4;
  if (x & 0x30u) return 3;
  if (x & 0xCu) return 2;
  return 1;
}

}  // namespace

bool CalcQuadTreeCells(const QuadTreeQuery* query) {
  const Vec4Box* box = query->box;
  for (int k = 0; k < 3; ++k) {
    const Vec4* off = query->offset[k];
    float ox = off ? off->x : 0.0f;
    float oy = off ? off->y : 0.0f;
    float mnx = box->min.x - ox + 1024.0f;
    float mny = box->min.y - oy + 1024.0f;
    float mxx = box->max.x - ox;
    float mxy = box->max.y - oy;
    int32_t cell = -1;
    int32_t level = -1;
    // NaN counts as outside the tree.
    if (mnx >= 0.0f && mny >= 0.0f && mxx < 1009.0f && mxy < 1009.0f) {
      uint32_t ax = static_cast<uint16_t>(TruncToInt(mnx) / 16);
      uint32_t ay = static_cast<uint16_t>(TruncToInt(mny) / 16);
      uint32_t bx = static_cast<uint16_t>((TruncToInt(mxx + 1025.0f) + 15) / 16);
      uint32_t by = static_cast<uint16_t>((TruncToInt(mxy + 1025.0f) + 15) / 16);
      uint32_t hi = CellCode(bx, by);
      uint32_t lo = CellCode(ax, ay);
      cell = static_cast<int32_t>(hi);
      level = CellLevel(hi ^ lo);
    }
    if (query->cell[k]) *query->cell[k] = cell;
    if (query->level[k]) *query->level[k] = level;
  }
  return true;
}

// ---- Sphere strips -------------------------------------------------------------------------

int32_t BuildSphereStrips(StripVertex** out, int32_t slices, int32_t rings, const Vec4* centre,
                          float radius, float heightScale) {
  *out = nullptr;
  if (slices < 1 || rings < 1) return 0;
  int64_t count = (static_cast<int64_t>(slices) + 1) * rings * 2;
  if (count > INT32_MAX / static_cast<int64_t>(sizeof(StripVertex))) return 0;
  auto* v = static_cast<StripVertex*>(MemAlloc(static_cast<size_t>(count) * sizeof(StripVertex)));
  if (!v) return 0;
  StripVertex* p = v;
  for (int32_t i = 0; i < rings; ++i) {
    float th1 = static_cast<float>(i) * kPi / static_cast<float>(rings);
    float th2 = static_cast<float>(i + 1) * kPi / static_cast<float>(rings);
    float z1 = std::cos(th1) * radius * heightScale + centre->z;
    float r1 = std::sin(th1) * radius;
    float z2 = std::cos(th2) * radius * heightScale + centre->z;
    float r2 = i == rings - 1 ? 0.0f : std::sin(th2) * radius;
    for (int32_t j = 0; j <= slices; ++j) {
      float sp = 0.0f, cp = 1.0f;  // the seam closes exactly
      if (j != slices) {
        float phi = static_cast<float>(j) * kTwoPi / static_cast<float>(slices);
        sp = std::sin(phi);
        cp = std::cos(phi);
      }
      *p++ = StripVertex{0.0f, 0.0f, 0xFFFFFFFFu, cp * r1 + centre->x, sp * r1 + centre->y, z1};
      *p++ = StripVertex{0.0f, 0.0f, 0xFFFFFFFFu, cp * r2 + centre->x, sp * r2 + centre->y, z2};
    }
  }
  *out = v;
  return static_cast<int32_t>(count);
}
