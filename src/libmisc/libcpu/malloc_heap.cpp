#include "libmisc/libcpu/malloc_heap.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "hal/debug_out.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

namespace {

using Header = MAllocBlockHeader;

constexpr uint64_t kHeaderBytes = 80;
constexpr uint64_t kStateMask = (uint64_t{1} << 48) - 1;
constexpr uint64_t kMaxPadding = 1048576;
constexpr int kAllocAttempts = 6;
constexpr uint32_t kRetryMs = 50;

bool IsFree(const Header* h) { return (h->state & kStateMask) == 0; }
uint8_t* Bytes(Header* h) { return reinterpret_cast<uint8_t*>(h); }
uint64_t RoundUp(uint64_t value, uint64_t a) { return (value + a - 1) / a * a; }

void InitLock(SysLock* lock) {
  if (lock->state.load(std::memory_order_acquire) == 0) SysLockInit(lock);
}

// Exponent of a power-of-two alignment; other values are reported and recorded as 4.
uint32_t AlignExponent(uint64_t a, const char* message) {
  if ((a & (a - 1)) != 0) {
    ErrorLog("%s", message);
    return 4;
  }
  uint32_t exponent = 0;
  while ((uint64_t{1} << exponent) < a) ++exponent;
  return exponent;
}

void SizeUnlink(MAlloc* heap, Header* h) {
  if (h->prevSize) h->prevSize->nextSize = h->nextSize; else if (heap->sizeHead == h) heap->sizeHead = h->nextSize;
  if (h->nextSize) h->nextSize->prevSize = h->prevSize;
  h->prevSize = h->nextSize = nullptr;
}

void SizePushFront(MAlloc* heap, Header* h) {
  h->prevSize = nullptr;
  h->nextSize = heap->sizeHead;
  if (heap->sizeHead) heap->sizeHead->prevSize = h;
  heap->sizeHead = h;
}

// Moves h forward past every following entry with a smaller span.
void SizeMoveForward(MAlloc* heap, Header* h) {
  Header* after = h->nextSize;
  if (!after || after->size >= h->size) return;
  while (after->nextSize && after->nextSize->size < h->size) after = after->nextSize;
  SizeUnlink(heap, h);
  h->prevSize = after;
  h->nextSize = after->nextSize;
  if (after->nextSize) after->nextSize->prevSize = h;
  after->nextSize = h;
}

void FreeUnlink(MAlloc* heap, Header* h) {
  if (h->prevFree) h->prevFree->nextFree = h->nextFree;
  if (h->nextFree) h->nextFree->prevFree = h->prevFree;
  if (heap->m_freefront == h) heap->m_freefront = h->nextFree;
  h->prevFree = h->nextFree = nullptr;
}

// Core of Alloc, lock held; e is the size already rounded to a.
void* AllocLocked(MAlloc* heap, uint64_t e, uint64_t a, uint32_t exponent) {
  const uint64_t need = e + kHeaderBytes + a;
  Header* h = heap->sizeHead;
  while (h && !(IsFree(h) && h->size >= need)) h = h->nextSize;
  if (!h) return nullptr;

  const uint64_t span = h->size;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(Bytes(h) + kHeaderBytes);
  const uint64_t m = RoundUp(raw, a) - raw;
  uint64_t used = e + m;
  // Headers stay 16-byte aligned even when an odd alignment was asked for.
  uint64_t cut = (used + 15) & ~uint64_t{15};
  Header* oldNextSize = h->nextSize;
  if (span > cut + kHeaderBytes + kHeaderBytes) {
    Header* rest = reinterpret_cast<Header*>(Bytes(h) + kHeaderBytes + cut);
    std::memset(rest, 0, sizeof *rest);
    rest->size = span - (cut + kHeaderBytes);
    rest->prevAddr = h;
    rest->nextAddr = h->nextAddr;
    if (h->nextAddr) h->nextAddr->prevAddr = rest;
    // The rest takes the block's place in both free lists.
    rest->prevSize = h->prevSize;
    rest->nextSize = h->nextSize;
    if (h->prevSize) h->prevSize->nextSize = rest; else heap->sizeHead = rest;
    if (h->nextSize) h->nextSize->prevSize = rest;
    rest->prevFree = h->prevFree;
    rest->nextFree = h->nextFree;
    if (h->prevFree) h->prevFree->nextFree = rest;
    if (h->nextFree) h->nextFree->prevFree = rest;
    if (heap->m_freefront == h) heap->m_freefront = rest;
    h->nextAddr = rest;
    used = cut;
  } else {
    // The last free block of the size list is never consumed whole.
    if (heap->sizeHead == h && !h->nextSize) return nullptr;
    used = span - kHeaderBytes;
    SizeUnlink(heap, h);
    FreeUnlink(heap, h);
  }
  h->size = used;
  h->state = 1 | (uint64_t{exponent} << 48);
  h->prevSize = h->nextSize = h->prevFree = h->nextFree = nullptr;
  std::memset(h->extension, 0, sizeof h->extension);
  heap->freeBytes -= used + kHeaderBytes;

  if (span == heap->largestFree + kHeaderBytes) {
    // Approximate: the block's remainder, or any larger block met further up the size list.
    const uint64_t taken = used + kHeaderBytes;
    heap->largestFree = heap->largestFree > taken ? heap->largestFree - taken : 0;
    for (Header* f = oldNextSize; f; f = f->nextSize)
      if (f->size >= kHeaderBytes && f->size - kHeaderBytes > heap->largestFree) heap->largestFree = f->size - kHeaderBytes;
  }

  uint8_t* payload = Bytes(h) + kHeaderBytes + m;
  if (m) std::memcpy(payload - 8, &m, sizeof m);
  return payload;
}

void* MallocFront(MAlloc* heap, uint64_t e, uint64_t need, uint64_t a) {
  const uint32_t exponent = AlignExponent(a, "src/libmisc/libcpu(2665) : MAlloc AlignSize , size ga okasi.");
  SysLockGuard guard(&heap->lock);
  if (e == 0) ErrorLog("malloc size=0 __MallocFront");
  if (heap->m_freefront == heap->m_freeback) ErrorLog("m_freefront == m_freeback\n");
  Header* h = heap->m_freefront;
  while (h && h != heap->m_freeback && !(IsFree(h) && h->size >= need)) h = h->nextFree;
  if (!h || h == heap->m_freeback) return nullptr;
  SizeUnlink(heap, h);
  SizePushFront(heap, h);
  return AllocLocked(heap, e, a, exponent);
}

}  // namespace

void MAlloc::Init(MAlloc* heap, uint64_t size, void* block) {
  heap->headerExtension = 16;
  InitLock(&heap->lock);
  if (heap->blockStart) return;
  const uint64_t n = size & ~uint64_t{15};
  // Below this there is no room for a first block and the sentinel: the heap stays empty.
  if (n < 3 * kHeaderBytes) return;
  if (block) {
    heap->blockStart = static_cast<uint8_t*>(block);
  } else {
    void* got = MemAlloc(GetThreadHeap(), n);
    for (int attempt = 1; !got && attempt < kAllocAttempts; ++attempt) {
      hal::SleepMs(kRetryMs);
      got = MemAlloc(GetThreadHeap(), n);
    }
    if (!got) throw std::bad_alloc();
    std::memset(got, 0, n);
    heap->blockStart = static_cast<uint8_t*>(got);
  }
  heap->blockEnd = heap->blockStart + n;

  Header* p = reinterpret_cast<Header*>((reinterpret_cast<uintptr_t>(heap->blockStart) + 15) & ~uintptr_t{15});
  Header* sentinel = reinterpret_cast<Header*>((reinterpret_cast<uintptr_t>(p) + n - 2 * kHeaderBytes) & ~uintptr_t{15});
  std::memset(p, 0, sizeof *p);
  std::memset(sentinel, 0, sizeof *sentinel);
  p->size = n - 2 * kHeaderBytes;
  p->nextAddr = sentinel;
  p->nextFree = sentinel;
  sentinel->size = 0;
  sentinel->state = 1 | (uint64_t{4} << 48);
  sentinel->prevAddr = p;
  sentinel->prevFree = p;
  heap->firstHeader = p;
  heap->sizeHead = p;
  heap->m_freefront = p;
  heap->m_freeback = sentinel;
  heap->freeBytes = n - 2 * kHeaderBytes;
  heap->largestFree = n - 3 * kHeaderBytes;
}

void* MAlloc::Alloc(MAlloc* heap, uint64_t size, int32_t fromFront, uint64_t alignment) {
  const uint64_t a = alignment < 16 ? 16 : alignment;
  const uint32_t exponent = AlignExponent(a, "src/libmisc/libcpu(2148) : MAlloc AlignSize , size ga okasi.");
  SysLockGuard guard(&heap->lock);
  if (size == 0) ErrorLog("malloc size=0\n");
  // Nothing larger than the free bytes can fit; this also keeps the sums below from wrapping.
  if (size > heap->freeBytes || a > heap->freeBytes) return nullptr;
  const uint64_t e = RoundUp(size, a);
  const uint64_t need = e + kHeaderBytes + a;
  Header* front = heap->m_freefront;
  if (fromFront && front && front != heap->sizeHead && IsFree(front) && front->size >= need)
    return MallocFront(heap, e, need, a);
  return AllocLocked(heap, e, a, exponent);
}

void MAlloc::Free(MAlloc* heap, void* pointer) {
  if (!pointer) return;
  SysLockGuard guard(&heap->lock);
  uint8_t* at = static_cast<uint8_t*>(pointer);
  uint64_t padding;
  std::memcpy(&padding, at - 8, sizeof padding);
  if (padding >= 1 && padding <= kMaxPadding) at -= padding;
  Header* h = reinterpret_cast<Header*>(at - kHeaderBytes);
  if ((h->state & kStateMask) != 1) {
    ErrorLog("mem damage");
    char text[64];
    std::snprintf(text, sizeof text, "\n\n!!! APP_STOP(%d) !!!\n\n", 1);
    hal::DebugOutput(text);
    // Freeing a block that is already free (or whose header is overwritten) would link it
    // twice and corrupt every later allocation; it is left alone.
    return;
  }
  const uint64_t span = h->size + kHeaderBytes;
  h->state = 0;
  heap->freeBytes += span;
  h->size = span;
  SizePushFront(heap, h);

  Header* block = h;
  bool merged = false;
  if (h->prevAddr && IsFree(h->prevAddr)) {
    Header* prev = h->prevAddr;
    prev->size += h->size;
    prev->nextAddr = h->nextAddr;
    if (h->nextAddr) h->nextAddr->prevAddr = prev;
    SizeUnlink(heap, h);
    block = prev;
    merged = true;
  }
  Header* next = block->nextAddr;
  if (next && next != heap->m_freeback && IsFree(next)) {
    block->size += next->size;
    block->nextAddr = next->nextAddr;
    if (next->nextAddr) next->nextAddr->prevAddr = block;
    SizeUnlink(heap, next);
    if (merged) {
      // block is already in the address-ordered list, directly before next.
      FreeUnlink(heap, next);
    } else {
      block->prevFree = next->prevFree;
      block->nextFree = next->nextFree;
      if (next->prevFree) next->prevFree->nextFree = block;
      if (next->nextFree) next->nextFree->prevFree = block;
      if (heap->m_freefront == next) heap->m_freefront = block;
      next->prevFree = next->nextFree = nullptr;
      merged = true;
    }
  }
  if (block->size - kHeaderBytes > heap->largestFree) heap->largestFree = block->size - kHeaderBytes;
  SizeMoveForward(heap, block);
  if (!merged) {
    Header* above = block->nextAddr;
    while (above && above != heap->m_freeback && !IsFree(above)) above = above->nextAddr;
    if (!above) above = heap->m_freeback;
    block->nextFree = above;
    block->prevFree = above->prevFree;
    if (above->prevFree) above->prevFree->nextFree = block;
    above->prevFree = block;
    if (!block->prevFree || Bytes(block) < Bytes(heap->m_freefront)) heap->m_freefront = block;
  }
}
