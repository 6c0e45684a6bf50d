#include "game/scene_jobs.h"

#include <cstring>
#include <vector>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

namespace {

constexpr uint8_t kSkipped = 0xFF;

const ArrangeObjectView& View() { return GetSceneHooks().arrange; }

bool Registered(void* o) { return View().registered && View().registered(o); }
void* CarrierOf(void* o) { return View().carrier ? View().carrier(o) : nullptr; }
SceneObject* CharacterOf(void* o) { return View().character ? View().character(o) : nullptr; }
bool Parked(void* o) { return View().parked && View().parked(o); }
bool SubPart(void* o) { return View().subPart && View().subPart(o); }
bool HasModel(void* o) { return View().hasModel && View().hasModel(o); }
void SetBucket(void* o, int32_t which, uint8_t value) {
  if (View().setBucket) View().setBucket(o, which, value);
}

int32_t IndexOf(void* const* objects, int32_t count, const void* object) {
  for (int32_t i = 0; i < count; ++i)
    if (objects[i] == object) return i;
  return -1;
}

void Clear(CharJobGroups* out) {
  std::memset(out->count, 0, sizeof out->count);
}

void Append(CharJobGroups* out, int32_t group, const CharJobEntry& entry) {
  if (out->count[group] >= out->capacity) return;
  out->entries[group][out->count[group]++] = entry;
}

int32_t SceneJobsNext(int32_t group) { return (group + 1) % kCharJobGroups; }

}  // namespace

CharJobGroups* CharJobGroupsAlloc(int32_t capacity) {
  if (capacity < 1) capacity = 1;
  auto* groups = static_cast<CharJobGroups*>(MemCalloc(1, sizeof(CharJobGroups)));
  if (!groups) return nullptr;
  auto* block = static_cast<CharJobEntry*>(MemCalloc(static_cast<size_t>(capacity) * kCharJobGroups, sizeof(CharJobEntry)));
  if (!block) {
    MemFree(groups);
    return nullptr;
  }
  for (int32_t g = 0; g < kCharJobGroups; ++g) groups->entries[g] = block + static_cast<size_t>(g) * capacity;
  groups->capacity = capacity;
  return groups;
}

void CharJobGroupsFree(CharJobGroups* groups) {
  if (!groups) return;
  MemFree(groups->entries[0]);
  MemFree(groups);
}

void BuildUpdateGroups(void* const* objects, int32_t count, CharJobGroups* out) {
  Clear(out);
  if (count <= 0) return;
  std::vector<uint8_t> mark(static_cast<size_t>(count), 0);  // group + 1 where placed
  int32_t running = 0;
  bool breakCycles = false;
  for (;;) {
    bool waited = false, placed = false;
    for (int32_t i = 0; i < count; ++i) {
      if (mark[i]) continue;
      void* object = objects[i];
      SceneObject* character = CharacterOf(object);
      // Most characters have no carrier: no search of the list for them.
      void* carrier = character ? CarrierOf(object) : nullptr;
      const int32_t carrierIndex = carrier && carrier != object ? IndexOf(objects, count, carrier) : -1;
      if (carrierIndex >= 0 && !mark[carrierIndex] && !breakCycles) {
        waited = true;
        continue;
      }
      int32_t group;
      if (carrierIndex >= 0 && mark[carrierIndex]) {
        // After its carrier, in the carrier's own list.
        group = mark[carrierIndex] - 1;
      } else {
        const int32_t next = SceneJobsNext(running);
        group = out->count[running] <= out->count[next] ? running : next;
      }
      Append(out, group, CharJobEntry{object, character, 0});
      mark[i] = static_cast<uint8_t>(group + 1);
      SetBucket(object, 0, mark[i]);
      running = SceneJobsNext(running);
      placed = true;
    }
    if (!waited) break;
    // Carriers that carry each other would wait for ever: the rest go in as uncarried.
    if (!placed) breakCycles = true;
  }
}

void BuildStepGroups(void* const* objects, int32_t count, uint32_t frameCounter, CharJobGroups* out) {
  Clear(out);
  if (count <= 0) return;
  std::vector<uint8_t> mark(static_cast<size_t>(count), 0);  // group + 1, or kSkipped
  int32_t running = 0;
  bool breakCycles = false;
  for (;;) {
    bool waited = false, placed = false;
    for (int32_t i = 0; i < count; ++i) {
      if (mark[i]) continue;
      void* object = objects[i];
      if (!Registered(object)) continue;
      // Left out of every group this frame; it counts as placed.
      auto skip = [&] {
        mark[i] = kSkipped;
        SetBucket(object, 1, kSkipped);
        placed = true;
      };
      SceneObject* character = CharacterOf(object);
      int32_t carrierIndex = -1;
      if (character) {
        if (void* carrier = CarrierOf(object); carrier && carrier != object) {
          carrierIndex = IndexOf(objects, count, carrier);
          if (carrierIndex < 0 || !Registered(carrier) || mark[carrierIndex] == kSkipped) {
            skip();
            continue;
          }
          if (!mark[carrierIndex] && !breakCycles) {
            waited = true;
            continue;
          }
          if (Parked(object) && Parked(carrier)) {
            skip();
            continue;
          }
        }
        if (Parked(object) && !SubPart(object) && HasModel(object)) {
          skip();
          continue;
        }
      }
      const bool carried = carrierIndex >= 0 && mark[carrierIndex] && mark[carrierIndex] != kSkipped;
      const int32_t group = carried ? mark[carrierIndex] - 1 : running;
      const uint8_t quarter = ((frameCounter ^ static_cast<uint32_t>(i)) & 3u) == 0 ? 1 : 0;
      Append(out, group, CharJobEntry{object, character, quarter});
      mark[i] = static_cast<uint8_t>(group + 1);
      SetBucket(object, 1, mark[i]);
      running = SceneJobsNext(running);
      placed = true;
    }
    if (!waited) break;
    if (!placed) breakCycles = true;
  }
}

namespace {

CharJobGroups* SceneGroups(CharJobGroups** slot, int32_t capacity) {
  if (*slot && (*slot)->capacity < capacity) {
    CharJobGroupsFree(*slot);
    *slot = nullptr;
  }
  if (!*slot) *slot = CharJobGroupsAlloc(capacity);
  return *slot;
}

// One job per non-empty group; the lists stay in the scene until the next build. In order, the
// lists run here one after the other. The update and step lists always run in order: a
// character reads others as it updates and steps (the leader's place, a target's, a neighbour's
// body), and only a fixed order makes what it reads the same in every run and on every schedule.
// A snapshot job touches its own objects only, so its lists may share the workers.
void EnterJobs(GameScene* scene, CharJobGroups* groups, int32_t (*body)(void*), uint8_t lastTick, bool inOrder) {
  if (!body) return;
  for (int32_t g = 0; g < kCharJobGroups; ++g) {
    if (groups->count[g] == 0) continue;
    groups->jobs[g] = CharJobList{groups->entries[g], groups->count[g], lastTick};
    if (inOrder) body(&groups->jobs[g]);
    else UserLevelThread::Entry(&scene->charJobPool, body, &groups->jobs[g]);
  }
}

TCMemMgr& Objects() { return GamePool(kPoolArgBs); }

}  // namespace

void BuildUpdateJobs(GameScene* scene, int32_t lastTickOfFrame) {
  TCMemMgr& pool = Objects();
  CharJobGroups* groups = SceneGroups(&scene->updateGroups, pool.count);
  if (!groups) {
    ErrorLog("scene: no memory for the update lists");
    return;
  }
  BuildUpdateGroups(pool.items, pool.count, groups);
  EnterJobs(scene, groups, GetSceneHooks().charUpdateJob, lastTickOfFrame ? 1 : 0, true);
}

void BuildStepJobs(GameScene* scene, uint32_t frameCounter) {
  TCMemMgr& pool = Objects();
  CharJobGroups* groups = SceneGroups(&scene->stepGroups, pool.count);
  if (!groups) {
    ErrorLog("scene: no memory for the step lists");
    return;
  }
  BuildStepGroups(pool.items, pool.count, frameCounter, groups);
  EnterJobs(scene, groups, GetSceneHooks().charStepJob, 0, true);
}

void FinishJobLists(CharJobGroups* groups, int32_t (*body)(void*)) {
  if (!groups || !body) return;
  for (int32_t sweep = 0; sweep <= kCharJobGroups; ++sweep) {
    bool left = false;
    for (int32_t g = 0; g < kCharJobGroups; ++g)
      if (groups->count[g] > 0 && body(&groups->jobs[g]) != 0) left = true;
    if (!left) return;
  }
  ErrorLog("scene: character jobs still waiting for their carriers\n");
}

void SceneJobListsFree(GameScene* scene) {
  CharJobGroupsFree(scene->updateGroups);
  CharJobGroupsFree(scene->stepGroups);
  CharJobGroupsFree(scene->snapshotGroups);
  scene->updateGroups = nullptr;
  scene->stepGroups = nullptr;
  scene->snapshotGroups = nullptr;
}

void BuildSnapshotGroups(void* const* objects, int32_t count, CharJobGroups* out) {
  Clear(out);
  for (int32_t i = 0; i < count; ++i)
    Append(out, i % kSnapshotGroups, CharJobEntry{objects[i], CharacterOf(objects[i]), 0});
}

void BuildSnapshotJobs(GameScene* scene) {
  TCMemMgr& pool = Objects();
  CharJobGroups* groups = SceneGroups(&scene->snapshotGroups, pool.count);
  if (!groups) {
    ErrorLog("scene: no memory for the snapshot lists");
    return;
  }
  BuildSnapshotGroups(pool.items, pool.count, groups);
  EnterJobs(scene, groups, GetSceneHooks().snapshotJob, 0, GetGameArea().lockstepPasses);
}

void StepCharsDuringMenu(GameScene* scene) {
  const ArrangeObjectView& v = View();
  TCMemMgr& pool = Objects();
  const bool animateLeader = scene->context && (scene->context->sceneState & 0x200000u);
  for (int32_t i = 0; i < pool.count; ++i) {
    void* object = pool.items[i];
    const uint32_t flags = v.flags ? v.flags(object) : 0;
    bool update = false;
    if (!(flags & 8)) {
      if (animateLeader) {
        if (v.leader && v.leader(object) && v.advanceSlotMotion) v.advanceSlotMotion(object);
      } else {
        update = (flags & 0x8000) != 0;
      }
    } else {
      const bool box = v.treasureBox && v.treasureBox(object) && HasModel(object) && !Parked(object);
      update = box || (v.typeId && v.typeId(object) == 308);
    }
    if (update && v.update) v.update(object);
  }
}

void SettleCharMotions(GameScene*) {
  const ArrangeObjectView& v = View();
  TCMemMgr& pool = Objects();
  for (int32_t i = 0; i < pool.count; ++i) {
    void* object = pool.items[i];
    if (CharacterOf(object) && Registered(object) && v.settleFlag && v.settleFlag(object) && v.settleMotionSlots)
      v.settleMotionSlots(object);
  }
}

void RunArrangeFrameHooks(GameScene* scene) {
  const ArrangeObjectView& v = View();
  TCMemMgr& pool = Objects();
  for (int32_t i = 0; i < pool.count; ++i) {
    void* object = pool.items[i];
    if (v.clearFrameFlags) v.clearFrameFlags(object);
    if (v.motionLocked && v.motionLocked(object)) scene->hookState |= 1;
  }
}
