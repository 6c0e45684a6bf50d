// The asset manager: archives (".xai") mounted under a path prefix, so the file API serves any
// path below the prefix from an archive entry, either as a range of the archive file or, once
// the archive was loaded into memory, as a block in memory. An archive that is an entry of a
// mounted archive is mounted as its child and read through its parent. Mounting, unmounting
// and loading run as commands on one worker thread, in push order; callers may wait.
#pragma once
#include <cstddef>
#include <cstdint>

struct AssetEntryInfo;
struct AssetHooks;

constexpr int32_t kAssetHandleSlots = 256;

// The hooks through which the file API reaches this manager (start and end included).
const AssetHooks* AssetManagerHooks();
// Installs them; the file-system start then starts the manager and its end ends it.
void AssetManagerInstall();

// True when the cue could be created. Starting twice does nothing the second time.
bool AssetManagerStart();
void AssetManagerEnd();

// The asset handle, 0 on failure. prefix may be null or empty (the archive's folder).
int32_t AssetMount(const char* path, const char* prefix, bool keepFileOpen, bool wait);
// True when queued and, when waiting, when it succeeded.
bool AssetUnmount(int32_t handle, bool wait);
bool AssetLoadToMemory(int32_t handle, bool wait);
// Closes the archive file if it is open (waits while the worker reads the archive).
void AssetCloseFile(int32_t handle);

// The handle of the asset that holds the path (raising its open count, or its memory use count
// when the entry is served from memory), 0 when no mounted archive holds it.
int32_t AssetOpenEntry(const char* path, AssetEntryInfo* info);

struct AssetFound {
  int32_t handle;
  int64_t size;
  bool inMemory;
};
// True when a mounted archive holds the path; no counts change.
bool AssetFindEntry(const char* path, AssetFound* found);
// which: 0 the open count, 1 the memory use count; lowered when above 0.
void AssetRelease(int32_t handle, int32_t which);

// Difference of the first differing characters among the first n (ASCII letters lower-cased;
// stops at a terminator), 0 when equal.
int32_t CompareNoCase(const char* a, const char* b, size_t n);
// The archive's name hash: h = h * 33 XOR c over the name lower-cased as paths are.
uint32_t AssetNameHash(const char* name);
