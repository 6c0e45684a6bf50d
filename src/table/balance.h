// The game-wide balance table: a fixed list of named rows of numbers (each cell keeps its text)
// read once at boot from "text/balance.csv" (its compiled twin) and read-only afterwards. The
// rows, their order and their column counts come from balance_rows.def; the file supplies only
// the values, so a row missing from the file reads as absent (0 and "").
#pragma once
#include <cstdint>

#include "libmisc/csvtable.h"

enum class BalanceRowId : int32_t {
#define BALANCE_ROW(key, columns) key,
#include "table/balance_rows.def"
#undef BALANCE_ROW
};

constexpr int32_t kBalanceRowCount = 455;
constexpr int32_t kBalanceColumnTotal = 1358;

struct BalanceRowDescriptor {
  uint32_t hash;  // BalanceKeyHash of the key
  const char* key;
  int32_t row;
  int32_t columns;
};

struct BalanceRowHeader {
  int32_t columns;  // 0 until a line of the file fills the row
  float* values;
  const char** texts;
};

struct BalanceTable {
  BalanceRowHeader* block;  // row headers, then the values, then the texts: one allocation
  CsvTextReader reader;     // the parsed file; the texts point into it
};

// The descriptor list, in row order, hashes included.
const BalanceRowDescriptor* BalanceDescriptors();
int32_t BalanceColumnCount(BalanceRowId row);
uint32_t BalanceKeyHash(const char* key);
// The row of a key, -1 for none.
int32_t FindBalanceRow(const char* key);

// Reads "text/balance.csv" into the table (freeing what it held). Symbols resolve against the
// table area's define set ("script/inccc.scp"); without one, cells are C-locale decimals.
// Always true: a missing file gives a table where every row is absent.
bool LoadBalanceTable(BalanceTable* table);
void ParseBalanceRows(BalanceTable* table, int32_t defineKey);
void FreeBalanceTable(BalanceTable* table);

// 0 / "" for no table, a row outside 0..454, or a column outside the row's filled columns.
float GetBalanceValue(const BalanceTable* table, int32_t row, int32_t column);
// Rounded half away from zero.
int32_t GetBalanceInt(const BalanceTable* table, int32_t row, int32_t column);
const char* GetBalanceText(const BalanceTable* table, int32_t row, int32_t column);

// The table the boot published (null before it, or after it was freed); the two-argument
// readers go through it.
void PublishBalanceTable(BalanceTable* table);
BalanceTable* GetBalanceTable();
float GetBalanceValue(int32_t row, int32_t column);
int32_t GetBalanceInt(int32_t row, int32_t column);
const char* GetBalanceText(int32_t row, int32_t column);
inline float GetBalanceValue(BalanceRowId row, int32_t column) {
  return GetBalanceValue(static_cast<int32_t>(row), column);
}
inline int32_t GetBalanceInt(BalanceRowId row, int32_t column) {
  return GetBalanceInt(static_cast<int32_t>(row), column);
}
inline const char* GetBalanceText(BalanceRowId row, int32_t column) {
  return GetBalanceText(static_cast<int32_t>(row), column);
}
