// Arbitrary bytes as each of the game set-up tables: the nine packed map tables, the map ranges
// and sub-areas, the seal regions, the loading tips and the time-attack table. Whatever loads
// is then used: texts looked up, marker conditions checked, regions recounted, tips picked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_regions.h"
#include "game/map_rules.h"
#include "game/map_services.h"
#include "game/map_tables.h"
#include "game/time_attack.h"
#include "game/tips.h"
#include "libmisc/paths.h"
#include "support/game_table_writers.h"

namespace {

const char* const kFiles[] = {"text/mapmenu.tbb",  "text/mapopen.tbb",  "text/mapwarp.tbb",   "text/mapcoop.tbb",
                              "text/maplctbl.tbb", "text/mapevent.tbb", "text/mapmstbl.tbb",  "text/mapainfo.tlb",
                              "text/mapset.tbb",   "text/mapmmsr.dat",  "text/maprange.tbb",  "text/mapssubainfo.tbb",
                              "text/tips.tbb",     "text/timeatk.tbb"};

struct World {
  fuzz::FileWorld files{"velmarch_setup_tables_fuzz"};
  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  std::vector<uint8_t> explore = std::vector<uint8_t>(4096, 0x5A);
  World() {
    std::filesystem::create_directory(files.scratch.path() + "/text");
    PathStateSetAllFolders(GetPathState(), files.scratch.path().c_str());
    context->scene = scene.get();
    for (int32_t i = 0; i < 20000; i += 3) scene->flags[i] = i & 1;
  }
};

World& GetWorld() {
  static World world;
  return world;
}

size_t g_sink = 0;

void BindServices(World& w) {
  MapServices& s = GetMapServices();
  s.flags = w.scene->flags;
  s.exploreBits = w.explore.data();
  s.exploreBytes = static_cast<int64_t>(w.explore.size());
  s.mapList = [](int32_t mapId, MapListInfo* out) {
    *out = MapListInfo{mapId & 3, (mapId >> 2) & 3};
    return true;
  };
}

fuzz::Seeds MakeSeeds() {
  std::vector<int32_t> offsets;
  game_tables::MapTableFile menu = game_tables::MapTableFor("text/mapmenu.tbb");
  menu.pool = game_tables::TextBlock({"area01", "pic"}, &offsets);
  menu.records.assign(92 * 12, 0);
  menu.recordCount = 12;
  menu.records[64] = static_cast<uint8_t>(offsets[1]);
  game_tables::MapTableFile events = game_tables::MapTableFor("text/mapevent.tbb");
  events.pool = std::string("\0mark\0", 6);
  events.records.assign(136 * 2, 0);
  events.recordCount = 2;
  events.records[16] = 1;  // one required flag, then one forbidden flag on the second
  events.records[136 + 32] = 1;
  events.records[40] = 1;
  events.flagWords = {3, 25000};
  game_tables::MapTableFile info = game_tables::MapTableFor("text/mapainfo.tlb");
  info.records.assign(32 * 3, 0);
  info.recordCount = 3;
  game_tables::SealRegionFile seal;
  seal.regions = {{2, 0, 0, 0, 1, 2, 4, 0}, {6, 0, 0, 0, 2, 1, 3, 2}};
  seal.masks = {0x0F, 0x03, 0xF0, 0x11};
  std::vector<uint8_t> tip(48, 0);
  tip[32] = 1;
  std::vector<uint8_t> boss(124, 0);
  boss[4] = 1;
  boss[64] = 5;
  return {
      {"menu", game_tables::MapTable(menu)},
      {"events", game_tables::MapTable(events)},
      {"areainfo", game_tables::MapTable(info)},
      {"seal", game_tables::SealRegions(seal)},
      {"range", game_tables::MapRanges({{"2", "0", "0", "0", "100", "50", "1"}, {"6", "-30", "9"}})},
      {"subarea", game_tables::SubAreaInfo({{"3", "1", "@door", "2", "1", "12 13", "4"}, {"//x"}})},
      {"tips", game_tables::PooledTable(5, fuzz::Join(tip, tip), 2, std::string("\0pic\0", 5))},
      {"timeatk", game_tables::PooledTable(4, boss, 1, std::string("\0Wyrm\0", 6))},
  };
}

void UseMapTables() {
  for (int32_t k = 0; k < kMapTableKinds; ++k) {
    const MapTable& table = GetMapTable(static_cast<MapTableKind>(k));
    const auto* bytes = static_cast<const uint8_t*>(table.records);
    for (int32_t i = 0; bytes && i < table.count && i < 64; ++i) {
      uint32_t word = 0;
      std::memcpy(&word, bytes + i * 12, 4);  // any word of the block: a text offset or not
      g_sink += std::strlen(MapTableText(table, word));
    }
  }
  int32_t count = 0;
  const EventMarkerRecord* markers = EventMarkerRecords(&count);
  for (int32_t i = 0; i < count && i < 256; ++i) {
    g_sink += CheckFlagCondition(&markers[i]) ? 1 : 0;
    g_sink += std::strlen(GetEventMarkerText(markers[i].name));
  }
  for (const EventMarkerRecord* m = FindEventMarker(0, 1, 3, nullptr); m && g_sink < (1u << 30);
       m = FindEventMarker(0, 1, 3, m))
    ++g_sink;
  const WarpRecord* warps = WarpRecords(&count);
  for (int32_t i = 0; i < count && i < 64; ++i) g_sink += std::strlen(GetWarpName(&warps[i]));
  g_sink += FindMapOpenEntry(1) ? 1 : 0;
}

void UseRegions() {
  const SealRegionData& seal = GetSealRegionData();
  for (int32_t i = 0; i < seal.count && i < 16; ++i) {
    const int32_t map = seal.regions[i].mapId;
    g_sink += static_cast<size_t>(GetSealRegionRatio(map) * 100.0f);
    g_sink += IsSealRegionVisited(map) ? 1 : 0;
    g_sink += IsSealRegionDirty(map, i) ? 1 : 0;
    ClearMapExploration(map);
  }
  const SubAreaTable& sub = GetSubAreaTable();
  for (int32_t i = 0; i < sub.count; ++i) {
    const SubAreaRecord& r = sub.records[i];
    g_sink += std::strlen(r.nodeName);
    for (int32_t k = 0; r.listA && k < r.countA; ++k) g_sink += static_cast<size_t>(r.listA[k] & 1);
    for (int32_t k = 0; r.listB && k < r.countB; ++k) g_sink += static_cast<size_t>(r.listB[k] & 1);
  }
  int32_t v[6];
  GetMapRange(2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  g_sink += static_cast<size_t>(v[3] & 7);
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = GetWorld();
  for (const char* name : kFiles) w.files.scratch.Write(name, data, size);
  BindServices(w);
  LoadSetupTables(w.context.get());
  StaticLoadLocationTable();
  UseMapTables();
  UseRegions();
  for (int32_t i = 0; i < 4; ++i) g_sink += static_cast<size_t>(ShuffleTips(w.context->tips.get(), i & 1)) + 1;  // an id may be INT_MAX
  for (int32_t i = 0; i < w.context->timeAttack->count && i < 32; ++i)
    g_sink += std::strlen(TimeAttackText(w.context->timeAttack.get(), w.context->timeAttack->records[i].name));
  ReleaseMapTable(MapTableKind::kLocation);
  FreeSetupTables(w.context.get());
  return 0;
}
