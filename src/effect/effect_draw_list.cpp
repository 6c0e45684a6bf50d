// The frame's draw-packet list: the packets of the drawn instances sorted by render state and
// depth, neighbours that may share one draw marked and baked by the workers, and the list of
// key triples with their chains and batches that DrawGroup walks.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "effect/effect_area.h"
#include "effect/effect_draw.h"
#include "effect/effect_packet.h"
#include "effect/pyrel_manager.h"
#include "libmisc/errorlog.h"

namespace {

using SameLayerFn = int32_t (*)(const EffectInstance* a, const EffectInstance* b);

template <typename T>
int32_t Order(T a, T b) {
  return (a > b) - (a < b);
}

const EffectElement* KeyElement(const DrawPacket* p) { return p->instance ? p->instance->element : nullptr; }
int32_t ShapeOf(const DrawPacket* p) {
  const EffectElement* e = KeyElement(p);
  return e ? e->shapeType : 0;
}

// The texture slots a vertex type's program reads.
int32_t ProgramTextureCount(const DrawPacket* p) {
  const int32_t set = p->vertexType == 2 ? 0 : (p->vertexType == 3 ? 1 : -1);
  if (set < 0) return 0;
  const int32_t n = p->manager ? p->manager->shaders[set].kind : (set == 0 ? 1 : 4);
  return std::clamp(n, 0, 4);
}

// The deeper instance first, then the smaller handle.
int32_t InstanceOrder(const DrawPacket* a, const DrawPacket* b) {
  const EffectInstance* x = a->instance;
  const EffectInstance* y = b->instance;
  if (!x || !y) return Order(x != nullptr, y != nullptr);
  if (int32_t r = Order(y->viewDepth, x->viewDepth)) return r;
  return Order(x->handle, y->handle);
}

bool SameTriple(const DrawPacket* a, const DrawPacket* b) {
  return a->group == b->group && a->layerKey == b->layerKey && a->waterKey == b->waterKey;
}

void LogFull() { ErrorLog("DrawPacketList is full!!"); }

// The two halves of the pointer array only ever hold packets.
DrawPacket** Sorted(CPyrelManager* m) { return reinterpret_cast<DrawPacket**>(m->packetPointers); }

// The order's steps after the state word: all that tells apart packets whose earlier steps
// are equal.
int32_t CompareTail(const DrawPacket* a, const DrawPacket* b) {
  const EffectElement* ea = KeyElement(a);
  const EffectElement* eb = KeyElement(b);
  if (a->vertexType == 3 && ea && eb) {
    if (ea != eb) {
      if (int32_t r = Order(ea->shaderVariant, eb->shaderVariant)) return r;
      if (int32_t r = Order(ea->shaderFlags, eb->shaderFlags)) return r;
    }
    for (int32_t i = 0; i < 5; ++i) {
      if (!(ea->shaderFlags & (1u << i))) continue;
      if (a->paramOn[i] == b->paramOn[i] && std::memcmp(a->params[i], b->params[i], sizeof a->params[i]) == 0)
        continue;
      const int32_t r = InstanceOrder(a, b);
      return r != 0 ? r : 1;
    }
  }
  if (int32_t r = Order(a->depth, b->depth)) return r;
  if (int32_t r = Order(a->sortKey, b->sortKey)) return r;
  const bool models = a->model && b->model;
  if (!models) {
    if (int32_t r = Order(a->primitive, b->primitive)) return r;
  } else if (ea && eb && ea != eb) {
    if (int32_t r = std::strncmp(ea->modelName, eb->modelName, 32)) return r < 0 ? -1 : 1;
  }
  if (a->vertexType == 1) {
    const float dr = a->colourAdd[0] - b->colourAdd[0];
    const float dg = a->colourAdd[1] - b->colourAdd[1];
    const float db = a->colourAdd[2] - b->colourAdd[2];
    if (dr != 0.0f || dg != 0.0f || db != 0.0f) return Order(dg * 60.0f + dr * 30.0f + db * 10.0f, 0.0f);
  }
  return 0;
}

// Quicksort that stays inside its range whatever the comparator answers: the general
// program's depth rule is not a strict weak order.
template <typename Compare>
void SortPackets(DrawPacket** a, int64_t lo, int64_t hi, Compare compare) {
  while (hi - lo > 16) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (compare(a[mid], a[lo]) < 0) std::swap(a[mid], a[lo]);
    if (compare(a[hi], a[lo]) < 0) std::swap(a[hi], a[lo]);
    if (compare(a[hi], a[mid]) < 0) std::swap(a[hi], a[mid]);
    DrawPacket* pivot = a[mid];
    int64_t i = lo, j = hi;
    while (i <= j) {
      while (i <= hi && compare(a[i], pivot) < 0) ++i;
      while (j >= lo && compare(pivot, a[j]) < 0) --j;
      if (i <= j) std::swap(a[i++], a[j--]);
    }
    // The smaller side recursively, the larger one in the loop.
    if (j - lo < hi - i) {
      if (lo < j) SortPackets(a, lo, j, compare);
      lo = i;
    } else {
      if (i < hi) SortPackets(a, i, hi, compare);
      hi = j;
    }
  }
  for (int64_t i = lo + 1; i <= hi; ++i) {
    DrawPacket* v = a[i];
    int64_t j = i - 1;
    while (j >= lo && compare(v, a[j]) < 0) {
      a[j + 1] = a[j];
      --j;
    }
    a[j + 1] = v;
  }
}

// The strict order's first steps as unsigned keys (a signed value with its sign bit flipped
// orders as the signed one): key triple, fourth key, vertex type, four texture slots (those the
// program does not read as 0), three state values, element kind, state word.
constexpr int32_t kLeadKeys = 14;
uint32_t Biased(int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; }
void LeadKeys(const DrawPacket* p, uint32_t* out) {
  out[0] = Biased(p->group);
  out[1] = Biased(p->layerKey);
  out[2] = Biased(p->waterKey);
  out[3] = Biased(p->fourthKey);
  out[4] = Biased(p->vertexType);
  const int32_t n = ProgramTextureCount(p);
  for (int32_t k = 0; k < 4; ++k) out[5 + k] = k < n ? Biased(p->texIds[k]) : 0u;
  for (int32_t k = 0; k < 3; ++k) out[9 + k] = Biased(p->stateValues[k]);
  out[12] = Biased(ShapeOf(p));
  out[13] = p->stateWord & 0xC3u;
}

// Rows of keys packed into words, the least significant word first: each key takes the bits
// its values span over the rows (its least value subtracted), the first key the highest bits,
// so that the rows compare as the words do, from the last word down.
struct PackedRows {
  int32_t words = 0;  // a row
  int32_t bits = 0;
  std::vector<uint64_t> data;
};

int32_t WidthOf(uint64_t span) { return span == 0 ? 0 : 64 - __builtin_clzll(span); }

// Packs `count` rows of `keys` fields; field(i, k) reads field k of row i and width[k] (from
// the span of its values) gives its bits, the first field the most significant.
template <typename Field>
void PackRows(PackedRows* rows, uint32_t count, int32_t keys, const uint64_t* least, const int32_t* width,
              Field field) {
  // The fields that vary, from the least significant.
  int32_t active[16], n = 0, bits = 0;
  for (int32_t k = keys - 1; k >= 0; --k)
    if (width[k]) active[n++] = k, bits += width[k];
  rows->bits = bits;
  rows->words = std::max(1, (bits + 63) / 64);
  rows->data.resize(static_cast<size_t>(count) * static_cast<size_t>(rows->words));
  uint64_t* data = rows->data.data();
  if (rows->words == 1) {
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t w = 0;
      for (int32_t a = n - 1; a >= 0; --a) w = (w << width[active[a]]) | (field(i, active[a]) - least[active[a]]);
      data[i] = w;
    }
    return;
  }
  std::fill(rows->data.begin(), rows->data.end(), 0);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t* row = data + static_cast<size_t>(i) * static_cast<size_t>(rows->words);
    int32_t at = 0;
    for (int32_t a = 0; a < n; ++a) {
      const int32_t k = active[a];
      const uint64_t v = field(i, k) - least[k];
      row[at / 64] |= v << (at % 64);
      if (at % 64 + width[k] > 64) row[at / 64 + 1] |= v >> (64 - at % 64);
      at += width[k];
    }
  }
}

bool RowLess(const uint64_t* x, const uint64_t* y, int32_t words) {
  for (int32_t w = words - 1; w >= 0; --w)
    if (x[w] != y[w]) return x[w] < y[w];
  return false;
}

// Sorts `index` (row numbers into rows) stably by the rows, a byte of the key a pass from the
// lowest byte up; a pass whose byte is the same in every row moves nothing. Few rows are sorted
// by insertion, which costs less than the passes' counts there. `spare` holds n entries.
void SortByRows(const PackedRows& rows, uint32_t* index, uint32_t n, uint32_t* spare) {
  if (rows.bits == 0 || n < 2) return;
  const uint64_t* data = rows.data.data();
  const auto words = static_cast<size_t>(rows.words);
  if (n < 64) {
    for (uint32_t i = 1; i < n; ++i) {
      const uint32_t x = index[i];
      uint32_t j = i;
      for (; j > 0 && RowLess(data + x * words, data + index[j - 1] * words, rows.words); --j) index[j] = index[j - 1];
      index[j] = x;
    }
    return;
  }
  uint32_t* from = index;
  uint32_t* to = spare;
  if (words == 1) {
    // One word a row: the words go along with the row numbers, read in order each pass, and
    // only the bytes in which some rows differ take a pass.
    thread_local std::vector<uint64_t> carried;
    carried.resize(2 * static_cast<size_t>(n));
    uint64_t* key = carried.data();
    uint64_t* toKey = key + n;
    uint64_t differ = 0;
    for (uint32_t i = 0; i < n; ++i) differ |= (key[i] = data[index[i]]) ^ data[index[0]];
    for (int32_t shift = 0; shift < rows.bits; shift += 8) {
      if (((differ >> shift) & 0xFF) == 0) continue;
      uint32_t start[257] = {};
      for (uint32_t i = 0; i < n; ++i) ++start[((key[i] >> shift) & 0xFF) + 1];
      for (int32_t d = 0; d < 256; ++d) start[d + 1] += start[d];
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = start[(key[i] >> shift) & 0xFF]++;
        toKey[at] = key[i];
        to[at] = from[i];
      }
      std::swap(key, toKey);
      std::swap(from, to);
    }
    if (from != index) std::memcpy(index, from, sizeof(uint32_t) * n);
    return;
  }
  for (int32_t shift = 0; shift < rows.bits; shift += 8) {
    const uint64_t* column = data + shift / 64;
    const int32_t s = shift % 64;
    uint32_t start[257] = {};
    for (uint32_t i = 0; i < n; ++i) ++start[((column[from[i] * words] >> s) & 0xFF) + 1];
    bool moves = true;
    for (int32_t d = 0; d < 256 && moves; ++d) moves = start[d + 1] != n;
    if (!moves) continue;
    for (int32_t d = 0; d < 256; ++d) start[d + 1] += start[d];
    for (uint32_t i = 0; i < n; ++i) to[start[(column[from[i] * words] >> s) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != index) std::memcpy(index, from, sizeof(uint32_t) * n);
}

// A float's order as an unsigned key: -0 and +0 alike, as the comparisons take them.
uint32_t FloatKey(float f) {
  if (f == 0.0f) f = 0.0f;
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

// The tail of the order for a run of packets whose leading keys are equal, where it is a strict
// weak order of plain values: no model, no number that is not one, no general-program element
// whose parameter groups take part and, for plain vertices, one colour add. The keys then are
// the element's variant and flags (general program), depth, sort key, primitive and the
// instance order (instance first, the deeper first, the smaller handle first). They are read
// with the leading keys, in the packets' own order, so that the sort reads no packet again.
struct TailKey {
  uint32_t keys[7];
  uint64_t handle;
  float colour[3];
  bool plain;  // the packet's tail is these keys
};

void ReadTail(const DrawPacket* p, TailKey* k) {
  const EffectElement* e = KeyElement(p);
  const int32_t type = p->vertexType;
  k->plain = !p->model && !std::isnan(p->depth) && !(p->instance && std::isnan(p->instance->viewDepth)) &&
             !(type == 3 && (!e || (e->shaderFlags & 0x1Fu)));
  k->keys[0] = type == 3 && e ? Biased(e->shaderVariant) : 0u;
  k->keys[1] = type == 3 && e ? e->shaderFlags : 0u;
  k->keys[2] = FloatKey(p->depth);
  k->keys[3] = Biased(p->sortKey);
  k->keys[4] = Biased(p->primitive);
  k->keys[5] = p->instance ? 1u : 0u;
  k->keys[6] = p->instance ? ~FloatKey(p->instance->viewDepth) : 0u;
  k->handle = p->instance ? p->instance->handle : 0u;
  for (int32_t c = 0; c < 3; ++c) k->colour[c] = p->colourAdd[c];
}

// Whether a run of packets with equal leading keys (their tails) is ordered by
// the tail keys alone: plain packets and, for plain vertices, one colour add.
bool PlainRun(const TailKey* run, uint32_t n, bool coloured) {
  const TailKey& first = run[0];
  for (uint32_t i = 0; i < n; ++i) {
    const TailKey& k = run[i];
    if (!k.plain) return false;
    if (coloured)
      for (int32_t c = 0; c < 3; ++c)
        if (k.colour[c] != first.colour[c]) return false;
  }
  return true;
}

bool TailLess(const TailKey& x, const TailKey& y) {
  for (int32_t k = 0; k < 7; ++k)
    if (x.keys[k] != y.keys[k]) return x.keys[k] < y.keys[k];
  return x.handle < y.handle;
}

// Sorts a run of packets with equal leading keys that is not plain by the rest of the order.
void SortRun(uint32_t* run, uint32_t n, DrawPacket* const* packets) {
  thread_local std::vector<DrawPacket*> list;
  list.resize(n);
  for (uint32_t i = 0; i < n; ++i) list[i] = packets[run[i]];
  SortPackets(list.data(), 0, static_cast<int64_t>(n) - 1, [](const DrawPacket* a, const DrawPacket* b) {
    if (int32_t r = CompareTail(a, b)) return r;
    return InstanceOrder(a, b);
  });
  // Back to indices: the packets of the run are distinct.
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t j = i;
    while (packets[run[j]] != list[i]) ++j;
    std::swap(run[i], run[j]);
  }
}

bool Mergeable(CPyrelManager* m, const DrawPacket* a, const DrawPacket* b) {
  if (ComparePacketKeys(a, b, false) != 0) return false;
  const auto same = m ? reinterpret_cast<SameLayerFn>(m->callbacks[7]) : nullptr;
  return !same || same(a->instance, b->instance) != 0;
}

}  // namespace

int32_t ComparePacketKeys(const DrawPacket* a, const DrawPacket* b, bool strict) {
  if (int32_t r = Order(a->group, b->group)) return r;
  if (int32_t r = Order(a->layerKey, b->layerKey)) return r;
  if (int32_t r = Order(a->waterKey, b->waterKey)) return r;
  if (strict)
    if (int32_t r = Order(a->fourthKey, b->fourthKey)) return r;
  if (int32_t r = Order(a->vertexType, b->vertexType)) return r;
  for (int32_t k = 0, n = ProgramTextureCount(a); k < n; ++k)
    if (int32_t r = Order(a->texIds[k], b->texIds[k])) return r;
  for (int32_t k = 0; k < 3; ++k)
    if (int32_t r = Order(a->stateValues[k], b->stateValues[k])) return r;
  const int32_t shapeA = ShapeOf(a), shapeB = ShapeOf(b);
  if (strict) {
    if (int32_t r = Order(shapeA, shapeB)) return r;
  } else if (shapeA == 2 || shapeB == 2) {
    return 1;  // a model draws alone
  }
  if (int32_t r = Order(a->stateWord & 0xC3u, b->stateWord & 0xC3u)) return r;
  return CompareTail(a, b);
}

void SortDrawPackets(DrawPacket** packets, uint32_t count) {
  if (!packets || count < 2) return;
  // The order's steps up to the state word compare plain integers of the packet and its
  // element: as one row of keys per packet they form a strict weak order, sorted by the bytes of
  // the packed rows in linear passes. Runs of equal rows are then put in the order of their tail:
  // short plain runs by insertion, the long ones all together by the packed tail keys and then
  // back to their runs in one pass, the others one by one by the order's own comparison. Every
  // step is linear in the packets but the last, which plain frames do not take. The work arrays
  // stay with the thread (the leader sorts every frame).
  constexpr int32_t kTailKeys = 8;
  // Runs up to this long are sorted by insertion, longer ones together in linear passes.
  constexpr uint32_t kShortRun = 32;
  struct Scratch {
    std::vector<uint32_t> keys, order, spare, runOf, batch, runStart, sorted;
    std::vector<std::pair<uint32_t, uint32_t>> plainRuns;
    std::vector<TailKey> tails, inOrder;
    std::vector<DrawPacket*> packets;
    PackedRows lead, tail;
  };
  thread_local Scratch scratch;
  scratch.keys.resize(static_cast<size_t>(count) * kLeadKeys);
  scratch.order.resize(count);
  scratch.spare.resize(count);
  scratch.tails.resize(count);
  scratch.packets.assign(packets, packets + count);
  uint32_t* keys = scratch.keys.data();
  uint32_t* order = scratch.order.data();
  TailKey* tails = scratch.tails.data();
  uint32_t leadLeast[kLeadKeys], leadMost[kLeadKeys];
  uint64_t least[kLeadKeys], tailLeast[kTailKeys], tailMost[kTailKeys];
  std::fill(leadLeast, leadLeast + kLeadKeys, ~0u);
  std::fill(leadMost, leadMost + kLeadKeys, 0u);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t* row = keys + static_cast<size_t>(i) * kLeadKeys;
    LeadKeys(packets[i], row);
    ReadTail(packets[i], &tails[i]);
    for (int32_t k = 0; k < kLeadKeys; ++k) {
      leadLeast[k] = std::min(leadLeast[k], row[k]);
      leadMost[k] = std::max(leadMost[k], row[k]);
    }
  }
  int32_t width[kTailKeys > kLeadKeys ? kTailKeys : kLeadKeys];
  for (int32_t k = 0; k < kLeadKeys; ++k) {
    least[k] = leadLeast[k];
    width[k] = WidthOf(leadMost[k] - leadLeast[k]);
  }
  PackRows(&scratch.lead, count, kLeadKeys, least, width,
           [keys](uint32_t i, int32_t k) -> uint64_t { return keys[static_cast<size_t>(i) * kLeadKeys + k]; });
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  SortByRows(scratch.lead, order, count, scratch.spare.data());

  // Within a run of equal rows every earlier step of the order answers 0: its tail decides.
  const auto leadWords = static_cast<size_t>(scratch.lead.words);
  const uint64_t* leadRows = scratch.lead.data.data();
  auto same = [&](uint32_t i, uint32_t j) {
    if (leadWords == 1) return leadRows[order[i]] == leadRows[order[j]];
    return std::memcmp(leadRows + order[i] * leadWords, leadRows + order[j] * leadWords,
                       sizeof(uint64_t) * leadWords) == 0;
  };
  // The tails in this order, read one by one from here on.
  scratch.inOrder.resize(count);
  TailKey* inOrder = scratch.inOrder.data();
  for (uint32_t i = 0; i < count; ++i) inOrder[i] = tails[order[i]];
  scratch.runOf.clear();
  scratch.batch.clear();
  scratch.runStart.clear();
  scratch.plainRuns.clear();
  for (uint32_t first = 0; first < count;) {
    uint32_t end = first + 1;
    while (end < count && same(first, end)) ++end;
    const uint32_t n = end - first;
    if (n > 1) {
      if (!PlainRun(inOrder + first, n, scratch.packets[order[first]]->vertexType == 1)) {
        SortRun(order + first, n, scratch.packets.data());
      } else if (n <= kShortRun) {
        // Stable insertion of the run's places by their tail keys: at most kShortRun squared
        // steps a run.
        const TailKey* key = inOrder + first;
        uint8_t at[kShortRun];
        for (uint32_t i = 0; i < n; ++i) {
          const auto x = static_cast<uint8_t>(i);
          uint32_t j = i;
          for (; j > 0 && TailLess(key[x], key[at[j - 1]]); --j) at[j] = at[j - 1];
          at[j] = x;
        }
        uint32_t was[kShortRun];
        std::memcpy(was, order + first, sizeof(uint32_t) * n);
        for (uint32_t i = 0; i < n; ++i) order[first + i] = was[at[i]];
      } else {
        const auto run = static_cast<uint32_t>(scratch.plainRuns.size());
        scratch.plainRuns.emplace_back(first, end);
        scratch.runStart.push_back(static_cast<uint32_t>(scratch.batch.size()));
        for (uint32_t i = first; i < end; ++i) {
          scratch.runOf.push_back(run);
          scratch.batch.push_back(i);
        }
      }
    }
    first = end;
  }
  if (!scratch.batch.empty()) {
    // Rows and row numbers by place in the batch, which holds places in the order.
    const uint32_t* batch = scratch.batch.data();
    const auto n = static_cast<uint32_t>(scratch.batch.size());
    auto field = [&](uint32_t j, int32_t k) -> uint64_t {
      const TailKey& t = inOrder[batch[j]];
      return k < 7 ? t.keys[k] : t.handle;
    };
    std::fill(tailLeast, tailLeast + kTailKeys, ~uint64_t{0});
    std::fill(tailMost, tailMost + kTailKeys, uint64_t{0});
    for (uint32_t j = 0; j < n; ++j)
      for (int32_t k = 0; k < kTailKeys; ++k) {
        const uint64_t v = field(j, k);
        tailLeast[k] = std::min(tailLeast[k], v);
        tailMost[k] = std::max(tailMost[k], v);
      }
    for (int32_t k = 0; k < kTailKeys; ++k) width[k] = WidthOf(tailMost[k] - tailLeast[k]);
    PackRows(&scratch.tail, n, kTailKeys, tailLeast, width, field);
    scratch.sorted.resize(n);
    uint32_t* sorted = scratch.sorted.data();
    for (uint32_t j = 0; j < n; ++j) sorted[j] = j;
    SortByRows(scratch.tail, sorted, n, scratch.spare.data());
    // Stable by run: each packet to the next place of its run, the runs where they were.
    uint32_t* placed = scratch.spare.data();
    for (uint32_t i = 0; i < n; ++i) placed[scratch.runStart[scratch.runOf[sorted[i]]]++] = order[batch[sorted[i]]];
    uint32_t next = 0;
    for (const auto& [first, end] : scratch.plainRuns)
      for (uint32_t i = first; i < end; ++i) order[i] = placed[next++];
  }
  for (uint32_t i = 0; i < count; ++i) packets[i] = scratch.packets[order[i]];
}

int32_t ComparePackets(const DrawPacket* a, const DrawPacket* b) {
  if (int32_t r = ComparePacketKeys(a, b, true)) return r;
  return InstanceOrder(a, b);
}

uint32_t BuildDrawPacketList(DrawPacket** list, uint32_t capacity, DrawPacket* const* sorted, uint32_t count) {
  uint32_t entries = 0;
  DrawPacket* previous = nullptr;
  // The open batch: its first packet, its last, members and totals.
  DrawPacket* open = nullptr;
  DrawPacket* last = nullptr;
  uint32_t members = 0, vertices = 0, bytes = 0, perVertex = 0;
  auto close = [&] {
    if (open && members > 1) {
      open->batchEnd = last;
      open->batchVertices = vertices;
      open->batchBytes = bytes;
    }
    open = nullptr;
  };
  for (uint32_t i = 0; i < count; ++i) {
    DrawPacket* p = sorted[i];
    if (!p || !p->valid) continue;
    const bool chained = previous && SameTriple(previous, p);
    if (!chained) {
      if (entries >= capacity) {
        LogFull();
        break;
      }
      close();
      list[entries++] = p;
    } else {
      previous->next = p;
    }
    p->next = nullptr;
    p->batchEnd = nullptr;
    p->batchVertices = p->batchBytes = 0;
    if (open) {
      const uint32_t join = p->primitive == 1 ? 4u : (p->primitive == 5 ? 2u : 0u);
      const uint32_t joined = vertices + p->vertexCount + join;
      const bool limited = p->vertexType == 3 && !p->model;
      if (joined <= 0xFFFBu && (!limited || members < 256)) {
        vertices = joined;
        bytes += p->byteCount + join * perVertex;
        ++members;
        last = p;
        if (!p->mergeable) close();
        previous = p;
        continue;
      }
      close();
    }
    if (p->mergeable) {
      open = last = p;
      members = 1;
      vertices = p->vertexCount;
      bytes = p->byteCount;
      perVertex = p->vertexCount ? p->byteCount / p->vertexCount : 0;
    }
    previous = p;
  }
  close();
  if (previous) previous->next = nullptr;
  return entries;
}

int32_t PyrelMergePassCount(uint32_t count) {
  if (count < 2) return 0;
  int32_t passes = 0;
  for (uint64_t chunk = 64;; chunk <<= 6) {
    ++passes;
    if (chunk >= count) return passes;
  }
}

void PyrelMergePass(CPyrelManager* m, DrawPacket* const* sorted, uint32_t count, int32_t pass,
                    std::atomic<uint32_t>* counter) {
  const uint64_t step = uint64_t{1} << (6 * pass);
  const uint64_t chunk = step << 6;
  for (;;) {
    const uint64_t start = counter->fetch_add(static_cast<uint32_t>(std::min<uint64_t>(chunk, 0x80000000u)),
                                              std::memory_order_relaxed);
    if (start >= count) return;
    const uint64_t end = std::min<uint64_t>(count, start + chunk);
    for (uint64_t h = start; h < end; h += step) {
      if (h == 0) continue;
      DrawPacket* a = sorted[h - 1];
      DrawPacket* b = sorted[h];
      if (Mergeable(m, a, b)) {
        a->mergeable = 1;
        BakePacketForMerge(a);
        BakePacketForMerge(b);
      } else {
        a->mergeable = 0;
      }
    }
  }
}

uint32_t PyrelCollectPackets(CPyrelManager* m) {
  DrawPacket** out = Sorted(m);
  if (!out) return 0;
  const uint32_t capacity = m->drawPacketCapacity;
  uint32_t n = 0;
  for (int32_t layer = 0; layer < m->layersInUse; ++layer)
    for (EffectInstance* inst = m->layers[layer]; inst && n < capacity; inst = inst->next) {
      if (!inst->drawn) continue;
      for (void* slot : inst->drawPackets) {
        auto* p = static_cast<DrawPacket*>(slot);
        if (!p || !p->valid || n >= capacity) continue;
        p->mergeable = 0;
        out[n++] = p;
      }
    }
  SortDrawPackets(out, n);
  m->collectedPackets = n;
  return n;
}

void PyrelFinishDrawList(CPyrelManager* m) {
  DrawPacket** sorted = Sorted(m);
  if (!sorted) return;
  m->drawListCount =
      BuildDrawPacketList(sorted + m->drawPacketCapacity, m->drawPacketCapacity, sorted, m->collectedPackets);
  m->drawnFrame = m->frameCounter;
}
