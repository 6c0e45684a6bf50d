#include "model/model_cache.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "libmisc/errorlog.h"
#include "libmisc/syslock.h"
#include "model/node_anim.h"
#include "render/kernel/vpack_set.h"
#include "render/texture/model_cache_data.h"

namespace {

constexpr char kFallbackPrefixes[3][6] = {"Bone_", "Mesh_", "Null_"};

// parts joined and cut to capacity - 1 characters.
void BuildKey(char* out, int32_t capacity, std::initializer_list<const char*> parts) {
  int32_t n = 0;
  for (const char* part : parts) {
    if (!part) continue;
    while (*part && n < capacity - 1) out[n++] = *part++;
  }
  out[n] = '\0';
}

bool IsFallbackName(const char* nodeName) {
  if (!nodeName) return false;
  for (const auto& prefix : kFallbackPrefixes) {
    if (std::strncmp(nodeName, prefix, 5) == 0) return true;
  }
  return false;
}

// Scans the matrix-motion table for key; -1 when absent.
int32_t FindMat(const MotionCache* cache, const char* key) {
  for (int32_t i = 0; i < cache->capacity; ++i) {
    const MatMotionEntry& e = cache->matEntries[i];
    if (e.key[0] && std::strcmp(e.key, key) == 0) return i;
  }
  return -1;
}

int32_t FindKey(const MotionCache* cache, const char* key, uint32_t hash) {
  for (int32_t i = 0; i < cache->capacity; ++i) {
    const KeyMotionEntry& e = cache->keyEntries[i];
    if (e.hash == hash && e.key[0] && std::strcmp(e.key, key) == 0) return i;
  }
  return -1;
}

// The three alternative keys of a "Bone_"/"Mesh_"/"Null_" node.
void FallbackKeys(char (*keys)[kMotionCacheKeyBytes], const char* fileName, const char* folder, const char* nodeName) {
  for (int p = 0; p < 3; ++p) BuildKey(keys[p], kMotionCacheKeyBytes, {fileName, folder, kFallbackPrefixes[p], nodeName + 5});
}

}  // namespace

uint32_t ModelCacheHash(const char* key) {
  uint32_t h = 0;
  for (const char* p = key; *p; ++p) {
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    uint32_t term = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))) * 32u;
    h = ((h << 7) | (h >> 25)) + term;
  }
  return h;
}

// Mesh cache

int32_t MeshCacheFind(const char* fileName, const char* nodeName, uint32_t loadFlags, int32_t /*spareFlag*/,
                      VPackSet** outSet, CVPackV100** outPacks, VPackIndex** outIndexRecords, int32_t* outCount) {
  MeshCache* cache = CurrentMeshCache();
  if (!cache || (loadFlags & kMeshLoadPrivate)) return -1;
  char key[kMeshCacheKeyBytes];
  BuildKey(key, kMeshCacheKeyBytes, {fileName, nodeName});
  uint32_t hash = ModelCacheHash(key);
  SysLockGuard hold(&cache->lock);
  // The lowest entry of the key, as a walk from entry 0 would find it.
  int32_t found = -1;
  const auto [from, to] = cache->byHash.equal_range(hash);
  for (auto it = from; it != to; ++it) {
    const int32_t i = it->second;
    if (i < 0 || i >= cache->capacity || (found >= 0 && i > found)) continue;
    const MeshCacheEntry& e = cache->entries[i];
    if (e.hash == hash && e.key[0] && std::strcmp(e.key, key) == 0) found = i;
  }
  if (found < 0) return -1;
  MeshCacheEntry& e = cache->entries[found];
  ++e.refCount;
  if (outSet) *outSet = e.set;
  if (outPacks) *outPacks = e.packs;
  if (outIndexRecords) *outIndexRecords = e.indexRecords;
  if (outCount) *outCount = e.packCount;
  return found;
}

bool MeshCacheAdd(VPackSet* set, CVPackV100* packs, VPackIndex* indexRecords, int32_t packCount,
                  const char* fileName, const char* nodeName) {
  MeshCache* cache = CurrentMeshCache();
  if (!set) return false;
  if (!cache) {
    set->m_cacheindex = -1;
    return false;
  }
  SysLockGuard hold(&cache->lock);
  for (int32_t i = std::max(cache->freeFrom, 0); i < cache->capacity; ++i) {
    MeshCacheEntry& e = cache->entries[i];
    if (e.key[0]) continue;
    cache->freeFrom = i;
    BuildKey(e.key, kMeshCacheKeyBytes, {fileName, nodeName});
    if (!e.key[0]) {  // an empty key would leave the entry free
      set->m_cacheindex = -1;
      return false;
    }
    e.hash = ModelCacheHash(e.key);
    cache->byHash.emplace(e.hash, i);
    cache->freeFrom = i + 1;
    set->m_cacheindex = i;
    e.set = set;
    e.packs = packs;
    e.indexRecords = indexRecords;
    e.packCount = packCount;
    e.refCount = 1;
    return true;
  }
  ErrorLog("obj aki nasi");
  set->m_cacheindex = -1;
  return false;
}

bool MeshCacheDetach(VPackSet* set) {
  MeshCache* cache = CurrentMeshCache();
  if (!cache || !set) return false;
  SysLockGuard hold(&cache->lock);
  int32_t i = set->m_cacheindex;
  if (i < 0 || i >= cache->capacity) return false;
  MeshCacheEntry& e = cache->entries[i];
  if (e.refCount != 1) return false;
  e.packCount = -1;
  e.packs = nullptr;
  e.indexRecords = nullptr;
  return true;
}

int32_t MeshCacheRelease(VPackSet* set) {
  MeshCache* cache = CurrentMeshCache();
  if (!cache || !set) return 0;
  SysLockGuard hold(&cache->lock);
  int32_t i = set->m_cacheindex;
  if (i < 0 || i >= cache->capacity) return 0;
  MeshCacheEntry& e = cache->entries[i];
  int32_t was = e.refCount--;
  if (was == 1 || e.refCount < 0) {
    const auto [from, to] = cache->byHash.equal_range(e.hash);
    for (auto it = from; it != to; ++it)
      if (it->second == i) {
        cache->byHash.erase(it);
        break;
      }
    cache->freeFrom = std::min(cache->freeFrom, i);
    std::memset(&e, 0, sizeof(e));
    set->m_cacheindex = -1;
    return 0;
  }
  return e.refCount;
}

// Motion cache

int32_t MatMotionFind(const char* fileName, const char* folder, const char* nodeName, bool fallback,
                      int32_t** outIdWord, Matrix44** outMatrices, int32_t* outFrameCount) {
  MotionCache* cache = CurrentMotionCache();
  if (!cache) return -1;
  char key[kMotionCacheKeyBytes];
  BuildKey(key, kMotionCacheKeyBytes, {fileName, folder, nodeName});
  SysLockGuard hold(&cache->lock);
  int32_t hit = FindMat(cache, key);
  if (hit < 0 && fallback && IsFallbackName(nodeName)) {
    char keys[3][kMotionCacheKeyBytes];
    FallbackKeys(keys, fileName, folder, nodeName);
    for (int32_t i = 0; i < cache->capacity && hit < 0; ++i) {
      const MatMotionEntry& e = cache->matEntries[i];
      if (!e.key[0]) continue;
      for (const auto& alt : keys) {
        if (std::strcmp(e.key, alt) == 0) hit = i;
      }
    }
  }
  if (hit < 0) return -1;
  MatMotionEntry& e = cache->matEntries[hit];
  ++e.refCount;
  if (outIdWord) *outIdWord = e.idWord;
  if (outMatrices) *outMatrices = e.matrices;
  if (outFrameCount) *outFrameCount = e.frameCount;
  return hit;
}

int32_t KeyMotionFind(const char* fileName, const char* folder, const char* nodeName, bool fallback,
                      CNodeAnim** outRecord) {
  MotionCache* cache = CurrentMotionCache();
  if (!cache) return -1;
  char key[kMotionCacheKeyBytes];
  BuildKey(key, kMotionCacheKeyBytes, {fileName, folder, nodeName});
  SysLockGuard hold(&cache->lock);
  int32_t hit = FindKey(cache, key, ModelCacheHash(key));
  if (hit < 0 && fallback && IsFallbackName(nodeName)) {
    char keys[3][kMotionCacheKeyBytes];
    FallbackKeys(keys, fileName, folder, nodeName);
    uint32_t hashes[3] = {ModelCacheHash(keys[0]), ModelCacheHash(keys[1]), ModelCacheHash(keys[2])};
    for (int32_t i = 0; i < cache->capacity && hit < 0; ++i) {
      const KeyMotionEntry& e = cache->keyEntries[i];
      if (!e.key[0]) continue;
      for (int p = 0; p < 3; ++p) {
        if (e.hash == hashes[p] && std::strcmp(e.key, keys[p]) == 0) hit = i;
      }
    }
  }
  if (hit < 0) return -1;
  KeyMotionEntry& e = cache->keyEntries[hit];
  ++e.refCount;
  if (outRecord) *outRecord = static_cast<CNodeAnim*>(e.record);
  return hit;
}

bool MatMotionAdd(int32_t* idWord, Matrix44* matrices, int32_t frameCount, const char* fileName,
                  const char* folder, const char* nodeName) {
  MotionCache* cache = CurrentMotionCache();
  if (!idWord) return false;
  if (!cache) {
    *idWord = -1;
    return false;
  }
  SysLockGuard hold(&cache->lock);
  for (int32_t i = 0; i < cache->capacity; ++i) {
    MatMotionEntry& e = cache->matEntries[i];
    if (e.key[0]) continue;
    BuildKey(e.key, kMotionCacheKeyBytes, {fileName, folder, nodeName});
    if (!e.key[0]) {
      *idWord = -1;
      return false;
    }
    *idWord = i;
    e.idWord = idWord;
    e.matrices = matrices;
    e.frameCount = frameCount;
    e.refCount = 1;
    return true;
  }
  ErrorLog("Mot aki nai");
  *idWord = -1;
  return false;
}

void KeyMotionSetKey(MotionCache* cache, int32_t index, const char* fileName, const char* folder,
                     const char* nodeName) {
  if (!cache || index < 0 || index >= cache->capacity) return;
  KeyMotionEntry& e = cache->keyEntries[index];
  BuildKey(e.key, kMotionCacheKeyBytes, {fileName, folder, nodeName});
  e.hash = ModelCacheHash(e.key);
}

bool KeyMotionAdd(CNodeAnim* record, const char* fileName, const char* folder, const char* nodeName) {
  MotionCache* cache = CurrentMotionCache();
  if (!record) return false;
  if (!cache) {
    record->m_cacheindex = -1;
    return false;
  }
  SysLockGuard hold(&cache->lock);
  for (int32_t i = 0; i < cache->capacity; ++i) {
    KeyMotionEntry& e = cache->keyEntries[i];
    if (e.key[0]) continue;
    KeyMotionSetKey(cache, i, fileName, folder, nodeName);
    if (!e.key[0]) {
      record->m_cacheindex = -1;
      return false;
    }
    record->m_cacheindex = i;
    e.record = record;
    e.refCount = 1;
    return true;
  }
  ErrorLog("mot aki nasi");
  record->m_cacheindex = -1;
  return false;
}

bool MatMotionRelease(int32_t* idWord) {
  if (!idWord || *idWord < 0) return true;
  MotionCache* cache = CurrentMotionCache();
  if (!cache) return true;
  SysLockGuard hold(&cache->lock);
  int32_t i = *idWord;
  if (i >= cache->capacity) return true;
  MatMotionEntry& e = cache->matEntries[i];
  if (--e.refCount > 0) return false;
  std::memset(&e, 0, sizeof(e));
  *idWord = -1;
  return true;
}

bool KeyMotionRelease(CNodeAnim* record) {
  if (!record || record->m_cacheindex < 0) return true;
  MotionCache* cache = CurrentMotionCache();
  if (!cache) return true;
  SysLockGuard hold(&cache->lock);
  int32_t i = record->m_cacheindex;
  if (i >= cache->capacity) return true;
  KeyMotionEntry& e = cache->keyEntries[i];
  if (--e.refCount > 0) return false;
  std::memset(&e, 0, sizeof(e));
  record->m_cacheindex = -1;
  return true;
}

// Mesh bindings

int32_t AcquireMeshBinding(const char* meshName, const MeshBinding* create, MeshBinding* out) {
  MeshCache* cache = CurrentMeshCache();
  if (!cache || !meshName) return -1;
  SysLockGuard hold(&cache->lock);  // the find and the add are one step (the lock is recursive)
  MeshBinding found;
  int32_t index = MeshCacheFind(meshName, "", 0, 0, &found.set, &found.packs, &found.indexRecords, &found.packCount);
  if (index < 0 && create && create->set) {
    if (!MeshCacheAdd(create->set, create->packs, create->indexRecords, create->packCount, meshName, "")) return -1;
    found = *create;
    index = create->set->m_cacheindex;
  }
  if (index >= 0 && out) *out = found;
  return index;
}

int32_t ReleaseMeshBinding(VPackSet* set) { return MeshCacheRelease(set); }
