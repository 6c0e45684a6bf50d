#include "chara/arrange_base.h"

#include <cstdint>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/run_trace.h"
#include "model/node.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {


TCMemMgr& Pool() { return GamePool(kPoolArgBs); }

bool SerialTaken(int32_t serial, const CArrangeBase* self) {
  const TCMemMgr& pool = Pool();
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    const auto* o = static_cast<const CArrangeBase*>(pool.items[i]);
    if (o && o != self && o->m_serial == serial) return true;
  }
  return false;
}

bool IdTaken(int32_t id) {
  const TCMemMgr& pool = Pool();
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    const auto* o = static_cast<const CArrangeBase*>(pool.items[i]);
    if (o && o->m_objectId == id) return true;
  }
  return false;
}

}  // namespace

// ---- Spin lock -------------------------------------------------------------------------------

void SpinLockAcquire(std::atomic<int32_t>* word) {
  for (;;) {
    while (word->load(std::memory_order_relaxed) == 1) hal::YieldThread();
    int32_t expected = 0;
    if (word->compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    hal::YieldThread();
  }
}

void SpinLockRelease(std::atomic<int32_t>* word) {
  // Only the holder writes a held word (takers swap only from 0), so a release store puts the
  // same value as an exchange, without a second locked instruction per section.
  const int32_t held = word->load(std::memory_order_relaxed);
  word->store(held - 1 > 0 ? held - 1 : 0, std::memory_order_release);
}

int32_t ArrangeLock(CArrangeBase* object) {
  SpinLockAcquire(&object->m_spinLock);
  const int32_t saved = object->m_lockOwner.load(std::memory_order_relaxed);
  object->m_lockOwner.store(static_cast<int32_t>(hal::CurrentThreadId()), std::memory_order_relaxed);
  return saved;
}

void ArrangeUnlock(CArrangeBase* object, int32_t savedOwner) {
  // The owner goes back before the word is freed, so the next holder's id is never overwritten.
  object->m_lockOwner.store(savedOwner, std::memory_order_relaxed);
  SpinLockRelease(&object->m_spinLock);
}

// ---- The class -------------------------------------------------------------------------------

void* CArrangeBase::operator new(size_t size) { return ArgObjNew(size); }

// The deleting destructor's free: out of the pool (whose removal frees the block), else freed.
void CArrangeBase::operator delete(void* block) {
  TCMemMgr& pool = Pool();
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    if (pool.items[i] != block) continue;
    TCMemMgr::Remove(&pool, block);
    return;
  }
  MemFree(block);
}

CArrangeBase::CArrangeBase()
    : m_basePos{},
      m_name{},
      m_text{},
      m_kind(0),
      m_kindAux(0),
      m_scriptLabel{},
      m_placeText1{},
      m_placeText2{},
      m_objectId(kArrangeNoId),
      m_serial(kArrangeNoSerial),
      m_corners{},
      m_registered(0),
      m_registeredSpare(0),
      m_spinLock(0),
      m_lockOwner(-1) {
  BaseReset();
}

CArrangeBase::~CArrangeBase() {
  if (m_registered) RUN_TRACE_EVENT("chara release %d", m_objectId);
}

int32_t CArrangeBase::Reset() { return BaseReset(); }

int32_t CArrangeBase::BaseReset() {
  m_basePos = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  m_frameFactor = m_stepTime = m_effectFactor = 1.0f;
  m_ignoreTimeScale = 0;
  std::memset(m_frameFlags, 0, sizeof m_frameFlags);
  for (Vec4& c : m_corners) c = Vec4{kArrangeNoCorner, 0.0f, 0.0f, 0.0f};
  std::memset(m_queryStamps, 0, sizeof m_queryStamps);
  m_visibleHold = 0.0f;
  m_queryRing = 0;
  m_spinLock.store(0);
  m_lockOwner.store(-1);
  // Serials cycle through 0..1007; the search stops after one cycle so a scene holding all
  // 1008 does not hang. Without a serial the object has no query and counts as visible.
  CharaArea& area = GetCharaArea();
  int32_t s = area.serialCounter;
  for (int32_t tries = 0; tries < kArrangeSerials; ++tries) {
    s += 1;
    if (s >= kArrangeSerials) s = 0;
    if (SerialTaken(s, this)) continue;
    m_serial = s;
    area.serialCounter = s;
    area.serialsOutLogged = 0;
    return 1;
  }
  if (!area.serialsOutLogged) {
    ErrorLog("CArrangeBase serial tarin (%d)\n", kArrangeSerials);
    area.serialsOutLogged = 1;
  }
  m_serial = kArrangeNoSerial;
  return 1;
}

void CArrangeBase::ClearFrameFlags() { std::memset(m_frameFlags, 0, sizeof m_frameFlags); }

void CArrangeBase::TickVisibleHold() {
  m_visibleHold -= m_frameFactor;
  if (m_visibleHold < 0.0f) m_visibleHold = 0.0f;
}

void CArrangeBase::GetLight(CharLight* out) { *out = CharLight{}; }

namespace {

RenderContext* Kernel() {
  const GameContext* game = GetCharaArea().game;
  return game ? game->kernel : nullptr;
}

uint32_t RendererFrame(const RenderContext* kernel) {
  return kernel ? kernel->frame.frameSerial.load(std::memory_order_relaxed) : 0u;
}

}  // namespace

void CArrangeBase::IssueOcclusionQuery(void* drawContext, void* drawArg) {
  RenderContext* kernel = Kernel();
  const CharaArea& area = GetCharaArea();
  const int32_t tick = area.game ? area.game->tickCount : 0;
  // Without a box to draw no query is issued: an empty query would read as hidden.
  if (kernel && area.queryBoxDraw && m_serial >= 0 && (((tick ^ m_serial) & 31) == 0 || m_visibleHold < 7.0f)) {
    Vec4 lo{999999.0f, 999999.0f, 999999.0f, 0.0f}, hi{-999999.0f, -999999.0f, -999999.0f, 0.0f};
    for (const Vec4& c : m_corners) {
      lo.x = c.x < lo.x ? c.x : lo.x;
      lo.y = c.y < lo.y ? c.y : lo.y;
      lo.z = c.z < lo.z ? c.z : lo.z;
      hi.x = c.x > hi.x ? c.x : hi.x;
      hi.y = c.y > hi.y ? c.y : hi.y;
      hi.z = c.z > hi.z ? c.z : hi.z;
    }
    const Vec4 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
    Matrix44 box{};
    box.m[0] = centre.x - lo.x;
    box.m[5] = centre.y - lo.y;
    box.m[10] = centre.z - lo.z;
    box.m[12] = centre.x;
    box.m[13] = centre.y;
    box.m[14] = centre.z;
    box.m[15] = 1.0f;
    auto* context = static_cast<ParallelDrawContext*>(drawContext);
    SetState(kernel, kStateQueryBegin, QueryId(), 0, context);
    area.queryBoxDraw(drawContext, drawArg, &box);
    SetState(kernel, kStateQueryEnd, QueryId(), 0, context);
  }
  m_queryStamps[m_queryRing] = static_cast<int32_t>(RendererFrame(kernel) + 2);
  m_queryRing = (m_queryRing + 1) % 5;
}

bool CArrangeBase::QueryPending() {
  const int32_t frame = static_cast<int32_t>(RendererFrame(Kernel()));
  for (int32_t stamp : m_queryStamps)
    if (stamp == frame) return true;
  return false;
}

int32_t CArrangeBase::QueryVisible() {
  RenderContext* kernel = Kernel();
  const int32_t id = QueryId();
  // No query, or no answer for it in the buffer read: unknown counts as visible, so objects
  // never fade out for lack of results.
  if (!kernel || id < 0) return 1;
  int32_t result;
  {
    SysLockGuard hold(&kernel->occlusion.queryLock);
    const int32_t b = (kernel->occlusion.queryGroup + 1) % kQueryGroups;
    if (!kernel->occlusion.queryIssued[b][id] || kernel->occlusion.queryResults[b][id] == -1) return 1;
    result = kernel->occlusion.queryResults[b][id];
  }
  if (result == -2) result = INT32_MAX;  // more samples than a word holds
  if (result >= 1) {
    m_visibleHold = kArrangeVisibleHold;
    return result;
  }
  if (m_visibleHold > 0.0f) return 1;
  if (CCharMgr* c = AsCharMgr(this); c && (m_kind & 0xFF) != 0) {
    const GameContext* game = GetCharaArea().game;
    const uint32_t state = game ? game->sceneState.load(std::memory_order_relaxed) : 0u;
    if (!c->m_boundsNode || c->m_boundsNode->m_worldmatrix.m[12] == 10000.0f || (state & 0x1u) ||
        (c->m_flags & kCharFlagNeverCulled) || (m_kind == 1 && (state & 0x400u)))
      return 1;
  }
  return 0;
}

// ---- Allocation, naming and pool walks -------------------------------------------------------

void* ArgObjNew(size_t size) { return MemAlloc(size); }

void DeleteArrangeObject(CArrangeBase* object) { delete object; }

CArrangeBase* AddArrangeObject(CArrangeBase* object) {
  TCMemMgr& pool = Pool();
  if (!object) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return nullptr;
  }
  // A refused object runs its destructor: freeing the block alone would leak what it owns.
  pool.destroyRefused = [](void* refused) { delete static_cast<CArrangeBase*>(refused); };
  if (!pool.items) {
    ErrorLog("CArgBsMgr shitenai\n");
    delete object;
    return nullptr;
  }
  return static_cast<CArrangeBase*>(TCMemMgr::Add(&pool, object));
}

CArrangeBase* ArrangeAt(int32_t i) {
  const TCMemMgr& pool = Pool();
  return pool.items && i >= 0 && i < pool.count ? static_cast<CArrangeBase*>(pool.items[i]) : nullptr;
}

int32_t ArrangeCount() { return Pool().items ? Pool().count : 0; }

void SetCharName(CArrangeBase* object, const char* name, const char* text, int32_t kind) {
  SafeCopyString(object->m_name, name, sizeof object->m_name);
  SafeCopyString(object->m_text, text, sizeof object->m_text);
  object->m_kind = kind;
  GameContext* game = GetCharaArea().game;
  int32_t dummy = 0;
  int32_t& counter = !game ? dummy : game->scene ? game->scene->objectIdCounter : game->objects->objectIdCounter;
  int32_t id = counter;
  counter += 1;
  // Ids of live objects stay unique; a full wrap of the counter cannot happen with 1024 objects.
  while (IdTaken(id)) {
    id = counter;
    counter += 1;
  }
  object->m_objectId = id;
  object->m_randState = hal::CrtStreamSeed(static_cast<uint32_t>(id));
  object->m_registered = 1;
  RUN_TRACE_EVENT("chara create %d %s", id, object->m_name);
}
