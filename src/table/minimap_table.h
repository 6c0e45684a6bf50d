// The minimap table ("text/minimap.csv"): per map its scale, rotation, tint flag and the names
// of its areas.
#pragma once
#include <cstdint>

#include "table/table_file.h"

// Area names the map-icon drawing reads: texts[2 + i] (columns 9 onward) for i < textCount.
constexpr int32_t kMinimapAreaNames = 15;

struct MinimapEntry {
  const char* text6;  // column 6
  int32_t mapId;
  int32_t number;
  float invScale;  // 1 / scale; 1.0 for a scale below 0.0001
  float rotation;  // radians
  int32_t textCount;  // 0 to kMinimapAreaNames
  int32_t flag;
  const char* texts[17];  // columns 7 to 23
};

struct MinimapTable {
  MinimapEntry* entries;  // one allocation: the entries, then their texts
  int32_t count;
};

// path: the full path of "text/minimap.csv"; its ".tbb" twin is read. Frees the old entries
// first; a missing table stays empty.
void LoadMinimapTable(MinimapTable* table, const TableLoadContext& context, const char* path);
void MinimapTableFree(MinimapTable* table);
// 1.0 outside the table.
float MinimapInvScale(const MinimapTable* table, int32_t index);
// False outside the table.
bool MinimapEntryFlag(const MinimapTable* table, int32_t index);
