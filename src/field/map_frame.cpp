#include "field/map_frame.h"

#include <algorithm>
#include <cmath>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_layers.h"
#include "field/node_groups.h"
#include "field/scene_sun.h"
#include "model/node.h"
#include "platform/settings.h"
#include "render/kernel/render_context.h"
#include "sound/sound.h"

namespace {

constexpr int32_t kAlarmSe = 1058;
constexpr int32_t kAlarmTicks = 30;

// Current values hold fog values 1, 2, 5, 3, 4.
constexpr int32_t kCurrentSlot[5] = {0, 1, 3, 4, 2};

// Colours come from files: NaN reads as 0.
uint8_t ToByte(float v) { return v > 0.0f ? static_cast<uint8_t>(std::min(v, 1.0f) * 255.0f + 0.5f) : 0; }

void SetCurrent(FogBlock* f, int32_t v, float value) {
  if (v <= 5) f->currentValues[kCurrentSlot[v - 1]] = value;
  else if (v == 6) f->value6[2] = value;
  else f->value7[2] = value;
}

float Current(const FogBlock* f, int32_t v) {
  if (v <= 5) return f->currentValues[kCurrentSlot[v - 1]];
  return v == 6 ? f->value6[2] : f->value7[2];
}

float Target(const FogBlock* f, int32_t v) {
  if (v <= 5) return f->targetValues[v - 1];
  return v == 6 ? f->value6[0] : f->value7[0];
}

// The root that takes a block's fog values: block 0 (and 2 in water) the main model, 1 the second.
int32_t FogRootOf(const FieldScene* scene, int32_t b) {
  if (b == 0 || (b == 2 && scene->camera.inWater)) return 0;
  if (b == 1) return 1;
  return -1;
}

void FillRoot(FieldScene* scene, int32_t b) {
  const int32_t r = FogRootOf(scene, b);
  if (r < 0) return;
  const CNode* root = r == 0 ? scene->map.mainModel : scene->map.secondModel;
  if (!root) return;
  const FogBlock& f = scene->fog[b];
  float* out = scene->rootFog[r];
  out[0] = f.color[0];
  out[1] = f.color[1];
  out[2] = f.color[2];
  out[3] = Current(&f, 1);
  out[4] = Current(&f, 2);
  out[5] = Current(&f, 5);
}

void TakeSources(FogBlock* f) {
  f->target[0] = static_cast<uint8_t>(f->source >> 16);
  f->target[1] = static_cast<uint8_t>(f->source >> 8);
  f->target[2] = static_cast<uint8_t>(f->source);
  for (int32_t v = 0; v < 5; ++v) f->targetValues[v] = f->sourceValues[v];
  f->value6[0] = f->value6[1];
  f->value7[0] = f->value7[1];
}

void StepFog(FieldScene* scene) {
  // A fade started since the last frame runs toward the sources it was given, from its first tick.
  for (int32_t b = 0; b < kFogBlocks; ++b)
    if (scene->map.envState[b] == 2) TakeSources(&scene->fog[b]);
  for (int32_t b = 0; b < kFogBlocks; ++b) {
    FogBlock& f = scene->fog[b];
    if (!f.fading) continue;
    const float t0 = f.timer;
    const float t1 = std::max(t0 - scene->frameStep, 0.0f);
    const float k = t0 > 0.0f ? t1 / t0 : 0.0f;
    const float g = 1.0f - k;
    for (int32_t c = 0; c < 3; ++c) f.color[c] = f.target[c] / 255.0f * g + f.color[c] * k;
    for (int32_t v = 1; v <= 7; ++v) SetCurrent(&f, v, g * Target(&f, v) + k * Current(&f, v));
    scene->map.envState[b] = 2;
    f.timer = t1;
    if (t1 <= 0.0f) {
      f.timer = 0.0f;
      f.fading = 0;
    }
  }
  for (int32_t b = 0; b < kFogBlocks; ++b) {
    FogBlock& f = scene->fog[b];
    const uint8_t state = scene->map.envState[b];
    if (state == 1) {
      const Vec4& c = scene->map.envColors[b];
      f.color[0] = c.x;
      f.color[1] = c.y;
      f.color[2] = c.z;
      for (int32_t v = 1; v <= 7; ++v) SetCurrent(&f, v, MapFogValue(scene, b, v));
      FillRoot(scene, b);
    } else if (state == 2) {
      TakeSources(&f);
      if (!f.fading) {
        f.fading = 1;
        f.timer = 1.0f;
      }
    }
  }
}

bool Crossed(float previous, float current) {
  const int32_t t1 = static_cast<int32_t>(previous);
  const int32_t t2 = static_cast<int32_t>(current);
  if (t1 == t2) return false;
  return t2 - t1 >= kAlarmTicks || (t1 % kAlarmTicks) > (t2 % kAlarmTicks);
}

uint8_t Toward(uint8_t value, int32_t target, int32_t step) {
  int32_t v = value;
  if (v < target) v = std::min(v + step, target);
  else if (v > target) v = std::max(v - step, target);
  return static_cast<uint8_t>(v);
}

}  // namespace

float MapFogValue(const FieldScene* scene, int32_t b, int32_t v) {
  // Values 1 to 6 are parameter arrays 1 to 6, value 7 array 8.
  const int32_t array = v <= 6 ? v - 1 : 7;
  return scene->map.envParams[array][b];
}

void SeedFogBlock(FieldScene* scene, int32_t k) {
  FogBlock& f = scene->fog[k];
  const Vec4& c = scene->map.envColors[k];
  f.color[0] = c.x;
  f.color[1] = c.y;
  f.color[2] = c.z;
  f.target[0] = ToByte(c.x);
  f.target[1] = ToByte(c.y);
  f.target[2] = ToByte(c.z);
  f.source = 0xff000000u | (uint32_t{f.target[0]} << 16) | (uint32_t{f.target[1]} << 8) | f.target[2];
  for (int32_t v = 1; v <= 7; ++v) {
    const float value = MapFogValue(scene, k, v);
    SetCurrent(&f, v, value);
    if (v <= 5) f.sourceValues[v - 1] = f.targetValues[v - 1] = value;
    else if (v == 6) f.value6[0] = f.value6[1] = value;
    else f.value7[0] = f.value7[1] = value;
  }
}

namespace {

// The lens-flare samples (queries 0 and 1) of the oldest frame row, the one the renderer has
// read back; -1 for a query that row holds no answer to.
void ReadSunSamples(FieldScene* scene) {
  scene->occlusion[0] = scene->occlusion[1] = -1;
  RenderContext* kernel = GetRenderContext();
  if (!kernel) return;
  SysLockGuard hold(&kernel->occlusion.queryLock);
  const int32_t row = (kernel->occlusion.queryGroup + 1) % kQueryGroups;
  for (int32_t channel = 0; channel < 2; ++channel)
    if (kernel->occlusion.queryIssued[row][channel]) scene->occlusion[channel] = kernel->occlusion.queryResults[row][channel];
}

}  // namespace

int32_t UpdateFieldMapFrame(FieldScene* scene) {
  if (LoDNodeCount() > 0) UpdateLoDNodes(scene->camera.position, GetSettings().drawDistance);

  ReadSunSamples(scene);

  const int32_t pixels = static_cast<int32_t>(static_cast<float>(scene->renderWidth) *
                                              static_cast<float>(scene->renderHeight) * 0.0027925246f);
  float visible = 0.0f;
  if (pixels > 0) {
    const float f = 1.0f / static_cast<float>(pixels);
    const float a = static_cast<float>(std::max(scene->occlusion[0], 0)) * f;
    const float b = static_cast<float>(std::max(scene->occlusion[1], 0)) * f;
    visible = std::max(std::min(a, 1.0f) * std::min(b, 1.0f), 0.0f);
  }
  scene->sunVisibility += (visible - scene->sunVisibility) * 0.25f;

  UpdateEntryMarkers(scene);
  UpdateHpAlarmAndTint(scene);
  if (scene->stopBits) return 0;

  if (scene->envOverride < 0) {
    const Vec4& t = scene->map.envColorTarget;
    float* c[4] = {&scene->envColor.x, &scene->envColor.y, &scene->envColor.z, &scene->envColor.w};
    const float tv[4] = {t.x, t.y, t.z, t.w};
    for (int32_t i = 0; i < 4; ++i) {
      *c[i] = 0.95f * *c[i] + 0.05f * tv[i];
      if (*c[i] > 0.999f) *c[i] = 1.0f;
    }
    if (scene->envColor.w < 0.001f) scene->envColor.w = 0.0f;
  }
  if (!(scene->contextBits & 0x8)) scene->mapTime += scene->timeStep;
  const bool manyTicks = scene->frameTicks >= 2 && scene->tickMode != 3 && scene->tickMode != 4 &&
                         scene->rateWord != 1 && scene->rateWord != 3;
  if (std::fabs(scene->timeStep - 1.0f) <= 0.01f && (scene->tickMode == 0 || manyTicks))
    scene->mapTime = (std::round(scene->mapTime) + scene->mapTime) / 2.0f;

  MapModelsUpdate(scene);
  UpdateSceneSun(scene);
  return 1;
}

void MapModelsUpdate(FieldScene* scene) {
  const FieldHooks& hooks = GetFieldArea().hooks;
  FieldMap* map = &scene->map;
  StepFog(scene);
  // The instanced objects run beside the model updates in the full game; here they run first.
  if (hooks.updateSIObjects) {
    const float* d = scene->camera.distance;
    hooks.updateSIObjects(scene, (d[0] * d[1] * d[2] + d[3]) * d[4]);
  }
  map->rootMatrix = scene->mapRoot;
  // The combined animation and matrix pass: the same result as animating, then placing.
  auto place = [&](CNode* model, const Matrix44* parent) {
    if (!model) return;
    model->ResetColor();
    model->AnimateMatrix(&map->rootMatrix, parent, nullptr, scene->mapTime, 0, 0, nullptr, 0.0f);
  };
  place(map->mainModel, &scene->camera.view);
  Matrix44 still = scene->camera.view;
  if (map->followFlag) still.m[12] = still.m[13] = still.m[14] = 0.0f;
  place(map->secondModel, &still);
  MapLayerModelStep(scene);
  StepSubMaps(scene);
}

void MapLayerModelStep(FieldScene* scene) {
  FieldMap* map = &scene->map;
  if (!map->layerModel) return;
  map->layerModel->ResetColor();
  map->layerModel->AnimateMatrix(&map->rootMatrix, &scene->camera.mapMatrix, nullptr, scene->mapTime, 0, 0, nullptr,
                                 0.0f);
  UpdateLayerModel(scene);
}

void UpdateHpAlarmAndTint(FieldScene* scene) {
  FieldLeader& leader = scene->leader;
  if (!(scene->contextBits & 0x209) && !scene->stopBits && scene->holdState == 0 && leader.present) {
    int32_t hp = leader.hp + leader.extraHp;
    int32_t max = leader.hpMax;
    if (leader.partyMember) {
      hp = std::min(hp, 9999);
      max = std::min(max, 9999);
    }
    if (leader.hp > max) leader.hp = max;
    if (static_cast<float>(hp) <= static_cast<float>(max) * 0.1f && !scene->firstSequence &&
        Crossed(scene->tickPrevious, scene->tickCurrent))
      PlaySE3D(kAlarmSe, 100);
  }
  const bool dim = (scene->dimTimer > 0.0f && scene->dimLevel < 0.01f) || scene->dimByte;
  const float maxima[3] = {dim ? 63.0f : 255.0f, dim ? 63.0f : 255.0f, dim ? 127.0f : 255.0f};
  for (int32_t c = 0; c < 4; ++c) {
    const float target = (c < 3 ? maxima[c] : 255.0f) * scene->tintFactor[c];
    scene->tint[c] = Toward(scene->tint[c], static_cast<int32_t>(std::clamp(target, 0.0f, 255.0f)), 10);
  }
  for (uint8_t& f : scene->flash)
    if (f < 255) f = static_cast<uint8_t>(std::min(f + 10, 255));
}

void UpdateAreaSoundKind(FieldScene* scene) {
  int32_t kind = scene->map.soundKind;
  const FieldLeader& leader = scene->leader;
  if (leader.present && FieldFlag(scene, 620) == 0 && leader.inWater && leader.depth > 0.0f) kind = 2;
  else if (scene->camera.inWater) kind = 1;
  if (FieldFlag(scene, 722) && (scene->contextBits & 0x401) == 0x401) {
    if (kind >= 0 && kind < 32) {
      const int32_t mapped = SoundEnvRemap(kind);
      if (mapped >= 0 && mapped < 32) kind = mapped;
    } else {
      kind = 0;
    }
  }
  if (kind != scene->soundEnvKind) scene->soundEnvKind = kind >= 31 ? 0 : kind;
}
