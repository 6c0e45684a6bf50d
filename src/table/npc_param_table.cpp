#include "table/npc_param_table.h"

#include <algorithm>
#include <vector>

#include "libmisc/csvtable.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

namespace {

constexpr int32_t kNpcParamFlagCount = 20000;

// Column codes and targets of one row, in column order.
struct Columns {
  int32_t codes[kNpcParamColumns];
  void* fields[kNpcParamColumns];
};

Columns ColumnsOf(NpcParamRow* row) {
  Columns c{};
  int32_t n = 0;
  auto put = [&](int32_t code, void* field) {
    c.codes[n] = code;
    c.fields[n++] = field;
  };
  put(kTableSymbolInt, &row->id);
  put(kTablePoolOffset, &row->name);
  put(kTableSymbolInt, &row->levelFlag);
  for (int32_t g = 0; g < kNpcParamGroups; ++g) {
    put(kTableSymbolInt, &row->groupWords[g]);
    for (int32_t level = 0; level < kNpcParamLevels; ++level) {
      const int32_t e = g * kNpcParamLevels + level;
      put(kTablePoolOffset, &row->texts[e]);
      put(kTableSymbolInt, &row->values[e]);
      put(kTableSymbolInt, &row->numbers[e][0]);
      put(kTableSymbolInt, &row->numbers[e][1]);
      put(kTablePoolOffset, &row->secondTexts[e]);
    }
  }
  return c;
}

}  // namespace

void NpcParamTableFree(NpcParamTable* table) {
  if (!table) return;
  MemFree(table->rows);
  *table = NpcParamTable{};
}

void LoadNpcParamTable(NpcParamTable* table, const TableLoadContext& context, const char* name) {
  NpcParamTableFree(table);
  CsvTextReader csv;
  if (!TableOpenNeeded(&csv, name)) return;
  NpcParamRow probe{};
  const Columns shape = ColumnsOf(&probe);
  int32_t count = 0;
  uint32_t poolSize = 0;
  TableCalcStringPool(&csv, shape.codes, kNpcParamColumns, &count, &poolSize);
  const size_t rowsBytes = sizeof(NpcParamRow) * static_cast<size_t>(count);
  auto* block = static_cast<uint8_t*>(count > 0 ? MemCalloc(1, rowsBytes + poolSize) : nullptr);
  if (count > 0 && !block) ErrorLog("%s : no memory for %d rows\n", name, count);
  if (block) {
    auto* rows = reinterpret_cast<NpcParamRow*>(block);
    char* pool = reinterpret_cast<char*>(block + rowsBytes);
    std::vector<TableFieldTarget> targets(static_cast<size_t>(count) * kNpcParamColumns);
    for (int32_t r = 0; r < count; ++r) {
      const Columns c = ColumnsOf(&rows[r]);
      for (int32_t k = 0; k < kNpcParamColumns; ++k) targets[static_cast<size_t>(r) * kNpcParamColumns + k] = {c.fields[k], nullptr};
    }
    TableReadColumns(context, &csv, targets.data(), shape.codes, pool, kNpcParamColumns, count, poolSize);
    table->rows = rows;
    table->pool = pool;
    table->poolSize = poolSize;
    table->count = count;
  }
  TableFree(&csv);
}

const NpcParamRow* FindNpcParam(const NpcParamTable* table, int32_t id) {
  for (int32_t i = 0; table && i < table->count; ++i)
    if (table->rows[i].id == id) return &table->rows[i];
  return nullptr;
}

const char* NpcParamText(const NpcParamTable* table, int32_t offset) {
  if (!table || !table->pool || offset <= 0 || static_cast<uint32_t>(offset) >= table->poolSize) return "";
  return table->pool + offset;
}

int32_t NpcParamEntry(int32_t group, int32_t level) {
  return std::clamp(group, 0, kNpcParamGroups - 1) * kNpcParamLevels + std::clamp(level, 0, kNpcParamLevels - 1);
}

int32_t NpcParamLevel(const NpcParamRow* row, const int32_t* gameFlags) {
  if (!row || !gameFlags || row->levelFlag < 0 || row->levelFlag >= kNpcParamFlagCount) return 0;
  return std::clamp(gameFlags[row->levelFlag], 0, kNpcParamLevels - 1);
}
