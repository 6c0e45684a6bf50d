#include "field/dungeon_floor.h"

#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "field/field_area.h"
#include "field/random_dungeon.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "libmisc/paths.h"
#include "render/kernel/atode.h"
#include "table/table_file.h"

namespace {

constexpr uint32_t kRemoveRequest = 10;
constexpr int32_t kColumns = 13;

bool PartRow(const CsvTextReader* csv, int32_t row) {
  const char* first = TableCell(csv, row, 0);
  return first[0] && std::strncmp(first, "//", 2) != 0;
}

}  // namespace

void LoadRandomDungeonParts(ScrOperatorBase* scripts, const char* partsTable, const char* geometryFile) {
  RandomDungeonParts& ctx = GetFieldArea().dungeonParts;
  ReleaseRandomDungeonParts(&ctx);
  ctx.random = DungeonRandom{};
  CsvTextReader csv{};
  // Either file missing or refused is named by its reader.
  if (!TableOpenNeeded(&csv, partsTable)) return;
  // The geometry first: each part takes its record's when it is made.
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", GetPathState() ? GetPathState()->rootFolder : ".", geometryFile);
  LoadDungeonGeometryFile(&ctx, path);
  int32_t count = 0;
  for (int32_t r = 0; r < csv.rows; ++r) count += PartRow(&csv, r) ? 1 : 0;
  auto* rows = count > 0 ? static_cast<DungeonPartRow*>(MemCalloc(static_cast<size_t>(count), sizeof(DungeonPartRow))) : nullptr;
  if (rows) {
    const TableSymbolText symbols(scripts, "script/inccc.scp");
    int32_t n = 0;
    for (int32_t r = 0; r < csv.rows && n < count; ++r) {
      if (!PartRow(&csv, r)) continue;
      DungeonPartRow& row = rows[n++];
      row.name = TableCell(&csv, r, 0);
      row.kind = symbols.Int(TableCell(&csv, r, 1));
      row.theme = symbols.Int(TableCell(&csv, r, 2));
      row.group = symbols.Int(TableCell(&csv, r, 3));
      row.weight = symbols.Int(TableCell(&csv, r, 4));
      for (int32_t k = 0; k < kDungeonConnectors && 5 + k < kColumns; ++k) row.connectors[k] = TableCell(&csv, r, 5 + k);
    }
    SetDungeonParts(&ctx, rows, n);
    MemFree(rows);
  }
  TableFree(&csv);
}

void FreeRandomDungeonParts() { ReleaseRandomDungeonParts(&GetFieldArea().dungeonParts); }

DungeonLayout* BeginDungeonFloor(uint32_t seed) {
  if (seed == 0) return nullptr;
  RandomDungeonParts& ctx = GetFieldArea().dungeonParts;
  const int32_t theme = ChooseDungeonTheme(&ctx.random, seed);
  DungeonLayout* layout = GenerateRandomDungeon(&ctx, seed, theme);
  GetFieldArea().dungeonLayout = layout;
  return layout;
}

void AdjustDungeonMonsters(GameScene* scene, DungeonLayout* layout) {
  if (!layout) return;
  FieldArea& area = GetFieldArea();
  DungeonRandom& random = area.dungeonParts.random;
  const int32_t base = layout->level > 1 ? layout->level : 1;
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || !(c->m_kind & 4)) continue;
    // The character's copy of its status rank, the one the hit rules read.
    const int32_t q = c->m_hit.rank;
    const int32_t clamped = q < 0 ? 0 : q > 2 ? 2 : q;
    const float fraction = static_cast<float>(NextDungeonRandom(&random) % 1000u) * 0.001f;
    const float exponent = 1.0f / (static_cast<float>(clamped + 1) * 0.5f);
    SetCharLevel(scene, c, base + RoundAddHalfTrunc(5.0f * std::pow(fraction, exponent)));
    const uint32_t r = NextDungeonRandom(&random);
    if (q * 10 + (layout->difficulty + 6) * 5 < static_cast<int32_t>(r % 100u))
      SetAtode(kRemoveRequest, c, 0);
    else
      c->m_flags &= ~kCharFlagParked;
  }
}

void EndDungeonFloor(GameScene* scene, DungeonLayout* layout, uint32_t seedNow) {
  if (!layout) return;
  if (seedNow != 0) AdjustDungeonMonsters(scene, layout);
  FieldArea& area = GetFieldArea();
  if (area.dungeonLayout == layout) area.dungeonLayout = nullptr;
  FreeDungeonLayout(layout);
}
