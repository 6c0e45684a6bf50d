// What every start of the program asks of the demo folder beyond the title's own files: the
// map tables, the random dungeon's parts and the effect shaders load through the engine's
// loaders without a log line, and a plain run of the title logs no error line. Also the typed
// records that tbbc --records writes those tables from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/csv.h"
#include "common/files.h"
#include "common/record_table.h"
#include "field/dungeon_floor.h"
#include "field/field_area.h"
#include "field/random_dungeon.h"
#include "game/game_area_reset.h"
#include "game/map_rules.h"
#include "game/map_regions.h"
#include "game/map_tables.h"
#include "hal/gpu.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "render/kernel/shader_program.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "table/item_tables.h"

namespace {

namespace fs = std::filesystem;

const std::string kStartDemo = VELMARCH_DEMO_DIR;

class DemoStartFiles : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    PathStateSetAllFolders(GetPathState(), kStartDemo.c_str());
  }
  void TearDown() override {
    for (int32_t k = 0; k < kMapTableKinds; ++k)
      while (GetMapTable(static_cast<MapTableKind>(k)).records) ReleaseMapTable(static_cast<MapTableKind>(k));
    FreeRandomDungeonParts();
    ResetGameArea();
  }
};

// Each table a game start loads is accepted as it is. The map menu has the demo field's page
// (map 1, floor 0) and its world region; the field's two warp points belong to the page's warp
// group and land the party where the map's sources put them; the one marker, warp point 1's,
// waits for game flag 101 (set as the party finds the point). The other stand-in records are on
// no map: the demo map finds no area total.
// The map menu's sub-area table: the demo field is one sub-area on its world node, counting
// the west meadow's warp point.
TEST_F(DemoStartFiles, SubAreaTableLoadsTheFieldsOneSubArea) {
  EXPECT_EQ(CaptureStdout([] { LoadSubAreaInfoTable(); }), "");
  const SubAreaTable& table = GetSubAreaTable();
  ASSERT_EQ(table.count, 1);
  const SubAreaRecord& r = table.records[0];
  EXPECT_EQ(r.mapId, 1);
  EXPECT_EQ(r.subAreaId, 0);
  EXPECT_STREQ(r.nodeName, "@demo");
  EXPECT_EQ(r.countA, 0);
  EXPECT_EQ(r.listA, nullptr);
  ASSERT_EQ(r.countB, 1);
  EXPECT_EQ(r.listB[0], 101);
  ReleaseSubAreaInfoTable();
}

TEST_F(DemoStartFiles, MapTablesLoadSilentlyAndPutTheWarpPointsOnTheField) {
  for (MapTableKind kind : {MapTableKind::kMenu, MapTableKind::kOpen, MapTableKind::kWarp, MapTableKind::kCoop,
                            MapTableKind::kLocation, MapTableKind::kEventMarker, MapTableKind::kMission,
                            MapTableKind::kAreaInfo, MapTableKind::kDataSet}) {
    SCOPED_TRACE(static_cast<int32_t>(kind));
    EXPECT_EQ(CaptureStdout([&] { StaticLoadMapTable(kind); }), "");
    EXPECT_GT(GetMapTable(kind).count, 0);
  }
  int32_t n = 0;
  const MapMenuRecord* pages = MapMenuRecords(&n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(pages[0].mapId, 1);
  EXPECT_EQ(pages[0].floor, 0);
  EXPECT_STREQ(MapTableText(GetMapTable(MapTableKind::kMenu), pages[0].picture), "visual/map/mp_demo01.itp");
  const MapOpenRecord* regions = MapOpenRecords(&n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(regions[0].mapId, 1);
  EXPECT_EQ(regions[0].revealId, 0x100001);

  const WarpRecord* warps = WarpRecords(&n);
  ASSERT_EQ(n, 2);
  const MapTable& warpTable = GetMapTable(MapTableKind::kWarp);
  struct Landing {
    float x, y, z, direction;
  };
  const Landing landings[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {-14.0f, 10.0f, 0.0f, 1.5707964f}};
  for (int32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const WarpRecord& w = warps[i];
    EXPECT_EQ(w.warpId, i);
    EXPECT_EQ(w.mapId, 1);
    EXPECT_EQ(w.kind, 10);  // a destination the area map shows
    EXPECT_EQ(w.warpGroup, pages[0].warpGroup);
    EXPECT_STREQ(MapTableText(warpTable, w.destination), "map/demo01/demo01.arg");
    float landing[4];
    std::memcpy(landing, w.request, sizeof w.request);
    std::memcpy(&landing[3], &w.requestValue, sizeof(float));
    EXPECT_FLOAT_EQ(landing[0], landings[i].x);
    EXPECT_FLOAT_EQ(landing[1], landings[i].y);
    EXPECT_FLOAT_EQ(landing[2], landings[i].z);
    EXPECT_FLOAT_EQ(landing[3], landings[i].direction);
  }
  EXPECT_STREQ(GetWarpName(&warps[1]), "West Meadow");

  const EventMarkerRecord* markers = EventMarkerRecords(&n);
  ASSERT_EQ(n, 2);
  const EventMarkerRecord& m = markers[0];
  EXPECT_EQ(m.type, 13);
  EXPECT_EQ(m.param, 1);
  EXPECT_EQ(m.mapId, 1);
  EXPECT_EQ(m.floor, -1);
  EXPECT_EQ(m.hidden, 0);
  EXPECT_EQ(m.onAreaMap, 1);
  EXPECT_EQ(m.onWorldMap, 0);
  EXPECT_FLOAT_EQ(m.areaX, -14.0f);
  EXPECT_FLOAT_EQ(m.areaY, 10.0f);
  ASSERT_EQ(m.requiredCount, 1);
  EXPECT_EQ(m.required[0], 101);
  EXPECT_EQ(m.forbiddenCount, 0);
  // The field's link on the world map, at the field's place there, shown once the same point
  // is found.
  const EventMarkerRecord& link = markers[1];
  EXPECT_EQ(link.type, 18);
  EXPECT_EQ(link.param, 1);
  EXPECT_EQ(link.onAreaMap, 0);
  EXPECT_EQ(link.onWorldMap, 1);
  EXPECT_FLOAT_EQ(link.worldX, 200.0f);
  EXPECT_FLOAT_EQ(link.worldY, 200.0f);
  ASSERT_EQ(link.requiredCount, 1);
  EXPECT_EQ(link.required[0], 101);

  const AreaInfoRecord* areas = AreaInfoRecords(&n);
  for (int32_t i = 0; i < n; ++i) EXPECT_LT(areas[i].mapId, 0);
}

TEST_F(DemoStartFiles, RandomDungeonPartsLoadSilentlyAndEmpty) {
  EXPECT_EQ(CaptureStdout([] { LoadRandomDungeonParts(nullptr, "text/randun_parts.csv", "text/randun_data.dat"); }),
            "");
  EXPECT_EQ(GetFieldArea().dungeonParts.partCount, 0);
  EXPECT_EQ(GetFieldArea().dungeonParts.geometry.count, 0);
}

// The lens-flare ghosts load whole: three rows past the comments, in the loader's columns.
TEST_F(DemoStartFiles, LensFlareTableLoadsItsGhosts) {
  LensFlareTable table{};
  int32_t loaded = 0;
  EXPECT_EQ(CaptureStdout([&] { loaded = LoadLensFlareTable(&table, nullptr, kStartDemo.c_str()); }), "");
  EXPECT_EQ(loaded, 1);
  ASSERT_EQ(table.count, 3);
  for (int32_t i = 0; i < table.count; ++i) {
    const LensFlareEntry& e = table.entries[i];
    SCOPED_TRACE(i);
    EXPECT_GT(e.size, 0.0f);   // on the axis past the sun
    EXPECT_GT(e.number, 0);    // pixels
    EXPECT_GT(e.value, 0.0f);  // alpha
    EXPECT_LE(e.value, 1.0f);
    EXPECT_NE(e.colour & 0xFFFFFFu, 0u);
  }
  EXPECT_EQ(table.entries[1].flag, 1);
  FreeLensFlareTable(&table, nullptr);
}

// The effect system's light and general programs load, and their vertex programs are one the
// devices draw (an effect draw with a program they do not know would leave the frame as it was).
TEST_F(DemoStartFiles, EffectProgramsLoadAndAreKnownToTheDevices) {
  for (const char* set : {"light", "general"}) {
    SCOPED_TRACE(set);
    const std::string vertex = kStartDemo + "/pcshader/custom/pyrel/" + set + "_vv.shd";
    const std::string pixel = kStartDemo + "/pcshader/custom/pyrel/" + set + "_p.shd";
    ShaderProgramFiles program{};
    EXPECT_EQ(LoadShaderProgram(&program, nullptr, vertex.c_str(), pixel.c_str()), 1);
    ReleaseShaderProgram(&program, nullptr);
    std::string code;
    ASSERT_TRUE(tools::ReadFile(vertex, &code));
    char creator[32] = {};
    ASSERT_TRUE(hal::gpu::ReflectCreator(code.data(), code.size(), creator, sizeof creator));
    EXPECT_STREQ(creator, hal::gpu::kMeshShaderCreator);
  }
}

// A plain run of the program on the demo folder, as a user starts it: no error line.
TEST(DemoStartRun, PlainTitleRunLogsNoErrorLine) {
  TempDir scratch("DemoStartRun");
  const std::string settings = scratch.MakeFolder("settings");
  fs::copy(VELMARCH_SETTINGS_HOME, settings, fs::copy_options::recursive);
  const std::string out = scratch.Join("stdout.txt");
  const std::string command = "cd \"" + scratch.path() + "\" && XDG_DATA_HOME=\"" + settings + "\" \"" +
                              VELMARCH_PROGRAM_VELMARCH + "\" --headless --frames 60 >\"" + out + "\" 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::string log;
  ASSERT_TRUE(tools::ReadFile(out, &log));
  EXPECT_NE(log.find("velmarch: 60 frames"), std::string::npos) << log;
  EXPECT_EQ(log.find("!Err!"), std::string::npos) << log;
}

// ---- tbbc --records ---------------------------------------------------------------------------

csv::Rows RecordRows(const std::string& text) {
  csv::Rows rows;
  std::string error;
  EXPECT_TRUE(csv::Parse(text, &rows, &error)) << error;
  return rows;
}

// A map table with texts goes through the engine's loader: records, pool and texts in place.
TEST_F(DemoStartFiles, RecordsMakeAMapTableTheLoaderReads) {
  TempDir dir("RecordTable");
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(records::Write(RecordRows("// a comment row\n"
                                        "maptable,MST,256,24,12\n"
                                        "i32 7,text first,u32 0x10\n"
                                        "\n"
                                        "i32 -8,text,i32 3\n"),
                             &bytes, &error))
      << error;
  dir.Write("text/mapmstbl.tbb", bytes);
  PathStateSetAllFolders(GetPathState(), dir.path().c_str());
  EXPECT_EQ(CaptureStdout([] { StaticLoadMapTable(MapTableKind::kMission); }), "");
  int32_t n = 0;
  const MissionTextRecord* r = MissionTextRecords(&n);
  ASSERT_EQ(n, 2);
  const MapTable& table = GetMapTable(MapTableKind::kMission);
  EXPECT_EQ(r[0].missionId, 7);
  EXPECT_STREQ(MapTableText(table, r[0].text), "first");
  EXPECT_EQ(r[0].iconKind, 16);
  EXPECT_EQ(r[1].missionId, -8);
  EXPECT_STREQ(MapTableText(table, r[1].text), "");
  EXPECT_EQ(r[1].iconKind, 3);
}

// Flag cells are the event-marker table's flag words, in the order they stand: each record's
// counts say which are its required and which its forbidden flags.
TEST_F(DemoStartFiles, FlagCellsBecomeTheMarkersFlagLists) {
  TempDir dir("RecordFlags");
  std::vector<uint8_t> bytes;
  std::string error;
  // marker id, unread, required count, unread, forbidden count, type, name, the rest (96 bytes).
  ASSERT_TRUE(records::Write(RecordRows("maptable,EVM,1280,28,136\n"
                                        "i32 5,zero 12,i32 2,zero 12,i32 1,i32 13,text a,zero 92,"
                                        "flag 101,flag 102,flag 7\n"
                                        "i32 6,zero 12,i32 0,zero 12,i32 1,flag 9,i32 4,text b,zero 92\n"),
                             &bytes, &error))
      << error;
  dir.Write("text/mapevent.tbb", bytes);
  PathStateSetAllFolders(GetPathState(), dir.path().c_str());
  EXPECT_EQ(CaptureStdout([] { StaticLoadMapTable(MapTableKind::kEventMarker); }), "");
  int32_t n = 0;
  const EventMarkerRecord* m = EventMarkerRecords(&n);
  ASSERT_EQ(n, 2);
  ASSERT_EQ(m[0].requiredCount, 2);
  EXPECT_EQ(m[0].required[0], 101);
  EXPECT_EQ(m[0].required[1], 102);
  ASSERT_EQ(m[0].forbiddenCount, 1);
  EXPECT_EQ(m[0].forbidden[0], 7);
  EXPECT_EQ(m[1].requiredCount, 0);
  ASSERT_EQ(m[1].forbiddenCount, 1);
  EXPECT_EQ(m[1].forbidden[0], 9);
  EXPECT_EQ(m[1].type, 4);
  EXPECT_STREQ(GetEventMarkerText(m[1].name), "b");
}

// The counted form is the random dungeon's geometry file: count, records, text area.
TEST(RecordTable, CountedFormIsTheDungeonGeometryFile) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(records::Write(RecordRows("counted,232\n"
                                        "text map/rd/room1,zero 4,text north,text,text,text,text,text,text,text,"
                                        "zero 16,i32 0,i32 -1,i32 0,zero 164\n"),
                             &bytes, &error))
      << error;
  DungeonGeometry g{};
  MemInit();
  ASSERT_TRUE(ParseDungeonGeometry(&g, bytes.data(), bytes.size()));
  EXPECT_EQ(g.count, 1);
  const char* strings = reinterpret_cast<const char*>(g.bytes + 232);
  auto word = [&](size_t at) { return static_cast<int32_t>(g.bytes[at] | g.bytes[at + 1] << 8 | g.bytes[at + 2] << 16 | g.bytes[at + 3] << 24); };
  EXPECT_STREQ(strings + word(0), "map/rd/room1");
  EXPECT_STREQ(strings + word(8), "north");
  EXPECT_STREQ(strings + word(12), "");
  EXPECT_EQ(word(60), -1);  // connector 0's y
  FreeDungeonGeometry(&g);
}

TEST(RecordTable, RefusesWhatItCannotWriteAsAsked) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "no form row"},
      {"// only comments\n", "no form row"},
      {"table,MMT,1024,24,92\n", "row 1: the first row is"},
      {"maptable,MMTX,1024,24,92\n", "row 1: the magic is three letters"},
      {"maptable,MMT,1024,26,92\n", "row 1: the header is 20, 24 or 28 bytes"},
      {"maptable,MMT,1024,32,92\n", "row 1: the header is 20, 24 or 28 bytes"},
      {"maptable,MMT,1024,24,0\n", "row 1: cannot read the record size"},
      {"counted,8\ni32 1\n", "row 2: 4 bytes, the record is 8"},
      {"counted,4\ni32 1,i32 2\n", "row 2: 8 bytes, the record is 4"},
      {"counted,4\ni64 1\n", "row 2: unknown cell type \"i64\""},
      {"counted,4\ni32\n", "row 2: \"i32\" has no value"},
      {"counted,4\ni32 2147483648\n", "row 2: cannot read \"i32 2147483648\""},
      {"counted,4\ni32 12x\n", "row 2: cannot read \"i32 12x\""},
      {"counted,1\nu8 256\n", "row 2: cannot read \"u8 256\""},
      {"counted,4\nu32 -1\n", "row 2: cannot read \"u32 -1\""},
      {"counted,4\nf32 inf\n", "row 2: cannot read \"f32 inf\""},
      {"counted,4\nzero 0,i32 1\n", "row 2: cannot read \"zero 0\""},
      {"maptable,MAI,256,20,4\ntext a\n", "row 2: this table holds no texts"},
      {"pctable,4\ntext a\n", "row 2: this table holds no texts"},
      {"pctable,4\nchars 4 abcd\n", "row 2: \"abcd\" does not fit its field"},
      {"pctable,4\nchars x a\n", "row 2: cannot read \"chars x a\""},
      // 21 records of one byte.
      {"pctable,1\n"
       "u8 1\nu8 1\nu8 1\nu8 1\nu8 1\nu8 1\nu8 1\n"
       "u8 1\nu8 1\nu8 1\nu8 1\nu8 1\nu8 1\nu8 1\n"
       "u8 1\nu8 1\nu8 1\nu8 1\nu8 1\nu8 1\nu8 1\n",
       "the party table holds 20 records"},
      {"maptable,MAI,256,20,4\n// no record\n", "a map table holds at least one record"},
      {"maptable,MST,256,24,4\ni32 1,flag 5\n", "row 2: only the event-marker table's 28-byte header counts flag words"},
      {"counted,4\ni32 1,flag 5\n", "row 2: only the event-marker table's"},
      {"maptable,EVM,1280,28,4\ni32 1,flag x\n", "row 2: cannot read \"flag x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(records::Write(RecordRows(c.text), &bytes, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  // A NUL inside a text would end it early in the table.
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(records::Write({{"counted", "4"}, {std::string("text a\0b", 8)}}, &bytes, &error));
  EXPECT_EQ(error, "row 2: a text holds a NUL byte");
}

}  // namespace
