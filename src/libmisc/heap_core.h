// The engine's thread-caching span heap. Always built: the public entry points of heap.h
// dispatch here unless the build maps them to the system allocator (sanitizer builds), and
// the heap's own tests and benchmarks call this API directly so they always run the real heap.
#pragma once
#include <cstddef>
#include <cstdint>

struct ThreadHeap;

namespace heapcore {

constexpr size_t kSpanSize = 65536;
constexpr size_t kSpanHeaderSize = 128;
constexpr size_t kSmallLimit = 1024;
constexpr size_t kMediumLimit = 32256;
constexpr size_t kLargeLimit = 63 * kSpanSize - kSpanHeaderSize;  // 4,128,640
constexpr int kClassCount = 126;
constexpr uint32_t kLargeClass = 126;
constexpr uint32_t kHugeClass = 0xFFFFFFFFu;

// Records the calling thread as the main thread (whose heap is never orphaned), then sets up.
void Startup();
// One-time set-up of the heap system, then binds the calling thread.
void Init();
// Binds a heap to the calling thread if none is bound; the bound heap, or null when no heap
// record could be mapped.
ThreadHeap* ThreadInit();
// The calling thread's heap, binding one first when needed.
ThreadHeap* CurrentHeap();

// Always allocates on the calling thread's heap; the heap argument is the caller's own.
void* Alloc(ThreadHeap* heap, size_t size);
// Any thread may free a block of any heap. Pointers below 65,536 are ignored.
void Free(void* block);
void* Realloc(void* block, size_t size);
void* Calloc(size_t count, size_t size);

// --- Inspection, for tests and tools ---

struct SizeClass {
  uint32_t blockSize;
  uint16_t blockCount;
  uint16_t classIndex;  // the class that serves requests of this entry
};
const SizeClass& SizeClassEntry(int index);

struct BlockInfo {
  uint32_t sizeClass;   // 0-125, kLargeClass or kHugeClass
  uint32_t blockSize;   // size-class blocks only
  uint32_t blockCount;  // size-class blocks only
  uint32_t spanCount;   // spans of a large run, system pages of a huge block
  const ThreadHeap* heap;
};
BlockInfo Describe(const void* block);

struct HeapCounts {
  uint32_t reserveSpans;
  uint32_t singleCached;
  uint32_t runCached[64];  // index n: cached runs of n spans (2-63)
};
// Only meaningful on the owning thread, or for a heap no thread is using.
HeapCounts Counts(const ThreadHeap* heap);

struct MapCounts {
  uint64_t spanMaps;     // mappings for spans (at least 64 spans each)
  uint64_t spansMapped;  // spans those mappings held
  uint64_t hugeMaps;
  uint64_t hugeUnmaps;
};
MapCounts Mappings();

// The routines that map and unmap address space (64 KiB aligned, zero-filled); tests install
// their own to count or refuse mappings. Null restores the system's.
using MapRoutine = void* (*)(size_t bytes);
using UnmapRoutine = void (*)(void* address, size_t bytes);
void SetMapRoutines(MapRoutine map, UnmapRoutine unmap);
void* SystemMap(size_t bytes);
void SystemUnmap(void* address, size_t bytes);

}  // namespace heapcore
