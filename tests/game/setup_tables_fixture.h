// A data folder for the set-up table tests: the files go under it, the loaders read from it,
// and every table they loaded is released at the end.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/game_area_reset.h"
#include "game/map_regions.h"
#include "game/map_tables.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "support/capture.h"
#include "support/game_table_writers.h"
#include "support/temp_dir.h"

class SetupTables : public testing::Test {
 protected:
  SetupTables() : dir_("SetupTables") {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
  }
  ~SetupTables() override {
    for (int32_t k = 0; k < kMapTableKinds; ++k)
      while (GetMapTable(static_cast<MapTableKind>(k)).records) ReleaseMapTable(static_cast<MapTableKind>(k));
    while (GetMapRangeTable().refs > 0) ReleaseMapRangeTable();
    while (GetSubAreaTable().refs > 0) ReleaseSubAreaInfoTable();
    FreeSealRegionData();
    ResetGameArea();
  }
  void Write(const std::string& name, const game_tables::Bytes& bytes) { dir_.Write(name, bytes); }
  // Runs a load and returns its log.
  template <typename F>
  std::string Logged(F&& load) {
    return CaptureStdout(load);
  }
  TempDir dir_;
};
