// The renderer's GPU copy of one node's vertex packs, index lists and materials. Only the part
// the model code's shared mesh cache relies on so far: the first word is the set's entry in
// that cache, so an instance that shares the set finds the entry from the set alone.
#pragma once
#include <cstddef>
#include <cstdint>

// One texture entry of a draw pack: five words, the fifth the texture slot.
struct VPackTexEntry {
  int32_t words[4];
  int32_t slot;
};

// A draw pack: its material, its texture-slot table and its wait flag.
struct VPackDrawPack {
  int16_t material = -1;
  int32_t texcount = 0;
  VPackTexEntry* textures = nullptr;
  int32_t wait = 0;
};

struct VPackSet {
  int32_t m_cacheindex = -1;  // shared mesh-cache entry, -1 = not cached (keep it first)
  int32_t m_drawpackcount = 0;
  VPackDrawPack* m_drawpacks = nullptr;  // m_drawpackcount entries, owned by the renderer
  uint8_t* m_bonepalette = nullptr;      // 8 bytes per draw pack, null without skin data (renderer's)
};
static_assert(offsetof(VPackSet, m_cacheindex) == 0, "the cache index is the set's first word");
