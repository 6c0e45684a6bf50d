#include "libmisc/asset.h"

#include <atomic>
#include <cstring>
#include <new>

#include "hal/thread.h"
#include "libmisc/commandcue.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"

// A mounted archive; the area record holds the mount tree.
struct Asset {
  char name[kPathSize];
  char prefix[kPathSize];
  int64_t prefixLength;
  int32_t handle;
  uint8_t* index;  // header, entries and name block in one block
  const uint8_t* header;
  const uint8_t* entries;
  const uint8_t* names;
  // Header fields, read once the index has been checked.
  uint32_t entryCount;
  uint32_t nameSize;
  uint32_t memoryFlag;
  int64_t dataOffset;
  int64_t dataEnd;
  int64_t archiveSize;  // bytes of the archive: the disk file, or the parent's entry
  FileRecord archive;
  uint8_t fileOpen;
  char archiveFile[kPathSize];
  int64_t baseOffset;
  int32_t state;
  int32_t classes;
  int32_t openCount;
  int32_t useCount;
  uint8_t* block;
  int64_t blockSize;
  Asset* memoryOwner;  // null when the block is the asset's own
  // Set under the manager lock while the worker uses the archive record or fills fields
  // without the lock; whoever else touches them first waits for it to clear.
  std::atomic<int32_t> busy;
  Asset* parent;
  Asset* prev;
  Asset* next;
  Asset* child;
};

namespace {

constexpr int64_t kHeaderSize = 48;
constexpr int64_t kEntrySize = 48;
constexpr uint16_t kLayoutWord = 0x0101;
constexpr int32_t kSerialLimit = 1048575;
constexpr int32_t kHandleScale = 4096;
constexpr int64_t kLoadPiece = 262144;
constexpr size_t kWorkerStack = 266240;
constexpr uint32_t kWorkerWaitMs = 200;
constexpr size_t kPrefixMax = 258;

enum : int32_t { kMounting = 1, kMountFailed = 2, kMounted = 3, kLoading = 4, kInMemory = 5 };
enum : int32_t { kCmdMount = 1, kCmdUnmount = 2, kCmdLoad = 3 };
enum : int32_t { kClassSearched = 1, kClassVersion1 = 2 };

struct Request {
  char path[kPathSize];
  char prefix[kPathSize];  // empty: the archive's folder
  int32_t handle;
  void* owned;             // freed with the request
  uint8_t keepFileOpen;
};

AssetManagerState& Mgr() { return GetLibmiscArea().assetManager; }

struct EntryView {
  uint32_t hash;
  uint32_t nameOffset;
  int64_t size;
  int64_t offset;
};

EntryView EntryAt(const Asset* a, uint32_t k) {
  const uint8_t* e = a->entries + static_cast<size_t>(k) * kEntrySize;
  return EntryView{ReadLeU32(e), ReadLeU32(e + 4), ReadLeS64(e + 16), ReadLeS64(e + 32)};
}

// Offsets were checked at mount: the name lies inside the name block and is terminated there.
const char* EntryName(const Asset* a, const EntryView& e) { return reinterpret_cast<const char*>(a->index + e.nameOffset); }

// Shift-JIS pairs stay whole when paths are lower-cased.
bool IsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }
bool IsTrail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

uint32_t HashStep(uint32_t h, uint8_t c) { return (h * 33u) ^ c; }

uint32_t CheckValue(const uint8_t* p, int64_t n) {
  uint32_t h = 0;
  for (int64_t i = 0; i < n; ++i) h = HashStep(h, p[i]);
  return h;
}

// First differing character of the two names, both lower-cased, as signed 8-bit values.
int32_t NameOrder(const char* a, const char* b) {
  for (size_t i = 0;; ++i) {
    const int ca = LowerAscii(static_cast<signed char>(a[i]));
    const int cb = LowerAscii(static_cast<signed char>(b[i]));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

// Walks the implicit search tree: entry k has the children 2k and 2k + 1, counting from 1.
int64_t FindEntryIn(const Asset* a, const char* name, uint32_t hash) {
  uint64_t k = 1;
  while (k <= a->entryCount) {
    const EntryView e = EntryAt(a, static_cast<uint32_t>(k - 1));
    int32_t order = 0;
    if (e.hash == hash) {
      order = NameOrder(name, EntryName(a, e));
      if (order == 0) return static_cast<int64_t>(k - 1);
    }
    k = (hash > e.hash || (hash == e.hash && order > 0)) ? 2 * k + 1 : 2 * k;
  }
  return -1;
}

struct Hit {
  Asset* asset;
  EntryView entry;
};

bool Examine(Asset* a, const char* path, Hit* hit) {
  if (!(a->classes & kClassSearched) || a->entryCount == 0) return false;
  const size_t n = static_cast<size_t>(a->prefixLength);
  if (CompareNoCase(a->prefix, path, n) != 0 || path[n] == '\0') return false;
  char name[kPathSize];
  SafeCopyString(name, path + n, sizeof name);
  LowerPathInPlace(name, 0);
  const int64_t k = FindEntryIn(a, name, AssetNameHash(name));
  if (k < 0) return false;
  hit->asset = a;
  hit->entry = EntryAt(a, static_cast<uint32_t>(k));
  return true;
}

// An asset, then its children, then its next siblings: the first hit wins.
bool SearchTree(Asset* first, const char* path, Hit* hit) {
  for (Asset* a = first; a; a = a->next) {
    if (Examine(a, path, hit)) return true;
    if (a->child && SearchTree(a->child, path, hit)) return true;
  }
  return false;
}

// A cut path would name another file, so an over-long one resolves to nothing.
bool NormalizeLookup(const char* path, char* out) {
  if (!path || !path[0] || std::strlen(path) > kPathSize - 1) return false;
  NormalizePath(out, path, kPathSize);
  return out[0] != '\0';
}

// Under the manager lock.
bool Lookup(const char* normalized, Hit* hit) { return SearchTree(Mgr().root, normalized, hit); }

Asset* Resolve(int32_t handle) {
  if (handle < kHandleScale) return nullptr;
  const int32_t slot = handle % kHandleScale;
  const int32_t serial = handle / kHandleScale;
  if (slot >= kAssetHandleSlots || Mgr().slots[slot].serial != serial) return nullptr;
  return Mgr().slots[slot].asset;
}

bool EntryInBlock(const Asset* a, const EntryView& e) {
  return a->state == kInMemory && a->block && e.offset >= a->dataOffset &&
         e.size <= a->blockSize - (e.offset - a->dataOffset);
}

// Lends the owner's bytes of this asset's data region, when they lie inside the owner's block.
void Share(Asset* a, Asset* owner) {
  if (!owner || !owner->block || a->block) return;
  const int64_t size = a->dataEnd - a->dataOffset;
  if (size <= 0 || a->memoryFlag == 0) return;
  const int64_t rel = a->baseOffset + a->dataOffset - owner->baseOffset - owner->dataOffset;
  if (rel < 0 || rel > owner->blockSize - size) {
    ErrorLog("invalid onmemory asset address!!\n");
    return;
  }
  a->memoryOwner = owner;
  a->block = owner->block + rel;
  a->blockSize = size;
}

void ShareWithDescendants(Asset* a, Asset* owner) {
  for (Asset* c = a->child; c; c = c->next) {
    Share(c, owner);
    if (c->block && c->state == kMounted) c->state = kInMemory;
    ShareWithDescendants(c, owner);
  }
}

int32_t CountUsers(const Asset* a) {
  int32_t sum = a->openCount + a->useCount;
  for (const Asset* c = a->child; c; c = c->next) sum += CountUsers(c);
  return sum;
}

void ReleaseContents(Asset* a) {
  MemFree(a->index);
  a->index = nullptr;
  a->header = a->entries = a->names = nullptr;
  a->entryCount = 0;
  a->nameSize = 0;
  if (a->fileOpen) FileClose(&a->archive);
  a->fileOpen = 0;
  if (!a->memoryOwner) MemFree(a->block);
  a->block = nullptr;
  a->blockSize = 0;
  a->memoryOwner = nullptr;
}

// Under the lock: frees an asset that is not linked into the tree (or whose links are gone).
void FreeAsset(Asset* a) {
  ReleaseContents(a);
  const int32_t slot = a->handle % kHandleScale;
  if (slot >= 0 && slot < kAssetHandleSlots && Mgr().slots[slot].asset == a) {
    Mgr().slots[slot].asset = nullptr;
    Mgr().slots[slot].serial = 0;
  }
  delete a;
}

void FreeTree(Asset* a) {
  for (Asset* c = a->child; c;) {
    Asset* next = c->next;
    FreeTree(c);
    c = next;
  }
  FreeAsset(a);
}

void Unlink(Asset* a) {
  if (a->prev) {
    a->prev->next = a->next;
  } else if (a->parent && a->parent->child == a) {
    a->parent->child = a->next;
  } else if (Mgr().root == a) {
    Mgr().root = a->next;
  }
  if (a->next) a->next->prev = a->prev;
  a->prev = a->next = nullptr;
  a->parent = nullptr;
}

void Append(Asset** first, Asset* a) {
  if (!*first) {
    *first = a;
    return;
  }
  Asset* last = *first;
  while (last->next) last = last->next;
  last->next = a;
  a->prev = last;
}

// Checks the 48-byte header against the archive's size; the size of the whole index.
bool CheckHeader(const Asset* a, const uint8_t* h, int64_t* indexSize) {
  const uint16_t version = ReadLeU16(h + 4);
  if (std::memcmp(h, "XAST", 4) != 0 || version > 1 || ReadLeU16(h + 6) != kLayoutWord) {
    ErrorLog("asset header hen : %s\n", a->name);
    return false;
  }
  const int64_t size = kHeaderSize + kEntrySize * static_cast<int64_t>(ReadLeU32(h + 12)) + ReadLeU32(h + 16);
  if (size > a->archiveSize) {
    ErrorLog("asset index ga ookii : %s (%lld > %lld)\n", a->name, static_cast<long long>(size),
             static_cast<long long>(a->archiveSize));
    return false;
  }
  *indexSize = size;
  return true;
}

// The check value, the data region (inside the archive, its ends in order) and every entry:
// each name inside the name block and terminated there, each data range inside the region.
bool CheckIndex(Asset* a, const uint8_t* index, int64_t indexSize) {
  const uint32_t count = ReadLeU32(index + 12);
  const int64_t table = kEntrySize * static_cast<int64_t>(count);
  const int64_t covered = ReadLeU32(index + 28);
  if (covered > table || CheckValue(index + kHeaderSize, covered) != ReadLeU32(index + 24)) {
    ErrorLog("asset check value hen : %s\n", a->name);
    return false;
  }
  const int64_t dataOffset = ReadLeU32(index + 20);
  const int64_t dataEnd = ReadLeS64(index + 32);
  if (dataOffset > dataEnd || dataEnd > a->archiveSize) {
    ErrorLog("asset data region hen : %s (%lld .. %lld of %lld)\n", a->name, static_cast<long long>(dataOffset),
             static_cast<long long>(dataEnd), static_cast<long long>(a->archiveSize));
    return false;
  }
  const int64_t namesStart = kHeaderSize + table;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* e = index + kHeaderSize + static_cast<int64_t>(k) * kEntrySize;
    const int64_t nameOffset = ReadLeU32(e + 4);
    const int64_t size = ReadLeS64(e + 16);
    const int64_t offset = ReadLeS64(e + 32);
    const bool nameOk = nameOffset >= namesStart && nameOffset < indexSize &&
                        std::memchr(index + nameOffset, 0, static_cast<size_t>(indexSize - nameOffset)) != nullptr;
    const bool dataOk = size >= 0 && offset >= dataOffset && offset <= dataEnd && size <= dataEnd - offset;
    if (!nameOk || !dataOk) {
      ErrorLog("asset entry hen : %s (entry %u)\n", a->name, k);
      return false;
    }
  }
  a->entryCount = count;
  a->nameSize = ReadLeU32(index + 16);
  a->memoryFlag = ReadLeU32(index + 8);
  a->dataOffset = dataOffset;
  a->dataEnd = dataEnd;
  a->classes = ReadLeU16(index + 4) == 1 ? kClassVersion1 : kClassSearched;
  return true;
}

void AdoptIndex(Asset* a, uint8_t* index) {
  a->index = index;
  a->header = index;
  a->entries = a->entryCount ? index + kHeaderSize : nullptr;
  a->names = a->nameSize ? index + kHeaderSize + kEntrySize * static_cast<int64_t>(a->entryCount) : nullptr;
}

enum class IndexRead { kOk, kBad, kOutside };

// From the parent's block: src is the archive's first byte there, avail the bytes that follow.
IndexRead ReadIndexFromMemory(Asset* a, const uint8_t* src, int64_t avail) {
  if (avail < kHeaderSize) return IndexRead::kOutside;
  int64_t indexSize = 0;
  if (!CheckHeader(a, src, &indexSize)) return IndexRead::kBad;
  if (indexSize > avail) return IndexRead::kOutside;
  auto* index = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(indexSize)));
  if (!index) {
    ErrorLog("asset index : mem tarin (%lld)\n", static_cast<long long>(indexSize));
    return IndexRead::kBad;
  }
  std::memcpy(index, src, static_cast<size_t>(indexSize));
  if (!CheckIndex(a, index, indexSize)) {
    MemFree(index);
    return IndexRead::kBad;
  }
  AdoptIndex(a, index);
  return IndexRead::kOk;
}

// From the archive file; the worker holds the asset busy, so the record is its own.
bool ReadIndexFromFile(Asset* a, bool keepOpen) {
  FileRecord* r = &a->archive;
  if (!FileOpen(r, a->archiveFile, "rb", 2)) return false;
  a->fileOpen = 1;
  if (!a->parent) a->archiveSize = FileLength(r) - a->baseOffset;
  uint8_t* index = nullptr;
  bool ok = false;
  uint8_t h[kHeaderSize];
  int64_t indexSize = 0;
  if (FileSeek(r, a->baseOffset, 0) != a->baseOffset || FileRead(r, h, 1, kHeaderSize) != kHeaderSize) {
    ErrorLog("asset header hen : %s\n", a->name);
  } else if (CheckHeader(a, h, &indexSize)) {
    index = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(indexSize)));
    if (!index) {
      ErrorLog("asset index : mem tarin (%lld)\n", static_cast<long long>(indexSize));
    } else {
      std::memcpy(index, h, kHeaderSize);
      const int64_t rest = indexSize - kHeaderSize;
      if (rest > 0 && FileRead(r, index + kHeaderSize, 1, rest) != rest) {
        ErrorLog("asset index ga tarin : %s\n", a->name);
      } else {
        ok = CheckIndex(a, index, indexSize);
      }
    }
  }
  if (ok) {
    AdoptIndex(a, index);
  } else {
    MemFree(index);
  }
  if (!ok || !keepOpen) {
    FileClose(r);
    a->fileOpen = 0;
  }
  return ok;
}

void SetPrefix(Asset* a, const char* given) {
  if (given && given[0]) {
    size_t n = std::strlen(given);
    if (n > kPrefixMax) n = kPrefixMax;
    std::memcpy(a->prefix, given, n);
    if (n > 0 && given[n - 1] != '/' && given[n - 1] != ':') a->prefix[n++] = '/';
    a->prefix[n] = '\0';
  } else {
    const char* slash = std::strrchr(a->name, '/');
    const size_t n = slash ? static_cast<size_t>(slash - a->name) + 1 : 0;
    std::memcpy(a->prefix, a->name, n);
    a->prefix[n] = '\0';
  }
  a->prefixLength = static_cast<int64_t>(std::strlen(a->prefix));
}

int32_t RunMount(const Request* req) {
  Asset* a;
  Asset* parent = nullptr;
  const uint8_t* parentSrc = nullptr;
  int64_t parentAvail = 0;
  {
    SysLockGuard guard(&Mgr().lock);
    a = Resolve(req->handle);
    if (!a) return 0;
    a->state = kMounting;
    a->busy.store(1, std::memory_order_release);
    Hit hit;
    if (Lookup(a->name, &hit)) {
      parent = hit.asset;
      SafeCopyString(a->archiveFile, parent->archiveFile, sizeof a->archiveFile);
      a->baseOffset = parent->baseOffset + hit.entry.offset;
      a->archiveSize = hit.entry.size;
      a->parent = parent;
      if (parent->state == kInMemory && parent->block) {
        const int64_t rel = hit.entry.offset - parent->dataOffset;
        if (rel >= 0 && rel <= parent->blockSize) {
          parentSrc = parent->block + rel;
          const int64_t left = parent->blockSize - rel;
          parentAvail = left < hit.entry.size ? left : hit.entry.size;
        } else {
          parentAvail = -1;
        }
      }
    } else {
      SafeCopyString(a->archiveFile, a->name, sizeof a->archiveFile);
      a->baseOffset = 0;
      a->archiveSize = 0;
    }
  }

  // The parent's block cannot go away meanwhile: only this worker frees blocks.
  IndexRead read = IndexRead::kOutside;
  if (parentSrc || parentAvail < 0) {
    read = parentSrc ? ReadIndexFromMemory(a, parentSrc, parentAvail) : IndexRead::kOutside;
    if (read == IndexRead::kOutside) ErrorLog("invalid onmemory asset address!!\n");
  }
  bool ok = read == IndexRead::kOk;
  if (read == IndexRead::kOutside) ok = ReadIndexFromFile(a, req->keepFileOpen != 0);

  SysLockGuard guard(&Mgr().lock);
  if (!ok) {
    ReleaseContents(a);
    a->parent = nullptr;
    a->state = kMountFailed;
    a->busy.store(0, std::memory_order_release);
    return 0;
  }
  SetPrefix(a, req->prefix);
  if (parent) {
    Append(&parent->child, a);
    if (parent->block) Share(a, parent->memoryOwner ? parent->memoryOwner : parent);
  } else {
    Append(&Mgr().root, a);
  }
  a->state = a->block ? kInMemory : kMounted;
  a->busy.store(0, std::memory_order_release);
  return 1;
}

int32_t RunUnmount(const Request* req) {
  SysLockGuard guard(&Mgr().lock);
  Asset* a = Resolve(req->handle);
  if (!a) return 0;
  if (CountUsers(a) >= 1) {
    ErrorLog("asset file is still in use!!\n");
    return 0;
  }
  Unlink(a);
  FreeTree(a);
  return 1;
}

int32_t RunLoad(const Request* req) {
  Asset* a;
  int64_t size;
  {
    SysLockGuard guard(&Mgr().lock);
    a = Resolve(req->handle);
    if (!a) return 0;
    if (a->state == kInMemory) return 1;
    if (a->state != kMounted) return 0;
    a->state = kLoading;
    Asset* p = a->parent;
    while (p && !p->block) p = p->parent;
    if (p) {
      Asset* owner = p->memoryOwner ? p->memoryOwner : p;
      if (owner != a) Share(a, owner);
      if (!a->block) {
        a->state = kMounted;
        return 0;
      }
      ShareWithDescendants(a, owner);
      a->state = kInMemory;
      return 1;
    }
    size = a->dataEnd - a->dataOffset;
    a->busy.store(1, std::memory_order_release);
  }

  uint8_t* block = nullptr;
  bool full = false;
  if (size > 0 && FileOpen(&a->archive, a->archiveFile, "rb", 2)) {
    a->fileOpen = 1;
    block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(size)));
    const int64_t start = a->baseOffset + a->dataOffset;
    if (!block) {
      ErrorLog("asset load : mem tarin (%lld)\n", static_cast<long long>(size));
    } else if (FileSeek(&a->archive, start, 0) == start) {
      int64_t done = 0;
      while (done < size) {
        const int64_t piece = size - done < kLoadPiece ? size - done : kLoadPiece;
        const int64_t got = FileRead(&a->archive, block + done, 1, piece);
        if (got <= 0) break;
        done += got;
        if (done < size) hal::YieldThread();
      }
      full = done == size;
      if (!full) ErrorLog("asset load ga tarin : %s (%lld of %lld)\n", a->name, static_cast<long long>(done),
                          static_cast<long long>(size));
    }
    FileClose(&a->archive);
    a->fileOpen = 0;
  }

  SysLockGuard guard(&Mgr().lock);
  int32_t result = 0;
  if (full) {
    a->block = block;
    a->blockSize = size;
    a->memoryOwner = nullptr;
    ShareWithDescendants(a, a);
    a->state = kInMemory;
    result = 1;
  } else {
    MemFree(block);
    a->state = kMounted;
  }
  a->busy.store(0, std::memory_order_release);
  return result;
}

int32_t Execute(const CueCommand& command) {
  const auto* req = static_cast<const Request*>(command.request);
  if (!req) return 0;
  switch (command.kind) {
    case kCmdMount:
      return RunMount(req);
    case kCmdUnmount:
      return RunUnmount(req);
    case kCmdLoad:
      return RunLoad(req);
    default:
      return 0;
  }
}

uint32_t AssetWorker(void*) {
  AssetManagerState& mgr = Mgr();
  CommandCue* cue = mgr.cue.load(std::memory_order_acquire);
  mgr.started.store(1, std::memory_order_release);
  mgr.started.notify_all();
  while (mgr.stop.load(std::memory_order_acquire) == 0) {
    CueCommand command;
    if (!CueTakeHead(cue, &command)) {
      // The test and the wait under the event's section, so a wake-up cannot fall between.
      hal::CsEnter(&mgr.event.section);
      if (mgr.stop.load(std::memory_order_acquire) == 0 && !CueHasPending(cue))
        hal::CondWait(&mgr.event.cond, &mgr.event.section, kWorkerWaitMs);
      hal::CsLeave(&mgr.event.section);
      continue;
    }
    CueFinish(cue, command, Execute(command));
  }
  mgr.stop.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

void FreeRequestOwned(void* request) {
  auto* req = static_cast<Request*>(request);
  MemFree(req->owned);
  req->owned = nullptr;
}

void WakeWorker(CommandCue*) {
  if (Mgr().eventReady.load(std::memory_order_acquire)) CondLockWake(&Mgr().event);
}

CommandCue* RunningCue() {
  CommandCue* cue = Mgr().cue.load(std::memory_order_acquire);
  if (!cue) ErrorLog("asset manager nai!!\n");
  return cue;
}

Request* NewRequest(int32_t handle) {
  auto* req = static_cast<Request*>(MemCalloc(1, sizeof(Request)));
  if (req) req->handle = handle;
  return req;
}

// Under the lock: frees an asset that never joined the tree (mount failed or never ran).
void DiscardUnmounted(int32_t handle) {
  Asset* a = Resolve(handle);
  if (a && a->state != kMounted && a->state != kInMemory && a->state != kLoading && !a->busy.load()) FreeAsset(a);
}

bool PushAndWait(int32_t kind, int32_t handle, bool wait) {
  CommandCue* cue = RunningCue();
  if (!cue) return false;
  Request* req = NewRequest(handle);
  if (!req) return false;
  const uint32_t id = CuePush(cue, kind, req);
  if (id == 0) {
    MemFree(req);
    return false;
  }
  return !wait || CueWait(cue, id) > 0;
}

int32_t OpenEntryHook(const char* path, AssetEntryInfo* info) { return AssetOpenEntry(path, info); }

bool FindEntryHook(const char* path, int64_t* size, bool* inMemory) {
  AssetFound found{};
  if (!AssetFindEntry(path, &found)) return false;
  *size = found.size;
  *inMemory = found.inMemory;
  return true;
}

constexpr AssetHooks kHooks = {OpenEntryHook, FindEntryHook, AssetRelease, AssetManagerStart, AssetManagerEnd};

}  // namespace

const AssetHooks* AssetManagerHooks() { return &kHooks; }
void AssetManagerInstall() { SetAssetHooks(&kHooks); }

bool AssetManagerStart() {
  AssetManagerState& mgr = Mgr();
  if (mgr.cue.load(std::memory_order_acquire)) return true;
  SysLockInit(&mgr.lock);
  {
    SysLockGuard guard(&mgr.lock);
    for (AssetHandleSlot& s : mgr.slots) s = AssetHandleSlot{nullptr, 0};
    mgr.serial = 0;
    mgr.root = nullptr;
  }
  mgr.stop.store(0, std::memory_order_release);
  mgr.started.store(0, std::memory_order_release);
  CondLockInit(&mgr.event);
  mgr.eventReady.store(true, std::memory_order_release);
  CommandCue* cue = CueCreate("Asset", kCueEntries, FreeRequestOwned, WakeWorker, 0);
  if (!cue) {
    mgr.eventReady.store(false, std::memory_order_release);
    CondLockDelete(&mgr.event);
    return false;
  }
  mgr.cue.store(cue, std::memory_order_release);
  hal::ThreadOptions options;
  options.stack_size = kWorkerStack;
  mgr.worker = hal::StartThread(AssetWorker, nullptr, options);
  if (mgr.worker == hal::kNoThread) {
    // Without a worker every waiting caller would wait for ever: no manager at all instead.
    ErrorLog("Create Failure!!\n");
    mgr.cue.store(nullptr, std::memory_order_release);
    CueDestroy(cue);
    mgr.eventReady.store(false, std::memory_order_release);
    CondLockDelete(&mgr.event);
    return false;
  }
  mgr.started.wait(0, std::memory_order_acquire);
  return true;
}

void AssetManagerEnd() {
  AssetManagerState& mgr = Mgr();
  CommandCue* cue = mgr.cue.load(std::memory_order_acquire);
  if (!cue) return;
  mgr.stop.fetch_add(1, std::memory_order_acq_rel);
  WakeWorker(cue);
  // The worker counts its leave and returns: sleeping until it has returned covers both.
  hal::WaitThreadEnd(mgr.worker);
  mgr.worker = hal::kNoThread;
  {
    SysLockGuard guard(&mgr.lock);
    while (mgr.root) {
      Asset* a = mgr.root;
      Unlink(a);
      FreeTree(a);
    }
    // Assets that never joined the tree (failed mounts nobody waited for).
    for (AssetHandleSlot& s : mgr.slots) {
      if (s.asset) FreeAsset(s.asset);
      s = AssetHandleSlot{nullptr, 0};
    }
  }
  mgr.cue.store(nullptr, std::memory_order_release);
  CueDestroy(cue);
  mgr.eventReady.store(false, std::memory_order_release);
  CondLockDelete(&mgr.event);
  SysLockDelete(&mgr.lock);
  mgr.started.store(0, std::memory_order_release);
  mgr.stop.store(0, std::memory_order_release);
}

int32_t AssetMount(const char* path, const char* prefix, bool keepFileOpen, bool wait) {
  CommandCue* cue = RunningCue();
  if (!cue) return 0;
  if (!path || !path[0] || std::strlen(path) > kPathSize - 1 || (prefix && std::strlen(prefix) > kPathSize - 1)) {
    ErrorLog("asset path hen : %.64s\n", path ? path : "(null)");
    return 0;
  }
  auto* asset = new (std::nothrow) Asset();
  int32_t handle = 0;
  {
    SysLockGuard guard(&Mgr().lock);
    int32_t slot = -1;
    for (int32_t i = 0; i < kAssetHandleSlots && asset; ++i) {
      if (Mgr().slots[i].serial == 0) {
        slot = i;
        break;
      }
    }
    if (slot >= 0) {
      Mgr().serial = Mgr().serial >= kSerialLimit ? 1 : Mgr().serial + 1;
      handle = Mgr().serial * kHandleScale + slot;
      Mgr().slots[slot] = AssetHandleSlot{asset, Mgr().serial};
      asset->handle = handle;
      NormalizePath(asset->name, path, sizeof asset->name);
      asset->state = kMounting;
    }
  }
  if (handle == 0) {
    delete asset;
    ErrorLog("asset handle is full!!\n");
    return 0;
  }
  Request* req = NewRequest(handle);
  uint32_t id = 0;
  if (req) {
    NormalizePath(req->path, path, sizeof req->path);
    if (prefix) NormalizePath(req->prefix, prefix, sizeof req->prefix);
    req->keepFileOpen = keepFileOpen ? 1 : 0;
    id = CuePush(cue, kCmdMount, req);
    if (id == 0) MemFree(req);
  }
  if (id == 0) {
    SysLockGuard guard(&Mgr().lock);
    DiscardUnmounted(handle);
    return 0;
  }
  if (!wait) return handle;
  if (CueWait(cue, id) >= 1) return handle;
  // A lost result (its entry reused) of a mount that did succeed keeps its handle.
  SysLockGuard guard(&Mgr().lock);
  Asset* a = Resolve(handle);
  if (a && (a->state == kMounted || a->state == kInMemory)) return handle;
  DiscardUnmounted(handle);
  return 0;
}

bool AssetUnmount(int32_t handle, bool wait) { return PushAndWait(kCmdUnmount, handle, wait); }

bool AssetLoadToMemory(int32_t handle, bool wait) { return PushAndWait(kCmdLoad, handle, wait); }

void AssetCloseFile(int32_t handle) {
  for (;;) {
    {
      SysLockGuard guard(&Mgr().lock);
      Asset* a = Resolve(handle);
      if (!a) return;
      if (!a->busy.load(std::memory_order_acquire)) {
        if (a->fileOpen) FileClose(&a->archive);
        a->fileOpen = 0;
        return;
      }
    }
    hal::SleepMs(1);
  }
}

int32_t AssetOpenEntry(const char* path, AssetEntryInfo* info) {
  char normalized[kPathSize];
  if (!info || !NormalizeLookup(path, normalized)) return 0;
  SysLockGuard guard(&Mgr().lock);
  Hit hit;
  if (!Lookup(normalized, &hit)) return 0;
  Asset* a = hit.asset;
  const bool inMemory = EntryInBlock(a, hit.entry);
  info->inMemory = inMemory ? 1 : 0;
  SafeCopyString(info->archive, a->archiveFile, sizeof info->archive);
  if (inMemory) {
    const uint8_t* first = a->block + (hit.entry.offset - a->dataOffset);
    info->start = static_cast<int64_t>(reinterpret_cast<intptr_t>(first));
    a->useCount += 1;
  } else {
    info->start = a->baseOffset + hit.entry.offset;
    a->openCount += 1;
  }
  info->end = info->start + hit.entry.size;
  info->size = hit.entry.size;
  return a->handle;
}

bool AssetFindEntry(const char* path, AssetFound* found) {
  char normalized[kPathSize];
  if (!NormalizeLookup(path, normalized)) return false;
  SysLockGuard guard(&Mgr().lock);
  Hit hit;
  if (!Lookup(normalized, &hit)) return false;
  if (found) {
    found->handle = hit.asset->handle;
    found->size = hit.entry.size;
    found->inMemory = EntryInBlock(hit.asset, hit.entry);
  }
  return true;
}

void AssetRelease(int32_t handle, int32_t which) {
  SysLockGuard guard(&Mgr().lock);
  Asset* a = Resolve(handle);
  if (!a) return;
  int32_t& count = which == 0 ? a->openCount : a->useCount;
  if (count > 0) count -= 1;
}

int32_t CompareNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int ca = LowerAscii(static_cast<unsigned char>(a[i]));
    const int cb = LowerAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

uint32_t AssetNameHash(const char* name) {
  uint32_t h = 0;
  for (size_t i = 0; name && name[i] != '\0';) {
    const auto c = static_cast<uint8_t>(name[i]);
    if (IsLead(c) && IsTrail(static_cast<uint8_t>(name[i + 1]))) {
      h = HashStep(HashStep(h, c), static_cast<uint8_t>(name[i + 1]));
      i += 2;
      continue;
    }
    h = HashStep(h, static_cast<uint8_t>(LowerAscii(c)));
    ++i;
  }
  return h;
}
