#include "game/map_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_services.h"
#include "game/time_attack.h"
#include "game/tips.h"
#include "libmisc/refused_files.h"
#include "setup_tables_fixture.h"

namespace map_tables_test {
namespace {

using game_tables::Bytes;
using game_tables::MapTableFile;

struct Layout {
  MapTableKind kind;
  const char* file;
  int32_t recordBytes;
  std::vector<int32_t> texts;  // text fields of a record
  const char* rejected;
};

const Layout kLayouts[] = {
    {MapTableKind::kMenu, "text/mapmenu.tbb", 92, {64, 68, 72, 80, 88}, "StaticLoadMapMenuTable() : [%s] isn't Map Menu Table Binaly."},
    {MapTableKind::kOpen, "text/mapopen.tbb", 64, {}, "StaticLoadMapOpenTable() : [%s] isn't Map Open Table Binaly."},
    {MapTableKind::kWarp, "text/mapwarp.tbb", 92, {48, 52, 56, 60, 64}, "StaticLoadWarpTable() : [%s] isn't Map Warp Table Binaly."},
    {MapTableKind::kCoop, "text/mapcoop.tbb", 36, {24, 28, 32}, "StaticLoadCoopEventTable() : [%s] isn't CoopEvent Table Binaly."},
    {MapTableKind::kLocation, "text/maplctbl.tbb", 20, {8, 12, 16}, "StaticLoadLocationTable() : [%s] isn't Location Table Binaly."},
    {MapTableKind::kEventMarker, "text/mapevent.tbb", 136, {40}, "StaticLoadEventMarkerTable() : [%s] isn't EventMarker Table Binaly."},
    {MapTableKind::kMission, "text/mapmstbl.tbb", 12, {4}, "StaticLoadMissionTextTable() : [%s] isn't MissionText Table Binaly."},
    {MapTableKind::kAreaInfo, "text/mapainfo.tlb", 32, {}, "StaticLoadAreaInfoTable() : [%s] isn't AreaInfo Table Binaly."},
    {MapTableKind::kDataSet, "text/mapset.tbb", 40, {24, 28, 32, 36}, "StaticLoadMapDataSetTable() : [%s] isn't MapDataSet Table Binaly."},
};

std::string Message(const char* format, const char* file) {
  char text[256];
  std::snprintf(text, sizeof text, format, file);
  return text;
}

void Put32(Bytes* b, size_t at, int32_t v) { std::memcpy(b->data() + at, &v, 4); }

// n records with id i + 1 at offset 0 and every text field on "name<i % 2>".
MapTableFile Fixture(const Layout& layout, int32_t n) {
  MapTableFile file = game_tables::MapTableFor(layout.file);
  std::vector<int32_t> offsets;
  file.pool = game_tables::TextBlock({"name0", "name1"}, &offsets);
  if (layout.kind == MapTableKind::kAreaInfo) file.pool.clear();  // its header has no pool size
  file.records.assign(static_cast<size_t>(layout.recordBytes * n), 0);
  file.recordCount = static_cast<uint32_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(i * layout.recordBytes);
    Put32(&file.records, at, i + 1);
    for (int32_t t : layout.texts) Put32(&file.records, at + static_cast<size_t>(t), offsets[static_cast<size_t>(i % 2)]);
  }
  return file;
}

const Layout& LayoutOf(MapTableKind kind) { return kLayouts[static_cast<int32_t>(kind)]; }

void Load(MapTableKind kind) { StaticLoadMapTable(kind); }

}  // namespace

// Every table reads its records from pieces of 1024 bytes (40 records span several pieces), and
// each text field resolves in the table's own pool.
TEST_F(SetupTables, EveryMapTableLoadsFromItsPackedFile) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.file);
    Write(layout.file, game_tables::MapTable(Fixture(layout, 40)));
    EXPECT_EQ(Logged([&] { Load(layout.kind); }), "");
    const MapTable& table = GetMapTable(layout.kind);
    ASSERT_EQ(table.count, 40);
    EXPECT_EQ(table.refs, 1);
    const auto* records = static_cast<const uint8_t*>(table.records);
    int32_t lastId = 0;
    std::memcpy(&lastId, records + 39 * layout.recordBytes, 4);
    EXPECT_EQ(lastId, 40);
    for (int32_t t : layout.texts) {
      uint32_t offset = 0;
      std::memcpy(&offset, records + 39 * layout.recordBytes + t, 4);
      EXPECT_STREQ(MapTableText(table, offset), "name1");
    }
  }
  int32_t count = 0;
  const MapMenuRecord* menu = MapMenuRecords(&count);
  EXPECT_STREQ(MapTableText(GetMapTable(MapTableKind::kMenu), menu[0].picture3), "name0");
  EXPECT_EQ(WarpRecords(&count)[1].warpId, 2);
  EXPECT_EQ(AreaInfoRecords(&count)[2].mapId, 3);
  // A table without pool answers the empty text.
  EXPECT_STREQ(MapTableText(GetMapTable(MapTableKind::kAreaInfo), 1), "");
}

TEST_F(SetupTables, ALoadedTableCountsUpAndTheLastReleaseFreesIt) {
  const Layout& menu = LayoutOf(MapTableKind::kMenu);
  Write(menu.file, game_tables::MapTable(Fixture(menu, 2)));
  StaticLoadMapMenuTable();
  // The second load does not read the file again.
  Write(menu.file, Bytes{1, 2, 3});
  EXPECT_EQ(Logged([] { StaticLoadMapMenuTable(); }), "");
  EXPECT_EQ(GetMapTable(MapTableKind::kMenu).refs, 2);
  ReleaseMapTable(MapTableKind::kMenu);
  EXPECT_EQ(GetMapTable(MapTableKind::kMenu).count, 2);
  ReleaseMapTable(MapTableKind::kMenu);
  const MapTable& table = GetMapTable(MapTableKind::kMenu);
  EXPECT_EQ(table.refs, 0);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.records, nullptr);
  int32_t count = -1;
  EXPECT_EQ(MapMenuRecords(&count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(SetupTables, AMissingMapTableLogsNotFoundAndIsTriedAgain) {
  ResetRefusedFiles();
  EXPECT_EQ(Logged([] { StaticLoadLocationTable(); }), "!Err! StaticLoadLocationTable() : not found text/maplctbl.tbb.\n\n");
  EXPECT_EQ(RefusedFileCount(), 1) << "the game cannot do without any of its map tables";
  ResetRefusedFiles();
  EXPECT_EQ(GetMapTable(MapTableKind::kLocation).refs, 0);
  const Layout& location = LayoutOf(MapTableKind::kLocation);
  Write(location.file, game_tables::MapTable(Fixture(location, 1)));
  StaticLoadLocationTable();
  EXPECT_EQ(GetMapTable(MapTableKind::kLocation).count, 1);
}

// Each bad file is refused with the table's own message and leaves it empty and unreferenced.
TEST_F(SetupTables, BadMapTablesAreRefusedWhole) {
  struct Case {
    const char* what;
    MapTableKind kind;
    void (*spoilFile)(MapTableFile* file);
    void (*spoilBytes)(Bytes* bytes) = nullptr;
  } const cases[] = {
      {"magic", MapTableKind::kMenu, [](MapTableFile* f) { f->magic = "MMX"; }},
      {"version", MapTableKind::kWarp, [](MapTableFile* f) { f->version = 1025; }},
      {"zero count", MapTableKind::kCoop, [](MapTableFile* f) { f->storedCount = 0; }},
      {"zero pool", MapTableKind::kMenu, [](MapTableFile* f) { f->storedPool = 0; }},
      {"area-info zero count", MapTableKind::kAreaInfo, [](MapTableFile* f) { f->storedCount = 0; }},
      {"short header", MapTableKind::kMission, nullptr, [](Bytes* b) { b->resize(12); }},
      {"short body", MapTableKind::kDataSet, nullptr, [](Bytes* b) { b->resize(b->size() - 6); }},
      {"count above the body", MapTableKind::kLocation, [](MapTableFile* f) { f->storedCount = 41; }},
      {"count x size beyond any block", MapTableKind::kEventMarker,
       [](MapTableFile* f) { f->storedCount = 0x7FFFFFFFu; }},
      {"text beyond the pool", MapTableKind::kWarp,
       [](MapTableFile* f) { Put32(&f->records, 92 + 64, static_cast<int32_t>(f->pool.size())); }},
      {"text ending after the pool", MapTableKind::kMission, [](MapTableFile* f) { f->pool.back() = 'x'; }},
      {"flag lists beyond the flag words", MapTableKind::kEventMarker,
       [](MapTableFile* f) { Put32(&f->records, 136 * 39 + 16, 1); }},
      {"negative flag count", MapTableKind::kEventMarker,
       [](MapTableFile* f) {
         f->flagWords = {5};
         Put32(&f->records, 16, 2);
         Put32(&f->records, 32, -1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Layout& layout = LayoutOf(c.kind);
    MapTableFile file = Fixture(layout, 40);
    if (c.spoilFile) c.spoilFile(&file);
    Bytes bytes = game_tables::MapTable(file);
    if (c.spoilBytes) c.spoilBytes(&bytes);
    Write(layout.file, bytes);
    ResetRefusedFiles();
    const std::string log = Logged([&] { Load(c.kind); });
    EXPECT_NE(log.find(Message(layout.rejected, layout.file)), std::string::npos) << log;
    EXPECT_EQ(RefusedFileCount(), 1) << "a refused table fails the run";
    const MapTable& table = GetMapTable(c.kind);
    EXPECT_EQ(table.refs, 0);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.records, nullptr);
  }
}

TEST_F(SetupTables, AMapOpenTableNeedsNoPool) {
  const Layout& open = LayoutOf(MapTableKind::kOpen);
  MapTableFile file = Fixture(open, 3);
  file.pool.clear();
  Write(open.file, game_tables::MapTable(file));
  StaticLoadMapOpenTable();
  EXPECT_EQ(GetMapTable(MapTableKind::kOpen).count, 3);
}

// The fix-up points each marker at its lists in the flag words and fills its icon copy.
TEST_F(SetupTables, EventMarkersGetTheirFlagListsAndIconCopies) {
  std::vector<EventMarkerRecord> markers(3);
  std::memset(markers.data(), 0, sizeof(EventMarkerRecord) * 3);
  markers[0] = EventMarkerRecord{};
  markers[0].markerId = 70;
  markers[0].type = 9;
  markers[0].param = 500;
  markers[0].requiredCount = 1;
  markers[0].forbiddenCount = 1;
  markers[0].worldX = 2.5f;
  markers[0].worldY = -2.5f;
  markers[0].areaX = 1.25f;
  markers[0].mapId = 12;
  markers[0].floor = -1;
  markers[1].markerId = 71;
  markers[1].type = 13;
  markers[1].param = 33;  // a warp id
  markers[2].markerId = 72;
  markers[2].type = 0x10004;  // the icon type is the low half; the id rule reads the whole type
  markers[2].param = 88;
  markers[2].requiredCount = 2;
  MapTableFile file = game_tables::MapTableFor("text/mapevent.tbb");
  file.records = game_tables::RecordBytes(markers);
  file.recordCount = 3;
  file.flagWords = {5, 7, 1, 2};
  file.pool = std::string("\0x\0", 3);
  Write("text/mapevent.tbb", game_tables::MapTable(file));
  StaticLoadEventMarkerTable();
  int32_t count = 0;
  const EventMarkerRecord* m = EventMarkerRecords(&count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(m[0].required[0], 5);
  EXPECT_EQ(m[0].forbidden[0], 7);
  // The 0/0 marker shares its addresses with the next marker's required list; both are empty.
  EXPECT_EQ(m[1].required, m[1].forbidden);
  EXPECT_EQ(m[1].required, m[2].required);
  EXPECT_EQ(m[2].required[1], 2);
  struct IconCase {
    int32_t marker;
    int32_t iconId;
    int16_t type;
  } const icons[] = {{0, 70, 9}, {1, 33, 13}, {2, 88, 4}};
  for (const IconCase& c : icons) {
    const EventMarkerRecord& r = m[c.marker];
    EXPECT_EQ(r.index, c.marker);
    EXPECT_EQ(r.icon.iconId, c.iconId) << c.marker;
    EXPECT_EQ(r.icon.type, c.type);
    EXPECT_EQ(r.icon.spare, -1);
    EXPECT_EQ(r.icon.owner, &r);
  }
  EXPECT_EQ(m[0].icon.worldX, 3);
  EXPECT_EQ(m[0].icon.worldY, -3);
  EXPECT_EQ(m[0].icon.mapId, 12);
  EXPECT_EQ(m[0].icon.floor, -1);
  EXPECT_FLOAT_EQ(m[0].icon.areaX, 1.25f);
}

// The game set-up takes one reference to eight map tables (not the location table), the map
// data, the tips and the time-attack table; its release gives them all back.
TEST_F(SetupTables, TheGameSetUpLoadsItsTablesAndItsEndReleasesThem) {
  for (const Layout& layout : kLayouts) Write(layout.file, game_tables::MapTable(Fixture(layout, 2)));
  Write("text/maprange.tbb", game_tables::MapRanges({{"2", "0", "0", "0", "100", "50", "10"}}));
  Write("text/mapssubainfo.tbb", game_tables::SubAreaInfo({{"3", "2", "door", "0", "0"}}));
  game_tables::SealRegionFile seal;
  seal.regions = {{2, 0, 0, 0, 1, 1, 1, 0}};
  seal.masks = {1};
  Write("text/mapmmsr.dat", game_tables::SealRegions(seal));
  std::vector<TipRecord> tips(1, TipRecord{});
  tips[0].id = 4;
  Write("text/tips.tbb", game_tables::PooledTable(5, game_tables::RecordBytes(tips), 1, std::string(1, '\0')));
  std::vector<TimeAttackRecord> bosses(1, TimeAttackRecord{});
  Write("text/timeatk.tbb", game_tables::PooledTable(4, game_tables::RecordBytes(bosses), 1, std::string(1, '\0')));
  auto context = std::make_unique<GameContext>();
  auto scene = std::make_unique<GameScene>();
  context->scene = scene.get();
  EXPECT_EQ(Logged([&] { LoadSetupTables(context.get()); }), "");
  for (const Layout& layout : kLayouts)
    EXPECT_EQ(GetMapTable(layout.kind).refs, layout.kind == MapTableKind::kLocation ? 0 : 1) << layout.file;
  EXPECT_EQ(GetMapRangeTable().count, 1);
  EXPECT_EQ(GetSubAreaTable().count, 1);
  EXPECT_EQ(GetSealRegionData().count, 1);
  EXPECT_EQ(context->tips->count, 1);
  EXPECT_EQ(context->timeAttack->count, 1);
  EXPECT_EQ(GetMapServices().flags, scene->flags);
  FreeSetupTables(context.get());
  for (const Layout& layout : kLayouts) EXPECT_EQ(GetMapTable(layout.kind).records, nullptr) << layout.file;
  EXPECT_EQ(GetMapRangeTable().refs, 0);
  EXPECT_EQ(GetSubAreaTable().refs, 0);
  EXPECT_EQ(GetSealRegionData().count, 0);
  EXPECT_EQ(context->tips->block, nullptr);
  EXPECT_EQ(context->timeAttack->block, nullptr);
  EXPECT_EQ(GetMapServices().flags, nullptr);
}
}  // namespace map_tables_test
