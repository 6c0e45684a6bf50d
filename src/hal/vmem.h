// Address-space mappings for the heap: reserved and committed in one call, read-write,
// aligned on a caller-chosen power of two. Pages come from the system on first touch.
#pragma once
#include <cstddef>

namespace hal {

// The system page size (a power of two).
size_t VmemPageSize();

// Maps bytes (rounded up to whole pages) aligned on alignment (a power of two; values below
// the page size mean page alignment). Zero-filled. Null when the system refuses.
void* VmemMap(size_t bytes, size_t alignment);

// Gives the whole pages inside [address, address + bytes) of any private read-write mapping
// back to the system; they stay mapped and read as zero on the next touch.
void VmemDiscard(void* address, size_t bytes);

// Brings the whole pages inside [address, address + bytes) of a private read-write mapping in,
// writable, in one call rather than one fault per page. A hint: does nothing where the system
// cannot.
void VmemPrefault(void* address, size_t bytes);

// Asks for large pages over the whole large pages inside [address, address + bytes) of a private
// read-write mapping: fewer faults and mappings for a block that is written through. A hint:
// does nothing where the system cannot.
void VmemPreferLargePages(void* address, size_t bytes);

// The large page size the system may give a mapping (0 when it has none).
size_t VmemLargePageSize();

// Bytes of the whole pages inside [address, address + bytes) that are resident in memory
// (0 when the system cannot tell). For tests and footprint reports.
size_t VmemResidentBytes(const void* address, size_t bytes);

// Gives back a mapping, or a whole-page part of one, made by VmemMap.
void VmemUnmap(void* address, size_t bytes);

}  // namespace hal
