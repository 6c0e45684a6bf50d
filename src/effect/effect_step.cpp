#include "effect/effect_step.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "effect/effect_area.h"
#include "effect/effect_maths.h"
#include "effect/effect_packet.h"
#include "effect/model_cache.h"
#include "effect/pyrel_manager.h"
#include "libmisc/heap.h"
#include "model/node.h"

namespace {

using VibrationFalloffFn = int32_t (*)(EffectInstance* instance, int32_t level, float radius, uint32_t extra,
                                       float scale, float* a, float* b);

constexpr float kEndlessWrap = 1048576.0f;

// A draw from -range to range, or from 0 to range; a range of exactly 0 draws nothing.
float Symmetric(float range) {
  if (range == 0.0f) return 0.0f;
  const auto k = static_cast<float>(EffectRand() & 0x7FFFu);
  return k * range * 6.103702e-05f - range;
}

bool IsIdentity(const Matrix44& m) { return std::memcmp(&m, &IdentityMatrix, sizeof m) == 0; }


void TakeModel(CPyrelManager* m, EffectInstance* inst) {
  ModelCache* cache = &m->modelCache;
  const uint64_t handle = inst->element->modelHandle;
  const uint32_t serial = m->frame.frameSerial;
  if (!cache->copies) {
    inst->model = ModelCache::CreateCopy(cache, handle);
    inst->modelFromCache = 0;
    return;
  }
  inst->model = ModelCache::Borrow(cache, handle, serial);
  if (!inst->model) return;
  // A copy the table could not hold is the instance's own.
  bool inTable = false;
  {
    SysLockGuard guard(&cache->lock);
    for (int32_t i = 0; i < cache->copyCount && !inTable; ++i) inTable = cache->copies[i].copy == inst->model;
  }
  inst->modelFromCache = inTable ? 1 : 0;
}

void DestroyModel(void* object) {
  auto* n = static_cast<CNode*>(object);
  n->Release(0);
  n->~CNode();
  MemFree(n);
}

}  // namespace

float PyrelOneSided(float range) {
  if (range == 0.0f) return 0.0f;
  const auto k = static_cast<float>(EffectRand() & 0x7FFFu);
  return k * 3.051851e-05f * range;
}

bool PyrelTrackValue(const EffectElement* e, int32_t track, float t, float out[4]) {
  const EffectTrack& tr = e->tracks[track];
  if (!(tr.trackFlags & 1u)) return false;
  if (EvalEffectTrack(&tr.keys, t, &out[0], &out[1], &out[2], &out[3]) == 0)
    EffectTrackDefaults(track, &out[0], &out[1], &out[2], &out[3]);
  return true;
}

float PyrelSizeFactor(const EffectInstance* inst) {
  const float inherited = inst->inheritedScale[0] + inst->inheritedScale[1] + inst->inheritedScale[2];
  const float offset = inst->offsetScale[0] + inst->offsetScale[1] + inst->offsetScale[2];
  return inherited * offset / 9.0f;
}

void PyrelInstanceDefaults(EffectInstance* inst) {
  inst->time = -1.0f;
  inst->afterTime = -1.0f;
  inst->newGeneration = -1;
  inst->newLayer = -1;
  inst->lastSampleTime = -9999.0f;
  inst->offsetMatrix = IdentityMatrix;
  inst->attachMatrix = IdentityMatrix;
  inst->matrixACopy = IdentityMatrix;
  inst->matrixBCopy = IdentityMatrix;
  inst->world = IdentityMatrix;
  inst->previousWorld = IdentityMatrix;
  inst->drawMatrix = IdentityMatrix;
  for (int32_t k = 0; k < 4; ++k) {
    inst->inheritedScale[k] = 1.0f;
    inst->drawScale[k] = 1.0f;
    inst->colour[k] = 1.0f;
    inst->texRects[k][2] = 1.0f;
    inst->texRects[k][3] = 1.0f;
  }
  for (float& s : inst->offsetScale) s = 1.0f;
  inst->alphaRef = 1;
  inst->scaleW = 1.0f;
}

void PyrelStartInstance(EffectInstance* inst, const EffectElement* element) {
  std::memset(static_cast<void*>(inst), 0, sizeof *inst);
  PyrelInstanceDefaults(inst);
  inst->element = element;
  inst->elementValues[0] = static_cast<uint32_t>(element->id);
}

void PyrelDiscardInstance(CPyrelManager* m, EffectInstance* inst, uint32_t worker) {
  PyrelInvalidateState(m, inst);
  CPyrelMemoryPool::Free(&m->instances, worker, inst, false);
}

void PyrelSetupInstance(EffectInstance* inst) {
  const EffectElement* e = inst->element;
  if (inst->offsetKind == 0) {
    const Matrix44& o = inst->offsetMatrix;
    if (IsIdentity(o)) {
      inst->offsetKind = 1;
    } else {
      bool rotationIdentity = true;
      for (int32_t i = 0; i < 12; ++i) rotationIdentity &= o.m[i] == IdentityMatrix.m[i];
      rotationIdentity &= o.m[15] == 1.0f;
      inst->offsetKind = rotationIdentity ? 2 : 3;
      if (inst->offsetKind == 3)
        for (int32_t r = 0; r < 3; ++r)
          inst->offsetScale[r] = std::sqrt(o.m[4 * r] * o.m[4 * r] + o.m[4 * r + 1] * o.m[4 * r + 1] +
                                           o.m[4 * r + 2] * o.m[4 * r + 2]);
    }
  }
  if (inst->parent)
    inst->attachKind = 1;
  else if ((e->mainFlags & 1u) && inst->matrixA)
    inst->attachKind = 2;
  else if ((e->mainFlags & 2u) && inst->matrixB)
    inst->attachKind = 3;
  else
    inst->attachKind = 0;

  for (int32_t k = 0; k < kElementMotionCount; ++k) {
    const ElementMotion& mo = e->motions[k];
    Vec4& v = inst->motionVectors[k];
    v = Vec4{mo.a[0], mo.a[1], mo.a[2], mo.a[3]};
    const bool random = (mo.flags & 1u) != 0;
    const bool symmetric = (mo.flags & 8u) != 0;
    switch (k) {
      case kMotionPosition:
      case kMotionVelocity:
      case kMotionAcceleration:
        if (random) {
          v.x += Symmetric(mo.b[0]);
          v.y += Symmetric(mo.b[1]);
          v.z += Symmetric(mo.b[2]);
        }
        break;
      case kMotionRollSpeed:
        inst->rollOffset = random ? (symmetric ? Symmetric(mo.b[0]) : PyrelOneSided(mo.b[0])) : 0.0f;
        break;
      case kMotionRevolutionSpeed:
      case kMotionRotationSpeed: {
        Vec4& offset = k == kMotionRevolutionSpeed ? inst->revolutionOffset : inst->rotationOffset;
        offset = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
        if (random) {
          offset.x = symmetric ? Symmetric(mo.b[0]) : PyrelOneSided(mo.b[0]);
          offset.y = symmetric ? Symmetric(mo.b[1]) : PyrelOneSided(mo.b[1]);
          offset.z = symmetric ? Symmetric(mo.b[2]) : PyrelOneSided(mo.b[2]);
        }
        break;
      }
      case kMotionScale:
        if (random) {
          if (mo.flags & 2u) v.y = v.z = v.x;
          if (mo.flags & 4u) {
            const float d = Symmetric(mo.b[0]);
            v.x *= 1.0f + d;
            v.y *= 1.0f + d;
            v.z *= 1.0f + d;
          } else {
            v.x *= 1.0f + Symmetric(mo.b[0]);
            v.y *= 1.0f + Symmetric(mo.b[1]);
            v.z *= 1.0f + Symmetric(mo.b[2]);
          }
        }
        break;
      case kMotionGravity:
        if (random) v.z += Symmetric(mo.b[2]);
        break;
      default:
        break;
    }
  }
}

void PyrelStepInstance(CPyrelManager* m, EffectInstance* inst, uint32_t worker) {
  const EffectElement* e = inst->element;
  const PyrelFrameView& view = m->frame;
  if (std::atomic_ref<uint8_t>(inst->endAsked).exchange(0, std::memory_order_relaxed)) inst->ended = 1;
  if (e->life >= 0.0f && inst->time >= e->life) inst->ended = 1;
  float step = inst->timeScale * view.frameTime;
  if (inst->timeSource) step *= inst->extraTimeScale;
  if (!(step >= 0.0f)) step = 0.0f;
  bool first = false;
  if (inst->time >= 0.0f) {
    inst->time += step;
    if (e->life < 0.0f && inst->time >= kEndlessWrap) inst->time -= 524288.0f;
  } else {
    inst->time = 0.0f;
    PyrelSetupInstance(inst);
    first = true;
  }
  if (!inst->ended) PyrelUpdateInstanceMotion(m, inst, worker, step, first);
  if (e->shapeType == 9 || e->shapeType == 10) UpdateTrail(m, inst, worker, step);
  if (e->shapeType == 2 && !inst->ended) {
    if (first) TakeModel(m, inst);
    if (inst->model) {
      float frame = e->modelFrameRate * inst->time / 30.0f + e->modelStartFrame;
      if (!(frame > 0.0f)) frame = 0.0f;
      inst->model->ResetColor();
      inst->model->Animate(frame, 0);
      inst->model->CalcMatrix(&inst->drawMatrix, &view.view);
    }
  }
  if (!inst->ended) {
    const float* w = &inst->drawMatrix.m[12];
    const float* v = view.view.m;
    inst->viewDepth = w[0] * v[2] + w[1] * v[6] + w[2] * v[10] + v[14];
    RunEvents(m, inst, worker, step, first);
    if (!inst->ended && (inst->soundCount > 0 || first)) RunTimedSounds(m, inst, step, first);
    if (!inst->ended && (e->vibFlags & 1u)) {
      float vib[4];
      float a = 0.0f, b = 0.0f;
      if (PyrelTrackValue(e, kTrackVIBR, inst->time, vib)) {
        a = vib[0] < 0.0f ? 0.0f : (vib[0] > 1.0f ? 1.0f : vib[0]);
        b = vib[1] < 0.0f ? 0.0f : (vib[1] > 1.0f ? 1.0f : vib[1]);
      }
      if (const auto falloff = reinterpret_cast<VibrationFalloffFn>(m->callbacks[11]))
        falloff(inst, static_cast<int32_t>(e->vibValue), e->vibRange, e->vibExtra, PyrelSizeFactor(inst), &a, &b);
      PyrelWorkerArea& area = m->frame.workers[worker];
      area.vibration[0] += a;
      area.vibration[1] += b;
    }
  }
  // End propagation along the tree.
  // The parent may be stepping on another worker: its end is asked for, and its state read as
  // it published it at its last step.
  EffectInstance* parent = inst->parent;
  if (inst->ended && !inst->released && parent && (e->mainFlags & 0x80u))
    std::atomic_ref<uint8_t>(parent->endAsked).store(1, std::memory_order_relaxed);
  const uint8_t parentState = parent ? std::atomic_ref<uint8_t>(parent->treeState).load(std::memory_order_relaxed) : 0;
  if ((parentState & 1u) && (e->mainFlags & 0x40u)) {
    inst->ended = 1;
    if (parentState & 2u) {
      inst->visible = inst->drawn = 0;
      inst->released = inst->stopNow = 1;
    }
  }
  if (inst->ended && !inst->released) {
    const bool firstEnd = inst->afterTime < 0.0f;
    inst->afterTime = firstEnd ? 0.0f : inst->afterTime + step;
    if (RunEndEvents(m, inst, worker, step, firstEnd) && inst->trailCount == 0) {
      inst->ended = inst->released = 1;
      inst->visible = inst->drawn = 0;
    }
  }
  std::atomic_ref<uint8_t>(inst->treeState)
      .store(static_cast<uint8_t>((inst->ended ? 1u : 0u) | (inst->stopNow ? 2u : 0u) | (inst->released ? 4u : 0u)),
             std::memory_order_relaxed);
  const bool trail = e->shapeType == 9 || e->shapeType == 10;
  inst->visible = trail ? !inst->released : !inst->ended;
  if (inst->visible) {
    float ates[4];
    int32_t ref = 1;
    if (PyrelTrackValue(e, kTrackATES, inst->time, ates)) {
      const float scaled = ates[0] * 255.0f;
      ref = scaled >= 255.0f ? 255 : (scaled >= 1.0f ? static_cast<int32_t>(scaled) : 1);
    }
    inst->alphaRef = ref;
  }
  inst->drawn = BuildInstancePackets(m, inst, worker, inst->visible != 0, m->drawParams[0]) ? 1 : 0;
  if (inst->drawn && inst->model) inst->modelFrame = view.frameSerial;
  if (inst->released) PyrelReleaseInstance(m, inst, worker);

  // Re-layering: a child that follows its parent runs in the layer after the parent's.
  int32_t wanted;
  if (!inst->parent || (parentState & 4u)) {
    inst->parent = nullptr;
    wanted = 0;
  } else if (e->mainFlags & 0xC0u) {
    wanted = inst->parent->generation + 1;
  } else if (inst->generation == 0) {
    wanted = 0;
  } else if (inst->followMode == 2) {
    wanted = inst->parent->generation + 1;
  } else if (inst->followMode >= 0 && inst->followMode <= 3) {
    wanted = 0;
  } else {
    wanted = inst->generation;
  }
  // Asked for here; the manager makes the move after the frame, in list order.
  if (!inst->released && wanted != inst->generation) {
    inst->newGeneration = wanted;
    inst->newLayer = wanted;
  }
  inst->updated = 1;
}

void PyrelReleaseInstance(CPyrelManager* m, EffectInstance* inst, uint32_t worker) {
  if (inst->model) {
    if (inst->modelFromCache) {
      ModelCache::ReturnCopy(&m->modelCache, inst->model, inst->modelFrame);
    } else {
      // The renderer may still draw the copy: it goes once the frames in flight are done.
      auto* node = static_cast<PyrelReleaseNode*>(CPyrelMemoryPool::Alloc(&m->releaseNodes, worker));
      bool pooled = node != nullptr;
      if (!node) node = static_cast<PyrelReleaseNode*>(EffectAlloc(sizeof(PyrelReleaseNode)));
      if (node) {
        node->next = m->frame.workers[worker].releaseList;
        node->busy.store(0);
        node->frameSerial = inst->modelFrame;
        node->object = inst->model;
        node->destroy = DestroyModel;
        node->pooled = pooled ? 1 : 0;
        m->frame.workers[worker].releaseList = node;
      } else {
        DestroyModel(inst->model);
      }
    }
    inst->model = nullptr;
    inst->modelFromCache = 0;
  }
  for (PyrelTrailPoint* p = inst->trailHead; p;) {
    PyrelTrailPoint* next = p->older;
    CPyrelMemoryPool::Free(&m->trails, worker, p, false);
    p = next;
  }
  inst->trailHead = inst->trailTail = nullptr;
  inst->trailCount = 0;
  for (void*& packet : inst->drawPackets)
    if (packet) {
      CPyrelMemoryPool::Free(&m->drawPackets, worker, packet, false);
      packet = nullptr;
    }
}

