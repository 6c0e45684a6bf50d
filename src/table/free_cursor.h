// The free-cursor event boxes of "text/freecursor_evbox.csv": named groups ("[NAME]" rows) of
// boxes, each with four texts and value/text pairs. The table stays loaded: every text points
// into its cells.
#pragma once
#include <cstdint>

#include "libmisc/csvtable.h"
#include "table/table_file.h"

struct FreeCursorPair {
  int32_t value;
  const char* text;
};

struct FreeCursorBox {
  const char* texts[4];  // columns 0 to 3
  FreeCursorPair* pairs;
  int32_t pairCount;
};

struct FreeCursorGroup {
  const char* text;  // the group's "[NAME]" cell; the name is text + 1, nameLength bytes
  int32_t nameLength;
  FreeCursorBox* boxes;
  int32_t boxCount;
};

struct FreeCursorTable {
  FreeCursorGroup* groups;
  uint32_t groupCount;
  CsvTextReader table;
  void* block;  // all pairs, then all boxes, then all groups
};

// Frees what the table held, then reads it; a missing table stays empty.
void LoadFreeCursorBoxes(FreeCursorTable* table, const TableLoadContext& context);
void FreeCursorTableFree(FreeCursorTable* table);
// The first group whose name is exactly name (case-sensitive), or null.
const FreeCursorGroup* FindFreeCursorGroup(const FreeCursorTable* table, const char* name);
