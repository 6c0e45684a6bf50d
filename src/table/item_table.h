// The item table: every item's texts, kind, values, flags and a detail record laid out by its
// category, loaded once from "text/item.csv" (its compiled twin) and kept for the run; beside it
// the display-order reference table and the collection ordinals.
#pragma once
#include <cstdint>

#include "libmisc/csvtable.h"
#include "table/item_count.h"

class ScrOperatorBase;
class TableSymbolText;

constexpr int32_t kItemExtraStates = 100;     // ids 1000-1099
constexpr int32_t kItemOrdinals = 1000;
constexpr int32_t kItemRefSplit = 1100;       // ids from here sort on their own

struct ItemEntry {
  const char* name;
  const char* text2;
  const char* text3;
  const char* code;   // column 13 when exactly 5 characters, else null
  int32_t* extraState;
  int32_t id;
  int32_t value4;
  int32_t value5;
  uint8_t type;
  uint8_t eventFlag;
  int32_t value7;
  int32_t value9;
  int32_t sortValue;
  uint32_t flags;     // bit 0 col 10, bit 1 col 11, bit 2 a code, bit 3 col 12
  int32_t value14;
  int32_t detailKind; // 1-8
  void* detail;
};

struct ItemDetailA {
  int32_t values[14];
};
struct ItemDetailB {
  int32_t values[4];
};
struct ItemDetailC {
  const char* eventName;
  int32_t values[12];
};

struct ItemRef {
  ItemEntry* entry;
  int32_t id;
};

struct ItemTable {
  ItemEntry* entries;  // null until loaded, or when the table is missing
  void* block;
  CsvTextReader cells; // the entries' texts point into it
  int32_t extraStates[kItemExtraStates][4];
  int32_t ordinals[kItemOrdinals];
  ItemRef refs[kItemCount];
  // The inventory list table's group of a type (999 when none); null: 999 for every type.
  int32_t (*groupOfType)(int32_t type);
};

// Types to their one category bit (1, 2, 4, 8, 16, 32, 64, 128, 256, 2048, 0x2000, 0x4000, 0x8000;
// 1024 for every other code).
uint32_t ItemTypeCategory(int32_t type);
bool IsCollectionItemType(int32_t type);
// The highest bag count of a type code.
int32_t ItemStackLimitOfType(int32_t type);

// 1 on success; 0 when the table cannot be opened (entries stay null).
int32_t LoadItemTable(ItemTable* items, ScrOperatorBase* scripts);
void FreeItemTable(ItemTable* items);
// The row's id, or -1 for a skipped row (comment, empty cell 0, id outside 0-1115).
int32_t ReadItemRow(const CsvTextReader* table, int32_t row, ItemEntry* entries, const TableSymbolText& symbols);
// The detail readers by layout: record A (detail kinds 1-5), B and C.
void ReadItemDetail(ItemDetailA* detail, const CsvTextReader* table, int32_t row, const TableSymbolText& symbols);
void ReadItemDetail(ItemDetailB* detail, const CsvTextReader* table, int32_t row, const TableSymbolText& symbols);
void ReadItemDetail(ItemDetailC* detail, ItemEntry* entry, const CsvTextReader* table, int32_t row,
                    const TableSymbolText& symbols);
void RebuildItemRefTable(ItemTable* items);
