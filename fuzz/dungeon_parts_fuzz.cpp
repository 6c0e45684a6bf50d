// The random-dungeon geometry reader and the parts built on it, then the object-list placement
// over the same bytes.
#include <cstddef>
#include <cstdint>

#include "field/arb_cursor.h"
#include "field/field_area.h"
#include "field/place_objects.h"
#include "field/random_dungeon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RandomDungeonParts ctx{};
  if (ParseDungeonGeometry(&ctx.geometry, data, size)) {
    DungeonPartRow rows[2] = {};
    rows[0].name = "map/rd/room";
    rows[0].kind = 2;
    rows[1].name = "";
    rows[1].kind = 3;
    SetDungeonParts(&ctx, rows, 2);
    BuildDungeonPartLists(&ctx, 0, true, true);
    SeedDungeonRandom(&ctx.random, size);
    for (int32_t k = 0; k < kDungeonKinds; ++k) PickDungeonPart(&ctx, k);
  }
  ReleaseRandomDungeonParts(&ctx);

  // The list reader alone: no scene, no hooks, nothing placed.
  ArgFieldTable* table = new ArgFieldTable;
  ArgFieldTableInit(table);
  ArbCursor c = ArbCursorAt(data, size, 0);
  ReadArgObjectEntries(&c, table, nullptr, nullptr);
  delete table;
  return 0;
}
