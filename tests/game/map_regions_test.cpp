#include "game/map_regions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/map_services.h"
#include "libmisc/refused_files.h"
#include "setup_tables_fixture.h"

namespace {

class MapRegions : public SetupTables {
 protected:
  MapRegions() : explore(1024, 0) {
    MapServices& s = GetMapServices();
    s.exploreBits = explore.data();
    s.exploreBytes = static_cast<int64_t>(explore.size());
    // Map 2 has two floors 3 maps apart; no other map has an entry.
    s.mapList = [](int32_t mapId, MapListInfo* out) {
      if (mapId != 2) return false;
      *out = MapListInfo{2, 3};
      return true;
    };
    // Map 2 spans 100 x 50 world units: 16 grid bits a row, 8 rows.
    Write("text/maprange.tbb", game_tables::MapRanges({{"2", "0", "0", "0", "100", "50", "10"}}));
  }
  // Marks one exploration cell of map 2.
  void Explore(int32_t floor, int32_t row, int32_t column) {
    const int32_t bit = (2 + floor * 3) * 1024 + 256 + row * 16 + column;
    explore[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  std::vector<uint8_t> explore;
};

}  // namespace

TEST_F(MapRegions, MapRangesSkipCommentRowsAndDefaultForUnknownMaps) {
  Write("text/maprange.tbb", game_tables::MapRanges({{"/7", "1", "1", "1", "1", "1", "1"},
                                                     {"7", "-10", "-20", "-1", "90", "80", "5"},
                                                     {"8", "3"}}));
  LoadMapRangeTable();
  LoadMapRangeTable();
  EXPECT_EQ(GetMapRangeTable().refs, 2);
  EXPECT_EQ(GetMapRangeTable().count, 2);
  struct Case {
    int32_t mapId;
    std::array<int32_t, 6> range;
  } const cases[] = {
      {7, {-10, -20, -1, 90, 80, 5}},
      {8, {3, 0, 0, 0, 0, 0}},  // missing cells read 0
      {99, {0, 0, 0, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    std::array<int32_t, 6> got{};
    GetMapRange(c.mapId, &got[0], &got[1], &got[2], &got[3], &got[4], &got[5]);
    EXPECT_EQ(got, c.range) << c.mapId;
  }
  ReleaseMapRangeTable();
  ReleaseMapRangeTable();
  EXPECT_EQ(GetMapRangeTable().records, nullptr);
}

TEST_F(MapRegions, SubAreasReadTheirFlagListsAndSkipDoubleSlashRows) {
  Write("text/mapssubainfo.tbb", game_tables::SubAreaInfo({
                                     {"/5", "1", "hall", "1", "0", "40"},
                                     {"//6", "1", "skipped", "1", "1", "1", "1"},
                                     {"3", "2", "@door", "3", "1", "12 13\r\n14 15", "9"},
                                     {"4", "0", "", "0", "-2", "77", "78"},
                                 }));
  LoadSubAreaInfoTable();
  const SubAreaTable& table = GetSubAreaTable();
  ASSERT_EQ(table.count, 3);
  EXPECT_STREQ(table.records[0].nodeName, "hall");
  EXPECT_EQ(table.records[0].listA[0], 40);
  const SubAreaRecord& door = table.records[1];
  EXPECT_EQ(door.mapId, 3);
  EXPECT_EQ(door.subAreaId, 2);
  EXPECT_STREQ(door.nodeName, "@door");
  ASSERT_NE(door.listA, nullptr);
  EXPECT_EQ(std::vector<int32_t>(door.listA, door.listA + 3), (std::vector<int32_t>{12, 13, 14}));
  EXPECT_EQ(door.listB[0], 9);
  const SubAreaRecord& bare = table.records[2];
  EXPECT_STREQ(bare.nodeName, "");
  EXPECT_EQ(bare.listA, nullptr);
  EXPECT_EQ(bare.listB, nullptr);
  // A second load only counts up.
  LoadSubAreaInfoTable();
  EXPECT_EQ(table.refs, 2);
}

TEST_F(MapRegions, SubAreaCountsBeyondAnyTableAreRefused) {
  Write("text/mapssubainfo.tbb", game_tables::SubAreaInfo({{"3", "2", "door", "2147483647", "2147483647", "1"}}));
  const std::string log = Logged([] { LoadSubAreaInfoTable(); });
  EXPECT_NE(log.find("flag lists too large"), std::string::npos) << log;
  EXPECT_EQ(GetSubAreaTable().refs, 0);
  EXPECT_EQ(GetSubAreaTable().records, nullptr);
  LoadSubAreaInfoTable();  // a missing or bad file leaves the table empty, no crash
  EXPECT_EQ(GetSubAreaTable().count, 0);
}

namespace {

// Map 2: a 1-byte wide, 2-row mask per floor, floors one after the other, rows bottom-up.
game_tables::SealRegionFile TwoFloorRegion() {
  game_tables::SealRegionFile file;
  file.masks = {0x01, 0x03,   // floor 0: row 1 block 0; row 0 blocks 0 and 1
                0x00, 0x08,   // floor 1: row 0 block 3
                0xFF};
  file.regions = {{2, 0, 0, 0, 1, 2, 4, 0},
                  {9, 0, 0, 0, 1, 1, 0, 4},    // block total 0
                  {5, 0, 0, 0, 2, 2, 0, 3}};   // mask beyond the pool: refused
  return file;
}

}  // namespace

TEST_F(MapRegions, SealRegionsCountExploredMaskBlocksOverEveryFloor) {
  Write("text/mapmmsr.dat", game_tables::SealRegions(TwoFloorRegion()));
  const std::string log = Logged([] { LoadSealRegionData(); });
  EXPECT_EQ(log, "!Err! MinimapSealRegionData region 2 mask out of the pool.\n\n");
  ASSERT_EQ(GetSealRegionData().count, 2);
  EXPECT_TRUE(IsSealRegionDirty(2, 0));
  EXPECT_FALSE(IsSealRegionVisited(2));
  EXPECT_FALSE(IsSealRegionDirty(2, 0));

  Explore(0, 2, 1);    // floor 0, block (0, 0)
  Explore(0, 5, 13);   // floor 0, block (3, 1): not in the mask
  Explore(1, 3, 14);   // floor 1, block (3, 0)
  Explore(1, 0, 0);    // floor 1, block (0, 0): not in the mask
  EXPECT_FLOAT_EQ(GetSealRegionRatio(2), 0.0f);  // not dirty: the old count stands
  GetSealRegionData().regions[0].dirty = 1;
  EXPECT_FLOAT_EQ(GetSealRegionRatio(2), 0.5f);
  EXPECT_EQ(GetSealRegionData().regions[0].explored, 2);
  EXPECT_TRUE(IsSealRegionVisited(2));

  // Block total 0: ratio 0; a map without a map-list entry has no floors to count.
  GetSealRegionData().regions[1].explored = 3;
  EXPECT_FLOAT_EQ(GetSealRegionRatio(9), 0.0f);
  RecountSealRegion(9);
  EXPECT_EQ(GetSealRegionData().regions[1].explored, 0);
  EXPECT_FLOAT_EQ(GetSealRegionRatio(5), 0.0f);
  EXPECT_FALSE(IsSealRegionDirty(9, 2));
}

// With a small exploration array, reads past its end count as unexplored, never as a read.
TEST_F(MapRegions, TheRecountStaysInsideTheExplorationArray) {
  Write("text/mapmmsr.dat", game_tables::SealRegions(TwoFloorRegion()));
  Logged([] { LoadSealRegionData(); });
  Explore(1, 3, 14);
  GetMapServices().exploreBytes = (5 * 1024 + 256) / 8 + 4;  // floor 1 ends inside its first rows
  EXPECT_FLOAT_EQ(GetSealRegionRatio(2), 0.0f);
}

// A damaged file is named (an empty one, of no regions or no masks, is a map without pages).
TEST_F(MapRegions, BadSealRegionFilesLeaveNoRegions) {
  struct Case {
    const char* what;
    void (*spoil)(game_tables::SealRegionFile* f);
    int32_t cut;  // bytes taken off the end
    const char* log;  // its own line, before the file's
    const char* told;  // after the file's path; null: no line at all
  } const cases[] = {
      {"magic", [](game_tables::SealRegionFile* f) { f->magic = 0x52534D4E; }, 0, "", ": not a map region table"},
      {"version", [](game_tables::SealRegionFile* f) { f->version = 0x00020000; }, 0, "", ": not a map region table"},
      {"no regions", [](game_tables::SealRegionFile* f) { f->storedCount = 0; }, 0, "", nullptr},
      {"no masks", [](game_tables::SealRegionFile* f) { f->storedSize = 0; }, 0, "", nullptr},
      {"end marker", [](game_tables::SealRegionFile* f) { f->end = 0x00464F46; }, 0,
       "!Err! MinimapSealRegionData EOF Hen.\n\n", ": no end mark after its mask pool"},
      {"short file", [](game_tables::SealRegionFile*) {}, 2, "!Err! MinimapSealRegionData EOF Hen.\n\n", ": cut short"},
      {"count beyond the file", [](game_tables::SealRegionFile* f) { f->storedCount = 0x40000000; }, 0,
       "!Err! MinimapSealRegionData EOF Hen.\n\n", ": cut short (1073741824 regions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("text/mapmmsr.dat", game_tables::SealRegions(TwoFloorRegion()));
    Logged([] { LoadSealRegionData(); });  // a later bad file frees these
    game_tables::SealRegionFile file = TwoFloorRegion();
    file.regions.pop_back();
    c.spoil(&file);
    game_tables::Bytes bytes = game_tables::SealRegions(file);
    bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
    Write("text/mapmmsr.dat", bytes);
    ResetRefusedFiles();
    const std::string log = Logged([] { LoadSealRegionData(); });
    if (c.told) {
      EXPECT_EQ(log.find(c.log), 0u) << log;
      EXPECT_NE(log.find("text/mapmmsr.dat" + std::string(c.told)), std::string::npos) << log;
      EXPECT_EQ(RefusedFileCount(), 1);
    } else {
      EXPECT_EQ(log, "");
    }
    EXPECT_EQ(GetSealRegionData().count, 0);
    EXPECT_EQ(GetSealRegionData().regions, nullptr);
    EXPECT_FALSE(IsSealRegionVisited(2));
    EXPECT_FLOAT_EQ(GetSealRegionRatio(2), 0.0f);
  }
  ResetRefusedFiles();
}

TEST_F(MapRegions, ClearingAMapsExplorationStaysInsideTheArray) {
  std::fill(explore.begin(), explore.end(), 0xFF);
  ClearMapExploration(2);  // bytes 288 up to 1056, cut at the array's end
  EXPECT_EQ(explore[287], 0xFF);
  EXPECT_EQ(explore[288], 0x00);
  EXPECT_EQ(explore[1023], 0x00);
  std::fill(explore.begin(), explore.end(), 0xFF);
  for (int32_t map : {7, -1, 5000, 2147483647}) ClearMapExploration(map);  // no entry or out of range
  EXPECT_EQ(std::count(explore.begin(), explore.end(), 0xFF), 1024);
}
