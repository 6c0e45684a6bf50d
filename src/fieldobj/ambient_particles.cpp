#include "fieldobj/ambient_particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "chara/map_query.h"
#include "field/field_area.h"
#include "field/particles3d.h"
#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_tick_hooks.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "render/draw2d/prim_batch.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr float kParticleDegrees = 0.0174533f;

struct KindLife {
  float life, fadeInEnd, fadeOutStart;
};
// Kinds 1 to 4: rain, snow, spores, splash rings.
constexpr KindLife kLives[kAmbientKinds] = {{0, 0, 0}, {15, 3, 12}, {90, 10, 80}, {90, 10, 80}, {20, 1, 10}};

AmbientField& Field() { return GetFieldObjArea().ambient; }
TCMemMgr& ParticlePool() { return GamePool(kPoolPSystem); }
int32_t Count() { return ParticlePool().items ? ParticlePool().count : 0; }
AmbientParticle* At(int32_t i) { return static_cast<AmbientParticle*>(ParticlePool().items[i]); }

float R() { return RandomUnitFloat(); }

// The block as the field keeps it: spins in radians, the stop flag cleared.
void Store(float* out, const float* in) {
  std::memcpy(out, in, sizeof(float) * kAmbientParamCount);
  out[kAmbSpinRange] *= kParticleDegrees;
  out[kAmbSpinRate] *= kParticleDegrees;
  out[kAmbStop] = 0.0f;
}

Vec4 V(const float* p, int32_t i) { return Vec4{p[i], p[i + 1], p[i + 2], p[i + 3]}; }

void Normalise(Vec4* v) {
  const float l = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (l > 0.0f) v->x /= l, v->y /= l, v->z /= l;
}

// v turned about the unit axis by the angle (Rodrigues).
Vec4 Turn(const Vec4& v, const Vec4& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float d = axis.x * v.x + axis.y * v.y + axis.z * v.z;
  const Vec4 x{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x, 0.0f};
  return Vec4{v.x * c + x.x * s + axis.x * d * (1 - c), v.y * c + x.y * s + axis.y * d * (1 - c),
              v.z * c + x.z * s + axis.z * d * (1 - c), 0.0f};
}

void RemoveAt(int32_t i) { TCMemMgr::Remove(&ParticlePool(), At(i)); }

// The camera-facing unit square: right and up of the view, corners in texture order.
void BuildTemplates(AmbientField& f) {
  const Vec4& n = f.viewAxis;
  const float yaw = SafeAtan2(n.x, n.y);
  const float pitch = SafeAtan2(n.z, std::sqrt(n.x * n.x + n.y * n.y));
  const Vec4 right{std::cos(yaw), -std::sin(yaw), 0.0f, 0.0f};
  // Up: the view's vertical, tilted back by the pitch.
  const Vec4 up{-std::sin(pitch) * std::sin(yaw), -std::sin(pitch) * std::cos(yaw), std::cos(pitch), 0.0f};
  const float sx[4] = {-1, 1, -1, 1}, sy[4] = {1, 1, -1, -1};
  for (int32_t i = 0; i < 4; ++i)
    f.corners[i] = Vec4{right.x * sx[i] + up.x * sy[i], right.y * sx[i] + up.y * sy[i], right.z * sx[i] + up.z * sy[i],
                        0.0f};
}

void StepParticle(AmbientField& f, AmbientParticle* p, float dt) {
  const float before = p->age;
  p->age = std::min(p->age + dt, p->life);
  const float g = p->age - before;
  if (p->position.x < -50000.0f) return;
  const float* v = f.params;
  p->spinAngle += v[kAmbSpinRate] * g;
  if (p->kind >= 1 && p->kind <= 3) {
    Vec4& w = p->wander;
    w.x += (R() - 0.5f) * v[kAmbWander] * 0.001f * g;
    w.y += (R() - 0.5f) * v[kAmbWander + 1] * 0.001f * g;
    w.z += (R() - 0.5f) * v[kAmbWander + 2] * 0.001f * g;
    w.w += -0.5f * v[kAmbWander + 3] * 0.001f * g;
    p->velocity.x += (v[kAmbAccel] + w.x) * g;
    p->velocity.y += (v[kAmbAccel + 1] + w.y) * g;
    p->velocity.z += (v[kAmbAccel + 2] + w.z) * g;
    p->velocity.w += (v[kAmbAccel + 3] + w.w) * g;
    p->position.x += p->velocity.x * g;
    p->position.y += p->velocity.y * g;
    p->position.z += p->velocity.z * g;
  }
  float a = 1.0f;
  if (p->age < p->fadeInEnd) a = p->age / p->fadeInEnd;
  else if (p->age > p->fadeOutStart) a = (p->life - p->age) / (p->life - p->fadeOutStart);
  a = std::clamp(a, 0.0f, 1.0f);
  Vec4 c[4];
  if (p->kind == 4) {
    const float scale = p->age / p->life * 0.25f;
    const float sx[4] = {-1, -1, 1, 1}, sy[4] = {-1, 1, -1, 1};
    const Vec4 axis{p->wander.x, p->wander.y, p->wander.z, 0.0f};
    for (int32_t i = 0; i < 4; ++i) {
      c[i] = Turn(Vec4{sx[i], sy[i], 0.0f, 0.0f}, axis, p->wander.w);
      c[i].x *= scale, c[i].y *= scale, c[i].z *= scale;
    }
  } else {
    for (int32_t i = 0; i < 4; ++i) {
      c[i] = p->kind == 1 ? f.corners[i] : Turn(f.corners[i], f.viewAxis, p->spinAngle);
      c[i].x *= v[kAmbSize], c[i].y *= v[kAmbSize], c[i].z *= v[kAmbSize];
    }
    const float mean = (c[0].z + c[1].z + c[2].z + c[3].z) * 0.25f;
    for (Vec4& k : c) {
      const float offset = (k.z - mean) * v[kAmbStretch];
      k.z = mean + offset;
      // The streak leans with the fall.
      if (p->kind == 1) k.x -= p->velocity.x * offset, k.y -= p->velocity.y * offset;
    }
  }
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const uint32_t rgba = 0x00FFFFFFu | (static_cast<uint32_t>(a * 255.0f) << 24);
  for (int32_t i = 0; i < 4; ++i)
    p->vertices[i] = AmbientVertex{uv[i][0], uv[i][1], rgba, c[i].x + p->position.x, c[i].y + p->position.y,
                                   c[i].z + p->position.z};
}

}  // namespace

void StopAmbientParticles() {
  AmbientField& f = Field();
  f.kind = 0;
  f.accumulator = 0.0f;
  f.elapsed = f.duration = 0.0f;
  std::vector<AmbientVertex>().swap(f.buffer);
  std::fill(std::begin(f.counts), std::end(f.counts), 0);
  std::fill(std::begin(f.firsts), std::end(f.firsts), 0);
  for (int32_t i = Count() - 1; i >= 0; --i) RemoveAt(i);
}

void SetAmbientParticles(int32_t kind, const float* params) {
  if (kind == 0 || !params) {
    StopAmbientParticles();
    return;
  }
  if (kind < 1 || kind >= kAmbientKinds) return;
  StopAmbientParticles();
  AmbientField& f = Field();
  Store(f.params, params);
  f.params[kAmbInterval] = std::max(f.params[kAmbInterval], 0.3f);
  const float interval = f.params[kAmbInterval];
  size_t capacity = static_cast<size_t>(kLives[kind].life / interval) * 6 + 6;
  if (kind == 1) capacity += 18 * (1 + static_cast<size_t>(20.0f / interval));
  f.buffer.assign(capacity, AmbientVertex{});
  const float sx[4] = {-1, 1, -1, 1}, sy[4] = {1, 1, -1, -1};
  for (int32_t i = 0; i < 4; ++i) f.corners[i] = Vec4{sx[i], 0.0f, sy[i], 0.0f};
  f.kind = kind;
}

void ChangeAmbientParticles(int32_t frames, const float* params) {
  if (!params) return;
  AmbientField& f = Field();
  if (frames <= 0) {
    Store(f.params, params);
    f.elapsed = f.duration = 0.0f;
    return;
  }
  std::memcpy(f.from, f.params, sizeof f.from);
  Store(f.to, params);
  f.elapsed = 0.0f;
  f.duration = static_cast<float>(std::max(frames, 1));
}

int32_t GetAmbientParticleParams(float* current, float* target) {
  const AmbientField& f = Field();
  if (current) std::memcpy(current, f.params, sizeof f.params);
  if (f.duration > 0.0f) {
    if (target) std::memcpy(target, f.to, sizeof f.to);
    return RoundAddHalfTrunc(f.duration - f.elapsed);
  }
  if (target) std::memcpy(target, f.params, sizeof f.params);
  return 0;
}

void FadeOutAmbientParticles(int32_t frames) {
  if (frames <= 0) {
    StopAmbientParticles();
    return;
  }
  AmbientField& f = Field();
  std::memcpy(f.from, f.params, sizeof f.from);
  std::memcpy(f.to, f.params, sizeof f.to);
  f.to[kAmbInterval] *= 60.0f;
  f.to[kAmbStop] = 1.0f;
  f.elapsed = 0.0f;
  f.duration = static_cast<float>(std::max(frames, 1));
}

void EmitAmbientParticle(GameScene* scene, const Vec4& lookAt, const Vec4& eye, int32_t kind) {
  if (kind < 1 || kind >= kAmbientKinds || Count() >= kAmbientParticleCapacity || !ParticlePool().items) return;
  void* block = MemCalloc(1, sizeof(AmbientParticle));
  AmbientParticle* p = block ? new (block) AmbientParticle() : nullptr;
  if (!TCMemMgr::Add(&ParticlePool(), p)) return;
  const AmbientField& f = Field();
  const float* v = f.params;
  p->kind = kind;
  p->life = kLives[kind].life, p->fadeInEnd = kLives[kind].fadeInEnd, p->fadeOutStart = kLives[kind].fadeOutStart;
  p->spin = (R() - 0.5f) * v[kAmbSpinRange];
  p->spinAngle = p->spin;
  p->velocity = Vec4{v[kAmbVelocity] + (R() - 0.5f) * v[kAmbSpread], v[kAmbVelocity + 1] + (R() - 0.5f) * v[kAmbSpread + 1],
                     v[kAmbVelocity + 2] + (R() - 0.5f) * v[kAmbSpread + 2], 0.0f};
  // The emission centre lies 19.5 beyond the look-at point seen from the camera, mostly level.
  const Vec4 d{lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z, 0.0f};
  float n = std::sqrt(d.x * d.x + d.y * d.y + 0.01f * d.z * d.z);
  if (!(n > 0.0f)) n = 1.0f;
  const Vec4 m{lookAt.x + 19.5f * d.x / n, lookAt.y + 19.5f * d.y / n, lookAt.z + 19.5f * 0.1f * d.z / n,
               lookAt.w + 19.5f * (lookAt.w - eye.w)};
  const float radius = 30.0f * R(), h = 2.0f * kPi * R(), height = 15.0f * R();
  const Vec4 point{m.x - radius * std::sin(h), m.y + radius * std::cos(h), m.z + height, m.w};
  if (kind <= 3) {
    // Moved back along the motion so that the particle passes the point in mid-life.
    const float half = (p->fadeOutStart - p->fadeInEnd) / 2.0f;
    const Vec4 a = V(v, kAmbAccel);
    const float back = half + 1.0f, drift = (half + 0.01f) * half / 2.0f;
    p->position = Vec4{point.x - back * p->velocity.x - drift * a.x, point.y - back * p->velocity.y - drift * a.y,
                       point.z - back * p->velocity.z - drift * a.z, point.w};
    if (kind == 1)
      for (int32_t i = 0; i < 3; ++i) EmitAmbientParticle(scene, lookAt, eye, 4);
    return;
  }
  Vec4 dir = p->velocity;
  Normalise(&dir);
  const Vec4 move{dir.x * 30.0f, dir.y * 30.0f, dir.z * 30.0f, 0.0f};
  Vec4 hit{}, normal{};
  if (MapRayTest(scene, nullptr, &point, &move, &hit, &normal, kMapAttrFloor | kMapAttrCT, nullptr) != 0) {
    p->position = Vec4{hit.x + 0.1f * normal.x, hit.y + 0.1f * normal.y, hit.z + 0.1f * normal.z, point.w};
    Vec4 axis{normal.y, -normal.x, 0.0f, 0.0f};
    Normalise(&axis);
    p->wander = Vec4{axis.x, axis.y, axis.z, std::acos(std::clamp(normal.z, -1.0f, 1.0f))};
  } else {
    p->position = Vec4{kAmbientNoGroundX, 0.0f, 0.0f, 0.0f};
    p->age = p->life = 1.0f;
  }
}

void UpdateAmbientParticles(GameScene* scene, float dt, const Vec4& eye, const Vec4& target) {
  AmbientField& f = Field();
  if (f.duration > 0.0f) {
    f.elapsed += dt;
    if (f.elapsed <= f.duration) {
      const float t = f.elapsed / f.duration;
      for (int32_t i = 0; i <= kAmbSpinRate; ++i) f.params[i] = f.from[i] * (1.0f - t) + f.to[i] * t;
    } else {
      std::memcpy(f.params, f.to, sizeof f.params);
      f.elapsed = f.duration = 0.0f;
      if (f.to[kAmbStop] != 0.0f) {
        StopAmbientParticles();
        return;
      }
    }
  }
  const float interval = f.params[kAmbInterval];
  if (f.kind != 0 && interval > 0.0f) {
    f.accumulator += dt;
    while (f.accumulator > 0.0f) {
      const float q = f.accumulator / interval;
      if (!(static_cast<float>(hal::CrtRand() % 1000) < q * q * 1000.0f)) break;
      EmitAmbientParticle(scene, target, eye, f.kind);
      f.accumulator -= interval;
    }
  }
  if (f.kind == 0 || Count() == 0) return;
  const size_t wanted = static_cast<size_t>(Count()) * 6;
  if (f.buffer.size() < wanted) f.buffer.resize(wanted);
  std::fill(std::begin(f.counts), std::end(f.counts), 0);
  f.viewAxis = Vec4{eye.x - target.x, eye.y - target.y, eye.z - target.z, 0.0f};
  Normalise(&f.viewAxis);
  BuildTemplates(f);
  for (int32_t i = 0; i < Count(); ++i) StepParticle(f, At(i), dt);
}

void RemoveExpiredParticles() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (At(i)->age >= At(i)->life) RemoveAt(i);
}

void BatchAmbientParticles() {
  AmbientField& f = Field();
  const size_t wanted = static_cast<size_t>(Count()) * 6;
  if (f.buffer.size() < wanted) f.buffer.resize(wanted);
  int32_t used = 0;
  static constexpr int32_t kOrder[6] = {0, 1, 2, 2, 1, 3};
  for (int32_t kind = 0; kind < kAmbientKinds; ++kind) {
    f.firsts[kind] = used;
    f.counts[kind] = 0;
    for (int32_t i = 0; i < Count(); ++i) {
      const AmbientParticle* p = At(i);
      if (p->kind != kind || p->age >= p->life) continue;
      for (int32_t k : kOrder) f.buffer[static_cast<size_t>(used++)] = p->vertices[k];
      f.counts[kind] += 6;
    }
  }
}

void DrawAmbientParticles(GameScene* scene) {
  AmbientField& f = Field();
  if (f.kind == 0 || !scene || !scene->context || !scene->context->textures) return;
  GameContext* c = scene->context;
  RenderContext* kernel = c->kernel;
  const int32_t* textures = GetFieldObjArea().weatherTextures;
  const SceneCamera& cam = scene->sceneCamera;
  bool drew = false;
  for (int32_t kind = 1; kind < kAmbientKinds; ++kind) {
    const int32_t texture = textures[kind - 1];
    if (f.counts[kind] <= 0 || texture < 0 || texture >= TexSlotCount) continue;
    SetState(kernel, 9, 1, 0);
    SetState(kernel, 5, 0, 0);
    SetState(kernel, 7, 1, 0);
    Draw3DBuffCustom(kernel, &c->textures->records[texture], &IdentityMatrix, &cam.view, &cam.projection,
                     f.buffer.data() + f.firsts[kind], static_cast<int32_t>(sizeof(AmbientVertex)), f.counts[kind],
                     kPrimTriangleList, nullptr, nullptr, nullptr, 0);
    drew = true;
  }
  if (!drew) return;
  SetState(kernel, 7, 1, 0);
  SetState(kernel, 5, 1, 0);
  SetState(kernel, 9, 1, 0);
}

int32_t AmbientParticleCount() { return Count(); }
AmbientParticle* AmbientParticleAt(int32_t index) { return index >= 0 && index < Count() ? At(index) : nullptr; }

void AmbientParticlesInstall() {
  static_assert(sizeof(Particle3DParams) == sizeof(float) * kAmbientParamCount, "the commands' block");
  Particle3DHooks& h = GetFieldArea().particles3D;
  h.start = [](int32_t kind, const Particle3DParams* p) {
    float block[kAmbientParamCount];
    if (p) std::memcpy(block, p, sizeof block);
    SetAmbientParticles(kind, p ? block : nullptr);
  };
  h.fade = [](int32_t frames, const Particle3DParams* p) {
    float block[kAmbientParamCount];
    if (!p) return;
    std::memcpy(block, p, sizeof block);
    ChangeAmbientParticles(frames, block);
  };
  h.read = [](Particle3DParams* present, Particle3DParams* target) {
    float now[kAmbientParamCount], next[kAmbientParamCount];
    const int32_t left = GetAmbientParticleParams(now, next);
    if (present) std::memcpy(present, now, sizeof now);
    if (target) std::memcpy(target, next, sizeof next);
    return left;
  };
  h.stop = FadeOutAmbientParticles;
  GetSceneTickHooks().steps[kTickUpdateAmbientParticles] = [](GameScene* scene, float step) {
    if (!scene) return;
    UpdateAmbientParticles(scene, step, scene->sceneCamera.eye, scene->sceneCamera.target);
    RemoveExpiredParticles();
    BatchAmbientParticles();
  };
}
