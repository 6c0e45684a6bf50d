#include "menu9/rsf_heap.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cstring>

#include "libmisc/heap.h"

namespace {

constexpr uint32_t kFirstFree = kRsfBlockOverhead;  // the first free block's offset in the arena
constexpr uint32_t kEndSentinel = kRsfBlockOverhead + kRsfArenaFree;
// The largest total a class exists for: totals stay below 65,536 (16 first levels).
constexpr size_t kMaxRequest = 0xFFFF - kRsfBlockOverhead;

// The list index of a block of total size t: first level x 16 + second level.
inline uint32_t ClassOf(uint32_t total) {
  // total >> (fl - 4) is 16 + the second level.
  const uint32_t fl = static_cast<uint32_t>(std::bit_width(total)) - 1;
  return (fl - 1) * 16 + (total >> (fl - 4));
}

inline uint32_t Distance(const RsfBlock* block) { return block->size + kRsfBlockOverhead; }

inline RsfBlock* At(uint8_t* p) { return reinterpret_cast<RsfBlock*>(p); }

inline void WriteTrailer(RsfBlock* block) {
  const uint32_t distance = Distance(block);
  std::memcpy(reinterpret_cast<uint8_t*>(block) + kRsfHeaderBytes + block->size, &distance, 4);
}

// Only the fields a free block is read by: the list links are set when it is listed, the
// owner's fields when it is handed out.
inline void LayBlock(uint8_t* where, uint32_t size) {
  RsfBlock* block = At(where);
  block->size = size;
  block->used = 0;
  WriteTrailer(block);
}

inline bool IsSentinel(const RsfPool* pool, const RsfBlock* block) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(block);
  return p == pool->arena || p == pool->arena + kEndSentinel;
}

// Every insertion sets both bits, even when the list already had entries: the first-level bit
// is cleared whenever any list of its level empties.
inline void MarkListed(RsfPool* pool, uint32_t c) {
  pool->firstMap |= 1u << (c >> 4);
  pool->secondMap[c >> 4] |= 1u << (c & 15);
}

// Appends at the tail of list c; the head's prev names the tail.
inline void Insert(RsfPool* pool, RsfBlock* block, uint32_t c) {
  RsfBlock*& head = pool->heads[c];
  block->next = nullptr;
  if (!head) {
    head = block;
    block->prev = block;
  } else {
    RsfBlock* tail = head->prev;
    tail->next = block;
    block->prev = tail;
    head->prev = block;
  }
  MarkListed(pool, c);
}

inline void Unlink(RsfPool* pool, RsfBlock* block, uint32_t c) {
  RsfBlock*& head = pool->heads[c];
  if (block == head) {
    head = block->next;
    if (head) head->prev = block->prev;
  } else {
    block->prev->next = block->next;
    if (block->next) {
      block->next->prev = block->prev;
    } else {
      head->prev = block->prev;
    }
  }
  if (!head) {
    pool->secondMap[c >> 4] &= ~(1u << (c & 15));
    pool->firstMap &= ~(1u << (c >> 4));
  }
}

// A free block that is alone in its list and keeps its class after a split or merge stays
// where it is: unlinking and appending it again would leave the same list.
inline bool StaysListed(const RsfPool* pool, const RsfBlock* block, uint32_t from, uint32_t to) {
  return from == to && pool->heads[from] == block && !block->next;
}

// Moves the sole entry of list c from one address to another.
inline void Relist(RsfPool* pool, RsfBlock* block, uint32_t c) {
  pool->heads[c] = block;
  block->prev = block;
  block->next = nullptr;
  MarkListed(pool, c);
}

RsfPool* MakePool() {
  auto* pool = static_cast<RsfPool*>(MemAlloc(kRsfPoolBytes));
  if (pool) RsfPoolInit(pool);
  return pool;
}

void SetPool(RsfHeap* heap, uint32_t index, RsfPool* pool) {
  heap->pools[index] = pool;
  const uint64_t bit = uint64_t{1} << (index % 64);
  if (pool) heap->present[index / 64] |= bit;
  else heap->present[index / 64] &= ~bit;
}

// The first existing pool at or after from, or kRsfPoolCount.
uint32_t NextPool(const RsfHeap* heap, uint32_t from) {
  for (uint32_t word = from / 64; word < std::size(heap->present); ++word) {
    uint64_t bits = heap->present[word];
    if (word == from / 64) bits &= ~uint64_t{0} << (from % 64);
    if (bits) return std::min(kRsfPoolCount, word * 64 + static_cast<uint32_t>(std::countr_zero(bits)));
  }
  return kRsfPoolCount;
}

// The first missing pool slot at or after from, or kRsfPoolCount.
uint32_t NextFreeSlot(const RsfHeap* heap, uint32_t from) {
  for (uint32_t word = from / 64; word < std::size(heap->present); ++word) {
    uint64_t bits = ~heap->present[word];
    if (word == from / 64) bits &= ~uint64_t{0} << (from % 64);
    if (bits) return std::min(kRsfPoolCount, word * 64 + static_cast<uint32_t>(std::countr_zero(bits)));
  }
  return kRsfPoolCount;
}

RsfBlock* TryPool(RsfHeap* heap, uint32_t index, uint32_t size) {
  RsfPool* pool = heap->pools[index];
  RsfBlock* block = RsfPoolAlloc(pool, size);
  if (block) {
    block->count = 0;
    block->heap = heap;
    block->owner = pool;
    block->pool = static_cast<uint16_t>(index);
  }
  return block;
}

}  // namespace

void RsfPoolInit(RsfPool* pool) {
  std::memset(pool->heads, 0, sizeof pool->heads);
  pool->firstMap = 0;
  std::memset(pool->secondMap, 0, sizeof pool->secondMap);
  pool->freeBytes = kRsfArenaFree;
  pool->empty = 1;
  pool->shift = 4;
  std::memset(pool->arena, 0, kRsfBlockOverhead);
  std::memset(pool->arena + kFirstFree, 0, kRsfHeaderBytes);
  std::memset(pool->arena + kEndSentinel, 0, kRsfHeaderBytes);
  LayBlock(pool->arena, 0);
  LayBlock(pool->arena + kFirstFree, kRsfArenaFree - kRsfBlockOverhead);
  Insert(pool, At(pool->arena + kFirstFree), ClassOf(kRsfArenaFree));
  LayBlock(pool->arena + kEndSentinel, 0);
}

RsfBlock* RsfPoolAlloc(RsfPool* pool, uint32_t size) {
  pool->empty = 0;
  if (size > kMaxRequest) return nullptr;
  const uint32_t total = size + kRsfBlockOverhead;
  const uint32_t c = ClassOf(total);
  const uint32_t first = c >> 4;
  // The second-level maps mirror the lists exactly, so the maps answer without the heads.
  if (pool->secondMap[first] & (1u << (c & 15))) return nullptr;
  uint32_t fl = first;
  uint32_t seconds = pool->secondMap[fl] & (~0u << (c & 15));
  if (!seconds) {
    // A smaller block on the request's own level also ends the search: the request moves on
    // to the next pool.
    const uint32_t firsts = pool->firstMap & (~0u << first);
    if (!firsts) return nullptr;
    fl = static_cast<uint32_t>(std::countr_zero(firsts));
    if (fl == first) return nullptr;
    seconds = pool->secondMap[fl];
    if (!seconds) return nullptr;
  }
  const uint32_t found = fl * 16 + static_cast<uint32_t>(std::countr_zero(seconds));
  RsfBlock* block = pool->heads[found];
  if (!block || Distance(block) < total + 80) return nullptr;
  const uint32_t rest = block->size - total;
  uint8_t* after = reinterpret_cast<uint8_t*>(block) + total;
  const uint32_t restClass = ClassOf(rest + kRsfBlockOverhead);
  const bool stays = StaysListed(pool, block, found, restClass);
  if (!stays) Unlink(pool, block, found);
  block->size = size;
  WriteTrailer(block);
  LayBlock(after, rest);
  if (stays) {
    Relist(pool, At(after), restClass);
  } else {
    Insert(pool, At(after), restClass);
  }
  block->used = 1;
  pool->freeBytes = static_cast<uint16_t>(pool->freeBytes - total);
  return block;
}

void RsfPoolFree(RsfPool* pool, RsfBlock* block) {
  block->used = 0;
  pool->freeBytes = static_cast<uint16_t>(pool->freeBytes + Distance(block));
  uint8_t* p = reinterpret_cast<uint8_t*>(block);
  uint32_t backDistance;
  std::memcpy(&backDistance, p - 16, 4);
  RsfBlock* before = At(p - backDistance);
  RsfBlock* after = At(p + Distance(block));
  // Sentinels are known by their place, so a freed empty payload still merges with its
  // neighbours.
  const bool mergeBefore = !before->used && !IsSentinel(pool, before);
  const bool mergeAfter = !after->used && !IsSentinel(pool, after);
  uint32_t size = block->size;
  if (mergeBefore) size += Distance(before);
  if (mergeAfter) size += Distance(after);
  const uint32_t c = ClassOf(size + kRsfBlockOverhead);
  if (mergeAfter) Unlink(pool, after, ClassOf(Distance(after)));
  if (mergeBefore) {
    const uint32_t was = ClassOf(Distance(before));
    const bool stays = StaysListed(pool, before, was, c);
    if (!stays) Unlink(pool, before, was);
    before->size = size;
    WriteTrailer(before);
    if (stays) {
      MarkListed(pool, c);
    } else {
      Insert(pool, before, c);
    }
  } else {
    block->size = size;
    WriteTrailer(block);
    Insert(pool, block, c);
  }
  if (pool->freeBytes == kRsfArenaFree) pool->empty = 1;
}

bool RsfHeapInit(RsfHeap* heap) {
  *heap = RsfHeap{};
  for (uint32_t i = 0; i < kRsfPermanentPools; ++i) {
    SetPool(heap, i, MakePool());
    if (!heap->pools[i]) {
      RsfHeapRelease(heap);
      return false;
    }
  }
  return true;
}

void RsfHeapRelease(RsfHeap* heap) {
  for (uint32_t i = NextPool(heap, 0); i < kRsfPoolCount; i = NextPool(heap, i + 1)) {
    MemFree(heap->pools[i]);
    SetPool(heap, i, nullptr);
  }
  heap->hint = 0;
}

RsfBlock* RsfAlloc(RsfHeap* heap, size_t size, bool transient) {
  if (size > kMaxRequest) return nullptr;
  const uint32_t rounded = static_cast<uint32_t>((size + 15) & ~size_t{15});
  const uint32_t start = transient ? 0 : heap->hint;
  RsfBlock* block = heap->pools[start] ? TryPool(heap, start, rounded) : nullptr;
  if (!block) {
    for (uint32_t i = NextPool(heap, start); i < kRsfPoolCount; i = NextPool(heap, i + 1)) {
      if (i == start || heap->pools[i]->freeBytes <= rounded) continue;
      block = TryPool(heap, i, rounded);
      if (block) {
        if (!transient) heap->hint = static_cast<uint16_t>(i);
        break;
      }
    }
  }
  if (!block) {
    const uint32_t slot = NextFreeSlot(heap, kRsfPermanentPools);
    if (slot == kRsfPoolCount) return nullptr;
    if (!transient) heap->hint = static_cast<uint16_t>(slot);
    SetPool(heap, slot, MakePool());
    if (!heap->pools[slot]) return nullptr;
    block = TryPool(heap, slot, rounded);
    if (!block) return nullptr;
  }
  std::memset(RsfPayload(block), 0, block->size);
  return block;
}

void RsfFree(void* payload) {
  if (!payload) return;
  RsfBlock* block = RsfHeaderOf(payload);
  RsfHeap* heap = block->heap;
  const uint16_t index = block->pool;
  RsfPool* pool = block->owner;
  RsfPoolFree(pool, block);
  if (pool->empty && index >= kRsfPermanentPools) {
    MemFree(pool);
    SetPool(heap, index, nullptr);
    heap->hint = index;
  } else if (index >= 2) {
    heap->hint = index;
  }
}
