// A data folder for the table loaders: the symbol texts under script/, compiled tables written
// under text/ by the table writer, the folder installed as the data path, and the expression
// record that resolves names against "script/inccc.scp".
#pragma once
#include <cstring>
#include <memory>
#include <string>

#include "libmisc/paths.h"
#include "script_test_support.h"
#include "table/calc_text.h"
#include "table/table_file.h"
#include "writers/ccsv_writer.h"

class TableWorld : public ScriptTexts {
 public:
  TableWorld() : paths_(std::make_unique<PathState>()) {
    PathStateClear(paths_.get());
    std::strncpy(paths_->dataFolder, dir.path().c_str(), kPathSize - 1);
    InstallPathState(paths_.get());
    // Both symbol texts reach the same symbols through their include lines.
    dir.Write("script/syms.scp", Crlf({"#define FIVE 5", "#define THREE 3", "#define HALF 0.5", "#define QUARTER 0.25",
                                       "#define CHR_SLIME 0x100001", "#define CHR_BAT 0x100002",
                                       "#define MAP_TOWN 12", "#define FLAG_A 100", "#define FLAG_B 200",
                                       "enum { P1 = 11, P2, P3 }"}));
    dir.Write("script/inccc.scp", Crlf({"#include \"script/syms.scp\""}));
    dir.Write("script/inccc3.scp", Crlf({"#include \"script/syms.scp\""}));
    manager->OpenMode(kScrNormalMode, &normal_);
    symbolKey_ = manager->LoadText(DataPath(paths_.get(), "script/inccc.scp"), normal_);
    SetCalcSymbolText(manager.get(), symbolKey_);
    calc.manager = manager.get();
    calc.mode = FixtureMode("opepunc.txt", "OPEPUNC");
    context.scripts = manager.get();
    context.calc = &calc;
  }
  ~TableWorld() {
    SetCalcSymbolText(nullptr, -1);
    manager->ReleaseText(symbolKey_, 0);
    manager->CloseMode(normal_);
    InstallPathState(nullptr);
  }

  // Writes rows as the compiled table "text/<name>.tbb".
  std::string Table(const std::string& name, const ccsv::Rows& rows, bool packed = false) const {
    const ccsv::Table table = ccsv::FromRows(rows);
    return dir.Write("text/" + name + ".tbb", packed ? ccsv::Packed(table) : ccsv::Plain(table));
  }
  PathState* paths() const { return paths_.get(); }

  CalcText calc;
  TableLoadContext context;

 private:
  std::unique_ptr<PathState> paths_;
  int32_t normal_ = -1;
  int32_t symbolKey_ = -1;
};
