#include "field/chara_lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/chara_area.h"
#include "chara/char_model_hooks.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

TCMemMgr* CharaLightPool() {
  TCMemMgr* pool = &GetFieldArea().charaLights;
  if (!pool->items) TCMemMgr::Create(pool, kCharaLightPool + 1, "CCharaLight");
  return pool;
}

CCharaLight* FindByName(const char* name) {
  if (!name) return nullptr;
  TCMemMgr* pool = CharaLightPool();
  for (int32_t i = 0; i < pool->count; ++i) {
    auto* l = static_cast<CCharaLight*>(pool->items[i]);
    if (std::strncmp(l->name, name, 32) == 0) return l;
  }
  return nullptr;
}

void StartFade(CCharaLight* l, float value, float time) {
  if (time > 0.001f) {
    l->fadeStart = l->intensity;
    l->fadeTarget = value;
    l->fadeTime = time;
    l->fadeElapsed = 0.0f;
  } else {
    l->intensity = value;
  }
}

Vec4 Normalised(float x, float y, float z) {
  const float len = std::sqrt(x * x + y * y + z * z);
  if (len == 0.0f) return Vec4{0, 0, 0, 0};
  return Vec4{x / len, y / len, z / len, 0};
}

}  // namespace

CCharaLight* AddCharaLight(const char* name, const Matrix44* owner, const Vec4& offset, const Vec4& colour,
                           float intensity, float nearDist, float farDist) {
  auto* l = static_cast<CCharaLight*>(MemCalloc(1, sizeof(CCharaLight)));
  if (!TCMemMgr::Add(CharaLightPool(), l)) return nullptr;  // logged, and the record freed
  if (name) std::strncpy(l->name, name, sizeof l->name - 1);
  l->owner = owner;
  l->offset = offset;
  l->colour = colour;
  l->intensity = l->baseIntensity = intensity;
  l->nearDist = nearDist;
  l->farDist = farDist;
  l->invRange = nearDist < farDist ? 1.0f / (farDist - nearDist) : -1.0f;
  l->nearSq = nearDist * nearDist;
  l->farSq = farDist * farDist;
  return l;
}

void RemoveCharaLight(CCharaLight* light) { TCMemMgr::Remove(CharaLightPool(), light); }

void RemoveAllCharaLights() {
  TCMemMgr* pool = CharaLightPool();
  for (int32_t i = pool->count - 1; i >= 0; --i) TCMemMgr::Remove(pool, pool->items[i]);
}

int32_t CharaLightCount() { return CharaLightPool()->count; }

CCharaLight* CharaLightAtIndex(int32_t index) {
  TCMemMgr* pool = CharaLightPool();
  return index >= 0 && index < pool->count ? static_cast<CCharaLight*>(pool->items[index]) : nullptr;
}

bool CharaLightFadeByName(const char* name, float value, float time) {
  CCharaLight* l = FindByName(name);
  if (!l) return false;
  StartFade(l, value, time);
  return true;
}

bool CharaLightRestoreByName(const char* name, float time) {
  CCharaLight* l = FindByName(name);
  if (!l) return false;
  StartFade(l, l->baseIntensity, time);
  return true;
}

void StepCharaLights(float dt) {
  TCMemMgr* pool = CharaLightPool();
  for (int32_t i = 0; i < pool->count; ++i) {
    auto* l = static_cast<CCharaLight*>(pool->items[i]);
    if (l->fadeTime <= 0.0f) continue;
    l->fadeElapsed += dt;
    if (l->fadeElapsed >= l->fadeTime) {
      l->intensity = l->fadeTarget;
      l->fadeElapsed = 0.0f;
      l->fadeTime = 0.0f;
    } else {
      l->intensity = l->fadeStart + (l->fadeTarget - l->fadeStart) * l->fadeElapsed / l->fadeTime;
    }
  }
}

void CharaLightAt(const Vec4& point, const Vec4& baseDirection, const Vec4& baseColour, Vec4* direction,
                  Vec4* colour) {
  Vec4 d{0, 0, 0, 0}, k{0, 0, 0, 0};
  float w = 0.0f, most = 0.0f;
  // Read by the character passes on the job workers: they never create the pool (two workers
  // creating it at once would each build one), and a pool not yet created holds no light.
  const TCMemMgr* pool = &GetFieldArea().charaLights;
  for (int32_t i = 0; pool->items && i < pool->count; ++i) {
    const auto* l = static_cast<const CCharaLight*>(pool->items[i]);
    if (l->intensity <= 0.0f) continue;
    if (!l->owner) {
      // A light whose owner went away has no position: skip it.
      ErrorLog("arien\n");
      continue;
    }
    const float* t = &l->owner->m[12];
    const float lx = t[0] + l->offset.x, ly = t[1] + l->offset.y, lz = t[2] + l->offset.z;
    const float dx = point.x - lx, dy = point.y - ly, dz = point.z - lz;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > l->farSq || l->invRange < 0.0f) continue;
    const float kk = l->invRange * std::max(std::sqrt(d2) - l->nearDist, 0.0f);
    if (kk > 1.0f) continue;
    const float a = kk < 0.0f ? 1.0f : 1.0f - kk;
    const Vec4 u = Normalised(dx, dy, dz);
    const float f = l->intensity * a;
    if (most == 0.0f) {
      most = w = f;
      d = u;
      k = Vec4{f * l->colour.x, f * l->colour.y, f * l->colour.z, f * l->colour.w};
      continue;
    }
    d = Normalised(u.x * f + d.x * w, u.y * f + d.y * w, u.z * f + d.z * w);
    const float w2 = f + w;
    const float p = f / w2, q = w / w2;
    k = Vec4{p * l->colour.x + q * k.x, p * l->colour.y + q * k.y, p * l->colour.z + q * k.z,
             p * l->colour.w + q * k.w};
    w = w2;
    most = std::max(most, f);
  }
  if (most > 0.0f) {
    *direction = Normalised(baseDirection.x + (d.x - baseDirection.x) * most,
                            baseDirection.y + (d.y - baseDirection.y) * most,
                            baseDirection.z + (d.z - baseDirection.z) * most);
    *colour = Vec4{baseColour.x + k.x, baseColour.y + k.y, baseColour.z + k.z,
                   baseColour.w + (1.0f - baseColour.w) * most};
  } else {
    *direction = baseDirection;
    *colour = baseColour;
  }
}

void GetLeaderLight(const FieldScene* scene, LeaderLight* out) {
  if (!scene || !scene->leader.present || scene->menuSceneOpen) {
    out->colour[0] = out->colour[1] = out->colour[2] = 0.0f;
    out->glow = 0.0f;
    out->on = 0.0f;
    out->one = 1.0f;
    out->strength = 0.0f;
  } else {
    const bool on = FieldFlag(scene, 620) == 0 && scene->leaderLightSwitch != 0 && scene->leaderLightLevel > 0.0f;
    out->on = on ? 1.0f : 0.0f;
    out->strength = on ? scene->leaderLightLevel * 0.1f : 0.0f;
    out->one = 1.0f;
    out->ninety = 0.9f;
    const float phi = scene->tickCurrent * 0.06283186f;
    out->colour[0] = 0.85f - 0.15f * std::sin(phi);
    out->colour[1] = 0.85f + 0.15f * std::cos(phi);
    out->colour[2] = 0.85f;
    out->glow = out->strength * 0.15f;
  }
  if (!scene) return;
  for (int i = 0; i < 3; ++i) out->secondColour[i] = scene->secondLightColour[i];
  out->secondStrength = scene->secondLightStrength;
  out->one2 = 1.0f;
  out->fifth = 0.2f;
  for (float& z : out->zeros) z = 0.0f;
}

void SceneLightToChara(const FieldScene* scene) {
  if (!scene) return;
  CharModelHooks& h = GetCharaArea().modelHooks;
  const SceneLight& l = scene->light;
  const Vec4& env = scene->envColor;
  h.sceneLightColour = Vec4{l.mapColor.x * env.x, l.mapColor.y * env.y, l.mapColor.z * env.z, env.w};
  h.sceneLightPairs[0][0] = l.draw2;
  h.sceneLightPairs[0][1] = l.viewDirection;
  h.sceneLightPairs[1][0] = l.cameraLight;
  h.sceneLightPairs[1][1] = l.viewCameraLight;
}

void InstallCharaLightHooks() {
  CharModelHooks& h = GetCharaArea().modelHooks;
  // The hook gives the colour alone: the characters keep the scene's direction pairs.
  h.sumCharaLights = [](const Vec4* point, Vec4* colour) {
    Vec4 direction;
    CharaLightAt(*point, Vec4{0, 0, 0, 0}, *colour, &direction, colour);
  };
  h.setRenderState = [](int32_t state, int32_t value) {
    if (RenderContext* kernel = GetRenderContext()) SetState(kernel, state, value, 0);
  };
}
