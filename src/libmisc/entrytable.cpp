#include "libmisc/entrytable.h"

#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/refused_files.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/unpack.h"

namespace {

constexpr int32_t kEntryHeaderSize = 16;
constexpr int32_t kEventBoxHeaderSize = 20;
// Far beyond any map; a count past it is damage, not data.
constexpr int64_t kMaxTableBytes = 64LL << 20;

// Entry record fields.
constexpr int32_t kEntryActive = 128;
constexpr int32_t kEntryBase = 132;
constexpr int32_t kEntryHalf1 = 144;
constexpr int32_t kEntryHalf2 = 148;
constexpr int32_t kEntryHeight = 152;
constexpr int32_t kEntryAngle = 156;

// Event-box record fields.
constexpr int32_t kBoxNameSize = 132;
constexpr int32_t kBoxUse = 128;  // the kind word: camera, camera reset, event kinds
constexpr int32_t kBoxActive = 132;
constexpr int32_t kBoxKind = 136;
constexpr int32_t kBoxInside = 140;
constexpr int32_t kBoxBase = 144;
constexpr int32_t kBoxHalf1 = 156;  // a cylinder's radius, squared once loaded
constexpr int32_t kBoxHalf2 = 160;
constexpr int32_t kBoxHeight = 164;
constexpr int32_t kBoxAngle = 168;

constexpr int32_t kKindBox = 0;
constexpr int32_t kKindCylinder = 1;

struct Volume {
  float bx, by, bz;
  float half1, half2, height, angle;
};

// Bounds are inclusive; a NaN anywhere fails.
bool InRotatedBox(const Volume& b, float x, float y, float z, float m) {
  const float dx = x - b.bx;
  const float dy = y - b.by;
  const float dz = z - b.bz;
  const float c = std::cos(b.angle);
  const float s = std::sin(b.angle);
  const float u = dx * c - dy * s;
  const float v = dx * s + dy * c;
  return u >= -b.half1 - m && u <= b.half1 + m && v >= -b.half2 - m && v <= b.half2 + m && dz >= -m &&
         dz <= b.height + m;
}

// radius2: the squared radius; marginOnRadius subtracts the margin from the squared distance.
bool InCylinder(const Volume& b, float x, float y, float z, float m, bool marginOnRadius) {
  const float dx = x - b.bx;
  const float dy = y - b.by;
  const float dz = z - b.bz;
  const float d2 = dx * dx + dy * dy;
  return dz + m >= 0.0f && dz - m <= b.height && (marginOnRadius ? d2 - m : d2) < b.half1;
}

Volume EntryVolume(const uint8_t* rec) {
  return Volume{ReadLeF32(rec + kEntryBase),  ReadLeF32(rec + kEntryBase + 4), ReadLeF32(rec + kEntryBase + 8),
                ReadLeF32(rec + kEntryHalf1), ReadLeF32(rec + kEntryHalf2),    ReadLeF32(rec + kEntryHeight),
                ReadLeF32(rec + kEntryAngle)};
}

Volume BoxVolume(const uint8_t* rec) {
  return Volume{ReadLeF32(rec + kBoxBase),  ReadLeF32(rec + kBoxBase + 4), ReadLeF32(rec + kBoxBase + 8),
                ReadLeF32(rec + kBoxHalf1), ReadLeF32(rec + kBoxHalf2),    ReadLeF32(rec + kBoxHeight),
                ReadLeF32(rec + kBoxAngle)};
}

bool LoadOpenRecords(FileRecord& file, uint8_t** records, int32_t* count, const char* path, int32_t headerSize,
                     int32_t recordSize, const char* memMessage);

// The header's last word is the record count; one packed stream of count x size bytes follows.
bool LoadRecords(uint8_t** records, int32_t* count, const char* path, int32_t headerSize, int32_t recordSize,
                 const char* memMessage) {
  MemFree(*records);
  *records = nullptr;
  *count = 0;
  FileRecord file;
  if (!path || !FileOpen(&file, path, "rb")) return false;
  // Each refusal below has its own line naming the file; it counts as the file refused.
  if (LoadOpenRecords(file, records, count, path, headerSize, recordSize, memMessage)) return true;
  CountRefusedFile(path);
  return false;
}

bool LoadOpenRecords(FileRecord& file, uint8_t** records, int32_t* count, const char* path, int32_t headerSize,
                     int32_t recordSize, const char* memMessage) {
  uint8_t head[kEventBoxHeaderSize];
  if (FileRead(&file, head, 1, headerSize) != headerSize) {
    ErrorLog("table header ga tarin : %s\n", path);
    FileClose(&file);
    return false;
  }
  const int32_t n = ReadLeS32(head + headerSize - 4);
  const int64_t bytes = static_cast<int64_t>(n) * recordSize;
  if (n < 0 || bytes > kMaxTableBytes) {
    ErrorLog("table count hen : %s (%d)\n", path, n);
    FileClose(&file);
    return false;
  }
  if (n == 0) {
    // No records and bytes behind the header: a file of zeros, not an empty table.
    const bool zeros = FileLength(&file) > headerSize;
    if (zeros) ErrorLog("table count hen : %s (no records in a file of %lld bytes)\n", path, static_cast<long long>(FileLength(&file)));
    FileClose(&file);
    return !zeros;
  }
  const int64_t declared = PackedSizeOf(&file);
  if (declared != bytes) {
    ErrorLog("table size hen : %s (packed %lld, count x size %lld)\n", path, static_cast<long long>(declared),
             static_cast<long long>(bytes));
    FileClose(&file);
    return false;
  }
  auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(bytes)));
  if (!data) {
    ErrorLog("%s", memMessage);
    FileClose(&file);
    return false;
  }
  const int64_t got = ExecUnpack(&file, data, bytes);
  FileClose(&file);
  if (got != bytes) {
    ErrorLog("table ga tarin : %s (%lld of %lld)\n", path, static_cast<long long>(got), static_cast<long long>(bytes));
    MemFree(data);
    return false;
  }
  *records = data;
  *count = n;
  return true;
}

}  // namespace

bool EntryTableLoad(EntryTable* table, const char* path) {
  return LoadRecords(&table->records, &table->count, path, kEntryHeaderSize, kEntryRecordSize,
                     "mem tarin : m_pEntry nai\n");
}

bool EventBoxTableLoad(EventBoxTable* table, const char* path) {
  if (!LoadRecords(&table->records, &table->count, path, kEventBoxHeaderSize, kEventBoxRecordSize,
                   "mem tarin : m_pEvBox nai\n"))
    return false;
  for (int32_t i = 0; i < table->count; ++i) {
    uint8_t* rec = table->records + static_cast<int64_t>(i) * kEventBoxRecordSize;
    if (ReadLeS32(rec + kBoxKind) != kKindCylinder) continue;
    const float r = ReadLeF32(rec + kBoxHalf1);
    WriteLeF32(rec + kBoxHalf1, r * r);
  }
  return true;
}

void EntryTableFree(EntryTable* table) {
  MemFree(table->records);
  table->records = nullptr;
  table->count = 0;
}

void EventBoxTableFree(EventBoxTable* table) {
  MemFree(table->records);
  table->records = nullptr;
  table->count = 0;
}

int32_t EntryTableFind(const EntryTable* table, float x, float y, float z, float margin, int32_t start) {
  for (int32_t i = start > 0 ? start : 0; i < table->count; ++i) {
    const uint8_t* rec = table->records + static_cast<int64_t>(i) * kEntryRecordSize;
    if (ReadLeS32(rec + kEntryActive) != 0 && InRotatedBox(EntryVolume(rec), x, y, z, margin)) return i;
  }
  return -1;
}

uint8_t* EntryTableAt(const EntryTable* table, int32_t i) {
  if (i < 0 || i >= table->count) return nullptr;
  return table->records + static_cast<int64_t>(i) * kEntryRecordSize;
}

namespace {

bool BoxHolds(const uint8_t* rec, float x, float y, float z, float margin) {
  const int32_t shape = ReadLeS32(rec + kBoxKind);
  const Volume v = BoxVolume(rec);
  if (shape == kKindBox) return InRotatedBox(v, x, y, z, margin);
  if (shape == kKindCylinder) return InCylinder(v, x, y, z, margin, true);
  return false;
}

}  // namespace

int32_t EventBoxFindAny(const EventBoxTable* table, float x, float y, float z, float margin, int32_t start) {
  for (int32_t i = start > 0 ? start : 0; i < table->count; ++i) {
    const uint8_t* rec = table->records + static_cast<int64_t>(i) * kEventBoxRecordSize;
    if (ReadLeS32(rec + kBoxActive) != 0 && BoxHolds(rec, x, y, z, margin)) return i;
  }
  return -1;
}

int32_t EventBoxKind(const EventBoxTable* table, int32_t index) {
  if (index < 0 || index >= table->count) return -1;
  return ReadLeS32(table->records + static_cast<int64_t>(index) * kEventBoxRecordSize + kBoxUse);
}

int32_t EventBoxFind(EventBoxTable* table, float x, float y, float z, float margin, int32_t start, bool any) {
  for (int32_t i = start > 0 ? start : 0; i < table->count; ++i) {
    uint8_t* rec = table->records + static_cast<int64_t>(i) * kEventBoxRecordSize;
    if (ReadLeS32(rec + kBoxActive) == 0) continue;
    if (!BoxHolds(rec, x, y, z, margin)) {
      WriteLeU32(rec + kBoxInside, 0);
      continue;
    }
    if (any) return i;
    if (ReadLeS32(rec + kBoxInside) == 0) {
      WriteLeU32(rec + kBoxInside, 1);
      return i;
    }
  }
  return -1;
}

int32_t EntryHitTest(const EventBoxTable* table, const float* point, float margin, int32_t index) {
  if (!point || index < 0 || index >= table->count) return 0;
  const uint8_t* rec = table->records + static_cast<int64_t>(index) * kEventBoxRecordSize;
  const int32_t kind = ReadLeS32(rec + kBoxKind);
  const Volume v = BoxVolume(rec);
  if (kind == kKindBox) return InRotatedBox(v, point[0], point[1], point[2], margin) ? 1 : 0;
  if (kind == kKindCylinder) return InCylinder(v, point[0], point[1], point[2], margin, false) ? 1 : 0;
  return 0;
}

int32_t EventBoxFindByName(const EventBoxTable* table, const char* name) {
  if (!name) return -1;
  const size_t n = std::strlen(name);
  for (int32_t i = 0; i < table->count; ++i) {
    const auto* rec = reinterpret_cast<const char*>(table->records + static_cast<int64_t>(i) * kEventBoxRecordSize);
    // The name field ends where the next field begins, terminated or not.
    const void* end = std::memchr(rec, 0, kBoxNameSize);
    const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - rec) : kBoxNameSize;
    if (length == n && std::memcmp(rec, name, n) == 0) return i;
  }
  return -1;
}

bool EventBoxSetEnabled(EventBoxTable* table, int32_t index, int32_t enabled) {
  if (!table || index < 0 || index >= table->count) return false;
  WriteLeU32(table->records + static_cast<int64_t>(index) * kEventBoxRecordSize + kBoxActive,
             static_cast<uint32_t>(enabled));
  return true;
}

int32_t ButtonEdgeUpdate(ButtonEdgeState* state, uint32_t mask) {
  static constexpr uint8_t kBit[16] = {10, 13, 12, 11, 0, 3, 2, 1, 9, 8, 4, 5, 6, 7, 14, 15};
  const uint32_t pressed = mask & ~state->mask;
  for (int32_t n = 0; n < 16; ++n) {
    state->pressed[n] = static_cast<uint8_t>((pressed >> kBit[n]) & 1u);
    state->held[n] = static_cast<uint8_t>((mask >> kBit[n]) & 1u);
  }
  state->mask = mask;
  return 1;
}
