// The cue ring: every request that changes running effects is queued here by any thread and
// carried out by the leader worker at the start of the next frame.
#include <cstring>

#include "effect/effect_load.h"
#include "effect/effect_step.h"
#include "effect/pyrel_manager.h"
#include "libmisc/errorlog.h"

namespace {

using DetachRefFn = uint32_t (*)(EffectInstance* instance, void* object, uint8_t* params);

bool GroupMatches(int32_t cueGroup, const EffectInstance* inst) { return cueGroup == -1 || cueGroup == inst->group; }

void StopInstance(CPyrelManager* m, EffectInstance* inst, bool immediate) {
  inst->ended = 1;
  if (immediate && !inst->released) {
    inst->visible = inst->drawn = 0;
    inst->released = 1;
    inst->stopNow = 1;
    PyrelQueueRetire(m, inst, 0);
  }
}

template <typename Fn>
void ForEachInstance(CPyrelManager* m, Fn fn) {
  for (int32_t layer = 0; layer < m->layersInUse; ++layer)
    for (EffectInstance* inst = m->layers[layer]; inst; inst = inst->next) fn(inst);
}

bool RefersTo(const EffectInstance* inst, const void* object) {
  return object && (inst->matrixA == object || inst->matrixB == object || inst->timeSource == object ||
                    inst->owner == object);
}

void RunStop(CPyrelManager* m, const PyrelCue* cue) {
  const PyrelStopBody& stop = cue->stop;
  switch (stop.selector) {
    case 0:
      ForEachInstance(m, [&](EffectInstance* inst) {
        if (GroupMatches(cue->group, inst)) StopInstance(m, inst, true);
      });
      m->releaseResources = stop.releaseResources;
      break;
    case 1: {
      if (!PyrelDataHandleLive(m, stop.dataHandle)) break;
      const EffectDataSet* set = &m->dataSets[stop.dataHandle & 0xFFFFFFu];
      ForEachInstance(m, [&](EffectInstance* inst) {
        if (GroupMatches(cue->group, inst) && inst->element && inst->element->owner == set)
          StopInstance(m, inst, stop.immediate);
      });
      break;
    }
    case 2:
    case 3: {
      bool stale = false;
      EffectDataSet* searched = nullptr;
      const EffectElement* element =
          PyrelResolveElement(m, stop.dataHandle, nullptr, stop.effectId, 2, &stale, &searched);
      if (!element) break;
      ForEachInstance(m, [&](EffectInstance* inst) {
        if (!GroupMatches(cue->group, inst) || inst->element != element) return;
        if (stop.selector == 3 && inst->owner != stop.owner) return;
        StopInstance(m, inst, stop.immediate);
      });
      break;
    }
    case 4: {
      const uint32_t slot = PyrelHandleSlot(stop.handle);
      if (!(stop.handle >> 63) || slot >= m->instances.unitTotal) break;
      auto* inst = reinterpret_cast<EffectInstance*>(m->instances.block + slot * m->instances.unitStride);
      // An ended instance already went back to the pool; a reused slot carries another handle.
      if (!CPyrelMemoryPool::InUse(&m->instances, slot) || inst->handle != stop.handle || !GroupMatches(cue->group, inst)) break;
      StopInstance(m, inst, stop.immediate);
      break;
    }
    case 5:
      ForEachInstance(m, [&](EffectInstance* inst) {
        if (GroupMatches(cue->group, inst) && inst->owner == stop.owner) StopInstance(m, inst, stop.immediate);
      });
      break;
    case 6: {
      auto detach = reinterpret_cast<DetachRefFn>(m->callbacks[13]);
      ForEachInstance(m, [&](EffectInstance* inst) {
        if (!GroupMatches(cue->group, inst)) return;
        if (detach) detach(inst, stop.referenced, inst->params);
        if (RefersTo(inst, stop.referenced)) StopInstance(m, inst, stop.immediate);
      });
      break;
    }
    default:
      break;
  }
}

void RunDetach(CPyrelManager* m, void* object) {
  auto detach = reinterpret_cast<DetachRefFn>(m->callbacks[13]);
  ForEachInstance(m, [&](EffectInstance* inst) {
    const uint32_t flags = detach ? detach(inst, object, inst->params) : 0;
    if (inst->matrixA == object || (flags & 1)) inst->matrixA = nullptr;
    if (inst->matrixB == object || (flags & 2)) inst->matrixB = nullptr;
    if (inst->timeSource == object || (flags & 4)) inst->timeSource = nullptr;
    // Elements that end with their owner are asked to stop when the owner lets go.
    if (inst->owner == object || (flags & 8)) {
      inst->owner = nullptr;
      if (inst->element && (inst->element->mainFlags & 0x8u)) inst->ended = 1;
    }
  });
}

PyrelCue StopCue(int32_t group, int32_t selector) {
  PyrelCue cue;
  std::memset(static_cast<void*>(&cue), 0, sizeof cue);
  cue.type = kCueStop;
  cue.group = group;
  cue.matrixA = cue.matrixB = IdentityMatrix;
  cue.stop.selector = selector;
  return cue;
}

}  // namespace

bool PyrelAddCue(CPyrelManager* m, const PyrelCue* cue) {
  PyrelCueRing& ring = m->ring;
  if (!ring.buffer || ring.capacity == 0) return false;
  SysLockGuard guard(&ring.lock);
  const uint32_t next = (ring.write + 1) % ring.capacity;
  if (next == ring.start || static_cast<int32_t>(next) == ring.consumedStart) {
    ErrorLog("Add cue capacity over!! %u\n", next);
    return false;
  }
  std::memcpy(static_cast<void*>(&ring.buffer[ring.write]), cue, sizeof *cue);
  ring.write = next;
  return true;
}

void PyrelRunCue(CPyrelManager* m, const PyrelCue* cue, uint32_t worker) {
  switch (cue->type) {
    case kCuePlay:
      PyrelAddEffect(m, cue, worker);
      break;
    case kCueStop:
      RunStop(m, cue);
      break;
    case kCueDrawParams:
      std::memcpy(m->drawParams, cue->drawParams, sizeof m->drawParams);
      m->drawListRequest = 1;
      break;
    case kCueDetach:
      RunDetach(m, cue->object);
      break;
    case kCueRestart:
      ForEachInstance(m, [&](EffectInstance* inst) {
        if (GroupMatches(cue->group, inst)) inst->updated = inst->visible = inst->drawn = 0;
      });
      break;
    default:
      break;
  }
}

bool PyrelStopEffectData(CPyrelManager* m, EffectDataHandle handle) {
  PyrelCue cue = StopCue(-1, 1);
  cue.stop.dataHandle = handle;
  cue.stop.immediate = 1;
  return PyrelAddCue(m, &cue);
}

bool PyrelStopGroup(CPyrelManager* m, int32_t group, uint8_t releaseResources) {
  PyrelCue cue = StopCue(group, 0);
  cue.stop.immediate = 1;
  cue.stop.releaseResources = releaseResources;
  return PyrelAddCue(m, &cue);
}

bool PyrelDetachObject(CPyrelManager* m, void* object) {
  // With no instance running and no cue waiting nothing can refer to the object; posting
  // anyway would fill the ring of a manager that is never updated.
  bool waiting;
  {
    SysLockGuard guard(&m->ring.lock);
    waiting = m->ring.write != m->ring.start || m->ring.consumedStart >= 0;
  }
  if (!waiting && !PyrelAnyInstance(m)) return true;
  PyrelCue cue;
  std::memset(static_cast<void*>(&cue), 0, sizeof cue);
  cue.type = kCueDetach;
  cue.group = -1;
  cue.object = object;
  return PyrelAddCue(m, &cue);
}

bool PyrelStopHandle(CPyrelManager* m, EffectHandle handle, bool immediate) {
  PyrelCue cue = StopCue(-1, 4);
  cue.stop.handle = handle;
  cue.stop.immediate = immediate ? 1 : 0;
  return PyrelAddCue(m, &cue);
}

bool PyrelQueueGlobalParams(CPyrelManager* m) {
  PyrelCue cue;
  std::memset(static_cast<void*>(&cue), 0, sizeof cue);
  cue.type = kCueDrawParams;
  cue.matrixA = cue.matrixB = IdentityMatrix;
  cue.drawParams[0] = 0;
  cue.drawParams[1] = cue.drawParams[2] = cue.drawParams[3] = 4;
  return PyrelAddCue(m, &cue);
}

bool PyrelHasGroup0Cue(CPyrelManager* m) {
  PyrelCueRing& ring = m->ring;
  if (!ring.buffer || ring.capacity == 0) return false;
  SysLockGuard guard(&ring.lock);
  auto scan = [&](uint32_t from, uint32_t to) {
    for (uint32_t i = from; i != to; i = (i + 1) % ring.capacity)
      if (ring.buffer[i].group == 0) return true;
    return false;
  };
  if (ring.consumedStart >= 0 &&
      scan(static_cast<uint32_t>(ring.consumedStart), static_cast<uint32_t>(ring.consumedEnd)))
    return true;
  return scan(ring.start, ring.write);
}

bool PyrelHasUnpublishedCue(CPyrelManager* m) {
  PyrelCueRing& ring = m->ring;
  if (!ring.buffer || ring.capacity == 0) return false;
  SysLockGuard guard(&ring.lock);
  return ring.start != ring.write;
}

bool PyrelAnyInstance(const CPyrelManager* m) {
  for (int32_t layer = 0; layer < m->layersInUse; ++layer)
    if (m->layers[layer]) return true;
  return false;
}

void PyrelAddEffect(CPyrelManager* m, const PyrelCue* cue, uint32_t worker) {
  EffectInstance* inst = cue->instance;
  if (!inst) return;
  const PyrelPlayParams& play = cue->play;
  // The element: in the requested set, else in the one the game's resolve hook names.
  bool stale = false;
  EffectDataSet* searched = nullptr;
  const EffectElement* element =
      PyrelResolveElement(m, play.dataHandle, play.params, play.effectId, 1, &stale, &searched);
  const auto id = static_cast<int32_t>(play.effectId);
  bool refuse = !element;
  if (!element) {
    if (searched && !stale)
      ErrorLog("Particle is not found. (EfxFile:%s, ID:%d)", searched->name, id);
    else
      ErrorLog("Effect handle is invalid. (Particle ID:%d)", id);
  } else if ((element->mainFlags & 0x200u) && !play.secondFlag) {
    refuse = true;  // an optional element plays only when asked for
  }
  if (refuse) {
    PyrelDiscardInstance(m, inst, worker);
    return;
  }
  PyrelStartInstance(inst, element);
  inst->followMode = element->modeA;
  inst->inheritMode = element->modeB;
  inst->scaleMode = element->modeC;
  inst->rootHandle = cue->handle;
  // The request's world matrix places the element: it is the instance's offset.
  inst->offsetMatrix = play.world;
  std::memcpy(inst->params, play.params, sizeof inst->params);
  inst->group = cue->group;
  inst->handle = cue->handle;
  inst->userValue = play.userValue ? play.userValue : cue->handle;
  inst->matrixA = play.matrixA;
  inst->matrixB = play.matrixB;
  if (play.matrixA) inst->matrixACopy = cue->matrixA;
  if (play.matrixB) inst->matrixBCopy = cue->matrixB;
  inst->timeScale = play.timeScale;
  inst->timeSource = play.timeSource;
  if (play.timeSource) inst->extraTimeScale = cue->extraTimeScale;
  inst->owner = play.owner;
  inst->world = play.world;
  inst->layer = 0;
  inst->newLayer = -1;
  inst->time = -1.0f;
  inst->afterTime = -1.0f;
  inst->firstFlag = play.firstFlag;
  inst->secondFlag = play.secondFlag;
  inst->noSpawn = play.firstFlag;
  inst->optionalChildren = play.secondFlag;
  inst->slot = PyrelHandleSlot(cue->handle);
  // Seeded from what places it, never from the handle: handles follow the order requests came
  // in from the workers.
  inst->rand.state = EffectStreamSeed(&play.world, sizeof play.world,
                                      play.effectId * 0x9E3779B1u ^ static_cast<uint32_t>(element->id) ^
                                          m->frameCounter * 0x85EBCA6Bu);
  const bool accepted = !m->stages.build || m->stages.build(m, cue, inst, m->stages.user);
  if (!accepted || !m->layers || m->layerCapacity == 0) {
    PyrelDiscardInstance(m, inst, worker);
    return;
  }
  inst->next = m->layers[0];
  if (inst->next) inst->next->prev = inst;
  m->layers[0] = inst;
  if (m->layersInUse < 1) m->layersInUse = 1;
  m->orderDirty = 1;
  if (inst->matrixA || inst->matrixB || inst->timeSource) {
    inst->following = 1;
    ++m->followers;
  }
}

void PyrelQueueRetire(CPyrelManager* m, EffectInstance* inst, uint32_t worker) {
  if (inst->retireQueued) return;
  inst->retireQueued = 1;
  PyrelWorkerArea& area = m->frame.workers[worker];
  inst->retireNext = area.retireList;
  area.retireList = inst;
}
