#include "game/blur_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

constexpr float kScreenW = 1920.0f;
constexpr float kScreenH = 1080.0f;

struct Quad {
  TexturedVertex2D v[6];
  int32_t n = 0;
};

TexturedVertex2D Vertex(float x, float y, float u, float v, uint8_t alpha) {
  TexturedVertex2D out{};
  out.x = x;
  out.y = y;
  out.u = u;
  out.v = v;
  out.r = out.g = out.b = 255;
  out.a = alpha;
  return out;
}

uint8_t AlphaByte(float unit) { return static_cast<uint8_t>(std::clamp(std::round(unit * 255.0f), 0.0f, 255.0f)); }

// The texture point of a screen point, shrunk 10 % towards the centre when zoomed.
void TexPoint(const BlurOverlay& o, float x, float y, bool zoom, float* u, float* v) {
  const float w = static_cast<float>(o.width), h = static_cast<float>(o.height);
  *u = x / kScreenW * w;
  *v = y / kScreenH * h;
  if (zoom) {
    *u -= 0.1f * (*u - w * 0.5f);
    *v -= 0.1f * (*v - h * 0.5f);
  }
}

void FullQuad(GameContext* c, const BlurOverlay& o, bool zoom, uint8_t alpha, uint32_t colour) {
  float u0, v0, u1, v1;
  TexPoint(o, 0.0f, 0.0f, zoom, &u0, &v0);
  TexPoint(o, kScreenW, kScreenH, zoom, &u1, &v1);
  TexturedVertex2D q[6] = {Vertex(0, 0, u0, v0, alpha),       Vertex(kScreenW, 0, u1, v0, alpha),
                           Vertex(0, kScreenH, u0, v1, alpha), Vertex(kScreenW, 0, u1, v0, alpha),
                           Vertex(kScreenW, kScreenH, u1, v1, alpha), Vertex(0, kScreenH, u0, v1, alpha)};
  DrawColorPrims(c->textures, o.texture, q, 2, kPrimTriangleList, colour, 0);
}

// Types 3 to 5: 8 x 2 cells whose vertices weigh the kept image towards the screen's edges.
void EdgeGrid(GameContext* c, const BlurOverlay& o, uint32_t colour) {
  constexpr int32_t kCols = 8, kRows = 2;
  TexturedVertex2D v[kCols * kRows * 6];
  int32_t n = 0;
  const auto at = [&](float x, float y) {
    float u, t;
    TexPoint(o, x, y, true, &u, &t);
    const float w = std::max(0.0f, std::fabs(960.0f - x) - 451.2f) / 128.0f +
                    std::max(0.0f, std::fabs(540.0f - y) - 253.8f) / 72.0f;
    return Vertex(x, y, u, t, AlphaByte(o.strength * std::min(w, 1.0f)));
  };
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t k = 0; k < kCols; ++k) {
      const float x0 = 240.0f * k, x1 = 240.0f * (k + 1), y0 = 540.0f * r, y1 = 540.0f * (r + 1);
      const TexturedVertex2D a = at(x0, y0), b = at(x1, y0), d = at(x0, y1), e = at(x1, y1);
      const TexturedVertex2D cell[6] = {a, b, d, b, e, d};
      for (const TexturedVertex2D& p : cell) v[n++] = p;
    }
  DrawColorPrims(c->textures, o.texture, v, n / 3, kPrimTriangleList, colour, 0);
}

float Progress(const BlurOverlay& o) {
  const float total = o.framesTotal > 0 ? static_cast<float>(o.framesTotal) : 1.0f;
  if (o.type == 6) return o.framesLeft < 0.0f ? 1.0f : (total - o.framesLeft) / total;
  return o.framesLeft / total;
}

// Types 6 and 7: the image again as 32 bands of 8 columns, each band's texture shifted by a
// wave that dies out as the transition runs.
void WavePass(GameContext* c, const BlurOverlay& o, uint32_t colour) {
  const float total = o.framesTotal > 0 ? static_cast<float>(o.framesTotal) : 1.0f;
  float u = o.framesLeft;
  if (o.type == 7) u = o.framesLeft >= 0.0f ? total - o.framesLeft : 0.0f;
  float alpha = 1.0f, amplitude = 2879.9856f;
  if (u > 0.0f) {
    const float s = std::round(u / total * 240.0f + 60.0f);
    const float r = (total - u) / total;
    alpha = std::pow(r, 0.25f);
    amplitude = r * 172799.14f / s;
  }
  const uint8_t a = AlphaByte(alpha);
  const float counter = static_cast<float>(c->frameCounter);
  constexpr int32_t kBands = 32, kCols = 8;
  TexturedVertex2D v[kBands * kCols * 6];
  int32_t n = 0;
  const auto at = [&](float x, float y) {
    float tu, tv;
    TexPoint(o, x, y, false, &tu, &tv);
    const float shift = std::sin(std::fmod(y + counter, 60.0f) * 0.10471977f) * amplitude;
    return Vertex(x, y, std::clamp(tu + shift, 1.0f, 1919.0f), tv, a);
  };
  for (int32_t j = 0; j < kBands; ++j)
    for (int32_t k = 0; k < kCols; ++k) {
      const float x0 = std::min(240.0f * k, kScreenW), x1 = std::min(240.0f * (k + 1), kScreenW);
      const float y0 = std::min(35.0f * j, kScreenH), y1 = std::min(35.0f * (j + 1), kScreenH);
      const TexturedVertex2D p = at(x0, y0), q = at(x1, y0), r = at(x0, y1), s = at(x1, y1);
      const TexturedVertex2D cell[6] = {p, q, r, q, s, r};
      for (const TexturedVertex2D& e : cell) v[n++] = e;
    }
  DrawColorPrims(c->textures, o.texture, v, n / 3, kPrimTriangleList, colour, 0);
}

}  // namespace

int32_t CreateBlurBuffer(BlurOverlay* overlay, RenderContext* kernel) {
  overlay->buffer = nullptr;
  overlay->strength = 0.0f;
  overlay->framesLeft = 0.0f;
  overlay->type = 0;
  overlay->texture = -1;
  if (!kernel) return -1;
  // The frame it keeps is the render size (the display size before the first screen scale).
  const KernelPicture& p = kernel->picture;
  const int32_t w = p.renderWidth > 0 ? p.renderWidth : p.displayWidth > 0 ? p.displayWidth : 1920;
  const int32_t h = p.renderHeight > 0 ? p.renderHeight : p.displayHeight > 0 ? p.displayHeight : 1080;
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  overlay->memory = static_cast<uint8_t*>(MemAlloc(bytes));
  if (!overlay->memory) return -1;
  std::memset(overlay->memory, 0, bytes);
  overlay->width = w;
  overlay->height = h;
  overlay->texture = CreateScreenTex(kernel, overlay->memory, "blurbuf", w, h);
  return overlay->texture;
}

void ReleaseBlurBuffer(BlurOverlay* overlay, RenderContext* kernel) {
  if (kernel && overlay->texture >= 0) ReleaseCaptureTex(kernel, overlay->texture);
  if (kernel && overlay->memory) FreeAfterDraw(kernel, overlay->memory);
  else MemFree(overlay->memory);
  overlay->memory = overlay->buffer = nullptr;
  overlay->texture = -1;
}

void StartBlurOverlay(BlurOverlay* overlay, int32_t type, float strength, int32_t frames) {
  BlurOverlay& b = *overlay;
  constexpr float kNearOne = 0.999998f;
  const bool running = b.buffer || b.strength > 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    b.targetTint[i] = kNearOne;
    if (!running) b.tint[i] = kNearOne;
  }
  const int32_t n = frames == 0 ? 1 : frames < 0 ? 0 : frames;
  b.framesLeft = static_cast<float>(n);
  b.framesTotal = n;
  b.type = type;
  b.targetStrength = strength;
}

float UpdateBlurOverlay(GameContext* context) {
  BlurOverlay& o = context->blurOverlay;
  // 1.
  if (o.strength < o.targetStrength) {
    o.strength = 0.25f * o.targetStrength + 0.75f * o.strength;
  } else if (o.strength > o.targetStrength) {
    o.strength = 0.15f * o.targetStrength + 0.85f * o.strength;
    if (o.strength < 0.01f) o.strength = 0.0f;
  }
  // 2.
  for (int32_t i = 0; i < 3; ++i) o.tint[i] += (o.targetTint[i] - o.tint[i]) * 0.15f;
  // 3.
  if (o.framesLeft > 0.0f) {
    o.framesLeft -= context->scene ? context->scene->baseStep : 1.0f;
    if (o.framesLeft <= 0.0f) {
      if (o.type == 6) {
        o.framesLeft = -1.0f;
      } else {
        o.framesLeft = 0.0f;
        o.targetStrength = 0.0f;
      }
    }
  }
  return o.framesLeft;
}

void DrawBlurOverlay(GameContext* context) {
  BlurOverlay& o = context->blurOverlay;
  RenderContext* kernel = context->kernel;
  if (!kernel || (!o.buffer && !(o.strength > 0.0f))) return;
  // 1.
  const auto byte = [](float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  const uint32_t colour = 0xFF000000u | byte(o.tint[0]) << 16 | byte(o.tint[1]) << 8 | byte(o.tint[2]);
  // 2.
  if (o.buffer && o.texture >= 0) {
    SetState(kernel, kStateDepthWrite, 0, 0);
    SetState(kernel, kStateDepthTest, 0, 0);
    SetState(kernel, kStateDepthBuffer, 0, 0);
    switch (o.type) {
      case 0:
      case 2:
        SetState(kernel, kStateBlend, 0, 0);
        FullQuad(context, o, o.type == 2, AlphaByte(o.strength), colour);
        break;
      case 3:
      case 4:
      case 5:
        if (o.type == 4) SetState(kernel, kStateBlend, 1, 0);
        if (o.type == 5) SetState(kernel, kStateBlend, 14, 0);
        EdgeGrid(context, o, colour);
        break;
      case 6:
      case 7: {
        const float p = std::clamp(Progress(o), 0.0f, 1.0f);
        SetState(kernel, kStateBlend, 0, 0);
        FullQuad(context, o, true, AlphaByte(std::pow(p, 0.25f)), colour);
        SetState(kernel, kStateBlend, 1, 0);
        FullQuad(context, o, true, AlphaByte(std::pow(p, 4.0f)), colour);
        break;
      }
      default:
        break;
    }
  }
  // 3.
  if (!o.buffer) {
    if (o.strength > 0.0f) o.buffer = o.memory;
  } else if (o.strength == 0.0f) {
    o.buffer = nullptr;
    return;
  }
  if (o.buffer && o.texture >= 0) CopyCurrentFrameToTex(kernel, o.texture, o.buffer, o.width, o.height);
  // 4.
  if ((o.type == 6 || o.type == 7) && o.texture >= 0) {
    SetState(kernel, kStateBlend, 0, 0);
    WavePass(context, o, colour);
  }
}
