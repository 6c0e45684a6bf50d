#include "game/map_regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/map_services.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/maths.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "libmisc/format.h"
#include "table/table_file.h"

namespace {

constexpr uint32_t kSealMagic = 0x52534D4Du;    // "MMSR"
constexpr uint32_t kSealVersion = 0x00010000u;
constexpr uint32_t kSealEnd = 0x00464F45u;      // "EOF" and a zero byte
constexpr int64_t kSubAreaMaxBytes = 64 << 20;

bool SubAreaRow(const CsvTextReader* t, int32_t row) {
  const char* first = TableCell(t, row, 0);
  return first[0] != '\0' && !(first[0] == '/' && first[1] == '/');
}

bool IsListSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Up to count integers of a cell separated by blanks and line ends.
void ParseFlagList(const char* text, int32_t* out, int32_t count) {
  int32_t n = 0;
  const char* p = text;
  while (n < count) {
    while (IsListSeparator(*p)) ++p;
    if (!*p) break;
    out[n++] = TableDecimalInt(p);
    while (*p && !IsListSeparator(*p)) ++p;
  }
}

SealRegion* FirstRegion(int32_t mapId, int32_t start) {
  SealRegionData& data = GetSealRegionData();
  for (int32_t i = std::max(start, 0); i < data.count; ++i)
    if (data.regions[i].mapId == mapId) return &data.regions[i];
  return nullptr;
}

// The snapped range of a map: x0, y0 and the width and height in world units (multiples of 25).
void SnappedRange(int32_t mapId, double* width, double* height) {
  LoadMapRangeTable();
  int32_t minX, minY, minZ, maxX, maxY, maxZ;
  GetMapRange(mapId, &minX, &minY, &minZ, &maxX, &maxY, &maxZ);
  ReleaseMapRangeTable();
  const double x0 = std::floor(minX / 25.0) * 25.0;
  const double y0 = std::floor(minY / 25.0) * 25.0;
  *width = std::max(0.0, std::floor((maxX - x0) / 25.0 + 0.9999) * 25.0);
  *height = std::max(0.0, std::floor((maxY - y0) / 25.0 + 0.9999) * 25.0);
}

int32_t CountExplored(const SealRegion& region) {
  const SealRegionData& data = GetSealRegionData();
  const MapServices& services = GetMapServices();
  MapListInfo map;
  MapListLookup(region.mapId, &map);
  double width, height;
  SnappedRange(region.mapId, &width, &height);
  const int64_t rowBits = (RoundHalfAway64(width * 0.16) + 7) / 8 * 8;
  const int64_t rows = RoundHalfAway64(height * 0.16);
  const int64_t maskWidth = region.maskWidth;
  const int64_t maskHeight = region.maskHeight;
  const int64_t floorMask = maskWidth * maskHeight;
  const int64_t bitLimit = services.exploreBits ? services.exploreBytes * 8 : 0;
  int32_t explored = 0;
  if (floorMask <= 0) return 0;
  for (int64_t f = 0; f < map.floorCount; ++f) {
    // A floor whose mask rows lie beyond the pool is not read.
    if (region.maskOffset + floorMask * (f + 1) > static_cast<int64_t>(data.maskSize)) break;
    const int64_t start = (static_cast<int64_t>(region.mapId) + f * map.floorStride) * 1024 + 256;
    if (start < 0) continue;
    for (int64_t y = 0; y < std::min(rows, 4 * maskHeight); y += 4) {
      const uint8_t* maskRow = data.maskPool + region.maskOffset + maskWidth * (maskHeight * (f + 1) - 1 - y / 4);
      for (int64_t x = 0; x < std::min(rowBits, 32 * maskWidth); x += 4) {
        const int64_t block = x / 4;
        if (!(maskRow[block / 8] & (1u << (block % 8)))) continue;
        const uint8_t nibble = block % 2 == 0 ? 0x0F : 0xF0;
        for (int64_t k = 0; k < 4; ++k) {
          const int64_t bit = start + (y + k) * rowBits + x;
          if (bit + 4 > bitLimit) break;
          if (services.exploreBits[bit / 8] & nibble) {
            ++explored;
            break;
          }
        }
      }
    }
  }
  return explored;
}

}  // namespace

// Map ranges -------------------------------------------------------------------------------------

void LoadMapRangeTable() {
  MapRangeTable& table = GetMapRangeTable();
  if (table.refs > 0) {
    ++table.refs;
    return;
  }
  CsvTextReader csv{};
  if (!TableOpenNeeded(&csv, "text/maprange.csv")) return;
  int32_t rows = 0;
  for (int32_t r = 0; r < csv.rows; ++r) rows += TableIsDataRow(&csv, r) ? 1 : 0;
  auto* records = rows > 0 ? static_cast<MapRangeRecord*>(MemAlloc(sizeof(MapRangeRecord) * rows)) : nullptr;
  int32_t n = 0;
  for (int32_t r = 0; records && r < csv.rows; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    int32_t v[7];
    for (int32_t c = 0; c < 7; ++c) v[c] = TableDecimalInt(TableCell(&csv, r, c));
    records[n++] = MapRangeRecord{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
  }
  TableFree(&csv);
  table.records = records;
  table.count = n;
  table.refs = 1;
}

void ReleaseMapRangeTable() {
  MapRangeTable& table = GetMapRangeTable();
  if (table.refs < 2) {
    MemFree(table.records);
    table = MapRangeTable{};
  } else {
    --table.refs;
  }
}

void GetMapRange(int32_t mapId, int32_t* minX, int32_t* minY, int32_t* minZ, int32_t* maxX, int32_t* maxY,
                 int32_t* maxZ) {
  const MapRangeTable& table = GetMapRangeTable();
  for (int32_t i = 0; table.records && i < table.count; ++i) {
    const MapRangeRecord& r = table.records[i];
    if (r.mapId != mapId) continue;
    *minX = r.minX, *minY = r.minY, *minZ = r.minZ;
    *maxX = r.maxX, *maxY = r.maxY, *maxZ = r.maxZ;
    return;
  }
  *minX = *minY = *minZ = 0;
  *maxX = *maxY = *maxZ = 100;
}

// Sub-areas ---------------------------------------------------------------------------------------

void LoadSubAreaInfoTable() {
  SubAreaTable& table = GetSubAreaTable();
  if (table.refs > 0) {
    ++table.refs;
    return;
  }
  CsvTextReader csv{};
  if (!TableOpenNeeded(&csv, "text/mapssubainfo.csv")) return;
  int64_t rows = 0, flags = 0, text = 1;
  for (int32_t r = 0; r < csv.rows; ++r) {
    if (!SubAreaRow(&csv, r)) continue;
    ++rows;
    flags += std::max<int64_t>(TableDecimalInt(TableCell(&csv, r, 3)), 0);
    flags += std::max<int64_t>(TableDecimalInt(TableCell(&csv, r, 4)), 0);
    text += static_cast<int64_t>(std::strlen(TableCell(&csv, r, 2))) + 1;
  }
  const int64_t listBytes = flags * 4;
  const int64_t bytes = rows * static_cast<int64_t>(sizeof(SubAreaRecord)) + listBytes + text;
  if (rows == 0 || bytes > kSubAreaMaxBytes) {
    if (rows > 0) ErrorLog("LoadSubAreaInfoTable() : flag lists too large.\n");
    TableFree(&csv);
    return;
  }
  auto* block = static_cast<uint8_t*>(MemCalloc(1, static_cast<size_t>(bytes)));
  if (!block) {
    TableFree(&csv);
    return;
  }
  auto* records = reinterpret_cast<SubAreaRecord*>(block);
  auto* lists = reinterpret_cast<int32_t*>(block + rows * sizeof(SubAreaRecord));
  char* texts = reinterpret_cast<char*>(block + rows * sizeof(SubAreaRecord) + listBytes);
  int64_t textUsed = 1;  // texts[0] is the shared empty string
  int32_t n = 0;
  for (int32_t r = 0; r < csv.rows; ++r) {
    if (!SubAreaRow(&csv, r)) continue;
    SubAreaRecord& rec = records[n++];
    rec.mapId = TableDecimalInt(TableCell(&csv, r, 0));
    rec.subAreaId = TableDecimalInt(TableCell(&csv, r, 1));
    const char* name = TableCell(&csv, r, 2);
    if (name[0]) {
      const size_t length = std::strlen(name) + 1;
      std::memcpy(texts + textUsed, name, length);
      rec.nodeName = texts + textUsed;
      textUsed += static_cast<int64_t>(length);
    } else {
      rec.nodeName = texts;
    }
    rec.countA = TableDecimalInt(TableCell(&csv, r, 3));
    rec.countB = TableDecimalInt(TableCell(&csv, r, 4));
    if (rec.countA > 0) {
      ParseFlagList(TableCell(&csv, r, 5), lists, rec.countA);
      rec.listA = lists;
      lists += rec.countA;
    }
    if (rec.countB > 0) {
      ParseFlagList(TableCell(&csv, r, 6), lists, rec.countB);
      rec.listB = lists;
      lists += rec.countB;
    }
  }
  TableFree(&csv);
  table.records = records;
  table.count = n;
  table.refs = 1;
}

void ReleaseSubAreaInfoTable() {
  SubAreaTable& table = GetSubAreaTable();
  if (table.refs < 2) {
    MemFree(table.records);
    table = SubAreaTable{};
  } else {
    --table.refs;
  }
}

// Seal regions ------------------------------------------------------------------------------------

void FreeSealRegionData() {
  SealRegionData& data = GetSealRegionData();
  MemFree(data.block);
  data = SealRegionData{};
}

void LoadSealRegionData() {
  FreeSealRegionData();
  FileRecord file;
  FileRecordInit(&file);
  char path[kPathSize];
  SafeCopyString(path, DataPath(GetPathState(), "text/mapmmsr.dat"), sizeof path);
  if (!FileOpenNeeded(&file, path)) return;
  uint8_t head[16];
  if (FileRead(&file, head, 1, 8) != 8 || ReadLeU32(head) != kSealMagic || ReadLeU32(head + 4) != kSealVersion ||
      FileRead(&file, head + 8, 1, 8) != 8) {
    FileClose(&file);
    LogRefusedFile(path, "not a map region table (no tag or version in its header)");
    return;
  }
  const int64_t n = ReadLeU32(head + 8);
  const int64_t m = ReadLeU32(head + 12);
  // The records, the pool and the end marker must all be in the file.
  const int64_t left = FileLength(&file) - FileTell(&file);
  if (n == 0 || m == 0 || n * 32 + m + 4 > left) {
    if (n != 0 && m != 0) {
      ErrorLog("MinimapSealRegionData EOF Hen.\n");
      LogRefusedFile(path, "cut short (%lld regions and a %lld-byte mask pool named)", static_cast<long long>(n),
                     static_cast<long long>(m));
    }
    FileClose(&file);
    return;
  }
  const int64_t regionBytes = n * static_cast<int64_t>(sizeof(SealRegion));
  auto* block = static_cast<uint8_t*>(MemCalloc(1, static_cast<size_t>(regionBytes + m)));
  auto* words = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n * 32)));
  uint8_t end[4] = {};
  const bool read = block && words && FileRead(&file, words, 1, n * 32) == n * 32 &&
                    FileRead(&file, block + regionBytes, 1, m) == m && FileRead(&file, end, 1, 4) == 4;
  FileClose(&file);
  if (!read || ReadLeU32(end) != kSealEnd) {
    ErrorLog("MinimapSealRegionData EOF Hen.\n");
    LogRefusedFile(path, read ? "no end mark after its mask pool" : "cut short");
    MemFree(words);
    MemFree(block);
    return;
  }
  SealRegionData& data = GetSealRegionData();
  data.block = block;
  data.regions = reinterpret_cast<SealRegion*>(block);
  data.maskPool = block + regionBytes;
  data.maskSize = static_cast<uint32_t>(m);
  int32_t kept = 0;
  for (int64_t i = 0; i < n; ++i) {
    int32_t w[8];
    for (int32_t k = 0; k < 8; ++k) w[k] = ReadLeS32(words + i * 32 + k * 4);
    // The first floor's mask must lie in the pool; later floors are checked as they are read.
    const int64_t floorMask = static_cast<int64_t>(w[4]) * w[5];
    if (w[4] < 0 || w[5] < 0 || w[7] < 0 || w[7] + floorMask > m) {
      ErrorLog("MinimapSealRegionData region %lld mask out of the pool.\n", static_cast<long long>(i));
      continue;
    }
    data.regions[kept++] = SealRegion{w[0], {w[1], w[2], w[3]}, w[4], w[5], w[6], 0, w[7], 1};
  }
  data.count = kept;
  MemFree(words);
}

void RecountSealRegion(int32_t mapId) {
  SealRegion* region = FirstRegion(mapId, 0);
  if (!region || !region->dirty) return;
  region->explored = CountExplored(*region);
  region->dirty = 0;
}

bool IsSealRegionVisited(int32_t mapId) {
  RecountSealRegion(mapId);
  const SealRegionData& data = GetSealRegionData();
  for (int32_t i = 0; i < data.count; ++i)
    if (data.regions[i].mapId == mapId && data.regions[i].explored > 0) return true;
  return false;
}

float GetSealRegionRatio(int32_t mapId) {
  const SealRegion* region = FirstRegion(mapId, 0);
  if (!region || region->blockTotal <= 0) return 0.0f;
  RecountSealRegion(mapId);
  const float ratio = static_cast<float>(region->explored) / static_cast<float>(region->blockTotal);
  return std::clamp(ratio, 0.0f, 1.0f);
}

bool IsSealRegionDirty(int32_t mapId, int32_t start) {
  const SealRegion* region = FirstRegion(mapId, start);
  return region && region->dirty != 0;
}

void ClearMapExploration(int32_t mapId) {
  const MapServices& services = GetMapServices();
  if (!services.exploreBits || mapId < 0) return;
  MapListInfo map;
  MapListLookup(mapId, &map);
  const int64_t first = (static_cast<int64_t>(mapId) * 1024 + 256) / 8;
  const int64_t last = ((static_cast<int64_t>(mapId) + static_cast<int64_t>(map.floorStride) * map.floorCount) * 1024 + 256) / 8;
  const int64_t from = std::clamp<int64_t>(first, 0, services.exploreBytes);
  const int64_t to = std::clamp<int64_t>(last, from, services.exploreBytes);
  if (to > from) std::memset(services.exploreBits + from, 0, static_cast<size_t>(to - from));
}

void MarkSealRegionChanged(int32_t mapId) {
  if (SealRegion* region = FirstRegion(mapId, 0)) region->dirty = 1;
}
