// The game context's own services: the 35 named object pools, the game flags and the
// world-mapping seal, the respawn-timer save, the boot content lists (custom shaders, the
// resident effect list, the warm-up list) and the step hooks the life cycle reports through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/context_sizes.h"  // kCustomShaderCount
#include "libmisc/tcmemmgr.h"

struct CondLock;
namespace hal {
struct CriticalSection;
}

struct GameContext;

// ---- Pools ------------------------------------------------------------------------------
enum GamePoolId : int32_t {
  kPoolArgBs, kPoolMotScr, kPoolCharAtari, kPoolStatus, kPoolGroupObj, kPoolScript, kPoolTargetSight,
  kPoolRipple, kPoolPopWnd, kPoolPSystem, kPoolPSprite, kPoolBattlePopup, kPoolMMapPopup, kPoolEVAtari,
  kPoolStrPopup, kPoolAtkWarn, kPoolCharaLight, kPoolLoDNode, kPoolFireBullet, kPoolEfxCont, kPoolPSECont,
  kPoolArgMark, kPoolActVoiceCue, kPoolAsyncAddChr, kPoolScrKeyAni, kPoolEnvEfx, kPoolSIObject,
  kPoolSceneBlend, kPoolHSTarget, kPoolSubMap, kPoolMiniArea, kPoolDesSym, kPoolDameDeShow,
  kPoolSocDef, kPoolSocDefSub,
  kGamePoolCount
};
constexpr int32_t kInitPoolCount = 33;  // the first 33 are made by the initialisation

struct GamePoolSpec {
  const char* name;
  int32_t capacity;  // slot count - 1
};
extern const GamePoolSpec kGamePoolSpecs[kGamePoolCount];
// The destroy order; the three pools missing from it are released at process exit.
extern const GamePoolId kPoolReleaseOrder[32];

// The pools are process-wide records (GameArea::pools).
TCMemMgr& GamePool(GamePoolId id);
// Creates one pool from its table row ("OKASHI" and a release first when it exists); the
// first creation registers the release of every pool with the process exit.
void CreateGamePool(GamePoolId id);
// The 33 pools of the initialisation, in table order.
void CreateInitPools();
// The 32 pools of the destroy step; a second call finds them released and does nothing.
void ReleasePool();
// The release of "CLoDNode", "CSubMap", "CEnvEfx" and the two script-text pools, which the
// process exit runs after ReleasePool. Harmless when run again.
void ReleaseExitPools();

// ---- Game flags ---------------------------------------------------------------------------
int32_t GetFlag(GameContext* context, int32_t n);
void SetFlag(GameContext* context, int32_t n, int32_t value);

void SetWorldMapping(GameContext* context, int32_t sealId);

// What the respawn save reads of a placed object; the character area answers (false: not a
// monster, or no character area installed).
struct RespawnView {
  uint32_t kindBits;
  int32_t flagSlot;
  uint32_t stateFlags;
  float defeatTimer;
  float corpseTimer;
};
void SaveRespawnTimers(GameContext* context);

// ---- Boot content lists ------------------------------------------------------------------
constexpr int32_t kBootEffectMax = 128;
extern const char* const kCustomShaderNames[kCustomShaderCount];
// Indices into kCustomShaderNames.
enum class CustomShader : int32_t {
  kBlur, kBlur3, kRed4, kGlare, kDofp, kDofpe, kDof1, kDof1e, kDofb, kLumi1, kLumi2, kDfmix,
  kMix,  kAa,    kGrad, kDist,  kSoft, kCloud, kSsao, kSsref, kVlmt, kZconv, kMmask, kGamma,
};
// The vertex and pixel shader paths of program i ("pcshader/custom/<name>_vv.shd", "_p.shd").
void CustomShaderPaths(int32_t program, char* vertex, size_t vertexSize, char* pixel, size_t pixelSize);
void LoadCustomShaders(GameContext* context);

// Calls name(token) for each entry of an effect list text, in order; stops at the first empty
// line. A name is the line's first token, at most 127 characters.
void ReadEffectListText(const char* text, size_t length, void (*name)(void* user, const char* token), void* user);
void LoadBootEffectList(GameContext* context);
void ReleaseBootEffectList(GameContext* context);
uint64_t FindEffectFileWithEntry(GameContext* context, int32_t effectId);

// Calls name(entry) for each non-empty line of a warm-up list (CR or LF ends a line).
void ReadAfterLoadText(const char* text, size_t length, void (*name)(void* user, const char* entry), void* user);
constexpr int64_t kWarmUpChunk = 4194304;

// ---- Hooks of areas not built yet ---------------------------------------------------------
struct ContextHooks {
  // Each life-cycle step reports here ("create", 1) .. ("destroy", 18); pool releases report
  // as ("release", pool id).
  void (*step)(const char* phase, int32_t number) = nullptr;
  bool (*respawnView)(void* object, RespawnView* out) = nullptr;
  // True when the handle is valid (its data set in use with the same serial) and holds the id.
  bool (*effectFileHolds)(uint64_t handle, int32_t effectId) = nullptr;
  // The running wave-defence battle's effect file, 0 when none.
  uint64_t (*battleEffectFile)(GameContext* context) = nullptr;
  // Reads one warm-up file chunk (tests count them); null reads through the file API.
  void (*warmUpChunk)(const char* path, int64_t offset, int64_t size) = nullptr;
  // The name of a "CMotScrMgr" entry (the motion-set reader keeps it); null: no names yet.
  const char* (*motionScriptName)(void* entry) = nullptr;
};
ContextHooks& GetContextHooks();
void ContextStep(const char* phase, int32_t number);

// ---- Release helpers ----------------------------------------------------------------------
// A VM thread context's work lists: three intrusive lists whose nodes end in their links; the
// head is the successor link of a pseudo node, so unlinking the first node updates it.
struct VmWorkNode {
  VmWorkNode* prev;
  VmWorkNode* next;
};
struct VmWorkLists {
  VmWorkNode head[3];  // head[i].next: the first node of list i
};
// Unlinks and frees (general heap) every node of the three lists, in list order.
void ReleaseVmWorkLists(VmWorkLists* lists);
// Leaves the lock until free, deletes it and marks it destroyed; a destroyed lock is skipped.
void DestroySysLock(SysLock* lock);
// A mutex-and-condition pair (condition first), or one mutex, of a failed construction.
void DestroyMutexCondition(CondLock* pair);
void DestroyMutex(hal::CriticalSection* mutex);
// Index of the first "CMotScrMgr" entry of that name, or -1.
int32_t FindObjectSetByName(GameContext* context, const char* name);
// Empties the loaded model of an in-use row of a reader's object-set table (its attachments
// follow the model) when stopped characters are released: 2; 0 when the row has none; -1 for a
// reader index outside the pool.
int32_t ResetObjectSetModel(int32_t setIndex, int32_t row);

// ---- Small services -------------------------------------------------------------------------
// Index of the entry whose key equals id in a table sorted by key (stride bytes per entry, the
// key its first 32-bit word), or -1.
// The result is a candidate: the caller compares the returned entry's key.
int32_t SortedIdFind(const void* table, int32_t count, int32_t stride, uint32_t id);
// Drops a texture slot the game holds: a protected slot with fewer than two references is
// reported (and released all the same); deferred through the installed deferred-release
// record unless the release-now byte is set (at once without a record or a free frame cell);
// the holder becomes -1. A negative slot is left alone.
void ReleaseHeldTexture(GameContext* context, int32_t* holder);

// The camera's area factor, never at or below 0.00001.
constexpr float kMinAreaFactor = 0.00001f;
inline void CameraSetAreaFactor(float* areaFactor, float v) { *areaFactor = v > kMinAreaFactor ? v : kMinAreaFactor; }

// Scales the four channel bytes of a colour by the four bytes of a packed colour (c * f / 255).
void ColorModulate(uint8_t* colour, uint32_t packed);
