#include "fieldobj/ev_atari.h"

#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "fieldobj/fieldobj_area.h"
#include "field/place_objects.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"

namespace {

TCMemMgr& EVAtariPool() { return GamePool(kPoolEVAtari); }

int32_t EventSurfaceCount(GameScene* scene) {
  const CharaArea& area = GetCharaArea();
  const CollisionMeshList* list = area.mapMeshes ? area.mapMeshes(area.mapMeshesContext, scene) : nullptr;
  return list ? list->tagCounts[kEVAtariTagIndex] : 0;
}

}  // namespace

uint32_t EVAtariSurfaceIdOf(const void* meshNode) {
  if (!meshNode) return 0;
  const char* name = static_cast<const CNode*>(meshNode)->m_name;
  const char* tag = std::strstr(name, "EV_");
  if (!tag) return 0;
  uint32_t id = 0;
  for (const char* p = tag + 3; *p >= '0' && *p <= '9'; ++p) id = id * 10u + static_cast<uint32_t>(*p - '0');
  return id;
}

EVAtari* EVAtariAdd(uint32_t surfaceId, int32_t flagNumber, int32_t thirdValue, uint32_t oneShot,
                    uint32_t needsSwitch, const char* action) {
  auto* entry = static_cast<EVAtari*>(MemCalloc(1, sizeof(EVAtari)));
  // Add logs a null entry and a full pool, and frees what it refuses.
  if (!TCMemMgr::Add(&EVAtariPool(), entry)) return nullptr;
  entry->surfaceId = surfaceId;
  entry->flagNumber = flagNumber;
  entry->thirdValue = thirdValue;
  entry->needsSwitch = needsSwitch;
  entry->oneShot = oneShot;
  SafeCopyString(entry->action, action ? action : "", sizeof entry->action);
  return entry;
}

void EVAtariRemove(EVAtari* entry) { TCMemMgr::Remove(&EVAtariPool(), entry); }

void EVAtariRemoveAll() {
  TCMemMgr& pool = EVAtariPool();
  while (pool.items && pool.count > 0) TCMemMgr::Remove(&pool, pool.items[pool.count - 1]);
}

void EVAtariCheck(GameScene* scene, const Vec4* from, const Vec4* to) {
  if (!scene || !from || !to || EventSurfaceCount(scene) <= 0) return;
  GameContext* context = SceneContext(scene);
  CCharMgr* leader = SceneLeader(scene);
  MapHitRecord hit{};
  const uint32_t surface =
      MapSegmentTest(scene, nullptr, kEVAtariSurfaceMask, from, to, &hit, 0, 0) ? EVAtariSurfaceIdOf(hit.node) : 0u;
  TCMemMgr& pool = EVAtariPool();
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    auto* e = static_cast<EVAtari*>(pool.items[i]);
    if (e->surfaceId != surface) {
      if (e->fired && !e->oneShot) e->fired = 0;
      continue;
    }
    if (e->fired) continue;
    if (e->needsSwitch && !(leader && leader->m_eventTriggerSwitch)) continue;
    if (e->flagNumber > 0 && (!context || GetFlag(context, e->flagNumber) == 0)) continue;
    e->fired = 1;
    if (context) PostObjectEvent(context, e->action, leader);
  }
}

void EVAtariInstall() {
  // The old map's triggers go when an area change stops the old map's placed work.
  AreaChangeHooks& area = GetAreaChangeHooks();
  constexpr auto kAreaStep = [](GameScene* scene, AreaStep step) {
    if (step == AreaStep::kStopPlacedWork) EVAtariRemoveAll();
    if (auto next = GetFieldObjArea().eventLayer.nextAreaStep) next(scene, step);
  };
  if (area.step != +kAreaStep) {
    GetFieldObjArea().eventLayer.nextAreaStep = area.step;
    area.step = kAreaStep;
  }
  GetFieldArea().place.addEventSurfaceTrigger = [](uint32_t surfaceId, int32_t flag, int32_t third, uint32_t oneShot,
                                                   uint32_t needsSwitch, const char* action) {
    return EVAtariAdd(surfaceId, flag, third, oneShot, needsSwitch, action) != nullptr;
  };
  GetSceneTickHooks().steps[kTickEVAtariStep] = [](GameScene* scene, float) {
    CCharMgr* leader = SceneLeader(scene);
    if (!leader) return;
    const Vec4 to = *leader->GetPos();
    const Vec4 from{to.x, to.y, to.z + 1.0f, 0.0f};
    EVAtariCheck(scene, &from, &to);
  };
}
