#include "table/lod_radius.h"

#include <cstring>
#include <vector>

#include "libmisc/csvtable.h"
#include "libmisc/heap.h"

namespace {

constexpr int32_t kLodColumns = 3;
constexpr int32_t kLodCodes[kLodColumns] = {kTablePoolOffset, kTableSymbolFloat, kTableInt};

}  // namespace

void NormaliseLodModelName(char* name) {
  if (char* dot = std::strchr(name, '.')) *dot = '\0';
  const size_t n = std::strlen(name);
  if (n > 4 && name[n - 4] == '_' && name[n - 3] == 'l' && name[n - 2] == 'v' && name[n - 1] >= '0' &&
      name[n - 1] <= '9')
    name[n - 4] = '\0';
}

void LodRadiusTableFree(LodRadiusTable* table) {
  if (!table) return;
  MemFree(table->rows);
  *table = LodRadiusTable{};
}

void LoadLodRadiusTable(LodRadiusTable* table, const TableLoadContext& context) {
  CsvTextReader csv;
  if (!TableOpen(&csv, "text/lodradius.csv")) return;
  int32_t count = 0;
  uint32_t poolSize = 0;
  TableCalcStringPool(&csv, kLodCodes, kLodColumns, &count, &poolSize);
  const size_t rowsBytes = sizeof(LodRadiusRow) * static_cast<size_t>(count > 0 ? count : 0);
  auto* block = count > 0 ? static_cast<uint8_t*>(MemCalloc(1, rowsBytes + poolSize)) : nullptr;
  if (block) {
    auto* rows = reinterpret_cast<LodRadiusRow*>(block);
    char* pool = reinterpret_cast<char*>(block + rowsBytes);
    std::vector<TableFieldTarget> targets(static_cast<size_t>(count) * kLodColumns);
    for (int32_t r = 0; r < count; ++r) {
      TableFieldTarget* t = &targets[static_cast<size_t>(r) * kLodColumns];
      t[0] = {&rows[r].name, nullptr};
      t[1] = {&rows[r].radius, nullptr};
      t[2] = {&rows[r].lodValue, nullptr};
    }
    TableReadColumns(context, &csv, targets.data(), kLodCodes, pool, kLodColumns, count, poolSize);
    for (int32_t r = 0; r < count; ++r)
      if (rows[r].name >= 0 && static_cast<uint32_t>(rows[r].name) < poolSize) NormaliseLodModelName(pool + rows[r].name);
    table->rows = rows;
    table->pool = pool;
    table->count = count;
  }
  TableFree(&csv);
}

const LodRadiusRow* FindLodRadius(const LodRadiusTable* table, const char* name) {
  if (!table || !table->rows || !name) return nullptr;
  for (int32_t r = 0; r < table->count; ++r) {
    const int32_t offset = table->rows[r].name;
    if (offset >= 0 && std::strcmp(table->pool + offset, name) == 0) return &table->rows[r];
  }
  return nullptr;
}
