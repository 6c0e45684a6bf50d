#include "libmisc/file.h"

#include <atomic>
#include <cstring>

#include "hal/file.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"

namespace {

constexpr int64_t kReadPiece = 16777216;
constexpr int kOpenAttempts = 5;
constexpr uint32_t kOpenRetryMs = 100;

// Disk access of the locked kinds; the log tells of a file read before the file system started.
class PlainLock {
 public:
  PlainLock() {
    if (!FileSystemStarted()) ErrorLog("arienfile");
    SysLockEnter(PlainFileLock());
  }
  ~PlainLock() { SysLockLeave(PlainFileLock()); }
  PlainLock(const PlainLock&) = delete;
  PlainLock& operator=(const PlainLock&) = delete;
};

bool RangeKind(int32_t source) {
  return source == SourceCacheBlock || source == SourceArchiveRange || source == SourceContentArchiveRange ||
         source == SourceMemoryAsset;
}

bool IsWriteMode(const char* mode) { return mode && (mode[0] == 'w' || mode[0] == 'W'); }

bool StartsNoCase(const char* text, const char* prefix, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char a = text[i];
    char b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// base + offset without wrapping: offsets come from file contents.
int64_t AddSaturated(int64_t base, int64_t offset) {
  int64_t sum;
  if (__builtin_add_overflow(base, offset, &sum)) return offset > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

void RetrySleep(uint32_t ms) {
  void (*sleep)(uint32_t) = GetLibmiscArea().openRetrySleep.load(std::memory_order_acquire);
  if (sleep) {
    sleep(ms);
  } else {
    hal::SleepMs(ms);
  }
}

// Copies from a block in memory, never more than lies between the position and the end. A
// cache block's position is an offset into it; a memory asset's position is the address.
int64_t ReadRange(FileRecord* record, bool addressed, void* dst, int64_t n) {
  int64_t left = record->end - record->position;
  if (record->position < record->start || left <= 0) return 0;
  int64_t m = n < left ? n : left;
  const uint8_t* from = addressed ? reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(record->position))
                                  : (record->block ? record->block + record->position : nullptr);
  if (dst && from) std::memcpy(dst, from, static_cast<size_t>(m));
  record->position += m;
  return m;
}

}  // namespace

FileRecord* FileRecordInit(FileRecord* record) {
  record->handle = -1;
  record->lock.state.store(0, std::memory_order_relaxed);
  record->source = 0;
  record->open = 0;
  record->start = 0;
  record->end = 0;
  record->assetId = 0;
  record->block = nullptr;
  record->archive[0] = '\0';
  return record;
}

int32_t FileOpen(FileRecord* record, const char* name, const char* mode, int32_t flags) {
  if (record) record->failure = static_cast<int32_t>(hal::FileStatus::kInvalidName);
  if (!record || !name || !name[0]) return 0;
  FileClose(record);
  record->failure = 0;
  record->archive[0] = '\0';
  if (!mode) mode = "rb";
  if (IsWriteMode(mode)) {
    if (StartsNoCase(name, "disc0:", 6)) {
      record->failure = static_cast<int32_t>(hal::FileStatus::kInvalidName);
      return 0;
    }
    record->source = SourcePlainLocked;
    bool ok;
    {
      PlainLock lock;
      ok = OpenDiskFile(record, name, mode);
    }
    if (ok) record->open = 1;
    return ok ? 1 : 0;
  }

  PathFileName(record->name, name, sizeof record->name);
  int32_t slot = 0;
  const uint8_t* data = nullptr;
  int64_t size = 0;
  if (FileCacheOpenBlock(record->name, &slot, &data, &size)) {
    record->source = SourceCacheBlock;
    record->open = static_cast<uint8_t>(slot + 1);
    record->block = data;
    record->start = 0;
    record->end = size;
    record->position = 0;
    PathBaseName(record->name, name, sizeof record->name);
    return 1;
  }

  const AssetHooks* hooks = GetAssetHooks();
  if (!(flags & 2) && hooks && hooks->openEntry) {
    AssetEntryInfo info{};
    int32_t id = hooks->openEntry(name, &info);
    if (id != 0) {
      int32_t result = 0;
      SafeCopyString(record->archive, info.archive, sizeof record->archive);
      if (info.inMemory) {
        record->source = SourceMemoryAsset;
        record->start = info.start;
        record->end = info.end < info.start ? info.start : info.end;
        record->position = record->start;
        record->assetId = id;
        record->open = 1;
        result = 1;
      } else {
        bool ok;
        {
          PlainLock lock;
          bool content = IsContentPath(info.archive);
          ok = OpenDiskFile(record, info.archive, content ? "rb" : mode);
          record->source = content ? SourceContentArchiveRange : SourceArchiveRange;
          if (ok) {
            record->open = 1;
            int64_t pos = Clamp(info.start, 0, record->fileSize);
            if (!hal::FileSeekTo(record->handle, pos)) pos = 0;
            record->position = pos;
            record->start = info.start;
            record->end = info.end;
            record->assetId = id;
          }
        }
        if (!ok && hooks->release) hooks->release(id, 0);
        if (!ok) LogRefusedFile(info.archive, "%s", FileOpenFailureText(record));
        result = ok ? 1 : 0;
      }
      PathBaseName(record->name, name, sizeof record->name);
      return result;
    }
  }

  bool ok;
  {
    PlainLock lock;
    if (IsContentPath(name)) {
      ok = OpenDiskFile(record, name, "rb");
      record->source = SourceContentPlain;
    } else {
      ok = OpenDiskFile(record, name, mode);
      record->source = hal::CurrentThreadId() == FileSystemThreadId() ? SourcePlainLocked : SourcePlain;
    }
  }
  if (ok) record->open = 1;
  // Whether an absent file matters is the caller's to say; one that is there and cannot be
  // read (a folder, a pipe, no read rights, a loop of links) is always worth its line.
  if (!ok && !FileOpenFoundNothing(record)) LogRefusedFile(name, "%s", FileOpenFailureText(record));
  PathBaseName(record->name, name, sizeof record->name);
  return ok ? 1 : 0;
}

int32_t FileClose(FileRecord* record) {
  if (!record || !record->open) return 0;
  int32_t result = 0;
  const AssetHooks* hooks = GetAssetHooks();
  switch (record->source) {
    case SourceCacheBlock:
      result = record->open;
      FileCacheCloseBlock(record->open - 1);
      break;
    case SourceArchiveRange:
    case SourceContentArchiveRange:
      CloseDiskHandle(record);
      if (hooks && hooks->release) hooks->release(record->assetId, 0);
      break;
    case SourceMemoryAsset:
      if (hooks && hooks->release) hooks->release(record->assetId, 1);
      break;
    default:
      CloseDiskHandle(record);
      break;
  }
  record->open = 0;
  record->block = nullptr;
  return result;
}

int64_t FileRead(FileRecord* record, void* dst, int64_t size, int64_t count) {
  if (!record || !record->open || size <= 0 || count <= 0) return 0;
  int64_t n;
  if (__builtin_mul_overflow(size, count, &n)) return 0;
  switch (record->source) {
    case SourcePlain:
      return ReadDiskFile(record, dst, n);
    case SourceCacheBlock:
      return ReadRange(record, false, dst, n);
    case SourceMemoryAsset:
      return ReadRange(record, true, dst, n);
    default: {
      PlainLock lock;
      return ReadDiskFile(record, dst, n);
    }
  }
}

int64_t FileSeek(FileRecord* record, int64_t offset, int32_t origin) {
  if (!record || !record->open) return 0;
  const int32_t source = record->source;
  if (RangeKind(source)) {
    int64_t base = origin == 1 ? record->position : (origin == 2 ? record->end : record->start);
    int64_t target = Clamp(AddSaturated(base, offset), record->start, record->end);
    if (source == SourceCacheBlock || source == SourceMemoryAsset) {
      record->position = target;
      return target - record->start;
    }
    PlainLock lock;
    int64_t pos = Clamp(target, 0, record->fileSize);
    if (hal::FileSeekTo(record->handle, pos)) record->position = pos;
    return record->position - record->start;
  }
  if (source == SourcePlain) return SeekDiskFile(record, offset, origin);
  PlainLock lock;
  return SeekDiskFile(record, offset, origin);
}

int64_t FileTell(FileRecord* record) {
  if (!record || !record->open) return 0;
  if (RangeKind(record->source)) return record->position - record->start;
  if (record->source == SourcePlain) return record->position;
  PlainLock lock;
  return record->position;
}

bool FileIsEof(FileRecord* record) {
  if (!record || !record->open) return false;
  if (RangeKind(record->source)) return record->position >= record->end;
  if (record->source == SourcePlain) return record->handle != -1 && record->position >= record->fileSize;
  PlainLock lock;
  return record->handle != -1 && record->position >= record->fileSize;
}

int64_t FileLength(FileRecord* record) {
  if (!record || !record->open) return 0;
  if (RangeKind(record->source)) return record->end - record->start;
  return record->fileSize;
}

int64_t FileSizeByName(const char* name) {
  if (!name || !name[0]) return 0;
  const AssetHooks* hooks = GetAssetHooks();
  int64_t size = 0;
  bool inMemory = false;
  if (hooks && hooks->findEntry && hooks->findEntry(name, &size, &inMemory)) return size;
  char fileName[kPathSize];
  PathFileName(fileName, name, sizeof fileName);
  if (FileCacheBlockSize(fileName, &size)) return size;
  FileRecord record;
  if (!FileOpen(&record, name, "rb")) return 0;
  size = FileLength(&record);
  FileClose(&record);
  return size;
}

bool FileExists(const char* name) {
  if (!name || !name[0]) return false;
  const AssetHooks* hooks = GetAssetHooks();
  int64_t size = 0;
  bool inMemory = false;
  if (hooks && hooks->findEntry && hooks->findEntry(name, &size, &inMemory)) return true;
  char fileName[kPathSize];
  PathFileName(fileName, name, sizeof fileName);
  if (FileCacheBlockSize(fileName, &size)) return true;
  return DiskFileExists(name);
}

bool FileIsInMemory(const char* name) {
  if (!name || !name[0]) return false;
  const AssetHooks* hooks = GetAssetHooks();
  int64_t size = 0;
  bool inMemory = false;
  if (hooks && hooks->findEntry && hooks->findEntry(name, &size, &inMemory) && inMemory) return true;
  char fileName[kPathSize];
  PathFileName(fileName, name, sizeof fileName);
  return FileCacheBlockSize(fileName, &size);
}

int32_t OpenPlainFile(int64_t* handle, const char* path, bool write, int32_t* statusOut) {
  *handle = -1;
  for (int attempt = 1;; ++attempt) {
    hal::FileHandle h = hal::kInvalidFile;
    hal::FileStatus status = write ? hal::FileOpenWrite(path, &h) : hal::FileOpenRead(path, &h);
    if (statusOut) *statusOut = static_cast<int32_t>(status);
    if (status == hal::FileStatus::kOk) {
      *handle = h;
      return 0;
    }
    // A missing file will not appear by waiting; only a busy one is worth another try.
    if (!write && status != hal::FileStatus::kOther) return -1;
    if (attempt == kOpenAttempts) return -1;
    RetrySleep(kOpenRetryMs);
  }
}

bool OpenDiskFile(FileRecord* record, const char* path, const char* mode) {
  if (!path || !path[0]) return false;
  CloseDiskHandle(record);
  record->position = 0;
  record->fileSize = 0;
  size_t length = std::strlen(path);
  if (length > kPathSize - 1) {
    // A cut path would name another file.
    ErrorLog("path nagasugi : %.64s...", path);
    record->failure = static_cast<int32_t>(hal::FileStatus::kInvalidName);
    return false;
  }
  char lower[kPathSize];
  std::memcpy(lower, path, length + 1);
  // Below the data root names are lower-cased as the game's files expect; the root keeps its
  // spelling, and folders outside it (the user's) are not ours to change.
  size_t root = hal::CaseFoldRootLength(lower);
  if (root > 0) LowerPathInPlace(lower, root);
  PathBaseName(record->name, lower, sizeof record->name);
  if (OpenPlainFile(&record->handle, lower, IsWriteMode(mode), &record->failure) != 0) return false;
  hal::FileSizeOf(record->handle, &record->fileSize);
  return record->handle != -1;
}

void CloseDiskHandle(FileRecord* record) {
  if (record->handle == -1) return;
  hal::FileCloseHandle(record->handle);
  record->handle = -1;
}

int64_t SeekDiskFile(FileRecord* record, int64_t offset, int32_t origin) {
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = AddSaturated(record->position, offset);
      break;
    case 2:
      target = AddSaturated(record->fileSize, offset);
      break;
    default:
      target = record->position;
      break;
  }
  target = Clamp(target, 0, record->fileSize);
  if (!hal::FileSeekTo(record->handle, target)) return 0;
  record->position = target;
  return target;
}

int64_t ReadDiskFile(FileRecord* record, void* dst, int64_t count) {
  if (!dst || count <= 0 || record->handle == -1) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  int64_t total = 0;
  while (total < count) {
    int64_t piece = count - total < kReadPiece ? count - total : kReadPiece;
    uint32_t got = 0;
    bool ok = hal::FileReadBytes(record->handle, out + total, static_cast<uint32_t>(piece), &got);
    total += got;
    if (!ok || got == 0) break;
  }
  record->position += total;
  return total;
}

const char* FileOpenFailureText(const FileRecord* record) {
  return hal::FileStatusText(record ? static_cast<hal::FileStatus>(record->failure) : hal::FileStatus::kInvalidName);
}

bool FileOpenFoundNothing(const FileRecord* record) {
  const auto status = static_cast<hal::FileStatus>(record ? record->failure : 0);
  return status == hal::FileStatus::kNotFound || status == hal::FileStatus::kPathNotFound;
}

bool DiskFileExists(const char* path) {
  if (!path) return false;
  size_t n = std::strlen(path);
  if (n > kPathSize - 1) return false;
  char copy[kPathSize];
  std::memcpy(copy, path, n + 1);
  while (n > 0 && copy[n - 1] == '/') copy[--n] = '\0';
  if (n == 0) return false;
  return hal::PathAttributes(copy) != hal::PathKind::kMissing;
}

void SetContentFolder(const char* folder) {
  LibmiscArea& area = GetLibmiscArea();
  NormalizePath(area.contentFolder, folder, sizeof area.contentFolder);
}

bool IsContentPath(const char* path) {
  if (!path) return false;
  const char* content = GetLibmiscArea().contentFolder;
  size_t n = std::strlen(content);
  if (n == 0 || !StartsNoCase(path, content, n)) return false;
  if (path[n] == '\0') return false;
  for (size_t k = 1; k <= 16; ++k) {
    char c = path[n + k];
    if (c == '\0' || c == '/' || c == '\\') return false;
  }
  return path[n + 17] == '/' || path[n + 17] == '\\';
}

void SetAssetHooks(const AssetHooks* hooks) { GetLibmiscArea().assetHooks.store(hooks, std::memory_order_release); }
const AssetHooks* GetAssetHooks() { return GetLibmiscArea().assetHooks.load(std::memory_order_acquire); }

void SetOpenRetrySleep(void (*sleep)(uint32_t ms)) {
  GetLibmiscArea().openRetrySleep.store(sleep, std::memory_order_release);
}

uint8_t* FileReadHead(FileRecord* record, int64_t count, int64_t* got) {
  *got = 0;
  if (count < 0) return nullptr;
  auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(count ? count : 1)));
  if (!data) return nullptr;
  if (count > 0) {
    FileSeek(record, 0, 0);
    const int64_t read = FileRead(record, data, 1, count);
    *got = read > 0 ? read : 0;
  }
  return data;
}

bool FileTooLarge(const char* name, int64_t length, int64_t maxSize) {
  if (length <= maxSize) return false;
  LogRefusedFile(name ? name : "", "file too large (%lld bytes, at most %lld)", static_cast<long long>(length),
                 static_cast<long long>(maxSize));
  return true;
}

uint8_t* FileReadAll(const char* name, size_t* size, int64_t maxSize) {
  *size = 0;
  const int64_t length = FileSizeByName(name);
  if (length <= 0) return nullptr;
  if (FileTooLarge(name, length, maxSize)) return nullptr;
  FileRecord file;
  if (!FileOpen(&file, name, "rb")) return nullptr;
  int64_t got = 0;
  uint8_t* data = FileReadHead(&file, length, &got);
  FileClose(&file);
  *size = static_cast<size_t>(got);
  return data;
}
