// What a running instance does through its element's event table and sound slots: child
// spawns (timed, by chance, at character and map hits, after the end), sounds and game events,
// and the hit tests that feed the spawns at hits. Everything runs on the worker that steps the
// instance; children wait in that worker's staging rows until the pass is over.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/effect_load.h"
#include "effect/effect_maths.h"
#include "effect/effect_step.h"
#include "effect/pyrel_manager.h"
#include "libmisc/errorlog.h"

namespace {

using HitCollectFn = int32_t (*)(void* context, const Matrix44* matrix, const float* object, float timeScale,
                                 int32_t hitValue);
using OnEventFn = int32_t (*)(EffectInstance* instance, uint8_t first, int32_t e1, int32_t e2, int32_t e3, int32_t e4,
                              int32_t e5);
using PlaySeFn = int32_t (*)(EffectInstance* instance, int32_t mode, int32_t number, int32_t a, int32_t b);
using HitFn = int32_t (*)(EffectInstance* instance, const int32_t* collision, uint64_t rootHandle, float x, float y,
                          float z, float w, float sizeFactor, HitCollectFn collect, void* context);
using PlaySe3DFn = int32_t (*)(EffectInstance* instance, const ElementSoundSlot* slot, float sizeFactor,
                               int32_t skip);

constexpr int32_t kDepthLimit = 32;
constexpr int32_t kResolveChild = 3;
constexpr int32_t kResolveHit = 4;

bool DepthAllows(const EffectInstance* inst, bool first) { return !first || inst->generation < kDepthLimit; }

// The element of an id in the instance's own set, else in the set the resolve hook names.
const EffectElement* FindChildElement(CPyrelManager* m, const EffectInstance* inst, int32_t id, int32_t mode,
                                      const char** searchedName) {
  EffectDataSet* own = inst->element->owner;
  bool stale = false;
  EffectDataSet* searched = own;
  const EffectElement* found = PyrelResolveElement(m, PyrelDataHandleOf(m, own), inst->params,
                                                   static_cast<uint32_t>(id), mode, &stale, &searched);
  if (searchedName) *searchedName = stale || !searched ? "unknown" : searched->name;
  return found;
}

void SpawnMany(CPyrelManager* m, EffectInstance* inst, uint32_t worker, int32_t count, int32_t id,
               const Matrix44* placement = nullptr, const float* timeSource = nullptr, float extra = 0.0f) {
  for (int32_t k = 0; k < count; ++k) SpawnChild(m, inst, worker, inst->group, id, placement, timeSource, extra);
}

// One firing of a repeating event; the timer gets its interval back (not below 0).
void Rearm(float* timer, int32_t interval) {
  *timer += std::max(static_cast<float>(interval), 0.5f);
  if (*timer < 0.0f) *timer = 0.0f;
}

// A sound event: values[0] frames after its start it plays its sound once and is done; true
// once done.
bool RunSoundEvent(CPyrelManager* m, EffectInstance* inst, int32_t i, float step, bool first) {
  const int32_t* v = inst->element->events[i].values;
  float& timer = inst->eventTimers[i];
  if (first)
    timer = static_cast<float>(v[0]);
  else
    timer -= step;
  if (!(timer <= 0.0f)) return false;
  if (const auto play = reinterpret_cast<PlaySeFn>(m->callbacks[1])) play(inst, v[1], v[2], v[3], v[4]);
  inst->eventDone[i] = 1;
  return true;
}

int32_t CollectHit(void* context, int32_t list, const Matrix44* matrix, const float* object, float timeScale,
                   int32_t hitValue) {
  auto* c = static_cast<PyrelHitContext*>(context);
  PyrelScratchList& l = c->frameView->workers[c->worker].lists[list];
  if (l.count >= l.capacity) return 0;
  l.matrices[l.count] = matrix ? *matrix : IdentityMatrix;
  l.values[l.count] = reinterpret_cast<uintptr_t>(object);
  const float scale = object ? timeScale : 1.0f;
  std::memcpy(&l.a[l.count], &scale, sizeof scale);
  l.b[l.count] = static_cast<uint32_t>(hitValue);
  ++l.count;
  return 1;
}

// The COLL sizes a hit test needs by collision kind; false skips the test.
bool HitSizes(const EffectElement* e, float t, float v[4]) {
  if (!PyrelTrackValue(e, kTrackCOLL, t, v)) v[0] = v[1] = v[2] = v[3] = 0.0f;
  for (int32_t i = 0; i < 4; ++i)
    if (!(v[i] > 0.0f)) v[i] = 0.0f;
  switch (e->collisionKind) {
    case 0:
    case 5:
    case 6:
      return v[0] > 0.0f;
    case 1:
    case 2:
    case 4:
      return v[0] > 0.0f && v[1] > 0.0f;
    case 3:
      return v[0] > 0.0f && v[1] > 0.0f && v[3] > 0.0f;
    default:
      return true;
  }
}

void RunHitTests(CPyrelManager* m, EffectInstance* inst, uint32_t worker, bool first) {
  const EffectElement* e = inst->element;
  float v[4];
  const bool sized = HitSizes(e, inst->time, v);
  const float factor = PyrelSizeFactor(inst);
  const bool test = sized && factor > 0.0f && DepthAllows(inst, first);
  PyrelHitContext context{inst, &m->frame, worker};
  PyrelWorkerArea& area = m->frame.workers[worker];
  if (inst->hitTestA) {
    area.lists[0].count = 0;
    const auto hit = reinterpret_cast<HitFn>(m->callbacks[2]);
    if (test && hit)
      hit(inst, &e->collisionKind, inst->rootHandle, v[0], v[1], v[2], v[3], factor, CollectHitA, &context);
    if ((e->mainFlags & 0x10u) && area.lists[0].count > 0) inst->ended = 1;
  }
  if (inst->hitTestB) {
    area.lists[1].count = 0;
    const auto hit = reinterpret_cast<HitFn>(m->callbacks[3]);
    // A trap starts on the ground: it must not hit it at once.
    const bool trapStart = inst->time < 0.1f && e->owner && std::strcmp(e->owner->name, "efx_trap") == 0;
    if (test && hit && !trapStart)
      hit(inst, &e->collisionKind, inst->rootHandle, v[0], v[1], v[2], v[3], factor, CollectHitB, &context);
    if ((e->mainFlags & 0x20u) && area.lists[1].count > 0) inst->ended = 1;
  }
}

void SpawnAtHits(CPyrelManager* m, EffectInstance* inst, uint32_t worker, const ElementEvent& ev, int32_t list) {
  const PyrelScratchList& l = m->frame.workers[worker].lists[list];
  const int32_t* v = ev.values;
  const EffectElement* child = nullptr;
  bool resolved = false;
  for (uint32_t k = 0; k < l.count; ++k) {
    if (v[3] != 0 && static_cast<int32_t>(l.b[k]) != v[3]) continue;
    Matrix44 placement;
    const Matrix44* place = nullptr;
    if (inst->element->mainFlags & 0x04u) {
      if (!resolved) {
        child = FindChildElement(m, inst, v[1], kResolveHit, nullptr);
        resolved = true;
      }
      MakeHitSpawnPlacement(inst, &placement, child, &l.matrices[k]);
      place = &placement;
    }
    float scale;
    std::memcpy(&scale, &l.a[k], sizeof scale);
    SpawnMany(m, inst, worker, v[2], v[1], place, reinterpret_cast<const float*>(static_cast<uintptr_t>(l.values[k])),
              scale);
  }
}

}  // namespace

int32_t CollectHitA(void* context, const Matrix44* matrix, const float* object, float timeScale, int32_t hitValue) {
  return CollectHit(context, 0, matrix, object, timeScale, hitValue);
}
int32_t CollectHitB(void* context, const Matrix44* matrix, const float* object, float timeScale, int32_t hitValue) {
  return CollectHit(context, 1, matrix, object, timeScale, hitValue);
}

void RunEvents(CPyrelManager* m, EffectInstance* inst, uint32_t worker, float step, bool first) {
  const EffectElement* e = inst->element;
  const int32_t count = std::clamp(e->eventCount, 0, kElementEventCapacity);
  if (first) {
    if (e->collisionFlags & 1u) {
      inst->hitTestA = (e->collisionFlags & 2u) ? 1 : 0;
      inst->hitTestB = (e->collisionFlags & 0xCu) ? 1 : 0;
    }
    if (inst->noSpawn)
      for (int32_t i = 0; i < count; ++i)
        if (e->events[i].kind >= 1 && e->events[i].kind <= 6) inst->eventDone[i] = 1;
  }
  if (inst->hitTestA || inst->hitTestB) RunHitTests(m, inst, worker, first);
  const bool allow = DepthAllows(inst, first);
  for (int32_t i = 0; i < count; ++i) {
    if (inst->eventDone[i]) continue;
    const ElementEvent& ev = e->events[i];
    const int32_t* v = ev.values;
    float& timer = inst->eventTimers[i];
    int32_t& counter = inst->eventCounters[i];
    switch (ev.kind) {
      case 1:
      case 3:
        if (first) {
          timer = static_cast<float>(v[0]);
          counter = v[3];
        }
        if (counter == 0) {
          inst->eventDone[i] = 1;
          break;
        }
        if (!first) timer -= step;
        if (timer <= 0.0f && allow) {
          if (ev.kind == 1)
            SpawnMany(m, inst, worker, v[2], v[1]);
          else if (static_cast<int32_t>(EffectRand() % 100u) < v[2])
            SpawnMany(m, inst, worker, 1, v[1]);
          Rearm(&timer, v[4]);
          if (counter > 0) --counter;
        }
        break;
      case 4:
      case 5: {
        const int32_t list = ev.kind == 4 ? 0 : 1;
        const bool enabled = list == 0 ? inst->hitTestA : inst->hitTestB;
        if (enabled && m->frame.workers[worker].lists[list].count > 0) SpawnAtHits(m, inst, worker, ev, list);
        break;
      }
      case 6:
        if (first) timer = v[3] == v[4] ? static_cast<float>(v[3])
                                        : static_cast<float>(v[3]) + PyrelOneSided(static_cast<float>(v[4] - v[3]));
        else
          timer -= step;
        if (timer <= 0.0f && allow) {
          SpawnMany(m, inst, worker, v[2], v[1]);
          inst->eventDone[i] = 1;
        }
        break;
      case 7:
        RunSoundEvent(m, inst, i, step, first);
        break;
      case 9: {
        const auto hook = reinterpret_cast<OnEventFn>(m->callbacks[0]);
        if (!hook || hook(inst, first ? 1 : 0, v[0], v[1], v[2], v[3], v[4]) != 0) inst->eventDone[i] = 1;
        break;
      }
      default:
        break;  // 2 and 8 wait for the end phase
    }
  }
}

bool RunEndEvents(CPyrelManager* m, EffectInstance* inst, uint32_t worker, float step, bool firstEnd) {
  const EffectElement* e = inst->element;
  const int32_t count = std::clamp(e->eventCount, 0, kElementEventCapacity);
  bool settled = true;
  if (firstEnd && inst->noSpawn)
    for (int32_t i = 0; i < count; ++i)
      if (e->events[i].kind >= 1 && e->events[i].kind <= 6) inst->eventDone[i] = 1;
  for (int32_t i = 0; i < count; ++i) {
    if (inst->eventDone[i]) continue;
    const ElementEvent& ev = e->events[i];
    const int32_t* v = ev.values;
    float& timer = inst->eventTimers[i];
    int32_t& counter = inst->eventCounters[i];
    if (ev.kind == 2) {
      if (firstEnd) {
        timer = static_cast<float>(v[0]);
        counter = v[3];
      }
      if (counter > 0) {
        if (!firstEnd) timer -= step;
        if (timer <= 0.0f && DepthAllows(inst, firstEnd)) {
          SpawnMany(m, inst, worker, v[2], v[1]);
          Rearm(&timer, v[4]);
          --counter;
        }
      }
      if (counter > 0)
        settled = false;
      else
        inst->eventDone[i] = 1;
    } else if (ev.kind == 8) {
      if (!RunSoundEvent(m, inst, i, step, firstEnd)) settled = false;
    }
  }
  return settled;
}

void RunTimedSounds(CPyrelManager* m, EffectInstance* inst, float step, bool first) {
  const EffectElement* e = inst->element;
  if (first) {
    inst->soundCount = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const ElementSoundSlot& s = e->soundSlots[i];
      if ((s.soundFlags & 1u) && s.name[0])
        inst->soundCount = i + 1;
      else
        inst->soundDone[i] = 1;
    }
  }
  const auto play = reinterpret_cast<PlaySe3DFn>(m->callbacks[9]);
  for (int32_t i = 0; i < inst->soundCount; ++i) {
    if (inst->soundDone[i]) continue;
    const ElementSoundSlot& s = e->soundSlots[i];
    float& timer = inst->soundTimers[i];
    int32_t& counter = inst->soundCounts[i];
    if (first) {
      timer = s.delay;
      counter = s.count;
    }
    if (counter == 0) {
      inst->soundDone[i] = 1;
      continue;
    }
    if (!first) timer -= step;
    if (timer <= 0.0f) {
      if (play) play(inst, &s, PyrelSizeFactor(inst), 0);
      timer += s.interval;
      if (timer < 0.0f) timer = 0.0f;
      if (counter > 0) --counter;
    }
  }
}

void MakeHitSpawnPlacement(const EffectInstance* inst, Matrix44* out, const EffectElement* child,
                           const Matrix44* hitMatrix) {
  float s[3] = {inst->offsetScale[0], inst->offsetScale[1], inst->offsetScale[2]};
  *out = IdentityMatrix;
  if (!child || child->modeA == 0) {
    for (int32_t r = 0; r < 3; ++r) out->m[5 * r] = s[r];
    return;
  }
  if (child->modeB == 1) {
    for (int32_t i = 0; i < 12; ++i) out->m[i] = inst->world.m[i];
  } else if (child->modeB == 2) {
    const float yaw = MatrixYaw(&inst->world);
    const float c = std::cos(yaw), sn = std::sin(yaw);
    out->m[0] = c;
    out->m[1] = sn;
    out->m[4] = -sn;
    out->m[5] = c;
  }
  if (child->modeC == 1)
    for (int32_t r = 0; r < 3; ++r) s[r] *= inst->drawScale[r];
  for (int32_t r = 0; r < 3; ++r)
    if (s[r] != 1.0f)
      for (int32_t c = 0; c < 3; ++c) out->m[4 * r + c] *= s[r];
  for (int32_t c = 0; c < 3; ++c) out->m[12 + c] = hitMatrix->m[12 + c];
}

void SpawnChild(CPyrelManager* m, EffectInstance* inst, uint32_t worker, int32_t group, int32_t childId,
                const Matrix44* placement, const float* timeSource, float extraTimeScale) {
  const char* searched = "unknown";
  const EffectElement* child = FindChildElement(m, inst, childId, kResolveChild, &searched);
  if (!child) {
    ErrorLog("Child particle is not found. (EfxFile:%s, ID:%d, call from particle ID %d)\n", searched, childId,
             inst->element->id);
    return;
  }
  if ((child->mainFlags & 0x200u) && !inst->optionalChildren) return;
  const int32_t layer = inst->layer + 1;
  if (!m->layers || layer < 0 || static_cast<uint32_t>(layer) >= m->layerCapacity) return;
  // Seeded first: a child the pool cannot take still counts among its parent's children, so
  // the later ones draw the same whoever stepped the parent.
  const uint32_t seed = EffectChildStreamSeed(&inst->rand, childId);
  // Staged: the slot, the handle and (for a child with an attack of its own) the root handle
  // come when the leader links it in.
  EffectInstance* c = PyrelStageChild(m, worker);
  if (!c) return;
  PyrelStartInstance(c, child);
  c->group = group;
  c->slot = 0xFFFFu;
  c->rand.state = seed;
  c->rootHandle = PyrelOwnsAttack(child) ? 0 : inst->rootHandle;
  if (child->mainFlags & 1u) {
    c->matrixA = inst->matrixA;
    c->matrixACopy = inst->matrixACopy;
  }
  if (child->mainFlags & 2u) {
    c->matrixB = inst->matrixB;
    c->matrixBCopy = inst->matrixBCopy;
  }
  c->timeScale = inst->timeScale;
  if (timeSource) {
    c->timeSource = timeSource;
    c->extraTimeScale = extraTimeScale;
  } else {
    c->timeSource = inst->timeSource;
    if (inst->timeSource) c->extraTimeScale = inst->extraTimeScale;
  }
  c->userValue = inst->userValue;
  c->owner = inst->owner;
  if (placement) {
    // Placed at a hit, the child stands alone in the world.
    c->offsetMatrix = *placement;
    c->parent = nullptr;
    c->followMode = c->inheritMode = c->scaleMode = 0;
  } else {
    if (child->modeA != 0) c->offsetMatrix = inst->offsetMatrix;
    c->parent = inst;
    c->followMode = child->modeA;
    c->inheritMode = child->modeB;
    c->scaleMode = child->modeC;
  }
  c->world = c->offsetMatrix;
  c->noSpawn = inst->noSpawn;
  c->optionalChildren = inst->optionalChildren;
  c->firstFlag = inst->firstFlag;
  c->secondFlag = inst->secondFlag;
  std::memcpy(c->params, inst->params, sizeof c->params);
  c->generation = inst->generation + 1;
  c->layer = layer;
  c->following = (c->matrixA || c->matrixB || c->timeSource) ? 1 : 0;
}
