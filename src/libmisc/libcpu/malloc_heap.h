// MAlloc: a lock-protected heap over one large block, with 80-byte block headers, best-fit and
// lowest-address placement, coalescing on free and a damage check. The sound engine keeps its
// PCM heap in one.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

struct MAllocBlockHeader {
  uint64_t size;   // free: span to the next header; in use: payload bytes (span - 80)
  uint64_t state;  // low 48 bits 1 in use, 0 free; bits 48-63 the alignment exponent
  MAllocBlockHeader* prevAddr;
  MAllocBlockHeader* nextAddr;
  MAllocBlockHeader* prevSize;  // size list: free blocks, ascending span
  MAllocBlockHeader* nextSize;
  MAllocBlockHeader* prevFree;  // free blocks in address order, closed by the sentinel
  MAllocBlockHeader* nextFree;
  uint8_t extension[16];
};
static_assert(sizeof(MAllocBlockHeader) == 80);

struct MAlloc {
  uint8_t* blockStart = nullptr;
  uint8_t* blockEnd = nullptr;
  MAllocBlockHeader* firstHeader = nullptr;
  MAllocBlockHeader* sizeHead = nullptr;
  MAllocBlockHeader* m_freefront = nullptr;  // lowest free block
  MAllocBlockHeader* m_freeback = nullptr;   // end sentinel
  uint64_t freeBytes = 0;                    // spans of all free blocks
  uint64_t largestFree = 0;                  // largest free payload, kept approximately
  SysLock lock{};
  int32_t headerExtension = 0;

  // block may be null: the heap then takes its block from the general heap, retrying five
  // times 50 ms apart, and throws std::bad_alloc when the sixth attempt fails.
  static void Init(MAlloc* heap, uint64_t size, void* block);
  // Null when no free block is large enough. alignment below 16 means 16.
  static void* Alloc(MAlloc* heap, uint64_t size, int32_t fromFront, uint64_t alignment);
  static void Free(MAlloc* heap, void* pointer);
};
