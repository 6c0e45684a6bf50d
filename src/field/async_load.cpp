#include "field/async_load.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/scene_access.h"
#include "field/field_area.h"
#include "field/place_objects.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/side_modes.h"
#include "chara/chara_area.h"
#include "chara/char_rebind.h"
#include "libmisc/errorlog.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/paths.h"
#include "table/motion_pool.h"

namespace {

AsyncLoadArea& Area() { return GetFieldArea().async; }
TCMemMgr& Queue() { return GamePool(kPoolAsyncAddChr); }
SysLock* QueueLock() { return &Area().queueLock; }

// Runs fn(data) as a pool job; without a pool (or with every slot taken) at once. Returns the
// job's slot, or -1 when it already ran.
int32_t StartJob(int32_t (*fn)(void*), void* data) {
  if (UserLevelThread* pool = Area().pool) {
    const int32_t slot = UserLevelThread::Entry(pool, fn, data);
    if (slot >= 0) return slot;
  }
  fn(data);
  return -1;
}

void WaitJob(int32_t* job) {
  if (*job >= 0 && Area().pool) UserLevelThread::Wait(Area().pool, *job);
  *job = -1;
}

bool HeldByMe(SysLock* lock) {
  return lock->state.load(std::memory_order_acquire) >= 2 &&
         lock->owner.load(std::memory_order_relaxed) == hal::CurrentThreadId();
}

// Leaves the caller's arrangement and frame locks once each; what was left, for AsyncLoadLockEnter.
int32_t LeaveCallerLocks() {
  int32_t held = 0;
  if (HeldByMe(AsyncLoadArrangeLock())) {
    SysLockLeave(AsyncLoadArrangeLock());
    held |= 1;
  }
  if (HeldByMe(AsyncLoadFrameLock())) {
    SysLockLeave(AsyncLoadFrameLock());
    held |= 0x100;
  }
  return held;
}

// The base name of a path, lower-cased, as the motion-set pool names its readers.
void BaseName(char* out, size_t size, const char* path) {
  const char* p = path;
  for (const char* q = path; *q; ++q)
    if (*q == '/' || *q == '\\') p = q + 1;
  size_t n = 0;
  for (; p[n] && p[n] != '.' && n + 1 < size; ++n) out[n] = static_cast<char>(p[n] >= 'A' && p[n] <= 'Z' ? p[n] + 32 : p[n]);
  out[n] = 0;
}

bool MotionSetLoaded(const char* path) {
  char base[64];
  BaseName(base, sizeof base, path);
  if (Area().hooks.motionSetLoaded) return Area().hooks.motionSetLoaded(base);
  return GamePool(kPoolMotScr).items && MotionPoolFind(&GamePool(kPoolMotScr), base) != nullptr;
}

CCharMgr* CreateByClass(const char* cls) {
  char name[32];
  std::snprintf(name, sizeof name, "%s", cls);
  SysLockGuard arrange(AsyncLoadArrangeLock());
  return AsCharMgr(CreateCharacterByName(name));
}

int32_t LoadMotionSetJob(void* data) {
  auto* r = static_cast<AsyncLoadRecord*>(data);
  const char* path = r->Text(kAtMotionScript);
  if (Area().hooks.loadMotionSet) {
    Area().hooks.loadMotionSet(path);
  } else if (GameContext* game = GetCharaArea().game; game && GamePool(kPoolMotScr).items) {
    SysLockGuard arrange(AsyncLoadArrangeLock());
    MotionPoolLoad(&GamePool(kPoolMotScr), game->objectSets.get(), DataPath(GetPathState(), path), 0);
  }
  r->motionState.store(2, std::memory_order_release);
  return 0;
}

int32_t LoadParameterTextJob(void* data) {
  auto* r = static_cast<AsyncLoadRecord*>(data);
  if (Area().hooks.readParameterText)
    Area().hooks.readParameterText(r->Text(kAtClass), &r->paramText, &r->paramSize, r->paramFile,
                                   static_cast<int32_t>(sizeof r->paramFile));
  r->paramFile[sizeof r->paramFile - 1] = 0;
  r->paramState.store(2, std::memory_order_release);
  return 0;
}

// Creates the character with the loaded parameter text standing in for its file, so that the
// creation reads it from memory, then takes the text out of the cache and frees it.
void CreateWithParamText(AsyncLoadRecord* r) {
  const bool cached = r->paramText && r->paramSize > 0 && r->paramFile[0] &&
                      FileCacheAdd(r->paramFile, r->paramText, r->paramSize, 0) == 0;
  r->character = CreateByClass(r->Text(kAtClass));
  r->paramState.store(3);
  bool removed = !cached;
  // A reader on another thread may have the block open for a moment; it must not be freed under it.
  for (int32_t tries = 0; !removed && tries < 5000; ++tries) {
    removed = FileCacheRemove(r->paramFile) != 0;
    if (!removed) hal::SleepMs(1);
  }
  if (!removed) {
    ErrorLog("AsyncLoad : %s stays cached, still being read\n", r->paramFile);
  } else {
    MemFree(r->paramText);
  }
  r->paramText = nullptr;
  r->paramSize = 0;
}

const char* OrNone(const char* text) { return text[0] ? text : "--------"; }

int32_t SetupCharacterJob(void* data) {
  auto* r = static_cast<AsyncLoadRecord*>(data);
  CCharMgr* chr = r->character;
  const AsyncLoadHooks& h = Area().hooks;
  if (r->kind == 16) {
    chr->SetPos(r->pos[0], r->pos[1], r->pos[2]);
    chr->m_homePos = *chr->GetPos();
    chr->m_yaw = chr->m_yawGoal = r->yaw;
    ParseCharOptions(chr, r->Text(kAtOptions));
    if (BindCharMotionSet(chr, r->Text(kAtMotionSet)) && chr->m_objSetIndex != -1) SetMotionIDAndDataLoad_SetData(chr, 1, 8);
    std::snprintf(chr->m_placeText2, sizeof chr->m_placeText2, "%s", r->Text(kAtScript));
    std::snprintf(chr->m_scriptLabel, sizeof chr->m_scriptLabel, "--------");
    std::snprintf(chr->m_placeText1, sizeof chr->m_placeText1, "TBOX");
    // The same set-up the placement gives a treasure box.
    if (auto setup = GetFieldArea().place.setupTreasureBox) setup(chr, r->boxValues);
    r->kind = 16 | 8;
  } else {
    SetupPlacedChar(chr, r->Text(kAtDisplay), r->value, r->pos[0], r->pos[1], r->pos[2], r->yaw * 57.29578f, r->scale,
                    r->Text(kAtOptions), r->Text(kAtMotionSet), OrNone(r->Text(kAtScript)), OrNone(r->Text(kAtThird)),
                    OrNone(r->Text(kAtAction)), r->kind, false);
    if (r->level > 0) {
      chr->m_level = r->level;
      chr->m_levelCounter = 0;
    }
  }
  FinishCharSetup(chr, r->kind);
  {
    SysLockGuard arrange(AsyncLoadArrangeLock());
    SetCharRole(chr, r->kind);
    SetCharName(chr, r->Text(kAtName), r->Text(kAtDisplay), r->kind);
  }
  ApplyNpcArgs(chr);
  if (r->Text(kAtAfterScript)[0] && h.callScriptSync) h.callScriptSync(r->Text(kAtAfterScript), chr);
  if (r->kind != (16 | 8)) {
    if (r->tough && (chr->m_kind & 4)) {
      chr->m_baseHp = chr->m_baseMaxHp = 9998.0f;
    }
    if (GameContext* game = GetCharaArea().game; r->Text(kAtOwnerRef)[0] && game)
      if (auto* owner = dynamic_cast<CArrangeBase*>(ParseObjectRef(game, r->Text(kAtOwnerRef), chr, 0)))
        chr->m_owner = AsCharMgr(owner);
    if (r->motionId) {
      for (AnimSlot& slot : chr->m_anim) {
        if (slot.currentMotion < 0) continue;
        slot.currentMotion = r->motionId;
        slot.previousMotion = slot.pendingMotion = -1;
        slot.elapsed = 0.0f;
        break;
      }
    }
  }
  chr->m_readyByte = 1;
  r->setupState.store(2, std::memory_order_release);
  return 0;
}

void ReleaseRecord(AsyncLoadRecord* r) {
  WaitJob(&r->motionJob);
  WaitJob(&r->paramJob);
  WaitJob(&r->setupJob);
  MemFree(r->texts);
  MemFree(r->paramText);
  r->texts = nullptr;
  r->paramText = nullptr;
  r->character = nullptr;
  r->~AsyncLoadRecord();
  TCMemMgr::Remove(&Queue(), r);
}

bool KeyBusy(const AsyncLoadRecord* self) {
  const TCMemMgr& q = Queue();
  for (int32_t i = 0; i < q.count; ++i) {
    const auto* o = static_cast<const AsyncLoadRecord*>(q.items[i]);
    if (o != self && o->state != 0 && !std::strcmp(o->Text(kAtMotionSet), self->Text(kAtMotionSet))) return true;
  }
  return false;
}

// Characters that join a running wave-defence battle grow with it, except on a stage of type 9.
float BattleScale(float scale) {
  const GameScene* scene = CurrentScene();
  const DefenceView battle = SideDefence().View(scene);
  if (!battle.exists || battle.stageKind == 9 || !battle.activeInWave) return scale;
  return std::pow(std::fmax(scale, 1.0f), 0.85f);
}

void StepSetup(AsyncLoadRecord* r) {
  if (r->setupState.load(std::memory_order_acquire) == 0) {
    r->setupState.store(1, std::memory_order_relaxed);
    r->setupJob = StartJob(SetupCharacterJob, r);
  }
  if (r->setupState.load(std::memory_order_acquire) != 2) return;
  WaitJob(&r->setupJob);
  r->setupState.store(3, std::memory_order_relaxed);
  if (r->clearScale) r->character->m_statusScale = 0.0f;
  else r->character->m_statusScale = BattleScale(r->character->m_statusScale);
  r->state = 4;
}

void AsyncLoadStep(AsyncLoadRecord* r) {
  if (r->state == 0) {
    if (KeyBusy(r)) return;
    r->state = 1;
  }
  if (r->state == 1) {
    SysLockEnter(AsyncLoadArrangeLock());
    bool started = false;
    if (!r->Text(kAtMotionScript)[0] || MotionSetLoaded(r->Text(kAtMotionScript))) {
      r->motionState.store(3);
    } else {
      r->motionState.store(1);
      r->motionJob = StartJob(LoadMotionSetJob, r);
      started = true;
    }
    const AsyncLoadHooks& h = Area().hooks;
    if (!h.statusRecordExists || h.statusRecordExists(r->Text(kAtClass))) {
      r->paramState.store(3);
    } else {
      r->paramState.store(1);
      r->paramJob = StartJob(LoadParameterTextJob, r);
      started = true;
    }
    SysLockLeave(AsyncLoadArrangeLock());
    if (!started) {
      r->character = CreateByClass(r->Text(kAtClass));
      if (!r->character) {
        r->state = 4;
        return;
      }
      r->state = 3;
    } else {
      r->state = 2;
    }
  }
  if (r->state == 2) {
    if (r->motionState.load(std::memory_order_acquire) == 2) {
      WaitJob(&r->motionJob);
      r->motionState.store(3);
    }
    if (r->paramState.load(std::memory_order_acquire) == 2) {
      WaitJob(&r->paramJob);
      CreateWithParamText(r);
    }
    if (r->motionState.load() != 3 || r->paramState.load() != 3) return;
    if (!r->character) r->character = CreateByClass(r->Text(kAtClass));
    if (!r->character) {
      r->state = 4;
      return;
    }
    r->state = 3;
  }
  if (r->state == 3) StepSetup(r);
}

void Finish(AsyncLoadRecord* r) {
  CCharMgr* chr = r->character;
  if (r->ownerSlot) r->ownerSlot->exchange(r->discard ? nullptr : chr);
  if (r->discard && chr) {
    // Nobody takes it: parked out of the world and released with the object list's rules.
    chr->SetPos(-999999.0f, 0.0f, 0.0f);
    chr->m_flags = (chr->m_flags | kCharFlagParked | kCharFlagHidden) & ~kCharFlagNeverCulled;
    SysLockGuard arrange(AsyncLoadArrangeLock());
    delete chr;
  }
  r->character = nullptr;
  ReleaseRecord(r);
}

void PackTexts(AsyncLoadRecord* r, const char* const texts[kAtCount]) {
  size_t total = 1;
  for (int32_t i = 0; i < kAtCount; ++i) total += (texts[i] ? std::strlen(texts[i]) : 0) + 1;
  r->texts = static_cast<char*>(MemAlloc(total));
  if (!r->texts) return;
  r->texts[0] = 0;
  size_t at = 1;
  for (int32_t i = 0; i < kAtCount; ++i) {
    const char* t = texts[i] ? texts[i] : "";
    const size_t n = std::strlen(t);
    r->offsets[i] = n ? static_cast<int32_t>(at) : 0;
    std::memcpy(r->texts + at, t, n + 1);
    at += n + 1;
  }
}

}  // namespace

SysLock* AsyncLoadFrameLock() { return Area().frameLock ? Area().frameLock : &Area().ownFrameLock; }
SysLock* AsyncLoadArrangeLock() { return Area().arrangeLock ? Area().arrangeLock : &Area().ownArrangeLock; }

int32_t AsyncLoadSetStartBudget(int32_t budget) {
  return std::atomic_ref<int32_t>(Area().startBudget).exchange(budget);
}

bool AsyncLoadRequestAdd(const AsyncCharRequest& q) {
  if (q.kind != 2 && q.kind != 4 && q.kind != 8 && q.kind != 16) {
    ErrorLog("AsyncLoadRequestAdd : kind %d is no character kind\n", q.kind);
    return true;
  }
  SysLockGuard queue(QueueLock());
  if (!Queue().items) CreateGamePool(kPoolAsyncAddChr);
  auto* r = static_cast<AsyncLoadRecord*>(MemCalloc(1, sizeof(AsyncLoadRecord)));
  if (r) {
    new (r) AsyncLoadRecord{};
    r->motionJob = r->paramJob = r->setupJob = -1;
    r->scale = 1.0f;
    r->kind = 4;
  }
  if (!TCMemMgr::Add(&Queue(), r)) return true;  // logged; a refused record is freed
  const char* texts[kAtCount] = {q.name,       q.display,  q.cls,        q.options,  q.motionSet, q.motionScript,
                                 q.afterScript, q.scriptText, q.thirdText, q.actionText, q.ownerRef, q.ownerNode};
  PackTexts(r, texts);
  if (!r->texts) {
    ErrorLog("AsyncLoadRequestAdd : no memory for the texts\n");
    TCMemMgr::Remove(&Queue(), r);
    return true;
  }
  r->kind = q.kind;
  std::memcpy(r->pos, q.pos, sizeof r->pos);
  r->yaw = q.yaw;
  r->scale = q.scale;
  r->ownerSlot = q.ownerSlot;
  std::memcpy(r->boxValues, q.boxValues, sizeof r->boxValues);
  r->value = q.value;
  r->level = q.level;
  r->motionId = q.motionId;
  r->clearScale = q.clearScale;
  r->tough = q.tough;
  return true;
}

void AsyncLoadService(bool releaseCallerLocks) {
  const int32_t held = releaseCallerLocks ? LeaveCallerLocks() : 0;
  {
    SysLockGuard queue(QueueLock());
    TCMemMgr& q = Queue();
    const int32_t budget = std::atomic_ref<int32_t>(Area().startBudget).load();
    int32_t stepped = 0;
    for (int32_t i = q.items ? q.count - 1 : -1; i >= 0; --i) {
      auto* r = static_cast<AsyncLoadRecord*>(q.items[i]);
      if (stepped >= budget && r->state == 0) continue;
      stepped += 1;
      AsyncLoadStep(r);
      if (r->state == 4) Finish(r);
    }
  }
  if (held) AsyncLoadLockEnter(held);
}

void AsyncLoadCancelAll() {
  const int32_t held = LeaveCallerLocks();
  {
    SysLockGuard queue(QueueLock());
    if (Area().pool) UserLevelThread::Wait(Area().pool, -1);
    TCMemMgr& q = Queue();
    for (int32_t i = q.items ? q.count - 1 : -1; i >= 0; --i) {
      auto* r = static_cast<AsyncLoadRecord*>(q.items[i]);
      // Characters already created belong to the object list, which the caller releases.
      ReleaseRecord(r);
    }
  }
  if (held) AsyncLoadLockEnter(held);
}

int32_t AsyncLoadLockLeave() { return LeaveCallerLocks(); }

void AsyncLoadLockEnter(int32_t held) {
  if (held & 0x100) SysLockEnter(AsyncLoadFrameLock());
  if (held & 1) SysLockEnter(AsyncLoadArrangeLock());
}

bool IsAsyncLoadPending(std::atomic<CCharMgr*>* ownerSlot) {
  SysLockGuard queue(QueueLock());
  const TCMemMgr& q = Queue();
  for (int32_t i = 0; q.items && i < q.count; ++i)
    if (static_cast<AsyncLoadRecord*>(q.items[i])->ownerSlot == ownerSlot) return true;
  return false;
}

bool IsAsyncLoadKeyPending(const char* key) {
  SysLockGuard arrange(AsyncLoadArrangeLock());
  SysLockGuard queue(QueueLock());
  const TCMemMgr& q = Queue();
  for (int32_t i = 0; q.items && i < q.count; ++i)
    if (!std::strcmp(static_cast<AsyncLoadRecord*>(q.items[i])->Text(kAtMotionSet), key ? key : "")) return true;
  return false;
}

void AsyncLoadForgetOwner(std::atomic<CCharMgr*>* ownerSlot) {
  SysLockGuard queue(QueueLock());
  const TCMemMgr& q = Queue();
  for (int32_t i = 0; q.items && i < q.count; ++i) {
    auto* r = static_cast<AsyncLoadRecord*>(q.items[i]);
    if (r->ownerSlot != ownerSlot) continue;
    r->ownerSlot = nullptr;
    r->discard = 1;
  }
}

int32_t AsyncLoadCount() {
  const TCMemMgr& q = Queue();
  return q.items ? q.count : 0;
}

AsyncLoadRecord* AsyncLoadAt(int32_t i) {
  const TCMemMgr& q = Queue();
  return q.items && i >= 0 && i < q.count ? static_cast<AsyncLoadRecord*>(q.items[i]) : nullptr;
}
