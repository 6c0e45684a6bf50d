#include "fishing/fishing_line.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_present.h"
#include "fishing/fishing_system.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/libcpu/mallocr.h"
#include "model/node.h"
#include "player/camera.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"

namespace {

CCharMgr* LineChar(SceneObject* object) {
  return object ? dynamic_cast<CCharMgr*>(static_cast<CArrangeBase*>(object)) : nullptr;
}

GameContext* DrawContext(FishingSystem* system) {
  GameContext* c = system->gameContext;
  return c && c->kernel && c->textures && c->scene ? c : nullptr;
}

FishingLineServices LineDefaults() {
  FishingLineServices s;
  s.upperBody = [](SceneObject* character, Vec4* out) {
    CCharMgr* c = LineChar(character);
    if (!c || !c->m_model) return false;
    const Matrix44* m = c->GetUpperBodyMatrix();
    if (m == &c->m_world) return false;
    *out = Vec4{m->m[12], m->m[13], m->m[14], 1.0f};
    return true;
  };
  s.cameraYaw = [](FishingSystem* system) {
    const SceneCamera* cam = SceneCameraOf(FishingScene(system));
    return cam ? CameraYaw(cam) : 0.0f;
  };
  s.nodePosition = [](CNode* node, Vec4* out) {
    if (!node) return false;
    const float* m = node->m_worldmatrix.m;
    *out = Vec4{m[12], m[13], m[14], 1.0f};
    return true;
  };
  s.setState = [](FishingSystem* system, int32_t state, int32_t value, int32_t arg) {
    if (GameContext* c = system->gameContext; c && c->kernel) SetState(c->kernel, state, value, arg);
  };
  s.drawLine = [](FishingSystem* system, int32_t texture, const FishLineVertex* vertices, int32_t count) {
    GameContext* c = DrawContext(system);
    if (!c) return;
    RenderContext* kernel = c->kernel;
    const auto bytes = static_cast<uint64_t>(count) * sizeof(FishLineVertex);
    auto* copy =
        static_cast<FishLineVertex*>(mallocr(&kernel->frame.frameData[kernel->draw.recordingRow & 1], bytes, 16));
    if (!copy) return;
    std::copy(vertices, vertices + count, copy);
    static const float kScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const float kOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const SceneCamera& cam = c->scene->sceneCamera;
    DrawTex3D(c->textures, texture, &IdentityMatrix, &cam.view, &cam.projection, copy, count, kPrimTriangleList,
              kScale, kOffset, nullptr, 0);
  };
  s.drawModel = [](FishingSystem* system, CNode* model, const Vec4& colour) {
    GameContext* c = DrawContext(system);
    if (!c) return;
    const SceneCamera& cam = c->scene->sceneCamera;
    model->Draw(&cam.view, &cam.projection, -1, &colour, nullptr, 0, 0);
  };
  return s;
}

bool HasScene(FishingSystem* system) {
  auto has = GetFishingPresentServices().hasScene;
  return has && has(system);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rows of a 3 x 3 rotation inside a 4 x 4 matrix.
void SetRotation(Matrix44* m, const float r[9]) {
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col) m->m[4 * row + col] = r[3 * row + col];
}
// out = a x b.
void Mul3(const float a[9], const float b[9], float out[9]) {
  float t[9];
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col)
      t[3 * row + col] = a[3 * row] * b[col] + a[3 * row + 1] * b[3 + col] + a[3 * row + 2] * b[6 + col];
  std::copy(t, t + 9, out);
}
void RotZ(float yaw, float r[9]) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  const float z[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
  std::copy(z, z + 9, r);
}
void RotX(float q, float r[9]) {
  const float c = std::cos(q), s = std::sin(q);
  const float x[9] = {1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c};
  std::copy(x, x + 9, r);
}
void RotY(float q, float r[9]) {
  const float c = std::cos(q), s = std::sin(q);
  const float y[9] = {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
  std::copy(y, y + 9, r);
}

// trunc(v) kept within what an int holds (0 for NaN).
int32_t TruncInt(float v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(Clamp(v, -2147483520.0f, 2147483520.0f));
}
uint8_t ByteMin255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// How far a dot at q shows against the water or ground under and over it (h scaled down near
// the surface); 0 or less hides the dot.
float SurfaceFade(FishingSystem* system, const Vec4& q, float h) {
  const FishingWorldHooks& w = GetFishingWorldHooks();
  GameScene* scene = FishingScene(system);
  uint32_t mask = 0;
  if (system->areaKind == 1 || system->areaKind == 3) mask = 1;
  else if (system->areaKind == 2 && w.cameraRayMask) mask = w.cameraRayMask(scene);
  float top = q.z + 300.0f;
  Vec4 hit{};
  if (w.verticalRay && w.verticalRay(scene, &q, 300.0f, mask, &hit)) top = hit.z - 0.1f;
  const Vec4 from{q.x, q.y, top, q.w};
  const Vec4 down{0.0f, 0.0f, -600.0f - (top - q.z), 0.0f};
  Vec4 normal{};
  if (w.rayTest && w.rayTest(scene, &from, &down, 0x204000u, &hit, &normal)) {
    const float above = hit.z - q.z;
    if (above > -0.15f) h *= Clamp(1.0f - (2.0f * above + 0.3f), 0.0f, 1.0f);
  }
  return h;
}

}  // namespace

FishingLineServices& GetFishingLineServices() {
  static FishingLineServices services = LineDefaults();
  return services;
}

void ResetFishingLineServices() { GetFishingLineServices() = LineDefaults(); }

void FishingLineReset(FishingSystem* system) {
  system->lineBuffer = nullptr;
  system->lineCount = 0;
  system->lineScale = 0.0f;
  system->linePhase = 0.0f;
  system->lureStart = system->lurePoint = system->lureVelocity = system->lureTarget = Vec4{};
  system->lureGravity = 9.8f;
  system->lureFlightTime = system->lureTime = system->lureYaw = 0.0f;
  system->lureState = kLureNone;
  system->aimPoint = Vec4{};
  system->modeTime = system->castTime = system->floatTime = 0.0f;
  system->catchAttach = nullptr;
  MatrixIdentity(&system->catchMatrix);
  for (SceneObject*& member : system->hiddenParty) member = nullptr;
  for (uint8_t& saved : system->hiddenPartySaved) saved = 0;
  system->hiddenPartyCount.store(0);
  system->hiddenPartyLock.store(0);
}

float LureFlightTime(FishingSystem* system, SceneObject* character, float distance) {
  const FishingWorldHooks& w = GetFishingWorldHooks();
  int32_t kind = -1;
  if (character && w.partyIndex && HasScene(system)) kind = w.partyIndex(character);
  FishCharaInfo info{};
  float p = 100.0f;
  if (FishCharaLookup(system, &info, kind < 0 ? 65535 : kind)) p = static_cast<float>(info.lastValue);
  // A power of 0 would give no flight time: the lure would never land.
  if (!(p > 0.0f)) p = 100.0f;
  const float share = 100.0f / p;
  return share * distance * 0.0625f * distance * (p * 0.0001f) + share * 1.25f;
}

void LureFlightSetUp(FishingSystem* system, SceneObject* character, const Vec4& start, const Vec4& target) {
  const float dx = target.x - start.x, dy = target.y - start.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  const float t = LureFlightTime(system, character, d);
  system->lureVelocity = Vec4{};
  system->lureGravity = 9.8f;
  system->lureTime = 0.0f;
  system->lureYaw = 0.0f;
  system->lureFlightTime = t;
  system->lureTarget = target;
  system->lureStart = system->lurePoint = start;
  if (d > 0.01f) {
    const float tt = std::max(t, 0.01f);
    Vec4& v = system->lureVelocity;
    v.x = dx / tt;
    v.y = dy / tt;
    v.z = (tt * 4.9f * tt + (target.z - start.z)) / tt;
    system->lureYaw = SafeAtan2(v.x, v.y) - kPi;
  }
}

float LureFlightStep(FishingSystem* system, float dt, bool absolute) {
  system->lureTime += dt;
  Vec4& v = system->lureVelocity;
  system->lureYaw = SafeAtan2(v.x, v.y) - 3.1415929f;
  Vec4& p = system->lurePoint;
  if (absolute) {
    const float t = system->lureTime;
    const Vec4& s = system->lureStart;
    p = Vec4{s.x + v.x * t, s.y + v.y * t, s.z + v.z * t - system->lureGravity * t * (t * 0.5f), s.w + v.w * t};
    return t * 0.5f;
  }
  v.z -= system->lureGravity * dt;
  p.x += v.x * dt;
  p.y += v.y * dt;
  p.z += v.z * dt;
  return p.z;
}

void FishingLureMatrix(FishingSystem* system, Matrix44* matrix, int32_t mode) {
  const Vec4& v = system->lureVelocity;
  float r[9];
  if (mode == 0) {
    RotZ(system->lureYaw, r);
    SetRotation(matrix, r);
  } else if (mode != 3) {
    if (system->lureState == kLureFlying && std::fabs(v.x) + std::fabs(v.y) > 0.001f) {
      RotZ(system->lureYaw, r);
      if (mode == 1 || mode == 2) {
        const float q = mode == 1 ? Clamp(v.z * 0.07957746f + 0.55704224f, -0.26179948f, 0.7853985f)
                                  : std::max(-std::sqrt(v.x * v.x + v.y * v.y) * 0.15915492f - 0.0872665f,
                                             -1.0471979f);
        float x[9];
        RotX(q, x);
        Mul3(x, r, r);
      }
      SetRotation(matrix, r);
    } else if (system->lureState == kLureFloating) {
      RotZ(system->lureYaw, r);
      float x[9], y[9];
      RotX(std::sin(system->floatTime * 0.1f) * 0.174533f, x);
      Mul3(x, r, r);
      RotY(std::sin(system->floatTime * 0.033333335f) * 0.0872665f, y);
      Mul3(y, r, r);
      SetRotation(matrix, r);
    }
  }
  matrix->m[12] = system->lurePoint.x;
  matrix->m[13] = system->lurePoint.y;
  matrix->m[14] = system->lurePoint.z;
  matrix->m[15] = 1.0f;
}

void FishingLinePreview(FishingSystem* system, SceneObject* character) {
  system->lineCount = 0;
  FishLineVertex* out = system->lineBuffer;
  const FishingWorldHooks& w = GetFishingWorldHooks();
  FishingActorView actor{};
  if (!out || !character || !w.actor || !w.actor(character, &actor)) return;
  const FishingLineServices& s = GetFishingLineServices();
  const Vec4 p = actor.position;
  const float cameraYaw = s.cameraYaw ? s.cameraYaw(system) : 0.0f;
  const Vec4& aim = system->aimPoint;
  float e = ReduceWholeTurns(SafeAtan2(aim.y - p.y, aim.x - p.x) - kHalfPi - cameraYaw, kTwoPi);
  while (e > kPi) e -= kTwoPi;
  while (e < -kPi) e += kTwoPi;
  const float t = e + (system->cameraSide == 2 ? 0.39269912f : -0.39269912f);
  const float phi = t + cameraYaw;
  system->linePhase += system->frameDelta * 0.006f;
  // A phase that cannot come down (not a number) starts again.
  if (!(system->linePhase == system->linePhase)) system->linePhase = 0.0f;
  system->linePhase = ReduceWholeTurns(system->linePhase, 0.1f);
  while (system->linePhase > 0.1f) system->linePhase -= 0.1f;

  Vec4 start{};
  if (!s.upperBody || !s.upperBody(character, &start)) start = Vec4{p.x, p.y, p.z + 1.0f, p.w};
  LureFlightSetUp(system, character, start, aim);
  LureFlightStep(system, 0.0f, true);
  Vec4 prev = system->lurePoint;
  LureFlightStep(system, system->linePhase, true);

  const float hx = -std::sin(phi), hy = std::cos(phi);
  for (int32_t dot = 0; dot < kFishLineDots; ++dot) {
    const Vec4 q = system->lurePoint;
    const float qx = q.x - p.x, qy = q.y - p.y, qz = q.z - p.z;
    float h = (std::min(qx * qx + qy * qy + qz * qz, 16.0f) - 4.0f) * (1.0f / 12.0f) * system->lineScale;
    if (q.z < p.z) h *= 1.0f - (q.z - p.z) * -0.022222223f;
    const float dx = q.x - prev.x, dy = q.y - prev.y, dz = q.z - prev.z;
    if (h > 0.0f) h = SurfaceFade(system, q, h);
    if (h > 0.0f) {
      const float j = SafeAtan2(dz, std::sqrt(dx * dx + dy * dy));
      const float a = (kHalfPi - j) - std::fabs(t) * j * 0.5f;
      const float pp = 0.15f * (std::cos(a) - std::sin(a));
      const float rr = 0.15f * (std::cos(a) + std::sin(a));
      const float corners[6][4] = {{pp, -rr, 0.9375f, 0.25f}, {rr, pp, 0.9375f, 0.0f},  {-rr, -pp, 1.0f, 0.25f},
                                   {rr, pp, 0.9375f, 0.0f},   {-pp, rr, 1.0f, 0.0f},   {-rr, -pp, 1.0f, 0.25f}};
      const float scale = h < 1.0f ? h : 1.0f;
      int32_t rgb[3] = {255, 255, 0};
      if (h < 1.0f) {
        const int32_t whiten = TruncInt(h * 255.0f - 255.0f);
        for (int32_t& c : rgb) c = std::min(c - whiten, 255);
      }
      rgb[1] = std::max(rgb[1] - TruncInt(std::min(system->lureTime * 2.0f / 3.0f, 0.75f) * 255.0f), 0);
      FishLineVertex* v = out + system->lineCount;
      for (int32_t k = 0; k < 6; ++k) {
        const float ox = corners[k][0] * scale, oz = corners[k][1] * scale;
        v[k] = FishLineVertex{corners[k][2], corners[k][3], ByteMin255(rgb[0]), ByteMin255(rgb[1]),
                              ByteMin255(rgb[2]), 255, q.x + ox * hx, q.y + ox * hy, q.z + oz};
      }
      system->lineCount += 6;
    }
    prev = q;
    LureFlightStep(system, 0.1f, true);
  }
  // The farthest dot first.
  const int32_t n = system->lineCount / 6;
  for (int32_t i = 0; i < n / 2; ++i) std::swap_ranges(out + 6 * i, out + 6 * i + 6, out + 6 * (n - 1 - i));
}

void FishingLineDraw(FishingSystem* system) {
  if (!system->lineBuffer || system->lineCount <= 0 || !HasScene(system)) return;
  const FishingLineServices& s = GetFishingLineServices();
  auto state = [&](int32_t n, int32_t value, int32_t arg) {
    if (s.setState) s.setState(system, n, value, arg);
  };
  state(6, 1, 0);
  state(2, 1, 128);
  state(9, 1, 0);
  state(5, 1, 0);
  if (s.drawLine) s.drawLine(system, system->uiTexture, system->lineBuffer, std::min(system->lineCount, kFishLineVertices));
  state(2, 1, 16);
  state(6, 0, 0);
  state(0, 0, 0);
}

void FishingDraw3D(FishingSystem* system) {
  const int32_t fishing = system->fishingState.load(std::memory_order_relaxed);
  if (fishing < 2 || fishing > 20) return;
  const FishingLineServices& s = GetFishingLineServices();
  if (s.setState) {
    s.setState(system, 0, 0, 0);
    s.setState(system, 6, 0, 0);
    s.setState(system, 9, 1, 0);
    s.setState(system, 5, 1, 0);
    s.setState(system, 8, 0, 0);
  }
  FishingLineDraw(system);
  CatchHolder& rod = system->rod;
  // The held catch hangs from the attach node, turned with the lure.
  Vec4 at{};
  if (rod.matrixSource == &system->catchMatrix && system->catchAttach && s.nodePosition &&
      s.nodePosition(system->catchAttach, &at)) {
    float r[9];
    RotZ(system->lureYaw, r);
    MatrixIdentity(&system->catchMatrix);
    SetRotation(&system->catchMatrix, r);
    system->catchMatrix.m[12] = at.x;
    system->catchMatrix.m[13] = at.y;
    system->catchMatrix.m[14] = at.z;
  }
  CatchHolderStep(&rod, system->frameDelta);
  if (rod.model && rod.visible && rod.alpha * rod.color[3] > 0.0f && s.drawModel) {
    const Vec4 colour{rod.color[0], rod.color[1], rod.color[2], rod.color[3] * rod.alpha};
    s.drawModel(system, rod.model, colour);
  }
}
