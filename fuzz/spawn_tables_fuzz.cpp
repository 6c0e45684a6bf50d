// Arbitrary bytes as the files of the field's spawning: the first byte picks the kind. Kind 0:
// the rest is a ".sab" action-table file, spawned from a status row twice (read, then cloned
// from its status record) and pruned. Kind 1: the rest is NPC argument table text (lines of
// comma-separated cells) compiled as "text/npcargtable", and as raw bytes "_01"; the map object
// set reads them, selects the first row's map and streams with a loader that takes every request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fieldobj/char_factory.h"
#include "game/game_scene.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/map_obj_set.h"
#include "fieldobj/status_records.h"
#include "fuzz_support.h"
#include "libmisc/paths.h"
#include "monster/field_monsters.h"
#include "support/chara_world.h"
#include "table/status_table.h"
#include "writers/ccsv_writer.h"
#include "writers/sab_writer.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch_spawn_tables_fuzz"};
  std::unique_ptr<PathState> paths = std::make_unique<PathState>();
  World() {
    std::filesystem::create_directories(files.scratch.Join("text"));
    PathStateClear(paths.get());
    std::snprintf(paths->rootFolder, sizeof paths->rootFolder, "%s", files.scratch.path().c_str());
    std::snprintf(paths->dataFolder, sizeof paths->dataFolder, "%s", files.scratch.path().c_str());
    InstallPathState(paths.get());
  }
};

World& GetWorld() {
  static World world;
  return world;
}

std::string g_map;  // fuzz-only: the map the fake scene is on

ccsv::Rows RowsOf(const uint8_t* data, size_t size) {
  ccsv::Rows rows(1);
  std::string cell;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == ',' || c == '\n') {
      rows.back().push_back(cell);
      cell.clear();
      if (c == '\n') rows.emplace_back();
    } else {
      cell += c == '|' ? '\n' : c;  // '|' writes a line break inside a cell (flag lists)
    }
  }
  rows.back().push_back(cell);
  return rows;
}

void Sab(const uint8_t* data, size_t size) {
  GetWorld().files.scratch.Write("text/fz.sab", data, size);
  StatusEntry row{};
  std::snprintf(row.name, sizeof row.name, "fz");
  row.typeId = 0x100020;
  row.bytes70[0] = 2;
  row.bytes70[1] = 4;
  StatusTable table{&row, 1};
  GetFieldObjArea().statusTable = &table;
  SpawnCharacterFromParam("fz");
  SpawnCharacterFromParam("FZ");
  ReleaseAllArrangeObjects();
  PruneStatusRecords();
  GetFieldObjArea().statusTable = nullptr;
}

void ArgTables(CharaWorld& chara, const uint8_t* data, size_t size) {
  const World& w = GetWorld();
  const ccsv::Rows rows = RowsOf(data, size);
  const std::vector<uint8_t> packed = ccsv::Packed(ccsv::FromRows(rows));
  w.files.scratch.Write("text/npcargtable.tbb", packed.data(), packed.size());
  w.files.scratch.Write("text/npcargtable_01.tbb", data, size);
  g_map = rows[0].empty() ? std::string() : rows[0][0];
  MapObjSetHooks& h = GetMapObjSetHooks();
  h.queue = [](const AsyncCharRequest&) { return true; };
  h.pending = [](std::atomic<CCharMgr*>*) { return false; };
  h.queued = [] { return 0; };
  h.service = [](bool) {};
  h.camera = [](GameScene*, Vec4* at, Vec4* pos) {
    *at = Vec4{};
    *pos = Vec4{};
    return true;
  };
  h.mapName = [](GameScene*) { return g_map.c_str(); };
  h.release = [](CCharMgr*) {};
  h.sleepMs = [](int32_t) {};
  chara.game->gameFlags[kNoLoadFlag] = size > 0 && (data[0] & 1);
  auto* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  chara.game->scene = scene;
  scene->context = chara.game;
  MapObjSet set;
  MapObjSetInit(&set, chara.game);
  MapObjSetSelect(&set);
  MapObjSetLoadStep(&set, true);
  MapObjSetLoadStep(&set, false);
  MapObjSetLoading(&set);
  MapObjSetDestroy(&set);
  chara.game->scene = nullptr;
  MemFree(scene);
  std::filesystem::remove(w.files.scratch.Join("text/npcargtable_01.tbb"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  GetWorld();
  const ccsv::Rows arg = {{"town", "0", "FLAG|12", "", "0", "", "", "NPC", "guide", "d", "c", "1", "1", "2", "3",
                           "90", "o", "m:s", "", "", "", "", "", "0"},
                          {"town", "0", "", "", "1", "", "", "TBOX", "box", "1", "2", "3", "4", "5", "1", "1", "1",
                           "0", "", "box:x", ""}};
  std::string text = "\x01";
  for (const auto& row : arg) {
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + row[i];
    text += "\n";
  }
  // A table that runs: a zeroed one is refused before its entries are read.
  sab::Table table;
  table.roots[0].actKind = 1;
  table.roots[0].onSuccess = sab::CodeOfCell(3);
  table.cells[3].actKind = 135;
  std::vector<uint8_t> sabSeed = fuzz::Tagged(0, table.Build());
  fuzz::WriteSeeds(*argc, *argv, {{"sab", sabSeed}, {"npcargtable", fuzz::FromText(text)}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GetWorld();
  if (size == 0) return 0;
  CharaWorld chara;
  ResetFieldObjArea();
  CreateGamePool(kPoolStatus);
  RegisterCharClass("CMonsSAI", []() -> CArrangeBase* { return new CMonsSAI(); });
  if (data[0] % 2 == 0) Sab(data + 1, size - 1);
  else ArgTables(chara, data + 1, size - 1);
  StatusMgrClear();
  ResetFieldObjArea();
  return 0;
}
