// The status table: one record per character kind that the game spawns from parameters, read
// from "text/status.csv" (its compiled twin). Its columns are found by name: the header row's
// cells are matched against literal texts, so the header words are data, not code.
#pragma once
#include <cstdint>

#include "table/table_file.h"

// Field numbers in the comments are the record's field order; the spawner gives most of them
// their meaning.
struct StatusEntry {
  int32_t typeId;          // 1: the character type id (symbol or number)
  float stats[38];         // 2-39: decimal
  int32_t counts[3];       // 40-42: decimal integer
  int32_t symbols43[2];    // 43-44
  float symbolFloat45;     // 45: symbol or number, as a float
  float stats46[4];        // 46-49: decimal
  int16_t shorts50[2];     // 50-51: decimal integer
  int32_t symbols52[6];    // 52-57
  int16_t symbols58[8];    // 58-65
  char name[32];           // 66: the first field's cell as text
  char displayName[64];    // 67
  char text68[64];         // 68
  int32_t symbol69;        // 69
  int8_t bytes70[2];       // 70-71: decimal integer
  int8_t symbols72[2];     // 72-73
  int8_t byte74;           // 74: decimal integer
  int32_t symbols75[6];    // 75-80
  char paramName[64];      // 81: base name of the parameter files; empty: the looked-up name
  int32_t count82;         // 82: decimal integer
};

struct StatusTable {
  StatusEntry* entries;  // one zero-filled allocation
  int32_t count;
};

// The literal text numbers the header cells are matched with, in binding order.
constexpr int32_t kStatusHeaderCount = 81;

// 1 when loaded; 0, with an empty table, when the table cannot be opened. The old records are
// freed first.
int32_t LoadStatusTable(StatusTable* table, const TableLoadContext& context);
void StatusTableFree(StatusTable* table);
// The first record whose name equals name with A-Z folded to lower case; null for none.
const StatusEntry* FindStatusEntry(const StatusTable* table, const char* name);
