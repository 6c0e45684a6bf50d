#include "render/draw2d/wire_shapes.h"

#include <cmath>

#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/tex_draw_internal.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

namespace {

struct WireVertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(WireVertex) == 24);

constexpr int32_t kCirclePoints = 17;
constexpr float kCircleStep = 0.39269912f;  // pi / 8
constexpr float kBoneStep = 0.78539824f;    // pi / 4

WireVertex Point(float x, float y, float z) { return WireVertex{0.0f, 0.0f, 0xFFFFFFFFu, x, y, z}; }

// Point k of the 16-segment circle; the ends are exact so the strip closes on itself.
void CirclePoint(int32_t k, float* c, float* s) {
  if (k == 0 || k == kCirclePoints - 1) {
    *c = 1.0f;
    *s = 0.0f;
    return;
  }
  const float angle = static_cast<float>(k) * kCircleStep;
  *c = std::cos(angle);
  *s = std::sin(angle);
}

struct WireDraw {
  RenderContext* kernel;
  const Matrix44* world;
  const Matrix44* view;
  const Matrix44* projection;

  // The plain texture and the recording gate are checked again for every call.
  void operator()(const WireVertex* vertices, int32_t count, int32_t type) const {
    const int32_t plain = kernel->whiteTexture;
    CTexMgr* mgr = kernel->textureManager;
    if (plain < 0 || plain >= TexSlotCount || !mgr) {
      if (DrawRefusalIsNew(kernel, kRefusedWireTexture)) ErrorLog("TexID 変");
      return;
    }
    if (!PrimitiveGate(kernel)) return;
    Draw3DBuffCustom(kernel, &mgr->records[plain], world, view, projection, vertices, sizeof(WireVertex), count, type,
                     nullptr, nullptr, nullptr, 0);
  }
};

void DrawSphere(const WireDraw& draw, const Vec4& p0) {
  WireVertex rings[3][kCirclePoints];
  for (int32_t k = 0; k < kCirclePoints; ++k) {
    float c, s;
    CirclePoint(k, &c, &s);
    rings[0][k] = Point(p0.x * c, p0.y * s, 0.0f);
    rings[1][k] = Point(0.0f, p0.x * c, p0.y * s);
    rings[2][k] = Point(p0.y * s, 0.0f, p0.x * c);
  }
  for (const auto& ring : rings) draw(ring, kCirclePoints, kPrimLineStrip);
}

void DrawBox(const WireDraw& draw, const Vec4& p0, const Vec4& p1) {
  const float corners[4][2] = {{p0.x, p0.y}, {p0.x, p1.y}, {p1.x, p1.y}, {p1.x, p0.y}};
  WireVertex strip[10];
  for (int32_t i = 0; i < 5; ++i) {
    const float* c = corners[i % 4];
    strip[i] = Point(c[0], c[1], p0.z);
    strip[5 + i] = Point(c[0], c[1], p1.z);
  }
  draw(strip, 10, kPrimLineStrip);
  // The strip climbs at the first corner; the other three vertical edges.
  WireVertex edges[6];
  for (int32_t i = 0; i < 3; ++i) {
    const float* c = corners[i + 1];
    edges[2 * i] = Point(c[0], c[1], p0.z);
    edges[2 * i + 1] = Point(c[0], c[1], p1.z);
  }
  draw(edges, 6, kPrimLineList);
}

void DrawCylinder(const WireDraw& draw, const Vec4& p0, const Vec4& p1) {
  const float dx = p1.x - p0.x, dy = p1.y - p0.y;
  const float radius = std::sqrt(dx * dx + dy * dy) * 0.35355338f;
  const float height = p1.z - p0.z;
  const float levels[3] = {p0.z, p0.z + height / 2.0f, p0.z + height};
  WireVertex ring[kCirclePoints];
  for (const float z : levels) {
    for (int32_t k = 0; k < kCirclePoints; ++k) {
      float c, s;
      CirclePoint(k, &c, &s);
      ring[k] = Point(radius * c, radius * s, z);
    }
    draw(ring, kCirclePoints, kPrimLineStrip);
  }
  WireVertex sides[16];
  for (int32_t i = 0; i < 8; ++i) {
    float c, s;
    CirclePoint(2 * i, &c, &s);
    sides[2 * i] = Point(radius * c, radius * s, p0.z);
    sides[2 * i + 1] = Point(radius * c, radius * s, p1.z);
  }
  draw(sides, 16, kPrimLineList);
}

void DrawBone(const WireDraw& draw, const Vec4& p0, const Vec4& p1) {
  const float size = p1.w;
  Vec4 d{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z, 0.0f};
  Vec3Normalize(&d);
  const Vec4 w{d.x * size, d.y * size, d.z * size, 0.0f};
  // A side vector: d turned a quarter about Z, or about X when d points almost straight up.
  Vec4 q0 = d.z > 0.99f ? Vec4{d.x, d.z, -d.y, 0.0f} : Vec4{-d.y, d.x, d.z, 0.0f};
  q0.x *= size;
  q0.y *= size;
  q0.z *= size;
  WireVertex strip[25];
  int32_t n = 0;
  const WireVertex tail = Point(p0.x - w.x, p0.y - w.y, p0.z - w.z);
  const WireVertex head = Point(p1.x, p1.y, p1.z);
  for (int32_t k = 0; k < 4; ++k) {
    Vec4 q = q0;
    Vec3RotateAxisAngle(&q, &d, static_cast<float>(k) * kBoneStep);
    strip[n++] = tail;
    strip[n++] = Point(p0.x + q.x, p0.y + q.y, p0.z + q.z);
    strip[n++] = head;
    strip[n++] = head;
    strip[n++] = head;
    strip[n++] = Point(p0.x - q.x, p0.y - q.y, p0.z - q.z);
  }
  strip[n++] = tail;
  draw(strip, n, kPrimLineStrip);
}

}  // namespace

int32_t DrawWireShape(RenderContext* kernel, int32_t type, const Vec4* p0, const Vec4* p1, const Matrix44* world,
                      const Matrix44* view, const Matrix44* projection) {
  if (!kernel || !p0) return 0;
  const WireDraw draw{kernel, world, view, projection};
  switch (type) {
    case kWireSphere:
      DrawSphere(draw, *p0);
      break;
    case kWireBox:
      if (p1) DrawBox(draw, *p0, *p1);
      break;
    case kWireCylinder:
      if (p1) DrawCylinder(draw, *p0, *p1);
      break;
    case kWireBone:
      if (p1) DrawBone(draw, *p0, *p1);
      break;
    default:
      break;
  }
  return 0;
}
