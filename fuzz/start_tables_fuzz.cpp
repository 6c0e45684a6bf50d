// Arbitrary bytes as the tables a game start reads whose rows had no target of their own: the
// music and music-state tables, the LOD radius table, the NPC parameter table and the random
// dungeon's parts table with its geometry file. The first byte picks the file; what loads is
// then used: a music state picked, radii and parameters looked up, dungeon floors generated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "field/dungeon_floor.h"
#include "field/field_area.h"
#include "field/random_dungeon.h"
#include "fuzz_support.h"
#include "game/bgm_player.h"
#include "script_world.h"
#include "table/lod_radius.h"
#include "table/npc_param_table.h"
#include "writers/ccsv_writer.h"

namespace {

const char* const kFiles[] = {"text/bgmtbl.tbb",       "text/bgmstate.tbb",    "text/lodradius.tbb",
                              "text/npcparam.tbb",     "text/randun_parts.tbb", "text/randun_data.dat"};

struct World : fuzz::ScriptTextWorld {
  World() : ScriptTextWorld("velmarch_start_tables_fuzz") {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/text");
    fs::create_directories(root + "/script");
    const std::string syms = "#define ROOM 2\r\n#define HALL 3\r\nenum { T1 = 1, T2 }\r\n";
    fuzz::WriteFile(root + "/script/inccc.scp", reinterpret_cast<const uint8_t*>(syms.data()), syms.size());
    Start();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

void PutLe32(fuzz::Bytes* b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// One record for the seed table's part: named "map/rd/room", connector 0 "n" at (0, 2, 0).
fuzz::Bytes Geometry() {
  const char strings[] = "map/rd/room\0n\0";
  fuzz::Bytes b(4 + kDungeonRecordBytes, 0);
  PutLe32(&b, 0, 1);
  PutLe32(&b, 4 + 8, 12);
  for (int32_t k = 1; k < kDungeonConnectors; ++k) PutLe32(&b, 4 + 8 + 4 * static_cast<size_t>(k), 13);
  PutLe32(&b, 4 + 56 + 4, 2);
  PutLe32(&b, 4 + 152 + 4, 1);
  b.insert(b.end(), strings, strings + sizeof strings - 1);
  return b;
}

fuzz::Seeds MakeSeeds() {
  auto csv = [](const ccsv::Rows& rows) { return ccsv::Plain(ccsv::FromRows(rows)); };
  return {
      {"bgm", fuzz::Tagged(0, csv({{"id", "loop"}, {"2", "1", "0", "4800", "bgm/a.ogg", "100", "bgm/b.ogg", "50"}}))},
      {"bgmstate", fuzz::Tagged(1, csv({{"name"},
                                  {"field", "3", "1", "demo01", "0", "", "100\n101", "102", "30", "-1", "80"},
                                  {"battle", "3", "5", "", "1", "STATE_GAME_BATTLE", "", "", "10", "", "", "", "",
                                   "", "", "", "", "2", "1", "50"}}))},
      {"lod", fuzz::Tagged(2, csv({{"obj_tree_lv1.it3", "12.5", "2"}, {"rock", "3", "0"}}))},
      {"npc", fuzz::Tagged(3, csv({{"7", "npc_a", "120", "1", "2", "3", "hello", "5", "1", "2", "bye"}}))},
      {"parts", fuzz::Tagged(4, csv({{"map/rd/room", "ROOM", "T1", "0", "10", "n", "s"}, {"map/rd/hall", "HALL", "T2"}}))},
      {"geometry", fuzz::Tagged(5, Geometry())},
  };
}

size_t g_sink = 0;

int32_t Flag(int32_t flag) { return flag & 1; }
bool HasScene() { return true; }
const char* MapName() { return "demo01"; }
bool StateActive(const char* name) { return name && name[0] == 'S'; }

void Load(World& world, size_t which, uint32_t seed) {
  ScrOperatorBase* scripts = world.manager.get();
  switch (which) {
    case 0: {
      BgmPlayer player;
      LoadBgmTable(&player);
      for (int32_t i = 0; i < player.rowCount; ++i)
        for (const char* track : player.rows[i].tracks) g_sink += std::strlen(track);
      FreeBgmTable(&player);
      break;
    }
    case 1: {
      BgmStateMachine machine;
      LoadBgmStateTable(&machine);
      BgmWorld bgmWorld;
      bgmWorld.hasScene = HasScene;
      bgmWorld.gameFlag = Flag;
      bgmWorld.mapName = MapName;
      bgmWorld.stateActive = StateActive;
      if (const BgmStateEntry* picked = PickBgmState(&machine, &bgmWorld)) g_sink += static_cast<size_t>(picked->piece);
      for (int32_t i = 0; i < machine.rowCount; ++i) g_sink += std::strlen(machine.rows[i].name);
      FreeBgmStateTable(&machine);
      break;
    }
    case 2: {
      LodRadiusTable table;
      LoadLodRadiusTable(&table, TableLoadContext{scripts, nullptr});
      for (const char* name : {"obj_tree", "rock", ""})
        if (const LodRadiusRow* row = FindLodRadius(&table, name)) g_sink += static_cast<size_t>(row->lodValue);
      LodRadiusTableFree(&table);
      break;
    }
    case 3: {
      NpcParamTable table;
      LoadNpcParamTable(&table, TableLoadContext{scripts, nullptr}, "text/npcparam.csv");
      static int32_t flags[20000] = {};
      for (int32_t i = 0; i < table.count; ++i) {
        const NpcParamRow* row = FindNpcParam(&table, table.rows[i].id);
        if (!row) continue;
        const int32_t level = NpcParamLevel(row, flags);
        for (int32_t group = 0; group < kNpcParamGroups; ++group) {
          const int32_t entry = NpcParamEntry(group, level);
          g_sink += std::strlen(NpcParamText(&table, row->texts[entry])) +
                    std::strlen(NpcParamText(&table, row->secondTexts[entry]));
        }
        g_sink += std::strlen(NpcParamText(&table, row->name));
      }
      NpcParamTableFree(&table);
      break;
    }
    default: {
      // The parts, then floors generated from them by a few seeds.
      LoadRandomDungeonParts(scripts, "text/randun_parts.csv", "text/randun_data.dat");
      for (uint32_t s : {seed | 1u, seed * 2654435761u | 1u}) {
        DungeonLayout* layout = BeginDungeonFloor(s);
        EndDungeonFloor(nullptr, layout, 0);
      }
      FreeRandomDungeonParts();
      break;
    }
  }
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  return fuzz::FeedOneFile(world.root, kFiles, data, size, [&](size_t which) {
    // The geometry is read with a parts table; a geometry file alone goes with the seed's table.
    if (which == 5) {
      const fuzz::Bytes parts = ccsv::Plain(ccsv::FromRows({{"map/rd/room", "2", "1", "0", "10", "n"}}));
      fuzz::WriteFile(world.root + "/text/randun_parts.tbb", parts.data(), parts.size());
    }
    Load(world, which, static_cast<uint32_t>(size));
  });
}
