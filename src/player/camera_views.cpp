#include <cmath>

#include "field/field_area.h"
#include "field/field_map.h"
#include "game/side_modes.h"
#include "player/camera_internal.h"

using namespace camdetail;

namespace {

float MinimapRange(SceneCamera* cam, bool* mapMode) {
  int32_t mode = 0, size = 0;
  float zoom = 1.0f;
  if (GameScene* scene = cam->scene) {
    if (scene->context) mode = scene->context->minimapMode;
    zoom = scene->fullMapZoom;
    size = scene->minimapSize;
  }
  *mapMode = mode == 1;
  if (*mapMode) return Balance(cam, BalanceRowId::MINIMAP_RANGE, 3) * zoom;
  return Balance(cam, BalanceRowId::MINIMAP_RANGE, size == 1 || size == 2 ? size : 0);
}

float MinimapZoom(SceneCamera* cam) {
  // A stage of kind 4 of a running wave-defence battle widens the map view.
  const DefenceView battle = SideDefence().View(cam->scene);
  if (battle.activeInWave && battle.stageKind == 4) return 1.35f;
  return cam->minimapZoom;
}

Vec4 Plane(float x, float y, float z) {
  const Vec4 n = Unit(V(x, y, z));
  return V(n.x, n.y, n.z, 0.0f);
}

// Rotates a view-space normal into world space with the transpose of the view's rotation.
Vec4 ToWorld(const Vec4& n, const Matrix44& view) {
  const float* m = view.m;
  return V(n.x * m[0] + n.y * m[1] + n.z * m[2], n.x * m[4] + n.y * m[5] + n.z * m[6],
           n.x * m[8] + n.y * m[9] + n.z * m[10], n.w);
}

void Finish(SceneCamera* cam, int32_t kind) {
  GameContext* c = Ctx(cam);
  if (c) {
    c->drawViewKind = kind;
    c->currentView = kind;
    if (kind >= 0 && kind < kGameViews) {
      const DrawViewRecord& r = c->drawViews[kind];
      GameViewRecord& g = c->views[kind];
      g.eye = r.eye;
      g.forward = r.direction;
      for (int32_t i = 0; i < 4; ++i) g.planes[i] = r.planes[2 + i];
      g.view = r.view;
      g.nearZ = r.nearZ;
      g.farZ = r.farZ;
      g.kind = kind == 1 ? 1 : (kind == 2 || kind == 3) ? 2 : 0;
    }
  }
  if (cam->scene && cam->scene->field) SceneLightToDraw(SceneField(cam->scene));
}

}  // namespace

void CameraBuildView(SceneCamera* cam, int32_t kind, int32_t index) {
  GameContext* c = Ctx(cam);
  if (kind < 0 || kind > 4 || !c) {
    if (c) {
      c->drawViewKind = -1;
      c->currentView = -1;
    }
    return;
  }
  DrawViewRecord& r = c->drawViews[kind];
  float fov = CameraEffectiveFOV(cam);
  const float mul = SettingsFovMultiplier();
  if (mul > 1.01f) fov *= mul;
  if (kind == 2 || kind == 3) {
    const int32_t i = index == 1 ? 1 : 0;
    r.nearZ = cam->shadowNear;
    r.farZ = cam->shadowFar;
    r.view = cam->shadow.active ? cam->shadow.lightView : cam->view;
    r.planes[0] = V(0, 0, 1, 1);
    r.planes[1] = V(0, 0, -1, 1);
    r.planes[2] = V(1, 0, 0, 1);
    r.planes[3] = V(-1, 0, 0, 1);
    r.planes[4] = V(0, 1, 0, 1);
    r.planes[5] = V(0, -1, 0, 1);
    r.eye = cam->lightEye[i];
    r.target = Add(r.eye, V(0, 0, 1));
    r.direction = V(0, 0, 1, 0);
    r.spare = 0.0f;
    Finish(cam, kind);
    return;
  }
  float f = 1.0f, a = cam->aspect;
  if (kind == 0) {
    r.nearZ = cam->pose.nearZ * 0.5f;
    r.farZ = cam->pose.farZ * 1.1f;
    r.view = cam->view;
    f = 1.0f / std::tan(fov * 0.5f);
    r.eye = cam->eye;
    r.target = cam->target;
  } else if (kind == 4) {
    r.nearZ = 2.5f;
    r.farZ = 17600.0f;
    r.view = cam->view;
    f = 1.0f / std::tan(fov * 0.65f);
    a = cam->aspect * 1.33333f;
    r.eye = cam->eye;
    r.target = cam->target;
  } else {
    bool mapMode = false;
    const float range = MinimapRange(cam, &mapMode);
    a = mapMode ? 2.3529408f : 1.33333f;
    f = mapMode ? 85.9577f : 114.610275f;
    r.nearZ = 1.0f;
    r.farZ = MinimapZoom(cam) * (range * 76.36351f + 5000.0f);
    r.view = cam->minimapView;
    r.eye = cam->minimapEye;
    r.target = cam->minimapTarget;
  }
  if (!std::isfinite(f)) f = 1.0f;
  const Vec4 local[6] = {V(0, 0, 1), V(0, 0, -1), Plane(f / a, 0, 1), Plane(-f / a, 0, 1), Plane(0, f, 1),
                         Plane(0, -f, 1)};
  for (int32_t i = 0; i < 6; ++i) r.planes[i] = ToWorld(local[i], r.view);
  const Vec4 d = Sub(r.target, r.eye);
  const float l = Len(d);
  r.direction = l > 0.0f ? Mul(d, 1.0f / l) : V(0, 0, 0);
  r.spare = 0.0f;
  Finish(cam, kind);
}

void CameraBuildMinimapView(SceneCamera* cam, float angle) {
  bool mapMode = false;
  const float range = MinimapRange(cam, &mapMode);
  const float h = range * 76.36351f;
  const float z = mapMode ? cam->minimapZoom : MinimapZoom(cam);
  const float nearZ = std::fmax(h * 0.5f * z, 1.0f);
  const float farZ = (h + 2000.0f) * z;
  MatrixPerspective(&cam->minimapProjection, 0.01745f, mapMode ? 1.76471f : 1.0f, nearZ,
                    farZ > nearZ ? farZ : nearZ + 1.0f);
  Vec4 t = cam->finishedTarget;
  // The map view looks down on its own centre, which the player pans (the eye's x and y).
  const GameContext* c = Ctx(cam);
  if (!mapMode && c && c->gameFlags[544] == 1) t = V(cam->eye.x, cam->eye.y, t.z);
  cam->minimapEye = V(t.x, t.y, t.z + h * z, 0.0f);
  cam->minimapTarget = V(t.x, t.y, t.z, 0.0f);
  const Vec4 up = mapMode ? V(std::sin(-angle), 0, std::cos(-angle)) : V(0, 0, 1);
  Vec4 to = cam->minimapTarget;
  MatrixLookAt(&cam->minimapView, &cam->minimapEye, &to, &up, 0.0f);
}

void CameraBuildShadowCascades(SceneCamera* cam, const Vec4* lightDirection) {
  const Vec4 L = lightDirection ? *lightDirection : V(0, 0, -1);
  const float ranges[2][2] = {
      {std::fmax(cam->pose.nearZ * 0.75f, 1.0f), cam->splitDistance * 1.003f},
      {cam->splitDistance, cam->splitDistance + (cam->cascadeFar - cam->splitDistance) * 0.4f}};
  const Vec4 e = cam->finishedEye, t = cam->finishedTarget;
  const Vec4 d = Unit(Sub(t, e));
  const float hl = Len2(d);
  const Vec4 s = hl > 0.0f ? V(-d.y / hl, d.x / hl, 0.0f) : V(0, 0, 0);
  const Vec4 u = Unit(V(-d.x * d.z, -d.y * d.z, d.x * d.x + d.y * d.y));
  const float tanHalf = std::tan(CameraEffectiveFOV(cam) * 0.5f);
  for (int32_t c = 0; c < 2; ++c) {
    const float a = ranges[c][0], b = ranges[c][1];
    cam->cascadeRange[c][0] = a;
    cam->cascadeRange[c][1] = b;
    cam->splitDepth[c] = b * cam->projection.m[10] + cam->projection.m[14];
    const Vec4 centre = Mul(Add(Add(e, Mul(d, a)), Add(e, Mul(d, b))), 0.5f);
    const Vec4 lightEye = Sub(centre, Mul(L, cam->lightBackOff));
    const bool vertical = cam->lightBackOff * (std::fabs(L.x) + std::fabs(L.y)) < 0.001f;
    const Vec4 up = vertical ? V(0, 0, 1) : V(0, 1, 0);
    Matrix44 lightView;
    Vec4 to = centre;
    MatrixLookAt(&lightView, &lightEye, &to, &up, 0.0f);
    cam->lightEye[c] = lightEye;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int32_t k = 0; k < 8; ++k) {
      const float n = (k & 4) ? b : a;
      const float sx = (k & 1) ? 1.0f : -1.0f, sy = (k & 2) ? 1.0f : -1.0f;
      Vec4 corner = Add(Add(e, Mul(d, n)), Add(Mul(s, sx * tanHalf * n * cam->aspect), Mul(u, sy * tanHalf * n)));
      const Vec4 off = Sub(corner, lightEye);
      const float dist = Len(off);
      if (dist > cam->shadowFar && dist > 0.0f) corner = Add(lightEye, Mul(off, 0.99f * cam->shadowFar / dist));
      Vec4 pr;
      Vec3Project(&pr, &corner, &lightView);
      minX = std::fmin(minX, pr.x);
      maxX = std::fmax(maxX, pr.x);
      minY = std::fmin(minY, pr.y);
      maxY = std::fmax(maxY, pr.y);
    }
    minX -= 0.01f, minY -= 0.01f, maxX += 0.01f, maxY += 0.01f;
    float w = maxX - minX, h = maxY - minY;
    if (!(w > 0.0f)) w = 1.0f;
    if (!(h > 0.0f)) h = 1.0f;
    Matrix44 proj;
    MatrixIdentity(&proj);
    proj.m[0] = 2.0f / w;
    proj.m[5] = 2.0f / h;
    proj.m[12] = -(maxX + minX) / w;
    proj.m[13] = -(maxY + minY) / h;
    cam->lightProjection[c] = proj;
    MatrixMultiply(&lightView, &cam->lightViewProj[c], &proj);
    Matrix44 bias;
    MatrixIdentity(&bias);
    bias.m[0] = 0.25f;
    bias.m[5] = -0.5f;
    bias.m[12] = c == 1 ? 0.75f : 0.25f;
    bias.m[13] = 0.5f;
    MatrixMultiply(&cam->lightViewProj[c], &cam->shadowTexture[c], &bias);
  }
}

void CameraApplyView(SceneCamera* cam, int32_t index) {
  const int32_t i = index == 1 ? 1 : 0;
  SceneShadowRecord& s = cam->shadow;
  s.lightViewProj = cam->lightViewProj[i];
  s.lightProjection = cam->lightProjection[i];
  s.texture = cam->shadowTexture[i];
  s.lightEye = cam->lightEye[i];
  s.words[0] = cam->cascadeWords[i];
  s.words[1] = cam->cascadeWords[i + 2];
}

void CameraViewAtPoint(const SceneCamera* cam, Matrix44* out, const Vec4* point, float scale) {
  const float k = scale != 0.0f && std::isfinite(scale) ? 1.0f / scale : 1.0f;
  const float d = cam->pose.distance, y = cam->pose.yaw, p = cam->pose.pitch;
  const Vec4 eye = Add(*point, V(d * std::cos(p) * std::sin(y) * k, -d * std::cos(p) * std::cos(y) * k,
                                 cam->eyeLift + d * std::sin(p) * k));
  Vec4 to = *point;
  const Vec4 up = V(0, 1, 0);
  MatrixLookAt(out, &eye, &to, &up, 0.0f);
}
