// The runtime record, its name table and the resource cache with its loads on the read thread.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "menu9/rsf_runtime.h"

void RsfInstallOpcodes(RsfContext* context);

namespace {

template <typename T>
T* ResNew(RsfHeap* heap, bool transient) {
  RsfBlock* block = RsfAlloc(heap, sizeof(T), transient);
  return block ? new (RsfPayload(block)) T() : nullptr;
}

template <typename T>
void ResDelete(T* p) {
  if (!p) return;
  p->~T();
  RsfFree(p);
}

bool SameKey(const RsfResource* r, const RsfResourceRecord* key) {
  return r->kind == key->kind && r->flags == key->flags && r->id == key->id;
}

void UnlinkResource(RsfRuntime* runtime, RsfResource* resource) {
  for (RsfResource** p = &runtime->resources; *p; p = &(*p)->next) {
    if (*p == resource) {
      *p = resource->next;
      return;
    }
  }
}

void AcquireFromParse(void* context, RsfScene* scene, uint32_t index) {
  RsfResourceOf(static_cast<RsfRuntime*>(context), scene, index, nullptr);
}

// The T0 entry of a sub-scene reference: embedded by number, otherwise by name index from 1.
int32_t SubSceneEntry(const RsfScene* scene, const RsfResourceRecord* key) {
  if (!scene) return -1;
  if (key->flags & kRsbResourceEmbedded) return 0xFFFF - key->id;
  for (int32_t i = 1; i <= scene->subSceneCount; ++i) {
    if (RsbReadSubScene(*scene, static_cast<uint32_t>(i)).nameIndex == key->id) return i;
  }
  return -1;
}

void MakePath(const RsfRuntime* runtime, uint32_t id, char* out, size_t size) {
  SafeFormat(out, size, "%s/%s", runtime->dataFolder, RsfFileName(runtime, id));
}

// "ICVIEW_" + the file name of an icon view.
void IconName(const RsfRuntime* runtime, uint32_t id, char* out, size_t size) {
  SafeFormat(out, size, "ICVIEW_%s", RsfFileName(runtime, id));
}

void* FindIcon(const RsfRuntime* runtime, const char* name) {
  return runtime->findIconObject && name[0] ? runtime->findIconObject(name) : nullptr;
}

// The largest scene file we read whole.
constexpr int64_t kRsbFileLimit = 16 << 20;

}  // namespace

RsfRuntime* RsfRuntimeCreate(const RsfNameEntry* rows, int32_t rowCount) {
  auto* runtime = new (std::nothrow) RsfRuntime();
  if (!runtime) return nullptr;
  if (!RsfHeapInit(&runtime->heap)) {
    delete runtime;
    return nullptr;
  }
  if (rowCount < 0) rowCount = 0;
  runtime->nameCount = rowCount + kRsfDynamicNames;
  runtime->staticNames = rowCount;
  runtime->names = new (std::nothrow) RsfNameEntry[runtime->nameCount]();
  if (!runtime->names) {
    RsfHeapRelease(&runtime->heap);
    delete runtime;
    return nullptr;
  }
  if (rowCount > 0) std::memcpy(runtime->names, rows, sizeof(RsfNameEntry) * rowCount);
  runtime->context.runtime = runtime;
  RsfInstallOpcodes(&runtime->context);
  return runtime;
}

void RsfRuntimeDestroy(RsfRuntime* runtime) {
  if (!runtime) return;
  // Reads in flight write into their loader's block: wait for them before it goes.
  for (RsfResource* r = runtime->resources; r; r = r->next) {
    // An icon view's request is the object loader's, not the read thread's.
    if (r->loader && r->kind != kRsfIconView) {
      while (r->loader->state.load(std::memory_order_acquire) == 0) {
      }
    }
  }
  while (RsfResource* r = runtime->resources) {
    runtime->resources = r->next;
    RsfRelease(runtime, r);
    if (r->loader) {
      MemFree(r->loader->data);
      ResDelete(r->loader);
    }
    ResDelete(r);
  }
  RsfHeapRelease(&runtime->heap);
  delete[] runtime->names;
  delete runtime;
}

int32_t RsfReadNameTable(const char* path, RsfNameEntry** rows) {
  *rows = nullptr;
  size_t size = 0;
  uint8_t* text = FileReadAll(path, &size, 1 << 20);
  if (!text) {
    ErrorLog("rsb name table %s not found\n", path);
    return 0;
  }
  int32_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += text[i] == '\n';
  auto* out = new (std::nothrow) RsfNameEntry[lines]();
  int32_t count = 0;
  size_t i = 0;
  while (out && i < size) {
    size_t end = i;
    while (end < size && text[end] != '\n') ++end;
    char scene[kRsfNameBytes + 1] = {}, file[kRsfFileBytes + 1] = {};
    size_t p = i;
    auto word = [&](char* dst, size_t cap) {
      while (p < end && std::isspace(text[p])) ++p;
      size_t n = 0;
      bool fits = true;
      while (p < end && !std::isspace(text[p])) {
        if (n + 1 < cap) dst[n++] = static_cast<char>(text[p]);
        else fits = false;
        ++p;
      }
      return n > 0 && fits;
    };
    const bool comment = [&] {
      size_t q = i;
      while (q < end && std::isspace(text[q])) ++q;
      return q == end || text[q] == '#';
    }();
    if (!comment) {
      if (word(scene, kRsfNameBytes) && word(file, kRsfFileBytes)) {
        std::memcpy(out[count].scene, scene, sizeof out[count].scene);
        std::memcpy(out[count].file, file, sizeof out[count].file);
        ++count;
      } else {
        ErrorLog("rsb name table %s: row %d skipped\n", path, count);
      }
    }
    i = end + 1;
  }
  MemFree(text);
  *rows = out;
  return count;
}

int32_t RsfFindSceneName(const RsfRuntime* runtime, const char* scene) {
  if (!runtime || !scene) return -1;
  for (int32_t i = 0; i < runtime->nameCount; ++i) {
    if (std::strncmp(runtime->names[i].scene, scene, kRsfNameBytes) == 0 && runtime->names[i].scene[0]) return i;
  }
  return -1;
}

const char* RsfFileName(const RsfRuntime* runtime, uint32_t id) {
  if (!runtime || id >= static_cast<uint32_t>(runtime->nameCount)) return "";
  return runtime->names[id].file;
}

void RsfRecordUse(RsfResourceRecord* record) {
  if (!record) return;
  if (record->uses++ == 0 && record->resource) record->resource->references++;
}

void RsfRecordUnuse(RsfResourceRecord* record) {
  if (!record || record->uses == 0) return;
  if (--record->uses == 0 && record->resource) {
    if (record->resource->references > 0) record->resource->references--;
    record->resource = nullptr;
  }
}

RsfSceneRecord* RsfParseScene(RsfRuntime* runtime, const uint8_t* image, size_t size, uint8_t* owned) {
  auto* record = ResNew<RsfSceneRecord>(&runtime->heap, false);
  if (!record) return nullptr;
  RsbParseOptions options;
  options.acquire = AcquireFromParse;
  options.context = runtime;
  if (!RsbParse(&runtime->heap, &record->scene, image, size, &options)) {
    ResDelete(record);
    return nullptr;
  }
  record->ownedImage = owned;
  return record;
}

RsfResource* RsfAcquire(RsfRuntime* runtime, RsfScene* scene, RsfResourceRecord* key,
                        const RsfAcquireOptions* options) {
  const bool async = options && options->async;
  if (!(key->flags & kRsbResourceEmbedded)) {
    for (RsfResource* r = runtime->resources; r; r = r->next) {
      if (!SameKey(r, key)) continue;
      if (!async && r->state == 1) {
        r->stale = 1;
        break;
      }
      if (!r->stale) return r;
      if (r->kind == kRsfIconView) {
        const int32_t index = RsfAddNamedResource(runtime, scene, RsfFileName(runtime, r->id), r->kind, true);
        if (index > 0) {
          // The new record's id names the new dynamic entry.
          RsfResourceRecord* added = scene->records;
          for (int32_t i = 0; i < index && added; ++i) added = added->next;
          if (added) key->id = added->id;
        }
        break;
      }
      r->stale = 0;
      if (r->loader) r->loader->resource = r;
      return r;
    }
  }
  auto* r = ResNew<RsfResource>(&runtime->heap, false);
  if (!r) return nullptr;
  r->kind = key->kind;
  r->flags = key->flags;
  r->id = key->id;
  char path[512];
  switch (r->kind) {
    case kRsfSubScene: {
      const int32_t entry = SubSceneEntry(scene, key);
      if (scene && entry < 0) break;
      if (key->flags & kRsbResourceEmbedded) {
        if (!scene || entry > scene->subSceneCount) break;
        const RsbSubScene sub = RsbReadSubScene(*scene, static_cast<uint32_t>(entry));
        if (sub.offset == 0 || sub.offset >= scene->imageSize) break;
        r->scene = RsfParseScene(runtime, scene->image + sub.offset, scene->imageSize - sub.offset, nullptr);
      } else if (!async) {
        const uint32_t name = scene ? RsbReadSubScene(*scene, static_cast<uint32_t>(entry)).nameIndex : key->id & 0xFF;
        MakePath(runtime, name, path, sizeof path);
        size_t size = 0;
        uint8_t* image = FileSizeByName(path) > 0 ? FileReadAll(path, &size, kRsbFileLimit) : nullptr;
        if (!image) {
          ErrorLog("notfound rsb-file %s\n", path);
        } else {
          r->scene = RsfParseScene(runtime, image, size, image);
          if (!r->scene) MemFree(image);
        }
      }
      if (r->scene) {
        r->scene->kind = key->kind;
        r->scene->flags = key->flags;
        r->scene->id = key->id;
        r->scene->subScene = static_cast<uint32_t>(entry < 0 ? 0 : entry);
      }
      break;
    }
    case kRsfTexture:
      r->texture = -1;
      if (!async && runtime->loadTexture) {
        MakePath(runtime, key->id, path, sizeof path);
        r->texture = runtime->loadTexture(path);
      }
      break;
    case kRsfValues: {
      const uint32_t n = options ? options->arrayLength : 0;
      if (n > 0) r->values = static_cast<uint64_t*>(RsfAllocArray(&runtime->heap, sizeof(uint64_t), n, false));
      break;
    }
    default:
      break;
  }
  RsfResource** tail = &runtime->resources;
  while (*tail) tail = &(*tail)->next;
  *tail = r;
  if (async) {
    r->loader = ResNew<CRsfAsyncRsc>(&runtime->heap, false);
    if (r->loader) {
      r->loader->resource = r;
      r->loader->groupLimit = options->groupLimit;
      r->loader->group = options->group;
    }
    r->state = 1;
    r->fadeIn = 0.0f;
  } else {
    r->state = 2;
    r->fadeIn = 1.0f;
  }
  return r;
}

RsfResourceRecord* RsfResourceOf(RsfRuntime* runtime, RsfScene* scene, uint32_t index,
                                 const RsfAcquireOptions* options) {
  if (!scene || !scene->records) return nullptr;
  RsfResourceRecord* record = scene->records;
  if (index == 0) return record;
  for (uint32_t i = 0; i < index && record; ++i) record = record->next;
  if (!record) return nullptr;
  if (RsfResource* r = record->resource) {
    if (r->references > 0) {
      if (r->state == 2 || (r->state == 1 && options && options->async)) return record;
    } else {
      record->resource = nullptr;
      record->uses = 0;
    }
  }
  record->resource = RsfAcquire(runtime, scene, record, options);
  if (record->uses > 0 && record->resource) record->resource->references++;
  return record;
}

int32_t RsfAddNamedResource(RsfRuntime* runtime, RsfScene* scene, const char* name, uint8_t kind, bool fresh) {
  if (!scene || !scene->records || scene->resourceCount == 0 || !name) return 0;
  RsfResourceRecord* last = &scene->records[scene->resourceCount - 1];
  int32_t index = static_cast<int32_t>(scene->resourceCount);
  for (RsfResourceRecord* r = last->next; r; r = r->next, ++index) {
    if (!fresh && r->kind == kind && std::strcmp(RsfFileName(runtime, r->id), name) == 0) return index;
    last = r;
  }
  const int32_t first = runtime->nameCount - kRsfDynamicNames;
  int32_t empty = -1;
  for (int32_t i = first; i < runtime->nameCount; ++i) {
    if (!runtime->names[i].file[0]) {
      if (empty < 0) empty = i;
    } else if (!fresh && std::strcmp(runtime->names[i].file, name) == 0) {
      empty = i;
      break;
    }
  }
  if (empty < 0) return 0;
  RsfBlock* block = RsfAlloc(&runtime->heap, sizeof(RsfResourceRecord), true);
  if (!block) return 0;
  auto* record = new (RsfPayload(block)) RsfResourceRecord{};
  last->next = record;
  if (!runtime->names[empty].file[0]) SafeCopyString(runtime->names[empty].file, name, kRsfFileBytes);
  record->kind = kind;
  record->id = static_cast<uint16_t>(empty);
  record->flags = 0;
  return index;
}

bool RsfRelease(RsfRuntime* runtime, RsfResource* r) {
  switch (r->kind) {
    case kRsfTexture:
      if (r->texture >= 0) {
        if (runtime->textureInUse && runtime->textureInUse(r->texture)) ErrorLog("tex_ProtectErr33!! %d\n", r->texture);
        if (runtime->releaseTexture) runtime->releaseTexture(r->texture);
      }
      r->texture = -1;
      break;
    case kRsfSubScene:
      if (r->scene) RsfSceneRelease(runtime, r->scene);
      r->scene = nullptr;
      break;
    case kRsfValues:
      RsfFree(r->values);
      r->values = nullptr;
      break;
    case kRsfIconView: {
      char name[sizeof runtime->pendingIcon];
      IconName(runtime, r->id, name, sizeof name);
      if (r->object) {
        if (runtime->iconLoaderBusy) return false;
        if (void* object = FindIcon(runtime, name)) {
          // Released once no frame in flight draws it; its name stays taken until then.
          if (runtime->releaseIconObject) runtime->releaseIconObject(object);
          SafeCopyString(runtime->pendingIcon, name, sizeof runtime->pendingIcon);
          r->object = nullptr;
          return false;
        }
        runtime->pendingIcon[0] = '\0';
        r->object = nullptr;
      } else if (runtime->pendingIcon[0]) {
        if (FindIcon(runtime, runtime->pendingIcon)) return false;
        runtime->pendingIcon[0] = '\0';
      }
      break;
    }
    default:
      r->object = nullptr;
      break;
  }
  const int32_t first = runtime->nameCount - kRsfDynamicNames;
  if ((r->kind == kRsfTexture || r->kind == kRsfIconView || r->kind == kRsfCsv) && r->id >= first &&
      r->id < runtime->nameCount) {
    runtime->names[r->id].file[0] = '\0';
  }
  r->state = 0;
  return true;
}

void RsfSceneRelease(RsfRuntime* runtime, RsfSceneRecord* record) {
  (void)runtime;
  if (!record) return;
  RsfScene& s = record->scene;
  for (RsfResourceRecord* r = s.records; r; r = r->next) {
    if (r->resource && r->uses > 0) {
      if (r->resource->references > 0) r->resource->references--;
      r->resource = nullptr;
      r->uses = 0;
    }
  }
  RsbReleaseTables(&s);
  const bool inside = s.t0 && RsbReadSubScene(s, 0).offset != 0;
  if (!inside) MemFree(record->ownedImage);
  ResDelete(record);
}

bool CRsfAsyncRsc::StartIcon(RsfRuntime* runtime) {
  RsfResource* r = resource;
  if (runtime->iconLoaderBusy || runtime->pendingIcon[0]) return false;
  char name[sizeof runtime->pendingIcon];
  IconName(runtime, r->id, name, sizeof name);
  if (void* object = FindIcon(runtime, name)) {
    r->object = object;
    r->fadeIn = 0.0f;
    state.store(1, std::memory_order_release);
    return true;
  }
  if (!runtime->requestIconObject) {
    ErrorLog("CRsfAsyncRsc::Load: no icon loader for %s\n", name);
    state.store(-1);
    return true;
  }
  // The model is the file name up to its first ':'; its motions are the common objects'.
  const char* file = RsfFileName(runtime, r->id);
  char model[kRsfFileBytes];
  SafeCopyString(model, file, sizeof model);
  if (char* colon = std::strchr(model, ':')) *colon = '\0';
  char motion[512];
  SafeFormat(motion, sizeof motion, "%s/chr/obj/common/%s.mtd", runtime->dataFolder, model);
  runtime->iconLoaderBusy = true;
  runtime->requestIconObject(name, model, motion);
  state.store(0, std::memory_order_release);
  return false;
}

bool CRsfAsyncRsc::Load(RsfRuntime* runtime, int32_t inFlight[256]) {
  RsfResource* r = resource;
  if (!r) return false;
  const int32_t s = state.load(std::memory_order_acquire);
  if (s == -2) {
    if (group != 0 && groupLimit != 0 && inFlight[group] >= groupLimit) return false;
    char path[512];
    MakePath(runtime, r->id, path, sizeof path);
    if (r->kind == kRsfIconView) return StartIcon(runtime);
    if (r->kind != kRsfTexture && r->kind != kRsfSubScene && r->kind != kRsfCsv) {
      ErrorLog("CRsfAsyncRsc::Load: hen\n");
      state.store(-1);
      return true;
    }
    const int64_t length = FileSizeByName(path);
    if (length <= 0 || length > kRsbFileLimit) {
      ErrorLog("CRsfAsyncRsc::Load: %s not found\n", path);
      state.store(-1);
      return true;
    }
    data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length)));
    if (!data) return false;
    size = static_cast<uint32_t>(length);
    r->fadeIn = 0.0f;
    state.store(0, std::memory_order_release);
    if (AsyncReadRequest(path, data, length, &state, nullptr, nullptr) < 0) {
      MemFree(data);
      data = nullptr;
      state.store(-2);
      return false;
    }
    if (group != 0) inFlight[group]++;
    return false;
  }
  if (s == 0) {
    if (r->kind != kRsfIconView) return false;
    char name[sizeof runtime->pendingIcon];
    IconName(runtime, r->id, name, sizeof name);
    void* object = FindIcon(runtime, name);
    if (!object) return false;
    r->object = object;
    r->fadeIn = 0.0f;
    runtime->iconLoaderBusy = false;
    state.store(1, std::memory_order_release);
    return true;
  }
  if (s == 1) {
    if (r->kind == kRsfTexture && runtime->loadTexture) {
      char path[512];
      MakePath(runtime, r->id, path, sizeof path);
      r->texture = runtime->loadTexture(path);
    } else if (r->kind == kRsfSubScene && !r->scene) {
      // The bytes become the scene's own image.
      r->scene = RsfParseScene(runtime, data, size, data);
      if (r->scene) {
        r->scene->kind = r->kind;
        r->scene->id = r->id;
        data = nullptr;
      }
    }
    r->fadeIn = 0.0f;
    MemFree(data);
    data = nullptr;
    return true;
  }
  // A failed read: nothing loaded.
  MemFree(data);
  data = nullptr;
  return true;
}

void RsfService(RsfRuntime* runtime) {
  if (!runtime) return;
  int32_t inFlight[256] = {};
  for (RsfResource* r = runtime->resources; r; r = r->next) {
    if (r->loader && r->loader->state.load(std::memory_order_acquire) == 0) inFlight[r->loader->group]++;
  }
  for (int32_t pass = 0; pass < 8; ++pass) {
    for (RsfResource* r = runtime->resources; r;) {
      RsfResource* next = r->next;
      if (!r->loader) {
        if (r->references > 0) {
          if (pass == 0) {
            if (r->fadeIn < 1.0f) {
              r->fadeIn += 2.0f * runtime->frameStep / 7.0f;
              if (r->fadeIn > 1.0f) r->fadeIn = 1.0f;
            }
            if (r->kind == kRsfSubScene && r->scene && r->scene->scene.records) {
              RsfScene& s = r->scene->scene;
              RsfResourceRecord* last = &s.records[s.resourceCount - 1];
              while (RsfResourceRecord* extra = last->next) {
                if (extra->resource && extra->uses > 0) {
                  last = extra;
                  continue;
                }
                last->next = extra->next;
                RsfFree(extra);
              }
            }
          }
        } else {
          r->stale = 1;
          if (RsfRelease(runtime, r)) {
            UnlinkResource(runtime, r);
            ResDelete(r);
          }
        }
      } else if (r->references > 0 && !r->stale) {
        if (r->loader->Load(runtime, inFlight)) {
          if (r->loader->group != 0 && inFlight[r->loader->group] > 0) inFlight[r->loader->group]--;
          ResDelete(r->loader);
          r->loader = nullptr;
          r->state = 2;
        }
      } else {
        if (r->references <= 0) r->stale = 1;
        // An icon view's request goes on: its object, once there, is released like a loaded one.
        if (r->kind == kRsfIconView && r->loader->state.load(std::memory_order_acquire) == 0) {
          r->loader->Load(runtime, inFlight);
        }
        if (r->loader->state.load(std::memory_order_acquire) != 0 && RsfRelease(runtime, r)) {
          r->loader->state.store(-1);
          MemFree(r->loader->data);
          ResDelete(r->loader);
          UnlinkResource(runtime, r);
          ResDelete(r);
        }
      }
      r = next;
    }
  }
}
