// What the map tables and the shared map rules read of parts of the game that are built later:
// the game flags, the map list, the scene's exploration bits, balance rows and the icon sheets.
// Each is a pointer or hook bound by its owner when it starts (the scene,
// the balance table, the root record); with nothing bound the reads answer the empty value.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CTexMgr;

struct MapListInfo {
  int32_t floorCount;
  int32_t floorStride;
};

// One balance row: its value count and values.
struct BalanceRow {
  int32_t count;
  const float* values;
};

struct MapServices {
  int32_t* flags = nullptr;            // the game record's 20000 flags
  // The map list: false when the map id has no entry.
  bool (*mapList)(int32_t mapId, MapListInfo* out) = nullptr;
  uint8_t* exploreBits = nullptr;      // the scene's exploration bit array
  int64_t exploreBytes = 0;
  // Icon sheets of the root record and the texture manager that sizes them.
  CTexMgr* textures = nullptr;
  int32_t systemIconSheets[2] = {-1, -1};
  int32_t itemIconSheets[2] = {-1, -1};
  int32_t statusIconSheet = -1;
};

MapServices& GetMapServices();

// Flag n of the bound flags; 0 outside 0..19999 or with no flags bound.
int32_t MapFlag(int32_t n);
bool MapListLookup(int32_t mapId, MapListInfo* out);
BalanceRow GetBalanceRow(int32_t row);
