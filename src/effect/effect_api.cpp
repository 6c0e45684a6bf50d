#include "game/effect_api.h"

#include "game/game_area.h"

namespace {
const EffectApi& Api() { return GetGameArea().effectApi; }
}  // namespace

namespace EffectBridge {

CPyrelManager* Create() { return Api().create ? Api().create() : nullptr; }

void Destroy(CPyrelManager* manager) {
  if (Api().destroy && manager) Api().destroy(manager);
}

void Init(CPyrelManager* manager, RenderContext* kernel, CTexMgr* textures) {
  if (Api().init && manager) Api().init(manager, kernel, textures);
}

void Shutdown(CPyrelManager* manager) {
  if (Api().shutdown && manager) Api().shutdown(manager);
}

bool Update(CPyrelManager* manager, int32_t mode, float frameTime, const Matrix44* view, const Matrix44* projection,
            uint8_t normalFrame, uint8_t resetStatistics, uint8_t drawList) {
  if (Api().update && manager)
    return Api().update(manager, mode, frameTime, view, projection, normalFrame, resetStatistics, drawList);
  return false;
}

void Sync(CPyrelManager* manager) {
  if (Api().sync && manager) Api().sync(manager);
}

bool HasGroup0Cue(CPyrelManager* manager) { return Api().hasGroup0Cue && manager && Api().hasGroup0Cue(manager); }

int32_t GetEffectState(CPyrelManager* manager, EffectHandle handle, EffectState* out) {
  return Api().getEffectState && manager ? Api().getEffectState(manager, handle, out) : 0;
}

bool IsEffectAlive(CPyrelManager* manager, EffectHandle handle) {
  EffectState state;
  return GetEffectState(manager, handle, &state) != 0;
}

EffectDataHandle LoadEffectFile(CPyrelManager*, const char*) { return 0; }
bool ReleaseEffectFile(CPyrelManager*, EffectDataHandle, bool) { return false; }
EffectDataHandle FindEffectFile(CPyrelManager*, const char*) { return 0; }

EffectHandle PlayEffect(CPyrelManager*, int32_t, EffectDataHandle, uint32_t, const Vec4*, const Matrix44*,
                        const Matrix44*, const Matrix44*, const uint8_t*, const float*, void*, uint8_t, float, uint64_t,
                        float) {
  return 0;
}

EffectHandle PlayEffect2D(CPyrelManager*, int32_t, EffectDataHandle, uint32_t, float, float, float, float, float,
                          float) {
  return 0;
}

void StopEffectId(CPyrelManager*, int32_t, EffectDataHandle, uint32_t, bool, void*) {}
void StopEffect(CPyrelManager*, EffectHandle, bool) {}
void StopOwnerEffects(CPyrelManager*, int32_t, void*, bool) {}
void DetachObject(CPyrelManager*, void*) {}
void RestartGroup0(CPyrelManager*) {}

}  // namespace EffectBridge

EffectDataHandle ResolveEffectSet(const char*, int32_t, void*) { return 0; }

EffectHandle SpawnEffectAt(GameContext*, int32_t, EffectDataHandle, int32_t, const Vec4*, const Vec4*, const Vec4*,
                           const Matrix44*, void*, const Matrix44*, void*, void*, const float*, void*, float, float) {
  return 0;
}

EffectHandle SpawnEffectAtSystem(GameContext*, int32_t, int32_t, const Vec4*, const Vec4*, const Vec4*,
                                 const Matrix44*, void*, const Matrix44*, void*, void*, const float*, void*, float,
                                 float) {
  return 0;
}

EffectHandle SpawnAttackEffect(GameContext*, const AttackEffectDesc*, const float*, float, float, const uint8_t*,
                               uint64_t) {
  return 0;
}
