#include "fieldobj/ripples.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "chara/scene_access.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hud_orbs.h"
#include "game/context_services.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/atode.h"

namespace {

TCMemMgr& RipplePool() { return GamePool(kPoolRipple); }

}  // namespace

void AddRipple(const Vec4& position, int32_t kind) {
  TCMemMgr& pool = RipplePool();
  if (!pool.items || pool.count >= kRippleCapacity) return;
  void* block = MemCalloc(1, sizeof(Ripple));
  if (!block) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return;
  }
  auto* r = static_cast<Ripple*>(TCMemMgr::Add(&pool, new (block) Ripple()));
  if (!r) return;
  r->position = position;
  r->spread = kind == 4 || kind == 5 ? 0.8f + 0.6f * RandomUnitFloat() : 1.2f + 0.8f * RandomUnitFloat();
  r->baseSize = 6.0f;
  float a = -1.8849559f + 1.2f * kHudPi * RandomUnitFloat();
  if ((kind == 4 || kind == 5) && position.x > 960.0f) a += kHudPi;
  if (kind == 7) a += kHudPi;
  r->angle = a;
  r->secondAngle = 2.0f * kHudPi * RandomUnitFloat();
  r->kind = kind;
  r->key = 1;
  r->active = 1;
}

void UpdateRipples(int32_t key, float frameStep) {
  TCMemMgr& pool = RipplePool();
  if (!pool.items) return;
  const float dt = frameStep;
  for (int32_t i = 0; i < pool.count; ++i) {
    auto* r = static_cast<Ripple*>(pool.items[i]);
    if (!r->active || r->key != key || r->kind == -1) continue;
    r->elapsed += dt;
    if (r->kind < 0 || r->kind > 7) r->kind = -1;
    if (r->kind >= 4 && r->kind <= 7) {
      // These age twice as fast.
      r->elapsed += dt;
      r->position.x -= std::cos(r->angle) * dt * r->spread;
      r->position.y -= std::sin(r->angle) * dt * r->spread;
      r->alpha = r->elapsed <= 15.0f ? 1.0f : std::max((30.0f - r->elapsed) / 15.0f, 0.0f);
    }
    r->spread = std::pow(std::min(r->elapsed, 30.0f) * 0.03333f, 0.3f) * 2.5f;
    if (r->elapsed >= 30.0f) r->kind = -1;
    else r->drawn = 1;
  }
}

void DrawRipples2D() {
  TCMemMgr& pool = RipplePool();
  if (!pool.items || pool.count == 0 || !GetHudCanvas().texRect) return;
  const int32_t texture = HudUiTexture(CurrentScene());
  if (texture < 0) return;
  for (int32_t i = 0; i < pool.count; ++i) {
    const auto* r = static_cast<const Ripple*>(pool.items[i]);
    if (!r->drawn || r->kind < 4 || r->kind > 7) continue;
    const float e = r->baseSize * r->spread;
    const float rect[4] = {r->position.x - e, r->position.y - e, r->position.x + e, r->position.y + e};
    const bool lower = r->kind == 5 || r->kind == 7;
    const float uv[4] = {0.1953125f, lower ? 0.6953125f : 0.6875f, 0.203125f, lower ? 0.703125f : 0.6953125f};
    GetHudCanvas().texRect(texture, rect, uv, r->alpha, r->angle, r->kind == 7 ? 0xFFFFAFAFu : 0xFFFFFFFFu);
  }
}

void RemoveRipple(Ripple* ripple) {
  if (ripple && RipplePool().items) TCMemMgr::Remove(&RipplePool(), ripple);
}

void ReleaseRipples() {
  TCMemMgr& pool = RipplePool();
  if (!pool.items) return;
  AtodeRecord* atode = GetAtodeRecord();
  for (int32_t i = pool.count - 1; i >= 0; --i) {
    auto* r = static_cast<Ripple*>(pool.items[i]);
    if (atode) AtodeCancel(atode, kRippleRelease, r);
    RemoveRipple(r);
  }
}

void PurgeEndedHudObjects() {
  AtodeRecord* atode = GetAtodeRecord();
  TCMemMgr& ripples = RipplePool();
  for (int32_t i = (ripples.items ? ripples.count : 0) - 1; i >= 0; --i) {
    auto* r = static_cast<Ripple*>(ripples.items[i]);
    if (r->kind != -1) continue;
    if (atode) AtodeCancel(atode, kRippleRelease, r);
    RemoveRipple(r);
  }
  for (int32_t i = HudSpriteCount() - 1; i >= 0; --i) {
    HudSprite* s = HudSpriteAt(i);
    if (s->kind != -1) continue;
    if (atode) AtodeCancel(atode, kHudSpriteRelease, s);
    RemovePSprite(s);
  }
}

int32_t RippleCount() { return RipplePool().items ? RipplePool().count : 0; }
Ripple* RippleAt(int32_t index) {
  return index >= 0 && index < RippleCount() ? static_cast<Ripple*>(RipplePool().items[index]) : nullptr;
}

void SetHudOrbTextures(const int32_t textures[2]) {
  HudOrbModule& orbs = GetFieldObjArea().hud.orbs;
  orbs.textures[0] = textures[0];
  orbs.textures[1] = textures[1];
}
const int32_t* HudOrbTextures() { return GetFieldObjArea().hud.orbs.textures; }
