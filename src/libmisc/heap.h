// General heap entry points. Blocks are at least 16-byte aligned; MemFree takes a block of
// any thread's heap, and ignores pointers below 65,536 (null included). Failures give null.
// Builds with VELMARCH_SYSTEM_HEAP map these entry points to the system allocator so that
// sanitizers see every block.
#pragma once
#include <cstddef>
#include <cstdint>

struct ThreadHeap;

// One-time set-up, then binds the calling thread (start-up calls it; allocations do it too).
void MemInit();
// Binds a heap to the calling thread if none is bound.
void MemThreadInit();

ThreadHeap* GetThreadHeap();
void* MemAlloc(ThreadHeap* heap, size_t size);
void MemFree(void* block);
void* MemRealloc(void* block, size_t size);
void* MemCalloc(size_t count, size_t size);

// Plain-record helpers on the calling thread's heap.
inline void* MemAlloc(size_t size) { return MemAlloc(GetThreadHeap(), size); }

// Tagged allocations ("loadik", "motion", ...): the tag and number are labels only. They pair
// with plain operator delete.
void* operator new(size_t size, const char* tag);
void* operator new(size_t size, const char* tag, int32_t number);
void operator delete(void* block, const char* tag) noexcept;
void operator delete(void* block, const char* tag, int32_t number) noexcept;
