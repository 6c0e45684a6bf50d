#include "party/item_drops.h"

#include "party/party_area.h"

ItemDropHooks& GetItemDropHooks() { return GetPartyArea().itemDrops; }

int32_t SpawnDropItem(GameScene* scene, int32_t item, const Vec4& position, float direction, uint32_t flags,
                      float spread, int32_t variant) {
  const ItemDropHooks& h = GetItemDropHooks();
  if (!scene || !h.spawnDropItem) return 0;
  return h.spawnDropItem(scene, item, position, direction, flags, spread, variant);
}

void RecordItemFoundArea(GameScene* scene, int32_t item) {
  const ItemDropHooks& h = GetItemDropHooks();
  if (!scene || item < 0 || item > 999 || !h.recordItemFound) return;
  h.recordItemFound(scene, item);
}
