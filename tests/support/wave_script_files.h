// Wave script tables for tests: rows written as CSV text and as the compiled twin the game reads,
// with the small symbol file "script/inccc3.scp" the value cells are read against.
#pragma once
#include <string>

#include "support/temp_dir.h"
#include "writers/ccsv_writer.h"

namespace wave_files {

// Writes `name` (its ".csv" form) and the ".tbb" twin beside it.
inline void WriteTable(const TempDir& dir, const std::string& name, const ccsv::Rows& rows) {
  dir.Write(name, ccsv::CsvText(rows));
  const std::string twin = name.substr(0, name.rfind('.')) + ".tbb";
  dir.Write(twin, ccsv::Packed(ccsv::FromRows(rows)));
}

// Symbols the fixture's value cells use.
inline void WriteSymbols(const TempDir& dir) {
  dir.Write("script/inccc3.scp", "#include \"script/wavesyms.scp\"\r\n");
  dir.Write("script/wavesyms.scp", "#define WAVE_KIND_GUARD 4\r\n#define GOBLIN_LEVEL 12\r\n");
}

// About twenty rows over every section: skipped rows, [BASE] with its numbered keywords (and
// the ones out of range), defines, strong enemies, two waves, a generator list with weights 0,
// 0, 5 and a section the reader does not know.
inline ccsv::Rows Fixture() {
  return {
      {"// a comment row"},
      {" x", "spaced rows are skipped too"},
      {"[BASE]", "map/m01/m01.map", "1.5", "itc_start"},
      {"PLAYER1", "1", "2", "3", "90", "0"},
      {"PLAYER2", "-1", "0", "0", "45", "1"},
      {"BASE1", "10", "20", "0", "180"},
      {"BASE11", "99", "99", "0", "0"},
      {"DECOY0", "1", "1", "0", "0"},
      {"DECOY39", "2", "2", "0", "0"},
      {"DECOY40", "3", "3", "0", "0"},
      {"GONG", "5", "6", "0", "30"},
      {"GONG2", "7", "7", "0", "0"},
      {"PORTAL1", "40", "0", "0", "2", "0", "0"},
      {"PORTAL3", "-40", "0", "0", "3", "2", "1"},
      {"GENERATOR1", "0", "30", "0", "90", "2.5", "Bat", "60", "3"},
      {"BOSS", "2", "boss_status", "boss_model", "boss_extra", "7", "1"},
      {"CRYSTAL", "4", "8", "9", "0", "90", "crystal_H_big"},
      {"[DEFINE_ENEMY]"},
      {"600", "Goblin", "goblin_b", "", "1", "1.25", "GOBLIN_LEVEL"},
      {"0", "Wolf", "", "", "0", "1", "3"},
      {"[POWERFUL_ENEMY]"},
      {"1", "4", "5", "6", "1"},
      {"[WAVE]", "3", "0", "0", "wave_end"},
      {"100", "1", "0"},
      {"400", "3", "1"},
      {"[WAVE]", "5", "0", "WAVE_KIND_GUARD", "", "2", "1"},
      {"50", "0", "0"},
      {"[GENERATOR1]"},
      {"0", "0", "Bat", "bat_a", ""},
      {"0", "0", "Bat", "bat_b", ""},
      {"300", "5", "Bat", "bat_c", "extra", "9", "1"},
      {"[SOMETHING_ELSE]"},
      {"1", "2", "3"},
  };
}

}  // namespace wave_files
