#include "effect/effect_api.h"

#include <cmath>
#include <cstring>

#include "effect/effect_area.h"
#include "effect/effect_bridge.h"
#include "effect/effect_hit_volume.h"
#include "effect/pyrel_manager.h"
#include "libmisc/run_trace.h"

namespace {

constexpr size_t kTemplateOwnerOffset = 112;

bool Running(CPyrelManager* manager) { return GetEffectArea().bridgeOn && manager; }

// The parameter block of a play without template: zero but floats 19, 22, 23 and 24.
void DefaultParams(uint8_t* block) {
  std::memset(block, 0, kEffectParamBytes);
  const float one = 1.0f;
  for (int32_t i : {19, 22, 23, 24}) std::memcpy(block + 4 * i, &one, sizeof one);
}

// The manager's play parameters of a request; a request without time source runs on the
// manager's clock.
PyrelPlayParams PlayParams(const EffectPlayDesc& desc, const CPyrelManager* manager) {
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
  return p;
}

PyrelCue StopCue(int32_t group, int32_t selector, bool immediate) {
  PyrelCue cue;
  std::memset(static_cast<void*>(&cue), 0, sizeof cue);
  cue.type = kCueStop;
  cue.group = group;
  cue.matrixA = cue.matrixB = IdentityMatrix;
  cue.stop.selector = selector;
  cue.stop.immediate = immediate ? 1 : 0;
  return cue;
}

}  // namespace

namespace EffectBridge {

bool IsEffectAlive(CPyrelManager* manager, EffectHandle handle) {
  EffectState state;
  return GetEffectState(manager, handle, &state) != 0;
}

uint64_t InstanceDigest(CPyrelManager* manager) {
  if (!Running(manager) || !manager->layers) return 0;
  // Instances move between layers and lose their parents as they retire: each instance is
  // mixed on its own, from what it shows, and the results summed.
  uint64_t sum = 0, count = 0;
  for (int32_t layer = 0; layer < manager->layersInUse; ++layer)
    for (const EffectInstance* inst = manager->layers[layer]; inst; inst = inst->next) {
      uint32_t time = 0;
      std::memcpy(&time, &inst->time, sizeof time);
      uint64_t h = (static_cast<uint64_t>(inst->elementValues[0]) << 32 | inst->elementValues[1]) ^
                   (static_cast<uint64_t>(inst->elementValues[2]) << 17);
      h = (h ^ (static_cast<uint64_t>(static_cast<uint32_t>(inst->group)) << 48)) * 0x9E3779B97F4A7C15ull;
      h = (h ^ time ^ (static_cast<uint64_t>(inst->ended) << 33)) * 0xBF58476D1CE4E5B9ull;
      sum += h ^ (h >> 31);
      ++count;
    }
  return sum ^ (count * 0x94D049BB133111EBull);
}

EffectHandle PlayEffect(CPyrelManager* manager, int32_t mode, EffectDataHandle dataHandle, uint32_t effectId,
                        const Vec4* position, const Matrix44* matrixA, const Matrix44* matrixB,
                        const Matrix44* rotation, const uint8_t* templateBlock, const float* timeSource, void* owner,
                        uint8_t secondFlag, float scale, uint64_t userValue, float timeScale) {
  EffectPlayDesc desc;
  std::memset(static_cast<void*>(&desc), 0, sizeof desc);
  if (templateBlock)
    std::memcpy(desc.params, templateBlock, sizeof desc.params);
  else
    DefaultParams(desc.params);
  desc.dataHandle = dataHandle;
  desc.effectId = effectId;
  desc.userValue = userValue;
  desc.owner = owner;
  if (!owner && templateBlock) std::memcpy(&desc.owner, templateBlock + kTemplateOwnerOffset, sizeof desc.owner);
  desc.matrixA = matrixA;
  desc.matrixB = matrixB;
  desc.timeScale = timeScale;
  desc.timeSource = timeSource;
  Matrix44 placed = rotation ? *rotation : IdentityMatrix;
  if (position) {
    placed.m[12] += position->x;
    placed.m[13] += position->y;
    placed.m[14] += position->z;
  }
  Matrix44 scaling = IdentityMatrix;
  scaling.m[0] = scaling.m[5] = scaling.m[10] = scale;
  MatrixMultiply(&scaling, &desc.world, &placed);

  EffectRequest r{};
  r.kind = kEffectRequestPlay;
  r.mode = mode;
  r.dataHandle = dataHandle;
  r.effectId = static_cast<int32_t>(effectId);
  r.owner = desc.owner;
  r.scale = scale;
  r.timeScale = timeScale;
  r.play = desc;
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer;
  if (!Running(manager)) return 0;
  PyrelPlayParams p = PlayParams(desc, manager);
  p.secondFlag = secondFlag;
  RUN_TRACE_EVENT("effect %u", effectId);
  return PyrelPlayEffect(manager, MapMode(mode), &p);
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
  const PyrelPlayParams p = PlayParams(desc, manager);
  RUN_TRACE_EVENT("effect %u", desc.effectId);
  return PyrelPlayEffect(manager, group == 1 ? 1 : 0, &p);
}

EffectHandle PlayEffect2D(CPyrelManager* manager, int32_t mode, EffectDataHandle dataHandle, uint32_t effectId,
                          float x, float y, float angle, float scale, float timeScale, float xScale) {
  EffectRequest r{};
  r.kind = kEffectRequestPlay2D;
  r.mode = mode;
  r.dataHandle = dataHandle;
  r.effectId = static_cast<int32_t>(effectId);
  const float screen[6] = {x, y, angle, scale, timeScale, xScale};
  std::memcpy(r.screen, screen, sizeof r.screen);
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer;
  if (!Running(manager)) return 0;
  // The virtual screen's centre is the origin, its y axis points up.
  const Vec4 position{x - 960.0f, -540.0f - y, 0.0f, 1.0f};
  Matrix44 rotation = IdentityMatrix;
  const bool turned = angle != 0.0f, scaled = scale != 0.0f;
  if (turned) {
    const float c = std::cos(angle), s = std::sin(angle);
    rotation.m[0] = c;
    rotation.m[1] = s;
    rotation.m[4] = -s;
    rotation.m[5] = c;
  }
  if (scaled) {
    for (int32_t i = 0; i < 3; ++i) rotation.m[i] *= scale * xScale;
    for (int32_t i = 4; i < 12; ++i) rotation.m[i] *= scale;
  }
  return PlayEffect(manager, mode, dataHandle, effectId, &position, nullptr, nullptr,
                    turned || scaled ? &rotation : nullptr, nullptr, manager->defaultTimeSource, manager, 0, 1.0f, 0,
                    timeScale);
}

void StopEffectId(CPyrelManager* manager, int32_t mode, EffectDataHandle dataHandle, uint32_t effectId,
                  bool immediate, void* owner) {
  EffectRequest r{};
  r.kind = kEffectRequestStopId;
  r.mode = mode;
  r.dataHandle = dataHandle;
  r.effectId = static_cast<int32_t>(effectId);
  r.immediate = immediate;
  r.owner = owner;
  uint64_t unused = 0;
  if (EffectRequestRecorded(r, &unused) || !Running(manager)) return;
  PyrelCue cue = StopCue(MapMode(mode), owner ? 3 : 2, immediate);
  cue.stop.dataHandle = dataHandle;
  cue.stop.effectId = effectId;
  cue.stop.owner = owner;
  PyrelAddCue(manager, &cue);
}

void StopEffect(CPyrelManager* manager, EffectHandle handle, bool immediate) {
  if (Running(manager)) PyrelStopHandle(manager, handle, immediate);
}

void StopGroup(CPyrelManager* manager, int32_t group, bool immediate) {
  EffectRequest r{};
  r.kind = kEffectRequestStopGroup;
  r.mode = group;
  r.immediate = immediate;
  uint64_t unused = 0;
  if (EffectRequestRecorded(r, &unused)) return;
  if (GetEffectArea().bridgeOn && manager) PyrelStopGroup(manager, group, 0);
}

void StopOwnerEffects(CPyrelManager* manager, int32_t mode, void* owner, bool immediate) {
  EffectRequest r{};
  r.kind = kEffectRequestStopOwner;
  r.mode = mode;
  r.owner = owner;
  r.immediate = immediate;
  uint64_t unused = 0;
  if (EffectRequestRecorded(r, &unused) || !Running(manager)) return;
  PyrelCue cue = StopCue(MapMode(mode), 5, immediate);
  cue.stop.owner = owner;
  PyrelAddCue(manager, &cue);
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

void RestartGroup0(CPyrelManager* manager) {
  EffectRequest r{};
  r.kind = kEffectRequestRestartGroup0;
  uint64_t unused = 0;
  if (EffectRequestRecorded(r, &unused) || !Running(manager)) return;
  PyrelCue cue;
  std::memset(static_cast<void*>(&cue), 0, sizeof cue);
  cue.type = kCueRestart;
  cue.group = 0;
  cue.matrixA = cue.matrixB = IdentityMatrix;
  PyrelAddCue(manager, &cue);
}

EffectHandle GetInstanceHandle(const EffectInstance* instance) { return instance ? instance->handle : 0; }

bool GetInstanceInfo(const EffectInstance* instance, EffectInstanceInfo* out) {
  if (!instance || !out) return false;
  out->transform = &instance->world;
  out->matrixA = instance->matrixA;
  out->matrixB = instance->matrixB;
  out->owner = instance->owner;
  out->timeSource = instance->timeSource;
  out->timeScale = instance->timeScale;
  out->extraTimeScale = instance->extraTimeScale;
  out->elementValue = instance->element ? instance->element->id : 0;
  out->one = 1;
  return true;
}

void GetHitVolume(EffectHitVolume* out, const EffectInstance* instance, const float* vectorA, const float* vectorB,
                  float sizeFactor) {
  if (!out) return;
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  if (vectorA) std::memcpy(&out->position, vectorA, sizeof out->position);
  if (vectorB) std::memcpy(out->params, vectorB, sizeof out->params);
  out->sizeFactor = sizeFactor;
  if (!instance) return;
  out->nodeA = &instance->world;
  out->nodeB = &instance->previousWorld;
  std::memcpy(out->scale, instance->drawScale, sizeof out->scale);
  out->attackKey = instance->userValue;
  const EffectElement* e = instance->element;
  if (!e) return;
  out->kind = e->collisionKind >= 1 && e->collisionKind <= 6 ? e->collisionKind : 0;
  if (out->kind == 6) {
    out->nodeA = &instance->matrixACopy;
    out->nodeB = &instance->matrixBCopy;
  }
  out->interval = static_cast<int32_t>(std::lround(e->collisionValue));
  out->contactWanted = (e->collisionFlags & 0x10u) ? 1 : 0;
  out->mapMeshes = (e->collisionFlags & 0x04u) ? 1 : 0;
  out->movingObjects = (e->collisionFlags & 0x08u) ? 1 : 0;
}

int32_t FindElementKind9(const EffectElement* element, int32_t n, int32_t* outA, int32_t* outB) {
  if (!element || n < 0) return 0;
  const int32_t count = element->eventCount < kElementEventCapacity ? element->eventCount : kElementEventCapacity;
  for (int32_t i = 0; i < count; ++i) {
    const ElementEvent& event = element->events[i];
    if (event.kind != 9 || n-- > 0) continue;
    if (outA) *outA = event.values[1];
    if (outB) *outB = event.values[2];
    return event.values[0];
  }
  return 0;
}

int32_t StartLimit() { return GetEffectArea().startLimit; }
int32_t MaxStartLimit() { return kEffectStartLimitMax; }
void SetStartLimit(int32_t limit) {
  GetEffectArea().startLimit = limit < 0 ? 0 : (limit > kEffectStartLimitMax ? kEffectStartLimitMax : limit);
}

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
  if (GetEffectArea().startLimit <= 0) return 0;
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
  if (GetEffectArea().startLimit <= 0) return 0;
  const auto spawn = GetEffectArea().game.spawnAttack;
  return spawn && desc ? spawn(desc, timeSource, scale, timeScale, templateBlock, userValue) : 0;
}

EffectHandle SpawnAttackEffectOn(int32_t list, const AttackEffectDesc* desc, float scale, float timeScale) {
  if (GetEffectArea().startLimit <= 0) return 0;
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
