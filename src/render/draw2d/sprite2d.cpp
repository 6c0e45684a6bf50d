#include "render/draw2d/sprite2d.h"

#include <algorithm>
#include <cmath>

#include "libmisc/heap.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/tex_draw_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/render_area.h"
#include "render/texture/tex_mgr.h"

namespace {

void ArgbFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

template <typename V>
void MultiplyColours(V* vertices, int32_t n, uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF, a = argb >> 24;
  for (int32_t i = 0; i < n; ++i) {
    V& v = vertices[i];
    v.r = static_cast<uint8_t>(v.r * r / 255);
    v.g = static_cast<uint8_t>(v.g * g / 255);
    v.b = static_cast<uint8_t>(v.b * b / 255);
    v.a = static_cast<uint8_t>(v.a * a / 255);
  }
}

// A rectangle piece of a sliced sprite: two corners of texels.
void Piece(TexturedVertex2D* out, int32_t* n, uint8_t alpha, float x0, float y0, float x1, float y1, float u0,
           float v0, float u1, float v1) {
  out[(*n)++] = TexturedVertex2D{u0, v0, 255, 255, 255, alpha, x0, y0, 0xFFFF};
  out[(*n)++] = TexturedVertex2D{u1, v1, 255, 255, 255, alpha, x1, y1, 0xFFFF};
}

void FrameSprite(RenderContext* kernel, int32_t slot, float x, float y, float width, float height, uint32_t rgb,
                 float alpha) {
  if (kernel->textureManager)
    DrawSprite2D(kernel->textureManager, slot, x, y, x + width, y + height, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, alpha, 0.0f,
                 rgb, 0);
}

void FrameFill(RenderContext* kernel, float x, float y, float width, float height, uint32_t argb) {
  if (kernel->textureManager)
    DrawColorRect(kernel->textureManager, x, y, x + width, y + height, argb & 0xFFFFFFu, 0.0f,
                  static_cast<float>(argb >> 24) / 255.0f);
}

}  // namespace

int32_t DrawTexRect(CTexMgr* mgr, int32_t id, float x0, float y0, float x1, float y1, float tu0, float tv0, float tu1,
                    float tv1, float alpha, float angle, uint32_t argb, uint32_t tint) {
  if (id < 0 || id >= TexSlotCount) return -1;
  RenderContext* kernel = mgr->kernel;
  const float width = static_cast<float>(TexWidth(mgr, id));
  const float height = static_cast<float>(TexHeight(mgr, id));
  if (width > 0.0f) {
    tu0 += 0.5f / width;
    tu1 += 0.5f / width;
  }
  if (height > 0.0f) {
    tv0 += 0.5f / height;
    tv1 += 0.5f / height;
  }
  const uint8_t saved = kernel->settings.wireframe;
  kernel->settings.wireframe = 0;
  if (!PrimitiveGate(kernel)) {
    kernel->settings.wireframe = saved;
    return 0;
  }
  auto* v = static_cast<GpuTexVertex*>(mallocr(&kernel->frame.frameData[kernel->draw.recordingRow], 96, 16));
  if (v) {
    float cx = 960.0f, cy = 540.0f, fx = 1.0f / 960.0f, fy = 1.0f / 540.0f;
    if (kernel->picture.renderTargetMode == 4) {
      cx = static_cast<float>(kernel->picture.targetWidth) * kernel->picture.virtualRatioX / 2.0f;
      cy = static_cast<float>(kernel->picture.targetHeight) * kernel->picture.virtualRatioY / 2.0f;
      fx = 2.0f / (kernel->picture.virtualRatioX * static_cast<float>(kernel->picture.targetWidth));
      fy = 2.0f / (kernel->picture.virtualRatioY * static_cast<float>(kernel->picture.targetHeight));
    }
    float px[4] = {x0, x1, x0, x1}, py[4] = {y0, y0, y1, y1};
    const float us[4] = {tu0, tu1, tu0, tu1}, vs[4] = {tv0, tv0, tv1, tv1};
    if (angle != 0.0f) {
      const float mx = (x0 + x1) * 0.5f, my = (y0 + y1) * 0.5f, c = std::cos(angle), s = std::sin(angle);
      for (int32_t i = 0; i < 4; ++i) {
        const float dx = px[i] - mx, dy = py[i] - my;
        px[i] = mx + c * dx - s * dy;
        py[i] = my + s * dx + c * dy;
      }
    }
    const uint8_t a = UnitToByte(alpha);
    for (int32_t i = 0; i < 4; ++i) v[i] = GpuTexVertex{us[i], vs[i], 255, 255, 255, a, (px[i] - cx) * fx,
                                                        (py[i] - cy) * fy, 0.0f};
    float scale[4], offset[4];
    ArgbFloats(argb, scale);
    ArgbFloats(tint, offset);
    Matrix44 flip = IdentityMatrix;
    flip.m[5] = -1.0f;
    Draw3DBuffCustom(kernel, &mgr->records[id], &IdentityMatrix, &IdentityMatrix, &flip, v, 24, 4, kPrimTriangleStrip,
                     scale, offset, nullptr, 0);
  }
  kernel->settings.wireframe = saved;
  return 0;
}

int32_t DrawPrimList2D(CTexMgr* mgr, ColorVertex2D* vertices, int32_t count, int32_t type, uint32_t argb) {
  if (type < 0 || type > 4) return 0;
  MultiplyColours(vertices, PrimSourceCount(type, count), argb);
  if (!PrimitiveGate(mgr->kernel)) return 0;
  return DrawColorPrimBatch(mgr->kernel, vertices, count, type, nullptr);
}

int32_t DrawColorPrims(CTexMgr* mgr, int32_t id, TexturedVertex2D* vertices, int32_t count, int32_t type,
                       uint32_t argb, uint32_t tint) {
  if (type < 0 || type > 3) return 0;
  MultiplyColours(vertices, PrimSourceCount(type, count), argb);
  float offset[4];
  ArgbFloats(tint, offset);
  return DrawTexPrims(mgr, id, vertices, count, type, offset);
}

void SetNineSlice(CTexMgr*, SliceShape* shape, float x0, float x1, float x2, float x3, float y0, float y1, float y2,
                  float y3, float tu0, float tv0, float tu3, float tv3) {
  shape->kind = 1;
  const float values[12] = {x0, x1, x2, x3, y0, y1, y2, y3, tu0, tu3, tv0, tv3};
  std::copy(values, values + 12, shape->values);
}

int32_t DrawShape2D(CTexMgr* mgr, int32_t id, const SliceShape* shape, float alpha, float r) {
  const uint8_t a = UnitToByte(alpha);
  TexturedVertex2D v[24];
  int32_t n = 0;
  const float* s = shape->values;
  switch (shape->kind) {
    case 0: {
      const float left = s[0], start = s[1], end = s[2], right = s[3], top = s[4], bottom = s[5];
      const float tu0 = s[6], tu1 = s[7], tv0 = s[8], tv1 = s[9];
      if (shape->orientation == 0) {
        const float xs[4] = {left, start, end, right};
        const float us[4] = {tu0, tu0 + (start - left) * r, tu1 - (right - end) * r, tu1};
        for (int32_t i = 0; i < 3; ++i) Piece(v, &n, a, xs[i], top, xs[i + 1], bottom, us[i], tv0, us[i + 1], tv1);
      } else {
        // Along y: the inner start and end are rows; left and right bound the column.
        const float ys[4] = {top, start, end, bottom};
        const float vs[4] = {tv0, tv0 + (start - top) * r, tv1 - (bottom - end) * r, tv1};
        for (int32_t i = 0; i < 3; ++i) Piece(v, &n, a, left, ys[i], right, ys[i + 1], tu0, vs[i], tu1, vs[i + 1]);
      }
      break;
    }
    case 1: {
      float x[4] = {s[0], s[1], s[2], s[3]}, y[4] = {s[4], s[5], s[6], s[7]};
      const float tu0 = s[8], tu3 = s[9], tv0 = s[10], tv3 = s[11];
      const float us[4] = {tu0, tu0 + (x[1] - x[0]) * r, tu3 - (x[3] - x[2]) * r, tu3};
      const float vs[4] = {tv0, tv0 + (y[1] - y[0]) * r, tv3 - (y[3] - y[2]) * r, tv3};
      if (x[2] < x[1]) {
        const float m = (x[1] + x[2]) / 2.0f;
        const float t = (m - x[0]) / (x[1] - x[0]);
        x[1] = x[2] = m;
        y[1] = y[0] + (y[1] - y[0]) * t;
        y[2] = y[2] + (1.0f - t) * (y[3] - y[2]);
      }
      if (y[2] < y[1]) {
        const float m = (y[1] + y[2]) / 2.0f;
        const float t = (m - y[0]) / (y[1] - y[0]);
        y[1] = y[2] = m;
        x[1] = x[0] + (x[1] - x[0]) * t;
        x[2] = x[2] + (x[3] - x[2]) * (1.0f - t);
      }
      for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 3; ++col)
          Piece(v, &n, a, x[col], y[row], x[col + 1], y[row + 1], us[col], vs[row], us[col + 1], vs[row + 1]);
      break;
    }
    case 2: {
      const float x[4] = {s[0], s[1], s[2], s[3]}, y[5] = {s[4], s[5], s[6], s[7], s[8]};
      const float tu0 = s[9], tu3 = s[10], tv0 = s[11], tv2 = s[12], tv4 = s[13];
      const float us[4] = {tu0, tu0 + (x[1] - x[0]) * r, tu3 - (x[3] - x[2]) * r, tu3};
      const float tv3 = (tv4 - tv0 >= y[4] - y[0]) ? tv4 - (y[4] - y[3]) * r : tv2 + (y[3] - y[2]) * r;
      const float vs[5] = {tv0, tv0 + (y[1] - y[0]) * r, tv2, tv3, tv4};
      for (int32_t row = 0; row < 4; ++row)
        for (int32_t col = 0; col < 3; ++col)
          Piece(v, &n, a, x[col], y[row], x[col + 1], y[row + 1], us[col], vs[row], us[col + 1], vs[row + 1]);
      break;
    }
    default:
      return 0;
  }
  return DrawColorPrims(mgr, id, v, n / 2, kPrimSpriteQuads, 0xFFFFFFFFu, 0);
}

void DrawPrim2D(CTexMgr* mgr, int32_t kind, float x0, float y0, float x1, float y1, float featherX, float featherY,
                uint32_t rgb, float alpha) {
  static const int8_t kStrips[9][32] = {
      {9, 5, 10, 6, -1},
      {9, 5, 10, 6, 11, 7, -1},
      {8, 4, 9, 5, 10, 6, -1},
      {1, 2, 5, 6, 9, 10, -1},
      {5, 6, 9, 10, 13, 14, -1},
      {8, 4, 9, 5, 10, 6, 11, 7, -1},
      {1, 2, 5, 6, 9, 10, 13, 14, -1},
      {4, 0, 5, 1, 6, 2, 6, 3, 7, 7, 4, 4, 8, 5, 9, 6, 10, 7, 11, -1},
      {4, 0, 5, 1, 6, 2, 6, 3, 7, 7, 4, 4, 8, 5, 9, 6, 10, 7, 11, 11, 11, 8, 8, 12, 9, 13, 10, 14, 10, 15, 11, -1},
  };
  if (kind < 0 || kind > 8) return;
  if (!PrimitiveGate(mgr->kernel)) return;
  const float xs[4] = {x0 - featherX, x0, x1, x1 + featherX};
  const float ys[4] = {y0 - featherY, y0, y1, y1 + featherY};
  const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8), b = static_cast<uint8_t>(rgb);
  const uint8_t a = UnitToByte(alpha);
  ColorVertex2D points[16];
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t col = 0; col < 4; ++col) {
      const bool outer = row == 0 || row == 3 || col == 0 || col == 3;
      points[col + 4 * row] = ColorVertex2D{r, g, b, outer ? uint8_t{0} : a, xs[col], ys[row], 0xFFFF};
    }
  }
  const float dx = 0.7071f * featherX, dy = 0.7071f * featherY;
  for (const int32_t p : {0, 3, 12, 15}) {
    points[p].x = (p == 0 || p == 12) ? x0 - dx : x1 + dx;
    points[p].y = (p == 0 || p == 3) ? y0 - dy : y1 + dy;
  }
  ColorVertex2D strip[32];
  int32_t n = 0;
  for (const int8_t* k = kStrips[kind]; *k >= 0; ++k) strip[n++] = points[*k];
  DrawColorPrimBatch(mgr->kernel, strip, n - 2, kPrimTriangleStrip, nullptr);
}

void DrawRingGauge(CTexMgr* mgr, float fill, float cx, float cy, float inner, float outer, const float endColor[3],
                   const float startColor[3], float alpha) {
  const int32_t n = static_cast<int32_t>(16.0f * fill);
  if (n < 0) return;
  auto* v = static_cast<ColorVertex2D*>(MemAlloc(static_cast<size_t>(2 * n + 4) * sizeof(ColorVertex2D)));
  if (!v) return;
  const uint8_t a = UnitToByte(alpha);
  auto pair = [&](int32_t at, float angle, const float colour[3]) {
    const uint8_t r = static_cast<uint8_t>(colour[0] * 255.0f), g = static_cast<uint8_t>(colour[1] * 255.0f),
                  b = static_cast<uint8_t>(colour[2] * 255.0f);
    const float s = std::sin(angle), c = std::cos(angle);
    v[at] = ColorVertex2D{r, g, b, a, cx + inner * s, cy - inner * c, 0xFFFF};
    v[at + 1] = ColorVertex2D{r, g, b, a, cx + outer * s, cy - outer * c, 0xFFFF};
  };
  const float step = 3.14159265f / 8.0f;
  for (int32_t i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(std::max(n, 1));
    float colour[3];
    for (int32_t k = 0; k < 3; ++k) colour[k] = startColor[k] + (endColor[k] - startColor[k]) * t;
    pair(2 * i, static_cast<float>(i) * step, colour);
  }
  pair(2 * n + 2, fill * 2.0f * 3.14159265f, endColor);
  DrawPrimList2D(mgr, v, 2 * n + 2, kPrimTriangleStrip, 0xFFFFFFFFu);
  MemFree(v);
}

void InstallSprite2DFrameHooks() {
  FrameHooks& hooks = GetRenderArea().spriteFrameHooks;
  if (const FrameHooks* current = GetFrameHooks(); current && current != &hooks) hooks = *current;
  hooks.drawSprite = FrameSprite;
  hooks.fillRect = FrameFill;
  SetFrameHooks(&hooks);
}
