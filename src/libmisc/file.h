// The file API every subsystem reads through: a caller-owned FileRecord opened by name,
// served from a FileCache block, an asset of the asset manager (a block in memory or a range
// of an archive file) or a plain disk file. The record remembers which and every operation
// dispatches on it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libmisc/syslock.h"

enum FileSource : int32_t {
  SourcePlainLocked = 0,            // disk file opened on the file-system thread, or for writing
  SourceCacheBlock = 2,             // a FileCache block, read in place
  SourcePlain = 8,                  // disk file opened on any other thread
  SourceContentPlain = 256,         // disk file inside an additional-content pack folder
  SourceArchiveRange = 512,         // a range of an asset archive file
  SourceContentArchiveRange = 1024, // the same inside an additional-content pack folder
  SourceMemoryAsset = 2048,         // an asset block in memory
};

struct FileRecord {
  char name[260] = {};     // after an open: the lower-cased base name
  SysLock lock{};          // the caller's; the file operations do not take it
  int64_t position = 0;    // disk: from the file start; memory asset: an address; cache: offset
  int64_t fileSize = 0;    // disk file size at open
  int64_t handle = -1;     // platform file handle, -1 when none
  int32_t assetId = 0;
  int32_t source = 0;      // FileSource
  uint8_t open = 0;        // 0 closed; cache block: slot + 1; else 1
  int64_t start = 0;       // first byte of the readable range
  int64_t end = 0;         // one past the last
  const uint8_t* block = nullptr;  // cache block being read (kept so a reused slot cannot change it)
  int32_t failure = 0;     // why the last open failed (a hal::FileStatus), 0 after one that worked
  char archive[260] = {};  // an archive entry: the archive file that holds it; else empty

  FileRecord() = default;
  ~FileRecord() { SysLockDelete(&lock); }
  FileRecord(const FileRecord&) = delete;
  FileRecord& operator=(const FileRecord&) = delete;
};

FileRecord* FileRecordInit(FileRecord* record);
// 1 on success, 0 on failure (the record stays closed). Mode "w..." writes (creates);
// flag bit 1 (2) skips the asset look-up.
int32_t FileOpen(FileRecord* record, const char* name, const char* mode, int32_t flags = 0);
int32_t FileClose(FileRecord* record);
// Bytes read (not elements).
int64_t FileRead(FileRecord* record, void* dst, int64_t size, int64_t count);
// origin 0 start, 1 current, 2 end; the new position relative to the start of the range.
int64_t FileSeek(FileRecord* record, int64_t offset, int32_t origin);
int64_t FileTell(FileRecord* record);
bool FileIsEof(FileRecord* record);
int64_t FileLength(FileRecord* record);

int64_t FileSizeByName(const char* name);
// The whole file in one MemAlloc block (the caller frees it with MemFree) and the bytes read;
// null for a missing or empty file, for one of more than maxSize bytes (logged with its name:
// each caller passes the largest file its kind can be) or when memory runs out.
uint8_t* FileReadAll(const char* name, size_t* size, int64_t maxSize);
// True, with the same one line as FileReadAll, when a file of length bytes passes maxSize.
bool FileTooLarge(const char* name, int64_t length, int64_t maxSize);
// Text files (scripts, shader lists, lists of names) state no length of their own: this is the
// most any loader of one reads, far above the largest the game ships.
inline constexpr int64_t kTextFileMaxBytes = int64_t{64} << 20;
// The first count bytes of an open file from its start into one MemAlloc block; null when
// memory runs out. *got: the bytes read.
uint8_t* FileReadHead(FileRecord* record, int64_t count, int64_t* got);
bool FileExists(const char* name);
bool FileIsInMemory(const char* name);

// Why the record's last open failed, as the end of a log line ("not found", "permission
// denied", "not a regular file", ...).
const char* FileOpenFailureText(const FileRecord* record);
// True when the record's last open failed because nothing is there (a file that may be absent).
bool FileOpenFoundNothing(const FileRecord* record);

// The disk layer. status (when not null) gets the hal::FileStatus of the last attempt.
int32_t OpenPlainFile(int64_t* handle, const char* path, bool write, int32_t* status = nullptr);
bool OpenDiskFile(FileRecord* record, const char* path, const char* mode);
void CloseDiskHandle(FileRecord* record);
int64_t SeekDiskFile(FileRecord* record, int64_t offset, int32_t origin);
int64_t ReadDiskFile(FileRecord* record, void* dst, int64_t count);
bool DiskFileExists(const char* path);

// The additional-content folder (normalised RootPath of "debug/dlc"), set by the game-context
// start-up; empty: none. IsContentPath: folder, one character, a 16-character pack id, '/'.
void SetContentFolder(const char* folder);
bool IsContentPath(const char* path);

// What the asset manager tells the file API about a path it holds.
struct AssetEntryInfo {
  uint8_t inMemory;   // a block in memory; else a range of the archive file
  char archive[260];  // the archive file (for a range)
  int64_t start;      // memory: address of the first byte; range: offset in the archive file
  int64_t end;
  int64_t size;
};

// The seam through which the file system reaches the asset manager. Until one is installed
// every asset look-up answers "unknown".
struct AssetHooks {
  // Asset handle (raising its open or memory use count), 0 when no mounted archive holds it.
  int32_t (*openEntry)(const char* path, AssetEntryInfo* info);
  // True when a mounted archive holds the path; no counts change.
  bool (*findEntry)(const char* path, int64_t* size, bool* inMemory);
  // which: 0 the open count, 1 the memory use count.
  void (*release)(int32_t handle, int32_t which);
  // Started by the file-system start and ended by its end; either may be null.
  bool (*start)();
  void (*end)();
};
// Null removes the hooks. The table must outlive its use.
void SetAssetHooks(const AssetHooks* hooks);
const AssetHooks* GetAssetHooks();

// Sleep between open attempts; tests count the attempts through it. Null: the real sleep.
void SetOpenRetrySleep(void (*sleep)(uint32_t ms));
