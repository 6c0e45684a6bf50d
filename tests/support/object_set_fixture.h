// Motion-set readers in the game context's object-set table, loaded from tiny compiled files
// written by the test: what a character's object-set choice looks up and builds its rows from.
#pragma once
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/game_context.h"
#include "libmisc/filesystem.h"
#include "support/mtb_writer.h"
#include "support/temp_dir.h"
#include "table/motion_pool.h"
#include "table/motion_set.h"
#include "table/object_set.h"

struct ObjectSetFixture {
  TempDir dir{"objsets"};
  TCMemMgr pool{};
  ObjectSetTable* table;

  explicit ObjectSetFixture(GameContext* game) : table(game->objectSets.get()) {
    if (!FileSystemStarted()) FileSystemStart();
    MotionPoolCreate(&pool);
    ObjectSetServices services{};
    services.owner = game;
    services.dataRoot = dir.path().c_str();
    services.motScrPool = &pool;
    ObjectSetTableInit(table, services);
  }
  ~ObjectSetFixture() {
    ObjectSetTableDestroy(table);
    MotionPoolDestroy(&pool);
  }
  ObjectSetFixture(const ObjectSetFixture&) = delete;
  ObjectSetFixture& operator=(const ObjectSetFixture&) = delete;

  // A reader of chr/<key>.mtb holding the named sets (each only a clip record); its pool index.
  int32_t Reader(const std::string& key, const std::vector<std::string>& sets) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> file;
    for (const std::string& s : sets) file.emplace_back(s, mtb::Join({mtb::Clip(1, 1, 1)}));
    dir.Write("chr/" + key + ".mtb", mtb::File(file));
    CMotionScr* reader = MotionPoolLoad(&pool, table, dir.Join("chr/" + key + ".mtd").c_str(), 2);
    return IndexOf(reader);
  }
  // A reader named key with no file behind it: every build from it fails.
  int32_t Empty(const std::string& key) {
    CMotionScr* reader = MotionPoolAdd(&pool, MotionReaderNew());
    if (!reader) return -1;
    CMotionScrInit(reader, table);
    std::snprintf(reader->fileKey, sizeof reader->fileKey, "%s", key.c_str());
    return IndexOf(reader);
  }
  // The row built for reader:name, or -1.
  int32_t Row(const std::string& key, const std::string& name) {
    return ObjectSetFindRow(table, key.c_str(), name.c_str(), 1);
  }
  const ObjectSetRow* RowAt(int32_t row) const { return ObjectSetRowAt(table, row); }

 private:
  int32_t IndexOf(const CMotionScr* reader) const {
    for (int32_t i = 0; reader && i < pool.count; ++i)
      if (pool.items[i] == reader) return i;
    return -1;
  }
};
