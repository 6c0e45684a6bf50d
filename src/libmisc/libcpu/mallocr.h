// Ring arenas (mallocr): allocation moves a head forward and wraps to the start; space is
// reclaimed in bulk by retiring marks, which moves the tail (the retained base) up to the
// head position recorded when the mark was set. Every operation holds the arena's lock.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

struct MallocrArena {
  SysLock lock{};
  uint64_t size = 0;                  // usable bytes of the ring
  uint64_t free = 0;                  // from the head forward to the tail
  void* ownedBlock = nullptr;         // set when the arena took its block from the heap
  uint64_t ownedPages = 0;            // nonzero: ownedBlock is mapped pages of that many bytes
  uint8_t* start = nullptr;           // block rounded up to 16
  uint64_t* markerPositions = nullptr;
  int32_t* markerIds = nullptr;       // -1: free entry
  int32_t markerCount = 0;
  uint8_t* tail = nullptr;            // oldest position still in use
  uint8_t* head = nullptr;            // next allocation position
  uint8_t* discardFrom = nullptr;     // retired space from here to the tail is not given back yet
  uint64_t discardBatch = 0;          // retired bytes held before they go back together
};

// block may be null: the arena then takes size bytes from the calling thread's heap, and gives
// the pages of retired space back to the system as marks retire. Without
// memory ("tarin malv i") every mallocr fails.
void MallocrInit(MallocrArena* arena, uint64_t size, void* block, int32_t markerCount);
// alignment: the largest power of two not above it is used. Null when size is 0
// ("mallocr size 0") or the ring has no room before the tail ("mallocr tarin mem").
void* mallocr(MallocrArena* arena, uint64_t size, uint64_t alignment);
// Retired pages of an owned block go back once at least this many retired bytes are held, so
// that an arena retired every frame does not make a system call (and stop the other threads'
// cores to flush their address caches) each time. 0, the default, gives them back at once.
void MallocrSetDiscardBatch(MallocrArena* arena, uint64_t bytes);
// Gives back what MallocrInit took from the heap and deletes the lock.
void MallocrDestroy(MallocrArena* arena);

// Records id at the current head. 1, or 0 when every mark entry is taken.
int32_t ArenaMark(MallocrArena* arena, int32_t id);
// Retires the mark with this id and every older one (id -1: the oldest), moving the tail to
// its position. 1, or 0 when there is no such mark.
int32_t ArenaRetire(MallocrArena* arena, int32_t id);
