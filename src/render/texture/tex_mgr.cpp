#include "render/texture/tex_mgr.h"

#include <cstring>

#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "render/kernel/render_context.h"
#include "render/kernel/shader_list.h"
#include "render/render_area.h"
#include "render/texture/tex_layout_internal.h"
#include "render/texture/tex_mgr_internal.h"

namespace {

bool InTable(int32_t slot) { return slot >= 0 && slot < TexSlotCount; }

char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Keys are stored in 31 bytes; hashing and comparing the same cut lets a long key find its
// slot again.
void CutKey(char* out, const char* key) {
  size_t n = 0;
  while (n < kTexNameBytes - 1 && key[n]) ++n;
  std::memcpy(out, key, n);
  out[n] = '\0';
}

bool SameKey(const char* stored, const char* key) {
  for (;; ++stored, ++key) {
    if (FoldLower(*stored) != FoldLower(*key)) return false;
    if (!*stored) return true;
  }
}

void ResetSlots(CTexMgr* mgr) {
  std::memset(mgr->hashes, 0, sizeof(mgr->hashes));
  std::memset(mgr->names, 0, sizeof(mgr->names));
  std::memset(mgr->refCounts, 0, sizeof(mgr->refCounts));
  std::memset(mgr->keep, 0, sizeof(mgr->keep));
  for (auto& state : mgr->states) state.store(kTexSlotFree);
  mgr->cursor = TexSlotCount - 1;
}

// Group releases: the keep byte survives levels 1..group + 1; negative groups free them all.
int32_t ReleaseByKeep(CTexMgr* mgr, int32_t group) {
  SysLockEnter(&mgr->lock);
  for (int32_t slot = 0; slot < TexSlotCount; ++slot) {
    if (!mgr->names[slot][0] || !TexKindGroupReleased(mgr->records[slot].kind)) continue;
    const int32_t k = mgr->keep[slot];
    if (group >= 0 && k != 0 && k <= group + 1) continue;
    // The shutdown's sweep (below -1) frees what is left: protection no longer means anything.
    if (group < -1) mgr->keep[slot] = 0;
    SysLockLeave(&mgr->lock);
    ReleaseTex(mgr, slot, 1);
    SysLockEnter(&mgr->lock);
  }
  SysLockLeave(&mgr->lock);
  return 0;
}

constexpr KernelServices MakeServices() {
  KernelServices s{};
  s.loadShaderList = LoadShaderList;
  s.releaseShaderList = ReleaseAllShaders;
  return s;
}
constexpr KernelServices kServices = MakeServices();

}  // namespace

void FreeTexRecord(TexRecord* record) {
  record->requestedWidth = 0;
  record->requestedHeight = 0;
  for (int32_t i = 0; i < kTexFmtReserved7; ++i) record->format[i] = -1;
  record->format[kTexFmtReserved7] = 0;
  record->imageHash = 0;
  record->hashPresent = 0;
  record->alphaAnswer = -1;
  record->dimensionKind = 0;
  record->Release();
}

CTexMgr* CurrentTexMgr() { return GetRenderArea().textureManager.load(std::memory_order_acquire); }
SysLock* ModelLoadLock() { return GetRenderArea().modelLoadLock.load(std::memory_order_acquire); }
SysLock* ModelCacheLockA() { return GetRenderArea().modelCacheLockA.load(std::memory_order_acquire); }
SysLock* ModelCacheLockB() { return GetRenderArea().modelCacheLockB.load(std::memory_order_acquire); }
const KernelServices* TexMgrServices() { return &kServices; }

CTexBase* ReadyTexSlot(CTexMgr* mgr, int32_t slot) {
  if (!InTable(slot)) return nullptr;
  SysLockGuard guard(&mgr->lock);
  if (!mgr->names[slot][0] || mgr->states[slot].load() != kTexSlotReady) return nullptr;
  return &mgr->records[slot];
}

CTexMgr::~CTexMgr() {
  MemFree(meshCache.entries);
  MemFree(motionCache.matEntries);
  MemFree(motionCache.keyEntries);
}

int32_t CTexMgr::Init(CTexMgr* mgr, RenderContext* kernel) {
  RenderArea& area = GetRenderArea();
  // The model-load lock and the cache pointers are the process's: a second manager would take
  // them over from the running one, whose shutdown could then not free them.
  if (area.textureManager.load(std::memory_order_acquire)) {
    ErrorLog("CTexMgr::Init: a texture manager is already running.\n");
    return 0;
  }
  mgr->kernel = kernel;
  if (kernel) kernel->textureManager = mgr;
  area.textureManager.store(mgr, std::memory_order_release);
  area.textureManagerKernel.store(kernel, std::memory_order_release);

  auto* loadLock = static_cast<SysLock*>(MemAlloc(sizeof(SysLock)));
  if (loadLock) {
    std::memset(static_cast<void*>(loadLock), 0, sizeof(SysLock));
    SysLockInit(loadLock);
  }
  area.modelLoadLock.store(loadLock, std::memory_order_release);

  if (!MeshCacheCreate(&mgr->meshCache, mgr->meshCacheCapacity)) ErrorLog("mesh cache alloc error\n");
  if (!MotionCacheCreate(&mgr->motionCache, mgr->motionCacheCapacity)) ErrorLog("motion cache alloc error\n");
  area.modelCacheLockA.store(&mgr->motionCache.lock, std::memory_order_release);
  area.modelCacheLockB.store(&mgr->meshCache.lock, std::memory_order_release);
  area.motionCache.store(&mgr->motionCache, std::memory_order_release);
  area.meshCache.store(&mgr->meshCache, std::memory_order_release);

  ResetSlots(mgr);
  SysLockInit(&mgr->lock);
  return 1;
}

int32_t CTexMgr::Shutdown(CTexMgr* mgr) {
  {
    SysLockGuard guard(&mgr->lock);
    for (int32_t slot = 0; slot < TexSlotCount; ++slot) {
      if (!mgr->names[slot][0]) continue;
      FreeTexRecord(&mgr->records[slot]);
      mgr->names[slot][0] = '\0';
      mgr->hashes[slot] = 0;
      mgr->refCounts[slot] = 0;
      mgr->keep[slot] = 0;
    }
  }
  RenderArea& area = GetRenderArea();
  // The process-wide parts belong to the running manager: one that is not (its Init refused,
  // or already shut down) leaves them to it.
  const bool running = area.textureManager.load(std::memory_order_acquire) == mgr;
  if (running) {
    area.modelCacheLockA.store(nullptr, std::memory_order_release);
    area.modelCacheLockB.store(nullptr, std::memory_order_release);
    area.motionCache.store(nullptr, std::memory_order_release);
    area.meshCache.store(nullptr, std::memory_order_release);
  }
  MotionCacheDestroy(&mgr->motionCache);
  MeshCacheDestroy(&mgr->meshCache);
  SysLockDelete(&mgr->lock);
  for (auto& state : mgr->states) state.store(kTexSlotFree);
  if (running) {
    if (SysLock* loadLock = area.modelLoadLock.exchange(nullptr)) {
      SysLockDelete(loadLock);
      MemFree(loadLock);
    }
    area.textureManager.store(nullptr, std::memory_order_release);
  }
  return 1;
}

uint32_t TexNameHash(const char* key) {
  uint32_t h = 0;
  for (const char* p = key; *p; ++p) {
    const int32_t c = static_cast<signed char>(FoldLower(*p));
    h = ((h << 7) | (h >> 25)) + static_cast<uint32_t>(c * 32);
  }
  return h;
}

int32_t FindTexByName(CTexMgr* mgr, const char* key, uint8_t wait) {
  if (!key || !*key) return -1;
  char cut[kTexNameBytes];
  CutKey(cut, key);
  const uint32_t hash = TexNameHash(cut);
  for (;;) {
    SysLockEnter(&mgr->lock);
    int32_t found = -1;
    for (int32_t slot = 0; slot < TexSlotCount; ++slot) {
      if (mgr->hashes[slot] == hash && mgr->names[slot][0] && SameKey(mgr->names[slot], cut)) {
        found = slot;
        break;
      }
    }
    const bool loading = found >= 0 && mgr->states[found].load() == kTexSlotLoading;
    SysLockLeave(&mgr->lock);
    if (!(loading && wait)) return found;
    hal::YieldThread();
  }
}

bool ReserveTexSlot(CTexMgr* mgr, const char* name, int32_t* out) {
  if (!name || !*name) {
    *out = -1;
    return false;
  }
  char key[kPathSize];
  PathBaseName(key, name, sizeof(key));
  if (!key[0]) {
    *out = -1;
    return false;
  }
  const int32_t existing = FindTexByName(mgr, key, 0);
  if (existing >= 0) {
    AddTexRef(mgr, existing);
    *out = existing;
    return false;
  }
  // Every slot, the cursor's own last.
  int32_t taken = -1;
  for (int32_t step = 1; step <= TexSlotCount; ++step) {
    const int32_t slot = (mgr->cursor + step) % TexSlotCount;
    if (!mgr->names[slot][0]) {
      taken = slot;
      break;
    }
  }
  if (taken < 0) {
    ErrorLog("tex load over\n");
    *out = -2;
    return false;
  }
  mgr->cursor = taken;
  CutKey(mgr->names[taken], key);
  mgr->hashes[taken] = TexNameHash(mgr->names[taken]);
  mgr->refCounts[taken] = 1;
  *out = taken;
  return true;
}

int32_t AddTexRef(CTexMgr* mgr, int32_t slot) {
  if (slot < 0) return -1;
  if (slot >= TexSlotCount) return -1;
  SysLockGuard guard(&mgr->lock);
  return mgr->refCounts[slot]++;
}

void ClearTexSlot(CTexMgr* mgr, int32_t slot, int32_t state) {
  SysLockGuard guard(&mgr->lock);
  mgr->refCounts[slot] = 0;
  mgr->names[slot][0] = '\0';
  mgr->hashes[slot] = 0;
  mgr->states[slot].exchange(state);
}

int32_t CTexMgr::LoadTex(const char* name, int32_t, FileRecord* stream, int32_t* taken) {
  if (taken) *taken = 0;
  if (!name || !*name) return -1;
  int32_t slot = -1;
  SysLockEnter(&lock);
  if (!ReserveTexSlot(this, name, &slot)) {
    SysLockLeave(&lock);
    WaitTexLoaded(this, slot);
    return slot;
  }
  states[slot].exchange(kTexSlotLoading);
  SysLockLeave(&lock);

  char key[kPathSize];
  PathBaseName(key, name, sizeof(key));
  const int32_t result = ReadItp(this, key, slot, stream);

  SysLockGuard guard(&lock);
  if (result >= 0) {
    states[slot].exchange(kTexSlotReady);
    if (taken) *taken = 1;
    return slot;
  }
  ClearTexSlot(this, slot, kTexSlotReady);
  return -1;
}

int32_t CTexMgr_Y::LoadTex(const char* name, int32_t unused, FileRecord* stream, int32_t* taken) {
  return CTexMgr::LoadTex(name, unused, stream, taken);
}

namespace {

bool BeginTexSurface(TexRecord* record, int32_t width, int32_t height, int32_t kind, bool withAlpha) {
  if (width > kTexMaxSide || height > kTexMaxSide) return false;
  record->kind = kind;
  record->blendFlag = ((kind >= 10 && kind <= 14) || (kind == 0 && withAlpha)) ? 1 : 0;
  record->requestedWidth = width;
  record->requestedHeight = height;
  record->markerFlag = 0;
  return width > 0 && height > 0;
}

}  // namespace

int32_t CreateTexSurface(TexRecord* record, int32_t slot, int32_t width, int32_t height, const void* pixels,
                         const void* alpha, int32_t kind, int32_t mips) {
  if (!BeginTexSurface(record, width, height, kind, alpha != nullptr)) return 0;
  if (!record->Create(slot, width, height, pixels, alpha, kind, mips)) return 0;
  record->dimensionKind = 1;
  return 1;
}

int32_t CreateTexSurfaceFromBgra(TexRecord* record, int32_t slot, int32_t width, int32_t height, uint8_t* levels,
                                 bool withAlpha, int32_t mips) {
  if (!BeginTexSurface(record, width, height, 0, withAlpha)) return 0;
  if (!record->CreateFromBgra(slot, width, height, levels, withAlpha, mips)) return 0;
  record->dimensionKind = 1;
  return 1;
}

int32_t CreateTex(CTexMgr* mgr, const char* name, int32_t width, int32_t height, const void* pixels,
                  const void* alpha, int32_t kind) {
  if (!name || !*name || (kind >= 11 && kind <= 14)) return -1;
  int32_t slot = -1;
  SysLockEnter(&mgr->lock);
  if (!ReserveTexSlot(mgr, name, &slot)) {
    if (slot == -2) {
      SysLockLeave(&mgr->lock);
      return -2;
    }
    if (slot >= 0) ErrorLog("CreateTex: This name is already used.\n");
    SysLockLeave(&mgr->lock);
    WaitTexLoaded(mgr, slot);
    return slot;
  }
  mgr->states[slot].exchange(kTexSlotLoading);
  SysLockLeave(&mgr->lock);

  TexRecord* record = &mgr->records[slot];
  if (!CreateTexSurface(record, slot, width, height, pixels, alpha, kind, 0)) {
    ClearTexSlot(mgr, slot, kTexSlotReady);
    return -1;
  }
  if ((kind >= 0 && kind <= 3) || kind == 7 || kind == 8 || kind == 10) {
    record->format[kTexFmtFormat] = 5;
    record->format[kTexFmtLayout] = 5;
  } else if (kind >= 4 && kind <= 6) {
    record->format[kTexFmtFormat] = 4;
    record->format[kTexFmtLayout] = 3;
  }
  record->bitsPerPixel = TexFormatBits(record->format[kTexFmtFormat]);
  record->format[kTexFmtStorage] = 0;
  SysLockGuard guard(&mgr->lock);
  mgr->states[slot].exchange(kTexSlotReady);
  return slot;
}

namespace {
int32_t TexSide(CTexMgr* mgr, int32_t slot, bool width) {
  if (!InTable(slot)) return 0;
  SysLockGuard guard(&mgr->lock);
  if (!mgr->names[slot][0] || mgr->states[slot].load() != kTexSlotReady) return 0;
  return width ? mgr->records[slot].width : mgr->records[slot].height;
}
}  // namespace

int32_t TexWidth(CTexMgr* mgr, int32_t slot) { return TexSide(mgr, slot, true); }
int32_t TexHeight(CTexMgr* mgr, int32_t slot) { return TexSide(mgr, slot, false); }

bool GetTexUseStamp(CTexMgr* mgr, int32_t slot) {
  if (slot < 0) return false;
  SysLockGuard guard(&mgr->lock);
  if (slot >= TexSlotCount || !mgr->names[slot][0] || mgr->states[slot].load() != kTexSlotReady) return false;
  const RenderContext* kernel = mgr->kernel;
  const uint32_t submitted = kernel ? kernel->settings.submittedFrames.load(std::memory_order_acquire) : 0;
  return submitted - mgr->records[slot].lastUseStamp.load(std::memory_order_acquire) >= 2;
}

bool IsTexIdle(CTexMgr* mgr, int32_t slot) { return InTable(slot) && GetTexUseStamp(mgr, slot); }

int32_t ReleaseTex(CTexMgr* mgr, int32_t slot, int32_t force) {
  if (!InTable(slot)) return -1;
  SysLockEnter(&mgr->lock);
  while (mgr->names[slot][0]) {
    if (!force && mgr->refCounts[slot] > 1) {
      const int32_t left = --mgr->refCounts[slot];
      SysLockLeave(&mgr->lock);
      return left;
    }
    if (mgr->states[slot].load() == kTexSlotLoading) {
      // The loader needs the lock to finish.
      SysLockLeave(&mgr->lock);
      hal::YieldThread();
      SysLockEnter(&mgr->lock);
      continue;
    }
    if (mgr->keep[slot] == 2) ErrorLog("tex_ProtectErr22!! %d : %s\n", slot, mgr->names[slot]);
    mgr->refCounts[slot] = 0;
    FreeTexRecord(&mgr->records[slot]);
    mgr->names[slot][0] = '\0';
    mgr->hashes[slot] = 0;
    mgr->states[slot].exchange(kTexSlotFree);
    mgr->keep[slot] = 0;
    SysLockLeave(&mgr->lock);
    return 0;
  }
  SysLockLeave(&mgr->lock);
  return -1;
}

void WaitTexLoaded(CTexMgr* mgr, int32_t slot) {
  if (!InTable(slot)) return;
  // The name is the lock's; the state alone is polled.
  {
    SysLockGuard guard(&mgr->lock);
    if (!mgr->names[slot][0]) return;
  }
  while (mgr->states[slot].load() == kTexSlotLoading) hal::YieldThread();
}

int32_t CTexMgr::ReleaseGroup(int32_t group) { return ReleaseByKeep(this, group); }

int32_t CTexMgr_Y::ReleaseGroup(int32_t group) {
  {
    SysLockGuard guard(&lock);
    for (int32_t slot = 0; slot < TexSlotCount; ++slot)
      if (!names[slot][0]) keep[slot] = 0;
  }
  return ReleaseByKeep(this, group);
}

bool GetTexInfo(CTexMgr* mgr, int32_t slot, TexInfo* info) {
  std::memset(info, 0, sizeof(*info));
  for (int32_t& word : info->words) word = -1;
  info->slot = -1;
  if (!InTable(slot)) return false;
  SysLockGuard guard(&mgr->lock);
  if (!mgr->names[slot][0] || mgr->states[slot].load() != kTexSlotReady) return false;
  const TexRecord& r = mgr->records[slot];
  for (int32_t i = 0; i < kTexFmtWords; ++i) info->words[i] = r.format[i];
  info->words[8] = r.kind;
  info->words[9] = r.alphaAnswer;
  info->words[10] = r.dimensionKind;
  info->words[11] = r.blendFlag;
  info->slot = slot;
  info->width = r.width;
  info->height = r.height;
  info->mipCount = r.mipCount;
  info->bitsPerPixel = r.bitsPerPixel;
  if (r.dimensionKind == 1 || r.dimensionKind == 2)
    info->dataSize = static_cast<int64_t>(MipChainBytes(r.width, r.height, r.mipCount + 1, r.bitsPerPixel));
  else
    info->dataSize = static_cast<int64_t>(r.width) * r.height * r.bitsPerPixel / 8;
  std::memcpy(info->name, mgr->names[slot], kTexNameBytes);
  info->name[kTexNameBytes - 1] = '\0';
  info->valid = 1;
  return true;
}

int32_t TexSlotInUse(CTexMgr* mgr, int32_t slot) {
  if (!InTable(slot)) return 0;
  SysLockGuard guard(&mgr->lock);
  return mgr->keep[slot];
}

int32_t TexSlotRefCount(CTexMgr* mgr, int32_t slot) {
  if (!InTable(slot)) return 0;
  SysLockGuard guard(&mgr->lock);
  return mgr->refCounts[slot];
}

bool TexKindGroupReleased(int32_t kind) { return kind == 0 || (kind >= 11 && kind <= 14); }

void ProtectGroupReleasedTextures(CTexMgr* mgr) {
  SysLockGuard guard(&mgr->lock);
  for (int32_t slot = 0; slot < TexSlotCount; ++slot)
    if (mgr->names[slot][0] && mgr->keep[slot] == 0 && TexKindGroupReleased(mgr->records[slot].kind))
      mgr->keep[slot] = 2;
}

int32_t ReleaseHeldTex(CTexMgr* mgr, int32_t slot) {
  if (!InTable(slot)) return -1;
  {
    SysLockGuard guard(&mgr->lock);
    if (mgr->names[slot][0] && mgr->refCounts[slot] <= 1 && mgr->keep[slot] == 2) mgr->keep[slot] = 0;
  }
  return ReleaseTex(mgr, slot, 0);
}
