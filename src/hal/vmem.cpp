#include "hal/vmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace hal {

size_t VmemPageSize() {
  static const size_t page = [] {
    long value = sysconf(_SC_PAGESIZE);
    return value > 0 ? static_cast<size_t>(value) : size_t{4096};
  }();
  return page;
}

void* VmemMap(size_t bytes, size_t alignment) {
  const size_t page = VmemPageSize();
  if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
  if (alignment < page) alignment = page;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  bytes = (bytes + page - 1) & ~(page - 1);
  // mmap only promises page alignment: map the slack as well and cut both ends off.
  const size_t slack = alignment - page;
  if (bytes > SIZE_MAX / 2 - slack) return nullptr;
  const size_t total = bytes + slack;
  void* raw = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + alignment - 1) & ~(uintptr_t{alignment} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + total;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  return reinterpret_cast<void*>(aligned);
}

void VmemDiscard(void* address, size_t bytes) {
  if (!address || bytes == 0) return;
  const uintptr_t page = VmemPageSize();
  const uintptr_t from = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void VmemPrefault(void* address, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  if (!address || bytes == 0) return;
  const uintptr_t page = VmemPageSize();
  const uintptr_t from = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)address;
  (void)bytes;
#endif
}

size_t VmemLargePageSize() {
#if defined(MADV_HUGEPAGE)
  return size_t{2} << 20;
#else
  return 0;
#endif
}

void VmemPreferLargePages(void* address, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const uintptr_t large = VmemLargePageSize();
  if (!address || bytes < large) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(address) + large - 1) & ~(large - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(large - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)address;
  (void)bytes;
#endif
}

size_t VmemResidentBytes(const void* address, size_t bytes) {
  if (!address || bytes == 0) return 0;
  const uintptr_t page = VmemPageSize();
  const uintptr_t from = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(page - 1);
  size_t resident = 0;
  // In slices, so that the vector of page flags stays on the stack.
  unsigned char flags[1024];
  for (uintptr_t at = from; at < to;) {
    const uintptr_t end = std::min<uintptr_t>(to, at + sizeof flags * page);
    if (mincore(reinterpret_cast<void*>(at), end - at, flags) != 0) return 0;
    for (size_t i = 0; i < (end - at) / page; ++i) resident += (flags[i] & 1) ? page : 0;
    at = end;
  }
  return resident;
}

void VmemUnmap(void* address, size_t bytes) {
  if (!address || bytes == 0) return;
  const size_t page = VmemPageSize();
  munmap(address, (bytes + page - 1) & ~(page - 1));
}

}  // namespace hal
