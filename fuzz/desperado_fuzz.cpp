// Arbitrary bytes as the roaming-enemy table's CSV text: loaded, every map the rows name (and
// a missing one) selected, and a few updates and creations run on the selection with the
// leader standing at the first row's spot, so that the entries are walked as the game walks them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "monster/desperado.h"
#include "monster/monster_area.h"
#include "support/ai_world.h"
#include "support/csv_text.h"
#include "table/table_file.h"

namespace {

struct Field {
  aiworld::World world;
  aiworld::AiChr* leader = world.AddLeader(Vec4{0.0f, 0.0f, 0.0f, 1.0f});
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (fuzz::Quiet(), true);
  (void)quiet;
  static Field* field = [] {
    auto* f = new Field();  // fuzz-only: one world for every input, taken down at exit
    std::atexit([] { delete field; });
    return f;
  }();
  ResetMonsterArea();
  DesperadoTable& table = GetMonsterArea().roam.table;
  CsvTextReader csv = CsvFromText(std::string(reinterpret_cast<const char*>(data), size));
  LoadDesperadoTableFrom(&table, csv, nullptr);
  TableFree(&csv);
  SelectDesperadoArea(&table, "no such map");
  for (int32_t i = 0; i < table.count; ++i) {
    const DesperadoEntry& e = table.entries[i];
    SelectDesperadoArea(&table, e.key);
    if (table.selected == 0) std::abort();  // every key finds its own run
    field->leader->SetPos(e.spot[0], e.spot[1], e.spot[2]);
    CreateDesperadoById(e.symbolId);
    field->world.scene()->prevFrameCount = i;
    field->world.scene()->frameCount = i + 1;
    for (int32_t t = 0; t < 3; ++t) DesperadoUpdate(1.0f, 1);
    FlushDesperados();
  }
  ReleaseDesperados();
  ResetMonsterArea();
  return 0;
}
