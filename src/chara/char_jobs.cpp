#include "chara/char_jobs.h"

#include <atomic>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "game/scene_hooks.h"
#include "game/scene_jobs.h"
#include "hal/crt_rand.h"
#include "hal/thread.h"
#include "model/node.h"

namespace {

// Job bytes are written by one job and read by jobs on other workers that wait for them.
uint8_t Byte(CArrangeBase* o, int32_t which) {
  return std::atomic_ref<uint8_t>(o->m_frameFlags[which]).load(std::memory_order_acquire);
}
void SetByte(CArrangeBase* o, int32_t which, uint8_t value) {
  std::atomic_ref<uint8_t>(o->m_frameFlags[which]).store(value, std::memory_order_release);
}
bool Active(CArrangeBase* o) { return std::atomic_ref<uint8_t>(o->m_registered).load(std::memory_order_relaxed) != 0; }

// A character of a role; event areas and event nodes carry kinds too but are none.
CCharMgr* RoleCharacter(CArrangeBase* o) {
  CCharMgr* c = AsCharMgr(o);
  return c && (c->m_kind & 0xFF) != 0 ? c : nullptr;
}
CCharMgr* AsCharacter(CArrangeBase* o) {
  CCharMgr* c = AsCharMgr(o);
  return c && c->m_kind != 0 ? c : nullptr;
}

// Carriers that carry each other would wait for each other for ever.
bool Mutual(CCharMgr* object, CCharMgr* carrier) { return carrier->m_owner == object; }

void TakeImpulseLock(std::atomic<int32_t>* word) {
  for (;;) {
    while (word->load(std::memory_order_relaxed) != 0) hal::YieldThread();
    int32_t expected = 0;
    // Only a swap that succeeded holds the lock.
    if (word->compare_exchange_weak(expected, 1, std::memory_order_acquire)) return;
    hal::YieldThread();
  }
}

void ReleaseImpulseLock(std::atomic<int32_t>* word) {
  int32_t current = word->load(std::memory_order_relaxed);
  while (!word->compare_exchange_weak(current, current > 0 ? current - 1 : 0, std::memory_order_release)) {
  }
}

// A job whose carriers sit in jobs still queued behind it would hold its worker for ever when
// every worker waits so: after this many passes without progress it hands its rest back to the
// pass, which finishes it once the other jobs are done.
constexpr int32_t kIdlePasses = 256;
bool GiveUp(bool progress, int32_t* idle) {
  *idle = progress ? 0 : *idle + 1;
  return *idle >= kIdlePasses;
}

const CharJobList& List(void* list) { return *static_cast<const CharJobList*>(list); }

}  // namespace

void AddPendingImpulse(CCharMgr* character, const Vec4& push) {
  if (!character) return;
  TakeImpulseLock(&character->m_impulseLock);
  Vec4AddAssign(&character->m_impulse, &push);
  ReleaseImpulseLock(&character->m_impulseLock);
}

int32_t SnapshotJob(void* list) {
  const CharJobList& jobs = List(list);
  for (int32_t i = 0; i < jobs.count; ++i) {
    CCharMgr* character = RoleCharacter(static_cast<CArrangeBase*>(jobs.entries[i].object));
    if (!character) continue;
    TakeImpulseLock(&character->m_impulseLock);
    Vec4AddAssign(character->GetPos(), &character->m_impulse);
    character->m_impulse = Vec4{};
    ReleaseImpulseLock(&character->m_impulseLock);
  }
  return 0;
}

int32_t CharUpdateJob(void* list) {
  const CharJobList& jobs = List(list);
  const ArrangeObjectView& view = GetSceneHooks().arrange;
  for (int32_t idle = 0;;) {
    bool waited = false, progress = false;
    for (int32_t i = 0; i < jobs.count; ++i) {
      auto* object = static_cast<CArrangeBase*>(jobs.entries[i].object);
      if (!Active(object) || Byte(object, kJobUpdateDone)) continue;
      bool forced = false;
      if (CCharMgr* character = RoleCharacter(object)) {
        CCharMgr* carrier = character->m_owner;
        if (carrier == character) carrier = nullptr;
        if (carrier) {
          if (!Active(carrier)) continue;
          // Only a carrier dealt into this pass is waited for.
          if (!Byte(carrier, kJobUpdateDone) && Byte(carrier, kJobUpdateBucket) && !Mutual(character, carrier)) {
            waited = true;
            continue;
          }
        }
        const bool parked = character->IsParked();
        if ((carrier && carrier->IsParked() && parked) || (!character->IsSubPart() && parked)) {
          if (character->m_model) character->m_model->ClearState(1);
          SetByte(object, kJobUpdateDone, 1);
          continue;
        }
        forced = (object->m_kind & 0x20) != 0;
        if (forced) {
          if (!(character->m_flags & kCharFlagHeld)) character->m_flags |= kCharFlagHeld;
          else if (!(character->m_flags & kCharFlagHidden)) character->m_flags |= kCharFlagHidden;
        }
      } else if ((object->m_kind & 0xF0000) && view.debrisLife) {
        view.debrisLife(object);
      }
      {
        const hal::CrtRandScope own(&object->m_randState);
        object->Update(0, jobs.lastTickOfFrame, forced ? 1 : 0);
      }
      SetByte(object, kJobUpdateDone, 1);
      progress = true;
    }
    if (!waited) return 0;
    if (GiveUp(progress, &idle)) return 1;
    hal::YieldThread();
  }
}

int32_t CharStepJob(void* list) {
  const CharJobList& jobs = List(list);
  for (int32_t idle = 0;;) {
    bool waited = false, progress = false;
    for (int32_t i = 0; i < jobs.count; ++i) {
      const CharJobEntry& entry = jobs.entries[i];
      auto* object = static_cast<CArrangeBase*>(entry.object);
      if (!Active(object) || Byte(object, kJobStepDone)) continue;
      CCharMgr* character = RoleCharacter(object);
      if (character && character->m_owner && character->m_owner != character) {
        CCharMgr* carrier = character->m_owner;
        if (!Active(carrier)) continue;
        const uint8_t bucket = Byte(carrier, kJobStepBucket);
        if (bucket != 0 && bucket != kJobSkipped && !Byte(carrier, kJobStepDone) && !Mutual(character, carrier)) {
          waited = true;
          continue;
        }
      }
      {
        const hal::CrtRandScope own(&object->m_randState);
        object->StepMatrix(entry.quarterFrame);
        if (character && character->m_hasPostStep) character->PostStep();
      }
      SetByte(object, kJobStepDone, 1);
      SetByte(object, kJobUpdateBucket, 0);
      progress = true;
    }
    if (!waited) return 0;
    if (GiveUp(progress, &idle)) return 1;
    hal::YieldThread();
  }
}

void CharJobsInstall() {
  SceneHooks& h = GetSceneHooks();
  ArrangeObjectView& v = h.arrange;
  v.registered = [](void* o) { return static_cast<CArrangeBase*>(o)->m_registered != 0; };
  v.carrier = [](void* o) -> void* {
    CCharMgr* c = AsCharacter(static_cast<CArrangeBase*>(o));
    return c ? c->m_owner : nullptr;
  };
  v.character = [](void* o) -> SceneObject* { return AsCharacter(static_cast<CArrangeBase*>(o)); };
  v.parked = [](void* o) { return static_cast<CArrangeBase*>(o)->IsParked(); };
  v.subPart = [](void* o) {
    CCharMgr* c = AsCharacter(static_cast<CArrangeBase*>(o));
    return c && c->IsSubPart() != 0;
  };
  v.hasModel = [](void* o) {
    CCharMgr* c = AsCharacter(static_cast<CArrangeBase*>(o));
    return c && c->m_model != nullptr;
  };
  v.clearFrameFlags = [](void* o) { static_cast<CArrangeBase*>(o)->ClearFrameFlags(); };
  v.motionLocked = [](void* o) { return static_cast<CArrangeBase*>(o)->IsMotionLocked(); };
  v.setBucket = [](void* o, int32_t which, uint8_t value) {
    SetByte(static_cast<CArrangeBase*>(o), which == 0 ? kJobUpdateBucket : kJobStepBucket, value);
  };
  h.snapshotJob = SnapshotJob;
  h.charUpdateJob = CharUpdateJob;
  h.charStepJob = CharStepJob;
}
