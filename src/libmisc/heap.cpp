#include "libmisc/heap.h"

#include <cstdlib>
#include <new>

#include "libmisc/heap_core.h"

#if defined(VELMARCH_SYSTEM_HEAP)

namespace {

// Requests beyond what any sanitizer's allocator takes fail here, as the engine heap's would.
constexpr size_t kSystemLimit = size_t{1} << 40;

size_t Rounded(size_t size) { return size == 0 ? 16 : (size + 15) & ~size_t{15}; }

}  // namespace

void MemInit() {}
void MemThreadInit() {}
ThreadHeap* GetThreadHeap() { return nullptr; }

void* MemAlloc(ThreadHeap*, size_t size) {
  if (size >= kSystemLimit) return nullptr;
  return std::aligned_alloc(16, Rounded(size));
}

void MemFree(void* block) {
  if (reinterpret_cast<uintptr_t>(block) < 65536) return;
  std::free(block);
}

void* MemRealloc(void* block, size_t size) {
  if (reinterpret_cast<uintptr_t>(block) < 65536) return MemAlloc(nullptr, size);
  if (size >= kSystemLimit) return nullptr;
  return std::realloc(block, size == 0 ? 16 : size);
}

void* MemCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  if (count * size >= kSystemLimit) return nullptr;
  return std::calloc(count == 0 || size == 0 ? 1 : count, count == 0 || size == 0 ? 16 : size);
}

#else

void MemInit() { heapcore::Init(); }
void MemThreadInit() { heapcore::ThreadInit(); }
ThreadHeap* GetThreadHeap() { return heapcore::CurrentHeap(); }
void* MemAlloc(ThreadHeap* heap, size_t size) { return heapcore::Alloc(heap, size); }
void MemFree(void* block) { heapcore::Free(block); }
void* MemRealloc(void* block, size_t size) { return heapcore::Realloc(block, size); }
void* MemCalloc(size_t count, size_t size) { return heapcore::Calloc(count, size); }

// Runs among the C initialisers, before the static constructors that may already allocate,
// and records the main thread, whose heap is never handed on.
__attribute__((constructor(101))) static void MemStartup() { heapcore::Startup(); }

#endif

void* operator new(size_t size, const char*) { return ::operator new(size); }
void* operator new(size_t size, const char*, int32_t) { return ::operator new(size); }
void operator delete(void* block, const char*) noexcept { ::operator delete(block); }
void operator delete(void* block, const char*, int32_t) noexcept { ::operator delete(block); }

#if defined(VELMARCH_HEAP_NEW)

// The program's own new and delete on the engine heap. Over-aligned forms stay with the
// run-time library, which pairs them with its own delete.

void* operator new(size_t size) {
  if (void* block = MemAlloc(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* block = MemAlloc(size)) return block;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size); }
void operator delete(void* block) noexcept { MemFree(block); }
void operator delete[](void* block) noexcept { MemFree(block); }
void operator delete(void* block, size_t) noexcept { MemFree(block); }
void operator delete[](void* block, size_t) noexcept { MemFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { MemFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { MemFree(block); }

#endif
