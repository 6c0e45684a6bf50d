// The NPC argument tables ("text/npcargtable.csv" and its numbered companions _01.._99): for
// every map the people, monsters, objects and chests the map object set places, with their flag
// conditions, positions and set-up texts, read once into one block.
#pragma once
#include <cstdint>

#include "fieldobj/map_obj_set.h"
#include "table/table_file.h"

constexpr int32_t kNpcArgFiles = 100;

// The ARGTYPE word's type: "NPC" 2, "MONS" 4, "OBJ" 8, "TBOX" 16; anything else is logged and 4.
int32_t NpcArgTypeFromName(const char* text);
// Fills the set's block, records and count from every table file present (the base file, then
// _01 on until the first missing one). Old records are freed first.
void LoadNpcArgTables(MapObjSet* set, const TableLoadContext& context);
// The flag numbers of a list cell (one item per line), appended to out (at most max); symbols
// resolve through symbols. A number outside 1-19999 is logged and stored as 0 (never matches).
int32_t ReadNpcArgFlagList(const char* cell, const TableSymbolText& symbols, int32_t* out, int32_t max);
