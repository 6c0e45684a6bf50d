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

struct SizeClass {
  uint32_t first;
  uint32_t second;
};

SizeClass ClassOf(uint32_t total) {
  const uint32_t fl = static_cast<uint32_t>(std::bit_width(total)) - 1;
  return {fl, (total - (1u << fl)) >> (fl - 4)};
}

uint32_t Distance(const RsfBlock* block) { return block->size + kRsfBlockOverhead; }

RsfBlock* At(uint8_t* p) { return reinterpret_cast<RsfBlock*>(p); }

void WriteTrailer(RsfBlock* block) {
  const uint32_t distance = Distance(block);
  std::memcpy(reinterpret_cast<uint8_t*>(block) + kRsfHeaderBytes + block->size, &distance, 4);
}

void LayBlock(uint8_t* where, uint32_t size, uint16_t pool, RsfHeap* heap) {
  RsfBlock* block = At(where);
  std::memset(block, 0, sizeof *block);
  block->size = size;
  block->pool = pool;
  block->heap = heap;
  WriteTrailer(block);
}

bool IsSentinel(const RsfPool* pool, const RsfBlock* block) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(block);
  return p == pool->arena || p == pool->arena + kEndSentinel;
}

void Insert(RsfPool* pool, RsfBlock* block) {
  const SizeClass c = ClassOf(Distance(block));
  RsfBlock*& head = pool->heads[c.first * 16 + c.second];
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
  pool->firstMap |= 1u << c.first;
  pool->secondMap[c.first] |= 1u << c.second;
}

void Unlink(RsfPool* pool, RsfBlock* block) {
  const SizeClass c = ClassOf(Distance(block));
  RsfBlock*& head = pool->heads[c.first * 16 + c.second];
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
  block->prev = block->next = nullptr;
  if (!head) {
    pool->secondMap[c.first] &= ~(1u << c.second);
    pool->firstMap &= ~(1u << c.first);
  }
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
  RsfBlock* block = RsfPoolAlloc(heap->pools[index], size);
  if (block) {
    block->pool = static_cast<uint16_t>(index);
    block->heap = heap;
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
  LayBlock(pool->arena, 0, 0, nullptr);
  LayBlock(pool->arena + kFirstFree, kRsfArenaFree - kRsfBlockOverhead, 0, nullptr);
  Insert(pool, At(pool->arena + kFirstFree));
  LayBlock(pool->arena + kEndSentinel, 0, 0, nullptr);
}

RsfBlock* RsfPoolAlloc(RsfPool* pool, uint32_t size) {
  pool->empty = 0;
  if (size > kMaxRequest) return nullptr;
  const uint32_t total = size + kRsfBlockOverhead;
  const SizeClass c = ClassOf(total);
  if (pool->heads[c.first * 16 + c.second]) return nullptr;
  uint32_t fl = c.first;
  uint32_t seconds = pool->secondMap[fl] & (~0u << c.second);
  if (!seconds) {
    // A smaller block on the request's own level also ends the search: the request moves on
    // to the next pool.
    const uint32_t firsts = pool->firstMap & (~0u << c.first);
    if (!firsts) return nullptr;
    fl = static_cast<uint32_t>(std::countr_zero(firsts));
    if (fl == c.first) return nullptr;
    seconds = pool->secondMap[fl];
    if (!seconds) return nullptr;
  }
  const uint32_t sl = static_cast<uint32_t>(std::countr_zero(seconds));
  RsfBlock* block = pool->heads[fl * 16 + sl];
  if (!block || Distance(block) < total + 80) return nullptr;
  Unlink(pool, block);
  const uint32_t rest = block->size - total;
  block->size = size;
  WriteTrailer(block);
  uint8_t* after = reinterpret_cast<uint8_t*>(block) + total;
  LayBlock(after, rest, block->pool, block->heap);
  Insert(pool, At(after));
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
  // Sentinels are known by their place, so a freed empty payload still merges with its
  // neighbours.
  if (!before->used && !IsSentinel(pool, before)) {
    Unlink(pool, before);
    before->size += Distance(block);
    WriteTrailer(before);
    block = before;
  }
  RsfBlock* after = At(reinterpret_cast<uint8_t*>(block) + Distance(block));
  if (!after->used && !IsSentinel(pool, after)) {
    Unlink(pool, after);
    block->size += Distance(after);
    WriteTrailer(block);
  }
  Insert(pool, block);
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
  RsfBlock* block = nullptr;
  if (start < kRsfPoolCount && heap->pools[start]) block = TryPool(heap, start, rounded);
  for (uint32_t i = NextPool(heap, start); !block && i < kRsfPoolCount; i = NextPool(heap, i + 1)) {
    if (i == start || heap->pools[i]->freeBytes <= rounded) continue;
    block = TryPool(heap, i, rounded);
    if (block && !transient) heap->hint = static_cast<uint16_t>(i);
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
  RsfPool* pool = heap->pools[index];
  RsfPoolFree(pool, block);
  if (pool->empty && index >= kRsfPermanentPools) {
    MemFree(pool);
    SetPool(heap, index, nullptr);
    heap->hint = index;
  } else if (index >= 2) {
    heap->hint = index;
  }
}
