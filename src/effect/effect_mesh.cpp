// Element meshes: the shape of every geometric element and the wire views of its collision and
// vibration volumes, built once per data set into one vertex block in which identical runs are
// shared. Every builder counts when given no vertices, so counting and building agree.
#include <cmath>
#include <cstring>

#include "effect/effect_area.h"
#include "effect/effect_data.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"

namespace {

constexpr int32_t kTriangleList = 0;
constexpr int32_t kTriangleStrip = 1;
constexpr int32_t kLineList = 4;
constexpr int32_t kLineStrip = 5;

int8_t PackUnit(float v) { return static_cast<int8_t>(std::lround(v * 127.0f)); }

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Writes vertices in order; with no target it only counts.
struct Emitter {
  EffectMeshVertex* out;
  int32_t count = 0;

  EffectMeshVertex* Next() {
    EffectMeshVertex* v = out ? &out[count] : nullptr;
    ++count;
    return v;
  }
  // Repeats the vertex just written (strip joins).
  void RepeatLast(int32_t times, bool clearAlpha = false) {
    for (int32_t i = 0; i < times; ++i) {
      EffectMeshVertex* v = Next();
      if (v) {
        *v = out[count - 2];
        if (clearAlpha) v->colour[3] = 0;
      }
    }
  }
};

void SetWire(EffectMeshVertex* v, float x, float y, float z, uint8_t r, uint8_t g, uint8_t b) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->position[0] = x;
  v->position[1] = y;
  v->position[2] = z;
  v->colour[0] = r;
  v->colour[1] = g;
  v->colour[2] = b;
  v->colour[3] = 255;
  v->normal[2] = 127;
  v->tangent[0] = 127;
}

void WireLine(Emitter& e, const float a[3], const float b[3], uint8_t r, uint8_t g) {
  SetWire(e.Next(), a[0], a[1], a[2], r, g, 0);
  SetWire(e.Next(), b[0], b[1], b[2], r, g, 0);
}

// A circle of segments around z at a height, as line pairs.
void WireCircle(Emitter& e, float radius, float z, int32_t segments, uint8_t r, uint8_t g) {
  for (int32_t i = 0; i < segments; ++i) {
    const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
    const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
    const float p0[3] = {radius * std::cos(a0), radius * std::sin(a0), z};
    const float p1[3] = {radius * std::cos(a1), radius * std::sin(a1), z};
    WireLine(e, p0, p1, r, g);
  }
}

// A solid vertex: position, white, the alpha, normal and tangent from a reference vector, and
// every slot's texture coordinates.
struct SolidVertex {
  float pos[3];
  float normal[3];
  float reference[3];
  float straightU, straightV;
  float polarU, polarV;
  bool border;  // on an open border: alpha 0 with soft edges
};

void WriteSolid(EffectMeshVertex* v, const SolidVertex& s, bool soft, uint32_t polarSlots) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  for (int32_t k = 0; k < 3; ++k) v->position[k] = s.pos[k];
  for (int32_t k = 0; k < 4; ++k) {
    const bool polar = (polarSlots >> k) & 1u;
    v->u[k] = polar ? s.polarU : s.straightU;
    v->v[k] = polar ? s.polarV : s.straightV;
  }
  v->colour[0] = v->colour[1] = v->colour[2] = 255;
  v->colour[3] = soft && s.border ? 0 : 255;
  PackNormalTangent(v, s.normal, s.reference);
}

// A reference vector whose tangent (reference x normal) follows the given direction.
void ReferenceFor(const float normal[3], const float direction[3], float out[3]) { Cross(normal, direction, out); }

// Grid of columns 0..U and rows 0..V as triangle strips, one strip per row; rows are joined by
// repeating the last vertex of a row and the first of the next, joinRepeats times each.
template <typename VertexAt>
void GridStrip(Emitter& e, int32_t U, int32_t V, int32_t joinRepeats, VertexAt vertexAt) {
  for (int32_t r = 0; r < V; ++r) {
    if (r > 0) {
      e.RepeatLast(joinRepeats);
      for (int32_t j = 0; j < joinRepeats; ++j) vertexAt(e.Next(), 0, r);
    }
    for (int32_t c = 0; c <= U; ++c) {
      vertexAt(e.Next(), c, r);
      vertexAt(e.Next(), c, r + 1);
    }
  }
}

// The plane's grid in the xy plane; transform maps (x, y) and writes normal and tangent.
void PlaneVertex(EffectMeshVertex* v, float x, float y, bool border, bool soft, int32_t layout) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  // layout 0: xy plane; 1: (x, 0, y); 2: (0, x, y).
  if (layout == 0) {
    v->position[0] = x;
    v->position[1] = y;
    v->normal[2] = 127;
    v->tangent[0] = 127;
  } else if (layout == 1) {
    v->position[0] = x;
    v->position[2] = y;
    v->normal[1] = -127;
    v->tangent[0] = 127;
  } else {
    v->position[1] = x;
    v->position[2] = y;
    v->normal[0] = 127;
    v->tangent[1] = 127;
  }
  for (int32_t k = 0; k < 4; ++k) {
    v->u[k] = x + 0.5f;
    v->v[k] = 0.5f - y;
  }
  v->colour[0] = v->colour[1] = v->colour[2] = 255;
  v->colour[3] = soft && border ? 0 : 255;
}

int32_t PlaneInto(Emitter& e, int32_t U, int32_t V, bool soft, int32_t layout, int32_t* kind) {
  const int32_t start = e.count;
  if (U == 1 && V == 1 && !soft) {
    static constexpr float kCorners[6][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f},
                                             {0.5f, 0.5f},  {0.5f, -0.5f}, {-0.5f, -0.5f}};
    for (const auto& c : kCorners) PlaneVertex(e.Next(), c[0], c[1], true, false, layout);
    *kind = kTriangleList;
    return e.count - start;
  }
  const auto at = [&](EffectMeshVertex* v, int32_t c, int32_t r) {
    const float x = -0.5f + static_cast<float>(c) / static_cast<float>(U);
    const float y = 0.5f - static_cast<float>(r) / static_cast<float>(V);
    PlaneVertex(v, x, y, c == 0 || c == U || r == 0 || r == V, soft, layout);
  };
  // A soft-edged grid opens and closes with a repeated corner, so the faded border starts and
  // ends the strip on a degenerate triangle.
  if (soft) at(e.Next(), 0, 0);
  GridStrip(e, U, V, 1, at);
  if (soft) e.RepeatLast(1);
  *kind = kTriangleStrip;
  return e.count - start;
}

// The segment counts of a shape: at least its minimum, at most 256 each, product near 256.
void ShapeSegments(const EffectElement* el, int32_t minU, int32_t minV, int32_t* outU, int32_t* outV) {
  if (el->shapeFlags & 0x100u) {
    if (minU < 2) minU = 2;
    if (minV < 2) minV = 2;
  }
  int32_t U = el->segmentsU > minU ? el->segmentsU : minU;
  int32_t V = el->segmentsV > minV ? el->segmentsV : minV;
  if (U > 256) U = 256;
  if (V > 256) V = 256;
  if (U * V >= 256) {
    const float s = std::sqrt(256.0f / static_cast<float>(U * V));
    const auto U1 = static_cast<int32_t>(static_cast<float>(U + 1) * s);
    const auto V1 = static_cast<int32_t>(static_cast<float>(V + 1) * s);
    if (V1 < minV) {
      V = minV;
      U = static_cast<int32_t>(static_cast<float>(U1) * s);
    } else if (U1 < minU) {
      U = minU;
      V = static_cast<int32_t>(static_cast<float>(V1) * s);
    } else {
      U = U1;
      V = V1;
    }
  }
  *outU = U;
  *outV = V;
}

uint32_t PolarSlots(const EffectElement* el) {
  uint32_t mask = 0;
  for (int32_t k = 0; k < 4; ++k) {
    const uint32_t f = el->texSlots[k].texFlags;
    if ((f & 4u) && !(f & 1u)) mask |= 1u << k;
  }
  return mask;
}

}  // namespace

void PackNormalTangent(EffectMeshVertex* v, const float n[3], const float a[3]) {
  const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  float t[3];
  Cross(a, n, t);
  const float tl = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  for (int32_t k = 0; k < 3; ++k) {
    v->normal[k] = nl > 0.0f ? PackUnit(n[k] / nl) : 0;
    v->tangent[k] = tl > 0.0f ? PackUnit(t[k] / tl) : 0;
  }
  v->normal[3] = 0;
  v->tangent[3] = 0;
}

void SwapMeshUV(EffectMeshVertex* vertices, int32_t count, const uint32_t texFlags[4], int32_t normalMapSlot) {
  const bool retangent = normalMapSlot >= 0 && normalMapSlot < 4 && (texFlags[normalMapSlot] & 2u);
  for (int32_t i = 0; i < count; ++i) {
    EffectMeshVertex& v = vertices[i];
    for (int32_t k = 0; k < 4; ++k)
      if (texFlags[k] & 2u) {
        const float u = v.u[k];
        v.u[k] = v.v[k];
        v.v[k] = u;
      }
    if (retangent) {
      // With u and v swapped the tangent turns a quarter about the normal.
      const float t[3] = {static_cast<float>(v.tangent[0]), static_cast<float>(v.tangent[1]),
                          static_cast<float>(v.tangent[2])};
      const float n[3] = {static_cast<float>(v.normal[0]), static_cast<float>(v.normal[1]),
                          static_cast<float>(v.normal[2])};
      float c[3];
      Cross(t, n, c);
      const float l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
      for (int32_t k = 0; k < 3; ++k) v.tangent[k] = l > 0.0f ? PackUnit(c[k] / l) : 0;
    }
  }
}

int32_t MeshAxisCross(EffectMeshVertex* vertices, int32_t* kind) {
  Emitter e{vertices};
  static constexpr float kDirs[6][3] = {{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0},
                                        {0, -0.5f, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}};
  for (int32_t i = 0; i < 6; ++i) {
    uint8_t rgb[3] = {0, 0, 0};
    rgb[i / 2] = i % 2 == 0 ? 255 : 0x80;
    SetWire(e.Next(), 0, 0, 0, rgb[0], rgb[1], rgb[2]);
    SetWire(e.Next(), kDirs[i][0], kDirs[i][1], kDirs[i][2], rgb[0], rgb[1], rgb[2]);
  }
  *kind = kLineList;
  return e.count;
}

int32_t MeshPlane(EffectMeshVertex* vertices, int32_t* kind, int32_t segU, int32_t segV, bool soft) {
  Emitter e{vertices};
  return PlaneInto(e, segU, segV, soft, 0, kind);
}

int32_t MeshCrossedPlanes(EffectMeshVertex* vertices, int32_t* kind, int32_t segU, int32_t segV, bool soft) {
  Emitter e{vertices};
  PlaneInto(e, segU, segV, soft, 1, kind);
  if (*kind == kTriangleStrip) {
    e.RepeatLast(2, true);
    // The first vertex of the second copy, twice, before the copy itself.
    const int32_t firstAt = e.count;
    e.Next();
    e.Next();
    PlaneInto(e, segU, segV, soft, 2, kind);
    if (vertices) {
      vertices[firstAt] = vertices[firstAt + 2];
      vertices[firstAt].colour[3] = 0;
      vertices[firstAt + 1] = vertices[firstAt];
    }
  } else {
    PlaneInto(e, segU, segV, soft, 2, kind);
  }
  return e.count;
}

namespace {

// A vertex of the tube family: on the circle of radius 0.5 at angle a and height z, normal
// outwards from the axis; polarAngle is the angle the polar map uses.
SolidVertex AxisVertex(float a, float polarAngle, float u, float z, bool border, bool polarTangent) {
  SolidVertex s{};
  s.pos[0] = 0.5f * std::cos(a);
  s.pos[1] = 0.5f * std::sin(a);
  s.pos[2] = z;
  s.normal[0] = std::cos(a);
  s.normal[1] = std::sin(a);
  s.reference[2] = 1.0f;
  s.straightU = u;
  s.straightV = 1.0f - z;
  s.polarU = 0.5f + 0.5f * z * std::cos(polarAngle);
  s.polarV = 0.5f + 0.5f * z * std::sin(polarAngle);
  s.border = border;
  if (polarTangent) {
    // Along the polar map's u: outwards along z, turning with the map's angle.
    const float cp = std::cos(polarAngle), sp = std::sin(polarAngle);
    const float dir[3] = {sp * std::sin(a), -sp * std::cos(a), cp};
    ReferenceFor(s.normal, dir, s.reference);
  }
  return s;
}

}  // namespace

int32_t MeshTube(EffectMeshVertex* vertices, int32_t* kind, int32_t U, int32_t V, bool soft, uint32_t polarSlots,
                 int32_t tangentSlot) {
  Emitter e{vertices};
  const bool polarTangent = tangentSlot >= 0 && ((polarSlots >> tangentSlot) & 1u);
  GridStrip(e, U, V, 1, [&](EffectMeshVertex* v, int32_t c, int32_t r) {
    if (!v) return;
    const float a = 2.0f * kPi * static_cast<float>(c) / static_cast<float>(U);
    const float z = 1.0f - static_cast<float>(r) / static_cast<float>(V);
    const float u = static_cast<float>(c) / static_cast<float>(U);
    WriteSolid(v, AxisVertex(a, a, u, z, r == 0 || r == V, polarTangent), soft, polarSlots);
  });
  *kind = kTriangleStrip;
  return e.count;
}

int32_t MeshHalfTube(EffectMeshVertex* vertices, int32_t* kind, int32_t U, int32_t V, bool soft, bool fadedSeams,
                     uint32_t polarSlots, int32_t tangentSlot) {
  Emitter e{vertices};
  const bool polarTangent = tangentSlot >= 0 && ((polarSlots >> tangentSlot) & 1u);
  const auto at = [&](EffectMeshVertex* v, int32_t c, int32_t r) {
    if (!v) return;
    // The half circle from pi to 2 pi; the polar map spreads it over the whole disc.
    const float a = kPi + kPi * static_cast<float>(c) / static_cast<float>(U);
    const float polarAngle = 2.0f * kPi * static_cast<float>(c) / static_cast<float>(U);
    const float z = 1.0f - static_cast<float>(r) / static_cast<float>(V);
    const float u = static_cast<float>(c) / static_cast<float>(U);
    SolidVertex s = AxisVertex(a, polarAngle, u, z, r == 0 || r == V, polarTangent);
    if (c == 0 || c == U) s.pos[1] = 0.0f;
    WriteSolid(v, s, soft, polarSlots);
    // The straight seams of the faded variant always fade.
    if (fadedSeams && (c == 0 || c == U)) v->colour[3] = 0;
  };
  const bool padded = fadedSeams && soft;
  if (padded)
    for (int32_t i = 0; i < 4; ++i) at(e.Next(), 0, 0);
  GridStrip(e, U, V, 2, at);
  if (padded) e.RepeatLast(4);
  *kind = kTriangleStrip;
  return e.count;
}

namespace {

int32_t SphereInto(EffectMeshVertex* vertices, int32_t* kind, int32_t U, int32_t V, bool soft, uint32_t polarSlots,
                   int32_t tangentSlot, float polarSpan) {
  Emitter e{vertices};
  const bool polarTangent = tangentSlot >= 0 && ((polarSlots >> tangentSlot) & 1u);
  const auto point = [&](int32_t c, int32_t r, float out[3]) {
    const float p = static_cast<float>(r) * polarSpan / static_cast<float>(V);
    const float a = 2.0f * kPi * static_cast<float>(c) / static_cast<float>(U);
    out[0] = 0.5f * std::sin(p) * std::cos(a);
    out[1] = 0.5f * std::sin(p) * std::sin(a);
    out[2] = 0.5f * std::cos(p);
  };
  GridStrip(e, U, V, 1, [&](EffectMeshVertex* v, int32_t c, int32_t r) {
    if (!v) return;
    const float p = static_cast<float>(r) * polarSpan / static_cast<float>(V);
    const float a = 2.0f * kPi * static_cast<float>(c) / static_cast<float>(U);
    SolidVertex s{};
    point(c, r, s.pos);
    s.normal[0] = std::sin(p) * std::cos(a);
    s.normal[1] = std::sin(p) * std::sin(a);
    s.normal[2] = std::cos(p);
    // Towards the partner on the ring above (from the ring below on the top ring).
    float above[3], here[3];
    if (r > 0) {
      point(c, r - 1, above);
      point(c, r, here);
    } else {
      point(c, 0, above);
      point(c, 1, here);
    }
    const float dir[3] = {above[0] - here[0], above[1] - here[1], above[2] - here[2]};
    if (polarTangent) {
      const float x[3] = {1.0f, 0.0f, 0.0f};  // the polar map is the view from above: u follows x
      ReferenceFor(s.normal, x, s.reference);
    } else {
      for (int32_t k = 0; k < 3; ++k) s.reference[k] = dir[k];
    }
    s.straightU = static_cast<float>(c) / static_cast<float>(U);
    s.straightV = static_cast<float>(r) / static_cast<float>(V);
    s.polarU = 0.5f + 0.5f * std::sin(p) * std::cos(a);
    s.polarV = 0.5f - 0.5f * std::sin(p) * std::sin(a);
    s.border = r == 0 || r == V;
    WriteSolid(v, s, soft, polarSlots);
  });
  *kind = kTriangleStrip;
  return e.count;
}

}  // namespace

int32_t MeshSphere(EffectMeshVertex* vertices, int32_t* kind, int32_t U, int32_t V, bool soft, uint32_t polarSlots,
                   int32_t tangentSlot) {
  return SphereInto(vertices, kind, U, V, soft, polarSlots, tangentSlot, kPi);
}

int32_t MeshDome(EffectMeshVertex* vertices, int32_t* kind, int32_t U, int32_t V, bool soft, uint32_t polarSlots,
                 int32_t tangentSlot) {
  return SphereInto(vertices, kind, U, V, soft, polarSlots, tangentSlot, kPi * 0.5f);
}

int32_t WireSphere(EffectMeshVertex* vertices, int32_t* kind, uint8_t red, uint8_t green, uint8_t blue) {
  Emitter e{vertices};
  constexpr float kDeg = kPi / 180.0f;
  for (int32_t ring = 1; ring <= 5; ++ring) {
    const float p = static_cast<float>(ring * 30) * kDeg;
    for (int32_t i = 0; i <= 8; ++i) {
      const float a = static_cast<float>(i * 45) * kDeg;
      SetWire(e.Next(), std::sin(p) * std::cos(a), std::sin(p) * std::sin(a), std::cos(p), red, green, blue);
    }
  }
  SetWire(e.Next(), 0.0f, 0.0f, -1.0f, red, green, blue);
  for (int32_t m = 0; m <= 8; ++m) {
    const float a = static_cast<float>(m * 45) * kDeg;
    for (int32_t j = 0; j <= 6; ++j) {
      const float p = static_cast<float>(j * 30) * kDeg;
      SetWire(e.Next(), std::sin(p) * std::cos(a), std::sin(p) * std::sin(a), std::cos(p), red, green, blue);
    }
  }
  *kind = kLineStrip;
  return e.count;
}

int32_t WireCylinder(EffectMeshVertex* vertices, int32_t* kind, uint8_t red, uint8_t green) {
  Emitter e{vertices};
  WireCircle(e, 1.0f, 0.0f, 8, red, green);
  WireCircle(e, 1.0f, 1.0f, 8, red, green);
  for (int32_t i = 0; i < 8; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / 8.0f;
    const float p0[3] = {std::cos(a), std::sin(a), 0.0f};
    const float p1[3] = {std::cos(a), std::sin(a), 1.0f};
    WireLine(e, p0, p1, red, green);
  }
  *kind = kLineList;
  return e.count;
}

int32_t WireCapsule(EffectMeshVertex* vertices, int32_t* kind, float radius, float length, uint8_t red,
                    uint8_t green) {
  Emitter e{vertices};
  WireCircle(e, radius, 0.0f, 8, red, green);
  WireCircle(e, radius, length, 8, red, green);
  for (int32_t i = 0; i < 8; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / 8.0f;
    const float ca = std::cos(a), sa = std::sin(a);
    const float p0[3] = {radius * ca, radius * sa, 0.0f};
    const float p1[3] = {radius * ca, radius * sa, length};
    WireLine(e, p0, p1, red, green);
    // Quarter meridians closing each end: down from z = 0, up from z = length.
    for (int32_t end = 0; end < 2; ++end) {
      const float base = end == 0 ? 0.0f : length;
      const float sign = end == 0 ? -1.0f : 1.0f;
      for (int32_t s = 0; s < 3; ++s) {
        const float q0 = static_cast<float>(s) * kPi / 6.0f;
        const float q1 = static_cast<float>(s + 1) * kPi / 6.0f;
        const float m0[3] = {radius * std::cos(q0) * ca, radius * std::cos(q0) * sa, base + sign * radius * std::sin(q0)};
        const float m1[3] = {radius * std::cos(q1) * ca, radius * std::cos(q1) * sa, base + sign * radius * std::sin(q1)};
        WireLine(e, m0, m1, red, green);
      }
    }
  }
  *kind = kLineList;
  return e.count;
}

int32_t WireSector(EffectMeshVertex* vertices, int32_t* kind, float angle, uint8_t red, uint8_t green) {
  Emitter e{vertices};
  if (!(angle > 0.0f)) angle = 0.0f;
  if (angle > 2.0f * kPi) angle = 2.0f * kPi;
  // Centred on -y: from -pi/2 - angle/2 to -pi/2 + angle/2.
  const float a0 = -0.5f * kPi - 0.5f * angle;
  const auto rim = [&](int32_t i, float z, float out[3]) {
    const float a = a0 + angle * static_cast<float>(i) / 8.0f;
    out[0] = std::cos(a);
    out[1] = std::sin(a);
    out[2] = z;
  };
  const float axis0[3] = {0.0f, 0.0f, 0.0f};
  const float axis1[3] = {0.0f, 0.0f, 1.0f};
  WireLine(e, axis0, axis1, red, green);
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t level = 0; level < 2; ++level) {
      const float z = static_cast<float>(level);
      const float centre[3] = {0.0f, 0.0f, z};
      float edge[3];
      rim(side == 0 ? 0 : 8, z, edge);
      WireLine(e, centre, edge, red, green);
    }
  for (int32_t level = 0; level < 2; ++level)
    for (int32_t i = 0; i < 8; ++i) {
      float p0[3], p1[3];
      rim(i, static_cast<float>(level), p0);
      rim(i + 1, static_cast<float>(level), p1);
      WireLine(e, p0, p1, red, green);
    }
  for (int32_t i = 0; i <= 8; ++i) {
    float p0[3], p1[3];
    rim(i, 0.0f, p0);
    rim(i, 1.0f, p1);
    WireLine(e, p0, p1, red, green);
  }
  *kind = kLineList;
  return e.count;
}

int32_t WireTorus(EffectMeshVertex* vertices, int32_t* kind, float R, float r, uint8_t red, uint8_t green) {
  Emitter e{vertices};
  // Rings around the axis at every 60 degrees of the tube.
  for (int32_t t = 0; t < 6; ++t) {
    const float b = static_cast<float>(t) * kPi / 3.0f;
    WireCircle(e, R + r * std::cos(b), r * std::sin(b), 16, red, green);
  }
  // Circles of the tube at every 45 degrees around the ring.
  for (int32_t i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * kPi / 4.0f;
    for (int32_t s = 0; s < 6; ++s) {
      const float b0 = static_cast<float>(s) * kPi / 3.0f;
      const float b1 = static_cast<float>(s + 1) * kPi / 3.0f;
      const float p0[3] = {(R + r * std::cos(b0)) * std::cos(a), (R + r * std::cos(b0)) * std::sin(a), r * std::sin(b0)};
      const float p1[3] = {(R + r * std::cos(b1)) * std::cos(a), (R + r * std::cos(b1)) * std::sin(a), r * std::sin(b1)};
      WireLine(e, p0, p1, red, green);
    }
  }
  *kind = kLineList;
  return e.count;
}

int32_t BuildShapeMesh(EffectMeshVertex* vertices, int32_t* kind, const EffectElement* el) {
  *kind = kTriangleList;
  const bool soft = (el->shapeFlags & 0x100u) != 0;
  const uint32_t polar = PolarSlots(el);
  const int32_t tangentSlot = el->shaderType == 1 ? 2 : -1;
  int32_t U = 1, V = 1;
  switch (el->shapeType) {
    case 0:
      return MeshAxisCross(vertices, kind);
    case 1:
    case 3:
    case 11:
      ShapeSegments(el, 1, 1, &U, &V);
      return MeshPlane(vertices, kind, U, V, soft);
    case 4:
      ShapeSegments(el, 1, 1, &U, &V);
      return MeshCrossedPlanes(vertices, kind, U, V, soft);
    case 5:
      ShapeSegments(el, 3, 1, &U, &V);
      return MeshTube(vertices, kind, U, V, soft, polar, tangentSlot);
    case 6:
    case 12:
      ShapeSegments(el, 2, 1, &U, &V);
      return MeshHalfTube(vertices, kind, U, V, soft, el->shapeType == 12, polar, tangentSlot);
    case 7:
      ShapeSegments(el, 3, 2, &U, &V);
      return MeshSphere(vertices, kind, U, V, soft, polar, tangentSlot);
    case 8:
      ShapeSegments(el, 3, 1, &U, &V);
      return MeshDome(vertices, kind, U, V, soft, polar, tangentSlot);
    default:
      return 0;  // models, trails and unknown shapes have no mesh
  }
}

int32_t BuildElementMesh(EffectMeshVertex* vertices, int32_t* kind, const EffectElement* el, int32_t which) {
  int32_t n = 0;
  *kind = kTriangleList;
  if (which == 0) {
    n = BuildShapeMesh(vertices, kind, el);
  } else if (which == 1) {
    const uint8_t red = (el->collisionFlags & 2u) ? 255 : 0;
    const uint8_t green = (el->collisionFlags & 0xCu) ? 255 : 0;
    if (el->collisionKind == 0)
      n = WireSphere(vertices, kind, red, green, 0);
    else if (el->collisionKind == 1)
      n = WireCylinder(vertices, kind, red, green);
  } else if (which == 2) {
    n = WireSphere(vertices, kind, 0, el->vibRange < 0.0f ? 208 : 48, 255);
  }
  if (!vertices || n == 0) return n;
  uint32_t flags[4];
  bool swap = false;
  for (int32_t k = 0; k < 4; ++k) {
    flags[k] = el->texSlots[k].texFlags;
    swap |= (flags[k] & 2u) != 0;
  }
  if (swap) SwapMeshUV(vertices, n, flags, el->shaderType == 1 ? 2 : -1);
  if (which == 0 && el->shapeType != 0 && (el->pivot[0] != 0.0f || el->pivot[1] != 0.0f || el->pivot[2] != 0.0f))
    for (int32_t i = 0; i < n; ++i)
      for (int32_t k = 0; k < 3; ++k) vertices[i].position[k] -= el->pivot[k];
  return n;
}

bool EffectDataSet::BuildMeshes(EffectDataSet* set) {
  if (set->meshesBuilt) return true;
  EffectFree(set->vertexBuffer);
  set->vertexBuffer = nullptr;
  set->vertexCount = 0;
  for (int32_t i = 0; i < set->elementCount; ++i)
    for (ElementMesh& m : set->elements[i].meshes) m = ElementMesh{};
  if (set->elementCount <= 0) {
    set->meshesBuilt = 1;
    return true;
  }

  auto* counts = static_cast<int32_t*>(EffectAlloc(sizeof(int32_t) * 3 * static_cast<size_t>(set->elementCount)));
  if (!counts) {
    set->meshesBuilt = 0;
    return false;
  }
  int64_t total = 0;
  for (int32_t i = 0; i < set->elementCount; ++i) {
    const EffectElement& el = set->elements[i];
    int32_t kind = 0;
    int32_t* c = &counts[3 * i];
    c[0] = BuildElementMesh(nullptr, &kind, &el, 0);
    c[1] = (el.collisionFlags & 1u) ? (el.collisionKind == 0 ? 109 : (el.collisionKind == 1 ? 48 : 0)) : 0;
    c[2] = (el.vibFlags & 1u) ? 109 : 0;
    total += c[0] + c[1] + c[2];
  }
  if (total <= 0) {
    EffectFree(counts);
    set->meshesBuilt = 1;
    return true;
  }
  auto* block = static_cast<EffectMeshVertex*>(EffectAlloc(sizeof(EffectMeshVertex) * static_cast<size_t>(total)));
  if (!block) {
    EffectFree(counts);
    set->meshesBuilt = 0;
    return false;
  }

  int64_t end = 0;
  for (int32_t i = 0; i < set->elementCount; ++i) {
    EffectElement& el = set->elements[i];
    for (int32_t which = 0; which < 3; ++which) {
      const int32_t want = counts[3 * i + which];
      if (want < 1 || end + want > total) continue;
      EffectMeshVertex* at = block + end;
      int32_t kind = 0;
      const int32_t built = BuildElementMesh(at, &kind, &el, which);
      if (built != want) {
        ErrorLog("Pyrel VtxResource VtxCount is not match\n");
        continue;
      }
      ElementMesh& mesh = el.meshes[which];
      mesh = ElementMesh{reinterpret_cast<uint8_t*>(at), built, kind};
      // A run equal to the same mesh of an earlier element is shared.
      for (int32_t j = 0; j < i; ++j) {
        const ElementMesh& other = set->elements[j].meshes[which];
        if (other.count == built && other.primitiveKind == kind && other.vertices &&
            std::memcmp(other.vertices, at, sizeof(EffectMeshVertex) * static_cast<size_t>(built)) == 0) {
          mesh.vertices = other.vertices;
          break;
        }
      }
      if (mesh.vertices == reinterpret_cast<uint8_t*>(at)) end += built;
    }
  }
  EffectFree(counts);

  // Keep only the used part.
  auto* exact = static_cast<EffectMeshVertex*>(EffectAlloc(sizeof(EffectMeshVertex) * static_cast<size_t>(end)));
  if (exact) {
    std::memcpy(exact, block, sizeof(EffectMeshVertex) * static_cast<size_t>(end));
    const auto* oldBase = reinterpret_cast<const uint8_t*>(block);
    auto* newBase = reinterpret_cast<uint8_t*>(exact);
    for (int32_t i = 0; i < set->elementCount; ++i)
      for (ElementMesh& m : set->elements[i].meshes)
        if (m.vertices) m.vertices = newBase + (m.vertices - oldBase);
    EffectFree(block);
    block = exact;
  }
  set->vertexBuffer = reinterpret_cast<uint8_t*>(block);
  set->vertexCount = static_cast<int32_t>(end);
  set->meshesBuilt = 1;
  return true;
}
