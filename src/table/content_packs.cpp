#include "table/content_packs.h"

#include <cstring>

#include "hal/file.h"
#include "libmisc/asset.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "table/script_text.h"

namespace {

constexpr const char* kIdPrefix = "DI09ZEVOR00";
constexpr const char* kCacheName = "__dlc__.txt";
constexpr int32_t kCacheSlot = 0;

int32_t MountArchive(void*, const char* path, const char* baseFolder, bool wait) {
  return AssetMount(path, baseFolder, false, wait);
}
bool ReleaseArchive(void*, int32_t handle, bool wait) { return AssetUnmount(handle, wait); }

constexpr PackAssetAccess kAssetManager = {nullptr, MountArchive, ReleaseArchive};

void PatchPath(const DlcRegistry* registry, const char* id, const char* name, char* out) {
  char raw[520];
  SafeFormat(raw, sizeof raw, "%s/%s/%s/%s", registry->dataRoot, "dlcpatch", id, name);
  NormalizePath(out, raw, kPathSize);
}

void PackPath(const DlcRegistry* registry, const char* id, const char* name, char* out) {
  SafeFormat(out, kPathSize, "%s/%s/%s", registry->packRoot, id, name);
}

// An info text lists a pack's few items; anything larger is no info text.
constexpr int64_t kMaxInfoText = 16 << 20;
constexpr int64_t kMaxJoinedText = 256 << 20;

// The whole file; null when it cannot be read. size gets its length.
char* ReadWholeFile(FileRecord* file, int64_t* size) {
  const int64_t length = FileLength(file);
  *size = 0;
  if (length < 0 || length > kMaxInfoText) return nullptr;
  auto* bytes = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1));
  if (!bytes) return nullptr;
  const int64_t got = length > 0 ? FileRead(file, bytes, 1, length) : 0;
  *size = got > 0 ? got : 0;
  return bytes;
}

// The detail groups of the pack items, in the order of their regions in the block.
enum DetailGroup { kGroup1, kGroup2, kGroup8000, kGroup4, kGroupSmall, kGroupSlot, kGroupOther, kGroups };
constexpr int32_t kGroupSize[kGroups] = {56, 56, 56, 56, 16, 8, 64};

DetailGroup GroupOf(uint32_t category) {
  switch (category & ~0x10000000u) {
    case 1: return kGroup1;
    case 2: return kGroup2;
    case 0x8000: return kGroup8000;
    case 4: return kGroup4;
    case 32: case 64: case 128: case 4096: return kGroupSmall;
    case 0x2000: case 0x4000: return kGroupSlot;
    default: return kGroupOther;
  }
}

bool IsDataRow(const CsvTextReader& table, int32_t row) {
  const char* first = table.columns > 0 ? table.Cell(row, 0) : "";
  return first[0] != '\0' && !(first[0] == '/' && first[1] == '/');
}

}  // namespace

const PackAssetAccess* DefaultPackAssets() { return &kAssetManager; }

void DlcRegistryInit(DlcRegistry* registry, const char* dataRoot, ScrOperatorBase* manager,
                     const PackItemAccess* items, const PackAssetAccess* assets) {
  *registry = DlcRegistry{};
  registry->slotCount = kDlcPackSlots;
  SafeCopyString(registry->dataRoot, dataRoot ? dataRoot : "", sizeof registry->dataRoot);
  char raw[520];
  SafeFormat(raw, sizeof raw, "%s/%s", registry->dataRoot, "debug/dlc");
  NormalizePath(registry->packRoot, raw, sizeof registry->packRoot);
  size_t n = std::strlen(registry->packRoot);
  if (n > 0 && (registry->packRoot[n - 1] == '/' || registry->packRoot[n - 1] == '\\')) registry->packRoot[n - 1] = 0;
  SafeCopyString(registry->infoName, "init.txt", sizeof registry->infoName);
  SafeCopyString(registry->archiveName, "dlc.xai", sizeof registry->archiveName);
  registry->manager = manager;
  registry->items = items;
  registry->assets = assets ? assets : DefaultPackAssets();
}

void DlcRegistryFree(DlcRegistry* registry) {
  if (registry->entries) {
    for (int32_t i = 0; i < registry->slotCount; ++i) {
      DlcPackEntry& e = registry->entries[i];
      if (e.mountHandle && registry->assets) registry->assets->release(registry->assets->user, e.mountHandle, true);
      e.mountHandle = 0;
    }
  }
  MemFree(registry->entries);
  MemFree(registry->text);
  MemFree(registry->details);
  MemFree(registry->table.text);
  MemFree(registry->table.cells);
  registry->entries = nullptr;
  registry->text = nullptr;
  registry->textSize = 0;
  registry->details = nullptr;
  registry->detailSize = 0;
  registry->table = CsvTextReader{};
}

int32_t ReadDlcInfoText(char* out, int32_t capacity, const char* text, int64_t size) {
  if (!out || capacity <= 0) return 0;
  int32_t used = 0;
  bool over = false;
  const char* p = text;
  const char* end = text ? text + size : nullptr;
  if (text) {
    const void* nul = std::memchr(text, 0, static_cast<size_t>(size));
    if (nul) end = static_cast<const char*>(nul);
  }
  while (p && p < end && !over) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* next = lineEnd ? lineEnd + 1 : end;
    if (!lineEnd) lineEnd = end;
    const char* s = p;
    while (s < lineEnd && (*s == ' ' || *s == '\t')) ++s;
    const char* e = lineEnd;
    if (e > s && e[-1] == '\r') --e;
    p = next;
    const size_t length = static_cast<size_t>(e - s);
    if (length == 0) continue;
    if ((length >= 2 && s[0] == '/' && s[1] == '/') || (length >= 3 && s[0] == '"' && s[1] == '/' && s[2] == '/'))
      continue;
    for (size_t i = 0; i < length + 2; ++i) {
      if (used >= capacity - 1) {
        ErrorLog("addcont init text size over\n");
        over = true;
        break;
      }
      out[used++] = i < length ? s[i] : (i == length ? '\r' : '\n');
    }
  }
  out[used] = '\0';
  return used;
}

void DlcPackIdOfCode(const char* code, char out[kDlcIdLength + 1]) {
  SafeFormat(out, kDlcIdLength + 1, "%s%s", kIdPrefix, code ? code : "");
}

int32_t DlcPackScan(DlcRegistry* registry) {
  DlcRegistryFree(registry);
  const int32_t slots = registry->slotCount > 0 ? registry->slotCount : kDlcPackSlots;
  registry->slotCount = slots;
  registry->entries = static_cast<DlcPackEntry*>(MemCalloc(static_cast<size_t>(slots), sizeof(DlcPackEntry)));
  char** texts = static_cast<char**>(MemCalloc(static_cast<size_t>(slots), sizeof(char*)));
  if (!registry->entries || !texts) {
    MemFree(texts);
    MemFree(registry->entries);
    registry->entries = nullptr;
    return slots;
  }
  int64_t total = 0;
  for (int32_t i = 0; i < slots; ++i) {
    DlcPackEntry& entry = registry->entries[i];
    SafeFormat(entry.id, sizeof entry.id, "%sN%04d", kIdPrefix, i);
    char info[kPathSize];
    char patch[kPathSize];
    PackPath(registry, entry.id, registry->infoName, info);
    PatchPath(registry, entry.id, registry->infoName, patch);
    FileRecord infoFile;
    FileRecordInit(&infoFile);
    if (FileExists(info) && FileOpen(&infoFile, info, "rb")) {
      FileRecord patchFile;
      FileRecordInit(&patchFile);
      const bool patched = FileOpen(&patchFile, patch, "rb") != 0;
      FileRecord* read = patched ? &patchFile : &infoFile;
      int64_t size = 0;
      char* raw = ReadWholeFile(read, &size);
      // Sized by the file actually read, the patch when there is one.
      const int64_t capacity = size + 3;
      char* text = raw ? static_cast<char*>(MemAlloc(static_cast<size_t>(capacity))) : nullptr;
      if (!text) {
        ErrorLog("cannot get addcont info[%s]: %s", entry.id, patched ? patch : info);
        entry.state = kDlcNoInfo;
      } else {
        const int32_t length = ReadDlcInfoText(text, static_cast<int32_t>(capacity), raw, size);
        if (total + length > kMaxJoinedText) {
          // The joined text must stay addressable by its int32 size.
          ErrorLog("cannot get addcont info[%s]: %s", entry.id, patched ? patch : info);
          MemFree(text);
          entry.state = kDlcNoInfo;
        } else {
          total += length;
          texts[i] = text;
          entry.state = kDlcPresent;
          entry.source = patched ? 2 : 1;
        }
      }
      MemFree(raw);
      FileClose(&patchFile);
      FileClose(&infoFile);
    } else {
      char folder[kPathSize];
      SafeFormat(folder, sizeof folder, "%s/%s", registry->packRoot, entry.id);
      entry.source = 0;
      entry.state = hal::PathAttributes(folder) == hal::PathKind::kMissing ? kDlcFolderAbsent : kDlcAbsent;
    }
    entry.mountHandle = 0;
  }
  registry->text = static_cast<char*>(MemAlloc(static_cast<size_t>(total) + 1));
  if (registry->text) {
    int64_t at = 0;
    for (int32_t i = 0; i < slots; ++i) {
      if (!texts[i]) continue;
      const size_t n = std::strlen(texts[i]);
      std::memcpy(registry->text + at, texts[i], n);
      at += static_cast<int64_t>(n);
    }
    registry->text[at] = '\0';
    registry->textSize = static_cast<int32_t>(at + 1);
  }
  for (int32_t i = 0; i < slots; ++i) MemFree(texts[i]);
  MemFree(texts);
  DlcItemTable(registry);
  return slots;
}

void DlcItemTable(DlcRegistry* registry) {
  if (!registry->text || registry->textSize <= 1) return;
  const PackItemAccess* items = registry->items;
  ScrOperatorBase* manager = registry->manager;
  FileCacheSetSlot(kCacheName, registry->textSize - 1, registry->text, kCacheSlot);
  const bool read = registry->table.Load();
  FileCacheClearSlot(kCacheSlot);
  if (!manager || !items) return;
  char symbols[kPathSize];
  SafeFormat(symbols, sizeof symbols, "%s/%s", registry->dataRoot, "script/inccc.scp");
  int32_t normal = -1;
  manager->OpenMode(kScrNormalMode, &normal);
  const int32_t key = manager->LoadText(symbols, normal);
  const CsvTextReader& table = registry->table;
  if (read) {
    auto typeOfRow = [&](int32_t row) {
      const char* cell = table.columns > 6 ? table.Cell(row, 6) : "";
      return manager->GetValueInt(key, cell, nullptr, nullptr);
    };
    int32_t counts[kGroups] = {};
    for (int32_t row = 0; row < table.rows; ++row)
      if (IsDataRow(table, row)) counts[GroupOf(items->typeCategory(items->user, typeOfRow(row)))]++;
    int64_t start[kGroups] = {};
    int64_t total = 0;
    for (int32_t g = 0; g < kGroups; ++g) {
      start[g] = total;
      total += (static_cast<int64_t>(counts[g]) * kGroupSize[g] + 15) & ~int64_t{15};
    }
    MemFree(registry->details);
    registry->details = nullptr;
    registry->detailSize = 0;
    if (total >= 16 && total < INT32_MAX) {
      registry->details = static_cast<uint8_t*>(MemCalloc(1, static_cast<size_t>(total)));
      registry->detailSize = registry->details ? static_cast<int32_t>(total) : 0;
    }
    int32_t used[kGroups] = {};
    for (int32_t row = 0; row < table.rows; ++row) {
      if (!IsDataRow(table, row)) continue;
      const int32_t item = items->readItemRow(items->user, &table, row, manager, key);
      if (item <= 0) continue;
      const uint32_t category = items->typeCategory(items->user, items->itemType(items->user, item));
      const DetailGroup group = GroupOf(category);
      // The item reader may disagree with the count pass; a full group takes no more.
      if (!registry->details || used[group] >= counts[group]) continue;
      uint8_t* detail = registry->details + start[group] + static_cast<int64_t>(used[group]) * kGroupSize[group];
      used[group]++;
      if (group == kGroupSlot) items->setPackDetail(items->user, item, detail);
      else items->readItemDetail(items->user, category & ~0x10000000u, detail, item, &table, row, manager, key);
    }
  }
  if (key >= 0) manager->ReleaseText(key, 0);
  manager->CloseMode(normal);
  if (read && items->rebuildRefTable) items->rebuildRefTable(items->user);
}

DlcPackEntry* DlcPackFind(DlcRegistry* registry, const char* id) {
  if (!registry || !registry->entries || !id) return nullptr;
  char wanted[kDlcIdLength + 1] = {};
  for (int32_t i = 0; i < kDlcIdLength && id[i]; ++i)
    wanted[i] = (id[i] >= 'a' && id[i] <= 'z') ? static_cast<char>(id[i] - 32) : id[i];
  for (int32_t i = 0; i < registry->slotCount; ++i)
    if (std::strncmp(registry->entries[i].id, wanted, kDlcIdLength) == 0) return &registry->entries[i];
  return nullptr;
}

int32_t DlcPackMount(DlcRegistry* registry, const char* id) {
  DlcPackEntry* entry = DlcPackFind(registry, id);
  if (!entry || entry->state != kDlcPresent || !registry->assets) return 0;
  char path[kPathSize];
  if (entry->source == 2) PatchPath(registry, entry->id, registry->archiveName, path);
  else PackPath(registry, entry->id, registry->archiveName, path);
  if (entry->mountHandle) {
    registry->assets->release(registry->assets->user, entry->mountHandle, true);
    entry->mountHandle = 0;
  }
  entry->mountHandle = registry->assets->mount(registry->assets->user, path, registry->dataRoot, true);
  return entry->mountHandle;
}

void DlcPackUnmount(DlcRegistry* registry, const char* id) {
  DlcPackEntry* entry = DlcPackFind(registry, id);
  if (!entry || !entry->mountHandle || !registry->assets) return;
  registry->assets->release(registry->assets->user, entry->mountHandle, true);
  entry->mountHandle = 0;
}

int32_t MountItemPack(DlcRegistry* registry, int32_t item) {
  if (!registry || !registry->items || item < 0 || item >= kDlcPackItems) return 0;
  const char* code = registry->items->codeText(registry->items->user, item);
  if (!code || !code[0]) return 0;
  char id[kDlcIdLength + 1];
  DlcPackIdOfCode(code, id);
  return DlcPackMount(registry, id) ? 1 : -1;
}

void UnmountItemPack(DlcRegistry* registry, int32_t item) {
  if (!registry || !registry->items || item < 0 || item >= kDlcPackItems) return;
  const char* code = registry->items->codeText(registry->items->user, item);
  if (!code || !code[0]) return;
  char id[kDlcIdLength + 1];
  DlcPackIdOfCode(code, id);
  DlcPackUnmount(registry, id);
}
