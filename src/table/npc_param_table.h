// The supporting NPCs' parameter table ("text/npcparam.csv"): per NPC its name, the game flag
// that holds its level (0-3) and, for three groups of four levels, a text, a value, two numbers
// and a second text. Texts are offsets into the table's string pool (0: the empty text).
#pragma once
#include <cstdint>

#include "table/table_file.h"

constexpr int32_t kNpcParamColumns = 66;
constexpr int32_t kNpcParamGroups = 3;
constexpr int32_t kNpcParamLevels = 4;
constexpr int32_t kNpcParamEntries = kNpcParamGroups * kNpcParamLevels;  // entry = group x 4 + level

struct NpcParamRow {
  int32_t id;
  int32_t name;
  int32_t levelFlag;  // the game flag holding the level
  int32_t groupWords[kNpcParamGroups];
  int32_t texts[kNpcParamEntries];
  int32_t values[kNpcParamEntries];
  int32_t numbers[kNpcParamEntries][2];
  int32_t secondTexts[kNpcParamEntries];
};

struct NpcParamTable {
  NpcParamRow* rows = nullptr;  // rows and pool in one block
  const char* pool = nullptr;
  uint32_t poolSize = 0;
  int32_t count = 0;
};

// Fills the table from its compiled twin; a missing file leaves it empty. Old rows are freed first.
void LoadNpcParamTable(NpcParamTable* table, const TableLoadContext& context, const char* name);
void NpcParamTableFree(NpcParamTable* table);
// The row of an NPC id; null for none.
const NpcParamRow* FindNpcParam(const NpcParamTable* table, int32_t id);
// The text of a pool offset ("" for 0, for an offset outside the pool and without a table).
const char* NpcParamText(const NpcParamTable* table, int32_t offset);
// The level held in the row's flag, clamped to 0-3; a flag number outside 0-19999 reads level 0.
int32_t NpcParamLevel(const NpcParamRow* row, const int32_t* gameFlags);
// The entry index of a group and a level (clamped to 0-3).
int32_t NpcParamEntry(int32_t group, int32_t level);
