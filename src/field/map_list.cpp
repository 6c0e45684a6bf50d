#include "field/map_list.h"

#include "field/field_area.h"
#include "game/game_context.h"
#include "libmisc/format.h"
#include "table/item_tables.h"
#include "table/minimap_table.h"

namespace {

const MinimapTable* ListOf(const GameContext* game) {
  const MinimapTable* list = game ? game->minimap.get() : nullptr;
  return list && list->entries ? list : nullptr;
}

}  // namespace

bool FindAreaName(const GameContext* game, int32_t areaId, char* name, int32_t* seal) {
  const MapNameTable* t = game ? game->mapNames.get() : nullptr;
  if (!t || !t->entries) return false;
  for (int32_t i = 0; i < t->count; ++i) {
    if (t->entries[i].mapId != areaId) continue;
    SafeCopyString(name, t->entries[i].texts[0] ? t->entries[i].texts[0] : "", 64);
    *seal = t->entries[i].number;
    return true;
  }
  return false;
}

bool MapListRowAt(const GameContext* game, int32_t index, MapListRow* row) {
  const MinimapTable* list = ListOf(game);
  if (!list || index < 0 || index >= list->count) return false;
  const MinimapEntry& e = list->entries[index];
  *row = MapListRow{};
  // The storey step and the scale sit before the angle in the row.
  row->grid[0] = static_cast<float>(e.number);
  row->grid[1] = e.invScale;
  row->value = e.rotation;
  row->floors = e.textCount;
  row->altTint = e.flag;
  // Column 6 is the row's text (the map's event text), 7 the layer model, 8 the attached
  // argument file, 9 on the floor names.
  row->eventText = e.text6;
  row->layerModel = e.texts[0];
  row->attachedFile = e.texts[1];
  for (int32_t i = 0; i < e.textCount && i < 15; ++i)
    row->floorNames[i] = e.texts[2 + i] && e.texts[2 + i][0] ? e.texts[2 + i] : nullptr;
  return true;
}

int32_t FindMapListRow(const GameContext* game, int32_t mapId, MapListRow* row) {
  const MinimapTable* list = ListOf(game);
  if (!list) return -1;
  for (int32_t i = 0; i < list->count; ++i)
    if (list->entries[i].mapId == mapId) return MapListRowAt(game, i, row) ? i : -1;
  return -1;
}

bool MapListFloors(const GameContext* game, int32_t mapId, int32_t* floorCount, int32_t* floorStride) {
  MapListRow row{};
  const bool found = FindMapListRow(game, mapId, &row) >= 0;
  *floorCount = found ? row.floors : 0;
  *floorStride = found ? static_cast<int32_t>(row.grid[0]) : 0;
  return found;
}
