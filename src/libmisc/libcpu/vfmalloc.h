// Linear arenas under a lock (VFMalloc) and the frame arenas that FrameAlloc chooses among.
// An arena only moves its position forward; it is rewound as a whole when its frames are done.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"

struct VFMalloc {
  uint64_t size = 0;            // usable bytes
  uint64_t free = 0;            // bytes left
  void* block = nullptr;        // taken from the general heap
  uint8_t* start = nullptr;     // block rounded up to 16
  uint8_t* position = nullptr;  // next free byte
  SysLock lock{};
  int32_t alignExponent = 0;    // 4: every allocation 16-byte aligned
};

// Takes size bytes from the calling thread's heap unless the arena already has memory.
// Without memory the arena stays empty and every mallocv fails ("tarin malv i").
void VFMallocInit(VFMalloc* arena, uint64_t size);
// Null when size is 0 at an aligned position ("mallocv size 0") or the arena is short ("tarin mem").
void* mallocv(VFMalloc* arena, uint64_t size);
// Position back to the start, free back to the size: every block of the arena is given up.
void VFMallocReset(VFMalloc* arena);
// Gives the block back to the heap and deletes the lock.
void VFMallocDestroy(VFMalloc* arena);

// Arenas 0-2 serve per-frame allocations and share their number with the deferred-release
// groups; arena 3 is recycled at every release pass. A fence is the frame serial at which its
// group was last used, 0 when free.
constexpr int kFrameArenaCount = 4;
constexpr uint64_t kFrameArenaBytes = 20480;
constexpr uint64_t kNextPassArenaBytes = 524288;

struct FrameArenas {
  VFMalloc arena[kFrameArenaCount];
  std::atomic<uint32_t> fence[kFrameArenaCount] = {};
};

// Sizes are the program's; tests pass smaller ones.
void FrameArenasInit(FrameArenas* arenas, uint64_t frameBytes = kFrameArenaBytes,
                     uint64_t nextPassBytes = kNextPassArenaBytes);
void FrameArenasDestroy(FrameArenas* arenas);

// size rounded up to 16; perFrame 0 takes arena 3, otherwise the arena of this frame serial
// (or a free one, or the most recently used one). Null when the arena is exhausted.
void* FrameAlloc(FrameArenas* arenas, uint32_t serial, int32_t size, int32_t perFrame);
