// The shared mesh and motion caches: every instance of a model shares the vertex-pack set,
// packs and index lists, and the animations, that the first load of its file produced. The
// tables live in the texture manager (render/texture/model_cache_data.h); these operations
// fill and search them, each under its cache's own lock for its whole run. Without a texture
// manager nothing is cached: finds miss and adds keep the data private.
#pragma once
#include <cstdint>

struct VPackSet;
struct CVPackV100;
struct VPackIndex;
struct CNodeAnim;
struct Matrix44;
struct MotionCache;

// Load flag of MeshCacheFind: the caller reads its own packs.
constexpr uint32_t kMeshLoadPrivate = 0x1;

// The key filter: rotate-left-7 sum of the lower-cased bytes (as signed) times 32.
uint32_t ModelCacheHash(const char* key);

// Entry index of file + node with one more reference and its data handed out, or -1.
int32_t MeshCacheFind(const char* fileName, const char* nodeName, uint32_t loadFlags, int32_t spareFlag,
                      VPackSet** outSet, CVPackV100** outPacks, VPackIndex** outIndexRecords, int32_t* outCount);
// Enters a node's set under file + node with one reference; the set's first word becomes the
// index. False when the cache is full ("obj aki nasi"): the set stays private (index -1).
bool MeshCacheAdd(VPackSet* set, CVPackV100* packs, VPackIndex* indexRecords, int32_t packCount,
                  const char* fileName, const char* nodeName);
// Drops the packs from the entry of a set only its one user holds (count -1, pointers null).
bool MeshCacheDetach(VPackSet* set);
// Gives back one reference: the remaining count; 0 when the entry was freed (the set's index
// becomes -1) or the set is not cached. The caller frees the set and its packs only on 0.
int32_t MeshCacheRelease(VPackSet* set);

// Motion look-ups by file, folder and node name. With fallback, a node named "Bone_",
// "Mesh_" or "Null_" + rest also finds the entry of any of the three prefixes + rest.
int32_t MatMotionFind(const char* fileName, const char* folder, const char* nodeName, bool fallback,
                      int32_t** outIdWord, Matrix44** outMatrices, int32_t* outFrameCount);
int32_t KeyMotionFind(const char* fileName, const char* folder, const char* nodeName, bool fallback,
                      CNodeAnim** outRecord);
// Entering motions; when the table is full ("Mot aki nai" / "mot aki nasi") the id word or
// the record's cache index is set to -1 and the motion stays private.
bool MatMotionAdd(int32_t* idWord, Matrix44* matrices, int32_t frameCount, const char* fileName,
                  const char* folder, const char* nodeName);
bool KeyMotionAdd(CNodeAnim* record, const char* fileName, const char* folder, const char* nodeName);
void KeyMotionSetKey(MotionCache* cache, int32_t index, const char* fileName, const char* folder,
                     const char* nodeName);

// Node release gives its motion references back through these. True when the caller must free
// the data (matrices / the animation record): it was private (index < 0) or this was the last
// reference (the entry is emptied). False: others still use it; the caller only drops it.
bool MatMotionRelease(int32_t* idWord);
bool KeyMotionRelease(CNodeAnim* record);

// Mesh bindings: the reference-counted binding of a mesh name, kept in the mesh cache.
struct MeshBinding {
  VPackSet* set = nullptr;
  CVPackV100* packs = nullptr;
  VPackIndex* indexRecords = nullptr;
  int32_t packCount = 0;
};
// Finds the binding of meshName and takes a reference, or, when there is none and create
// names a set, enters create under that name with one reference; both in one hold of the
// cache's lock. The entry index with *out filled, or -1 (absent without create; or the cache
// is full, and create stays private).
int32_t AcquireMeshBinding(const char* meshName, const MeshBinding* create, MeshBinding* out);
// Gives back one reference of the binding of a set: as MeshCacheRelease.
int32_t ReleaseMeshBinding(VPackSet* set);
