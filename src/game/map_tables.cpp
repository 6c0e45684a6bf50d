#include "game/map_tables.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/maths.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "libmisc/unpack.h"

namespace {

constexpr int64_t kPieceBytes = 1024;
// No game table comes near this; it bounds what a hostile header can ask for.
constexpr int64_t kMaxBodyBytes = 64 << 20;

struct TableFormat {
  const char* file;
  const char* magic;  // three letters and the zero byte
  uint32_t version;
  int32_t headerBytes;
  int32_t recordBytes;
  bool poolRequired;  // a zero pool size rejects the table
  bool keepsPool;     // texts are addressed in the pool
  const char* notFound;
  const char* rejected;
  const uint8_t* textFields;  // byte offsets of pool-text fields in a record
  int32_t textFieldCount;
};

// Offsets 8 and 12 of the map-menu record are name ids of the map-name table, not pool texts.
constexpr uint8_t kMenuTexts[] = {64, 68, 72, 80, 88};
constexpr uint8_t kWarpTexts[] = {48, 52, 56, 60, 64};
constexpr uint8_t kCoopTexts[] = {24, 28, 32};
constexpr uint8_t kLocationTexts[] = {8, 12, 16};
constexpr uint8_t kMarkerTexts[] = {40};
constexpr uint8_t kMissionTexts[] = {4};
constexpr uint8_t kDataSetTexts[] = {24, 28, 32, 36};

#define TEXTS(a) a, static_cast<int32_t>(sizeof a)
constexpr TableFormat kFormats[kMapTableKinds] = {
    {"text/mapmenu.tbb", "MMT", 1024, 24, 92, true, true, "StaticLoadMapMenuTable() : not found %s.\n",
     "StaticLoadMapMenuTable() : [%s] isn't Map Menu Table Binaly.\n", TEXTS(kMenuTexts)},
    {"text/mapopen.tbb", "MOT", 256, 24, 64, false, false, "StaticLoadMapOpenTable() : not found %s.\n",
     "StaticLoadMapOpenTable() : [%s] isn't Map Open Table Binaly.\n", nullptr, 0},
    {"text/mapwarp.tbb", "MWT", 1024, 24, 92, true, true, "StaticLoadWarpTable() : not found %s.\n",
     "StaticLoadWarpTable() : [%s] isn't Map Warp Table Binaly.\n", TEXTS(kWarpTexts)},
    {"text/mapcoop.tbb", "CET", 1024, 24, 36, true, true, "StaticLoadCoopEventTable() : not found %s.\n",
     "StaticLoadCoopEventTable() : [%s] isn't CoopEvent Table Binaly.\n", TEXTS(kCoopTexts)},
    {"text/maplctbl.tbb", "LOC", 256, 24, 20, true, true, "StaticLoadLocationTable() : not found %s.\n",
     "StaticLoadLocationTable() : [%s] isn't Location Table Binaly.\n", TEXTS(kLocationTexts)},
    {"text/mapevent.tbb", "EVM", 1280, 28, 136, true, true, "StaticLoadEventMarkerTable() : not found %s.\n",
     "StaticLoadEventMarkerTable() : [%s] isn't EventMarker Table Binaly.\n", TEXTS(kMarkerTexts)},
    {"text/mapmstbl.tbb", "MST", 256, 24, 12, true, true, "StaticLoadMissionTextTable() : not found %s.\n",
     "StaticLoadMissionTextTable() : [%s] isn't MissionText Table Binaly.\n", TEXTS(kMissionTexts)},
    {"text/mapainfo.tlb", "MAI", 256, 20, 32, false, false, "StaticLoadAreaInfoTable() : not found %s.\n",
     "StaticLoadAreaInfoTable() : [%s] isn't AreaInfo Table Binaly.\n", nullptr, 0},
    {"text/mapset.tbb", "MDS", 512, 24, 40, true, true, "StaticLoadMapDataSetTable() : not found %s.\n",
     "StaticLoadMapDataSetTable() : [%s] isn't MapDataSet Table Binaly.\n", TEXTS(kDataSetTexts)},
};
#undef TEXTS

bool MarkerCarriesOwnId(int32_t type) {
  switch (type) {
    case 4: case 8: case 9: case 10: case 11: case 28: case 32: case 33: case 34: case 35: case 49:
      return true;
    default:
      return type >= 39 && type <= 46;
  }
}

// Every text field lies inside the pool; the pool ends with a zero byte, so each text ends in it.
bool TextsInPool(const TableFormat& format, const uint8_t* records, int64_t count, const uint8_t* pool,
                 uint32_t poolSize) {
  if (format.textFieldCount == 0) return true;
  if (poolSize == 0 || pool[poolSize - 1] != 0) return false;
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* r = records + i * format.recordBytes;
    for (int32_t f = 0; f < format.textFieldCount; ++f)
      if (ReadLeU32(r + format.textFields[f]) >= poolSize) return false;
  }
  return true;
}

// Points each marker at its flag lists and fills its icon copy; false when the lists overrun
// the flag words.
bool FixUpMarkers(uint8_t* records, int64_t count, const int32_t* flags, uint32_t flagCount) {
  auto* markers = reinterpret_cast<EventMarkerRecord*>(records);
  int64_t cursor = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t required = markers[i].requiredCount;
    const int64_t forbidden = markers[i].forbiddenCount;
    if (required < 0 || forbidden < 0 || cursor + required + forbidden > flagCount) return false;
    cursor += required + forbidden;
  }
  cursor = 0;
  for (int64_t i = 0; i < count; ++i) {
    EventMarkerRecord& m = markers[i];
    m.required = flags + cursor;
    cursor += m.requiredCount;
    m.forbidden = flags + cursor;
    cursor += m.forbiddenCount;
    m.index = static_cast<int32_t>(i);
    MapIconEntry& icon = m.icon;
    icon.type = static_cast<int16_t>(m.type & 0xFFFF);
    icon.spare = -1;
    icon.worldX = RoundHalfAway(m.worldX);
    icon.worldY = RoundHalfAway(m.worldY);
    icon.mapId = m.mapId;
    icon.floor = m.floor;
    icon.areaX = m.areaX;
    icon.areaY = m.areaY;
    icon.nameEntry = 0;
    icon.owner = &m;
    icon.iconId = MarkerCarriesOwnId(m.type) ? m.markerId : m.param;
  }
  return true;
}

void EmptyTable(MapTable* table) {
  MemFree(table->records);
  *table = MapTable{};
}

void LoadTable(MapTableKind kind) {
  MapTable& table = GetMapTable(kind);
  if (table.refs > 0) {
    ++table.refs;
    return;
  }
  const TableFormat& format = kFormats[static_cast<int32_t>(kind)];
  const char* path = DataPath(GetPathState(), format.file);
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpen(&file, path, "rb")) {
    // The game cannot do without any of them (warps, area names, the map menu...): the line
    // names the file and the run counts it.
    ErrorLog(format.notFound, format.file);
    CountRefusedFile(path);
    return;
  }
  uint8_t head[28] = {};
  const bool marker = kind == MapTableKind::kEventMarker;
  const bool areaInfo = kind == MapTableKind::kAreaInfo;
  bool ok = FileRead(&file, head, 1, format.headerBytes) == format.headerBytes && std::memcmp(head, format.magic, 4) == 0 &&
            ReadLeU32(head + 4) == format.version;
  const uint32_t count = ReadLeU32(head + 16);
  const uint32_t flagWords = marker ? ReadLeU32(head + 20) : 0;
  const uint32_t poolSize = areaInfo ? 0 : ReadLeU32(head + (marker ? 24 : 20));
  ok = ok && count != 0 && (!format.poolRequired || poolSize != 0);
  const int64_t recordBytes = static_cast<int64_t>(count) * format.recordBytes;
  const int64_t flagBytes = static_cast<int64_t>(flagWords) * 4;
  const int64_t body = recordBytes + flagBytes + poolSize;
  // Each packed piece takes at least four bytes of the file.
  const int64_t pieces = (body + kPieceBytes - 1) / kPieceBytes;
  const int64_t left = FileLength(&file) - FileTell(&file);
  ok = ok && count <= INT32_MAX && body <= kMaxBodyBytes && pieces * 4 <= left;
  uint8_t* block = ok ? static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(body))) : nullptr;
  for (int64_t at = 0; block && ok && at < body; at += kPieceBytes) {
    const int64_t n = body - at < kPieceBytes ? body - at : kPieceBytes;
    ok = ExecUnpack(&file, block + at, n) == n;
  }
  FileClose(&file);
  const uint8_t* pool = block ? block + recordBytes + flagBytes : nullptr;
  ok = ok && block && TextsInPool(format, block, count, pool, poolSize);
  if (ok && marker)
    ok = FixUpMarkers(block, count, reinterpret_cast<const int32_t*>(block + recordBytes), flagWords);
  if (!ok) {
    // A table that is there and refused fails the run, as one that is absent does.
    ErrorLog(format.rejected, format.file);
    CountRefusedFile(DataPath(GetPathState(), format.file));
    MemFree(block);
    return;
  }
  table.refs = 1;
  table.count = static_cast<int32_t>(count);
  table.records = block;
  table.pool = format.keepsPool ? reinterpret_cast<const char*>(pool) : nullptr;
  table.poolSize = format.keepsPool ? poolSize : 0;
  table.flagWords = marker ? reinterpret_cast<const int32_t*>(block + recordBytes) : nullptr;
  table.flagWordCount = flagWords;
}

template <typename Record>
const Record* View(MapTableKind kind, int32_t* count) {
  const MapTable& table = GetMapTable(kind);
  if (count) *count = table.records ? table.count : 0;
  return static_cast<const Record*>(table.records);
}

}  // namespace

void StaticLoadMapTable(MapTableKind kind) { LoadTable(kind); }
void StaticLoadMapMenuTable() { LoadTable(MapTableKind::kMenu); }
void StaticLoadMapOpenTable() { LoadTable(MapTableKind::kOpen); }
void StaticLoadWarpTable() { LoadTable(MapTableKind::kWarp); }
void StaticLoadCoopEventTable() { LoadTable(MapTableKind::kCoop); }
void StaticLoadLocationTable() { LoadTable(MapTableKind::kLocation); }
void StaticLoadEventMarkerTable() { LoadTable(MapTableKind::kEventMarker); }
void StaticLoadMissionTextTable() { LoadTable(MapTableKind::kMission); }
void StaticLoadAreaInfoTable() { LoadTable(MapTableKind::kAreaInfo); }
void StaticLoadMapDataSetTable() { LoadTable(MapTableKind::kDataSet); }

void ReleaseMapTable(MapTableKind kind) {
  MapTable& table = GetMapTable(kind);
  if (table.refs < 2)
    EmptyTable(&table);
  else
    --table.refs;
}

const char* MapTableText(const MapTable& table, uint32_t offset) {
  if (!table.pool || offset >= table.poolSize) return "";
  return table.pool + offset;
}

const MapMenuRecord* MapMenuRecords(int32_t* count) { return View<MapMenuRecord>(MapTableKind::kMenu, count); }
const MapOpenRecord* MapOpenRecords(int32_t* count) { return View<MapOpenRecord>(MapTableKind::kOpen, count); }
const WarpRecord* WarpRecords(int32_t* count) { return View<WarpRecord>(MapTableKind::kWarp, count); }
const CoopEventRecord* CoopEventRecords(int32_t* count) { return View<CoopEventRecord>(MapTableKind::kCoop, count); }
const LocationRecord* LocationRecords(int32_t* count) {
  return View<LocationRecord>(MapTableKind::kLocation, count);
}
const EventMarkerRecord* EventMarkerRecords(int32_t* count) {
  return View<EventMarkerRecord>(MapTableKind::kEventMarker, count);
}
const MissionTextRecord* MissionTextRecords(int32_t* count) {
  return View<MissionTextRecord>(MapTableKind::kMission, count);
}
const AreaInfoRecord* AreaInfoRecords(int32_t* count) { return View<AreaInfoRecord>(MapTableKind::kAreaInfo, count); }
const MapDataSetRecord* MapDataSetRecords(int32_t* count) {
  return View<MapDataSetRecord>(MapTableKind::kDataSet, count);
}
