#include "field/fog_lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void Fade(FogLight* s, bool on, float time) {
  if (on) {
    if (time > 0.0f) {
      s->level = s->level / s->levelMax * time;
      s->levelMax = s->target = time;
    } else {
      s->level = s->levelMax = s->target = 1.0f;
    }
    return;
  }
  if (time > 0.0f) {
    s->target = 0.0f;
    s->autoRelease = 0;
    s->level = s->level / s->levelMax * time;
    s->levelMax = time;
  } else {
    s->level = 0.0f;
    s->levelMax = 1.0f;
    s->target = 0.0f;
  }
}

void FogLightsStep(FogLightSet* set, FogLight* s, float dt) {
  if (s->kind == 0) return;
  if (s->level != s->target)
    s->level = s->level < s->target ? std::min(s->level + dt, s->target) : std::max(s->level - dt, s->target);
  s->phase += dt * s->phaseSpeed;
  if (s->phase >= kTwoPi) s->phase -= kTwoPi;
  if (s->level == 0.0f) {
    if (s->autoRelease && s->target == 0.0f) std::memset(static_cast<void*>(s), 0, sizeof *s);
    return;
  }
  const float f = s->level / s->levelMax;
  const float sn = std::sin(s->phase);
  const float m = sn * s->intensityAmp + s->intensityBase;
  FogLightOut o{};
  o.radius = std::max(sn * s->radiusAmp + s->radiusBase, 0.0f);
  o.extra = s->extra;
  switch (s->kind) {
    case 1: o.value = 1.0f - (1.0f - m) * f; o.kindCode = 0.0f; break;
    case 2: o.value = m * f; o.kindCode = 1.0f; break;
    case 3: o.value = m * f; o.kindCode = 2.0f; break;
    default: o.value = m * f; o.kindCode = 0.0f; break;
  }
  o.colour[0] = s->colour.x;
  o.colour[1] = s->colour.y;
  o.colour[2] = s->colour.z;
  o.colour[3] = s->colour.w * f;
  Vec4 p = s->position;
  if (s->followPos) Vec4AddAssign(&p, s->followPos);
  std::memcpy(o.position, &p, sizeof o.position);
  set->outA[set->outCount] = o;
  set->outB[set->outCount] = o;
  set->outCount += 1;
}

}  // namespace

void ClearFogLights(FogLightSet* set) { std::memset(static_cast<void*>(set), 0, sizeof *set); }

int32_t AddFogLight(FogLightSet* set, const Vec4& position, const char* name, const FogLightParams& params) {
  for (int32_t i = 0; i < kFogLightMax; ++i) {
    FogLight* s = &set->slots[i];
    if (s->kind != 0) continue;
    s->position = position;
    s->kind = params.kind;
    s->group = params.group;
    s->intensityBase = params.intensityBase;
    s->intensityAmp = params.intensityAmp;
    s->radiusBase = params.radiusBase;
    s->radiusAmp = params.radiusAmp;
    s->phase = params.phase;
    s->phaseSpeed = params.phaseSpeed;
    s->extra = params.extra;
    s->colour = Vec4{params.colour[0], params.colour[1], params.colour[2], params.colour[3]};
    std::memset(s->name, 0, sizeof s->name);
    if (name) std::strncpy(s->name, name, sizeof s->name - 1);
    s->autoRelease = 0;
    if (!params.onAtStart) {
      s->level = 0.0f;
      s->levelMax = 1.0f;
      s->target = 0.0f;
    } else if (params.fadeInTime <= 0.0f) {
      s->level = s->levelMax = s->target = 1.0f;
    } else {
      s->level = 0.0f;
      s->levelMax = s->target = params.fadeInTime;
    }
    return i;
  }
  return -1;
}

int32_t FindNextFogLight(const FogLightSet* set, const char* name, int32_t after) {
  if (!name) return -1;
  for (int32_t i = std::max(after + 1, 0); i < kFogLightMax; ++i)
    if (set->slots[i].kind != 0 && std::strcmp(set->slots[i].name, name) == 0) return i;
  return -1;
}

void UpdateFogLights(FogLightSet* set, float dt) {
  set->outCount = 0;
  std::memset(set->outA, 0, sizeof set->outA);
  std::memset(set->outB, 0, sizeof set->outB);
  for (int32_t group = 0; group < 3; ++group)
    for (FogLight& s : set->slots)
      if (s.group == group) FogLightsStep(set, &s, dt);
}

void DetachFogLights(FogLightSet* set, const void* owner) {
  for (FogLight& s : set->slots) {
    if (s.kind == 0 || s.owner != owner) continue;
    s.followPos = nullptr;
    s.owner = nullptr;
  }
}

bool FadeFogLightsByName(FogLightSet* set, const char* name, bool on, float time) {
  bool found = false;
  for (int32_t i = FindNextFogLight(set, name, -1); i >= 0; i = FindNextFogLight(set, name, i)) {
    Fade(&set->slots[i], on, time);
    found = true;
  }
  return found;
}

bool FogLightOffByName(FogLightSet* set, const char* name) {
  const int32_t i = FindNextFogLight(set, name, -1);
  if (i < 0) return false;
  Fade(&set->slots[i], false, 0.0f);
  return true;
}
