#include "fieldobj/continuous.h"

#include <cmath>
#include <new>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_present.h"
#include "chara/scene_access.h"
#include "fieldobj/ambient_particles.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/popup_windows.h"
#include "fieldobj/ripples.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "libmisc/rw_guard.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "sound/sound.h"

namespace {

ContinuousPools& Pools() { return GetFieldObjArea().continuous; }

TCMemMgr& EfxPool() { return GamePool(kPoolEfxCont); }
TCMemMgr& SePool() { return GamePool(kPoolPSECont); }

bool Holds(const TCMemMgr& pool, const void* record) {
  for (int32_t i = 0; i < pool.count; ++i)
    if (pool.items[i] == record) return true;
  return false;
}

// Under the caller's write lock; a record not in its pool is left alone.
void RemoveEfx(EfxCont* record) {
  TCMemMgr& pool = EfxPool();
  if (!record || !pool.items || !Holds(pool, record)) return;
  MemFree(record->nodes);
  record->nodes = nullptr;
  TCMemMgr::Remove(&pool, record);
}

void RemoveSe(SeCont* record) {
  TCMemMgr& pool = SePool();
  if (!record || !pool.items || !Holds(pool, record)) return;
  TCMemMgr::Remove(&pool, record);
}

// A zeroed record filled with its start values and appended; null when refused (logged).
template <typename T>
T* Append(TCMemMgr& pool) {
  void* block = MemCalloc(1, sizeof(T));
  T* record = block ? new (block) T() : nullptr;
  return static_cast<T*>(TCMemMgr::Add(&pool, record));
}

Vec4 NodePosition(const CNode* node) {
  Vec4 p{};
  MatrixGetTranslation(&node->m_worldmatrix, &p);
  p.w = 0.0f;
  return p;
}

float Distance2(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool OffMap(const CCharMgr* owner) { return owner && owner->m_pos.x < kArrangeParkedX; }

// Inner nodes only, once per child; a childless child adds its parent when that parent is on the
// map and passes its display test (a mesh, or no flags beyond the tree's own mark).
void Walk(CNode* node, CNode** out, int32_t max, int32_t* count, int32_t depth) {
  if (!node || depth > 256) return;
  for (int32_t i = 0; i < node->m_childcount; ++i) {
    CNode* child = node->m_children ? node->m_children[i] : nullptr;
    if (!child) continue;
    bool add;
    if (child->m_childcount > 0) {
      Walk(child, out, max, count, depth + 1);
      add = true;
    } else {
      add = NodePosition(node).z >= kArrangeParkedX && (node->m_vpack != nullptr || (node->m_flags & ~kNodeAdded) == 0);
    }
    if (add) {
      if (out && *count < max) out[*count] = node;
      ++*count;
    }
  }
}

const float* TimeSource(CCharMgr* owner, GameScene* scene, int32_t kind) {
  switch (kind) {
    case 0: return owner ? &owner->m_frameFactor : nullptr;
    case 1: return owner ? &owner->m_effectFactor : nullptr;
    case 2: return scene ? &scene->frameStep : nullptr;
    default: return nullptr;
  }
}

int32_t SlotOf(const CCharMgr* owner, int32_t selector) {
  if (selector == -1 || selector == 1) return owner->m_anim[1].subMotionNode ? 1 : 0;
  return selector >= 0 && selector < kAnimSlotCount ? selector : 0;
}

void Spawn(EfxCont* e, CNode* node) {
  const Vec4 at = NodePosition(node);
  const float yaw = e->owner ? e->owner->m_yaw : 0.0f;
  if (Pools().hooks.spawnEffect) {
    Pools().hooks.spawnEffect(e, e->attach ? node : nullptr, &at, yaw);
    return;
  }
  const Vec4 scale{e->sizeA, e->sizeA, e->sizeA, 0.0f};
  if (e->attach) {
    SpawnEffectAt(0, e->set, e->effectId, nullptr, nullptr, &scale, nullptr, node, nullptr, nullptr, e->owner,
                  e->timeSource, e->owner, e->sizeA, e->sizeB);
  } else {
    const Vec4 angles{0.0f, 0.0f, yaw, 0.0f};
    SpawnEffectAt(0, e->set, e->effectId, &at, &angles, &scale, nullptr, nullptr, nullptr, nullptr, e->owner,
                  e->timeSource, e->owner, e->sizeA, e->sizeB);
  }
}

int32_t Rand(int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(hal::CrtRand()) % static_cast<uint32_t>(n)); }

// Steps 2 to 4 of one record: the emission when it is due.
void Emit(EfxCont* e) {
  if (e->nextEmit < e->remaining) return;
  e->nextEmit -= e->interval;
  if (e->nodeCount <= 0) return;
  int32_t d = Rand(e->nodeCount);
  if (e->lastNode >= 0 && e->lastNode < e->nodeCount) {
    const Vec4 ref = e->attach ? NodePosition(e->nodes[e->lastNode]) : e->lastPos;
    const float s = e->spacing > 0.0f ? e->spacing : 0.0f;
    const float s2 = s * s;
    if (Distance2(NodePosition(e->nodes[d]), ref) <= s2) {
      int32_t farther = 0, farthest = 0;
      float best = -1.0f;
      for (int32_t i = 0; i < e->nodeCount; ++i) {
        const float q = Distance2(NodePosition(e->nodes[i]), ref);
        if (q > s2) ++farther;
        if (q > best) best = q, farthest = i;
      }
      if (farther > 0) {
        int32_t pick = Rand(farther);
        for (int32_t i = 0; i < e->nodeCount; ++i) {
          if (Distance2(NodePosition(e->nodes[i]), ref) <= s2) continue;
          if (pick-- == 0) {
            d = i;
            break;
          }
        }
      } else {
        d = farthest;
      }
    }
  }
  if (!OffMap(e->owner)) Spawn(e, e->nodes[d]);
  e->lastNode = static_cast<int16_t>(d);
  e->lastPos = NodePosition(e->nodes[d]);
}

Vec4 OwnerPoint(CCharMgr* owner, int32_t point) {
  Vec4 p{};
  switch (point) {
    case 1: owner->GetBodyPoint(&p); break;
    case 2: owner->GetUpperBodyPoint(&p); break;
    case 3: owner->GetAimPoint(&p); break;
    default: p = *owner->GetPos(); break;
  }
  return p;
}

void PlaySound(int32_t id, int32_t positioned, const Vec4* at, int32_t volume, int32_t option) {
  SoundRequest r{};
  r.id = id;
  r.positioned = positioned;
  if (at) r.x = at->x, r.y = at->y, r.z = at->z;
  r.volume = volume;
  r.a = option;
  r.f = 1.0f;
  r.d = -1;
  PlaySE3D(&r);
}

}  // namespace

ContinuousPools::ContinuousPools() {
  CRWLock::Init(&efxLock);
  CRWLock::Init(&seLock);
}

ContinuousPools::~ContinuousPools() {
  CRWLock::Release(&efxLock);
  CRWLock::Release(&seLock);
}

ContinuousPools& ContinuousPools::operator=(ContinuousPools&& other) noexcept {
  (void)other;
  hooks = ContinuousHooks{};
  return *this;
}

int32_t CollectEffectNodes(CNode* model, CNode** out, int32_t max) {
  int32_t count = 0;
  Walk(model, out, max, &count, 0);
  return count < max || !out ? count : max;
}

int32_t CountEffectNodes(CNode* model) { return CollectEffectNodes(model, nullptr, 0); }

void AddEffectContinue(CCharMgr* owner, EffectDataHandle set, int32_t effectId, int32_t duration, int32_t interval,
                       int32_t timeSource, int32_t attach, float spacing, float sizeA, float sizeB) {
  ContinuousPools& p = Pools();
  // Without a time source the record would never count down and never end.
  const float* source = TimeSource(owner, CurrentScene(), timeSource);
  if (!source) {
    ErrorLog("EffectContinue: no time source %d\n", timeSource);
    return;
  }
  RWWriteGuard hold(&p.efxLock);
  TCMemMgr& pool = EfxPool();
  if (pool.count >= kContinuousCapacity) {
    ErrorLog("tarin EffectContinue\n");
    return;
  }
  EfxCont* e = Append<EfxCont>(pool);
  if (!e) return;
  CNode* model = owner ? owner->m_model : nullptr;
  const int32_t count = CountEffectNodes(model);
  const int32_t kept = count < 0x7FFF ? count : 0x7FFF;
  if (kept > 0) e->nodes = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * static_cast<size_t>(kept)));
  if (kept <= 0 || !e->nodes) {
    RemoveEfx(e);
    return;
  }
  e->nodeCount = static_cast<int16_t>(CollectEffectNodes(model, e->nodes, kept));
  e->owner = owner;
  e->set = set;
  e->effectId = effectId;
  e->remaining = e->nextEmit = static_cast<float>(duration);
  e->interval = static_cast<float>(interval);
  e->timeSource = source;
  e->attach = attach;
  e->spacing = spacing;
  e->sizeA = sizeA < 0.01f ? 1.0f : sizeA;
  e->sizeB = sizeB < 0.01f ? 1.0f : sizeB;
}

void AddSEContinue(CCharMgr* owner, const MotionSeContinue* entry) {
  if (!entry) return;
  ContinuousPools& p = Pools();
  RWWriteGuard hold(&p.seLock);
  SeCont* s = Append<SeCont>(SePool());
  if (!s) return;
  s->owner = owner;
  s->id = entry->id;
  s->x = entry->x, s->y = entry->y, s->z = entry->z;
  // The point index comes from script data: anything but a small whole number names the position.
  s->point = entry->f >= 0.0f && entry->f < 16.0f ? static_cast<int32_t>(entry->f) : 0;
  s->volume = entry->ints[0];
  s->option = entry->ints[1];
  s->duration = s->remaining = s->nextPlay = static_cast<float>(entry->ints[2]);
  s->interval = static_cast<float>(entry->ints[3]);
  s->follow = entry->ints[4];
  s->slot = entry->slotSelector;
  s->fadeIn = entry->extraA;
  s->fadeOut = entry->extraB;
  if (!owner) return;
  if (!s->follow) {
    const float f = owner->m_yaw, c = std::cos(f), n = std::sin(f);
    const Vec4 at = OwnerPoint(owner, s->point);
    const float x = s->x, y = s->y;
    s->x = at.x + x * c - y * n;
    s->y = at.y + x * n + y * c;
    s->z = at.z + s->z;
  }
  if (entry->ints[5]) s->boundMotion = owner->m_anim[SlotOf(owner, s->slot)].currentMotion;
}

void UpdateEffectContinues(GameScene* scene) {
  (void)scene;
  ContinuousPools& p = Pools();
  EfxCont* done[kContinuousCapacity + 1];
  int32_t doneCount = 0;
  {
    RWReadGuard hold(&p.efxLock);
    TCMemMgr& pool = EfxPool();
    for (int32_t i = (pool.items ? pool.count : 0) - 1; i >= 0; --i) {
      EfxCont* e = static_cast<EfxCont*>(pool.items[i]);
      if (!e || e->ended || e->remaining < 0.0f) continue;
      if (e->timeSource) e->remaining -= *e->timeSource;
      Emit(e);
      if (e->remaining < 0.0f || OffMap(e->owner)) {
        e->ended = 1;
        done[doneCount++] = e;
      }
    }
  }
  for (int32_t i = 0; i < doneCount; ++i) {
    if (AtodeRecord* atode = GetAtodeRecord()) SetAtode(atode, kEfxContRelease, done[i], 0);
    else RemoveEfxCont(done[i]);
  }
}

void UpdateSEContinues(GameScene* scene, float frameStep) {
  (void)scene;
  ContinuousPools& p = Pools();
  const float step = frameStep > 0.0f ? frameStep : 1.0f;
  SeCont* done[kContinuousCapacity + 1];
  int32_t doneCount = 0;
  {
    RWReadGuard hold(&p.seLock);
    TCMemMgr& pool = SePool();
    for (int32_t i = (pool.items ? pool.count : 0) - 1; i >= 0; --i) {
      SeCont* s = static_cast<SeCont*>(pool.items[i]);
      if (!s || s->queued || s->remaining < 0.0f) continue;
      s->remaining -= step;
      if (s->nextPlay >= s->remaining) {
        s->nextPlay -= s->interval;
        float v = static_cast<float>(s->volume);
        const float elapsed = s->duration - s->remaining;
        // A fade of 0 or below is off (a zero length would divide by it).
        if (s->fadeIn > 0.0f && elapsed < s->fadeIn) v = v * elapsed / s->fadeIn;
        else if (s->fadeOut > 0.0f && s->remaining < s->fadeOut) v = v * s->remaining / s->fadeOut;
        int32_t volume = RoundAddHalfTrunc(v);
        volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
        if (s->x >= kArrangeParkedX) {
          Vec4 at{s->x, s->y, s->z, 0.0f};
          if (s->follow && s->owner) {
            const float f = s->owner->m_yaw, c = std::cos(f), n = std::sin(f);
            const Vec4 base = OwnerPoint(s->owner, s->point);
            at = Vec4{base.x + s->x * c - s->y * n, base.y + s->x * n + s->y * c, base.z + s->z, 0.0f};
          }
          PlaySound(s->id, 1, &at, volume, s->option);
        } else {
          PlaySound(s->id, 0, nullptr, volume, s->option);
        }
      }
      if (s->boundMotion >= 0 && s->owner && s->owner->m_anim[SlotOf(s->owner, s->slot)].currentMotion != s->boundMotion)
        s->remaining = -1.0f;
      if (s->remaining < 0.0f) {
        s->queued = 1;
        done[doneCount++] = s;
      }
    }
  }
  for (int32_t i = 0; i < doneCount; ++i) {
    if (AtodeRecord* atode = GetAtodeRecord()) SetAtode(atode, kSeContRelease, done[i], 0);
    else RemovePSECont(done[i]);
  }
}

void RemoveEfxCont(EfxCont* record) {
  RWWriteGuard hold(&Pools().efxLock);
  RemoveEfx(record);
}

void RemovePSECont(SeCont* record) {
  RWWriteGuard hold(&Pools().seLock);
  RemoveSe(record);
}

void ReleaseOwnerContinues(CCharMgr* owner) {
  if (!owner) return;
  ContinuousPools& p = Pools();
  AtodeRecord* atode = GetAtodeRecord();
  {
    RWWriteGuard hold(&p.seLock);
    TCMemMgr& pool = SePool();
    for (int32_t i = (pool.items ? pool.count : 0) - 1; i >= 0; --i) {
      SeCont* s = static_cast<SeCont*>(pool.items[i]);
      if (s->owner != owner) continue;
      // The record must not reach its owner again, whether it waits for the release or not.
      s->owner = nullptr;
      s->remaining = -1.0f;
      if (s->queued) continue;
      s->queued = 1;
      if (atode) SetAtode(atode, kSeContRelease, s, 0);
      else RemoveSe(s);
    }
  }
  RWWriteGuard hold(&p.efxLock);
  TCMemMgr& pool = EfxPool();
  for (int32_t i = (pool.items ? pool.count : 0) - 1; i >= 0; --i) {
    EfxCont* e = static_cast<EfxCont*>(pool.items[i]);
    if (e->owner != owner) continue;
    e->owner = nullptr;
    e->timeSource = nullptr;
    e->remaining = -1.0f;
    if (e->ended) continue;
    e->ended = 1;
    if (atode) SetAtode(atode, kEfxContRelease, e, 0);
    else RemoveEfx(e);
  }
}

void ReleaseEffectContinues() {
  AtodeRecord* atode = GetAtodeRecord();
  RWWriteGuard hold(&Pools().efxLock);
  TCMemMgr& pool = EfxPool();
  // A release still queued would name a freed record.
  for (int32_t i = (pool.items ? pool.count : 0) - 1; i >= 0; --i) {
    EfxCont* e = static_cast<EfxCont*>(pool.items[i]);
    if (atode) AtodeCancel(atode, kEfxContRelease, e);
    RemoveEfx(e);
  }
}

void ReleaseSEContinues() {
  AtodeRecord* atode = GetAtodeRecord();
  RWWriteGuard hold(&Pools().seLock);
  TCMemMgr& pool = SePool();
  for (int32_t i = (pool.items ? pool.count : 0) - 1; i >= 0; --i) {
    SeCont* s = static_cast<SeCont*>(pool.items[i]);
    if (atode) AtodeCancel(atode, kSeContRelease, s);
    RemoveSe(s);
  }
}

int32_t EffectContinueCount() { return EfxPool().items ? EfxPool().count : 0; }
int32_t SEContinueCount() { return SePool().items ? SePool().count : 0; }
const EfxCont* EffectContinueAt(int32_t index) {
  return index >= 0 && index < EffectContinueCount() ? static_cast<const EfxCont*>(EfxPool().items[index]) : nullptr;
}
const SeCont* SEContinueAt(int32_t index) {
  return index >= 0 && index < SEContinueCount() ? static_cast<const SeCont*>(SePool().items[index]) : nullptr;
}

void ContinuousInstall() {
  MotionPresentHooks& present = GetCharaArea().motion.present;
  present.addEffectContinue = AddEffectContinue;
  present.addSEContinue = AddSEContinue;
  GetCharaArea().detach.continuous = ReleaseOwnerContinues;
  SceneTickHooks& tick = GetSceneTickHooks();
  tick.steps[kTickUpdateEffectContinues] = [](GameScene* scene, float) { UpdateEffectContinues(scene); };
  tick.steps[kTickUpdateSEContinues] = [](GameScene* scene, float) {
    UpdateSEContinues(scene, scene ? scene->frameStep : 1.0f);
  };
  SceneRequestHooks& requests = GetSceneRequestHooks();
  requests.kinds[kEfxContRelease] = [](GameScene*, void* record) { RemoveEfxCont(static_cast<EfxCont*>(record)); };
  requests.kinds[kSeContRelease] = [](GameScene*, void* record) { RemovePSECont(static_cast<SeCont*>(record)); };
  // The scene's teardown empties both pools (and the instanced objects).
  GetSceneHooks().services[kSvcEmptyFieldObjectPools] = [](GameScene*) {
    ReleaseEffectContinues();
    ReleaseSEContinues();
    ReleasePopupWindows();
    ReleaseRipples();
    StopAmbientParticles();
    ReleaseAllSIObjects();
  };
}
