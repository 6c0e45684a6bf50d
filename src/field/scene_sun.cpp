#include "field/scene_sun.h"

#include <cmath>

#include "field/chara_lights.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "model/node.h"
#include "table/balance.h"

namespace {

constexpr Vec4 kDefaultLight{0.541674f, -0.454519f, -0.707106f, 0.0f};
constexpr float kRadiansPerDegree = 0.0174533f;
constexpr int32_t kCameraLightRow = static_cast<int32_t>(BalanceRowId::CHARA_LIGHT_OFFSET_ROT);
static_assert(kCameraLightRow == 372);

bool Running(float duration, int32_t curve) { return duration >= 0.001f && curve != 0; }

Vec4 FadeValue(const VecFade& f) {
  if (!Running(f.duration, f.curve)) return f.to;
  const float t = f.elapsed / f.duration;
  return {EaseValue(f.curve, f.from.x, f.to.x, t), EaseValue(f.curve, f.from.y, f.to.y, t),
          EaseValue(f.curve, f.from.z, f.to.z, t), EaseValue(f.curve, f.from.w, f.to.w, t)};
}

float FadeValue(const ScalarFade& f) {
  if (!Running(f.duration, f.curve)) return f.to;
  return EaseValue(f.curve, f.from, f.to, f.elapsed / f.duration);
}

template <typename Fade>
void Tick(Fade& f, float step) {
  if (!Running(f.duration, f.curve)) return;
  f.elapsed += step;
  if (f.elapsed >= f.duration) f.duration = f.elapsed = 0.0f, f.curve = 0;
}

// -(v turned by the view rotation), w -1.
Vec4 ViewSpace(const Vec4& v, const Matrix44& view) {
  const float* m = view.m;
  return {-(v.x * m[0] + v.y * m[4] + v.z * m[8]), -(v.x * m[1] + v.y * m[5] + v.z * m[9]),
          -(v.x * m[2] + v.y * m[6] + v.z * m[10]), -1.0f};
}

}  // namespace

void UpdateSceneSun(FieldScene* scene) {
  SceneLight& l = scene->light;
  FieldMap* map = &scene->map;
  l.direction.w = 0.0f;
  if (map->dlight) {
    const float* m = map->dlight->m_worldmatrix.m;
    l.direction = {m[4], m[5], m[6], 0.0f};
    Vec3Normalize(&l.direction);
    l.direction.w = 1.0f;
    l.draw1 = l.direction;
  } else {
    l.direction = kDefaultLight;
  }
  if (!map->colorHold) {
    l.mapColor = map->sceneColor1;
    l.shadowColor = map->sceneColor2;
  }
  // A fade that ends this frame shows its end value in the same frame.
  for (VecFade& f : l.fades) Tick(f, scene->fieldStep);
  for (ScalarFade& f : l.scalarFades) Tick(f, scene->fieldStep);
  if (l.fadeOn[0]) l.mapColor = FadeValue(l.fades[0]);
  if (l.fadeOn[1]) l.direction = l.draw1 = l.draw2 = FadeValue(l.fades[1]);
  if (l.fadeOn[2]) l.shadowColor = FadeValue(l.fades[2]);
  if (l.fadeOn[3]) map->envColorTarget = FadeValue(l.fades[3]);
  if (l.fadeOn[4]) {
    const Vec4 v = FadeValue(l.fades[4]);
    map->gradation[0] = v.x, map->gradation[1] = v.y, map->gradation[2] = v.z, map->gradation[3] = v.w;
  }
  if (l.fadeOn[5]) {
    const Vec4 v = FadeValue(l.fades[5]);
    map->gradation[4] = v.x, map->gradation[5] = v.y, map->gradation[6] = v.z, map->gradation[7] = v.w;
  }
  if (l.fadeOn[6]) map->gradation[8] = FadeValue(l.scalarFades[0]);
  if (l.fadeOn[7]) map->lensFlare[0] = FadeValue(l.scalarFades[1]);
  l.draw2 = l.draw1;
  l.viewDirection = ViewSpace(l.draw1, scene->camera.view);

  Vec4 s = scene->camera.viewDirection;
  s.w = 0.0f;
  Vec4 up{0.0f, 0.0f, 1.0f, 0.0f};
  if (std::fabs(s.z) > 0.999f) {
    up = {s.x, s.y, 0.0f, 0.0f};
    Vec3Normalize(&up);
    if (std::fabs(up.x) + std::fabs(up.y) < 0.1f) up = {0.0f, 1.0f, 0.0f, 0.0f};
  }
  Vec4 r1, r2;
  Vec3Cross(&r1, &s, &up);
  Vec3Normalize(&r1);
  Vec3Cross(&r2, &r1, &s);
  Vec3Normalize(&r2);
  const BalanceTable* balance = scene->context ? scene->context->balance : nullptr;
  Vec3RotateAxisAngle(&s, &r2, GetBalanceValue(balance, kCameraLightRow, 1) * kRadiansPerDegree);
  Vec3RotateAxisAngle(&s, &r1, GetBalanceValue(balance, kCameraLightRow, 0) * kRadiansPerDegree);
  l.cameraLight = s;
  l.viewCameraLight = ViewSpace(s, scene->camera.view);

  if (GetFieldArea().hooks.cameraUpdateShadowView) GetFieldArea().hooks.cameraUpdateShadowView(scene, 2);
  SceneLightToDraw(scene);
  SceneLightToChara(scene);
}
