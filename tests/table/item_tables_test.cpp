#include "table/item_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/node.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/it3_writer.h"
#include "table_fixture.h"

namespace {

// Loads give consecutive slots with one reference each.
class FlareTextures : public CTexMgr {
 public:
  int32_t LoadTexFile(const char* name, int32_t, int32_t) override {
    const int32_t slot = next++;
    std::snprintf(names[slot], sizeof names[slot], "%s", name);
    refCounts[slot] = 1;
    states[slot].store(kTexSlotReady);
    loaded.push_back(name);
    return slot;
  }
  int32_t next = 20;
  std::vector<std::string> loaded;
};

TEST(ItemTables, MapNamesKeepTheirTextsAndNumbers) {
  TableWorld w;
  w.Table("mapname", {{"// id", "name", "sub", "no", "area"},
                      {"MAP_TOWN", "Town", "Gate", "FIVE", "North"},
                      {"7", "Field", "", "", "South"}});
  MapNameTable t{};
  ASSERT_EQ(LoadMapNameTable(&t, w.manager.get()), 1);
  ASSERT_EQ(t.count, 2);
  EXPECT_EQ(t.entries[0].mapId, 12);
  EXPECT_EQ(t.entries[0].number, 5);
  EXPECT_STREQ(t.entries[0].texts[2], "North");
  EXPECT_EQ(t.entries[1].number, -1);
  EXPECT_STREQ(t.entries[1].texts[1], "");
  FreeMapNameTable(&t);
  // A missing table: 0 and nothing held.
  TableWorld empty;
  EXPECT_EQ(LoadMapNameTable(&t, empty.manager.get()), 0);
  EXPECT_EQ(t.count, 0);
}

// Seventeen entries at least, each row at the index its first cell names; indices outside the
// array are skipped.
TEST(ItemTables, ItemPointsAreIndexedByTheirFirstCell) {
  TableWorld w;
  w.Table("itempt", {{"FIVE", "CHR_SLIME", "1", "2", "300", "4", "11", "1", "12", "0"},
                     {"0", "3"},
                     {"20", "9"},
                     {"-1", "9"}});
  ItemPointTable t{};
  ASSERT_EQ(LoadItemPointTable(&t, w.manager.get()), 1);
  ASSERT_EQ(t.count, 17);
  const ItemPointEntry& e = t.entries[5];
  EXPECT_EQ(e.item1, static_cast<int16_t>(0x100001 & 0xFFFF));
  EXPECT_EQ(e.value, 300u);
  EXPECT_FLOAT_EQ(e.amount, 4.0f);
  EXPECT_EQ(e.item2, 11);
  EXPECT_EQ(e.flag2, 1);
  EXPECT_EQ(e.item3, 12);
  EXPECT_EQ(e.flag3, 0);
  EXPECT_EQ(t.entries[0].item1, 3);
  for (int32_t i = 1; i < 17; ++i) {
    if (i != 5) {
      EXPECT_EQ(t.entries[i].item1, 0) << i;
    }
  }
  FreeItemPointTable(&t);
}

TEST(ItemTables, MapObjectsLoadTheirModels) {
  TableWorld w;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  it3::Writer model;
  model.Chunk("INFO", it3::InfoBody("crate", identity, 0));
  w.dir.Write("map/crate.it3", std::string(model.Data().begin(), model.Data().end()));
  w.Table("map3dcon", {{"3", "9", "map/crate.it3", "HALF", "1.5", "", "FIVE", "-2"}});
  Map3dConTable t{};
  CaptureStdout([&] { ASSERT_EQ(LoadMap3dConTable(&t, w.manager.get(), w.dir.path().c_str()), 1); });
  ASSERT_EQ(t.count, 1);
  EXPECT_EQ(t.entries[0].id, 3);
  EXPECT_EQ(t.entries[0].number, 9);
  ASSERT_NE(t.entries[0].model, nullptr);
  EXPECT_FLOAT_EQ(t.entries[0].values[0], 0.5f);
  EXPECT_FLOAT_EQ(t.entries[0].values[3], 5.0f);
  EXPECT_FLOAT_EQ(t.entries[0].values[4], -2.0f);
  FreeMap3dConTable(&t);
}

// Values stop at the first empty cell from column 4; the joined list takes the groups 0 to 4.
TEST(ItemTables, InventoryValueListsAndTheJoinedList) {
  TableWorld w;
  w.Table("invtable", {{"weapons", "0", "THREE", "1", "FIVE", "6", "", "8"},
                       {"keys", "5", "0", "0", "1", "2", "3"},
                       {"a_very_long_group_name_beyond_31_bytes", "4", "0", "-1", "9"}});
  InvTable t{};
  ASSERT_EQ(LoadInvTable(&t, w.manager.get()), 1);
  ASSERT_EQ(t.count, 3);
  EXPECT_EQ(t.entries[0].valueCount, 2);
  EXPECT_EQ(t.entries[0].values[0], 5);
  EXPECT_EQ(t.entries[0].second, 3);
  EXPECT_EQ(t.entries[0].flag, 1);
  EXPECT_EQ(t.entries[1].valueCount, 3);
  EXPECT_EQ(t.entries[1].flag, 0);
  EXPECT_EQ(std::string(t.entries[2].name).size(), 31u);
  EXPECT_EQ(t.entries[2].flag, 0);
  ASSERT_EQ(t.joinedCount, 3);
  EXPECT_EQ(t.joined[0], 5);
  EXPECT_EQ(t.joined[1], 6);
  EXPECT_EQ(t.joined[2], 9);
  FreeInvTable(&t);
}

TEST(ItemTables, LensFlaresLoadTexturesAndPackTheirColour) {
  TableWorld w;
  w.Table("lensfl", {{"1.5", "tex/flare0.png", "3", "0", "0.25", "1", "0.5", "0"},
                     {"", "no size"},
                     {"/", "skipped"},
                     {"2", "tex/flare1.png", "4", "1", "0", "2", "-1", "0.1"}});
  FlareTextures textures;
  LensFlareTable t{};
  ASSERT_EQ(LoadLensFlareTable(&t, &textures, w.dir.path().c_str()), 1);
  ASSERT_EQ(t.count, 2);
  EXPECT_FLOAT_EQ(t.entries[0].size, 1.5f);
  EXPECT_EQ(t.entries[0].texture, 20);
  EXPECT_EQ(textures.loaded[0], w.dir.path() + "/tex/flare0.png");
  EXPECT_EQ(t.entries[0].flag, 0);
  EXPECT_EQ(t.entries[0].colour, 0xFFFF7F00u);
  EXPECT_EQ(t.entries[1].flag, 1);
  EXPECT_EQ(t.entries[1].colour, 0xFFFF0019u);  // out-of-range cells clamp to a byte
  // Loading again gives the old slots back first.
  ASSERT_EQ(LoadLensFlareTable(&t, &textures, w.dir.path().c_str()), 1);
  EXPECT_EQ(textures.refCounts[20], 0);
  EXPECT_EQ(t.entries[0].texture, 22);
  FreeLensFlareTable(&t, &textures);
  EXPECT_EQ(textures.refCounts[22], 0);
}

// Header names bind searching on from the last match, wrapping once; a missing name binds
// column 0.
TEST(ItemTables, MixRecipesBindTheirColumnsByHeader) {
  TableWorld w;
  w.Table("mixitem2", {{"Cost", "No", "Item1", "Num1", "Item2", "Num2", "Item3", "Num3", "Item4", "Num4"},
                       {"50", "CHR_BAT", "FIVE", "2", "THREE", "1", "", "", "", ""},
                       {"99", "// the No cell decides"},
                       {"75", "8", "1", "1", "2", "2", "3", "3", "4", "4"}});
  MixItemTable t{};
  ASSERT_EQ(LoadMixItemTable(&t, w.manager.get()), 1);
  ASSERT_EQ(t.count, 2);
  EXPECT_EQ(t.entries[0].number, 0x100002);
  EXPECT_EQ(t.entries[0].items[0], 5);
  EXPECT_EQ(t.entries[0].amounts[1], 1);
  EXPECT_EQ(t.entries[0].cost, 50);
  EXPECT_EQ(t.entries[1].items[3], 4);
  FreeMixItemTable(&t);

  w.Table("mixitem2", {{"No", "Item1", "Num1", "Item2", "Num2", "Item3", "Num3", "Item4", "Num4"},
                       {"12", "1", "1", "2", "2", "3", "3", "4", "4"}});
  ASSERT_EQ(LoadMixItemTable(&t, w.manager.get()), 1);
  ASSERT_EQ(t.count, 1);
  EXPECT_EQ(t.entries[0].cost, 12);
  FreeMixItemTable(&t);
}

}  // namespace
