// The texture manager: 3072 named slots, each holding one texture; a texture is named by its
// slot index everywhere else. The game's one instance is a CTexMgr_Y in the root record; the
// graphics kernel initialises it and the two point at each other. The manager also carries
// the model code's shared data caches, which it only creates, clears and destroys.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"
#include "render/texture/model_cache_data.h"
#include "render/texture/tex_base.h"

struct FileRecord;
struct RenderContext;
struct KernelServices;

constexpr int32_t TexSlotCount = 3072;
constexpr int32_t kTexNameBytes = 32;
constexpr int32_t kTexMaxSide = 16384;

// Indices of the .itp format words of a texture record.
enum TexFormatWord : int32_t {
  kTexFmtFormat = 0,
  kTexFmtCompression,
  kTexFmtStorage,
  kTexFmtLayout,
  kTexFmtMipMode,
  kTexFmtAlphaClass,
  kTexFmtReserved6,
  kTexFmtReserved7,
  kTexFmtWords
};

// TexSlotState
enum TexSlotState : int32_t { kTexSlotFree = 0, kTexSlotLoading = 1, kTexSlotReady = 2 };

// A slot's texture: the GPU side followed by the manager's own bookkeeping.
struct TexRecord : CTexBase {
  uint8_t blendFlag = 0;
  int32_t requestedWidth = 0;
  int32_t requestedHeight = 0;
  int32_t kind = 0;            // creation kind: 0 planes, 1..10 kernel kinds, 11..14 BC1/2/3/7
  int32_t format[kTexFmtWords] = {-1, -1, -1, -1, -1, -1, -1, 0};
  uint64_t imageHash = 0;
  uint8_t hashPresent = 0;
  uint8_t markerFlag = 0;      // the file path named "vis00800"
  int32_t alphaAnswer = -1;    // cached TexHasAlpha: 1, 0, or -1 not yet known
  int32_t dimensionKind = 0;   // 1 for a 2D texture with its mip chain
};

class CTexMgr {
 public:
  CTexMgr() = default;
  virtual ~CTexMgr();  // frees cache tables a Shutdown did not
  CTexMgr(const CTexMgr&) = delete;
  CTexMgr& operator=(const CTexMgr&) = delete;

  // Gets or reserves the slot of a name and reads an .itp image from the caller's open stream.
  virtual int32_t LoadTex(const char* name, int32_t unused, FileRecord* stream, int32_t* taken);
  // Gets or reserves the slot of a name and loads its .itp, .iti or .png file.
  virtual int32_t LoadTexFile(const char* name, int32_t kind, int32_t word);
  // Frees releasable slots by keep byte; always 0.
  virtual int32_t ReleaseGroup(int32_t group);

  static int32_t Init(CTexMgr* manager, RenderContext* kernel);
  static int32_t Shutdown(CTexMgr* manager);

  // The model code's shared caches. Init allocates their tables with these capacities (a test
  // may lower them before Init); Shutdown frees them.
  int32_t meshCacheCapacity = kMeshCacheEntries;
  int32_t motionCacheCapacity = kMotionCacheEntries;
  MotionCache motionCache;
  MeshCache meshCache;

  TexRecord records[TexSlotCount];
  uint32_t hashes[TexSlotCount] = {};
  char names[TexSlotCount][kTexNameBytes] = {};
  int32_t refCounts[TexSlotCount] = {};
  // Keep byte: 0 none; 1 boot textures; 2 protected by their owners. Group releases keep a
  // slot whose byte is 1..group + 1.
  uint8_t keep[TexSlotCount] = {};
  std::atomic<int32_t> states[TexSlotCount] = {};
  int32_t cursor = TexSlotCount - 1;
  SysLock lock{};
  RenderContext* kernel = nullptr;
};

// The game's manager: composes paths before loading and clears stale keep bytes first.
class CTexMgr_Y : public CTexMgr {
 public:
  int32_t LoadTex(const char* name, int32_t unused, FileRecord* stream, int32_t* taken) override;
  int32_t LoadTexFile(const char* name, int32_t kind, int32_t word) override;
  int32_t ReleaseGroup(int32_t group) override;
};

// The current texture manager and the model-load lock (null when none).
CTexMgr* CurrentTexMgr();
SysLock* ModelLoadLock();
SysLock* ModelCacheLockA();  // the motion cache's
SysLock* ModelCacheLockB();  // the mesh cache's

// The shader-list steps of the kernel's start-up and shutdown.
const KernelServices* TexMgrServices();

// Slot of a key, or -1; with wait set it waits while that slot is loading.
int32_t FindTexByName(CTexMgr* mgr, const char* key, uint8_t wait);
// The count before the increment; -1 for a negative slot.
int32_t AddTexRef(CTexMgr* mgr, int32_t slot);
// The slot, -1 on failure, -2 when the table is full.
int32_t CreateTex(CTexMgr* mgr, const char* name, int32_t width, int32_t height, const void* pixels,
                  const void* alpha, int32_t kind);
inline int32_t CreateNamedTex(CTexMgr* mgr, const char* name, int32_t width, int32_t height, const void* pixels,
                              const void* alpha, int32_t kind) {
  return CreateTex(mgr, name, width, height, pixels, alpha, kind);
}
// The texture of a named slot that has loaded, or null.
CTexBase* ReadyTexSlot(CTexMgr* mgr, int32_t slot);
int32_t TexWidth(CTexMgr* mgr, int32_t slot);
int32_t TexHeight(CTexMgr* mgr, int32_t slot);
bool GetTexUseStamp(CTexMgr* mgr, int32_t slot);
// True when the slot is named and loaded and no frame still in flight used it (its use stamp
// lies more than one submitted frame back); false outside the table.
bool IsTexIdle(CTexMgr* mgr, int32_t slot);

// The remaining reference count, 0 when freed, -1 for a negative or free slot.
int32_t ReleaseTex(CTexMgr* mgr, int32_t slot, int32_t force);

struct TexInfo {
  int32_t words[12];   // format words, kind, cached alpha answer, dimension kind, blend flag
  char name[kTexNameBytes];
  int32_t slot;
  int32_t mipCount;
  int32_t width;
  int32_t height;
  int64_t dataSize;
  int32_t bitsPerPixel;
  uint8_t valid;
};
bool GetTexInfo(CTexMgr* mgr, int32_t slot, TexInfo* info);
// The keep byte and the reference count of a slot (0 outside the table).
int32_t TexSlotInUse(CTexMgr* mgr, int32_t slot);
int32_t TexSlotRefCount(CTexMgr* mgr, int32_t slot);
// Whether group releases free textures of this record kind (file textures); others (screen
// captures, render targets) are freed only by their owners.
bool TexKindGroupReleased(int32_t kind);
// Protects every named slot that group releases could free and nothing protects yet.
void ProtectGroupReleasedTextures(CTexMgr* mgr);
// A holder's release of a texture that was protected while it held it: the last reference
// takes the protection with it instead of being reported. ReleaseTex's result.
int32_t ReleaseHeldTex(CTexMgr* mgr, int32_t slot);

// Loads "folder/name" through the manager's file loader.
int32_t LoadTexFileInFolder(CTexMgr* mgr, const char* folder, const char* name);
// LoadTexFile of a texture the caller draws with (a model's material names it): one that is in
// none of its forms is named (one that is there and refused its reader names).
int32_t LoadNeededTexFile(CTexMgr* mgr, const char* name);
// Loads any PNG from a wide-character path under the key "<number>_<file name>".
int32_t LoadTexFromImageFile(CTexMgr* mgr, const wchar_t* path, int32_t number);
