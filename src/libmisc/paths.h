// Folder strings and the rotating buffers in which paths are built, the path normaliser and
// the name splitters. Paths are 8-bit strings of at most 259 characters, '/' separated, in the
// Japanese ANSI code page: scans keep Shift-JIS double-byte characters whole.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "libmisc/syslock.h"

constexpr size_t kPathSize = 260;

// The path state of the graphics kernel. One instance lives in the engine's root record; a
// returned path buffer stays unchanged for the next 255 kernel (or 31 root) builds only.
struct PathState {
  static constexpr int32_t kKernelBuffers = 256;
  static constexpr int32_t kRootBuffers = 32;

  char baseFolder[kPathSize];     // BasePath; the save code points it at the save folder
  char currentFolder[kPathSize];  // CurrentPath; model loaders move it and put it back
  char spareFolder[kPathSize];    // set at boot, read by nobody here
  char dataFolder[kPathSize];     // DataPath
  char kernelPaths[kKernelBuffers][kPathSize];
  std::atomic<int32_t> kernelCounter;
  int32_t kernelMask = kKernelBuffers - 1;  // written only by PathStateResetDefaults
  SysLock kernelLock;             // the four folders and the building of a kernel path
  char rootPaths[kRootBuffers][kPathSize];
  char rootFolder[kPathSize];     // RootPath; written at boot only
  std::atomic<int32_t> rootCounter;
  SysLock rootFolderLock;
};

// The instance RootPath builds in: the one installed, else a built-in one.
PathState* GetPathState();
// Installs the state of the root record; null goes back to the built-in one.
void InstallPathState(PathState* state);
// Clears a state to empty folders and start counters, mask 255 (for a fresh or test state).
void PathStateClear(PathState* state);
// The path part of the kernel's reset to start values: the buffer mask.
void PathStateResetDefaults(PathState* state);
// The boot step: base, current, spare, data and root folder all become this folder (one
// trailing separator removed); data and root folders become the case-insensitive data roots.
void PathStateSetAllFolders(PathState* state, const char* folder);

// Builders. An over-long result is refused with a log line and gives an empty path.
const char* RootPath(const char* name);
const char* DataPath(PathState* state, const char* name);
// An empty name gives the current folder followed by '/'.
const char* CurrentPath(PathState* state, const char* name);
const char* BasePath(PathState* state, const char* name);

// Copy the folder in under the kernel lock, then remove one trailing '\\' or '/'.
void SetBaseFolder(PathState* state, const char* folder);
void SetCurrentFolder(PathState* state, const char* folder);

// The executable's folder ending in '/', taken as bytes; its length. A folder that does not fit
// a path buffer, or one that cannot be told, is logged and gives "./" and -1. out may be null.
int32_t GetExeFolder(char* out);
// The same for a given path of the executable.
int32_t ExeFolderOf(const char* exePath, char* out);

// Separators to '/', "//" collapsed (a leading "//" survives), "./" dropped, "../" resolved,
// "X:name" given its '/'. src may equal dst or be null (empty result). Returns 0.
int32_t NormalizePath(char* dst, const char* src, size_t size);
// Lower-cased file name without folder and without extension. out may be null. Returns 0.
int32_t PathBaseName(char* out, const char* path, size_t size);
// Lower-cased file name with extension, without folder. Returns 0.
int32_t PathFileName(char* out, const char* path, size_t size);
// Lower-cases the path in place; the offset of the last '.' (the length when none) and the
// offset just after the last separator (0 when none). Returns 0.
int32_t SplitPathLengths(char* path, int32_t* dotOffset, int32_t* nameOffset);

// ASCII-only lower-casing that leaves Shift-JIS double-byte characters alone, from offset
// `from` to the end of the text.
void LowerPathInPlace(char* path, size_t from);
