// The workers and the frame cycle. Worker 0 leads: it alone runs the serial steps (cues,
// linking, retirement, publishing); all workers share the layer passes. They meet through the
// event-flag group: bit n = worker n finished a step, two pass gates, frame close, frame start,
// idle and "cues done".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "effect/effect_area.h"
#include "effect/effect_draw.h"
#include "effect/effect_packet.h"
#include "effect/effect_step.h"
#include "effect/pyrel_manager.h"
#include "libmisc/errorlog.h"
#include "render/kernel/render_context.h"

namespace {

using VibrationFn = void (*)(float a, float b);

uint32_t WorkerMask(const CPyrelManager* m) { return (1u << m->workerCount) - 1u; }
// The pass layer of merge pass j is kMergePassLayer - j; -1 ends the passes.
constexpr int32_t kMergePassLayer = -2;
DrawPacket* const* SortedPackets(CPyrelManager* m) { return reinterpret_cast<DrawPacket* const*>(m->packetPointers); }
uint32_t Gate(int32_t pass) { return (pass & 1) ? kEvfOddGate : kEvfEvenGate; }

bool Selected(const CPyrelManager* m, const EffectInstance* inst) {
  if (m->frame.mode != -1 && inst->group != m->frame.mode) return false;
  return m->frame.normalFrame || !inst->updated;
}

// The clock of an instance when no step is installed.
void AdvanceClock(const CPyrelManager* m, EffectInstance* inst) {
  float step = inst->timeScale * m->frame.frameTime;
  if (inst->timeSource) step *= inst->extraTimeScale;
  if (!(step > 0.0f)) step = 0.0f;
  inst->time = inst->time < 0.0f ? 0.0f : inst->time + step;
  inst->updated = 1;
  if (inst->ended) inst->released = 1;  // no end phase without the instance step
}

// `position` is the instance's place in the pass: the first child it starts is keyed there.
void StepOne(CPyrelManager* m, EffectInstance* inst, uint32_t worker, uint32_t position) {
  m->frame.workers[worker].stepKey = uint64_t{position} << 32;
  if (m->frame.normalFrame) {
    inst->updated = inst->visible = inst->drawn = 0;
  } else if (inst->updated) {
    return;  // a flush frame: already advanced in this frame
  }
  const EffectRandScope own(&inst->rand);
  if (m->stages.step) {
    m->stages.step(m, inst, worker, m->stages.user);
    inst->updated = 1;
  } else if (inst->element) {
    PyrelStepInstance(m, inst, worker);
  } else {
    AdvanceClock(m, inst);
  }
  if (inst->released) PyrelQueueRetire(m, inst, worker);
  PyrelPublishState(m, inst);
}

// One worker's share of a layer pass: batches of consecutive positions from the shared counter.
void RunPass(CPyrelManager* m, int32_t layer, uint32_t worker) {
  const uint32_t count = static_cast<uint32_t>(m->passCount);
  const uint32_t batch = std::clamp<uint32_t>(count / m->workerCount, 1, kPyrelBatchMax);
  if (m->order) {
    EffectInstance** items = m->order + m->orderStart[layer];
    const uint32_t n = m->orderStart[layer + 1] - m->orderStart[layer];
    for (;;) {
      const uint32_t start = m->workCounter.fetch_add(batch, std::memory_order_relaxed);
      if (start >= n) return;
      const uint32_t end = std::min(n, start + batch);
      for (uint32_t i = start; i < end; ++i)
        if (Selected(m, items[i])) StepOne(m, items[i], worker, i);
    }
  }
  // Batch starts only grow, so each worker walks on from where its last batch ended.
  EffectInstance* cursor = m->layers[layer];
  uint32_t position = 0;
  for (;;) {
    const uint32_t start = m->workCounter.fetch_add(batch, std::memory_order_relaxed);
    while (cursor && position < start) {
      cursor = cursor->next;
      ++position;
    }
    if (!cursor) return;
    for (uint32_t i = 0; i < batch && cursor; ++i) {
      EffectInstance* inst = cursor;
      cursor = cursor->next;
      if (Selected(m, inst)) StepOne(m, inst, worker, position);
      ++position;
    }
  }
}

// The leader lays the lists out in the order array when one of them changed.
void RebuildOrder(CPyrelManager* m) {
  if (!m->order || !m->orderDirty) return;
  uint32_t n = 0;
  for (int32_t layer = 0; layer < m->layersInUse; ++layer) {
    m->orderStart[layer] = n;
    for (EffectInstance* inst = m->layers[layer]; inst && n < m->instanceCapacity; inst = inst->next) m->order[n++] = inst;
  }
  m->orderStart[m->layersInUse] = n;
  m->orderDirty = 0;
}

void Unlink(CPyrelManager* m, EffectInstance* inst) {
  if (inst->prev)
    inst->prev->next = inst->next;
  else if (inst->layer >= 0 && static_cast<uint32_t>(inst->layer) < m->layerCapacity && m->layers[inst->layer] == inst)
    m->layers[inst->layer] = inst->next;
  if (inst->next) inst->next->prev = inst->prev;
  inst->next = inst->prev = nullptr;
}

void PushHead(CPyrelManager* m, EffectInstance* inst, int32_t layer) {
  inst->prev = nullptr;
  inst->next = m->layers[layer];
  if (inst->next) inst->next->prev = inst;
  m->layers[layer] = inst;
  inst->layer = layer;
  m->layersInUse = std::max(m->layersInUse, layer + 1);
}

}  // namespace

// A worker stages its children in key order (its batches only move on), so a child it could
// not stage has at least as many children of smaller keys before it as the pool could take, and
// would not have been linked anyway.
void PyrelOpenStaging(CPyrelManager* m) {
  const uint32_t limit = CPyrelMemoryPool::Obtainable(&m->instances, 0);
  for (uint32_t w = 0; w < m->workerCount; ++w) {
    PyrelWorkerArea& area = m->frame.workers[w];
    area.stagedCount = 0;
    area.stagedLimit = limit;
  }
}

void PyrelLinkStagedChildren(CPyrelManager* m) {
  uint32_t next[kPyrelMaxWorkers] = {};
  for (;;) {
    int32_t from = -1;
    for (uint32_t w = 0; w < m->workerCount; ++w) {
      const PyrelWorkerArea& area = m->frame.workers[w];
      if (next[w] < area.stagedCount &&
          (from < 0 || area.stagedKeys[next[w]] < m->frame.workers[from].stagedKeys[next[from]]))
        from = static_cast<int32_t>(w);
    }
    if (from < 0) break;
    const EffectInstance& staged = m->frame.workers[from].staged[next[from]++];
    const int32_t layer = staged.layer;
    if (layer < 0 || static_cast<uint32_t>(layer) >= m->layerCapacity) {
      ErrorLog("AddEffect (List) InhLayer is invalid! Group:%d, ParticleID:%d, InhLayer:%d", staged.group,
               static_cast<int32_t>(staged.elementValues[0]), layer);
      continue;
    }
    auto* inst = static_cast<EffectInstance*>(CPyrelMemoryPool::Alloc(&m->instances, 0));
    if (!inst) continue;
    std::memcpy(static_cast<void*>(inst), &staged, sizeof *inst);
    const int32_t index = CPyrelMemoryPool::IndexOf(&m->instances, inst);
    inst->slot = index >= 0 ? static_cast<uint32_t>(index) : 0xFFFFu;
    inst->handle = PyrelMakeHandle(inst->slot, m->playCounter.fetch_add(1));
    if (inst->element && PyrelOwnsAttack(inst->element)) inst->rootHandle = inst->handle;
    PushHead(m, inst, layer);
    if (inst->following) ++m->followers;
    m->orderDirty = 1;
  }
  for (uint32_t w = 0; w < m->workerCount; ++w) m->frame.workers[w].stagedCount = 0;
}

namespace {

void FreeStaging(PyrelWorkerArea& area) {
  EffectFree(area.staged);
  EffectFree(area.stagedKeys);
  area.staged = nullptr;
  area.stagedKeys = nullptr;
  area.stagedCount = area.stagedCapacity = area.stagedLimit = 0;
}

void LeaderFrameStart(CPyrelManager* m) {
  PyrelStampTime(m, 0);
  PyrelFrameView& f = m->frame;
  if (f.resetStatistics) {
    m->running.updateMsTotal = 0.0f;
    m->running.frames = 0;
  }
  if (++m->frameCounter == 0) m->frameCounter = 1;
  if (f.normalFrame)
    for (uint32_t w = 0; w < m->workerCount; ++w) {
      f.workers[w].vibration[0] = f.workers[w].vibration[1] = 0.0f;
      AgeDrawBuffers(m, w, false);  // vertex memory lives for one frame
    }
  // The builders' view matrices: the view with unit rows, and its yaw as a rotation and back.
  const Matrix44& v = f.view;
  f.derived[0] = v;
  for (int32_t r = 0; r < 3; ++r) {
    const float len = std::sqrt(v.m[4 * r] * v.m[4 * r] + v.m[4 * r + 1] * v.m[4 * r + 1] + v.m[4 * r + 2] * v.m[4 * r + 2]);
    if (len > 0.0f)
      for (int32_t c = 0; c < 3; ++c) f.derived[0].m[4 * r + c] = v.m[4 * r + c] / len;
  }
  const float yaw = SafeAtan2(v.m[1], v.m[0]);
  const float s = std::sin(yaw), c = std::cos(yaw);
  f.derived[1] = IdentityMatrix;
  f.derived[1].m[0] = c;
  f.derived[1].m[1] = s;
  f.derived[1].m[4] = -s;
  f.derived[1].m[5] = c;
  f.derived[2] = f.derived[1];
  f.derived[2].m[1] = -s;
  f.derived[2].m[4] = s;
  if (m->states.changed) std::memset(m->states.changed, 0, m->states.capacity);

  PyrelCueRing& ring = m->ring;
  if (ring.buffer && ring.consumedStart >= 0) {
    for (uint32_t i = static_cast<uint32_t>(ring.consumedStart); i != static_cast<uint32_t>(ring.consumedEnd);
         i = (i + 1) % ring.capacity)
      PyrelRunCue(m, &ring.buffer[i], 0);
  }
  // Followed matrices are copied now: the game may move them once Update has returned.
  for (int32_t layer = 0; m->followers && layer < m->layersInUse; ++layer)
    for (EffectInstance* inst = m->layers[layer]; inst; inst = inst->next) {
      if (inst->matrixA) inst->matrixACopy = *inst->matrixA;
      if (inst->matrixB) inst->matrixBCopy = *inst->matrixB;
      if (inst->timeSource) inst->extraTimeScale = *inst->timeSource;
    }
}

void ReportVibration(CPyrelManager* m) {
  float a = 0.0f, b = 0.0f;
  for (uint32_t w = 0; w < m->workerCount; ++w) {
    a += m->frame.workers[w].vibration[0];
    b += m->frame.workers[w].vibration[1];
  }
  if (auto fn = reinterpret_cast<VibrationFn>(m->callbacks[12])) fn(std::clamp(a, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f));
}

// Moves the instances that asked for another layer, retires the released ones and closes the
// gaps in the layer array. Every move asked for is made, in list order, and the retired
// instances go back to the pool in slot order: neither hangs on which worker stepped them, nor
// on how many workers run. The order array is the scratch of both and is laid out anew before
// the next pass (without it the moves wait for a later frame).
void Retire(CPyrelManager* m) {
  EffectInstance** scratch = m->order;
  uint32_t moves = 0;
  for (int32_t layer = 0; layer < m->layersInUse; ++layer)
    for (EffectInstance* inst = m->layers[layer]; inst; inst = inst->next) {
      if (inst->newLayer < 0) continue;
      if (scratch && moves < m->instanceCapacity) {
        scratch[moves++] = inst;
        continue;
      }
      inst->newLayer = inst->newGeneration = -1;
    }
  for (uint32_t i = 0; i < moves; ++i) {
    EffectInstance* inst = scratch[i];
    const int32_t wanted = inst->newLayer;
    inst->newLayer = -1;
    inst->newGeneration = -1;
    if (wanted == inst->layer || static_cast<uint32_t>(wanted) >= m->layerCapacity) continue;
    Unlink(m, inst);
    PushHead(m, inst, wanted);
    inst->generation = wanted;
  }
  if (moves > 0) m->orderDirty = 1;

  uint32_t retired = 0;
  for (uint32_t w = 0; w < m->workerCount; ++w) {
    PyrelWorkerArea& area = m->frame.workers[w];
    for (EffectInstance* inst = area.retireList; inst; inst = inst->retireNext)
      if (scratch && retired < m->instanceCapacity) scratch[retired++] = inst;
  }
  if (scratch) std::sort(scratch, scratch + retired, std::less<EffectInstance*>());
  uint32_t row = 0;
  const auto retire = [&](EffectInstance* inst) {
    if (m->stages.release) m->stages.release(m, inst, row, m->stages.user);
    // Stopped at once by a cue, an instance never reached its own release step.
    if (inst->element) PyrelReleaseInstance(m, inst, row);
    row = (row + 1) % m->workerCount;
    if (inst->following) --m->followers;
    PyrelInvalidateState(m, inst);
    Unlink(m, inst);
    CPyrelMemoryPool::Free(&m->instances, 0, inst, false);
    m->orderDirty = 1;
  };
  if (scratch) {
    for (uint32_t i = 0; i < retired; ++i) retire(scratch[i]);
    for (uint32_t w = 0; w < m->workerCount; ++w) m->frame.workers[w].retireList = nullptr;
  } else {
    for (uint32_t w = 0; w < m->workerCount; ++w) {
      PyrelWorkerArea& area = m->frame.workers[w];
      for (EffectInstance* inst = area.retireList; inst;) {
        EffectInstance* next = inst->retireNext;
        retire(inst);
        inst = next;
      }
      area.retireList = nullptr;
    }
  }
  int32_t kept = 0;
  for (int32_t layer = 0; layer < m->layersInUse; ++layer) {
    if (!m->layers[layer]) continue;
    if (kept != layer) {
      m->layers[kept] = m->layers[layer];
      m->layers[layer] = nullptr;
      for (EffectInstance* inst = m->layers[kept]; inst; inst = inst->next) inst->layer = kept;
      m->orderDirty = 1;
    }
    ++kept;
  }
  m->layersInUse = kept;
}

void FreeDrawBuffers(CPyrelManager* m, uint32_t worker) {
  PyrelWorkerArea& area = m->frame.workers[worker];
  for (PyrelDrawBuffer* buffer = area.drawBuffers; buffer;) {
    PyrelDrawBuffer* next = buffer->next;
    EffectFree(buffer->memory);
    CPyrelMemoryPool::Free(&m->drawBuffers, worker, buffer, false);
    buffer = next;
  }
  area.drawBuffers = nullptr;
}

// Objects no frame in flight can still draw: two frames behind and not busy.
void ProcessReleaseList(CPyrelManager* m, uint32_t worker) {
  PyrelReleaseNode** link = &m->frame.workers[worker].releaseList;
  while (PyrelReleaseNode* node = *link) {
    if (node->busy.load() != 0 || m->frame.frameSerial - node->frameSerial < 2) {
      link = &node->next;
      continue;
    }
    *link = node->next;
    if (node->destroy) node->destroy(node->object);
    if (node->pooled)
      CPyrelMemoryPool::Free(&m->releaseNodes, worker, node, false);
    else
      EffectFree(node);
  }
}

void PublishFrame(CPyrelManager* m) {
  PyrelStateTable& t = m->states;
  if (t.changed) {
    std::unique_lock<std::shared_mutex> guard(t.lock);
    // Changed bytes are 0 or 1: a branch-free flip the compiler can vectorise.
    for (uint32_t i = 0; i < t.capacity; ++i) {
      t.writerSelect[i] = static_cast<uint8_t>(t.writerSelect[i] ^ t.changed[i]);
      t.publishedSelect[i] = t.writerSelect[i];
    }
  }
  PyrelStatistics& s = m->running;
  s.updateMs = PyrelElapsedMs(m, 0);
  s.updateMsTotal += s.updateMs;
  ++s.frames;
  s.instancesInUse = CPyrelMemoryPool::UsedCount(&m->instances);
  s.trailPointsInUse = CPyrelMemoryPool::UsedCount(&m->trails);
  s.packetsInUse = CPyrelMemoryPool::UsedCount(&m->drawPackets);
  s.layersInUse = m->layersInUse;
  SysLockGuard guard(&m->statsLock);
  m->stats = s;
}

// Waits for bits; false when this (non-leading) worker was told to leave meanwhile.
bool Wait(CPyrelManager* m, PyrelWorker* w, uint32_t mask) {
  hal::EventFlagsWaitAll(&m->evf, mask);
  return w->exitRequest.load() == 0;
}

void LeaderLoop(CPyrelManager* m, PyrelWorker* w) {
  hal::EventFlags* evf = &m->evf;
  const uint32_t self = 1u << w->index;
  for (;;) {
    hal::EventFlagsWaitAll(evf, kEvfFrameStart);
    if (w->exitRequest.load()) break;
    LeaderFrameStart(m);
    hal::EventFlagsSet(evf, kEvfCuesDone);

    int32_t pass = 0;
    for (int32_t layer = 0; layer < m->layersInUse; ++layer, ++pass) {
      RebuildOrder(m);
      int32_t count = 0;
      const int32_t most = kPyrelBatchMax * static_cast<int32_t>(m->workerCount);
      for (EffectInstance* inst = m->layers[layer]; inst && count < most; inst = inst->next)
        if (Selected(m, inst)) ++count;
      m->passCount = count;
      m->passLayer = layer;
      PyrelOpenStaging(m);
      m->workCounter.store(0, std::memory_order_relaxed);
      hal::EventFlagsReset(evf, kEvfWorkerBits | Gate(pass + 1));
      hal::EventFlagsSet(evf, Gate(pass));
      RunPass(m, layer, 0);
      hal::EventFlagsSet(evf, self);
      hal::EventFlagsWaitAll(evf, WorkerMask(m));
      PyrelLinkStagedChildren(m);
    }
    if (m->drawListRequest) {
      if (m->stages.drawList) {
        m->stages.drawList(m, m->stages.user);
        m->drawnFrame = m->frameCounter;
      } else {
        const uint32_t packets = PyrelCollectPackets(m);
        // Every worker tests its chunks of neighbours; the gates keep the passes apart.
        for (int32_t j = 0, passes = PyrelMergePassCount(packets); j < passes; ++j, ++pass) {
          m->passLayer = kMergePassLayer - j;
          m->workCounter.store(0, std::memory_order_relaxed);
          hal::EventFlagsReset(evf, kEvfWorkerBits | Gate(pass + 1));
          hal::EventFlagsSet(evf, Gate(pass));
          PyrelMergePass(m, SortedPackets(m), packets, j, &m->workCounter);
          hal::EventFlagsSet(evf, self);
          hal::EventFlagsWaitAll(evf, WorkerMask(m));
        }
        PyrelFinishDrawList(m);
      }
      m->drawListRequest = 0;
    }
    ReportVibration(m);
    Retire(m);
    m->passLayer = -1;
    hal::EventFlagsReset(evf, kEvfWorkerBits | Gate(pass - 1));
    hal::EventFlagsSet(evf, Gate(pass));

    if (m->releaseResources && !PyrelAnyInstance(m)) FreeDrawBuffers(m, 0);
    ProcessReleaseList(m, 0);
    hal::EventFlagsSet(evf, self);
    hal::EventFlagsWaitAll(evf, WorkerMask(m));
    m->releaseResources = 0;
    PublishFrame(m);
    hal::EventFlagsReset(evf, kEvfWorkerBits | kEvfEvenGate | kEvfOddGate | kEvfFrameClose | kEvfFrameStart | kEvfIdle);
    hal::EventFlagsSet(evf, kEvfFrameClose | kEvfIdle);
    hal::EventFlagsSet(evf, self);
    hal::EventFlagsWaitAll(evf, WorkerMask(m));
    hal::EventFlagsReset(evf, kEvfFrameClose);
  }
  for (uint32_t i = 0; i < m->workerCount; ++i)
    if (i != w->index) m->workers[i].exitRequest.exchange(1);
  hal::EventFlagsSet(evf, kEvfWorkerBits | kEvfEvenGate | kEvfOddGate | kEvfFrameClose | kEvfFrameStart | kEvfIdle |
                              kEvfCuesDone);
}

void FollowerLoop(CPyrelManager* m, PyrelWorker* w) {
  hal::EventFlags* evf = &m->evf;
  const uint32_t self = 1u << w->index;
  while (Wait(m, w, kEvfFrameStart)) {
    int32_t pass = 0;
    bool leave = false;
    for (;; ++pass) {
      if (!Wait(m, w, Gate(pass))) {
        leave = true;
        break;
      }
      const int32_t layer = m->passLayer;
      if (layer == -1) break;
      if (layer <= kMergePassLayer)
        PyrelMergePass(m, SortedPackets(m), m->collectedPackets, kMergePassLayer - layer, &m->workCounter);
      else
        RunPass(m, layer, w->index);
      hal::EventFlagsSet(evf, self);
    }
    if (leave) break;
    if (m->releaseResources && !PyrelAnyInstance(m)) FreeDrawBuffers(m, w->index);
    ProcessReleaseList(m, w->index);
    hal::EventFlagsSet(evf, self);
    if (!Wait(m, w, kEvfFrameClose)) break;
    hal::EventFlagsSet(evf, self);
  }
}

uint32_t PyrelThreadEntry(void* data) {
  auto* w = static_cast<PyrelWorker*>(data);
  if (w->leader)
    LeaderLoop(w->manager, w);
  else
    FollowerLoop(w->manager, w);
  return 0;
}

}  // namespace

uint32_t PyrelProcessorMask(int32_t processors) {
  if (processors >= 32) return 0xFFFFFFFFu;
  if (processors <= 0) return 1u;
  return (1u << processors) - 1u;
}

bool PyrelStartWorkers(CPyrelManager* m, uint32_t count, uint64_t stackSize, const int32_t* priorities,
                       const uint32_t* affinity) {
  hal::EventFlagsInit(&m->evf);
  hal::EventFlagsSet(&m->evf, kEvfIdle);
  count = std::min(count, kPyrelMaxWorkers);
  m->workerCount = count;
  const uint32_t processors = PyrelProcessorMask(hal::ProcessorCount());
  for (uint32_t n = 0; n < count; ++n) {
    PyrelWorker& w = m->workers[n];
    w.manager = m;
    w.index = n;
    w.exitRequest.store(0);
    w.leader = n == 0 ? 1 : 0;
    w.thread = 0;
    w.priority = std::clamp(priorities ? priorities[n] : 0, -2, 2);
    w.stackSize = stackSize;
    const uint32_t mask = (affinity ? affinity[n] : 0) & processors;
    w.affinity = mask ? mask : processors;
    std::snprintf(w.name, sizeof w.name, "PyrelThread_%u", n);
    hal::ThreadOptions options;
    options.stack_size = static_cast<size_t>(stackSize);
    options.affinity = w.affinity;
    options.priority = w.priority;
    w.thread = hal::StartJoinableThread(PyrelThreadEntry, &w, options, w.name);
    if (w.thread == 0) {
      m->workerCount = n;
      ErrorLog("Pyrel create thread miss!! (%s)", w.name);
      return false;
    }
  }
  return true;
}

EffectInstance* PyrelStageChild(CPyrelManager* m, uint32_t worker) {
  PyrelWorkerArea& area = m->frame.workers[worker];
  if (area.stagedCount >= area.stagedLimit) return nullptr;
  if (area.stagedCount == area.stagedCapacity) {
    const uint32_t grown = std::min(std::max<uint32_t>(64, area.stagedCapacity * 2), std::max(area.stagedLimit, 1u));
    auto* rows = static_cast<EffectInstance*>(EffectAlloc(sizeof(EffectInstance) * grown));
    auto* keys = static_cast<uint64_t*>(EffectAlloc(sizeof(uint64_t) * grown));
    if (!rows || !keys) {
      EffectFree(rows);
      EffectFree(keys);
      return nullptr;
    }
    if (area.stagedCount > 0) {
      std::memcpy(static_cast<void*>(rows), area.staged, sizeof(EffectInstance) * area.stagedCount);
      std::memcpy(keys, area.stagedKeys, sizeof(uint64_t) * area.stagedCount);
    }
    EffectFree(area.staged);
    EffectFree(area.stagedKeys);
    area.staged = rows;
    area.stagedKeys = keys;
    area.stagedCapacity = grown;
  }
  area.stagedKeys[area.stagedCount] = area.stepKey++;
  return &area.staged[area.stagedCount++];
}

bool PyrelOwnsAttack(const EffectElement* e) { return (e->collisionFlags & 1u) && !(e->collisionFlags & 0x10u); }

void PyrelFreeStaging(CPyrelManager* m) {
  for (PyrelWorkerArea& area : m->frame.workers) FreeStaging(area);
}

bool PyrelFrameReady(const CPyrelManager* m) {
  return m->workerCount > 0 && m->ring.buffer && m->instances.block && m->layers && m->states.capacity > 0;
}

int32_t PyrelUpdate(CPyrelManager* m, int32_t mode, float frameTime, const Matrix44* view, const Matrix44* projection,
                    uint8_t normalFrame, uint8_t resetStatistics) {
  if (!PyrelFrameReady(m)) return 0;
  PyrelSync(m);
  PyrelFrameView& f = m->frame;
  f.mode = mode;
  f.frameTime = (frameTime >= 0.0f) ? frameTime : 0.0f;  // NaN fails the test too
  f.frameSerial = m->root ? m->root->frame.frameSerial.load() : f.frameSerial + 1;
  f.normalFrame = normalFrame;
  f.resetStatistics = resetStatistics;
  if (view) f.view = *view;
  if (projection) f.projection = *projection;
  if (m->ring.buffer) {
    SysLockGuard guard(&m->ring.lock);
    m->ring.consumedStart = static_cast<int32_t>(m->ring.start);
    m->ring.consumedEnd = static_cast<int32_t>(m->ring.write);
    m->ring.start = m->ring.write;
  }
  hal::EventFlagsReset(&m->evf, kEvfIdle | kEvfCuesDone);
  hal::EventFlagsSet(&m->evf, kEvfFrameStart);
  return hal::EventFlagsWaitAll(&m->evf, kEvfCuesDone);
}

void PyrelStopWorkers(CPyrelManager* m) {
  if (m->workerCount == 0) return;
  hal::EventFlagsWaitAll(&m->evf, kEvfIdle);
  m->workers[0].exitRequest.exchange(1);
  hal::EventFlagsReset(&m->evf, kEvfIdle | kEvfCuesDone);
  hal::EventFlagsSet(&m->evf, kEvfFrameStart);
  hal::EventFlagsWaitAll(&m->evf, kEvfCuesDone);
}

void PyrelSync(CPyrelManager* m) {
  if (!PyrelFrameReady(m)) return;
  hal::EventFlagsWaitAll(&m->evf, kEvfIdle);
  if (!m->ring.buffer) return;
  SysLockGuard guard(&m->ring.lock);
  m->ring.consumedStart = m->ring.consumedEnd = -1;
}
