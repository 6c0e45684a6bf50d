#include "game/env_efx.h"

#include <cmath>
#include <cstring>
#include <new>

#include "effect/effect_area.h"
#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "render/kernel/atode.h"

namespace {

constexpr float kCameraYawBase = 3.1415929f;

TCMemMgr& Pool() { return GamePool(kPoolEnvEfx); }

// Rotation about z by a with the translation p (rows for row vectors).
void TurnedAbout(Matrix44* m, float a, const Vec4& p, const Vec4& offset) {
  const float c = std::cos(a), s = std::sin(a);
  *m = IdentityMatrix;
  m->m[0] = c;
  m->m[1] = -s;
  m->m[4] = s;
  m->m[5] = c;
  m->m[12] = p.x + offset.x * c + offset.y * s;
  m->m[13] = p.y - offset.x * s + offset.y * c;
  m->m[14] = p.z + offset.z;
}

// The spawn matrix by the mode; answers whether the mode takes part in the range test.
bool FollowMode(CEnvEfx* e, GameScene* scene) {
  const EnvEfxHooks& hooks = GetEnvEfxHooks();
  switch (e->mode) {
    case kEnvEfxFixed:
    case kEnvEfxRanged:
      e->spawn = IdentityMatrix;
      e->spawn.m[12] = e->offset.x;
      e->spawn.m[13] = e->offset.y;
      e->spawn.m[14] = e->offset.z;
      return e->mode == kEnvEfxRanged;
    case kEnvEfxNode: {
      Vec4 at{0.0f, 0.0f, 0.0f, 0.0f};
      e->spawn = IdentityMatrix;
      if (e->node) {
        e->spawn = e->node->m_worldmatrix;
        at = Vec4{e->spawn.m[12], e->spawn.m[13], e->spawn.m[14], 0.0f};
      }
      e->spawn.m[12] = at.x + e->offset.x;
      e->spawn.m[13] = at.y + e->offset.y;
      e->spawn.m[14] = at.z + e->offset.z;
      e->spawn.m[15] = 1.0f;
      return true;
    }
    case kEnvEfxControlled:
    case kEnvEfxCamera: {
      Vec4 at{0.0f, 0.0f, 0.0f, 0.0f};
      float yaw = 0.0f;
      auto source = e->mode == kEnvEfxControlled ? hooks.controlled : hooks.camera;
      float a = 0.0f;
      if (source && scene && source(scene, &at, &yaw)) {
        a = e->mode == kEnvEfxControlled ? yaw : kCameraYawBase - yaw;
      } else {
        at = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
      }
      TurnedAbout(&e->spawn, a, at, e->offset);
      return true;
    }
    default:
      return true;
  }
}

void Step(CEnvEfx* e, GameScene* scene, float step, const Vec4& viewer, const float* timeCell) {
  const bool ranged = FollowMode(e, scene);
  e->timer += step;
  if (!(e->timer > e->interval)) return;
  const float dx = viewer.x - e->spawn.m[12], dy = viewer.y - e->spawn.m[13], dz = viewer.z - e->spawn.m[14];
  const bool outOfRange = ranged && !(dx * dx + dy * dy + dz * dz < e->radiusSquared);
  int32_t starts = 0;
  while (e->timer > e->interval) {
    if (!e->playing || outOfRange) {
      e->timer = e->interval;
      e->active = 0;
      return;
    }
    if (starts == kEnvEfxMaxStartsPerUpdate) {
      // Drop the backlog: the next update starts it once more, no flood builds up.
      e->timer = e->interval;
      return;
    }
    e->active = 1;
    e->timer -= e->interval;
    if (e->dataHandle == 0) e->dataHandle = ResolveEffectSet("SYSTEM", e->effectId, nullptr);
    SpawnEffectAt(0, e->dataHandle, e->effectId, nullptr, nullptr, nullptr, &e->spawn, e, nullptr, nullptr, nullptr,
                  timeCell, nullptr, e->scale, e->timeScale);
    ++starts;
  }
}

}  // namespace

EnvEfxHooks& GetEnvEfxHooks() { return GetGameArea().envEfxHooks; }

CEnvEfx::CEnvEfx() : spawn(IdentityMatrix), offset{}, ownerVector{} {}

CEnvEfx::~CEnvEfx() {
  // The started effects follow our spawn matrix: they let go of it on the effect system's next
  // update, before any of them is stepped again. The matrix itself is named too, so the effects
  // drop it even when no game hook answers for the reference to us (no scene runs).
  CPyrelManager* manager = GetEffectArea().manager;
  EffectBridge::DetachObject(manager, &spawn);
  EffectBridge::DetachObject(manager, this);
}

CEnvEfx* CEnvEfx::Create(int32_t effectId, int32_t mode, int32_t group, bool playing, float interval,
                         const float* offset, float radius, float scale, float timeScale, CNode* node) {
  void* block = MemCalloc(1, sizeof(CEnvEfx));
  if (!block) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return nullptr;
  }
  auto* e = new (block) CEnvEfx();
  if (!TCMemMgr::Add(&Pool(), e)) return nullptr;  // refused: the pool destroyed it (logged)
  e->dataHandle = ResolveEffectSet("SYSTEM", effectId, nullptr);
  e->effectId = effectId;
  e->group = group;
  e->mode = mode;
  e->playing = playing ? 1 : 0;
  if (offset) e->offset = Vec4{offset[0], offset[1], offset[2], offset[3]};
  e->node = node;
  e->scale = scale;
  e->timeScale = timeScale;
  // An interval of 0 or below would never let the timer fall back under it.
  e->interval = interval >= 1.0f ? interval : 1.0f;
  e->timer = e->interval;
  e->radiusSquared = radius * radius;
  return e;
}

void CEnvEfx::Destroy(CEnvEfx* efx) {
  if (!efx) return;
  TCMemMgr::Unlink(&Pool(), efx);
  efx->~CEnvEfx();
  // Freed once the frames that may still step its effects are done; the detach queued by the
  // destructor runs at the next effect update, before that.
  if (GetAtodeRecord())
    SetAtode(kAtodeMemory, efx, 1);
  else
    MemFree(efx);  // no frames run, so no effect can still read it
}

void UpdateEnvEffects(GameScene* scene, float step, const Vec4& viewer, const float* timeCell) {
  TCMemMgr& pool = Pool();
  for (int32_t i = pool.items ? pool.count - 1 : -1; i >= 0; --i) {
    auto* e = static_cast<CEnvEfx*>(pool.items[i]);
    if (e && (e->playing || e->active)) Step(e, scene, step, viewer, timeCell);
  }
}

void UpdateSceneEnvEffects(GameScene* scene) {
  if (!scene) return;
  Vec4 viewer{0.0f, 0.0f, 0.0f, 0.0f};
  float yaw = 0.0f;
  if (auto camera = GetEnvEfxHooks().camera) camera(scene, &viewer, &yaw);
  UpdateEnvEffects(scene, scene->worldStep, viewer, &scene->worldStep);
}

void SetEnvEfxPlaying(int32_t group, bool play) {
  TCMemMgr& pool = Pool();
  for (int32_t j = 0; pool.items && j < pool.count; ++j) {
    auto* efx = static_cast<CEnvEfx*>(pool.items[j]);
    if (efx && efx->group == group) efx->playing = play ? 1 : 0;
  }
}

void DestroyAllEnvEffects() {
  TCMemMgr& pool = Pool();
  while (pool.items && pool.count > 0) CEnvEfx::Destroy(static_cast<CEnvEfx*>(pool.items[pool.count - 1]));
}

int32_t EnvEfxCount() { return Pool().items ? Pool().count : 0; }
