#include "libmisc/libcpu/mallocr.h"

#include <algorithm>
#include <cstring>

#include "hal/vmem.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

#if defined(VELMARCH_SYSTEM_HEAP)
// LeakSanitizer's calls where it is linked in: mapped pages are scanned only when registered.
extern "C" {
__attribute__((weak)) void __lsan_register_root_region(const void* p, size_t size);
__attribute__((weak)) void __lsan_unregister_root_region(const void* p, size_t size);
}
#endif

namespace {

#if defined(VELMARCH_SYSTEM_HEAP)
// On the system allocator (the sanitizer builds), arenas this large take mapped pages: the
// sanitizers' allocators clear and track every byte of a block when it comes and goes, which
// cost the render kernel's 312 MB frame arena about a second per start under ThreadSanitizer.
constexpr uint64_t kPagedArena = uint64_t{16} << 20;

void* TakePages(MallocrArena* arena, uint64_t size) {
  if (size < kPagedArena) return nullptr;
  void* block = hal::VmemMap(static_cast<size_t>(size), 16);
  if (!block) return nullptr;
  arena->ownedPages = size;
  if (__lsan_register_root_region) __lsan_register_root_region(block, static_cast<size_t>(size));
  return block;
}

bool GivePages(MallocrArena* arena) {
  if (!arena->ownedPages) return false;
  if (__lsan_unregister_root_region)
    __lsan_unregister_root_region(arena->ownedBlock, static_cast<size_t>(arena->ownedPages));
  hal::VmemUnmap(arena->ownedBlock, static_cast<size_t>(arena->ownedPages));
  arena->ownedPages = 0;
  return true;
}
#else
void* TakePages(MallocrArena*, uint64_t) { return nullptr; }
bool GivePages(MallocrArena*) { return false; }
#endif

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
uint8_t* Ptr(uintptr_t a) { return reinterpret_cast<uint8_t*>(a); }

void MallocrInitLock(SysLock* lock) {
  if (lock->state.load(std::memory_order_acquire) == 0) SysLockInit(lock);
}

// Ring distance from the tail forward to position. A position at the tail counts as a full
// ring when fullAtTail, as 0 otherwise.
uint64_t Ahead(const MallocrArena* arena, uintptr_t position, bool fullAtTail) {
  const uintptr_t tail = Addr(arena->tail);
  if (position == tail) return fullAtTail ? arena->size : 0;
  return position > tail ? position - tail : position + arena->size - tail;
}

// Bytes from the head forward to the tail; a full ring when they meet.
void UpdateFree(MallocrArena* arena) {
  const uintptr_t head = Addr(arena->head);
  const uintptr_t tail = Addr(arena->tail);
  arena->free = tail > head ? tail - head : tail + arena->size - head;
}

// The head walks the whole ring before it wraps, so every page it passed would stay resident:
// the whole pages between from and to (retired space) go back to the system. The page from
// lies in goes too when nothing before from in it is in use. Space from the head on is in use
// again when a nearly full ring wrapped into it, so nothing before the head goes then.
// A block the caller supplied is the caller's: it is left alone.
void DiscardRetired(const MallocrArena* arena, uintptr_t from, uintptr_t to) {
  if (from == to || !arena->ownedBlock) return;
  const uintptr_t start = Addr(arena->start);
  const uintptr_t end = start + arena->size;
  const uintptr_t head = Addr(arena->head);
  uintptr_t low = std::max(from & ~(uintptr_t{hal::VmemPageSize()} - 1), start);
  const auto along = [&](uintptr_t p) { return p >= low ? p - low : p + arena->size - low; };
  // A rounded-down start that went below the tail of a full lap reads as no span: nothing goes.
  if (along(head) < along(to)) low = head;
  const uint64_t span = along(to);
  if (span == 0) return;
  if (low + span <= end) {
    hal::VmemDiscard(Ptr(low), span);
  } else {
    hal::VmemDiscard(Ptr(low), end - low);
    hal::VmemDiscard(Ptr(start), span - (end - low));
  }
}

}  // namespace

void MallocrInit(MallocrArena* arena, uint64_t size, void* block, int32_t markerCount) {
  MallocrInitLock(&arena->lock);
  arena->size = arena->free = size;
  arena->ownedBlock = nullptr;
  arena->ownedPages = 0;
  arena->start = nullptr;
  if (size == 0) {
    ErrorLog("tarin malv i");
  } else {
    if (!block) {
      block = TakePages(arena, size);
      if (!block) block = MemAlloc(GetThreadHeap(), size);
      arena->ownedBlock = block;
      if (!block) ErrorLog("tarin malv i");
    }
    if (block) {
      const uintptr_t start = (Addr(block) + 15) & ~uintptr_t{15};
      const uint64_t lost = start - Addr(block);
      arena->start = Ptr(start);
      arena->size = arena->free = size > lost ? size - lost : 0;
    }
  }
  if (!arena->start) arena->size = arena->free = 0;
  arena->head = arena->tail = arena->discardFrom = arena->start;
  arena->discardBatch = 0;
  if (markerCount < 0) markerCount = 0;
  arena->markerCount = markerCount;
  const size_t count = static_cast<size_t>(markerCount ? markerCount : 1);
  arena->markerPositions = static_cast<uint64_t*>(MemCalloc(count, sizeof(uint64_t)));
  arena->markerIds = static_cast<int32_t*>(MemAlloc(GetThreadHeap(), count * sizeof(int32_t)));
  if (!arena->markerPositions || !arena->markerIds) {
    arena->markerCount = 0;
  } else {
    for (int32_t i = 0; i < markerCount; ++i) arena->markerIds[i] = -1;
  }
}

void MallocrDestroy(MallocrArena* arena) {
  if (!GivePages(arena)) MemFree(arena->ownedBlock);
  MemFree(arena->markerPositions);
  MemFree(arena->markerIds);
  arena->ownedBlock = nullptr;
  arena->markerPositions = nullptr;
  arena->markerIds = nullptr;
  arena->markerCount = 0;
  arena->start = arena->head = arena->tail = arena->discardFrom = nullptr;
  arena->size = arena->free = 0;
  SysLockDelete(&arena->lock);
}

void* mallocr(MallocrArena* arena, uint64_t size, uint64_t alignment) {
  if (size == 0) {
    ErrorLog("mallocr size 0");
    return nullptr;
  }
  if (alignment < 4 || (alignment & (alignment - 1)) != 0)
    ErrorLog("src/libmisc/libcpu(3428) : SetAlignSize , size ga okasi.");
  uint64_t align = 1;
  while (align <= alignment / 2) align <<= 1;
  const uintptr_t mask = align - 1;

  SysLockGuard guard(&arena->lock);
  const uintptr_t start = Addr(arena->start);
  const uintptr_t end = start + arena->size;
  const uintptr_t head = Addr(arena->head);
  const uintptr_t tail = Addr(arena->tail);
  void* result = nullptr;
  // A request larger than the ring can never fit; checking first keeps the sums from wrapping.
  if (arena->start && size < arena->size) {
    uintptr_t candidate = (head + mask) & ~mask;
    uintptr_t limit;
    bool room = true;
    if (candidate > end || size > end - candidate) {
      // Wrapping is only possible while the live region lies behind the head: once the head
      // is below the tail, the start of the ring is still in use.
      if (tail == start || head < tail) {
        room = false;
      } else {
        arena->head = arena->start;
        candidate = (start + mask) & ~mask;
        limit = tail;
      }
    } else {
      limit = head < tail ? tail : tail + arena->size;
    }
    if (room && candidate < limit && size < limit - candidate) {
      arena->head = Ptr(candidate + size);
      result = Ptr(candidate);
    }
  }
  UpdateFree(arena);
  if (!result) ErrorLog("mallocr tarin mem");
  return result;
}

void MallocrSetDiscardBatch(MallocrArena* arena, uint64_t bytes) {
  SysLockGuard guard(&arena->lock);
  arena->discardBatch = bytes;
}

int32_t ArenaMark(MallocrArena* arena, int32_t id) {
  SysLockGuard guard(&arena->lock);
  for (int32_t i = 0; i < arena->markerCount; ++i) {
    if (arena->markerIds[i] != -1) continue;
    arena->markerIds[i] = id;
    arena->markerPositions[i] = Addr(arena->head);
    return 1;
  }
  return 0;
}

int32_t ArenaRetire(MallocrArena* arena, int32_t id) {
  SysLockGuard guard(&arena->lock);
  if (id == -1) {
    // The oldest mark is the one nearest the tail. Any ring size must be searchable, so the
    // search starts above every possible distance.
    uint64_t best = UINT64_MAX;
    bool found = false;
    for (int32_t i = 0; i < arena->markerCount; ++i) {
      if (arena->markerIds[i] == -1) continue;
      const uint64_t distance = Ahead(arena, arena->markerPositions[i], false);
      if (distance < best) {
        best = distance;
        id = arena->markerIds[i];
        found = true;
      }
    }
    if (!found) return 0;
  }
  int32_t entry = -1;
  for (int32_t i = 0; i < arena->markerCount && entry < 0; ++i)
    if (arena->markerIds[i] == id) entry = i;
  if (entry < 0) return 0;
  const uintptr_t position = arena->markerPositions[entry];
  const uint64_t reach = Ahead(arena, position, true);
  for (int32_t i = 0; i < arena->markerCount; ++i) {
    if (arena->markerIds[i] == -1) continue;
    if (Ahead(arena, arena->markerPositions[i], true) <= reach) {
      arena->markerIds[i] = -1;
      arena->markerPositions[i] = 0;
    }
  }
  const uintptr_t held = Addr(arena->discardBatch && arena->discardFrom ? arena->discardFrom : arena->tail);
  const uint64_t heldBytes = position >= held ? position - held : position + arena->size - held;
  arena->tail = Ptr(position);
  UpdateFree(arena);
  if (heldBytes >= arena->discardBatch) {
    DiscardRetired(arena, held, position);
    arena->discardFrom = arena->tail;
    // The head goes on into pages given back a lap ago (or never touched): the next batch of
    // them comes in with one call instead of a fault per page.
    if (arena->discardBatch && arena->ownedBlock) {
      const uint64_t toEnd = Addr(arena->start) + arena->size - Addr(arena->head);
      hal::VmemPrefault(arena->head, static_cast<size_t>(std::min({arena->discardBatch, arena->free, toEnd})));
    }
  }
  return 1;
}
