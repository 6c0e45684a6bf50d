// The UI scene player's 3D pieces: render-target pictures folded like a screen, and the floor
// shadow and camera of the model and icon views.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "libmisc/errorlog.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_canvas.h"
#include "menu9/rsf_player.h"

namespace {

constexpr float kHalfTurn = 3.14159265f;
constexpr float kRadiansPerDegree = 0.0174533f;

// A channel as a number, integer or float by the element's channel types.
float Chan(const RsfNode* n, int c) {
  const bool integer = n->element && RsbChannelIsInteger(n->element->raw, static_cast<uint32_t>(c));
  return integer ? static_cast<float>(n->channels[c].i) : n->channels[c].f;
}

// Left-handed perspective, row vectors (clip w = view z).
Matrix44 Perspective(float fov, float aspect, float zn, float zf) {
  Matrix44 m{};
  const float y = 1.0f / std::tan(fov / 2);
  m.m[0] = y / aspect;
  m.m[5] = y;
  m.m[10] = zf / (zf - zn);
  m.m[11] = 1.0f;
  m.m[14] = -zn * zf / (zf - zn);
  return m;
}

// A view from eye toward the origin with up along +z (the floor is the z = 0 plane).
Matrix44 LookAtOrigin(float ex, float ey, float ez) {
  float f[3] = {-ex, -ey, -ez};
  const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  Matrix44 m = IdentityMatrix;
  if (fl <= 0) return m;
  for (float& v : f) v /= fl;
  const float up[3] = {0, 0, 1};
  // right = up x forward; a camera straight above looks down with y as its up.
  float r[3] = {up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]};
  float rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  if (rl < 1e-6f) r[0] = 1, r[1] = r[2] = 0, rl = 1;
  for (float& v : r) v /= rl;
  const float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
  const float e[3] = {ex, ey, ez};
  for (int i = 0; i < 3; ++i) {
    m.m[4 * i + 0] = r[i];
    m.m[4 * i + 1] = u[i];
    m.m[4 * i + 2] = f[i];
  }
  m.m[12] = -(e[0] * r[0] + e[1] * r[1] + e[2] * r[2]);
  m.m[13] = -(e[0] * u[0] + e[1] * u[1] + e[2] * u[2]);
  m.m[14] = -(e[0] * f[0] + e[1] * f[1] + e[2] * f[2]);
  return m;
}

Matrix44 Product(const Matrix44& a, const Matrix44& b) {
  Matrix44 r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[4 * i + k] * b.m[4 * k + j];
      r.m[4 * i + j] = s;
    }
  }
  return r;
}

// Renderer states set for a draw and put back after it.
class StateGuard {
 public:
  void Set(int32_t id, int32_t a, int32_t b = 0) {
    const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
    if (!canvas.setState || !canvas.getState || count_ >= 8) return;
    Saved& s = saved_[count_++];
    s.id = id;
    canvas.getState(id, &s.a, &s.b);
    canvas.setState(id, a, b);
  }
  ~StateGuard() {
    const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
    while (count_ > 0) {
      const Saved& s = saved_[--count_];
      canvas.setState(s.id, s.a, s.b);
    }
  }

 private:
  struct Saved {
    int32_t id, a, b;
  } saved_[8] = {};
  int32_t count_ = 0;
};

void Draw3D(int32_t slot, const Matrix44& viewProjection, const std::vector<Menu9Vertex>& v, float alpha) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (slot < 0 || v.empty() || !canvas.drawVertices || !(alpha > 0)) return;
  const float mul[4] = {1, 1, 1, alpha};
  const float add[4] = {0, 0, 0, 0};
  canvas.drawVertices(slot, viewProjection, v.data(), static_cast<int32_t>(v.size()), mul, add);
}

Menu9Vertex MakeVertex(float x, float y, float z, float u, float v, uint8_t a = 255) {
  Menu9Vertex out{};
  out.x = x, out.y = y, out.z = z;
  out.u = u, out.v = v;
  out.r = out.g = out.b = 255;
  out.a = a;
  return out;
}

}  // namespace

int32_t RsfFoldPanelWidths(float width, float angle, float radius, bool strip, float out[kRsfFoldPanels]) {
  if (!(width > 0)) return 0;
  if (!strip) {
    out[0] = width;
    return 1;
  }
  const float share = (90.0f - angle) / 225.0f + 0.05f;
  float left = width;
  int32_t n = 0;
  while (n < kRsfFoldPanels) {
    float w = left * share;
    // The 24th panel, or one that would be narrower than the corner, takes the rest.
    if (n == kRsfFoldPanels - 1 || w < radius || !(w > 0) || w >= left) w = left;
    out[n++] = w;
    left -= w;
    if (left <= 0) break;
  }
  return n;
}

RsfFoldCamera RsfFoldCameraOf() {
  RsfFoldCamera c;
  c.distance = 5.385f;
  c.viewProjection = Product(LookAtOrigin(0, 0, 0), Perspective(0.25956f, 1.7777778f, 1.0f, 300.0f));
  // Picture units per design pixel: the visible height at the picture's distance is 1080.
  c.unit = 2.0f * c.distance * std::tan(0.25956f / 2) / 1080.0f;
  return c;
}

void RsfDrawFoldedTarget(CRsfBase* player, const RsfNode* node) {
  RsfRuntime* runtime = RsfRuntimeOf(player);
  if (!runtime) return;
  const int32_t target = Chan(node, 22) < 1 ? 0 : 1;
  const int32_t slot = runtime->targetTexture ? runtime->targetTexture(target) : -1;
  if (slot < 0) return;
  const float k = RsfFadeValue(player);
  const bool strip = Chan(node, 21) == 1.0f || Chan(node, 21) == 3.0f;
  // The rectangle in the design, 64 pixels left and up, its near edges pulled to the centre.
  float x0 = strip ? 571.0f : 538.0f + Chan(node, 23), x1 = strip ? 1872.0f : 1920.0f;
  float y0 = strip ? 129.0f : 124.0f, y1 = 1080.0f;
  x0 -= 64, x1 -= 64, y0 -= 64, y1 -= 64;
  const float radius = strip ? 16.0f : 12.0f;
  auto pull = [k](float p, float c) { return c - (c - p) * k; };
  x0 = pull(x0, 960), y0 = pull(y0, 540);
  if (strip) x1 = pull(x1, 960);
  if (!(x1 > x0) || !(y1 > y0)) return;
  float widths[kRsfFoldPanels];
  const float angle = Chan(node, 20);
  const int32_t panels = RsfFoldPanelWidths(x1 - x0, angle, radius, strip, widths);
  const RsfFoldCamera cam = RsfFoldCameraOf();
  // The 3D draw samples at fractions of the texture (not texels as the 2D quads do): the target
  // holds the whole screen, so a design point's fraction is its share of the design.
  auto u = [](float x) { return x / 1920.0f; };
  auto v = [](float y) { return y / 1080.0f; };
  const float wy0 = (540.0f - y0) * cam.unit, wy1 = (540.0f - y1) * cam.unit;
  const uint8_t a = 255;
  std::vector<Menu9Vertex> out;
  // From the right edge on the picture plane, each panel turned further away.
  float ex = (x1 - 960.0f) * cam.unit, ez = cam.distance, design = x1;
  float turn = angle;
  for (int32_t i = 0; i < panels; ++i) {
    const float t = turn * kRadiansPerDegree;
    const float w = widths[i];
    const float nx = ex - w * cam.unit * std::cos(t), nz = ez + w * cam.unit * std::sin(t);
    const float dl = design - w;
    auto point = [&](float s, float y, float wy) {
      // s from 0 (right edge) to 1 (left edge) of this panel.
      return MakeVertex(ex + (nx - ex) * s, wy, ez + (nz - ez) * s, u(design - w * s), v(y), a);
    };
    const bool last = i == panels - 1;
    if (!last || radius <= 0 || w < radius) {
      const Menu9Vertex q[4] = {point(1, y0, wy0), point(0, y0, wy0), point(1, y1, wy1), point(0, y1, wy1)};
      for (const int idx : {0, 1, 2, 2, 1, 3}) out.push_back(q[idx]);
    } else {
      // The outer corners rounded with eight segments each: a fan from the panel's middle.
      std::vector<Menu9Vertex> ring;
      const float r = std::min(radius, std::min(w, (y1 - y0) / 2));
      ring.push_back(point(0, y0, wy0));
      for (int sgm = 0; sgm <= 8; ++sgm) {  // top-left corner
        const float ang = kHalfTurn / 2 * static_cast<float>(sgm) / 8;
        const float px = dl + r - r * std::sin(ang), py = y0 + r - r * std::cos(ang);
        ring.push_back(point((design - px) / w, py, (540.0f - py) * cam.unit));
      }
      for (int sgm = 0; sgm <= 8; ++sgm) {  // bottom-left corner
        const float ang = kHalfTurn / 2 * static_cast<float>(sgm) / 8;
        const float px = dl + r - r * std::cos(ang), py = y1 - r + r * std::sin(ang);
        ring.push_back(point((design - px) / w, py, (540.0f - py) * cam.unit));
      }
      ring.push_back(point(0, y1, wy1));
      const float my = (y0 + y1) / 2;
      const Menu9Vertex centre = point(0.5f, my, (540.0f - my) * cam.unit);
      // Wound as the quads are (clockwise on the screen).
      for (size_t j = 0; j < ring.size(); ++j) {
        out.push_back(centre);
        out.push_back(ring[(j + 1) % ring.size()]);
        out.push_back(ring[j]);
      }
    }
    ex = nx, ez = nz, design = dl;
    turn += 0.0444444f * angle + 4.0f;
  }
  StateGuard states;
  states.Set(0, 0);  // blend mode 0
  states.Set(5, 0);
  states.Set(9, 1);
  states.Set(7, 1);
  states.Set(3, 1, 1);
  if (strip) states.Set(6, 1);
  Draw3D(slot, cam.viewProjection, out, node->alpha);
}

float RsfShadowFactor(float tiltDegrees) {
  if (tiltDegrees >= 11.0f) return 1.0f;
  if (tiltDegrees < -3.5f) return 0.0f;
  return (tiltDegrees + 3.5f) / 14.5f;
}

RsfViewCamera RsfModelViewCamera(const RsfNode* node, int32_t mode) {
  Matrix44 p = Perspective(0.2618f, 1.7647059f, 1.0f, 300.0f);
  p.m[0] *= Chan(node, 9);
  p.m[5] *= Chan(node, 10);
  // The view's offset places the origin at the node's screen point (design pixels).
  float x = Chan(node, 24) + Chan(node, 0), y = Chan(node, 25) + Chan(node, 1);
  if (mode == 4) {
    const float l = (Chan(node, 20) - 1.28f) * 2.5f;
    y += 15.0f * Chan(node, 20) + l;
  }
  p.m[8] += x / 960.0f - 1.0f;
  p.m[9] += 1.0f - y / 540.0f;
  const float t = Chan(node, 22);
  RsfViewCamera c;
  c.view = LookAtOrigin(0, -16.0f * std::cos(t), 16.0f * std::sin(t));
  c.projection = p;
  return c;
}

bool RsfDrawFloorShadow(CRsfBase* player, const RsfNode* node, int32_t mode) {
  RsfRuntime* runtime = RsfRuntimeOf(player);
  auto* rsf = dynamic_cast<CRsf*>(player);
  if (!runtime || !rsf || !rsf->draw) return false;
  RsfDrawRecord& d = *rsf->draw;
  if (d.shadowTexture < 0 && runtime->findTexture) d.shadowTexture = runtime->findTexture("menu_001");
  if (d.shadowTexture < 0) {
    if (!d.shadowLogged) ErrorLog("TexID \xE5\xA4\x89\n");
    d.shadowLogged = 1;
    return false;
  }
  const float s = Chan(node, 20) * Chan(node, 23);
  // Fractions of the texture, as the 3D draw samples.
  const float u0 = 0.004638671875f, u1 = 0.05712890625f;
  const float v0 = 0.944091796875f, v1 = 0.99658203125f;
  const float z = mode == 4 ? -(Chan(node, 20) - 1.28f) * 2.5f : 0.0f;
  const Menu9Vertex q[4] = {MakeVertex(-s, s, z, u0, v0), MakeVertex(s, s, z, u1, v0), MakeVertex(-s, -s, z, u0, v1), MakeVertex(s, -s, z, u1, v1)};
  std::vector<Menu9Vertex> out;
  for (const int idx : {0, 1, 2, 2, 1, 3}) out.push_back(q[idx]);
  const float alpha = node->alpha * 0.7f * RsfShadowFactor(Chan(node, 22) / kRadiansPerDegree);
  float mul[4] = {mode == 4 ? 0.0f : Chan(node, 12), mode == 4 ? 0.0f : Chan(node, 13), mode == 4 ? 0.0f : Chan(node, 14),
                  alpha};
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (!canvas.drawVertices || !(alpha > 0)) return true;
  StateGuard states;
  states.Set(23, 0xFFFF);
  states.Set(3, 1);
  states.Set(5, 0);
  states.Set(9, 1);
  states.Set(7, 1);
  const float add[4] = {0, 0, 0, 0};
  const RsfViewCamera cam = RsfModelViewCamera(node, mode);
  canvas.drawVertices(d.shadowTexture, Product(cam.view, cam.projection), out.data(),
                      static_cast<int32_t>(out.size()), mul, add);
  return true;
}

void RsfDrawModelView(CRsfBase* player, const RsfNode* node, void* model, int32_t mode) {
  RsfRuntime* runtime = RsfRuntimeOf(player);
  if (!runtime) return;
  const bool shaded = (node->flags & kRsfNodeCornerUv) != 0;
  const RsfViewCamera cam = RsfModelViewCamera(node, mode);
  // The model turned by channels 6, 7 and 21 and shifted by minus the pivot.
  Matrix44 world = IdentityMatrix;
  world.m[12] = -Chan(node, 3), world.m[13] = -Chan(node, 4), world.m[14] = -Chan(node, 5);
  const float turns[3] = {Chan(node, 6), Chan(node, 7), Chan(node, 21)};
  for (int axis = 0; axis < 3; ++axis) {
    if (turns[axis] == 0) continue;
    Matrix44 r = IdentityMatrix;
    const float c = std::cos(turns[axis]), s = std::sin(turns[axis]);
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r.m[4 * a + a] = c, r.m[4 * a + b] = s, r.m[4 * b + a] = -s, r.m[4 * b + b] = c;
    world = Product(world, r);
  }
  StateGuard states;
  states.Set(0, shaded ? 3 : 0);
  if (!shaded && !(node->flags & kRsfNodeSubImage)) RsfDrawFloorShadow(player, node, mode);
  if (runtime->drawModel) runtime->drawModel(model, mode, world, cam.view, cam.projection, node->alpha);
  if (!shaded) return;
  // A flat square at height 5 in the model's space, shaded from channels 16-18 to 12-14.
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const int32_t white = canvas.defaultTexture ? canvas.defaultTexture() : -1;
  const float h = Chan(node, 19);
  auto colour = [&](int c0, Menu9Vertex v) {
    v.r = static_cast<uint8_t>(Menu9ColorByte(std::clamp(Chan(node, c0), 0.0f, 1.0f)));
    v.g = static_cast<uint8_t>(Menu9ColorByte(std::clamp(Chan(node, c0 + 1), 0.0f, 1.0f)));
    v.b = static_cast<uint8_t>(Menu9ColorByte(std::clamp(Chan(node, c0 + 2), 0.0f, 1.0f)));
    return v;
  };
  const Menu9Vertex q[4] = {colour(16, MakeVertex(-h, h, 5, 0, 0)), colour(16, MakeVertex(h, h, 5, 1, 0)),
                            colour(12, MakeVertex(-h, -h, 5, 0, 1)), colour(12, MakeVertex(h, -h, 5, 1, 1))};
  std::vector<Menu9Vertex> out;
  for (const int idx : {0, 1, 2, 2, 1, 3}) out.push_back(q[idx]);
  Draw3D(white, Product(Product(world, cam.view), cam.projection), out, node->alpha);
}
