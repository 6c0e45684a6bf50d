// What the HUD pieces share: the scene values they read, alpha bytes, and rectangle lists
// of one sheet drawn in one call.
#pragma once
#include <cstdint>
#include <cstdio>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/maths.h"
#include "party/canvas2d.h"
#include "party/hud_sheets.h"
#include "render/draw2d/prim_batch.h"

class SceneObject;

namespace hud {

constexpr float kHudHalfTurn = 3.14159265f;
// The HUD's block of fixed texts, free numbers after the plates' (the key configuration's rows
// own the numbers from 1085 up).
constexpr int32_t kLiteralHudMoney = 343;      // the money unit
constexpr int32_t kLiteralHudLevel = 344;      // the label before a level
constexpr int32_t kLiteralHudHp = 345;         // the label before the HP number
constexpr int32_t kLiteralHudPowerUp = 346;    // the four power-up labels follow
constexpr int32_t kLiteralHudRatio = 350;      // the power-up ratio label

inline float Opacity(const GameScene* s) { return s ? s->status.hudOpacity : 0.0f; }
inline int32_t Flag(const GameScene* s, int32_t n) {
  return s && s->context && n >= 0 && n < kGameFlagCount ? s->context->gameFlags[n] : 0;
}
inline SceneObject* Leader(const GameScene* s);
// An opacity 0..1 times 255 plus a half, truncated (the pieces' vertex alpha).
inline uint8_t AlphaByte(float a) {
  const float v = a * 255.0f + 0.5f;
  return static_cast<uint8_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
}
// Truncated without the half.
inline uint8_t AlphaTrunc(float a) {
  const float v = a * 255.0f;
  return static_cast<uint8_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
}

// Corner pairs of one texture, texels in the texture's own units, drawn in one call.
template <int N>
struct Rects {
  TexturedVertex2D v[2 * N];
  int32_t n = 0;
  void Add(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint8_t a,
           uint32_t rgb = 0xFFFFFF) {
    if (n >= N) return;
    const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8),
                  b = static_cast<uint8_t>(rgb);
    v[2 * n] = TexturedVertex2D{u0, v0, r, g, b, a, x0, y0, 0xFFFF};
    v[2 * n + 1] = TexturedVertex2D{u1, v1, r, g, b, a, x1, y1, 0xFFFF};
    ++n;
  }
  void Draw(int32_t texture, uint32_t argb = 0xFFFFFFFFu) {
    if (auto prims = GetCanvas2D().colorPrims; prims && n > 0) prims(texture, v, n, kPrimSpriteQuads, argb);
  }
};

inline void Text(const char* text, float x, float y, float size, float alpha, float xScale, uint32_t colour,
                 int32_t align = 0) {
  if (auto draw = GetCanvas2D().text) draw(text, x, y, size, alpha, xScale, colour, align);
}

// Textured vertices drawn as one list of the given type.
inline void Prims(int32_t texture, TexturedVertex2D* v, int32_t count, int32_t type, uint32_t argb = 0xFFFFFFFFu) {
  if (auto prims = GetCanvas2D().colorPrims; prims && count > 0) prims(texture, v, count, type, argb);
}
inline void Blend(int32_t on) { CanvasState(0, on, 0); }

}  // namespace hud

#include "game/object_refs.h"
inline SceneObject* hud::Leader(const GameScene* s) {
  return s && s->context && s->context->objects.get() ? s->context->objects->leader : nullptr;
}
