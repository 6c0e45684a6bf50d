// The tables of the model code's shared mesh and motion caches. The texture manager owns them:
// its Init allocates and clears them, its Shutdown frees them; the model code's cache
// operations (model/model_cache.h) fill and search them under each cache's own lock. The
// entries only point at model data (a key-frame record by its renderer-side base) and never
// free it: the nodes sharing an entry own what it points at.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "libmisc/syslock.h"
#include "render/kernel/model_records.h"

struct VPackSet;
struct CVPackV100;
struct VPackIndex;
struct Matrix44;

constexpr int32_t kMeshCacheEntries = 16000;
constexpr int32_t kMotionCacheEntries = 38400;
constexpr int32_t kMeshCacheKeyBytes = 128;
constexpr int32_t kMotionCacheKeyBytes = 192;

struct MeshCacheEntry {
  char key[kMeshCacheKeyBytes];  // file name then node name; empty = free
  uint32_t hash;
  VPackSet* set;
  CVPackV100* packs;
  VPackIndex* indexRecords;
  int32_t packCount;  // -1 once detached
  int32_t refCount;
};

struct MatMotionEntry {
  char key[kMotionCacheKeyBytes];  // file name, folder, node name; empty = free
  int32_t* idWord;                 // the node's id word, which holds this entry's index
  Matrix44* matrices;
  int32_t frameCount;
  int16_t refCount;
};

struct KeyMotionEntry {
  char key[kMotionCacheKeyBytes];
  uint32_t hash;
  KeyMotionRecord* record;  // its cache index names this entry
  int16_t refCount;
};

struct MeshCache {
  SysLock lock{};
  MeshCacheEntry* entries = nullptr;
  int32_t capacity = 0;
  // The entries in use by key hash, so that a find looks only at entries of its hash; every
  // entry below freeFrom is in use (an add takes the lowest free entry).
  std::unordered_multimap<uint32_t, int32_t> byHash;
  int32_t freeFrom = 0;
};

struct MotionCache {
  SysLock lock{};
  MatMotionEntry* matEntries = nullptr;
  KeyMotionEntry* keyEntries = nullptr;
  int32_t capacity = 0;  // entries of each table
};

// Allocates `capacity` entries (at least 1), all free, and initialises the lock. False when
// the tables cannot be allocated (the cache then has no entries: every add fails).
bool MeshCacheCreate(MeshCache* cache, int32_t capacity);
bool MotionCacheCreate(MotionCache* cache, int32_t capacity);
// Frees the tables and deletes the lock; the model data the entries pointed at is not touched.
void MeshCacheDestroy(MeshCache* cache);
void MotionCacheDestroy(MotionCache* cache);

// The caches of the current texture manager, null when there is none.
MeshCache* CurrentMeshCache();
MotionCache* CurrentMotionCache();
