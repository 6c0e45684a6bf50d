// Handles, play requests and the public state of running effects.
#include <cstring>
#include <mutex>

#include "effect/pyrel_manager.h"

namespace {

void FillState(EffectState* state, const EffectInstance* inst) {
  std::memcpy(state->params, inst->params, sizeof state->params);
  state->handle = inst->handle;
  state->group = inst->group;
  std::memcpy(state->transform, inst->world.m, sizeof state->transform);
  state->position = Vec4{inst->world.m[12], inst->world.m[13], inst->world.m[14], 1.0f};
  state->owner = inst->owner;
}

EffectState* WriterCopy(CPyrelManager* m, uint32_t slot) {
  return &m->states.copies[m->states.writerSelect[slot] == 1 ? 1 : 0][slot];
}

}  // namespace

EffectHandle PyrelPlayEffect(CPyrelManager* m, int32_t group, const PyrelPlayParams* params) {
  if (!params || !m->instances.block) return 0;
  const uint32_t callerRow = m->instances.groupCount - 1;
  void* unit;
  {
    SysLockGuard guard(&m->instanceLock);
    unit = CPyrelMemoryPool::Alloc(&m->instances, callerRow);
  }
  if (!unit) return 0;
  auto* inst = static_cast<EffectInstance*>(unit);
  const int32_t index = CPyrelMemoryPool::IndexOf(&m->instances, unit);
  const uint32_t slot = index >= 0 ? static_cast<uint32_t>(index) : 0xFFFFu;
  const EffectHandle handle = PyrelMakeHandle(slot, m->playCounter.fetch_add(1));

  PyrelCue cue;
  std::memset(static_cast<void*>(&cue), 0, sizeof cue);
  cue.type = kCuePlay;
  cue.handle = handle;
  cue.group = group;
  cue.instance = inst;
  cue.matrixA = params->matrixA ? *params->matrixA : IdentityMatrix;
  cue.matrixB = params->matrixB ? *params->matrixB : IdentityMatrix;
  cue.extraTimeScale = params->timeSource ? *params->timeSource : 0.0f;
  std::memcpy(static_cast<void*>(&cue.play), params, sizeof *params);
  if (!PyrelAddCue(m, &cue)) {
    SysLockGuard guard(&m->instanceLock);
    CPyrelMemoryPool::Free(&m->instances, callerRow, unit, false);
    return 0;
  }
  if (slot < m->states.capacity) {
    std::unique_lock<std::shared_mutex> guard(m->states.lock);
    for (EffectState* copies : m->states.copies) InitEffectState(&copies[slot], handle, group, params->owner, params->params);
  }
  return handle;
}

void InitEffectState(EffectState* s, EffectHandle handle, int32_t group, void* owner, const uint8_t* block) {
  if (block)
    std::memcpy(s->params, block, sizeof s->params);
  else
    std::memset(s->params, 0, sizeof s->params);
  s->handle = handle;
  s->group = group;
  s->updated = 0;
  std::memcpy(s->transform, IdentityMatrix.m, sizeof s->transform);
  s->position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  s->owner = owner;
}

int32_t PyrelGetEffectState(CPyrelManager* m, EffectHandle handle, EffectState* out) {
  if (!(handle >> 63)) return 0;
  const uint32_t slot = PyrelHandleSlot(handle);
  if (slot >= m->states.capacity) return 0;
  std::shared_lock<std::shared_mutex> guard(m->states.lock);
  const EffectState& s = m->states.copies[m->states.publishedSelect[slot] == 1 ? 0 : 1][slot];
  if (s.handle != handle) return 0;
  if (out) *out = s;
  return s.updated ? 1 : 2;
}

void PyrelInvalidateState(CPyrelManager* m, const EffectInstance* inst) {
  const int32_t index = CPyrelMemoryPool::IndexOf(&m->instances, inst);
  if (index < 0 || static_cast<uint32_t>(index) >= m->states.capacity) return;
  WriterCopy(m, static_cast<uint32_t>(index))->handle = 0;
  m->states.changed[index] = 1;
}

void PyrelPublishState(CPyrelManager* m, const EffectInstance* inst) {
  // The slot noted when the instance was built; checked, since not every builder notes it.
  uint32_t index = inst->slot;
  if (m->instances.block + uint64_t{index} * m->instances.unitStride != reinterpret_cast<const uint8_t*>(inst)) {
    const int32_t found = CPyrelMemoryPool::IndexOf(&m->instances, inst);
    index = found < 0 ? 0xFFFFu : static_cast<uint32_t>(found);
  }
  if (index >= m->states.capacity) return;
  EffectState* state = WriterCopy(m, index);
  if (inst->ended || inst->released)
    state->handle = 0;
  else
    FillState(state, inst);
  state->updated = 1;
  m->states.changed[index] = 1;
}

EffectDataHandle PyrelDataHandleOf(const CPyrelManager* m, const EffectDataSet* set) {
  if (!set || !m->dataSets || set < m->dataSets || set >= m->dataSets + m->dataSetCapacity) return 0;
  const auto index = static_cast<uint64_t>(set - m->dataSets);
  return (uint64_t{static_cast<uint32_t>(set->serial)} << 32) | 0x1000000u | index;
}

bool PyrelDataHandleLive(const CPyrelManager* m, EffectDataHandle handle) {
  const uint32_t index = static_cast<uint32_t>(handle & 0xFFFFFF);
  if (((handle >> 24) & 0xFF) != 1 || index >= m->dataSetCapacity || !m->dataSets) return false;
  const EffectDataSet& set = m->dataSets[index];
  return static_cast<uint32_t>(set.serial) == static_cast<uint32_t>(handle >> 32) && set.ready.load(std::memory_order_acquire);
}
