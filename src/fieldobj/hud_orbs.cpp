#include "fieldobj/hud_orbs.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "chara/char_status.h"
#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "table/balance.h"

namespace {

constexpr int32_t kSpOrbPoints = 75;

TCMemMgr& OrbPool() { return GamePool(kPoolPSprite); }
HudOrbModule& OrbState() { return GetFieldObjArea().hud.orbs; }
int32_t OrbsHeld() { return OrbPool().items ? OrbPool().count : 0; }

bool IsOrb(int32_t kind) { return kind == 0 || kind == 8 || kind == 10; }
bool IsSpark(int32_t kind) { return kind == 1 || kind == 9 || kind == 11; }

HudSprite* NewSprite() {
  void* block = MemCalloc(1, sizeof(HudSprite));
  if (!block) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return nullptr;
  }
  auto* s = new (block) HudSprite();
  s->reserved = -1;
  return PSpritePoolAdd(s);
}

// Whether an orb of kind 0 or 8 may be spawned now; false grants its reward at once.
bool WithinBudget() {
  const int32_t n = 12 * (OrbState().flying + 1);
  if (n >= 2048 || OrbsHeld() >= 2016) return false;
  if (n >= 1024 || OrbsHeld() >= 992) {
    const float p = std::clamp(static_cast<float>(2048 - n) / 1024.0f, 0.0f, 1.0f);
    return static_cast<float>(hal::CrtRand() % 1000) < 800.0f * p;
  }
  return true;
}

void SpawnOrbSpark(const HudSprite& from, int32_t kind, float x, float y, float vx, float vy, float size) {
  if (OrbsHeld() >= 2047) return;
  HudSprite* s = NewSprite();
  if (!s) return;
  s->kind = kind;
  s->x = x, s->y = y, s->vx = vx, s->vy = vy;
  s->size = size;
  s->alpha = from.alpha;
  s->angle = from.angle;
}

void OrbTarget(const GameScene* scene, int32_t kind, float* tx, float* ty) {
  const float k = HudLayoutFactor();
  if (kind == 0) {
    float bx = 0.0f, by = 0.0f;
    HudAnchor(0.0f, 0.0f, static_cast<int32_t>(GetBalanceValue(kSpRingRow, 2)),
              static_cast<int32_t>(GetBalanceValue(kSpRingRow, 3)), &bx, &by);
    const float theta = static_cast<float>(OrbState().ringValue) * 0.000314159f;
    const float x = GetBalanceValue(kSpRingRow, 0) + 136.0f - 88.0f * std::sin(theta) + bx;
    *ty = GetBalanceValue(kSpRingRow, 1) + 136.0f + 88.0f * std::cos(theta) + by;
    *tx = 1920.0f - (1920.0f - x) * k;
  } else if (kind == 8) {
    *tx = OrbState().target[0] * k;
    *ty = OrbState().target[1];
  } else {
    HudAnchor(48.0f, 86.0f, 0, 0, tx, ty);
    *tx *= k;
  }
  (void)scene;
}

// Steps 2 of one orb: spin, growth and fade, the burst, the homing and the arrival.
void StepOrb(GameScene* scene, HudSprite* s, float dt, float before) {
  s->angle += 0.3f * dt;
  if (s->angle > kHudPi) s->angle -= 2.0f * kHudPi;
  if (s->elapsed < 5.0f) {
    const float g = s->kind == 10 ? 6.5f + 5.0f * RandomUnitFloat() : 5.0f + RandomUnitFloat();
    s->size += g * dt;
    s->alpha += 0.2f * dt;
  } else {
    // Full opacity from here on: the frame step itself would overshoot on a slow frame and
    // vanish on a paused one.
    s->alpha = 1.0f;
  }
  if (s->kind == 10) s->alpha *= 0.65f;
  if (s->elapsed < 5.0f) {
    const float f = std::pow(0.85f, dt);
    s->vx *= f, s->vy *= f;
  } else {
    float tx = 0.0f, ty = 0.0f;
    OrbTarget(scene, s->kind, &tx, &ty);
    const float hx = (tx - (s->x + s->vx)) / 2.0f, hy = (ty - (s->y + s->vy)) / 2.0f;
    float dist = std::sqrt(hx * hx + hy * hy);
    if (dist > 0.1f) {
      float wx = hx * 30.0f / dist, wy = hy * 30.0f / dist;
      if (std::fabs(wx) > std::fabs(hx) || std::fabs(wy) > std::fabs(hy) || s->elapsed * 0.006666667f > 1.0f) {
        wx = hx, wy = hy;
        dist = 0.0f;
      }
      const float m = s->kind == 10 ? 0.65f : 2.0f;
      wx *= m, wy *= m;
      const float f = s->elapsed * 0.006666667f * dt;
      s->vx = f * wx + (1.0f - f) * s->vx;
      s->vy = f * wy + (1.0f - f) * s->vy;
      const float speed = std::sqrt(s->vx * s->vx + s->vy * s->vy);
      if (speed > 60.0f) s->vx *= 60.0f / speed, s->vy *= 60.0f / speed;
    }
    if (dist < 5.0f) {
      const int32_t kind = s->kind;
      GrantOrbReward(scene, kind);
      s->kind = -1;
      for (int32_t i = 0; i < 3; ++i)
        SpawnOrbSpark(*s, kind + 1, tx, ty, -3.0f + 6.0f * RandomUnitFloat(), -3.0f + 6.0f * RandomUnitFloat(), s->size / 2.0f);
      return;
    }
  }
  if (s->kind != 10 && s->elapsed > 3.0f && std::floor(s->elapsed / 2.0f) > std::floor(before / 2.0f))
    SpawnOrbSpark(*s, s->kind + 1, s->x, s->y, s->vx / 10.0f, s->vy / 10.0f, s->size);
}

struct OrbKindLook {
  uint8_t r, g, b;
  float batch[4];
  int32_t texture;  // 0 first, 1 second orb picture
};
const OrbKindLook& OrbLook(int32_t kind) {
  static constexpr OrbKindLook kLooks[3] = {{111, 159, 255, {0.4375f, 0.625f, 1.0f, 1.0f}, 0},
                                         {255, 255, 255, {0.2f, 0.2f, 0.2f, 1.0f}, 1},
                                         {128, 128, 128, {0.05f, 0.2f, 1.0f, 1.0f}, 0}};
  return kLooks[kind <= 1 ? 0 : kind <= 9 ? 1 : 2];
}

}  // namespace

HudSprite* PSpritePoolAdd(HudSprite* sprite) {
  if (!OrbPool().items) {
    if (sprite) MemFree(sprite);
    return nullptr;
  }
  return static_cast<HudSprite*>(TCMemMgr::Add(&OrbPool(), sprite));
}

void SpawnSPOrb(GameScene* scene, const Vec4& world, float angle) {
  if (!WithinBudget()) {
    GrantOrbReward(scene, 0);
    return;
  }
  float sx = 0.0f, sy = 0.0f;
  HudProject(scene, world, &sx, &sy);
  HudSprite* s = NewSprite();
  if (!s) return;
  const float d = 10.0f + 40.0f * RandomUnitFloat();
  const float a = angle - 1.4f + 2.8f * RandomUnitFloat();
  s->vx = d * std::cos(a);
  if (s->vx >= 0.0f) s->vx *= 0.85f;
  s->vy = -d * std::sin(a);
  if (s->vy >= 0.0f) s->vy *= 0.75f;
  s->x = sx - s->vx / 2.0f;
  s->y = sy - s->vy / 2.0f;
  s->kind = 0;
  s->angle = 2.0f * kHudPi * RandomUnitFloat();
}

void SpawnHudOrb(float x, float y, float directionX, float directionY, int32_t kind) {
  if (kind != 8 && kind != 10) return;
  if (kind == 8 && !WithinBudget()) {
    GrantOrbReward(nullptr, 8);
    return;
  }
  if (kind == 10 && OrbsHeld() >= kHudSpriteCapacity) return;
  HudSprite* s = NewSprite();
  if (!s) return;
  const float a0 = SafeAtan2(directionY, directionX);
  auto draw = [&]() {
    return kind == 10 ? a0 - 0.6f + 1.2f * RandomUnitFloat() : a0 - 1.4f + 2.8f * RandomUnitFloat();
  };
  const float speed = kind == 10 ? 4.0f + 8.0f * RandomUnitFloat() : 20.0f + 30.0f * RandomUnitFloat();
  const float a = draw(), a2 = draw();
  s->vx = speed * std::cos(a);
  s->vy = -speed * std::sin(a2);
  s->x = x, s->y = y;
  s->kind = kind;
  s->angle = 2.0f * kHudPi * RandomUnitFloat();
}

void GrantOrbReward(GameScene* scene, int32_t kind) {
  if (kind == 0) {
    if (scene) AddSP(scene, kSpOrbPoints, nullptr, nullptr, false, false);
  } else if (kind == 8) {
    OrbState().arrived = 1;
  }
}

void UpdateHudOrbs(GameScene* scene, float dt) {
  HudOrbModule& m = OrbState();
  m.flying = 0;
  m.sparks = 0;
  if (!OrbPool().items) return;
  // Sparks appended during the walk are stepped from the next update on.
  const int32_t count = OrbPool().count;
  for (int32_t i = 0; i < count; ++i) {
    auto* s = static_cast<HudSprite*>(OrbPool().items[i]);
    if (s->kind == -1) continue;
    const float before = s->elapsed;
    s->elapsed += dt;
    s->x += dt * s->vx;
    s->y += dt * s->vy;
    if (IsOrb(s->kind)) {
      ++m.flying;
      StepOrb(scene, s, dt, before);
    } else if (IsSpark(s->kind)) {
      ++m.sparks;
      const float f = std::pow(0.9f, dt);
      s->size *= f;
      s->vx *= f, s->vy *= f;
      s->alpha -= 0.1f * dt;
      if (s->alpha < 0.001f || s->size < 0.5f) s->kind = -1;
    } else {
      s->kind = -1;
    }
  }
}

void DrawHudOrbs(GameScene* scene) {
  if (!OrbPool().items || OrbPool().count == 0 || !GetHudCanvas().triangles) return;
  const float k = HudLayoutFactor();
  const float hud = HudSubAlpha(scene);
  const int32_t groups[3][2] = {{0, 1}, {8, 9}, {10, 11}};
  for (const auto& group : groups) {
    int32_t live = 0;
    for (int32_t i = 0; i < OrbPool().count; ++i) {
      const int32_t kind = static_cast<const HudSprite*>(OrbPool().items[i])->kind;
      live += kind == group[0] || kind == group[1];
    }
    if (live == 0) continue;
    const OrbKindLook& look = OrbLook(group[0]);
    auto* v = static_cast<TexturedVertex2D*>(MemAlloc(sizeof(TexturedVertex2D) * 6 * static_cast<size_t>(live)));
    if (!v) continue;
    int32_t n = 0;
    // The batch colour is folded into the vertex colour: the 2D batches add a tint, they do
    // not multiply one.
    const uint8_t r = static_cast<uint8_t>(look.r * look.batch[0]), g = static_cast<uint8_t>(look.g * look.batch[1]),
                  b = static_cast<uint8_t>(look.b * look.batch[2]);
    for (int32_t i = 0; i < OrbPool().count; ++i) {
      const auto* s = static_cast<const HudSprite*>(OrbPool().items[i]);
      if (s->kind != group[0] && s->kind != group[1]) continue;
      const float hx = std::max(s->size, 1.0f) / 2.0f * k, hy = std::max(s->size, 1.0f) / 2.0f;
      const uint8_t a = static_cast<uint8_t>(std::clamp(hud * 255.0f * s->alpha * look.batch[3], 0.0f, 255.0f));
      auto at = [&](float dx, float dy, float u, float w) {
        return TexturedVertex2D{u, w, r, g, b, a, s->x + dx, s->y + dy, 0xFFFF};
      };
      v[n++] = at(-hx, -hy, 0, 0), v[n++] = at(hx, -hy, 1, 0), v[n++] = at(hx, hy, 1, 1);
      v[n++] = at(-hx, -hy, 0, 0), v[n++] = at(hx, hy, 1, 1), v[n++] = at(-hx, hy, 0, 1);
    }
    const int32_t texture = OrbState().textures[look.texture];
    if (texture < 0) {
      ErrorLog("TexID 変");
    } else {
      // Once blended normally, once added on top: the glow.
      for (int32_t pass = 0; pass < 2; ++pass) {
        if (GetHudCanvas().blend) GetHudCanvas().blend(pass);
        GetHudCanvas().triangles(texture, v, n / 3);
      }
      if (GetHudCanvas().blend) GetHudCanvas().blend(0);
    }
    MemFree(v);
  }
}

void RemovePSprite(HudSprite* sprite) {
  if (sprite && OrbPool().items) TCMemMgr::Remove(&OrbPool(), sprite);
}

void EndHudSprites() {
  for (int32_t i = 0; i < OrbsHeld(); ++i) static_cast<HudSprite*>(OrbPool().items[i])->kind = -1;
}

int32_t HudSpriteCount() { return OrbsHeld(); }
HudSprite* HudSpriteAt(int32_t index) {
  return index >= 0 && index < OrbsHeld() ? static_cast<HudSprite*>(OrbPool().items[index]) : nullptr;
}
