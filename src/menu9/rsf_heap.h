// The UI scene runtime's own heap: a two-level segregated-fit allocator over fixed pools taken
// from the general heap, so the scenes' many small short-lived blocks never fragment it.
// One thread only (the scene runtime's); no lock.
#pragma once
#include <cstddef>
#include <cstdint>

struct RsfHeap;
struct RsfPool;

inline constexpr uint32_t kRsfPoolCount = 365;
inline constexpr uint32_t kRsfPermanentPools = 3;  // pools 0-2 live as long as the heap
inline constexpr size_t kRsfPoolBytes = 59600;     // one pool's block of the general heap
inline constexpr uint32_t kRsfArenaFree = 0xE000;  // free bytes of an empty pool (headers included)
inline constexpr uint32_t kRsfBlockOverhead = 64;  // header + trailer
inline constexpr uint32_t kRsfHeaderBytes = 48;
// The largest payload an empty pool gives (a split needs 80 bytes to spare).
inline constexpr uint32_t kRsfLargestBlock = kRsfArenaFree - kRsfBlockOverhead - 80;

// The header in front of every payload.
struct RsfBlock {
  uint32_t size;   // payload bytes, a multiple of 16
  uint32_t count;  // the number of elements the owner placed in the payload
  RsfBlock* prev;  // free-list links; the head's prev is the list's tail
  RsfBlock* next;
  RsfHeap* heap;   // lets a payload be freed without naming its heap
  RsfPool* owner;  // the pool the block lies in (pools[pool] of its heap)
  uint16_t pool;
  uint8_t used;
  uint8_t unused[5];
};
static_assert(sizeof(RsfBlock) == kRsfHeaderBytes);

struct RsfPool {
  // Start sentinel (64), the free space, end sentinel (64).
  alignas(16) uint8_t arena[kRsfBlockOverhead + kRsfArenaFree + kRsfBlockOverhead];
  RsfBlock* heads[256];  // first level x 16 + second level
  uint32_t firstMap;
  uint32_t secondMap[16];
  uint8_t empty;
  uint8_t shift;
  uint16_t freeBytes;
};
static_assert(sizeof(RsfPool) <= kRsfPoolBytes);

struct RsfHeap {
  RsfPool* pools[kRsfPoolCount] = {};
  uint16_t hint = 0;  // the pool a non-transient request tries first
  // Bit i set while pools[i] exists, so the scans pass over missing pools a word at a time.
  uint64_t present[(kRsfPoolCount + 63) / 64] = {};
};

// Makes the permanent pools; false (nothing kept) when the general heap cannot give them.
bool RsfHeapInit(RsfHeap* heap);
// Gives every pool back; blocks still held become invalid.
void RsfHeapRelease(RsfHeap* heap);

// A zero-filled payload of size rounded up to 16, or null. Transient blocks (short-lived) start
// at pool 0 and never move the hint.
RsfBlock* RsfAlloc(RsfHeap* heap, size_t size, bool transient);
// Frees a payload returned through RsfPayload; null is ignored.
void RsfFree(void* payload);

void RsfPoolInit(RsfPool* pool);
RsfBlock* RsfPoolAlloc(RsfPool* pool, uint32_t size);
void RsfPoolFree(RsfPool* pool, RsfBlock* block);

inline void* RsfPayload(RsfBlock* block) {
  return block ? reinterpret_cast<uint8_t*>(block) + kRsfHeaderBytes : nullptr;
}
inline RsfBlock* RsfHeaderOf(void* payload) {
  return reinterpret_cast<RsfBlock*>(static_cast<uint8_t*>(payload) - kRsfHeaderBytes);
}
// Allocates and returns the payload with its element count set, or null.
inline void* RsfAllocArray(RsfHeap* heap, size_t elementSize, uint32_t count, bool transient) {
  RsfBlock* block = RsfAlloc(heap, elementSize * count, transient);
  if (!block) return nullptr;
  block->count = count;
  return RsfPayload(block);
}
