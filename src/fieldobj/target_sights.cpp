#include "fieldobj/target_sights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "game/hud_anchor.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/atode.h"

namespace {

TCMemMgr& SightPool() { return GamePool(kPoolTargetSight); }

TargetSight* FindSight(const char* name) {
  TCMemMgr& pool = SightPool();
  for (int32_t i = 0; i < pool.count; ++i) {
    auto* s = static_cast<TargetSight*>(pool.items[i]);
    if (!s->queued && std::strncmp(s->name, name, 63) == 0) return s;
  }
  return nullptr;
}

// One atlas piece: a rectangle centred on (cx, cy) with half extents, the horizontal one
// scaled by the layout factor.
struct SightPiece {
  int32_t texture;
  float k;
  float alpha;
  void Rect(float cx, float cy, float hx, float hy, const float texels[4]) const {
    if (!GetHudCanvas().texRect) return;
    const float rect[4] = {cx - hx * k, cy - hy, cx + hx * k, cy + hy};
    float uv[4];
    HudTexelsToUv(texture, texels, uv);
    GetHudCanvas().texRect(texture, rect, uv, alpha, 0.0f, 0xFFFFFFFFu);
  }
  void Span(float cx, float x0, float x1, float y0, float y1, const float texels[4], uint32_t rgb) const {
    if (!GetHudCanvas().texRect) return;
    const float rect[4] = {cx + x0 * k, y0, cx + x1 * k, y1};
    float uv[4];
    HudTexelsToUv(texture, texels, uv);
    GetHudCanvas().texRect(texture, rect, uv, alpha, 0.0f, 0xFF000000u | rgb);
  }
  // Two triangles over four corners (top left, top right, bottom right, bottom left).
  void Quad(const float xy[8], const float texels[4]) const {
    if (!GetHudCanvas().triangles) return;
    float uv[4];
    HudTexelsToUv(texture, texels, uv);
    const uint8_t a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    auto v = [&](int32_t i, float u, float w) { return TexturedVertex2D{u, w, 255, 255, 255, a, xy[2 * i], xy[2 * i + 1], 0xFFFF}; };
    TexturedVertex2D t[6] = {v(0, uv[0], uv[1]), v(1, uv[2], uv[1]), v(2, uv[2], uv[3]),
                             v(0, uv[0], uv[1]), v(2, uv[2], uv[3]), v(3, uv[0], uv[3])};
    GetHudCanvas().triangles(texture, t, 2);
  }
};

float WrapAngle(float a) {
  while (a > kHudPi) a -= 2.0f * kHudPi;
  while (a < -kHudPi) a += 2.0f * kHudPi;
  return a;
}

void DrawSight(TargetSight* s, const GameScene* scene, int32_t texture, float k) {
  float sx = 0.0f, sy = 0.0f;
  HudProject(scene, s->position, &sx, &sy);
  const float rawX = sx, rawY = sy;
  bool offScreen = false;
  if (s->kind == 1 || s->kind == 2) {
    const float e = s->size * 32.0f;
    float left, top, right, bottom;
    HudAnchor(e, e, 0, 0, &left, &top);
    HudAnchor(-e, -e, 1, 1, &right, &bottom);
    if (s->kind == 1) {
      auto pin = [&](float* p, float low, float high) {
        if (*p < low + 64.0f) *p = low, offScreen = true;
        else if (*p > high - 64.0f) *p = high - 1.0f, offScreen = true;
      };
      pin(&sx, left, right);
      pin(&sy, top, bottom);
    } else {
      const bool wasOff = s->screenX > -1e7f && (s->screenX < 0.0f || s->screenX > 1920.0f || s->screenY < 0.0f ||
                                                  s->screenY > 1080.0f);
      const bool nowOn = sx >= 0.0f && sx <= 1920.0f && sy >= 0.0f && sy <= 1080.0f;
      if (wasOff && nowOn && (s->introMode == 1 || s->introMode == 2) && s->introTime >= 7.5f)
        s->alpha = 0.0f, s->introTime = 0.0f;
    }
  }
  const float t = std::min(s->introTime * 0.1f, 1.0f);
  const float q = std::min(std::cos(t * kHudPi * 0.5f - kHudPi) + 1.0f, 1.0f);
  float d = 1.0f, g = 1.0f, alpha = s->alpha;
  if (s->introMode == 1) d = 1.5f - 0.5f * q, alpha *= t;
  else if (s->introMode == 2) d = 3.0f - 2.0f * q, g = t, alpha *= t;
  const SightPiece p{texture, k, alpha};
  if (s->kind == 1 && !offScreen) {
    static constexpr float kBar[4] = {272, 952, 452, 976}, kCentre[4] = {496, 976, 544, 1024},
                           kRing[4] = {816, 552, 888, 624};
    p.Rect(sx, sy, 90.0f * g, 12.0f * g, kBar);
    p.Rect(sx, sy, 24.0f * g, 24.0f * g, kCentre);
    const float r = (d - 1.0f) * 72.0f + 36.0f;
    p.Rect(sx, sy, r, r, kRing);
  } else if (s->kind == 1) {
    static constexpr float kArrow[4] = {816, 464, 848, 552}, kDot[4] = {848, 512, 888, 552},
                           kRing[4] = {848, 472, 888, 512};
    float dx = rawX - 960.0f, dy = rawY - 540.0f;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > 0.0f) dx /= len, dy /= len;
    const float ax = sx - dx * 64.0f, ay = sy - dy * 64.0f;
    // Along the direction from 16 G behind to 72 G ahead, 32 G wide; the arrow's tip ahead.
    const float nx = -dy * 16.0f * g * k, ny = dx * 16.0f * g;
    const float fx = ax + dx * 72.0f * g * k, fy = ay + dy * 72.0f * g;
    const float bx = ax - dx * 16.0f * g * k, by = ay - dy * 16.0f * g;
    const float corners[8] = {fx - nx, fy - ny, fx + nx, fy + ny, bx + nx, by + ny, bx - nx, by - ny};
    p.Quad(corners, kArrow);
    p.Rect(ax, ay, 20.0f * g, 20.0f * g, kDot);
    const float r = (d - 1.0f) * 80.0f + 20.0f;
    p.Rect(ax, ay, r, r, kRing);
  } else if (s->kind == 2) {
    static constexpr float kCentre[4] = {268, 848, 308, 888}, kRing[4] = {472, 848, 512, 888};
    p.Rect(sx, sy, 14.0f * g, 14.0f * g, kCentre);
    const float r = (d - 1.0f) * 70.0f + 14.0f;
    p.Rect(sx, sy, r, r, kRing);
  } else {
    static constexpr float kReticle[4] = {704, 72, 792, 160};
    const float a = WrapAngle(s->introTime * 0.03141593f);
    const float c = std::cos(a) * 44.0f, n = std::sin(a) * 44.0f;
    // The square's corners turned about the point.
    const float corners[8] = {sx + (-c + n) * k, sy + (-n - c), sx + (c + n) * k, sy + (n - c),
                              sx + (c - n) * k, sy + (n + c),   sx + (-c - n) * k, sy + (-n + c)};
    p.Quad(corners, kReticle);
    if (s->kind >= 4 && s->kind <= 9) {
      static constexpr float kFrame[4] = {640, 128, 672, 160};
      p.Span(sx, -19.2f, 19.2f, sy + 14.4f, sy + 52.8f, kFrame, 0xFFFFFF);
      const float top = 72.0f + 24.0f * static_cast<float>((s->kind - 4) % 3);
      const float level = s->kind <= 6 ? s->value * 0.7916667f + 0.083333336f : 0.0f;
      const float splitY = 18.0f + 28.8f * level, splitV = top + 24.0f * level;
      const float upper[4] = {680, top, 704, splitV}, lower[4] = {680, splitV, 704, top + 24.0f};
      p.Span(sx, -14.4f, 14.4f, sy + 18.0f, sy + splitY, upper, 0xFFFFFF);
      p.Span(sx, -14.4f, 14.4f, sy + splitY, sy + 46.8f, lower, 0x3F3F3F);
    }
  }
  s->screenX = sx;
  s->screenY = sy;
}

}  // namespace

int32_t AddTargetSight(const char* name, const Vec4* position, float size, int32_t kind, int32_t introMode,
                       float value) {
  TCMemMgr& pool = SightPool();
  if (!name || !pool.items) return 0;
  SysLockGuard hold(&GetFieldObjArea().hud.addLock);
  TargetSight* s = FindSight(name);
  const bool created = s == nullptr;
  if (created) {
    void* block = MemCalloc(1, sizeof(TargetSight));
    TargetSight* fresh = block ? new (block) TargetSight() : nullptr;
    if (fresh) {
      fresh->screenX = fresh->screenY = -100000000.0f;
      fresh->size = 0.5f;
      fresh->kind = -1;
    }
    s = static_cast<TargetSight*>(TCMemMgr::Add(&pool, fresh));
    if (!s) return 0;
  }
  if ((introMode == 1 || introMode == 2) && (created || (s->fading && s->alpha < 0.5f))) {
    s->alpha = 0.0f;
    s->introTime = 0.0f;
    s->introMode = introMode;
  }
  if (position) {
    if (created) {
      s->position = *position;
    } else {
      s->position.x = 0.4f * s->position.x + 0.6f * position->x;
      s->position.y = 0.4f * s->position.y + 0.6f * position->y;
      s->position.z = 0.4f * s->position.z + 0.6f * position->z;
      s->position.w = 0.4f * s->position.w + 0.6f * position->w;
    }
  }
  if (size > 0.0f) s->size = size;
  if (kind != -1) s->kind = kind;
  if (!s->name[0]) {
    std::strncpy(s->name, name, 63);
    s->name[63] = '\0';
  }
  s->value = value;
  s->draw = 1;
  s->alpha = std::min(s->alpha + 0.1f, 1.0f);
  return 1;
}

void UpdateTargetSights(float frameStep) {
  TCMemMgr& pool = SightPool();
  if (!pool.items) return;
  AtodeRecord* atode = GetAtodeRecord();
  for (int32_t i = pool.count - 1; i >= 0; --i) {
    auto* s = static_cast<TargetSight*>(pool.items[i]);
    if (s->queued) continue;
    s->introTime += frameStep;
    s->fading = 0;
    if (s->draw) continue;
    s->alpha -= 0.1f * frameStep;
    s->draw = 1;
    s->fading = 1;
    if (s->alpha > 0.0f) continue;
    s->queued = 1;
    if (atode) SetAtode(atode, kTargetSightRelease, s, 0);
    else RemoveTargetSight(s);
  }
}

void DrawTargetSights(const GameScene* scene) {
  TCMemMgr& pool = SightPool();
  if (!pool.items) return;
  const int32_t texture = HudUiTexture(scene);
  const float k = HudLayoutFactor();
  for (int32_t i = 0; i < pool.count; ++i) {
    auto* s = static_cast<TargetSight*>(pool.items[i]);
    if (!s->draw || !(s->alpha > 0.0f) || s->kind == -1) continue;
    if (texture >= 0) DrawSight(s, scene, texture, k);
    s->draw = 0;
  }
}

void RemoveTargetSight(TargetSight* sight) {
  if (sight && SightPool().items) TCMemMgr::Remove(&SightPool(), sight);
}

int32_t TargetSightCount() { return SightPool().items ? SightPool().count : 0; }
TargetSight* TargetSightAt(int32_t index) {
  return index >= 0 && index < TargetSightCount() ? static_cast<TargetSight*>(SightPool().items[index]) : nullptr;
}
