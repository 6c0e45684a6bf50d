// Dropped items and the map's record of found items. The dropped item objects and the record
// belong to later steps of the party's item code; until they land these calls reach them through
// the slots below, and without one a drop is refused and a note is not kept.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;

struct ItemDropHooks {
  // A dropped item object at a position; 1 when it was made, 0 when refused.
  int32_t (*spawnDropItem)(GameScene* scene, int32_t item, const Vec4& position, float direction, uint32_t flags,
                           float spread, int32_t variant) = nullptr;
  // Notes an item (0..999) in the current map's item record.
  void (*recordItemFound)(GameScene* scene, int32_t item) = nullptr;
};

ItemDropHooks& GetItemDropHooks();

int32_t SpawnDropItem(GameScene* scene, int32_t item, const Vec4& position, float direction, uint32_t flags,
                      float spread, int32_t variant);
// Items outside 0..999 are not noted.
void RecordItemFoundArea(GameScene* scene, int32_t item);
