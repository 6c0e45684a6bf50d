#include "libmisc/heap_core.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "hal/thread.h"
#include "hal/vmem.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace heapcore {
struct SpanHeader;
}

using heapcore::SpanHeader;

// One per thread. Everything but the deferred span list is touched only by the owning thread
// (or, for an orphan, by nobody until the next thread adopts it).
struct ThreadHeap {
  struct ClassSlot {
    void* freeList;         // ready blocks
    SpanHeader* partial;    // spans with free or never-linked blocks
    SpanHeader* cached;     // one wholly free span of this class
  };
  struct RunCache {
    uint64_t count;
    SpanHeader* slots[64];
  };

  std::atomic<uint64_t> owner;
  ClassSlot classes[heapcore::kClassCount];
  uint64_t singleCount;
  SpanHeader* single[256];
  std::atomic<SpanHeader*> deferredSpans;  // runs and spans other threads freed completely
  SpanHeader* reserve;
  uint32_t reserveCount;
  uint32_t reserveCold;  // the reserve is freshly mapped, not a freed run
  ThreadHeap* nextOrphan;
  RunCache runs[62];  // index n - 2
};

namespace heapcore {

// The first 128 bytes of every span (of the first span of a run).
struct SpanHeader {
  void* freeList;  // blocks the owner freed; also the link of a deferred span list
  uint32_t blockCount;
  uint32_t sizeClass;
  uint32_t freeListLimit;  // blocks linked or handed out so far, counted from the start
  uint32_t usedCount;
  std::atomic<void*> deferredList;  // blocks other threads freed; kLocked while one adds
  std::atomic<uint32_t> deferredCount;
  uint32_t blockSize;
  uint32_t spanCount;
  uint32_t alignShift;
  uint32_t bodyCold;  // a free span whose pages past the header are not in memory
  ThreadHeap* heap;
  SpanHeader* next;
  SpanHeader* prev;
};
static_assert(sizeof(SpanHeader) <= kSpanHeaderSize);

namespace {

constexpr uintptr_t kSpanMask = ~uintptr_t{kSpanSize - 1};
constexpr uint32_t kSpanPayload = kSpanSize - kSpanHeaderSize;  // 65,408
constexpr int kSmallClasses = 65;
constexpr uint32_t kSpanMapCount = 64;
constexpr uint32_t kHeapBlockSpans = 10;
constexpr uint32_t kHeapsPerBlock = 16;
constexpr uint32_t kSingleCacheLimit = 256;
constexpr uint32_t kSingleCacheKeep = 192;
constexpr uint32_t kMaxRun = 63;
constexpr uint64_t kOrphanOwner = ~uint64_t{0};
void* const kLocked = reinterpret_cast<void*>(~uintptr_t{0});

constexpr size_t Round16(size_t n) { return (n + 15) & ~size_t{15}; }
constexpr size_t kHeapSlot = Round16(sizeof(ThreadHeap));
constexpr size_t kHeapBlockFirst = Round16(sizeof(SpanHeader));
static_assert(kHeapBlockFirst + kHeapsPerBlock * kHeapSlot <= kHeapBlockSpans * kSpanSize);

constexpr uint32_t GlobalCapacity(uint32_t n) { return n == 1 ? 2048 : 8 * (64 - n / 2); }
constexpr uint32_t GlobalSlotTotal() {
  uint32_t total = 0;
  for (uint32_t n = 1; n <= kMaxRun; ++n) total += GlobalCapacity(n);
  return total;
}
constexpr uint32_t ThreadRunCapacity(uint32_t n) { return 64 - n / 2; }

struct SpinLock {
  std::atomic<int> held{0};
};

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Holds are a handful of instructions; a holder that lost its processor is waited out by
// yielding after a short spin.
void Acquire(SpinLock& lock) {
  int spins = 0;
  while (lock.held.exchange(1, std::memory_order_acquire) != 0) {
    while (lock.held.load(std::memory_order_relaxed) != 0) {
      if (++spins < 64) Pause(); else hal::YieldThread();
    }
  }
}
void Release(SpinLock& lock) { lock.held.store(0, std::memory_order_release); }

struct GlobalCache {
  SpinLock lock;
  uint32_t count;
  uint32_t capacity;
  SpanHeader** slots;
  SpanHeader* overflow;  // linked through next
};

struct Globals {
  std::atomic<int> initState;  // 0 none, 1 running, 2 done
  uint32_t pageSize;
  uint32_t pageShift;
  uint32_t granularity;
  uint32_t spanMapCount;
  SizeClass table[kClassCount];
  std::atomic<uint64_t> mainThread;
  SpinLock lock;  // orphan list and heap-block creation
  ThreadHeap* orphans;
  GlobalCache caches[kMaxRun + 1];  // index n; 0 unused
  std::atomic<MapRoutine> map;
  std::atomic<UnmapRoutine> unmap;
  std::atomic<uint64_t> spanMaps;
  std::atomic<uint64_t> spansMapped;
  std::atomic<uint64_t> hugeMaps;
  std::atomic<uint64_t> hugeUnmaps;
};

constinit Globals g{};
SpanHeader* g_slotStore[GlobalSlotTotal()];

thread_local ThreadHeap* t_heap = nullptr;
thread_local char t_identity;

uint64_t SelfIdentity() { return reinterpret_cast<uint64_t>(&t_identity); }

void ThreadExit(ThreadHeap* heap);

// Orphans the thread's heap when the thread ends.
struct ExitHook {
  ThreadHeap* heap = nullptr;
  ~ExitHook() {
    if (heap) ThreadExit(heap);
  }
};
thread_local ExitHook t_exitHook;

SpanHeader* SpanOf(const void* block) {
  return reinterpret_cast<SpanHeader*>(reinterpret_cast<uintptr_t>(block) & kSpanMask);
}
char* SpanAt(SpanHeader* span, uint32_t index) { return reinterpret_cast<char*>(span) + size_t{index} * kSpanSize; }
char* FirstBlock(SpanHeader* span) { return reinterpret_cast<char*>(span) + kSpanHeaderSize; }
void*& Link(void* block) { return *static_cast<void**>(block); }

void* MapBytes(size_t bytes) {
  MapRoutine map = g.map.load(std::memory_order_acquire);
  return map ? map(bytes) : SystemMap(bytes);
}
void UnmapBytes(void* address, size_t bytes) {
  UnmapRoutine unmap = g.unmap.load(std::memory_order_acquire);
  if (unmap) unmap(address, bytes); else SystemUnmap(address, bytes);
}

// --- Global span caches ---

void GlobalInsert(uint32_t n, SpanHeader* const* spans, uint32_t count) {
  GlobalCache& cache = g.caches[n];
  Acquire(cache.lock);
  for (uint32_t i = 0; i < count; ++i) {
    if (cache.count < cache.capacity) {
      cache.slots[cache.count++] = spans[i];
    } else {
      spans[i]->next = cache.overflow;
      cache.overflow = spans[i];
    }
  }
  Release(cache.lock);
}

uint32_t GlobalTake(uint32_t n, SpanHeader** out, uint32_t want) {
  GlobalCache& cache = g.caches[n];
  uint32_t taken = 0;
  Acquire(cache.lock);
  while (taken < want && cache.count > 0) out[taken++] = cache.slots[--cache.count];
  while (taken < want && cache.overflow) {
    SpanHeader* span = cache.overflow;
    cache.overflow = span->next;
    out[taken++] = span;
  }
  Release(cache.lock);
  return taken;
}

// --- Thread span caches ---

// Wholly free spans that leave a thread for the global caches give their pages back to the
// system, all but the first, which holds the header the caches and the next user read. Nothing
// else in a free span is read again: a span is set up afresh when it is taken, and pages given
// back fault in as zero pages when touched. Done before the spans are published, while no
// other thread can reach them.
//
// Each give-back is a system call that flushes the TLB, costlier than the pages it frees, so
// spans that lie end to end are given back in one call and the headers inside the stretch are
// written back afterwards (one fresh page each, as resident as before).
void DiscardBodies(SpanHeader* const* spans, uint32_t count) {
  const size_t page = g.pageSize;
  constexpr uint32_t kBatch = 64;
  SpanHeader* sorted[kBatch];
  alignas(16) unsigned char saved[kBatch][sizeof(SpanHeader)];
  for (uint32_t i = 0; i < count; ++i) spans[i]->bodyCold = 1;
  for (uint32_t base = 0; base < count; base += kBatch) {
    const uint32_t n = std::min(kBatch, count - base);
    std::copy(spans + base, spans + base + n, sorted);
    std::sort(sorted, sorted + n);
    for (uint32_t i = 0; i < n;) {
      char* const start = reinterpret_cast<char*>(sorted[i]);
      char* end = start + size_t{sorted[i]->spanCount} * kSpanSize;
      uint32_t j = i + 1;
      // Only when a page is smaller than a span does the stretch keep every header page whole.
      if (page < kSpanSize) {
        while (j < n && reinterpret_cast<char*>(sorted[j]) == end) {
          std::memcpy(saved[j], static_cast<const void*>(sorted[j]), sizeof(SpanHeader));
          end += size_t{sorted[j]->spanCount} * kSpanSize;
          ++j;
        }
      }
      if (static_cast<size_t>(end - start) > page) hal::VmemDiscard(start + page, static_cast<size_t>(end - start) - page);
      for (uint32_t k = i + 1; k < j; ++k) std::memcpy(static_cast<void*>(sorted[k]), saved[k], sizeof(SpanHeader));
      i = j;
    }
  }
}

// Hands spans of this thread's caches to the global caches.
void GlobalRelease(uint32_t n, SpanHeader* const* spans, uint32_t count) {
  DiscardBodies(spans, count);
  GlobalInsert(n, spans, count);
}

// A full single-span cache hands on the spans that lie closest together, so that giving their
// bodies back takes few calls; the rest stay in the order they were cached.
void ReleaseSingles(ThreadHeap* heap) {
  constexpr uint32_t kGive = kSingleCacheLimit - kSingleCacheKeep;
  SpanHeader** spans = heap->single;
  SpanHeader* sorted[kSingleCacheLimit];
  std::copy(spans, spans + kSingleCacheLimit, sorted);
  std::sort(sorted, sorted + kSingleCacheLimit);
  uint32_t best = 0;
  uintptr_t bestExtent = UINTPTR_MAX;
  for (uint32_t at = 0; at + kGive <= kSingleCacheLimit; ++at) {
    const uintptr_t extent = reinterpret_cast<uintptr_t>(sorted[at + kGive - 1]) - reinterpret_cast<uintptr_t>(sorted[at]);
    if (extent < bestExtent) {
      bestExtent = extent;
      best = at;
    }
  }
  SpanHeader* const low = sorted[best];
  SpanHeader* const high = sorted[best + kGive - 1];
  GlobalRelease(1, &sorted[best], kGive);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < kSingleCacheLimit; ++i)
    if (spans[i] < low || spans[i] > high) spans[kept++] = spans[i];
  heap->singleCount = kept;
}

void CacheInsert(ThreadHeap* heap, SpanHeader* span) {
  const uint32_t n = span->spanCount;
  if (n <= 1) {
    heap->single[heap->singleCount++] = span;
    if (heap->singleCount == kSingleCacheLimit) ReleaseSingles(heap);
    return;
  }
  ThreadHeap::RunCache& cache = heap->runs[n - 2];
  cache.slots[cache.count++] = span;
  const uint32_t capacity = ThreadRunCapacity(n);
  if (cache.count == capacity) {
    GlobalRelease(n, &cache.slots[capacity - 6], 6);
    cache.count -= 6;
  }
}

SpanHeader* CachePop(ThreadHeap* heap, uint32_t n) {
  if (n == 1) return heap->singleCount ? heap->single[--heap->singleCount] : nullptr;
  ThreadHeap::RunCache& cache = heap->runs[n - 2];
  return cache.count ? cache.slots[--cache.count] : nullptr;
}

SpanHeader* CacheRefillFromGlobal(ThreadHeap* heap, uint32_t n) {
  if (n == 1) {
    uint32_t room = kSingleCacheLimit - 1 - static_cast<uint32_t>(heap->singleCount);
    uint32_t got = GlobalTake(1, &heap->single[heap->singleCount], std::min<uint32_t>(64, room));
    heap->singleCount += got;
  } else {
    ThreadHeap::RunCache& cache = heap->runs[n - 2];
    uint32_t room = ThreadRunCapacity(n) - 1 - static_cast<uint32_t>(cache.count);
    uint32_t got = GlobalTake(n, &cache.slots[cache.count], std::min<uint32_t>(6, room));
    cache.count += got;
  }
  return CachePop(heap, n);
}

// --- Mappings ---

void ReleaseHuge(SpanHeader* span) {
  g.hugeUnmaps.fetch_add(1, std::memory_order_relaxed);
  UnmapBytes(span, size_t{span->spanCount} * g.pageSize);
}

void PushDeferredSpan(ThreadHeap* heap, SpanHeader* span) {
  SpanHeader* head = heap->deferredSpans.load(std::memory_order_relaxed);
  do {
    span->freeList = head;
  } while (!heap->deferredSpans.compare_exchange_weak(head, span, std::memory_order_release,
                                                       std::memory_order_relaxed));
}

// Takes the spans other threads freed completely. A span of a size class (or a one-span run)
// is returned when wantSingle asks for one; everything else goes to the span caches.
SpanHeader* AdoptDeferred(ThreadHeap* heap, bool wantSingle) {
  if (!heap->deferredSpans.load(std::memory_order_relaxed)) return nullptr;
  SpanHeader* list = heap->deferredSpans.exchange(nullptr, std::memory_order_acquire);
  SpanHeader* result = nullptr;
  const bool owner = heap->owner.load(std::memory_order_relaxed) == SelfIdentity();
  while (list) {
    SpanHeader* span = list;
    list = static_cast<SpanHeader*>(span->freeList);
    if (span->sizeClass == kHugeClass) {
      if (owner) ReleaseHuge(span); else PushDeferredSpan(heap, span);
      continue;
    }
    if (span->sizeClass < kLargeClass) span->spanCount = 1;
    if (wantSingle && !result && span->spanCount == 1) {
      result = span;
      continue;
    }
    CacheInsert(heap, span);
  }
  return result;
}

SpanHeader* CarveReserve(ThreadHeap* heap, uint32_t n) {
  SpanHeader* span = heap->reserve;
  heap->reserveCount -= n;
  heap->reserve = heap->reserveCount ? reinterpret_cast<SpanHeader*>(SpanAt(span, n)) : nullptr;
  span->spanCount = n;
  span->alignShift = 0;
  span->bodyCold = heap->reserveCold;
  return span;
}

SpanHeader* MapRun(ThreadHeap* heap, uint32_t n) {
  if (heap->reserveCount >= n) return CarveReserve(heap, n);
  const uint32_t count = std::max(n, g.spanMapCount);
  void* memory = MapBytes(size_t{count} * kSpanSize);
  if (!memory) return nullptr;
  g.spanMaps.fetch_add(1, std::memory_order_relaxed);
  g.spansMapped.fetch_add(count, std::memory_order_relaxed);
  SpanHeader* span = static_cast<SpanHeader*>(memory);
  span->spanCount = n;
  span->alignShift = 0;
  span->bodyCold = 1;
  if (count > n) {
    if (heap->reserve) {
      heap->reserve->spanCount = heap->reserveCount;
      heap->reserve->bodyCold = heap->reserveCold;
      CacheInsert(heap, heap->reserve);
    }
    heap->reserve = reinterpret_cast<SpanHeader*>(SpanAt(span, n));
    heap->reserveCount = count - n;
    heap->reserveCold = 1;
  }
  return span;
}

// A run of at least n spans (n = 1 for size classes, cls = -1 for large blocks).
SpanHeader* TakeSpans(ThreadHeap* heap, uint32_t n, int cls) {
  if (cls >= 0) {
    ThreadHeap::ClassSlot& slot = heap->classes[cls];
    if (SpanHeader* span = slot.cached) {
      slot.cached = heap->singleCount ? heap->single[--heap->singleCount] : nullptr;
      span->spanCount = 1;
      return span;
    }
  }
  // Runs up to half as large again are accepted to raise cache hits.
  const uint32_t limit = n <= 2 ? n : std::min(n + n / 2, kMaxRun);
  for (uint32_t c = n; c <= limit; ++c) {
    if (SpanHeader* span = CachePop(heap, c)) return span;
    if (heap->deferredSpans.load(std::memory_order_relaxed)) {
      if (c == 1) {
        if (SpanHeader* span = AdoptDeferred(heap, true)) return span;
      } else {
        AdoptDeferred(heap, false);
        if (SpanHeader* span = CachePop(heap, c)) return span;
      }
    }
    if (heap->reserveCount >= c) return CarveReserve(heap, c);
    if (SpanHeader* span = CacheRefillFromGlobal(heap, c)) return span;
  }
  return MapRun(heap, n);
}

// --- Size classes ---

// Links the next stretch of never-used blocks: one system page's worth for blocks below half
// a page (so a new span touches only its first page), all the rest otherwise; at least two
// when two remain. The first block is returned, the others go to *list.
void* LinkStretch(SpanHeader* span, void** list) {
  const uint32_t size = span->blockSize;
  const uint32_t first = span->freeListLimit;
  const uint32_t remain = span->blockCount - first;
  char* start = FirstBlock(span) + size_t{first} * size;
  uint32_t take = remain;
  if (size < g.pageSize / 2) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(start);
    const uintptr_t pageEnd = (at & ~uintptr_t{g.pageSize - 1}) + g.pageSize;
    take = static_cast<uint32_t>((pageEnd - at + size - 1) / size);
    if (take < 2) take = 2;
    if (take > remain) take = remain;
  }
  char* block = start + size;
  *list = take > 1 ? block : nullptr;
  for (uint32_t i = 1; i < take; ++i, block += size) Link(block) = i + 1 < take ? block + size : nullptr;
  span->freeListLimit += take;
  return start;
}

void LockDeferred(SpanHeader* span, void** head) {
  int spins = 0;
  void* value;
  while ((value = span->deferredList.exchange(kLocked, std::memory_order_acquire)) == kLocked) {
    if (++spins < 64) Pause(); else hal::YieldThread();
  }
  *head = value;
}

void PartialPushFront(ThreadHeap::ClassSlot& slot, SpanHeader* span) {
  span->prev = nullptr;
  span->next = slot.partial;
  if (slot.partial) slot.partial->prev = span;
  slot.partial = span;
}

void PartialRemove(ThreadHeap::ClassSlot& slot, SpanHeader* span) {
  if (span->prev) span->prev->next = span->next; else if (slot.partial == span) slot.partial = span->next;
  if (span->next) span->next->prev = span->prev;
  span->next = span->prev = nullptr;
}

void InitClassSpan(SpanHeader* span, ThreadHeap* heap, uint32_t cls) {
  const SizeClass& entry = g.table[cls];
  span->freeList = nullptr;
  span->blockCount = entry.blockCount;
  span->sizeClass = cls;
  span->freeListLimit = 0;
  span->usedCount = 0;
  span->deferredList.store(nullptr, std::memory_order_relaxed);
  span->deferredCount.store(0, std::memory_order_relaxed);
  span->blockSize = entry.blockSize;
  span->spanCount = 1;
  span->alignShift = 0;
  span->bodyCold = 0;
  span->heap = heap;
  span->next = span->prev = nullptr;
}

void* RefillClass(ThreadHeap* heap, uint32_t cls) {
  ThreadHeap::ClassSlot& slot = heap->classes[cls];
  if (SpanHeader* span = slot.partial) {
    void* result;
    if (span->freeList) {
      result = span->freeList;
      slot.freeList = Link(result);
      span->freeList = nullptr;
    } else {
      result = LinkStretch(span, &slot.freeList);
    }
    span->usedCount = span->freeListLimit;
    if (span->deferredList.load(std::memory_order_relaxed)) {
      void* list;
      LockDeferred(span, &list);
      span->freeList = list;
      span->usedCount -= span->deferredCount.load(std::memory_order_relaxed);
      span->deferredCount.store(0, std::memory_order_relaxed);
      span->deferredList.store(nullptr, std::memory_order_release);
    }
    if (!span->freeList && span->freeListLimit >= span->blockCount) PartialRemove(slot, span);
    return result;
  }
  SpanHeader* span = TakeSpans(heap, 1, static_cast<int>(cls));
  if (!span) return nullptr;
  const bool cold = span->bodyCold != 0;
  InitClassSpan(span, heap, cls);
  // Blocks of half a page to a page are all linked at once below, which touches every page
  // up to the last block's: bring those in with one call instead of a fault each.
  const uint32_t page = g.pageSize;
  if (cold && span->blockSize >= page / 2 && span->blockSize <= page && page < kSpanSize) {
    const char* lastBlock = FirstBlock(span) + size_t{span->blockCount - 1} * span->blockSize;
    const size_t end = (static_cast<size_t>(lastBlock - reinterpret_cast<char*>(span)) + page) & ~size_t{page - 1};
    hal::VmemPrefault(reinterpret_cast<char*>(span) + page, end - page);
  }
  void* result = LinkStretch(span, &slot.freeList);
  if (span->freeListLimit < span->blockCount) {
    PartialPushFront(slot, span);
    span->usedCount = span->freeListLimit;
  } else {
    span->usedCount = span->blockCount;
  }
  return result;
}

// The owner sees used == deferred. A foreign thread may still be between counting its block
// and publishing it, so confirm under the deferred list's lock before the span is reused.
bool ConfirmWhollyFree(SpanHeader* span) {
  void* list;
  LockDeferred(span, &list);
  if (span->usedCount == span->deferredCount.load(std::memory_order_relaxed)) {
    span->deferredCount.store(0, std::memory_order_relaxed);
    span->deferredList.store(nullptr, std::memory_order_release);
    return true;
  }
  span->deferredList.store(list, std::memory_order_release);
  return false;
}

void FreeLocal(ThreadHeap* heap, SpanHeader* span, void* block) {
  ThreadHeap::ClassSlot& slot = heap->classes[span->sizeClass];
  if (!span->freeList && span->freeListLimit >= span->blockCount) {
    PartialPushFront(slot, span);
    span->usedCount = span->blockCount;
  }
  Link(block) = span->freeList;
  span->freeList = block;
  --span->usedCount;
  if (span->usedCount == span->deferredCount.load(std::memory_order_relaxed) && ConfirmWhollyFree(span)) {
    PartialRemove(slot, span);
    if (slot.cached) CacheInsert(heap, slot.cached);
    slot.cached = span;
  }
}

void FreeForeign(SpanHeader* span, void* block) {
  void* head;
  LockDeferred(span, &head);
  Link(block) = head;
  const uint32_t count = span->deferredCount.load(std::memory_order_relaxed) + 1;
  span->deferredCount.store(count, std::memory_order_relaxed);
  ThreadHeap* owner = span->heap;
  const bool whole = count == span->blockCount;
  span->deferredList.store(block, std::memory_order_release);
  // Every block is back: nobody else can reach the span, so hand it to its owner whole.
  if (whole) PushDeferredSpan(owner, span);
}

// --- Large and huge ---

void* AllocLarge(ThreadHeap* heap, size_t size) {
  const uint32_t n = static_cast<uint32_t>((size + kSpanHeaderSize + kSpanSize - 1) / kSpanSize);
  SpanHeader* span = TakeSpans(heap, n, -1);
  if (!span) return nullptr;
  span->sizeClass = kLargeClass;
  span->bodyCold = 0;
  span->heap = heap;
  return FirstBlock(span);
}

void* AllocHuge(ThreadHeap* heap, size_t size) {
  if (heap->deferredSpans.load(std::memory_order_relaxed)) AdoptDeferred(heap, false);
  const size_t page = g.pageSize;
  if (size > SIZE_MAX / 2) return nullptr;
  const size_t pages = (size + kSpanHeaderSize + page - 1) / page;
  if (pages > 0xFFFFFFFFu) return nullptr;
  void* memory = MapBytes(pages * page);
  if (!memory) return nullptr;
  g.hugeMaps.fetch_add(1, std::memory_order_relaxed);
  SpanHeader* span = static_cast<SpanHeader*>(memory);
  span->sizeClass = kHugeClass;
  span->spanCount = static_cast<uint32_t>(pages);
  span->alignShift = 0;
  span->heap = heap;
  return FirstBlock(span);
}

// --- Heap records ---

ThreadHeap* CreateHeapBlock() {
  void* memory = MapBytes(size_t{kHeapBlockSpans} * kSpanSize);
  if (!memory) return nullptr;
  SpanHeader* header = static_cast<SpanHeader*>(memory);
  header->spanCount = kHeapBlockSpans;
  header->sizeClass = kHugeClass - 1;  // neither a class nor a block: never freed
  char* slots = static_cast<char*>(memory) + kHeapBlockFirst;
  ThreadHeap* first = nullptr;
  for (uint32_t i = 0; i < kHeapsPerBlock; ++i) {
    ThreadHeap* heap = new (slots + i * kHeapSlot) ThreadHeap();
    if (i == 0) {
      first = heap;
      continue;
    }
    heap->owner.store(kOrphanOwner, std::memory_order_relaxed);
    heap->nextOrphan = g.orphans;
    g.orphans = heap;
  }
  return first;
}

void BuildSizeClasses() {
  g.table[0] = {16, static_cast<uint16_t>(kSpanPayload / 16), 0};
  for (int i = 1; i < kSmallClasses; ++i) {
    const uint32_t size = 16u * static_cast<uint32_t>(i);
    g.table[i] = {size, static_cast<uint16_t>(kSpanPayload / size), static_cast<uint16_t>(i)};
  }
  // Medium classes with the same blocks per span are served by the largest of them.
  for (int k = 0; k < kClassCount - kSmallClasses; ++k) {
    const int index = kSmallClasses + k;
    const uint32_t size = 1024u + 512u * static_cast<uint32_t>(k + 1);
    g.table[index] = {size, static_cast<uint16_t>(kSpanPayload / size), static_cast<uint16_t>(index)};
    for (int j = index - 1; j >= kSmallClasses && g.table[j].blockCount == g.table[index].blockCount; --j)
      g.table[j] = g.table[index];
  }
}

void InitOnce() {
  int state = g.initState.load(std::memory_order_acquire);
  if (state == 2) return;
  int expected = 0;
  if (state == 0 && g.initState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
    size_t page = hal::VmemPageSize();
    uint32_t shift = 8;
    while (shift < 31 && (size_t{1} << (shift + 1)) <= page) ++shift;
    g.pageShift = shift;
    g.pageSize = 1u << shift;
    g.granularity = static_cast<uint32_t>(kSpanSize);
    g.spanMapCount = kSpanMapCount;
    BuildSizeClasses();
    SpanHeader** store = g_slotStore;
    for (uint32_t n = 1; n <= kMaxRun; ++n) {
      g.caches[n].capacity = GlobalCapacity(n);
      g.caches[n].slots = store;
      store += GlobalCapacity(n);
    }
    g.initState.store(2, std::memory_order_release);
    return;
  }
  while (g.initState.load(std::memory_order_acquire) != 2) hal::YieldThread();
}

ThreadHeap* Bind() {
  if (ThreadHeap* heap = t_heap) return heap;
  InitOnce();
  Acquire(g.lock);
  ThreadHeap* heap = g.orphans;
  if (heap) g.orphans = heap->nextOrphan; else heap = CreateHeapBlock();
  Release(g.lock);
  if (!heap) return nullptr;
  heap->nextOrphan = nullptr;
  heap->owner.store(SelfIdentity(), std::memory_order_relaxed);
  AdoptDeferred(heap, false);
  t_heap = heap;
  t_exitHook.heap = heap;
  return heap;
}

void ThreadExit(ThreadHeap* heap) {
  if (!heap || SelfIdentity() == g.mainThread.load(std::memory_order_relaxed)) return;
  AdoptDeferred(heap, false);
  if (heap->singleCount) {
    std::sort(heap->single, heap->single + heap->singleCount);
    GlobalRelease(1, heap->single, static_cast<uint32_t>(heap->singleCount));
    heap->singleCount = 0;
  }
  for (uint32_t n = 2; n <= kMaxRun; ++n) {
    ThreadHeap::RunCache& cache = heap->runs[n - 2];
    if (!cache.count) continue;
    GlobalRelease(n, cache.slots, static_cast<uint32_t>(cache.count));
    cache.count = 0;
  }
  t_heap = nullptr;
  Acquire(g.lock);
  heap->owner.store(kOrphanOwner, std::memory_order_relaxed);
  heap->nextOrphan = g.orphans;
  g.orphans = heap;
  Release(g.lock);
  t_exitHook.heap = nullptr;
}

size_t UsableFrom(SpanHeader* span, const char* at) {
  if (span->sizeClass < kLargeClass) {
    const char* base = FirstBlock(span);
    const size_t index = static_cast<size_t>(at - base) / span->blockSize;
    return static_cast<size_t>(base + (index + 1) * span->blockSize - at);
  }
  const size_t unit = span->sizeClass == kLargeClass ? kSpanSize : g.pageSize;
  return size_t{span->spanCount} * unit - kSpanHeaderSize;
}

// The main thread's heap is never handed on, so the main thread must be known before any
// other thread can bind a heap, whether or not the program's allocations come here.
__attribute__((constructor(101))) void RecordMainThread() {
  g.mainThread.store(SelfIdentity(), std::memory_order_relaxed);
}

}  // namespace

void* SystemMap(size_t bytes) { return hal::VmemMap(bytes, kSpanSize); }
void SystemUnmap(void* address, size_t bytes) { hal::VmemUnmap(address, bytes); }

void SetMapRoutines(MapRoutine map, UnmapRoutine unmap) {
  g.map.store(map, std::memory_order_release);
  g.unmap.store(unmap, std::memory_order_release);
}

void Startup() {
  g.mainThread.store(SelfIdentity(), std::memory_order_relaxed);
  Init();
}

void Init() {
  InitOnce();
  Bind();
}

ThreadHeap* ThreadInit() { return Bind(); }

ThreadHeap* CurrentHeap() {
  ThreadHeap* heap = t_heap;
  return heap ? heap : Bind();
}

void* Alloc(ThreadHeap*, size_t size) {
  // The caller's heap is the calling thread's: another thread's lists must never be touched.
  ThreadHeap* heap = t_heap;
  if (!heap && !(heap = Bind())) return nullptr;
  if (size <= kMediumLimit) {
    const uint32_t cls = size <= kSmallLimit ? static_cast<uint32_t>((size + 15) >> 4)
                                             : g.table[kSmallClasses + (size - 1025) / 512].classIndex;
    ThreadHeap::ClassSlot& slot = heap->classes[cls];
    if (void* block = slot.freeList) {
      slot.freeList = Link(block);
      return block;
    }
    return RefillClass(heap, cls);
  }
  if (size <= kLargeLimit) return AllocLarge(heap, size);
  return AllocHuge(heap, size);
}

void Free(void* block) {
  if (reinterpret_cast<uintptr_t>(block) < kSpanSize) return;
  SpanHeader* span = SpanOf(block);
  ThreadHeap* heap = t_heap;
  const uint32_t cls = span->sizeClass;
  if (cls < kLargeClass) {
    if (span->heap == heap) FreeLocal(heap, span, block); else FreeForeign(span, block);
    return;
  }
  if (!heap || span->heap != heap) {
    PushDeferredSpan(span->heap, span);
    return;
  }
  if (cls == kLargeClass) {
    if (span->spanCount > 1 && !heap->reserve) {
      heap->reserve = span;
      heap->reserveCount = span->spanCount;
      heap->reserveCold = 0;
    } else {
      CacheInsert(heap, span);
    }
    return;
  }
  ReleaseHuge(span);
}

void* Realloc(void* block, size_t size) {
  if (reinterpret_cast<uintptr_t>(block) < kSpanSize) return Alloc(nullptr, size);
  SpanHeader* span = SpanOf(block);
  char* at = static_cast<char*>(block);
  size_t old;
  if (span->sizeClass < kLargeClass) {
    char* base = FirstBlock(span);
    char* start = base + static_cast<size_t>(at - base) / span->blockSize * span->blockSize;
    old = span->blockSize;
    if (old >= size) {
      if (start != at) std::memmove(start, at, std::min(size, UsableFrom(span, at)));
      return start;
    }
  } else if (size <= SIZE_MAX / 2) {
    const size_t unit = span->sizeClass == kLargeClass ? kSpanSize : g.pageSize;
    const size_t needed = (size + kSpanHeaderSize + unit - 1) / unit;
    old = UsableFrom(span, at);
    if (span->sizeClass == kLargeClass) {
      if (span->spanCount >= needed && size + kSpanHeaderSize >= old / 2) return block;
    } else if (span->spanCount >= needed && needed * 2 >= span->spanCount) {
      return block;
    }
  } else {
    return nullptr;
  }
  // Growth is given some room so that a block grown step by step is not copied every time.
  size_t request = size;
  const size_t bound = old + old / 4 + old / 8;
  if (size > old && size < bound) request = bound;
  void* fresh = Alloc(nullptr, request);
  if (!fresh) return nullptr;
  std::memcpy(fresh, at, std::min(UsableFrom(span, at), size));
  Free(block);
  return fresh;
}

void* Calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  const size_t total = count * size;
  void* block = Alloc(nullptr, total);
  // A huge block is always a fresh mapping, zero already: writing it would only fault it in.
  if (block && total <= kLargeLimit) std::memset(block, 0, total);
  return block;
}

const SizeClass& SizeClassEntry(int index) {
  InitOnce();
  return g.table[index < 0 ? 0 : index >= kClassCount ? kClassCount - 1 : index];
}

BlockInfo Describe(const void* block) {
  SpanHeader* span = SpanOf(block);
  BlockInfo info{};
  info.sizeClass = span->sizeClass;
  info.spanCount = span->spanCount;
  info.heap = span->heap;
  if (span->sizeClass < kLargeClass) {
    info.blockSize = span->blockSize;
    info.blockCount = span->blockCount;
  }
  return info;
}

HeapCounts Counts(const ThreadHeap* heap) {
  HeapCounts counts{};
  if (!heap) return counts;
  counts.reserveSpans = heap->reserveCount;
  counts.singleCached = static_cast<uint32_t>(heap->singleCount);
  for (uint32_t n = 2; n <= kMaxRun; ++n) counts.runCached[n] = static_cast<uint32_t>(heap->runs[n - 2].count);
  return counts;
}

MapCounts Mappings() {
  return {g.spanMaps.load(std::memory_order_relaxed), g.spansMapped.load(std::memory_order_relaxed),
          g.hugeMaps.load(std::memory_order_relaxed), g.hugeUnmaps.load(std::memory_order_relaxed)};
}

}  // namespace heapcore
