// The mutable state of libmisc in one record: the asset manager, the file system and its cache,
// the asynchronous-load pool, the file hooks, the path state, the literal texts and the random
// generator. A new piece of state of this area becomes a member here, not a global of its own.
// The general heap (heap_core) is the one exception: it must work before any constructor runs
// and across thread exit, so it keeps its own statics and thread-locals.
#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "hal/thread.h"
#include "libmisc/asset.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"

struct Asset;  // a mounted archive (asset.cpp)
struct CommandCue;

struct AssetHandleSlot {
  Asset* asset;
  int32_t serial;  // 0 while the slot is free
};

struct AssetManagerState {
  std::atomic<CommandCue*> cue;
  SysLock lock;  // handle slots, the mount tree and the counts
  AssetHandleSlot slots[kAssetHandleSlots];
  int32_t serial;
  Asset* root;
  hal::ThreadId worker = hal::kNoThread;
  std::atomic<int32_t> stop;  // 0 running, 1 stop asked, 2 stopped
  std::atomic<int32_t> started;
  CondLock event;
  std::atomic<bool> eventReady;
};

struct AsyncReadSlot {
  void* destination;
  std::atomic<int32_t>* result;
  int64_t size;
  AsyncReadCallback callback;
  int32_t id;
  void* user;
  char name[kPathSize];
  int32_t role;  // the caller's file-thread role
};

// The file system's shared state. Zero-filled locks come alive on first use.
struct FileSystemState {
  SysLock fileSystemLock;
  SysLock plainFileLock;
  SysLock unpackLock;
  SysLock ringLock;
  std::atomic<uint8_t*> readBuffer;
  void* scratch;
  std::atomic<uint32_t> thread{~0u};
  // Under the ring lock.
  AsyncReadSlot ring[kAsyncRingSlots];
  int32_t writeIndex;
  int32_t readIndex;
  int32_t requestCounter;
  // The worker's wake-up. The worker tests for work and for a stop under the event's section
  // before it waits, and wakers take the section, so no wake-up falls between test and wait.
  CondLock event;
  std::atomic<bool> eventReady;
  std::atomic<int32_t> workerState;
  hal::ThreadId worker = hal::kNoThread;
  bool assetsStarted;
  // Under the file-system lock.
  FileThreadRoleTable threadRoles;
};

struct FileCacheSlot {
  char name[32];      // empty: free
  uint8_t* data;
  void* owned;        // freed when the slot is emptied
  int32_t size;
  int32_t openCount;  // records reading the block in place
  uint32_t age;       // cache accesses to other slots since this one was filled
};

// The data files named as refused in this run (refused_files.cpp), by a hash of their path.
constexpr int32_t kRefusedFilesNamed = 512;
struct RefusedFileState {
  SysLock lock;
  uint64_t named[kRefusedFilesNamed];
  int32_t count;
  bool overflowTold;
  std::atomic<int32_t> total;
};

struct LibmiscArea {
  AssetManagerState assetManager;
  FileSystemState fileSystem;
  FileCacheSlot fileCache[kFileCacheSlots];  // guarded by the file-system lock
  TCMemMgr asyncLoadPool;                    // CAsyncMgr: the live asynchronous-load requests

  // The file API.
  std::atomic<const AssetHooks*> assetHooks{nullptr};
  std::atomic<void (*)(uint32_t)> openRetrySleep{nullptr};
  char contentFolder[kPathSize];  // set once by the game-context start-up, before other threads read files
  RefusedFileState refusedFiles;

  // RootPath builds in the installed path state, else in the built-in one.
  std::atomic<PathState*> installedPaths{nullptr};
  PathState builtInPaths;

  // The literal texts, pointing into the two files (main and alternative) the boot keeps.
  const char* literalTexts[kLiteralTextCount];
  const char* altLiteralTexts[kAltLiteralTextCount];
  LiteralTextTable literalTables[2];

  // RandomInt: not guarded; relaxed atomics keep concurrent callers defined.
  std::atomic<uint32_t> randomState;
  std::atomic<uint32_t> randomCounter;
};

// Detached worker threads may still run while static objects are destroyed at exit, so the
// record is built at compile time and never destroyed.
static_assert(std::is_trivially_destructible_v<LibmiscArea>);

LibmiscArea& GetLibmiscArea();
// Ends the asset manager and the file system, empties the file cache and the CAsyncMgr pool,
// deletes the record's locks, then puts every member back to its start value (tests).
void ResetLibmiscArea();
