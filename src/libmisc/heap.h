// General heap entry points. Blocks are at least 16-byte aligned; MemFree takes a block of
// any thread's heap, and ignores pointers below 65,536 (null included).
#pragma once
#include <cstddef>

struct ThreadHeap;

ThreadHeap* GetThreadHeap();
void* MemAlloc(ThreadHeap* heap, size_t size);
void MemFree(void* block);
void* MemRealloc(void* block, size_t size);
void* MemCalloc(size_t count, size_t size);

// Plain-record helpers on the calling thread's heap.
inline void* MemAlloc(size_t size) { return MemAlloc(GetThreadHeap(), size); }
