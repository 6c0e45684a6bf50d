#include "table/item_table.h"

#include <algorithm>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "table/table_file.h"

namespace {

bool Skipped(const char* cell) { return !cell || !cell[0] || (cell[0] == '/' && cell[1] == '/'); }

// Detail kind and record size of a category.
int32_t DetailKind(uint32_t category) {
  switch (category) {
    case 1: return 1;
    case 2: return 2;
    case 0x8000: return 3;
    case 4: return 4;
    case 16: return 5;
    case 32:
    case 64:
    case 128: return 6;
    case 0x2000:
    case 0x4000: return 7;
    default: return 8;
  }
}
size_t DetailSize(int32_t kind) {
  if (kind <= 5) return sizeof(ItemDetailA);
  if (kind == 6) return sizeof(ItemDetailB);
  if (kind == 7) return 16;  // an empty record
  return sizeof(ItemDetailC);
}

int32_t Int(const CsvTextReader* t, int32_t row, int32_t column) { return TableDecimalInt(TableCell(t, row, column)); }

// Entries a and b in display order.
bool DisplayBefore(const ItemTable& items, const ItemRef& ra, const ItemRef& rb) {
  const ItemEntry& a = *ra.entry;
  const ItemEntry& b = *rb.entry;
  if ((a.id == -1) != (b.id == -1)) return b.id == -1;
  auto group = [&](const ItemEntry& e) { return items.groupOfType ? items.groupOfType(e.type) : 999; };
  const int32_t ga = group(a), gb = group(b);
  if (ga != gb) return ga < gb;
  if (a.sortValue != b.sortValue) return a.sortValue < b.sortValue;
  if (a.id != b.id) return a.id < b.id;
  const int32_t ea = a.extraState ? a.extraState[0] : 0, eb = b.extraState ? b.extraState[0] : 0;
  return ea > eb;
}

}  // namespace

uint32_t ItemTypeCategory(int32_t type) {
  if (type >= 1 && type <= 7) return 1;
  if (type >= 32 && type <= 55) return 2;
  if (type >= 56 && type <= 66) return 4;
  if (type >= 67 && type <= 77) return 0x8000;
  if (type >= 78 && type <= 88) return 0x2000;
  if (type >= 89 && type <= 99) return 0x4000;
  if (type >= 125 && type <= 131) return 8;
  switch (type) {
    case 144: case 154: case 155: case 158: case 159: case 161: case 162: return 8;
    case 135: return 16;
    case 137: case 143: case 147: case 153: case 164: return 32;
    case 138: case 139: case 140: case 148: case 149: case 150: return 64;
    case 141: case 142: case 151: case 152: return 128;
    case 133: case 134: return 256;
    case 156: return 2048;
    default: return 1024;
  }
}

bool IsCollectionItemType(int32_t type) {
  return (type >= 137 && type <= 143) || type == 145 || (type >= 147 && type <= 153) || type == 164;
}

int32_t ReadItemRow(const CsvTextReader* t, int32_t row, ItemEntry* entries, const TableSymbolText& symbols) {
  const char* cell = TableCell(t, row, 0);
  if (Skipped(cell)) return -1;
  const int32_t id = symbols.Int(cell);
  if (id < 0 || id >= kItemCount) return -1;
  ItemEntry& e = entries[id];
  e.id = id;
  e.name = TableCell(t, row, 1);
  e.text2 = TableCell(t, row, 2);
  e.text3 = TableCell(t, row, 3);
  e.value4 = symbols.Int(TableCell(t, row, 4));
  e.value5 = symbols.Int(TableCell(t, row, 5));
  e.type = static_cast<uint8_t>(symbols.Int(TableCell(t, row, 6)));
  e.value7 = symbols.Int(TableCell(t, row, 7));
  e.sortValue = Int(t, row, 8);
  e.value9 = Int(t, row, 9);
  uint32_t flags = e.flags & ~0xFu;
  if (Int(t, row, 10)) flags |= 1u;
  if (Int(t, row, 11)) flags |= 2u;
  if (Int(t, row, 12)) flags |= 8u;
  const char* code = TableCell(t, row, 13);
  e.code = nullptr;
  if (std::strlen(code) == 5) {
    e.code = code;
    flags |= 4u;
  }
  e.flags = flags;
  e.value14 = Int(t, row, 14);
  return id;
}

void ReadItemDetail(ItemDetailA* d, const CsvTextReader* t, int32_t row, const TableSymbolText& symbols) {
  for (int32_t i = 0; i < 12; ++i) d->values[i] = symbols.Int(TableCell(t, row, 18 + i));
  d->values[12] = Int(t, row, 16);
  d->values[13] = Int(t, row, 17);
}

void ReadItemDetail(ItemDetailB* d, const CsvTextReader* t, int32_t row, const TableSymbolText& symbols) {
  d->values[0] = symbols.Int(TableCell(t, row, 18));
  d->values[1] = symbols.Int(TableCell(t, row, 19));
  d->values[2] = Int(t, row, 16);
  d->values[3] = Int(t, row, 17);
}

void ReadItemDetail(ItemDetailC* d, ItemEntry* entry, const CsvTextReader* t, int32_t row,
                    const TableSymbolText& symbols) {
  d->eventName = TableCell(t, row, 15);
  for (int32_t i = 0; i < 12; ++i) d->values[i] = symbols.Int(TableCell(t, row, 18 + i));
  entry->eventFlag = static_cast<uint8_t>(Int(t, row, 16));
}

void FreeItemTable(ItemTable* items) {
  MemFree(items->block);
  items->block = nullptr;
  items->entries = nullptr;
  TableFree(&items->cells);
}

int32_t LoadItemTable(ItemTable* items, ScrOperatorBase* scripts) {
  FreeItemTable(items);
  std::memset(items->extraStates, 0, sizeof items->extraStates);
  CsvTextReader* t = &items->cells;
  if (!TableOpenNeeded(t, "text/item.csv")) return 0;
  for (int32_t& o : items->ordinals) o = -1;
  TableSymbolText symbols(scripts, "script/inccc.scp");
  // Counting pass: room for each detail kind.
  int64_t counts[9] = {};
  for (int32_t row = 0; row < t->rows; ++row) {
    const char* cell = TableCell(t, row, 0);
    if (Skipped(cell)) continue;
    counts[DetailKind(ItemTypeCategory(symbols.Int(TableCell(t, row, 6)) & 0xFF))]++;
  }
  size_t offsets[9] = {};
  size_t total = sizeof(ItemEntry) * kItemCount;
  for (int32_t k = 1; k <= 8; ++k) {
    total = (total + 15) & ~size_t{15};
    offsets[k] = total;
    total += static_cast<size_t>(counts[k]) * DetailSize(k);
  }
  auto* block = static_cast<uint8_t*>(MemCalloc(1, total));
  if (!block) {
    ErrorLog("item.csv : no memory\n");
    TableFree(t);
    return 0;
  }
  items->block = block;
  items->entries = reinterpret_cast<ItemEntry*>(block);
  size_t next[9];
  std::copy(offsets, offsets + 9, next);
  int32_t ordinal = 0;
  for (int32_t row = 1; row < t->rows; ++row) {
    const int32_t id = ReadItemRow(t, row, items->entries, symbols);
    if (id < 0) continue;
    ItemEntry* e = &items->entries[id];
    const int32_t kind = DetailKind(ItemTypeCategory(e->type));
    // Every row reaching here was counted by the first pass; the bound keeps each record inside
    // its kind's area all the same.
    if (next[kind] + DetailSize(kind) > offsets[kind] + static_cast<size_t>(counts[kind]) * DetailSize(kind)) continue;
    void* detail = block + next[kind];
    next[kind] += DetailSize(kind);
    e->detail = detail;
    e->detailKind = kind;
    if (kind <= 5) {
      ReadItemDetail(static_cast<ItemDetailA*>(detail), t, row, symbols);
    } else if (kind == 6) {
      ReadItemDetail(static_cast<ItemDetailB*>(detail), t, row, symbols);
    } else if (kind == 8) {
      ReadItemDetail(static_cast<ItemDetailC*>(detail), e, t, row, symbols);
    }
    if (IsCollectionItemType(e->type)) {
      if (id < kItemOrdinals) items->ordinals[id] = ordinal;
      ++ordinal;
    }
  }
  for (int32_t i = 0; i < kItemExtraStates; ++i) items->entries[1000 + i].extraState = items->extraStates[i];
  std::memset(items->refs, 0, sizeof items->refs);
  RebuildItemRefTable(items);
  return 1;
}

void RebuildItemRefTable(ItemTable* items) {
  if (!items->entries) return;
  for (int32_t i = 0; i < kItemCount; ++i) items->refs[i] = ItemRef{&items->entries[i], i};
  auto before = [items](const ItemRef& a, const ItemRef& b) { return DisplayBefore(*items, a, b); };
  std::sort(items->refs, items->refs + kItemRefSplit, before);
  std::sort(items->refs + kItemRefSplit, items->refs + kItemCount, before);
}

int32_t ItemStackLimitOfType(int32_t type) {
  switch (type) {
    case 125: case 254: return 1;
    case 126: return 3;
    case 127: case 154: case 158: return 9;
    case 128: return 30;
    case 129: case 144: case 155: case 159: case 160: case 161: case 162: return 99;
    case 164: return 9999;
    default: return 999;
  }
}
