// The renderer's GPU copy of one node's vertex packs, index lists and materials. Only the part
// the model code's shared mesh cache relies on so far: the first word is the set's entry in
// that cache, so an instance that shares the set finds the entry from the set alone.
#pragma once
#include <cstddef>
#include <cstdint>

struct VPackSet {
  int32_t m_cacheindex = -1;  // shared mesh-cache entry, -1 = not cached (keep it first)
  int32_t m_drawpackcount = 0;
};
static_assert(offsetof(VPackSet, m_cacheindex) == 0, "the cache index is the set's first word");
