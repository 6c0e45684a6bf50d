#include "effect/effect_api.h"

#include <cstring>

#include "effect/effect_area.h"
#include "effect/pyrel_manager.h"

namespace EffectBridge {

bool IsEffectAlive(CPyrelManager* manager, EffectHandle handle) {
  EffectState state;
  return GetEffectState(manager, handle, &state) != 0;
}

EffectHandle PlayEffect(CPyrelManager*, int32_t, EffectDataHandle, uint32_t, const Vec4*, const Matrix44*,
                        const Matrix44*, const Matrix44*, const uint8_t*, const float*, void*, uint8_t, float, uint64_t,
                        float) {
  return 0;
}

EffectHandle PlayRequest(CPyrelManager* manager, int32_t group, const EffectPlayDesc& desc) {
  EffectRequest r{};
  r.kind = kEffectRequestPlay;
  r.mode = group;
  r.dataHandle = desc.dataHandle;
  r.effectId = static_cast<int32_t>(desc.effectId);
  r.owner = desc.owner;
  r.play = desc;
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer;
  if (!GetEffectArea().bridgeOn || !manager) return 0;
  PyrelPlayParams p;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  std::memcpy(p.params, desc.params, sizeof p.params);
  p.dataHandle = desc.dataHandle;
  p.effectId = desc.effectId;
  p.userValue = desc.userValue;
  p.owner = desc.owner;
  p.matrixA = desc.matrixA;
  p.matrixB = desc.matrixB;
  p.timeScale = desc.timeScale;
  p.timeSource = desc.timeSource ? desc.timeSource : manager->defaultTimeSource;
  p.world = desc.world;
  p.secondFlag = desc.secondFlag;
  return PyrelPlayEffect(manager, group == 1 ? 1 : 0, &p);
}

EffectHandle PlayEffect2D(CPyrelManager*, int32_t mode, EffectDataHandle dataHandle, uint32_t effectId, float x,
                          float y, float angle, float scale, float timeScale, float xScale) {
  EffectRequest r{};
  r.kind = kEffectRequestPlay2D;
  r.mode = mode;
  r.dataHandle = dataHandle;
  r.effectId = static_cast<int32_t>(effectId);
  const float screen[6] = {x, y, angle, scale, timeScale, xScale};
  std::memcpy(r.screen, screen, sizeof r.screen);
  uint64_t answer = 0;
  return EffectRequestRecorded(r, &answer) ? answer : 0;
}

void StopEffectId(CPyrelManager*, int32_t mode, EffectDataHandle dataHandle, uint32_t effectId, bool immediate,
                  void* owner) {
  EffectRequest r{};
  r.kind = kEffectRequestStopId;
  r.mode = mode;
  r.dataHandle = dataHandle;
  r.effectId = static_cast<int32_t>(effectId);
  r.immediate = immediate;
  r.owner = owner;
  uint64_t unused = 0;
  EffectRequestRecorded(r, &unused);
}
void StopEffect(CPyrelManager*, EffectHandle, bool) {}
void StopGroup(CPyrelManager* manager, int32_t group, bool immediate) {
  EffectRequest r{};
  r.kind = kEffectRequestStopGroup;
  r.mode = group;
  r.immediate = immediate;
  uint64_t unused = 0;
  if (EffectRequestRecorded(r, &unused)) return;
  if (GetEffectArea().bridgeOn && manager) PyrelStopGroup(manager, group, 0);
}
void StopOwnerEffects(CPyrelManager*, int32_t mode, void* owner, bool immediate) {
  EffectRequest r{};
  r.kind = kEffectRequestStopOwner;
  r.mode = mode;
  r.owner = owner;
  r.immediate = immediate;
  uint64_t unused = 0;
  EffectRequestRecorded(r, &unused);
}
void DetachObject(CPyrelManager* manager, void* object) {
  if (!object) return;
  EffectRequest r{};
  r.kind = kEffectRequestDetach;
  r.owner = object;
  uint64_t unused = 0;
  if (EffectRequestRecorded(r, &unused)) return;
  // The instances let go of it on the next update, before any of them is stepped again.
  if (manager) PyrelDetachObject(manager, object);
}
void RestartGroup0(CPyrelManager*) {}

}  // namespace EffectBridge

EffectDataHandle ResolveEffectSet(const char* name, int32_t effectId, void* object) {
  EffectRequest r{};
  r.kind = kEffectRequestResolveSet;
  if (name) std::strncpy(r.name, name, sizeof r.name - 1);
  r.effectId = effectId;
  r.owner = object;
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer;
  const auto resolve = GetEffectArea().game.resolveSet;
  return resolve ? resolve(name, effectId, object) : 0;
}

EffectHandle SpawnEffectAt(int32_t unused, EffectDataHandle dataHandle, int32_t effectId, const Vec4* position,
                           const Vec4* angles, const Vec4* scale, const Matrix44* matrixA, void* target1,
                           const Matrix44* matrixB, void* target2, void* ownerCharacter, const float* timeSource,
                           void* ownerObject, float uniformScale, float timeScale) {
  EffectRequest r{};
  r.kind = kEffectRequestSpawnAt;
  r.dataHandle = dataHandle;
  r.effectId = effectId;
  r.owner = ownerObject;
  r.scale = uniformScale;
  r.timeScale = timeScale;
  r.hasOffset = position != nullptr;
  if (position) std::memcpy(r.offset, position, sizeof r.offset);
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer;
  const auto spawn = GetEffectArea().game.spawnAt;
  return spawn ? spawn(unused, dataHandle, effectId, position, angles, scale, matrixA, target1, matrixB, target2,
                       ownerCharacter, timeSource, ownerObject, uniformScale, timeScale)
               : 0;
}

EffectHandle SpawnEffectAtSystem(int32_t unused, int32_t effectId, const Vec4* position, const Vec4* angles,
                                 const Vec4* scale, const Matrix44* matrixA, void* target1, const Matrix44* matrixB,
                                 void* target2, void* ownerCharacter, const float* timeSource, void* ownerObject,
                                 float, float timeScale) {
  return SpawnEffectAt(unused, ResolveEffectSet("SYSTEM", effectId, nullptr), effectId, position, angles, scale,
                       matrixA, target1, matrixB, target2, ownerCharacter, timeSource, ownerObject, 1.0f, timeScale);
}

EffectHandle SpawnAttackEffect(const AttackEffectDesc* desc, const float* timeSource, float scale, float timeScale,
                               const uint8_t* templateBlock, uint64_t userValue) {
  const auto spawn = GetEffectArea().game.spawnAttack;
  return spawn && desc ? spawn(desc, timeSource, scale, timeScale, templateBlock, userValue) : 0;
}

EffectHandle SpawnAttackEffectOn(int32_t list, const AttackEffectDesc* desc, float scale, float timeScale) {
  EffectRequest r{};
  r.kind = kEffectRequestAttack;
  r.mode = list;
  r.scale = scale;
  r.timeScale = timeScale;
  if (desc) {
    r.attack = *desc;
    r.hasOffset = desc->offset != nullptr;
    r.hasExtraOffset = desc->extraOffset != nullptr;
    if (desc->offset) std::memcpy(r.offset, desc->offset, sizeof r.offset);
    if (desc->extraOffset) std::memcpy(r.extraOffset, desc->extraOffset, sizeof r.extraOffset);
  }
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer;
  if (!desc) return 0;
  if (list != 1) return SpawnAttackEffect(desc, nullptr, scale, timeScale, nullptr, 0);
  // The system list: the effect comes from the system sets whatever the owner's own set holds.
  AttackEffectDesc d = *desc;
  if (const EffectDataHandle system = ResolveEffectSet("SYSTEM", d.effectId, nullptr)) d.dataHandle = system;
  return SpawnAttackEffect(&d, nullptr, scale, timeScale, nullptr, 0);
}
