// Reads arbitrary bytes as a compiled table (.tbb) through TableOpen with every column code, and
// as the file of each table loader built on it: the status table, the nine text tables, the
// free-cursor boxes and the minimap table; each loaded table is then looked up.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/paths.h"
#include "table/calc_text.h"
#include "table/free_cursor.h"
#include "table/minimap_table.h"
#include "table/script_text.h"
#include "table/status_table.h"
#include "table/table_file.h"
#include "table/text_tables.h"
#include "writers/ccsv_writer.h"

namespace {

constexpr const char* kLoaderFiles[] = {"status", "diary", "quest", "monslib", "manual", "record", "drchara",
                                        "gallery", "name", "person", "freecursor_evbox", "minimap"};

struct World {
  fuzz::FileWorld files{"velmarch_tables_fuzz"};
  std::unique_ptr<PathState> paths = std::make_unique<PathState>();
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  CalcText calc;
  TableLoadContext context;
  std::vector<int32_t> flags = std::vector<int32_t>(20000, 1);
  std::string input;

  World() {
    namespace fs = std::filesystem;
    const std::string root = files.scratch.path();
    fs::create_directories(root + "/text");
    fs::create_directories(root + "/script");
    const std::string syms = "#define FIVE 5\r\n#define HALF 0.5\r\nenum { P1 = 11, P2 }\r\n";
    const std::string include = "#include \"script/syms.scp\"\r\n";
    fuzz::WriteFile(root + "/script/syms.scp", reinterpret_cast<const uint8_t*>(syms.data()), syms.size());
    for (const char* name : {"/script/inccc.scp", "/script/inccc3.scp"})
      fuzz::WriteFile(root + name, reinterpret_cast<const uint8_t*>(include.data()), include.size());
    // One file under every loader's name: the loaders' files are links to the input.
    input = root + "/text/input.tbb";
    fuzz::WriteFile(input, nullptr, 0);
    for (const char* name : kLoaderFiles) {
      std::error_code error;
      fs::create_hard_link(input, root + "/text/" + name + ".tbb", error);
    }

    PathStateClear(paths.get());
    root.copy(paths->dataFolder, kPathSize - 1);
    InstallPathState(paths.get());
    manager->Init();
    const std::string folder = root + "/";
    const size_t n = folder.copy(manager->dataRoot, sizeof manager->dataRoot - 1);
    manager->dataRoot[n] = '\0';
    calc.manager = manager.get();
    calc.mode = manager->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    context.scripts = manager.get();
    context.calc = &calc;
    const char** literals = GetLibmiscArea().literalTexts;
    literals[24] = "NAME";
    literals[25] = "DISP";
    literals[28] = "HP";
    literals[89] = "PARAM";
  }
  // The world is a function-local static: freeing here runs before the leak check at exit.
  ~World() { manager->Shutdown(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  const ccsv::Rows status = {{"NAME", "HP", "DISP", "PARAM"}, {"FIVE", "10", "Five", "p"}, {"//"}, {"", "x"}};
  const ccsv::Rows sections = {{"[STORY]", "1", "a"}, {"5", "e"}, {"", "f"}, {"[STORYEND]"},
                               {"[QUEST]", "2"},      {"d"},      {"[QUESTSTATE]"}, {"P1", "s"}, {"[QUESTEND]"}};
  const ccsv::Rows groups = {{"[A]"}, {"box", "t", "", "", "FIVE", "p", "//"}, {"AREA", "forest"},
                             {"P1", "P2", "0", "t", "", "", "1", "", "", "", "a", "b"}};
  const ccsv::Rows codes = {{"1", "2.5", "text", "FIVE", "HALF", "1+2", "\x80z", "\"q\"", "2.5", "P2"}};
  // Packed tables whose counts claim far more than their streams hold: the text, then the cells.
  auto claiming = [](const ccsv::Rows& rows, size_t at, uint32_t value) {
    ccsv::Bytes b = ccsv::Packed(ccsv::FromRows(rows));
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  return {
      {"packed-text-claim", claiming(sections, 20, 0x0C640032u)},
      {"packed-cells-claim", claiming(sections, 16, 0x80000u)},
      {"status", ccsv::Plain(ccsv::FromRows(status))},
      {"sections", ccsv::Packed(ccsv::FromRows(sections))},
      {"groups", ccsv::Plain(ccsv::FromRows(groups))},
      {"codes", ccsv::Packed(ccsv::FromRows(codes))},
  };
}

// Every column code over the table's columns and a few beyond them.
void ReadColumns(World& world) {
  CsvTextReader table;
  if (!TableOpen(&table, "text/input.csv")) return;
  const int32_t columns = (table.columns < 16 ? table.columns : 16) + 2;
  std::vector<int32_t> codes(static_cast<size_t>(columns));
  for (int32_t c = 0; c < columns; ++c) codes[c] = c % 11;
  int32_t records = 0;
  uint32_t poolSize = 0;
  TableCalcStringPool(&table, codes.data(), columns, &records, &poolSize);
  if (records > 64) records = 64;
  std::vector<uint8_t> fields(static_cast<size_t>(records) * columns * 16);
  std::vector<int32_t> aux(static_cast<size_t>(records) * columns);
  std::vector<TableFieldTarget> targets(fields.size() / 16);
  for (size_t k = 0; k < targets.size(); ++k) targets[k] = {fields.data() + k * 16, &aux[k]};
  std::vector<char> pool(poolSize);
  TableReadColumns(world.context, &table, targets.data(), codes.data(), pool.data(), columns, records, poolSize);
  TableFree(&table);
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  fuzz::WriteFile(world.input, data, size);
  ReadColumns(world);

  StatusTable status{};
  LoadStatusTable(&status, world.context);
  FindStatusEntry(&status, "five");

  TextTables texts{};
  LoadDiaryTable(&texts, world.context);
  LoadQuestTable(&texts, world.context);
  LoadMonsterLibrary(&texts, world.context, &status);
  LoadManualTable(&texts, world.context);
  LoadRecordTable(&texts, world.context);
  LoadDiaryCharaTable(&texts, world.context);
  LoadGalleryTable(&texts, world.context);
  LoadNameTable(&texts, world.context);
  LoadPersonTable(&texts, world.context);
  for (int32_t key : {0, 5, 11}) {
    GetNameText(&texts, key, world.flags.data());
    FindPersonChainEnd(&texts, key);
  }
  ReleaseTextTables(&texts);
  StatusTableFree(&status);

  FreeCursorTable boxes{};
  LoadFreeCursorBoxes(&boxes, world.context);
  FindFreeCursorGroup(&boxes, "A");
  FreeCursorTableFree(&boxes);

  MinimapTable minimap{};
  LoadMinimapTable(&minimap, world.context, DataPath(world.paths.get(), "text/minimap.csv"));
  for (int32_t i = -1; i <= minimap.count; ++i) {
    MinimapInvScale(&minimap, i);
    MinimapEntryFlag(&minimap, i);
  }
  MinimapTableFree(&minimap);
  return 0;
}
