// Map ranges ("text/maprange.csv"), sub-areas ("text/mapssubainfo.csv") and seal regions
// ("text/mapmmsr.dat"): the map rectangles behind page sizes and the exploration grid, the
// sub-areas with the flags of their completion, and the masks whose explored share the map
// shows. The seal-region masks and the exploration bits are only ever read within their arrays.
#pragma once
#include <cstdint>

struct MapRangeRecord {
  int32_t mapId;
  int32_t minX, minY, minZ;
  int32_t maxX, maxY, maxZ;
};
static_assert(sizeof(MapRangeRecord) == 28, "seven integers");

struct MapRangeTable {
  int32_t refs;
  int32_t count;
  MapRangeRecord* records;
};

struct SubAreaRecord {
  int32_t mapId;
  int32_t subAreaId;
  const char* nodeName;
  int32_t countA;
  int32_t countB;
  const int32_t* listA;  // null when count A is 0 or less
  const int32_t* listB;
};

struct SubAreaTable {
  int32_t refs;
  int32_t count;
  SubAreaRecord* records;  // one block: records, lists, texts
};

struct SealRegion {
  int32_t mapId;
  int32_t words[3];
  int32_t maskWidth;      // bytes per mask row
  int32_t maskHeight;     // mask rows per floor
  int32_t blockTotal;
  int32_t explored;
  int32_t maskOffset;
  uint8_t dirty;
};

struct SealRegionData {
  int32_t count;
  SealRegion* regions;
  const uint8_t* maskPool;
  uint32_t maskSize;
  void* block;
};

MapRangeTable& GetMapRangeTable();
SubAreaTable& GetSubAreaTable();
SealRegionData& GetSealRegionData();

void LoadMapRangeTable();
void ReleaseMapRangeTable();
// The first record of the map; without one 0, 0, 0, 100, 100, 100.
void GetMapRange(int32_t mapId, int32_t* minX, int32_t* minY, int32_t* minZ, int32_t* maxX, int32_t* maxY,
                 int32_t* maxZ);

void LoadSubAreaInfoTable();
void ReleaseSubAreaInfoTable();

// Frees any previous data, then reads the file.
void LoadSealRegionData();
void FreeSealRegionData();
bool IsSealRegionVisited(int32_t mapId);
float GetSealRegionRatio(int32_t mapId);
void RecountSealRegion(int32_t mapId);
bool IsSealRegionDirty(int32_t mapId, int32_t start);

// Clears every exploration bit of every floor of the map.
void ClearMapExploration(int32_t mapId);
// Marks the map's first region changed, so that the next recount counts it again.
void MarkSealRegionChanged(int32_t mapId);
