#include "field/random_dungeon.h"

#include <cstdio>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"

namespace {

uint32_t Ror3(uint32_t v) { return (v >> 3) | (v << 29); }

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kNameOffset = 0;
constexpr size_t kConnectorNames = 8;
constexpr size_t kPositions = 56;
constexpr size_t kDirections = 152;
constexpr size_t kBox = 216;

const uint8_t* Record(const DungeonGeometry& g, int32_t i) { return g.bytes + static_cast<size_t>(i) * kDungeonRecordBytes; }
const char* Strings(const DungeonGeometry& g) {
  return reinterpret_cast<const char*>(g.bytes + static_cast<size_t>(g.count) * kDungeonRecordBytes);
}

bool SameName(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

}  // namespace

void SeedDungeonRandom(DungeonRandom* r, uint32_t seed) {
  r->x = seed;
  r->y = Ror3(seed) + 0x13579u;
  r->z = Ror3(r->y) + 0x24680u;
  const uint32_t skip = (r->z ^ (r->z >> 13)) & 15u;
  for (uint32_t i = 0; i < skip; ++i) NextDungeonRandom(r);
}

uint32_t NextDungeonRandom(DungeonRandom* r) {
  const uint32_t t = r->x ^ (r->x << 9);
  const uint32_t v = r->z ^ t ^ ((t ^ (r->z >> 13)) >> 7);
  r->x = r->y;
  r->y = r->z;
  r->z = v;
  return v;
}

bool ParseDungeonGeometry(DungeonGeometry* out, const uint8_t* data, size_t size) {
  *out = DungeonGeometry{};
  if (!data || size < 4) {
    ErrorLog("randun_data : no record count\n");
    return false;
  }
  const int32_t n = Le32(data);
  const uint64_t records = 4 + static_cast<uint64_t>(n < 0 ? 0 : n) * kDungeonRecordBytes;
  if (n < 0 || records > size) {
    ErrorLog("randun_data : %d records do not fit %zu bytes\n", n, size);
    return false;
  }
  const uint8_t* base = data + 4;
  const size_t stringSize = size - static_cast<size_t>(records);
  const char* strings = reinterpret_cast<const char*>(data + records);
  // Every text offset must start inside the string area and end with a zero inside it.
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* rec = base + static_cast<size_t>(i) * kDungeonRecordBytes;
    for (int32_t k = 0; k < 1 + kDungeonConnectors; ++k) {
      const int32_t off = Le32(rec + (k == 0 ? kNameOffset : kConnectorNames + 4 * static_cast<size_t>(k - 1)));
      if (off < 0 || static_cast<size_t>(off) >= stringSize ||
          !std::memchr(strings + off, 0, stringSize - static_cast<size_t>(off))) {
        ErrorLog("randun_data : record %d text %d offset %d outside the strings\n", i, k, off);
        return false;
      }
    }
  }
  out->bytes = static_cast<uint8_t*>(MemAlloc(size - 4 ? size - 4 : 1));
  if (!out->bytes) return false;
  std::memcpy(out->bytes, base, size - 4);
  out->count = n;
  out->size = size - 4;
  return true;
}

void FreeDungeonGeometry(DungeonGeometry* g) {
  MemFree(g->bytes);
  *g = DungeonGeometry{};
}

bool SetDungeonParts(RandomDungeonParts* ctx, const DungeonPartRow* rows, int32_t count) {
  MemFree(ctx->parts);
  ctx->parts = nullptr;
  ctx->partCount = 0;
  if (count <= 0) return false;
  ctx->parts = static_cast<DungeonPart*>(MemCalloc(static_cast<size_t>(count), sizeof(DungeonPart)));
  if (!ctx->parts) return false;
  ctx->partCount = count;
  const DungeonGeometry& g = ctx->geometry;
  for (int32_t i = 0; i < count; ++i) {
    DungeonPart& p = ctx->parts[i];
    const DungeonPartRow& r = rows[i];
    std::snprintf(p.name, sizeof p.name, "%s", r.name ? r.name : "");
    p.kind = r.kind;
    p.theme = r.theme;
    p.group = r.group;
    p.weight = r.weight < 1 ? 1 : r.weight;
    for (int32_t k = 0; k < kDungeonConnectors; ++k)
      std::snprintf(p.connectors[k], sizeof p.connectors[k], "%s", r.connectors[k] ? r.connectors[k] : "");
    for (int32_t j = 0; j < g.count; ++j) {
      const uint8_t* rec = Record(g, j);
      if (!SameName(Strings(g) + Le32(rec + kNameOffset), p.name)) continue;
      bool same = true;
      for (int32_t k = 0; k < kDungeonConnectors && same; ++k)
        same = SameName(Strings(g) + Le32(rec + kConnectorNames + 4 * static_cast<size_t>(k)), p.connectors[k]);
      if (!same) continue;
      for (int32_t k = 0; k < kDungeonConnectors; ++k) {
        for (int32_t a = 0; a < 3; ++a) p.pos[k][a] = Le32(rec + kPositions + 12 * static_cast<size_t>(k) + 4 * static_cast<size_t>(a));
        for (int32_t a = 0; a < 2; ++a) p.dir[k][a] = Le32(rec + kDirections + 8 * static_cast<size_t>(k) + 4 * static_cast<size_t>(a));
      }
      for (int32_t a = 0; a < 4; ++a) p.box[a] = Le32(rec + kBox + 4 * static_cast<size_t>(a));
    }
  }
  return true;
}

bool LoadDungeonGeometryFile(RandomDungeonParts* ctx, const char* path) {
  FreeDungeonGeometry(&ctx->geometry);
  const int64_t size = FileSizeByName(path);
  if (size <= 0) return false;
  FileRecord file;
  if (!FileOpen(&file, path, "rb")) return false;
  auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(size)));
  if (!data) {
    FileClose(&file);
    return false;
  }
  const int64_t got = FileRead(&file, data, 1, size);
  FileClose(&file);
  const bool ok = ParseDungeonGeometry(&ctx->geometry, data, static_cast<size_t>(got > 0 ? got : 0));
  MemFree(data);
  return ok;
}

void ReleaseRandomDungeonParts(RandomDungeonParts* ctx) {
  ReleaseDungeonPartLists(ctx);
  FreeDungeonGeometry(&ctx->geometry);
  MemFree(ctx->parts);
  ctx->parts = nullptr;
  ctx->partCount = 0;
}

void BuildDungeonPartLists(RandomDungeonParts* ctx, int32_t theme, bool specialRoom, bool sideRooms) {
  ReleaseDungeonPartLists(ctx);
  for (int32_t k = 0; k < kDungeonKinds; ++k) {
    if ((k == 4 && !specialRoom) || (k == 5 && !sideRooms)) continue;
    CandidateList& list = ctx->lists[k];
    list.entries = static_cast<CandidateEntry*>(MemCalloc(static_cast<size_t>(ctx->partCount ? ctx->partCount : 1), sizeof(CandidateEntry)));
    if (!list.entries) continue;
    int32_t lastHead = -1;
    for (int32_t i = 0; i < ctx->partCount; ++i) {
      DungeonPart* p = &ctx->parts[i];
      if (p->kind != k || p->theme != theme) continue;
      const int32_t e = list.count++;
      list.entries[e] = CandidateEntry{p, p->group, -1, -1};
      int32_t head = -1;
      for (int32_t h = list.firstHead; p->group && h >= 0; h = list.entries[h].nextHead)
        if (list.entries[h].group == p->group) head = h;
      if (head >= 0) {
        int32_t v = head;
        while (list.entries[v].nextVariant >= 0) v = list.entries[v].nextVariant;
        list.entries[v].nextVariant = e;
        continue;
      }
      if (lastHead < 0) list.firstHead = e;
      else list.entries[lastHead].nextHead = e;
      lastHead = e;
      list.weightSum += p->weight;
    }
  }
}

void ReleaseDungeonPartLists(RandomDungeonParts* ctx) {
  for (CandidateList& l : ctx->lists) {
    MemFree(l.entries);
    l = CandidateList{};
  }
}

DungeonPart* PickDungeonPart(RandomDungeonParts* ctx, int32_t kind) {
  if (kind < 0 || kind >= kDungeonKinds) return nullptr;
  CandidateList& l = ctx->lists[kind];
  if (!l.count || l.weightSum <= 0) return nullptr;
  const uint32_t r = NextDungeonRandom(&ctx->random) % static_cast<uint32_t>(l.weightSum);
  uint32_t run = 0;
  int32_t head = -1;
  for (int32_t h = l.firstHead; h >= 0; h = l.entries[h].nextHead) {
    run += static_cast<uint32_t>(l.entries[h].part->weight);
    if (run > r) {
      head = h;
      break;
    }
  }
  if (head < 0) return nullptr;
  uint32_t g = 0;
  for (int32_t v = head; v >= 0; v = l.entries[v].nextVariant) g += static_cast<uint32_t>(l.entries[v].part->weight);
  const uint32_t r2 = NextDungeonRandom(&ctx->random) % g;
  run = 0;
  for (int32_t v = head; v >= 0; v = l.entries[v].nextVariant) {
    run += static_cast<uint32_t>(l.entries[v].part->weight);
    if (run > r2) return l.entries[v].part;
  }
  return l.entries[head].part;
}

DungeonSeedFields DungeonSeedFieldsOf(uint32_t seed) {
  DungeonSeedFields f{};
  f.depth = static_cast<int32_t>((seed >> 12) & 3u);
  f.sideRooms = (seed >> 14) & 1u;
  f.difficulty = static_cast<int32_t>((seed >> 15) & 7u);
  f.specialRoom = (seed >> 18) & 1u;
  f.themes = (seed >> 19) & 31u;
  f.sizeClass = static_cast<int32_t>((seed >> 29) & 3u);
  return f;
}

int32_t ChooseDungeonTheme(DungeonRandom* r, uint32_t seed) {
  const DungeonSeedFields f = DungeonSeedFieldsOf(seed);
  int32_t allowed[5], n = 0;
  for (int32_t t = 0; t < 5; ++t)
    if (f.themes & (1u << t)) allowed[n++] = t;
  SeedDungeonRandom(r, seed);
  if (!n) return 0;
  return allowed[NextDungeonRandom(r) % static_cast<uint32_t>(n)];
}

DungeonStart StartDungeonLayout(DungeonRandom* r, uint32_t seed) {
  const DungeonSeedFields f = DungeonSeedFieldsOf(seed);
  SeedDungeonRandom(r, seed);
  DungeonStart s{};
  s.level = (f.sizeClass + f.depth) * 2 + 7 + static_cast<int32_t>(NextDungeonRandom(r) % 7u) +
            ((f.specialRoom ? 1 : 0) + 8 + (f.sideRooms ? 1 : 0)) * f.difficulty;
  const int32_t first = ((f.sizeClass + f.depth) * 5 + s.level * 7) % 33 + 1;
  const int32_t u = first * static_cast<int32_t>(NextDungeonRandom(r) % 33u + 1u) / 25;
  s.threshold = u + 50 > 100 ? 100 : u + 50;
  const uint32_t a = NextDungeonRandom(r), b = NextDungeonRandom(r), c = NextDungeonRandom(r), d = NextDungeonRandom(r);
  static constexpr int32_t kTotals[4] = {4, 5, 7, 10};
  switch (f.sizeClass) {
    case 0: s.mainPath = static_cast<int32_t>(a & 1u) + 2; break;
    case 1: s.mainPath = static_cast<int32_t>(b % 3u) + 2; break;
    case 2: s.mainPath = static_cast<int32_t>(c % 3u) + 3; break;
    default: s.mainPath = static_cast<int32_t>(d & 3u) + 4; break;
  }
  s.totalRooms = kTotals[f.sizeClass];
  return s;
}
