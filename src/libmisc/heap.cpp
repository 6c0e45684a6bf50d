#include "libmisc/heap.h"

#include <cstdint>
#include <cstdlib>

// Until the engine's own heap is built these entry points stand on the C library's allocator,
// with the same contract for callers.

ThreadHeap* GetThreadHeap() { return nullptr; }

void* MemAlloc(ThreadHeap*, size_t size) {
  if (size == 0) size = 16;
  size = (size + 15) & ~size_t{15};
  return std::aligned_alloc(16, size);
}

void MemFree(void* block) {
  if (reinterpret_cast<uintptr_t>(block) < 65536) return;
  std::free(block);
}

void* MemRealloc(void* block, size_t size) {
  if (reinterpret_cast<uintptr_t>(block) < 65536) return MemAlloc(GetThreadHeap(), size);
  return std::realloc(block, size == 0 ? 16 : size);
}

void* MemCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return std::calloc(count == 0 || size == 0 ? 1 : count, count == 0 || size == 0 ? 16 : size);
}
