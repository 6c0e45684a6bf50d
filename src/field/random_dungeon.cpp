#include "field/random_dungeon.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/refused_files.h"

namespace {

uint32_t Ror3(uint32_t v) { return (v >> 3) | (v << 29); }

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

// The bytes of an open parts file its records reach: the count, the records and the string area
// through the end of the text that starts last. Bytes past that are never looked at, so a file
// grown past its content costs nothing; one whose records do not fit keeps its whole length and
// is refused by the parse.
int64_t DungeonGeometryExtent(FileRecord* file, int64_t length) {
  uint8_t head[4];
  if (length < 4 || FileRead(file, head, 1, 4) != 4) return length;
  const int64_t n = ReadLeS32(head);
  const int64_t strings = 4 + n * kDungeonRecordBytes;
  if (n < 0 || strings > length) return length;
  int64_t last = -1;
  uint8_t records[kDungeonRecordBytes * 64];
  for (int64_t done = 0; done < n;) {
    const int64_t count = std::min<int64_t>(n - done, 64);
    if (FileRead(file, records, 1, count * kDungeonRecordBytes) != count * kDungeonRecordBytes) return length;
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* rec = records + i * kDungeonRecordBytes;
      for (int32_t k = 0; k < 1 + kDungeonConnectors; ++k)
        last = std::max<int64_t>(
            last, ReadLeS32(rec + (k == 0 ? kNameOffset : kConnectorNames + 4 * static_cast<size_t>(k - 1))));
    }
    done += count;
  }
  // No records, or a text outside the file: the string area is not needed (the parse refuses
  // the latter all the same).
  if (last < 0 || last >= length - strings) return strings;
  uint8_t window[4096];
  for (int64_t at = strings + last; at < length;) {
    const int64_t want = std::min<int64_t>(sizeof window, length - at);
    if (FileSeek(file, at, 0) != at || FileRead(file, window, 1, want) != want) return length;
    if (const void* zero = std::memchr(window, 0, static_cast<size_t>(want)))
      return at + (static_cast<const uint8_t*>(zero) - window) + 1;
    at += want;
  }
  return length;
}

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

bool ParseDungeonGeometry(DungeonGeometry* out, const uint8_t* data, size_t size, char* why, size_t whySize) {
  *out = DungeonGeometry{};
  char local[128];
  if (!why || whySize == 0) {
    why = local;
    whySize = sizeof local;
  }
  why[0] = 0;
  if (!data || size < 4) {
    std::snprintf(why, whySize, "no record count (%zu bytes)", data ? size : size_t{0});
    return false;
  }
  const int32_t n = ReadLeS32(data);
  const uint64_t records = 4 + static_cast<uint64_t>(n < 0 ? 0 : n) * kDungeonRecordBytes;
  if (n < 0 || records > size) {
    std::snprintf(why, whySize, "%d records do not fit %zu bytes", n, size);
    return false;
  }
  // Without records nothing can name a text: more than the one empty text after the count is a
  // count that was lost (a zeroed file reads as no records).
  if (n == 0 && (size > 5 || (size == 5 && data[4] != 0))) {
    std::snprintf(why, whySize, "no records, yet %zu bytes behind the count", size - 4);
    return false;
  }
  const uint8_t* base = data + 4;
  const size_t stringSize = size - static_cast<size_t>(records);
  const char* strings = reinterpret_cast<const char*>(data + records);
  // Every text offset must start inside the string area and end with a zero inside it.
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* rec = base + static_cast<size_t>(i) * kDungeonRecordBytes;
    for (int32_t k = 0; k < 1 + kDungeonConnectors; ++k) {
      const int32_t off = ReadLeS32(rec + (k == 0 ? kNameOffset : kConnectorNames + 4 * static_cast<size_t>(k - 1)));
      if (off < 0 || static_cast<size_t>(off) >= stringSize ||
          !std::memchr(strings + off, 0, stringSize - static_cast<size_t>(off))) {
        std::snprintf(why, whySize, "record %d text %d offset %d outside the strings", i, k, off);
        return false;
      }
    }
    // Rows are found by their part's name, and a table row always has one: a record without
    // a name is one no row can reach.
    if (strings[ReadLeS32(rec + kNameOffset)] == 0) {
      std::snprintf(why, whySize, "record %d has no part name", i);
      return false;
    }
  }
  out->bytes = static_cast<uint8_t*>(MemAlloc(size - 4 ? size - 4 : 1));
  if (!out->bytes) {
    std::snprintf(why, whySize, "out of memory (%zu bytes)", size - 4);
    return false;
  }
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
      if (!SameName(Strings(g) + ReadLeS32(rec + kNameOffset), p.name)) continue;
      bool same = true;
      for (int32_t k = 0; k < kDungeonConnectors && same; ++k)
        same = SameName(Strings(g) + ReadLeS32(rec + kConnectorNames + 4 * static_cast<size_t>(k)), p.connectors[k]);
      if (!same) continue;
      for (int32_t k = 0; k < kDungeonConnectors; ++k) {
        for (int32_t a = 0; a < 3; ++a) p.pos[k][a] = ReadLeS32(rec + kPositions + 12 * static_cast<size_t>(k) + 4 * static_cast<size_t>(a));
        for (int32_t a = 0; a < 2; ++a) p.dir[k][a] = ReadLeS32(rec + kDirections + 8 * static_cast<size_t>(k) + 4 * static_cast<size_t>(a));
      }
      for (int32_t a = 0; a < 4; ++a) p.box[a] = ReadLeS32(rec + kBox + 4 * static_cast<size_t>(a));
    }
  }
  return true;
}

bool LoadDungeonGeometryFile(RandomDungeonParts* ctx, const char* path) {
  FreeDungeonGeometry(&ctx->geometry);
  if (!path) return false;
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpen(&file, path, "rb")) {
    // FileOpen names a file that is there and cannot be opened.
    if (!FileExists(path)) LogRefusedFile(path, "not found");
    return false;
  }
  const int64_t length = FileLength(&file);
  int64_t want = DungeonGeometryExtent(&file, length);
  if (want == 4 && length > 4) {
    // No records: nothing can name a text, so all a file may hold past its count is the one
    // empty text. More is a count that was lost (a zeroed file reads as no records).
    if (length > 5) {
      FileClose(&file);
      LogRefusedFile(path, "no records, yet %lld bytes behind the count", static_cast<long long>(length - 4));
      return false;
    }
    want = length;
  }
  int64_t got = 0;
  uint8_t* data = want > 0 && FileSeek(&file, 0, 0) == 0 ? FileReadHead(&file, want, &got) : nullptr;
  FileClose(&file);
  char why[128] = "cannot be read";
  const bool ok = data && got == want && ParseDungeonGeometry(&ctx->geometry, data, static_cast<size_t>(want), why, sizeof why);
  MemFree(data);
  if (!ok) LogRefusedFile(path, "%s", why);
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

// ---- Layouts ------------------------------------------------------------------------------------

namespace {

struct Box {
  int32_t x0, y0, x1, y1;
};

Box PartBox(const DungeonPart* p, int32_t x, int32_t y, int32_t margin) {
  return Box{x + p->box[0] - margin, y + p->box[1] - margin, x + p->box[2] + margin, y + p->box[3] + margin};
}
bool Overlap(const Box& a, const Box& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }
Box NodeBox(const DungeonNode* n, int32_t margin) { return PartBox(n->part, n->x, n->y, margin); }
int32_t NodeMargin(const DungeonNode* n) { return n->part->kind == 3 ? 0 : 1; }

bool FreeAt(const DungeonNode* chain, const DungeonPart* p, int32_t x, int32_t y) {
  const Box b = PartBox(p, x, y, 0);
  for (const DungeonNode* n = chain; n; n = n->next)
    if (n->part && Overlap(b, NodeBox(n, NodeMargin(n)))) return false;
  return true;
}

// Corridor pieces start at the doorway cell, inside the margin of the part they leave: no margin.
bool ClearOfChain(const DungeonNode* chain, const DungeonPart* p, int32_t x, int32_t y) {
  const Box b = PartBox(p, x, y, 0);
  for (const DungeonNode* n = chain; n; n = n->next)
    if (n->part && Overlap(b, NodeBox(n, 0))) return false;
  return true;
}

bool Named(const DungeonPart* p, int32_t k) { return p->connectors[k][0] != 0; }
int32_t Sign(int32_t v) { return v < 0 ? -1 : 1; }
uint32_t Draw(RandomDungeonParts* ctx) { return NextDungeonRandom(&ctx->random); }

DungeonNode* NewNode() { return static_cast<DungeonNode*>(MemCalloc(1, sizeof(DungeonNode))); }
DungeonNode* Last(DungeonNode* n) {
  while (n && n->next) n = n->next;
  return n;
}

struct CorridorCand {
  int32_t entry;  // candidate-list entry
  int32_t j, k;
  int32_t head;   // index into the heads (first pass)
};

}  // namespace

void FreeDungeonChain(DungeonNode* node) {
  while (node) {
    DungeonNode* next = node->next;
    MemFree(node);
    node = next;
  }
}

void FreeDungeonLayout(DungeonLayout* layout) {
  if (!layout) return;
  FreeDungeonChain(layout->first);
  MemFree(layout);
}

DungeonNode* BuildCorridor(RandomDungeonParts* ctx, DungeonNode* chain, const int32_t start[3], const int32_t startDir[2],
                           const int32_t target[2], const int32_t targetDir[2], int32_t* exitConnector,
                           int32_t* endHeight) {
  DungeonNode* result = NewNode();
  if (!result) return nullptr;
  DungeonNode* cur = result;
  int32_t x = start[0], y = start[1], h = start[2], dx = startDir[0], dy = startDir[1];
  const int32_t tx = target[0], ty = target[1];
  const CandidateList& list = ctx->lists[3];
  const int32_t maxCands = list.count * kDungeonConnectors * kDungeonConnectors;
  auto* cands = static_cast<CorridorCand*>(MemAlloc(static_cast<size_t>(maxCands > 0 ? maxCands : 1) * sizeof(CorridorCand)));
  auto* heads = static_cast<int32_t*>(MemAlloc(static_cast<size_t>(maxCands > 0 ? maxCands : 1) * sizeof(int32_t)));
  if (!cands || !heads) {
    MemFree(cands);
    MemFree(heads);
    MemFree(result);
    return nullptr;
  }
  int32_t pieces = 0;
  for (;;) {
    int32_t n = 0;
    for (int32_t e = 0; e < list.count; ++e) {
      const DungeonPart* c = list.entries[e].part;
      for (int32_t j = 0; j < kDungeonConnectors; ++j) {
        const int32_t pj = c->dir[j][0] * dx, qj = c->dir[j][1] * dy;
        if (!Named(c, j) || pj >= 1 || qj >= 1 || (pj == 0 && qj == 0)) continue;
        const int32_t px = x - dx - c->pos[j][0], py = y - dy - c->pos[j][1];
        if (!ClearOfChain(chain, c, px, py)) continue;
        for (int32_t k = 0; k < kDungeonConnectors; ++k) {
          if (k == j || !Named(c, k)) continue;
          const int32_t ex = px + c->pos[k][0], ey = py + c->pos[k][1];
          const int64_t ax = std::abs(static_cast<int64_t>(ex) - tx), bx = std::abs(static_cast<int64_t>(x) - tx);
          const int64_t ay = std::abs(static_cast<int64_t>(ey) - ty), by = std::abs(static_cast<int64_t>(y) - ty);
          if (ax > bx || ay > by) continue;
          if ((static_cast<int64_t>(x) - tx) * (static_cast<int64_t>(ex) - tx) < 0) continue;
          if ((static_cast<int64_t>(ey) - ty) * (static_cast<int64_t>(y) - ty) < 0) continue;
          bool ok = false;
          if (ex != tx && ey != ty) ok = true;
          else if (ex == tx && ey != ty) ok = targetDir[0] == 0 && targetDir[1] * c->pos[k][1] >= 0;
          else if (ey == ty && ex != tx) ok = targetDir[1] == 0 && c->pos[k][0] * targetDir[0] >= 0;
          else {
            const int32_t sx = c->dir[k][0] * targetDir[0], sy = c->dir[k][1] * targetDir[1];
            ok = sx >= 0 && sy >= 0 && !(sx == 0 && sy == 0);
          }
          if (ok && n < maxCands) cands[n++] = CorridorCand{e, j, k, -1};
        }
      }
    }
    // Heads by group; variants add no weight.
    int32_t headCount = 0, sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      const DungeonPart* p = list.entries[cands[i].entry].part;
      int32_t head = -1;
      for (int32_t hI = 0; p->group && hI < headCount; ++hI)
        if (list.entries[cands[heads[hI]].entry].part->group == p->group) head = hI;
      if (head >= 0) {
        cands[i].head = head;
        continue;
      }
      cands[i].head = headCount;
      heads[headCount++] = i;
      sum += p->weight;
    }
    int32_t taken = -1;
    if (sum > 0) {
      int64_t rem = Draw(ctx) % static_cast<uint32_t>(sum);
      for (int32_t i = 0; i < n && taken < 0; ++i) {
        const DungeonPart* p = list.entries[cands[i].entry].part;
        int32_t headOf = -1;
        for (int32_t hI = 0; hI < headCount && headOf < 0; ++hI)
          if (list.entries[cands[heads[hI]].entry].part == p) headOf = hI;
        if (headOf < 0) continue;
        rem -= p->weight;
        if (rem > 0) continue;
        int32_t g = 0;
        for (int32_t v = 0; v < n; ++v)
          if (cands[v].head == headOf) g += list.entries[cands[v].entry].part->weight;
        const uint32_t r2 = Draw(ctx);
        int64_t rem2 = g < 1 ? 0 : static_cast<int64_t>(static_cast<uint32_t>(g) & r2);
        for (int32_t v = 0; v < n; ++v) {
          if (cands[v].head != headOf) continue;
          rem2 -= list.entries[cands[v].entry].part->weight;
          if (rem2 <= 0) {
            taken = v;
            break;
          }
        }
        if (taken < 0) taken = heads[headOf];
        taken = taken >= 0 ? taken : i;
        // The taken part with the accepted candidate's connectors.
        cands[taken].j = cands[i].j;
        cands[taken].k = cands[i].k;
      }
    }
    if (taken < 0) {
      MemFree(cands);
      MemFree(heads);
      if (x == tx && y == ty) {
        if (endHeight) *endHeight = h;
        return result;
      }
      FreeDungeonChain(result);
      return nullptr;
    }
    if (++pieces > kCorridorPieceLimit) {
      ErrorLog("BuildCorridor : more than %d pieces, the corridor is dropped\n", kCorridorPieceLimit);
      MemFree(cands);
      MemFree(heads);
      FreeDungeonChain(result);
      return nullptr;
    }
    DungeonPart* part = list.entries[cands[taken].entry].part;
    const int32_t j = cands[taken].j, k = cands[taken].k;
    cur->part = part;
    cur->x = x - dx - part->pos[j][0];
    cur->y = y - dy - part->pos[j][1];
    cur->z = h - part->pos[j][2];
    cur->used[j] = cur->used[k] = 1;
    DungeonNode* next = NewNode();
    if (!next) {
      MemFree(cands);
      MemFree(heads);
      FreeDungeonChain(result);
      return nullptr;
    }
    cur->next = next;
    x = cur->x + part->pos[k][0];
    y = cur->y + part->pos[k][1];
    h = cur->z + part->pos[k][2];
    dx = part->dir[k][0];
    dy = part->dir[k][1];
    if (exitConnector) *exitConnector = k;
    cur = next;
  }
}

namespace {

// Attaches the part behind a corridor: the corridor's empty last node becomes the part's node.
DungeonNode* AttachPart(DungeonNode* corridor, DungeonPart* part, int32_t x, int32_t y, int32_t endHeight, int32_t j) {
  DungeonNode* node = Last(corridor);
  node->part = part;
  node->x = x;
  node->y = y;
  node->z = endHeight - part->pos[j][2];
  node->used[j] = 1;
  return node;
}

bool Contains(const Box& outer, const Box& inner) {
  return outer.x0 <= inner.x0 && inner.x1 <= outer.x1 && outer.y0 <= inner.y0 && inner.y1 <= outer.y1;
}

}  // namespace

DungeonNode* ExtendMainPath(RandomDungeonParts* ctx, DungeonNode* chain, int32_t kind, int32_t threshold) {
  DungeonPart* n = PickDungeonPart(ctx, kind);
  if (!n || !chain) return nullptr;
  Box bounds{0, 0, 0, 0};
  DungeonNode* tail = chain;
  DungeonNode* before = nullptr;
  for (DungeonNode* c = chain; c; c = c->next) {
    if (!c->next) {
      tail = c;
      break;
    }
    if (c->part) {
      const Box b = NodeBox(c, 0);
      bounds = Box{std::min(bounds.x0, b.x0), std::min(bounds.y0, b.y0), std::max(bounds.x1, b.x1), std::max(bounds.y1, b.y1)};
    }
    before = c;
  }
  if (!tail->part) return nullptr;
  int32_t hx = 0, hy = 0;
  if (before) {
    const int32_t dx = tail->x - before->x, dy = tail->y - before->y;
    if (std::abs(dy) < std::abs(dx)) hx = Sign(dx);
    else hy = Sign(dy);
  }
  const DungeonPart* t = tail->part;
  int32_t cj = -1, ck = -1;
  auto fits = [&](int32_t j, int32_t k) {
    return FreeAt(chain, n, tail->x + t->pos[k][0] - n->pos[j][0], tail->y + t->pos[k][1] - n->pos[j][1]);
  };
  if ((hx || hy) && Draw(ctx) % 100u > static_cast<uint32_t>(threshold)) {
    auto scan = [&](int32_t skip) {
      int32_t count = 0;
      for (int32_t j = 0; j < kDungeonConnectors; ++j) {
        if (!Named(n, j) || !(n->dir[j][0] * hx < 0 || n->dir[j][1] * hy < 0)) continue;
        for (int32_t k = 0; k < kDungeonConnectors; ++k) {
          if (!Named(t, k) || t->dir[k][0] != hx || t->dir[k][1] != hy || !fits(j, k)) continue;
          if (count++ == skip) {
            cj = j;
            ck = k;
          }
        }
      }
      return count;
    };
    const int32_t count = scan(-1);
    if (count) scan(static_cast<int32_t>(Draw(ctx) % static_cast<uint32_t>(count)));
  }
  if (cj < 0) {
    const int32_t tx = tail->x, ty = tail->y;
    int32_t p[4][2] = {{tx > 0 ? 1 : -1, 0}, {0, ty > 0 ? 1 : -1}, {0, 0}, {0, 0}};
    if (!bounds.x0 && !bounds.y0 && !bounds.x1 && !bounds.y1) {
      const int32_t q[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
      std::memcpy(p, q, sizeof p);
    } else if ((tx <= 0.8f * bounds.x0 || tx >= 0.8f * bounds.x1) && (ty <= 0.8f * bounds.y0 || ty >= 0.8f * bounds.y1)) {
      if (std::abs(ty) < std::abs(tx)) {
        p[2][0] = 0;
        p[2][1] = ty > 0 ? -1 : 1;
      } else {
        p[2][0] = tx > 0 ? -1 : 1;
        p[2][1] = 0;
      }
    }
    auto scan = [&](int32_t skip) {
      int32_t count = 0;
      for (int32_t j = 0; j < kDungeonConnectors; ++j) {
        if (!Named(n, j)) continue;
        for (const auto& d : p) {
          if (!(n->dir[j][0] * d[0] < 0 || n->dir[j][1] * d[1] < 0)) continue;
          for (int32_t k = 0; k < kDungeonConnectors; ++k) {
            if (!Named(t, k) || t->dir[k][0] != d[0] || t->dir[k][1] != d[1] || !fits(j, k)) continue;
            if (count++ == skip) {
              cj = j;
              ck = k;
            }
          }
        }
      }
      return count;
    };
    const int32_t count = scan(-1);
    if (!count) return nullptr;
    scan(static_cast<int32_t>(Draw(ctx) % static_cast<uint32_t>(count)));
  }
  const int32_t offX = t->pos[ck][0] - n->pos[cj][0], offY = t->pos[ck][1] - n->pos[cj][1];
  const int32_t pushX = std::abs(offY) < std::abs(offX) ? Sign(offX) : 0;
  const int32_t pushY = std::abs(offY) < std::abs(offX) ? 0 : Sign(offY);
  int32_t x = tail->x + offX, y = tail->y + offY;
  for (int32_t guard = 0; guard < 100000; ++guard) {
    while (Contains(PartBox(n, x, y, 0), bounds) && guard++ < 100000) x += pushX, y += pushY;
    if (FreeAt(chain, n, x, y)) break;
    x += pushX;
    y += pushY;
  }
  int32_t ax = x, ay = y;
  const uint32_t moves = Draw(ctx) % 3u + 1u;
  for (uint32_t m = 0; m < moves; ++m) {
    switch (Draw(ctx) % 3u) {
      case 0: x += pushX, y += pushY; break;
      case 1: pushX ? y += 1 : x += 1; break;
      default: pushX ? y -= 1 : x -= 1; break;
    }
    if (FreeAt(chain, n, x, y)) ax = x, ay = y;
  }
  const int32_t start[3] = {tail->x + t->pos[ck][0], tail->y + t->pos[ck][1], tail->z + t->pos[ck][2]};
  const int32_t target[2] = {ax + n->pos[cj][0] - n->dir[cj][0], ay + n->pos[cj][1] - n->dir[cj][1]};
  const int32_t targetDir[2] = {-n->dir[cj][0], -n->dir[cj][1]};
  int32_t exitK = -1, endHeight = start[2];
  DungeonNode* corridor = BuildCorridor(ctx, chain, start, t->dir[ck], target, targetDir, &exitK, &endHeight);
  if (!corridor) return nullptr;
  tail->used[ck] = 1;
  tail->next = corridor;
  return AttachPart(corridor, n, ax, ay, endHeight, cj);
}

DungeonNode* AddBranchPart(RandomDungeonParts* ctx, DungeonNode* chain, int32_t kind) {
  DungeonPart* n = PickDungeonPart(ctx, kind);
  if (!n || !chain) return nullptr;
  struct Cand {
    DungeonNode* node;
    int32_t i, j, x, y;
  };
  auto candidateOf = [&](DungeonNode* node, int32_t i, Cand* out) {
    const DungeonPart* p = node->part;
    const int32_t cdx = p->dir[i][0], cdy = p->dir[i][1];
    int32_t j = -1;
    for (int32_t q = 0; q < kDungeonConnectors && j < 0; ++q) {
      const int32_t a = n->dir[q][0] * cdx, b = n->dir[q][1] * cdy;
      if (a < 1 && b < 1 && !(a == 0 && b == 0)) j = q;
    }
    const int32_t px = node->x + p->pos[i][0], py = node->y + p->pos[i][1];
    const int32_t bx = cdx > 0 ? px - n->box[0] : cdx < 0 ? px - n->box[2] : px;
    const int32_t by = cdy > 0 ? py - n->box[1] : cdy < 0 ? py - n->box[3] : py;
    for (int32_t d = 0; d <= 2; ++d) {
      const Box swept{std::min(px, px + d * cdx), std::min(py, py + d * cdy), std::max(px, px + d * cdx),
                      std::max(py, py + d * cdy)};
      for (DungeonNode* c = chain; c; c = c->next)
        if (c->part && Overlap(swept, NodeBox(c, 0))) return false;
      if (FreeAt(chain, n, bx + d * cdx, by + d * cdy)) {
        *out = Cand{node, i, j, bx + d * cdx, by + d * cdy};
        return true;
      }
    }
    return false;
  };
  int32_t count = 0;
  for (DungeonNode* c = chain; c; c = c->next)
    for (int32_t i = 0; c->part && c->part->kind == 2 && i < kDungeonConnectors; ++i) {
      Cand cand{};
      if (Named(c->part, i) && !c->used[i] && candidateOf(c, i, &cand)) ++count;
    }
  if (!count) return nullptr;
  int32_t skip = static_cast<int32_t>(Draw(ctx) % static_cast<uint32_t>(count));
  Cand taken{};
  bool found = false, skipRoom = false;
  for (DungeonNode* c = chain; c && !found; c = c->next) {
    skipRoom = false;
    for (int32_t i = 0; c->part && c->part->kind == 2 && i < kDungeonConnectors && !found && !skipRoom; ++i) {
      Cand cand{};
      if (!Named(c->part, i) || c->used[i] || !candidateOf(c, i, &cand)) continue;
      if (skip-- > 0) continue;
      if (cand.j < 0) {
        skipRoom = true;  // the next room's first candidate instead
        skip = 0;
        continue;
      }
      taken = cand;
      found = true;
    }
  }
  if (!found) return nullptr;
  const DungeonPart* p = taken.node->part;
  const int32_t cdx = p->dir[taken.i][0], cdy = p->dir[taken.i][1];
  int32_t x = taken.x, y = taken.y, ax = x, ay = y;
  const uint32_t moves = Draw(ctx) % 6u;
  for (uint32_t m = 0; m < moves; ++m) {
    switch (Draw(ctx) % 3u) {
      case 0: x += cdx, y += cdy; break;
      case 1: if (cdx == 0) x += 1; else if (cdy == 0) y += 1; break;
      default: if (cdx == 0) x -= 1; else if (cdy == 0) y -= 1; break;
    }
    if (FreeAt(chain, n, x, y)) ax = x, ay = y;
  }
  const int32_t start[3] = {taken.node->x + p->pos[taken.i][0], taken.node->y + p->pos[taken.i][1],
                            taken.node->z + p->pos[taken.i][2]};
  const int32_t startDir[2] = {cdx, cdy};
  const int32_t target[2] = {ax + n->pos[taken.j][0] - n->dir[taken.j][0], ay + n->pos[taken.j][1] - n->dir[taken.j][1]};
  const int32_t targetDir[2] = {-n->dir[taken.j][0], -n->dir[taken.j][1]};
  int32_t exitK = -1, endHeight = start[2];
  DungeonNode* corridor = BuildCorridor(ctx, chain, start, startDir, target, targetDir, &exitK, &endHeight);
  if (!corridor) return nullptr;
  taken.node->used[taken.i] = 1;
  Last(chain)->next = corridor;
  return AttachPart(corridor, n, ax, ay, endHeight, taken.j);
}

DungeonLayout* GenerateRandomDungeon(RandomDungeonParts* ctx, uint32_t seed, int32_t theme) {
  const DungeonSeedFields f = DungeonSeedFieldsOf(seed);
  const DungeonStart s = StartDungeonLayout(&ctx->random, seed);
  auto* layout = static_cast<DungeonLayout*>(MemCalloc(1, sizeof(DungeonLayout)));
  if (!layout) return nullptr;
  layout->sizeClass = f.sizeClass;
  layout->theme = theme;
  layout->difficulty = f.difficulty;
  layout->level = s.level;
  layout->threshold = s.threshold;
  BuildDungeonPartLists(ctx, theme, f.specialRoom, f.sideRooms);
  DungeonNode* chain = NewNode();
  if (!chain) {
    ReleaseDungeonPartLists(ctx);
    MemFree(layout);
    return nullptr;
  }
  chain->part = PickDungeonPart(ctx, 0);
  int32_t mainPath = s.mainPath, total = s.totalRooms, fail = 0;
  bool special = f.specialRoom;
  while (mainPath > 0) {
    bool counted = false;
    if (special) {
      const uint32_t r = Draw(ctx);
      if (static_cast<uint32_t>(mainPath >> 1) >= r % static_cast<uint32_t>(mainPath) &&
          ExtendMainPath(ctx, chain, 4, s.threshold)) {
        special = false;
        counted = true;
      }
    }
    if (!counted) {
      if (ExtendMainPath(ctx, chain, 2, s.threshold) || fail > 9) counted = true;
      else ++fail;
    }
    if (counted) --mainPath, --total, fail = 0;
  }
  if (!ExtendMainPath(ctx, chain, 1, s.threshold)) {
    fail = 0;
    while (fail < 10 && !AddBranchPart(ctx, chain, 1)) ++fail;
  }
  while (total > 0) {
    bool counted = false;
    if (f.sideRooms) {
      const uint32_t r = Draw(ctx);
      if (static_cast<uint32_t>(total >> 2) >= r % static_cast<uint32_t>(total) && AddBranchPart(ctx, chain, 5))
        counted = true;
    }
    if (!counted) {
      if (AddBranchPart(ctx, chain, 2) || fail > 9) counted = true;
      else ++fail;
    }
    if (counted) --total, fail = 0;
  }
  layout->first = chain;
  ReleaseDungeonPartLists(ctx);
  return layout;
}
