#include "table/minimap_table.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

namespace {
constexpr int32_t kFirstText = 6;
constexpr int32_t kTextColumns = 18;  // columns 6 to 23
constexpr float kDegreesToRadians = 0.0174533f;
}  // namespace

void MinimapTableFree(MinimapTable* table) {
  if (!table) return;
  MemFree(table->entries);
  *table = MinimapTable{};
}

void LoadMinimapTable(MinimapTable* table, const TableLoadContext& context, const char* path) {
  MinimapTableFree(table);
  CsvTextReader csv;
  if (!OpenTableTwinNeeded(&csv, path)) return;
  TableSymbolText symbols(context.scripts, "script/inccc3.scp");

  int32_t count = 0;
  size_t textBytes = 0;
  for (int32_t r = 0; r < csv.rows; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    ++count;
    for (int32_t c = kFirstText; c < kFirstText + kTextColumns; ++c)
      textBytes += std::strlen(TableCell(&csv, r, c)) + 1;
  }
  if (count == 0) {
    TableFree(&csv);
    return;
  }
  const size_t entryBytes = static_cast<size_t>(count) * sizeof(MinimapEntry);
  auto* block = static_cast<uint8_t*>(MemCalloc(entryBytes + textBytes, 1));
  if (!block) {
    ErrorLog("minimap.csv : mem tarin (%d entries)", count);
    TableFree(&csv);
    return;
  }
  table->entries = reinterpret_cast<MinimapEntry*>(block);
  table->count = count;
  char* text = reinterpret_cast<char*>(block + entryBytes);

  int32_t k = 0;
  for (int32_t r = 0; r < csv.rows && k < count; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    MinimapEntry& e = table->entries[k++];
    for (int32_t i = 0; i < kTextColumns; ++i) {
      const char* cell = TableCell(&csv, r, kFirstText + i);
      const size_t n = std::strlen(cell) + 1;
      std::memcpy(text, cell, n);
      if (i == 0) e.text6 = text;
      else e.texts[i - 1] = text;
      text += n;
    }
    e.mapId = symbols.Int(TableCell(&csv, r, 0));
    e.number = TableDecimalInt(TableCell(&csv, r, 1));
    const float scale = TableDecimalFloat(TableCell(&csv, r, 3));
    e.invScale = scale >= 0.0001f ? 1.0f / scale : 1.0f;
    e.rotation = TableDecimalFloat(TableCell(&csv, r, 4)) * kDegreesToRadians;
    // An entry holds 15 area names; a larger count would send the drawing past the entry.
    const int32_t texts = TableDecimalInt(TableCell(&csv, r, 2));
    if (texts > kMinimapAreaNames)
      ErrorLog("minimap.csv text count %d over (at most %d), row %d", texts, kMinimapAreaNames, r);
    e.textCount = texts < 0 ? 0 : texts > kMinimapAreaNames ? kMinimapAreaNames : texts;
    e.flag = TableDecimalInt(TableCell(&csv, r, 5));
  }
  TableFree(&csv);
}

float MinimapInvScale(const MinimapTable* table, int32_t index) {
  if (!table || !table->entries || index < 0 || index >= table->count) return 1.0f;
  return table->entries[index].invScale;
}

bool MinimapEntryFlag(const MinimapTable* table, int32_t index) {
  if (!table || !table->entries || index < 0 || index >= table->count) return false;
  return table->entries[index].flag != 0;
}
