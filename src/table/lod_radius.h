// The LOD radius table ("text/lodradius.csv"): per map model name a radius and a LOD value, read
// once when the game context starts. The instanced map objects derive their level-of-detail
// distances from it.
#pragma once
#include <cstdint>

#include "table/table_file.h"

struct LodRadiusRow {
  int32_t name;  // offset of the normalised model name in the pool
  float radius;
  int32_t lodValue;
};

struct LodRadiusTable {
  char* pool = nullptr;
  LodRadiusRow* rows = nullptr;  // rows and pool in one block, the pool right behind the rows
  int32_t count = 0;
};

// Fills a cleared table; a missing or unreadable table leaves it empty (every look-up fails).
void LoadLodRadiusTable(LodRadiusTable* table, const TableLoadContext& context);
void LodRadiusTableFree(LodRadiusTable* table);
// Cuts name in place at its first '.', then drops a trailing "_lv<digit>" from a name longer
// than 4 characters.
void NormaliseLodModelName(char* name);
// The first row whose stored name equals name exactly (case-sensitive); null for none.
const LodRadiusRow* FindLodRadius(const LodRadiusTable* table, const char* name);
