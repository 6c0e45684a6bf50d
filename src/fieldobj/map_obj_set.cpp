#include "fieldobj/map_obj_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "field/area_change.h"
#include "field/async_load.h"
#include "field/field_map.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/status_records.h"
#include "fieldobj/npc_arg_table.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/field_control.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/object_refs.h"
#include "game/script_run_sets.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "platform/settings.h"
#include "player/camera.h"
#include "render/kernel/atode.h"
#include "table/balance.h"

namespace {

constexpr int32_t kSetFlagLast = 19999;
constexpr uint32_t kStateNoMapObjects = 0x10000000u;
constexpr uint32_t kStateKeepHide = 0x1u;
constexpr int32_t kQueueStop = 64, kQueueStopHidden = 16, kQueueStopShown = 2;
constexpr int32_t kModelNameMax = 31;
constexpr float kParkedX = -999999.0f;

const MapObjSetHooks& H() { return GetMapObjSetHooks(); }

// The game's own loader, camera and scene; the install sets them, tests set fakes.
bool GameCamera(GameScene* scene, Vec4* lookAt, Vec4* pos) {
  SceneCamera* cam = SceneCameraOf(scene);
  if (!cam) return false;
  *lookAt = *CameraTargetPoint(cam);
  *pos = *CameraEyePoint(cam);
  return true;
}
const char* GameMapName(GameScene* scene) {
  const FieldMap* map = scene ? SceneFieldMap(scene) : nullptr;
  return map && map->mapName[0] ? map->mapName : nullptr;
}
bool GameShown(CCharMgr* c) { return c->m_visibility >= 0.01f && c->m_visibleHold > 0.0f; }
void GameRelease(CCharMgr* c) { SetAtode(10, c, 1); }
void GameSleep(int32_t ms) { hal::SleepMs(static_cast<uint32_t>(ms)); }

bool Queue(const AsyncCharRequest& q) { return H().queue ? H().queue(q) : AsyncLoadRequestAdd(q); }
bool Pending(std::atomic<CCharMgr*>* slot) { return H().pending ? H().pending(slot) : IsAsyncLoadPending(slot); }
int32_t Queued() { return H().queued ? H().queued() : AsyncLoadCount(); }
void Service(bool release) {
  if (H().service) H().service(release);
  else AsyncLoadService(release);
}
void Sleep1() {
  if (H().sleepMs) H().sleepMs(1);
  else GameSleep(1);
}
bool CameraPoints(GameScene* scene, Vec4* lookAt, Vec4* pos) {
  return H().camera ? H().camera(scene, lookAt, pos) : GameCamera(scene, lookAt, pos);
}
const char* CurrentMapName(GameScene* scene) { return H().mapName ? H().mapName(scene) : GameMapName(scene); }
bool Shown(CCharMgr* c) { return H().shown ? H().shown(c) : GameShown(c); }

bool Ready(const CCharMgr* c) { return std::atomic_ref<const uint8_t>(c->m_readyByte).load(std::memory_order_acquire) != 0; }

// Queued for the deferred release, parked far away and hidden; the row holds nothing after it.
void ReleaseRow(NpcArgRecord* r) {
  CCharMgr* c = r->object.exchange(nullptr);
  if (!c) return;
  if (H().release) H().release(c);
  else GameRelease(c);
  c->SetPos(kParkedX, 0.0f, 0.0f);
  c->m_flags = (c->m_flags | 0x100004u) & ~0x400u;
}

bool PersonLike(const NpcArgRecord* r) { return r->argType != kArgChest; }

struct Radii {
  float loadAt, loadPos, releaseAt, releasePos;
};

// The squared radii of the balance rows, scaled by 0.9 and the draw distance.
void ReadRadii(Radii* npc, Radii* chest) {
  const float scale = 0.9f * std::fmax(GetSettings().drawDistance, 1.0f);
  auto v = [&](BalanceRowId row) { return GetBalanceValue(row, 0) * scale; };
  *npc = {v(BalanceRowId::ASYNCNPC_LOAD_CAMAT_RADIUSM), v(BalanceRowId::ASYNCNPC_LOAD_CAMPOS_RADIUSM),
          v(BalanceRowId::ASYNCNPC_RELEASE_CAMAT_RADIUSM), v(BalanceRowId::ASYNCNPC_RELEASE_CAMPOS_RADIUSM)};
  *chest = {v(BalanceRowId::ASYNCTBOX_LOAD_CAMAT_RADIUSM), v(BalanceRowId::ASYNCTBOX_LOAD_CAMPOS_RADIUSM),
            v(BalanceRowId::ASYNCTBOX_RELEASE_CAMAT_RADIUSM), v(BalanceRowId::ASYNCTBOX_RELEASE_CAMPOS_RADIUSM)};
}

float Dist2(float x, float y, float z, const Vec4& p) {
  const float dx = x - p.x, dy = y - p.y, dz = z - p.z;
  return dx * dx + dy * dy + dz * dz;
}

// A path under the data root: relative, without "..", within the buffer.
bool SafeRelative(const char* path) {
  if (!path[0] || path[0] == '/' || path[0] == '\\' || (path[0] && path[1] == ':')) return false;
  for (const char* p = path; *p;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

struct Candidate {
  float d;
  int32_t index;
};

// Keeps the capacity nearest candidates: a full list carries the new pair past every entry
// farther than it and drops what it carries at the end.
void AddCandidate(std::vector<Candidate>* list, size_t capacity, Candidate c) {
  if (list->size() < capacity) {
    list->push_back(c);
    return;
  }
  for (Candidate& e : *list)
    if (e.d > c.d) std::swap(e, c);
}

void Request(NpcArgRecord* r, const char* path) {
  AsyncCharRequest q;
  q.name = r->name;
  q.options = r->options;
  q.motionSet = r->objectSet;
  q.motionScript = path;
  q.afterScript = r->scriptCall;
  q.pos[0] = r->x;
  q.pos[1] = r->y;
  q.pos[2] = r->z;
  q.yaw = r->angle;
  q.scale = 1.0f;
  r->object.store(nullptr);
  q.ownerSlot = &r->object;
  if (r->argType == kArgChest) {
    q.kind = kArgChest;
    q.display = r->name;
    q.cls = "TBOX";
    q.scriptText = r->extra1;
    std::memcpy(q.boxValues, r->chestArgs, sizeof q.boxValues);
  } else {
    q.kind = r->argType;
    q.display = r->displayText;
    q.cls = r->className;
    q.scriptText = r->extra1;
    q.thirdText = r->extra2;
    q.actionText = r->extra3;
    q.value = r->motionArg;
    q.ownerRef = r->parentRef;
    q.ownerNode = r->parentNode;
    q.motionId = r->slotArg;
  }
  Queue(q);
}

}  // namespace

MapObjSetHooks& GetMapObjSetHooks() { return GetFieldObjArea().mapObjSetHooks; }

int32_t MapNameHash(const char* name) {
  uint32_t hash = 0;
  int32_t shift = 0;
  for (const char* p = name; p && *p; ++p) {
    hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p))) << shift;
    shift = shift >= 24 ? 0 : shift + 1;
  }
  return static_cast<int32_t>(hash);
}

bool NpcArgMatchesMap(const NpcArgRecord* r, int32_t hash, const char* mapName, const int32_t* flags) {
  if (r->mapHash != hash || std::strcmp(r->mapName, mapName) != 0) return false;
  // A flag number outside the game flags (stored as 0 at load) never matches.
  auto set = [&](int32_t n) { return flags && n >= 1 && n <= kSetFlagLast && flags[n] != 0; };
  for (int32_t i = 0; i < r->requiredCount; ++i)
    if (r->requiredFlags[i] < 1 || r->requiredFlags[i] > kSetFlagLast || !set(r->requiredFlags[i])) return false;
  for (int32_t i = 0; i < r->forbiddenCount; ++i)
    if (r->forbiddenFlags[i] < 1 || r->forbiddenFlags[i] > kSetFlagLast || set(r->forbiddenFlags[i])) return false;
  return true;
}

bool NpcArgModelPath(const NpcArgRecord* r, const char* root, char* out, size_t size) {
  int32_t n = -1;
  if (r->modelPath[0]) {
    if (!SafeRelative(r->modelPath)) {
      ErrorLog("MapObjSet : model path \"%s\" refused\n", r->modelPath);
      return false;
    }
    n = std::snprintf(out, size, "%s/%s", root, r->modelPath);
  } else {
    const char* colon = std::strchr(r->objectSet, ':');
    if (!colon) return false;
    char model[kModelNameMax + 1];
    const size_t length = std::min<size_t>(static_cast<size_t>(colon - r->objectSet), kModelNameMax);
    std::memcpy(model, r->objectSet, length);
    model[length] = 0;
    if (!SafeRelative(model)) {
      ErrorLog("MapObjSet : model name \"%s\" refused\n", model);
      return false;
    }
    if (r->argType == kArgChest) n = std::snprintf(out, size, "%s/%s/%s.mtd", root, "chr/obj/common", model);
    else
      n = std::snprintf(out, size, "%s/%s/%s/%s.mtd", root, r->argType == kArgPerson ? "chr/npc" : "chr/enemy", model, model);
  }
  if (n < 0 || static_cast<size_t>(n) >= size) {
    ErrorLog("MapObjSet : the model path of \"%s\" is too long\n", r->name);
    return false;
  }
  return true;
}

void MapObjSetInit(MapObjSet* set, GameContext* context) {
  *set = MapObjSet{};
  set->context = context;
  LoadNpcArgTables(set, TableLoadContext{context ? context->scriptText : nullptr, context ? context->motionCalc : nullptr});
  if (set->recordCount > 0) {
    set->order = static_cast<NpcArgRecord**>(MemCalloc(static_cast<size_t>(set->recordCount), sizeof(NpcArgRecord*)));
    if (!set->order) ErrorLog("MapObjSet : no memory for the order of %d rows\n", set->recordCount);
    for (int32_t i = 0; set->order && i < set->recordCount; ++i) set->order[i] = &set->records[i];
  }
  set->inactive = set->order;
  set->inactiveCount = set->recordCount;
}

void MapObjSetSelect(MapObjSet* set) {
  if (!set || !set->order) return;
  for (int32_t i = 0; i < set->recordCount; ++i) set->records[i].noRelease = 0;
  GameContext* context = set->context;
  GameScene* scene = context ? context->scene : nullptr;
  const char* map = scene ? CurrentMapName(scene) : nullptr;
  if (map) {
    const int32_t hash = MapNameHash(map);
    // Matching rows first; of the others, rows holding a character before empty ones.
    auto key = [&](const NpcArgRecord* r) {
      return NpcArgMatchesMap(r, hash, map, context->gameFlags) ? 0 : r->object.load() ? 1 : 2;
    };
    std::vector<int32_t> keys(static_cast<size_t>(set->recordCount));
    for (int32_t i = 0; i < set->recordCount; ++i) keys[static_cast<size_t>(i)] = key(&set->records[i]);
    std::sort(set->order, set->order + set->recordCount, [&](const NpcArgRecord* a, const NpcArgRecord* b) {
      return keys[static_cast<size_t>(a - set->records)] < keys[static_cast<size_t>(b - set->records)];
    });
    const auto end = std::partition_point(set->order, set->order + set->recordCount, [&](const NpcArgRecord* r) {
      return keys[static_cast<size_t>(r - set->records)] == 0;
    });
    set->activeCount = static_cast<int32_t>(end - set->order);
  } else {
    set->activeCount = 0;
  }
  set->inactive = set->order + set->activeCount;
  set->inactiveCount = set->recordCount - set->activeCount;
  for (int32_t i = 0; i < set->inactiveCount; ++i) {
    NpcArgRecord* r = set->inactive[i];
    if (CCharMgr* c = r->object.load(); c && Ready(c)) ReleaseRow(r);
  }
  for (int32_t i = 0; i < set->recordCount; ++i)
    if (CCharMgr* c = set->records[i].object.load()) ApplyNpcArgs(c);
}

int32_t MapObjSetLoadStep(MapObjSet* set, bool duringScene) {
  if (!set || !set->order || set->activeCount == 0) return 0;
  GameContext* context = set->context;
  GameScene* scene = context ? context->scene : nullptr;
  if (!scene || !CurrentMapName(scene)) return 0;
  Radii npc{}, chest{};
  ReadRadii(&npc, &chest);
  Vec4 lookAt{}, camPos{};
  CameraPoints(scene, &lookAt, &camPos);
  const uint32_t state = context->sceneState.load(std::memory_order_relaxed);
  const size_t capacity = duringScene ? 2 : 8;
  std::vector<Candidate> candidates;
  candidates.reserve(capacity);
  for (int32_t i = 0; i < set->activeCount; ++i) {
    NpcArgRecord* r = set->order[i];
    const Radii& radii = r->useChestRadii ? chest : npc;
    CCharMgr* c = r->object.load();
    if (!c) {
      if (Pending(&r->object)) continue;
      float d = 0.0f;
      if (!r->noRelease && !r->keepLoaded) {
        if (state & kStateNoMapObjects) continue;
        d = Dist2(r->x, r->y, r->z, lookAt);
        if (!(d < radii.loadAt) && !(Dist2(r->x, r->y, r->z, camPos) < radii.loadPos)) continue;
      }
      if (PersonLike(r) && r->parentRef[0]) {
        const SceneObject* parent = ParseObjectRef(context, r->parentRef, nullptr, 0);
        const CCharMgr* p = parent ? ChrOf(parent) : nullptr;
        if (!p || !Ready(p)) continue;
      }
      AddCandidate(&candidates, capacity, Candidate{d, i});
      continue;
    }
    if (!Ready(c)) continue;
    if (r->tempHide) {
      if (state & kStateKeepHide) {
        c->m_tempHide = 1;
      } else {
        c->m_tempHide = 0;
        r->tempHide = 0;
      }
    }
    if (r->noRelease || r->keepLoaded) continue;
    if ((state & kStateNoMapObjects) || (PersonLike(r) && r->parentRef[0] && !c->m_owner)) {
      ReleaseRow(r);
      continue;
    }
    if (Shown(c)) continue;
    const Vec4* at = c->GetPos();
    if (Dist2(r->x, r->y, r->z, lookAt) < radii.releaseAt || Dist2(at->x, at->y, at->z, lookAt) < radii.releaseAt ||
        Dist2(r->x, r->y, r->z, camPos) < radii.releasePos || Dist2(at->x, at->y, at->z, camPos) < radii.releasePos)
      continue;
    ReleaseRow(r);
  }
  int32_t queued = 0;
  if (context->gameFlags[kNoLoadFlag] != 0) {
    if (!EventInProgress(context)) {
      ErrorLog("SF_NOLOAD_MAPASYNCOBJ ga tatta mama. Event End Error!.\n");
      context->gameFlags[kNoLoadFlag] = 0;
    }
  } else {
    const char* root = GetPathState()->rootFolder;
    for (const Candidate& k : candidates) {
      NpcArgRecord* r = set->order[k.index];
      char path[kPathSize];
      if (!NpcArgModelPath(r, root, path, sizeof path)) continue;
      const int32_t inQueue = Queued();
      if (inQueue >= kQueueStop || inQueue >= (context->screenHidden ? kQueueStopHidden : kQueueStopShown)) break;
      Request(r, path);
      queued += 1;
    }
  }
  for (int32_t i = 0; i < set->inactiveCount; ++i) {
    NpcArgRecord* r = set->inactive[i];
    if (CCharMgr* c = r->object.load(); c && Ready(c)) ReleaseRow(r);
  }
  return queued;
}

bool MapObjSetLoading(MapObjSet* set) {
  if (!set) return false;
  bool first = true;
  for (int32_t i = 0; i < set->recordCount; ++i) {
    NpcArgRecord* r = &set->records[i];
    bool pending;
    if (first) {
      // The first query holds both loader locks.
      SysLockGuard frame(AsyncLoadFrameLock());
      SysLockGuard arrange(AsyncLoadArrangeLock());
      pending = Pending(&r->object);
      first = false;
    } else {
      pending = Pending(&r->object);
    }
    if (pending) return true;
    if (CCharMgr* c = r->object.load(); c && !Ready(c)) return true;
  }
  return false;
}

namespace {

// Waits while a row's request is queued or its character not ready. A request the loader
// cancels or fails leaves the row empty and ends the wait; one that never completes is given up
// after the wait limit.
void WaitForRows(MapObjSet* set, bool serviceReleasesLocks) {
  if (set->recordCount == 0) return;
  const int32_t held = AsyncLoadLockLeave();
  for (int32_t i = 0; i < set->recordCount; ++i) {
    NpcArgRecord* r = &set->records[i];
    for (int32_t polls = 0;; ++polls) {
      CCharMgr* c = r->object.load();
      if (!Pending(&r->object) && (!c || Ready(c))) break;
      if (polls >= H().waitLimit) {
        ErrorLog("MapObjSetReleaseAll : \"%s\" still loading after %d polls, not waited for\n", r->name, polls);
        break;
      }
      Sleep1();
      Service(serviceReleasesLocks);
    }
  }
  AsyncLoadLockEnter(held);
}

}  // namespace

void MapObjSetReleaseAll(MapObjSet* set, bool serviceReleasesLocks, bool destroyNow) {
  if (!set) return;
  WaitForRows(set, serviceReleasesLocks);
  for (int32_t i = 0; i < set->recordCount; ++i) {
    NpcArgRecord* r = &set->records[i];
    if (!r->object.load()) continue;
    if (destroyNow) {
      if (CCharMgr* c = r->object.exchange(nullptr)) delete c;
    } else {
      ReleaseRow(r);
    }
  }
}

void MapObjSetForget(MapObjSet* set) {
  if (!set) return;
  WaitForRows(set, false);
  for (int32_t i = 0; i < set->recordCount; ++i) set->records[i].object.store(nullptr);
}

void MapObjSetDestroy(MapObjSet* set) {
  if (!set) return;
  MapObjSetReleaseAll(set, false, false);
  MemFree(set->order);
  for (int32_t i = 0; i < set->recordCount; ++i) set->records[i].~NpcArgRecord();
  MemFree(set->block);
  *set = MapObjSet{};
}

void MapObjSetInstall() {
  MapObjSetHooks& h = GetMapObjSetHooks();
  h.queue = AsyncLoadRequestAdd;
  h.pending = IsAsyncLoadPending;
  h.queued = AsyncLoadCount;
  h.service = AsyncLoadService;
  h.camera = GameCamera;
  h.mapName = GameMapName;
  h.shown = GameShown;
  h.release = GameRelease;
  h.sleepMs = GameSleep;
  AreaChangeHooks& area = GetAreaChangeHooks();
  area.objectSetLoadStep = [](GameScene*) { return MapObjSetLoadStep(&GetFieldObjArea().mapObjSet, false); };
  area.objectSetLoading = [](GameScene*) { return MapObjSetLoading(&GetFieldObjArea().mapObjSet); };
  // The map change: release on leaving, prune and select on entering. Each boot installs the
  // steps again after others that chain theirs: the guard ends a chain that came round to the
  // set's own step.
  constexpr auto kAreaStep = [](GameScene* scene, AreaStep step) {
    MapObjSetHooks& hooks = GetMapObjSetHooks();
    if (hooks.inAreaStep) return;
    hooks.inAreaStep = 1;
    MapObjSet* set = &GetFieldObjArea().mapObjSet;
    if (step == AreaStep::kObjectSetReleaseAll || step == AreaStep::kObjectSetDrop) MapObjSetReleaseAll(set, false, true);
    if (step == AreaStep::kObjectSetStart) {
      PruneStatusRecords();
      MapObjSetSelect(set);
    }
    if (hooks.nextAreaStep) hooks.nextAreaStep(scene, step);
    hooks.inAreaStep = 0;
  };
  if (area.step != +kAreaStep) {
    h.nextAreaStep = area.step;
    area.step = kAreaStep;
  }
  // Every scene frame streams the rows around the camera.
  FieldControlHooks& field = GetFieldControlHooks();
  constexpr auto kFieldStep = [](GameScene* scene, const char* name, float value) {
    MapObjSetHooks& hooks = GetMapObjSetHooks();
    if (hooks.inFieldStep) return;
    hooks.inFieldStep = 1;
    if (name && !std::strcmp(name, "MapObjSetLoadStep")) MapObjSetLoadStep(&GetFieldObjArea().mapObjSet, true);
    if (hooks.nextFieldStep) hooks.nextFieldStep(scene, name, value);
    hooks.inFieldStep = 0;
  };
  if (field.step != +kFieldStep) {
    h.nextFieldStep = field.step;
    field.step = kFieldStep;
  }
}
