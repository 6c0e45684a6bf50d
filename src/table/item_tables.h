// The map, item and inventory tables loaded with the game record: map names, item points, map
// 3D objects, inventory groups, lens flares and item-mixing recipes. Each reads the compiled
// twin of its ".csv" name; symbols come from "script/inccc.scp" or "script/inccc3.scp".
#pragma once
#include <cstdint>

#include "libmisc/csvtable.h"

class CNode;
class CTexMgr;
class ScrOperatorBase;

struct MapNameEntry {
  int32_t mapId;
  int32_t number;  // -1 when the cell is empty
  const char* texts[3];  // columns 1, 2 and 4, into the kept table
};
struct MapNameTable {
  CsvTextReader reader;
  MapNameEntry* entries;
  int32_t count;
};

struct ItemPointEntry {
  uint32_t value;
  float amount;
  int16_t item1;
  int16_t item2;
  int16_t item3;
  int8_t byte2;
  int8_t byte3;
  int8_t flag2;
  int8_t flag3;
};
struct ItemPointTable {
  ItemPointEntry* entries;
  int32_t count;  // max(17, data rows)
};

struct Map3dConEntry {
  int32_t id;
  CNode* model;
  float values[5];
  int32_t number;
};
struct Map3dConTable {
  Map3dConEntry* entries;
  int32_t count;
};

struct InvEntry {
  char name[32];
  int32_t* values;
  int32_t valueCount;
  uint8_t flag;
  int16_t first;
  int16_t second;
};
struct InvTable {
  InvEntry* entries;
  int32_t count;
  int32_t* valueBlock;  // every entry's values
  int32_t* joined;      // the values of the entries whose first number is 0 to 4
  int32_t joinedCount;
};

struct LensFlareEntry {
  float size;
  int32_t texture;
  int32_t number;
  uint8_t flag;
  float value;
  uint32_t colour;  // 0xFFRRGGBB
};
struct LensFlareTable {
  LensFlareEntry* entries;
  int32_t count;
};

struct MixItemEntry {
  int32_t items[4];
  int32_t amounts[4];
  int32_t cost;
  int32_t number;
};
static_assert(sizeof(MixItemEntry) == 40);
struct MixItemTable {
  MixItemEntry* entries;
  int32_t count;
};

// Each returns 1, or 0 when the table cannot be opened (the table then stays empty). root is
// the data folder model and texture names are relative to.
int32_t LoadMapNameTable(MapNameTable* table, ScrOperatorBase* scripts);
int32_t LoadItemPointTable(ItemPointTable* table, ScrOperatorBase* scripts);
int32_t LoadMap3dConTable(Map3dConTable* table, ScrOperatorBase* scripts, const char* root);
int32_t LoadInvTable(InvTable* table, ScrOperatorBase* scripts);
int32_t LoadLensFlareTable(LensFlareTable* table, CTexMgr* textures, const char* root);
int32_t LoadMixItemTable(MixItemTable* table, ScrOperatorBase* scripts);

void FreeMapNameTable(MapNameTable* table);
void FreeItemPointTable(ItemPointTable* table);
void FreeMap3dConTable(Map3dConTable* table);
void FreeInvTable(InvTable* table);
void FreeLensFlareTable(LensFlareTable* table, CTexMgr* textures);
void FreeMixItemTable(MixItemTable* table);
