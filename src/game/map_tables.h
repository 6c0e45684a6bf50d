// The nine binary map tables: map pages, world-map reveal regions, warp points, cooperation
// events, locations, event markers with their flag conditions, objective texts, per-map totals
// and per-map-set data. Each is process-wide and reference-counted: a second load only counts
// up, and the last release frees it. The files are outside input: every count, size and text
// offset is checked against the unpacked block, and a bad table stays empty.
#pragma once
#include <cstddef>
#include <cstdint>

// The 48-byte icon record the scene keeps 2000 of; event markers embed one each.
struct MapIconEntry {
  int16_t type;        // 1..57; 0 or negative: empty
  int16_t spare;       // -1 in marker copies
  int32_t worldX;
  int32_t worldY;
  int32_t mapId;
  int32_t floor;
  float areaX;
  float areaY;
  int32_t pin;
  int32_t nameEntry;   // 0 in marker copies
  int32_t iconId;
  void* owner;         // the event-marker record of a marker copy
};
static_assert(sizeof(MapIconEntry) == 48 && offsetof(MapIconEntry, owner) == 40, "48-byte icon records");

// Text fields are byte offsets into the table's pool; MapTableText turns them into texts.
struct MapMenuRecord {
  int32_t mapId;
  int32_t floor;
  uint32_t name;       // kept as stored: the map-name readers take these two as name ids
  uint32_t altName;
  int32_t altNameFlag;
  int32_t masking;
  float uv[4];
  uint8_t unread40[8];
  int32_t warpGroup;
  float cursorX;
  float cursorY;
  float scale;
  uint32_t nodeName;
  uint32_t warpPicture;
  uint32_t picture;
  int32_t picture2Flag;
  uint32_t picture2;
  int32_t picture3Flag;
  uint32_t picture3;
};
static_assert(sizeof(MapMenuRecord) == 92, "");

struct MapOpenRecord {
  int32_t revealId;
  int32_t mapId;
  float centreX, centreY;
  float worldX, worldY;
  float diamondRadius;
  float circleRadiusSq;
  float outer[4];
  float inner[4];
};
static_assert(sizeof(MapOpenRecord) == 64, "");

struct WarpRecord {
  int32_t warpId;
  float worldX;
  float worldY;
  int32_t mapId;
  int32_t unread16;
  int32_t request[3];
  int32_t kind;
  int32_t warpGroup;
  int32_t requestValue;
  int32_t altNameFlag;
  uint32_t name;
  uint32_t altName;
  uint32_t destination;
  uint32_t picture;
  uint32_t description;
  int32_t unlockFlag;
  uint8_t unread72[20];
};
static_assert(sizeof(WarpRecord) == 92, "");

struct CoopEventRecord {
  int32_t id;
  int32_t people;
  int32_t unread8;
  float worldX, worldY;
  int32_t unread20;
  uint32_t name;
  uint32_t description;
  uint32_t picture;
};
static_assert(sizeof(CoopEventRecord) == 36, "");

struct LocationRecord {
  int32_t id;
  int32_t warpId;
  uint32_t name;
  uint32_t description;
  uint32_t picture;
};
static_assert(sizeof(LocationRecord) == 20, "");

struct EventMarkerRecord {
  int32_t markerId;
  int32_t index;             // set at load
  const int32_t* required;   // set at load: into the flag words
  int32_t requiredCount;
  int32_t unread20;
  const int32_t* forbidden;  // set at load
  int32_t forbiddenCount;
  int32_t type;
  uint32_t name;
  int32_t param;
  float areaX, areaY;
  int32_t unread56;
  float worldX, worldY;
  int32_t unread68;
  int32_t mapId;
  int32_t floor;             // -1: every floor
  uint8_t hidden;
  uint8_t onAreaMap;
  uint8_t onWorldMap;
  uint8_t unread83[5];
  MapIconEntry icon;         // filled at load
};
static_assert(sizeof(EventMarkerRecord) == 136 && offsetof(EventMarkerRecord, required) == 8 &&
                  offsetof(EventMarkerRecord, forbidden) == 24 && offsetof(EventMarkerRecord, icon) == 88,
              "136-byte marker records");

struct MissionTextRecord {
  int32_t missionId;
  uint32_t text;
  int32_t iconKind;
};
static_assert(sizeof(MissionTextRecord) == 12, "");

struct AreaInfoRecord {
  int32_t mapId;
  int32_t unread4[2];
  int32_t firstTotal;
  int32_t unread16;
  int32_t secondTotal;
  int32_t unread24[2];
};
static_assert(sizeof(AreaInfoRecord) == 32, "");

struct MapDataSetRecord {
  int32_t setId;
  int32_t filterMode;
  int32_t region[4];
  uint32_t picture;
  uint32_t worldTexture;
  uint32_t picture2;
  uint32_t worldModel;
};
static_assert(sizeof(MapDataSetRecord) == 40, "");

enum class MapTableKind : int32_t {
  kMenu,
  kOpen,
  kWarp,
  kCoop,
  kLocation,
  kEventMarker,
  kMission,
  kAreaInfo,
  kDataSet,
};
constexpr int32_t kMapTableKinds = 9;

// One loaded table. The block holds the records, the flag words (event markers) and the pool.
struct MapTable {
  int32_t refs;
  int32_t count;
  void* records;
  const char* pool;       // null for the area-info and map-open tables
  uint32_t poolSize;
  const int32_t* flagWords;
  uint32_t flagWordCount;
};

struct MapTableSet {
  MapTable tables[kMapTableKinds];
};

MapTable& GetMapTable(MapTableKind kind);

// Loads (or counts up) one table from its file under the data folder.
void StaticLoadMapTable(MapTableKind kind);
void StaticLoadMapMenuTable();
void StaticLoadMapOpenTable();
void StaticLoadWarpTable();
void StaticLoadCoopEventTable();
void StaticLoadLocationTable();
void StaticLoadEventMarkerTable();
void StaticLoadMissionTextTable();
void StaticLoadAreaInfoTable();
void StaticLoadMapDataSetTable();
// Counts down; the last reference frees the block and empties the table.
void ReleaseMapTable(MapTableKind kind);

// The pool text at offset; "" for a table without pool. Offsets were checked at load.
const char* MapTableText(const MapTable& table, uint32_t offset);

// Typed views; null when the table is empty.
const MapMenuRecord* MapMenuRecords(int32_t* count);
const MapOpenRecord* MapOpenRecords(int32_t* count);
const WarpRecord* WarpRecords(int32_t* count);
const CoopEventRecord* CoopEventRecords(int32_t* count);
const LocationRecord* LocationRecords(int32_t* count);
const EventMarkerRecord* EventMarkerRecords(int32_t* count);
const MissionTextRecord* MissionTextRecords(int32_t* count);
const AreaInfoRecord* AreaInfoRecords(int32_t* count);
const MapDataSetRecord* MapDataSetRecords(int32_t* count);
