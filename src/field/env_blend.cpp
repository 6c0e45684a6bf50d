#include "field/env_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libmisc/format.h"
#include "libmisc/maths.h"
#include "libmisc/paths.h"

namespace {

int32_t LoadPicture(const EnvBlendState* env, const char* name) {
  if (!name || !name[0] || !env->loadTexture) return -1;
  char path[kPathSize];
  const PathState* paths = GetPathState();
  SafeFormat(path, sizeof path, "%s/%s", paths ? paths->dataFolder : ".", name);
  return env->loadTexture(path);
}

template <size_t N>
void Move(float (&v)[N], const float (&t)[N], float f, size_t count = N) {
  for (size_t i = 0; i < count; ++i) v[i] += (t[i] - v[i]) * f;
}

template <size_t N>
void Copy(float (&to)[N], const float* from) {
  std::memcpy(to, from, sizeof to);
}

bool Kept(const EnvBlendPreset& p, int32_t group) { return p.keep[group - 1] != 0; }

}  // namespace

void SnapshotEnvironment(EnvBlendState* env) {
  env->current.g1[0] = static_cast<float>(env->sceneInts[0]);
  env->current.g1[1] = static_cast<float>(env->sceneInts[1]);
  env->base = env->current;
  for (EnvLightValues& light : env->base.lights)
    if (!light.enabled) light = EnvLightValues{};
  env->target = env->base;
}

void ApplyEnvPreset(EnvBlendState* env, const char* name, int32_t frames) {
  env->target = env->base;
  const EnvBlendPreset* preset = nullptr;
  for (int32_t i = 0; name && env->presets && i < env->presetCount && !preset; ++i)
    if (std::strncmp(env->presets[i].name, name, sizeof env->presets[i].name) == 0) preset = &env->presets[i];
  if (!preset) return;
  EnvValues& t = env->target;
  if (!Kept(*preset, 1)) Copy(t.g1, preset->g1);
  if (!Kept(*preset, 2)) Copy(t.g2, preset->g2);
  if (!Kept(*preset, 3)) std::memcpy(t.g34, preset->g3, sizeof preset->g3);
  if (!Kept(*preset, 4)) std::memcpy(t.g34 + 4, preset->g4, sizeof preset->g4);
  for (int32_t l = 0; l < 3; ++l) {
    if (Kept(*preset, 6 + l)) continue;
    EnvLightValues& light = t.lights[l];
    light.enabled = preset->enabled[l];
    std::memcpy(light.colourA, preset->lightA[l], sizeof light.colourA);
    std::memcpy(light.colourB, preset->lightB[l], sizeof light.colourB);
    for (int32_t k = 0; k < 16; ++k)
      light.factors[k] = k >= 4 && k < 8 ? 1.0f - preset->factors[k][l] : preset->factors[k][l];
  }
  if (!Kept(*preset, 9)) Copy(t.g9, preset->g9);
  if (!Kept(*preset, 10)) Copy(t.g10, preset->g10);
  if (!Kept(*preset, 11)) Copy(t.g11, preset->g11);
  if (!Kept(*preset, 12)) Copy(t.g12, preset->g12);
  if (!Kept(*preset, 5)) {
    if (preset->pictureFlag == 0) {
      t.picture = EnvPictureValues{env->current.picture.enabled, env->current.picture.id, {0.0f, 0.0f}};
    } else {
      // The preset list is the map's; the loaded id is cached in it on first use.
      auto* writable = const_cast<EnvBlendPreset*>(preset);
      if (writable->cachedId <= 0) {
        const int32_t id = LoadPicture(env, preset->pictureName);
        if (id >= 1) writable->cachedId = id;
      }
      if (writable->cachedId > 0) {
        t.picture = EnvPictureValues{1, writable->cachedId, {preset->strength[0], preset->strength[1]}};
      } else if (env->base.picture.id >= 1) {
        t.picture = EnvPictureValues{1, env->base.picture.id, {preset->strength[0], preset->strength[1]}};
      } else {
        t.picture = env->base.picture;
      }
    }
  }
  env->total = env->remaining = static_cast<float>(frames);
  if (frames <= 0) {
    env->total = env->remaining = 1.0f;
    EnvBlendStep(env, 1.1f);
  }
}

void EnvBlendStep(EnvBlendState* env, float step) {
  const float b = env->remaining;
  if (b <= 0.0f) return;
  const float c = std::max(b - step, 0.0f);
  env->remaining = c;
  const float f = (b - c) / b;
  EnvValues& v = env->current;
  const EnvValues& t = env->target;
  Move(v.g1, t.g1, f);
  Move(v.g2, t.g2, f);
  Move(v.g34, t.g34, f, 7);
  Move(v.g9, t.g9, f);
  Move(v.g10, t.g10, f);
  Move(v.g11, t.g11, f);
  Move(v.g12, t.g12, f);
  v.g1[0] = static_cast<float>(RoundAddHalfTrunc(v.g1[0]));
  v.g1[1] = static_cast<float>(RoundAddHalfTrunc(v.g1[1]));
  v.g9[3] = static_cast<float>(RoundAddHalfTrunc(v.g9[3]));
  env->sceneInts[0] = static_cast<int32_t>(v.g1[0]);
  env->sceneInts[1] = static_cast<int32_t>(v.g1[1]);
  for (int32_t l = 0; l < 3; ++l) {
    EnvLightValues& light = v.lights[l];
    const EnvLightValues& target = t.lights[l];
    if (target.enabled) {
      light.enabled = 1;
      Move(light.colourA, target.colourA, f);
      Move(light.colourB, target.colourB, f);
      Move(light.factors, target.factors, f);
    } else {
      for (int32_t k = 4; k < 8; ++k) light.factors[k] += (1.0f - light.factors[k]) * f;
    }
  }
  EnvPictureValues& p = v.picture;
  if (p.id == t.picture.id) {
    p.strength[0] += (t.picture.strength[0] - p.strength[0]) * f;
    p.strength[1] += (t.picture.strength[1] - p.strength[1]) * f;
  } else {
    // The old picture fades out over the first half, then the new one takes its place.
    const float half = env->total * 0.5f;
    if (c > half) {
      const float scale = 1.0f - (b - c) / (b - half);
      p.strength[0] *= scale;
      p.strength[1] *= scale;
    } else {
      p.id = t.picture.id;
      p.enabled = t.picture.enabled;
      p.strength[0] = p.strength[1] = 0.0f;
    }
  }
  if (f >= 1.0f) {
    p.strength[0] = t.picture.strength[0];
    p.strength[1] = t.picture.strength[1];
  }
  std::memcpy(env->fogBlock, v.g9, sizeof(float) * 7);
  std::memcpy(env->fogBlock + 7, v.g10, sizeof v.g10);
  env->changed = 1;
}

void SetMapProjectedTexture(EnvBlendState* env, int32_t enabled, float tileSize, float scroll1, float scroll2,
                            int32_t opacity, float bandStart, float bandEnd, float range, const char* picture) {
  MapProjectedTexture& p = env->projected;
  p.enabled = enabled;
  p.tileSize = std::clamp(tileSize, 0.01f, 100.0f);
  p.scroll[0] = scroll1;
  p.scroll[1] = scroll2;
  p.opacity = std::clamp(opacity, 0, 255);
  p.bandStart = std::clamp(bandStart, 0.0f, 1.0f);
  p.bandEnd = std::clamp(bandEnd, p.bandStart, 1.0f);
  p.range = std::clamp(range, 0.0f, 100.0f);
  p.id = LoadPicture(env, picture);
}

void SetMapEnvPicture(EnvBlendState* env, float strength1, float strength2, const char* picture) {
  EnvPictureValues& p = env->base.picture;
  p.strength[0] = std::max(strength1, 0.0f);
  p.strength[1] = std::max(strength2, 0.0f);
  p.id = LoadPicture(env, picture);
  p.enabled = p.id > 0 ? 1 : 0;
  env->current.picture = p;
}
