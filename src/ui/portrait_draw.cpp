#include "ui/portrait_draw.h"

#include <algorithm>
#include <cmath>

#include "game/game_area.h"
#include "libmisc/maths.h"
#include "party/canvas2d.h"
#include "platform/button_glyphs.h"
#include "render/draw2d/prim_batch.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "ui/blurred_picture.h"
#include "ui/ui_area.h"

namespace {

constexpr int32_t kPortraitAdditiveBlend = 1;
constexpr int32_t kCullNone = 1;
constexpr int32_t kPortraitPanelLayerFirst = 1;
constexpr float kKomaDiagonal = 0.70710677f;
// The border's width in layout units.
constexpr float kKomaBorderWidth = 3.0f;

bool PortraitValidIndex(int32_t n) { return n >= 0 && n < kPortraitCount; }

BlurredPicture& PortraitBlurOf(int32_t n) { return GetFrontEndArea().portraitBlurs[n]; }

// A point of a portrait's quad: its place and where it sits across the picture (0..1 each way).
struct PortraitQuadPoint {
  float x, y, s, t;
};

// At most the quad's 4 points plus one per clip edge.
constexpr int32_t kPortraitMaxPolygon = 8;

struct QuadPolygon {
  PortraitQuadPoint p[kPortraitMaxPolygon];
  int32_t n = 0;
};

float PortraitCross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// The part of the polygon on the inner side of one edge of a convex clip shape.
QuadPolygon PortraitClipEdge(const QuadPolygon& in, float x0, float y0, float x1, float y1, float orientation) {
  QuadPolygon out;
  auto inside = [&](const PortraitQuadPoint& q) { return PortraitCross(x1 - x0, y1 - y0, q.x - x0, q.y - y0) * orientation >= 0.0f; };
  for (int32_t i = 0; i < in.n; ++i) {
    const PortraitQuadPoint& a = in.p[i];
    const PortraitQuadPoint& b = in.p[(i + 1) % in.n];
    const bool ia = inside(a), ib = inside(b);
    if (ia && out.n < kPortraitMaxPolygon) out.p[out.n++] = a;
    if (ia != ib && out.n < kPortraitMaxPolygon) {
      const float da = PortraitCross(x1 - x0, y1 - y0, a.x - x0, a.y - y0);
      const float db = PortraitCross(x1 - x0, y1 - y0, b.x - x0, b.y - y0);
      const float k = da / (da - db);
      out.p[out.n++] = {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.s + (b.s - a.s) * k, a.t + (b.t - a.t) * k};
    }
  }
  return out;
}

// The quad cut to a panel's shape; a shape with no area keeps nothing.
QuadPolygon PortraitClipToPanel(const QuadPolygon& quad, const float* clip) {
  float area = 0.0f;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t j = (i + 1) % 4;
    area += PortraitCross(clip[2 * i], clip[2 * i + 1], clip[2 * j], clip[2 * j + 1]);
  }
  if (!(std::fabs(area) > 0.0f)) return QuadPolygon{};
  QuadPolygon out = quad;
  for (int32_t i = 0; i < 4 && out.n > 0; ++i) {
    const int32_t j = (i + 1) % 4;
    out = PortraitClipEdge(out, clip[2 * i], clip[2 * i + 1], clip[2 * j], clip[2 * j + 1], area > 0.0f ? 1.0f : -1.0f);
  }
  return out;
}

// The polygon as a triangle list on a texture, its texels (u0, v0)-(u1, v1) across it.
void PortraitDrawPolygon(int32_t texture, const QuadPolygon& poly, const float uv[4], float opacity, uint32_t rgb) {
  auto prims = GetCanvas2D().colorPrims;
  const uint8_t alpha = UnitToByte(opacity);
  if (!prims || poly.n < 3 || alpha == 0) return;
  TexturedVertex2D v[3 * (kPortraitMaxPolygon - 2)] = {};
  int32_t count = 0;
  auto put = [&](const PortraitQuadPoint& q) {
    TexturedVertex2D& out = v[count++];
    out.x = q.x;
    out.y = q.y;
    out.u = uv[0] + (uv[2] - uv[0]) * q.s;
    out.v = uv[1] + (uv[3] - uv[1]) * q.t;
    out.r = out.g = out.b = out.a = 255;
  };
  for (int32_t i = 1; i + 1 < poly.n; ++i) {
    put(poly.p[0]);
    put(poly.p[i]);
    put(poly.p[i + 1]);
  }
  // The count is of triangles.
  prims(texture, v, count / 3, kPrimTriangleList, static_cast<uint32_t>(alpha) << 24 | (rgb & 0xFFFFFFu));
}

// The source texels inset by half a texel, so that the filter never reaches past the rectangle.
void PortraitInsetSource(const float source[4], float out[4]) {
  for (int32_t axis = 0; axis < 2; ++axis) {
    const float a = source[axis], b = source[axis + 2];
    const float inset = b > a ? 0.5f : b < a ? -0.5f : 0.0f;
    out[axis] = a + inset;
    out[axis + 2] = b - inset;
  }
}

// One picture of a portrait: sharp, or from the two blurred levels around its blur amount.
void PortraitDrawQuad(const Portrait& p, int32_t n, int32_t texture, const QuadPolygon& poly, float opacity, bool blurred) {
  float uv[4];
  PortraitInsetSource(p.source, uv);
  BlurredPicture& picture = PortraitBlurOf(n);
  if (!blurred || !(p.blur > 0.001f) || !p.hasBlur || picture.width <= 0 || picture.height <= 0) {
    PortraitDrawPolygon(texture, poly, uv, opacity, p.colour);
    return;
  }
  const float b = std::log2(p.blur + 1.0f);
  const float k = std::floor(b);
  const float f = std::clamp(b - k, 0.0f, 1.0f);
  const int32_t low = static_cast<int32_t>(std::clamp(k, 0.0f, 8.0f));
  const int32_t levels[2] = {low, low + 1};
  const float fo = f * opacity;
  const float alphas[2] = {fo < 1.0f ? (opacity - fo) / (1.0f - fo) : 0.0f, fo};
  int32_t chain = 0;
  while (picture.levelIds && chain < picture.levels && picture.levelIds[chain] >= 0) ++chain;
  if (chain < 1) {
    PortraitDrawPolygon(texture, poly, uv, opacity, p.colour);
    return;
  }
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t level = std::min(levels[i], chain - 1);
    const int32_t slot = BlurredPictureLevelTexture(&picture, level);
    if (slot < 0) continue;
    // Each level is the picture halved once more.
    const float sx = static_cast<float>(picture.width >> level) / static_cast<float>(picture.width);
    const float sy = static_cast<float>(picture.height >> level) / static_cast<float>(picture.height);
    const float luv[4] = {uv[0] * sx, uv[1] * sy, uv[2] * sx, uv[3] * sy};
    PortraitDrawPolygon(slot, poly, luv, alphas[i], p.colour);
  }
}

void PortraitDrawOne(PortraitSet* set, int32_t n, const float* clip) {
  Portrait& p = set->portraits[n];
  const float left = p.x + static_cast<float>(p.shake.offset[0]) / 10.0f;
  const float top = p.y + static_cast<float>(p.shake.offset[1]) / 10.0f;
  const float right = left + std::fabs(p.source[2] - p.source[0]) * p.scaleX;
  const float bottom = top + std::fabs(p.source[3] - p.source[1]) * p.scaleY;
  QuadPolygon poly;
  poly.n = 4;
  poly.p[0] = {left, top, 0.0f, 0.0f};
  poly.p[1] = {right, top, 1.0f, 0.0f};
  poly.p[2] = {right, bottom, 1.0f, 1.0f};
  poly.p[3] = {left, bottom, 0.0f, 1.0f};
  if (clip) poly = PortraitClipToPanel(poly, clip);
  if (poly.n < 3) return;
  const float opacity = static_cast<float>(p.colour >> 24) / 255.0f;
  if (p.blurDirty && p.hasBlur) {
    BlurredPicture& picture = PortraitBlurOf(n);
    picture.built = 0;
    BlurredPictureBuild(&picture);
    p.blurDirty = 0;
  }
  float glyphOpacity = opacity;
  const bool changing = p.fadeCount >= 1 && p.fadeLength > 0 && p.previousTexture >= 0 && p.texture >= 0;
  if (!changing) {
    PortraitDrawQuad(p, n, p.texture, poly, opacity, true);
    if (p.colour2 & 0xFFFFFFu) {
      CanvasState(kStateBlend, kPortraitAdditiveBlend, 0);
      Portrait flash = p;
      flash.colour = p.colour2;
      const float flashAlpha = static_cast<float>(p.colour2 >> 24) / 255.0f;
      PortraitDrawQuad(flash, n, p.texture, poly, opacity * flashAlpha, false);
      CanvasState(kStateBlend, 0, 0);
    }
  } else {
    // The old picture fades out as the new one fades in, along curves that keep the sum near
    // the portrait's opacity.
    const float progress = static_cast<float>(p.fadeCount) / static_cast<float>(p.fadeLength);
    const float k = std::pow(opacity, 4.0f) + 1.5f;
    PortraitDrawQuad(p, n, p.previousTexture, poly, (1.0f - std::pow(1.0f - progress, k)) * opacity, false);
    glyphOpacity = (1.0f - std::pow(progress, k)) * opacity;
    PortraitDrawQuad(p, n, p.texture, poly, glyphOpacity, true);
  }
  const HelpGlyphPictureRect rect{p.source[0], p.source[1], p.source[2], p.source[3], left, top, right, bottom};
  HelpGlyphOverlay& overlay = GetHelpGlyphOverlay(0);
  if (overlay.picturesInUse.count(n)) DrawHelpGlyphs(overlay, n, rect, glyphOpacity);
}

void KomaSlideDirection(uint8_t code, float* dx, float* dy) {
  static constexpr float kDirs[8][2] = {{0.0f, -1.0f}, {kKomaDiagonal, -kKomaDiagonal}, {1.0f, 0.0f}, {kKomaDiagonal, kKomaDiagonal},
                                        {0.0f, 1.0f},  {-kKomaDiagonal, kKomaDiagonal}, {-1.0f, 0.0f}, {-kKomaDiagonal, -kKomaDiagonal}};
  *dx = code < 8 ? kDirs[code][0] : 0.0f;
  *dy = code < 8 ? kDirs[code][1] : 0.0f;
}

void KomaUnit(float x, float y, float* ux, float* uy) {
  const float length = std::sqrt(x * x + y * y);
  *ux = length > 0.0f ? x / length : 0.0f;
  *uy = length > 0.0f ? y / length : 0.0f;
}

// A strip of coloured points (x, y pairs) as the canvas draws it.
void KomaDrawStrip(const float* points, int32_t count, uint32_t argb) {
  auto prims = GetCanvas2D().colorPrims;
  if (!prims || count < 3 || (argb >> 24) == 0) return;
  TexturedVertex2D v[10] = {};
  for (int32_t i = 0; i < count && i < 10; ++i) {
    v[i].x = points[2 * i];
    v[i].y = points[2 * i + 1];
    v[i].r = v[i].g = v[i].b = v[i].a = 255;
  }
  // The count is of triangles.
  prims(-1, v, std::min(count, 10) - 2, kPrimTriangleStrip, argb);
}

uint32_t KomaWithAlpha(uint32_t argb, int32_t alpha) {
  return static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | (argb & 0xFFFFFFu);
}

}  // namespace

void PortraitMakeBlur(CTexMgr* textures, PortraitSet* set, int32_t n) {
  if (!PortraitValidIndex(n)) return;
  Portrait& p = set->portraits[n];
  PortraitReleaseBlur(set, n);
  // A texture that never loaded (slot -1) is no picture to blur.
  if (p.texture < 0 || p.texture >= kBlurredPictureSlotLimit) return;
  BlurredPictureCreate(&PortraitBlurOf(n), textures, p.texture);
  p.hasBlur = 1;
  p.blurDirty = 1;
}

void PortraitReleaseBlur(PortraitSet* set, int32_t n) {
  if (!PortraitValidIndex(n)) return;
  Portrait& p = set->portraits[n];
  if (p.hasBlur) BlurredPictureRelease(&PortraitBlurOf(n));
  p.hasBlur = p.blurDirty = 0;
}

void PortraitDrawLayer(PortraitSet* set, int32_t layer, const float* clip) {
  if (!set) return;
  bool any = false;
  for (const Portrait& p : set->portraits)
    any = any || (p.shown && p.panel == layer && p.texture >= 0 && (p.colour >> 24) != 0);
  if (!any) return;
  // The passes after this one find the blend as they left it.
  int32_t blend[2] = {0, 0};
  if (auto get = GetCanvas2D().getState) get(kStateBlend, &blend[0], &blend[1]);
  CanvasState(kStateBlend, 0, 0);
  // On a window wider or narrower than the layout the portraits keep to the layout's band; a
  // screenshot covers the whole window.
  CanvasRegion(1);
  for (int32_t n = 0; n < kPortraitCount; ++n) {
    const Portrait& p = set->portraits[n];
    if (!p.shown || p.panel != layer || p.texture < 0) continue;
    if (p.screenshot) CanvasRegion(-1);
    PortraitDrawOne(set, n, layer >= kPortraitPanelLayerFirst && layer <= kKomaCount ? clip : nullptr);
    if (p.screenshot) CanvasRegion(1);
  }
  CanvasRegion(-1);
  CanvasState(kStateBlend, blend[0], blend[1]);
}

KomaGeometry KomaPanelGeometry(const KomaPanel& k) {
  KomaGeometry g{};
  const float v = k.length > 0 ? std::pow(std::clamp(static_cast<float>(k.timer) / static_cast<float>(k.length), 0.0f, 1.0f), 0.65f)
                               : 1.0f;
  const float shakeX = static_cast<float>(k.shake.offset[0]) / 10.0f;
  const float shakeY = static_cast<float>(k.shake.offset[1]) / 10.0f;
  float bx, by, fx, fy;
  KomaSlideDirection(k.openStyle[0], &bx, &by);
  KomaSlideDirection(k.openStyle[1], &fx, &fy);
  for (int32_t c = 0; c < 4; ++c) {
    g.border[2 * c] = k.corners[2 * c] + bx * (1.0f - v) * k.openValues[0] + shakeX;
    g.border[2 * c + 1] = k.corners[2 * c + 1] + by * (1.0f - v) * k.openValues[0] + shakeY;
    g.fill[2 * c] = k.corners[2 * c] + fx * (1.0f - v) * k.openValues[1] + shakeX;
    g.fill[2 * c + 1] = k.corners[2 * c + 1] + fy * (1.0f - v) * k.openValues[1] + shakeY;
  }
  // The outer point of each corner lies the border's width outside both edges that meet there.
  constexpr float kTurnCos = 1.0f, kTurnSin = 1.6292068e-7f;
  for (int32_t c = 0; c < 5; ++c) {
    const int32_t i = c % 4, prev = (i + 3) % 4, next = (i + 1) % 4;
    const float cx = g.border[2 * i], cy = g.border[2 * i + 1];
    float ax, ay, bx2, by2;
    KomaUnit(cx - g.border[2 * prev], cy - g.border[2 * prev + 1], &ax, &ay);
    KomaUnit(cx - g.border[2 * next], cy - g.border[2 * next + 1], &bx2, &by2);
    // Turned a hair so that two edges along one line still meet.
    const float btx = bx2 * kTurnCos - by2 * kTurnSin, bty = bx2 * kTurnSin + by2 * kTurnCos;
    const float atx = ax * kTurnCos - ay * kTurnSin, aty = ax * kTurnSin + ay * kTurnCos;
    const float e = kKomaBorderWidth * (std::fabs(bx2) + 1.0f) / std::fabs(PortraitCross(btx, bty, ax, ay));
    const float d = kKomaBorderWidth * (std::fabs(ax) + 1.0f) / std::fabs(PortraitCross(atx, aty, bx2, by2));
    float ox = cx + ax * e + bx2 * d, oy = cy + ay * e + by2 * d;
    if (!std::isfinite(ox) || !std::isfinite(oy)) ox = cx, oy = cy;
    g.strip[4 * c] = ox;
    g.strip[4 * c + 1] = oy;
    g.strip[4 * c + 2] = cx;
    g.strip[4 * c + 3] = cy;
  }
  return g;
}

void KomaDraw(KomaSet* komas, PortraitSet* portraits, bool baseOnly) {
  if (baseOnly) {
    PortraitDrawLayer(portraits, 0);
    return;
  }
  if (komas) {
    int32_t blend[2] = {-1, 0}, cull[2] = {0, 0};
    for (int32_t n = 1; n <= kKomaCount; ++n) {
      const KomaPanel& k = komas->panels[n - 1];
      if (k.length <= 0 || k.timer <= 0) continue;
      const KomaGeometry g = KomaPanelGeometry(k);
      const int32_t f = static_cast<int32_t>(static_cast<float>(k.timer) / static_cast<float>(k.length) * 255.0f);
      const int32_t fillAlpha = (k.style & 4) ? (f >> 2) + (f >> 1) - (f >> 3) : f;
      if (blend[0] < 0) {
        blend[0] = 0;
        if (auto get = GetCanvas2D().getState) {
          get(kStateBlend, &blend[0], &blend[1]);
          get(kStateCull, &cull[0], &cull[1]);
        }
        // A panel's corners may go round either way.
        CanvasState(kStateCull, kCullNone, 0);
      }
      CanvasState(kStateBlend, 0, 0);
      // Without flag 2 the fill only bounds the panel's portraits; it is not seen.
      if (k.style & 2) {
        const float strip[8] = {g.fill[0], g.fill[1], g.fill[6], g.fill[7], g.fill[2], g.fill[3], g.fill[4], g.fill[5]};
        KomaDrawStrip(strip, 4, KomaWithAlpha(k.colour2, fillAlpha));
      }
      if (portraits) PortraitDrawLayer(portraits, n, g.fill);
      if (k.style & 1) KomaDrawStrip(g.strip, 10, KomaWithAlpha(k.colour, f));
    }
    if (blend[0] >= 0) {
      CanvasState(kStateBlend, blend[0], blend[1]);
      CanvasState(kStateCull, cull[0], cull[1]);
    }
  }
  PortraitDrawLayer(portraits, kPortraitNoPanel);
}

void InstallPortraitDrawing() {
  PortraitHooks& hooks = GetPortraitHooks();
  hooks.makeBlur = [](PortraitSet* set, int32_t n) { PortraitMakeBlur(CurrentTexMgr(), set, n); };
  hooks.releaseBlur = PortraitReleaseBlur;
}
