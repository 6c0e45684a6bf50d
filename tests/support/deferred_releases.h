// A deferred-release record with small frame arenas, installed while it lives, so a test reads
// which texture slots were queued for a later release (kind 3) instead of released at once.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "libmisc/libcpu/vfmalloc.h"
#include "render/kernel/atode.h"

struct DeferredReleases {
  std::unique_ptr<FrameArenas> arenas = std::make_unique<FrameArenas>();
  std::unique_ptr<AtodeRecord> record = std::make_unique<AtodeRecord>();

  DeferredReleases() {
    FrameArenasInit(arenas.get(), 1024, 1024);
    AtodeInit(record.get(), arenas.get(), nullptr);
    SetAtodeRecord(record.get());
  }
  ~DeferredReleases() {
    AtodeDestroy(record.get());
    FrameArenasDestroy(arenas.get());
  }
  // The slots of the queued texture releases, in queue order.
  std::vector<int32_t> TextureSlots() const {
    std::vector<int32_t> out;
    for (int32_t g = 0; g < kAtodeGroups; ++g)
      for (int32_t i = 0; i < kAtodeEntries; ++i)
        if (record->types[g][i] == kAtodeTexture && record->objects[g][i])
          out.push_back(*static_cast<const int32_t*>(record->objects[g][i]));
    return out;
  }
  // Forgets the queued entries and gives the arenas back (nothing is released).
  void Clear() {
    for (int32_t g = 0; g < kAtodeGroups; ++g) {
      for (int32_t i = 0; i < kAtodeEntries; ++i) {
        record->types[g][i] = 0;
        record->objects[g][i] = nullptr;
      }
      VFMallocReset(&arenas->arena[g]);
      arenas->fence[g] = 0;
    }
  }
};
