#include "table/free_cursor.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

namespace {

bool IsGroupRow(const CsvTextReader* t, int32_t r) { return TableCell(t, r, 0)[0] == '['; }

bool IsBoxRow(const CsvTextReader* t, int32_t r) {
  const char* first = TableCell(t, r, 0);
  return first[0] != '\0' && !(first[0] == '/' && first[1] == '/');
}

// Pairs continue while the value cell exists, is not empty and is not exactly "//".
int32_t PairCount(const CsvTextReader* t, int32_t r) {
  int32_t n = 0;
  for (int32_t c = 4; c < t->columns; c += 2, ++n) {
    const char* value = TableCell(t, r, c);
    if (!value[0] || std::strcmp(value, "//") == 0) break;
  }
  return n;
}

}  // namespace

void FreeCursorTableFree(FreeCursorTable* table) {
  if (!table) return;
  MemFree(table->block);
  TableFree(&table->table);
  *table = FreeCursorTable{};
}

void LoadFreeCursorBoxes(FreeCursorTable* table, const TableLoadContext& context) {
  FreeCursorTableFree(table);
  if (!TableOpen(&table->table, "text/freecursor_evbox.csv")) return;
  const CsvTextReader* t = &table->table;

  // Size pass, reading the rows exactly as the fill pass does.
  int64_t groups = 0;
  int64_t boxes = 0;
  int64_t pairs = 0;
  bool inGroup = false;
  for (int32_t r = 0; r < t->rows; ++r) {
    if (IsGroupRow(t, r)) {
      ++groups;
      inGroup = true;
    } else if (inGroup && IsBoxRow(t, r)) {
      ++boxes;
      pairs += PairCount(t, r);
    }
  }
  if (groups == 0) return;
  const size_t pairBytes = static_cast<size_t>(pairs) * sizeof(FreeCursorPair);
  const size_t boxBytes = static_cast<size_t>(boxes) * sizeof(FreeCursorBox);
  const size_t groupBytes = static_cast<size_t>(groups) * sizeof(FreeCursorGroup);
  auto* block = static_cast<uint8_t*>(MemCalloc(pairBytes + boxBytes + groupBytes, 1));
  if (!block) {
    ErrorLog("freecursor_evbox.csv : mem tarin");
    return;
  }
  table->block = block;
  auto* pairAt = reinterpret_cast<FreeCursorPair*>(block);
  auto* boxAt = reinterpret_cast<FreeCursorBox*>(block + pairBytes);
  table->groups = reinterpret_cast<FreeCursorGroup*>(block + pairBytes + boxBytes);

  TableSymbolText symbols(context.scripts, "script/inccc.scp");
  FreeCursorGroup* group = nullptr;
  for (int32_t r = 0; r < t->rows; ++r) {
    if (IsGroupRow(t, r)) {
      group = &table->groups[table->groupCount++];
      group->text = TableCell(t, r, 0);
      const int32_t length = static_cast<int32_t>(std::strlen(group->text)) - 2;
      group->nameLength = length > 0 ? length : 0;
      group->boxes = boxAt;
      continue;
    }
    if (!group || !IsBoxRow(t, r)) continue;
    FreeCursorBox& box = *boxAt++;
    ++group->boxCount;
    for (int32_t c = 0; c < 4; ++c) box.texts[c] = TableCell(t, r, c);
    box.pairs = pairAt;
    box.pairCount = PairCount(t, r);
    for (int32_t k = 0; k < box.pairCount; ++k, ++pairAt) {
      pairAt->value = symbols.Int(TableCell(t, r, 4 + 2 * k));
      pairAt->text = TableCell(t, r, 5 + 2 * k);
    }
  }
}

const FreeCursorGroup* FindFreeCursorGroup(const FreeCursorTable* table, const char* name) {
  if (!table || !table->groups || !name) return nullptr;
  const size_t length = std::strlen(name);
  for (uint32_t i = 0; i < table->groupCount; ++i) {
    const FreeCursorGroup& g = table->groups[i];
    if (static_cast<size_t>(g.nameLength) == length && std::memcmp(g.text + 1, name, length) == 0) return &g;
  }
  return nullptr;
}
