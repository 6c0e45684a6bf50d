// The walks of the map queries over the instanced objects and the placed objects, shared by the
// queries and the probes.
#pragma once
#include <cstdint>

#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/context_services.h"

// The current map's collision meshes (null while no map area is installed).
const CollisionMeshList* MapQueryMeshes(GameScene* scene);

// Visits, in pool order, every instance with all three bytes set of every instanced object that
// has a mesh matching mask; visit(object, instance) returns true to stop. The pool is read as it
// stands, without its lock; its length is read once.
template <class Visit>
void ForEachMapInstance(uint32_t mask, Visit&& visit) {
  auto view = GetCharaArea().siObjectCollision;
  if (!view) return;
  const TCMemMgr& pool = GamePool(kPoolSIObject);
  void** items = pool.items;
  const int32_t count = pool.count;
  if (!items) return;
  for (int32_t k = 0; k < count; ++k) {
    const SIObjectCollision* obj = view(items[k]);
    if (!obj || !obj->instances) continue;
    const CollisionMeshList* list = obj->meshes;
    if (!list || !list->nodes || !list->attrs) continue;
    bool any = false;
    for (int32_t i = 0; i < list->count && !any; ++i) any = (list->attrs[i] & mask) != 0;
    if (!any) continue;
    for (int32_t n = 0; n < obj->instanceCount; ++n) {
      SIInstanceCollision& inst = obj->instances[n];
      if (!inst.active || !inst.collision || !inst.exists) continue;
      if (visit(*obj, inst)) return;
    }
  }
}

// What the queries read of an eligible placed object, world space.
struct PlacedCollision {
  const CollisionMeshList* meshes;
  Vec4 capsuleA;  // w = radius
  Vec4 capsuleB;
  Vec4 boxMin;
  Vec4 boxMax;
  void* owner;
};

// Fills view when the object takes part in map collision for this mask and is not excluded.
bool MapPlacedView(void* object, const CArrangeBase* excluded, uint32_t mask, PlacedCollision* view);

// Visits the eligible placed objects of the "CArgBsMgr" pool in order; visit returns true to
// stop. Read without the pool's lock; the length is read once.
template <class Visit>
void ForEachMapPlaced(const CArrangeBase* excluded, uint32_t mask, Visit&& visit) {
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  void** items = pool.items;
  const int32_t count = pool.count;
  if (!items) return;
  for (int32_t k = 0; k < count; ++k) {
    PlacedCollision view;
    if (!MapPlacedView(items[k], excluded, mask, &view)) continue;
    if (visit(view)) return;
  }
}

// The capsule query's body checks of the mover, applied to its result.
uint32_t MapMoverChecks(CCharMgr* mover, const Vec4* a, const Vec4* b, int32_t bodyTest, uint32_t result);

// The sight-line mask rule: base, plus 0x4 when flag 629 is set and flag 615 or 585 is, plus
// 0x20000 when flag 615 is set.
uint32_t MapSightMask(uint32_t base);
CArrangeBase* MapArrangeOf(CCharMgr* character);
