// Continuous effects and sounds: a motion or an event starts one, and the scene step then spawns
// the effect at a random model node, or plays the sound, at a fixed interval until its time runs
// out. Motion commands append from the parallel character jobs, so each pool has a reader/writer
// lock: appends and the owner sweep write, the scene step reads.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/maths.h"
#include "libmisc/syslock.h"

class CCharMgr;
class CNode;
struct GameScene;
struct MotionSeContinue;

constexpr int32_t kContinuousCapacity = 256;
// Deferred-release kinds of the two records.
constexpr uint32_t kEfxContRelease = 42;
constexpr uint32_t kSeContRelease = 43;

struct EfxCont {
  Vec4 lastPos{-100000.0f, 0.0f, 0.0f, 0.0f};
  CCharMgr* owner = nullptr;
  CNode** nodes = nullptr;
  int16_t nodeCount = 0;
  int16_t lastNode = -1;
  EffectDataHandle set = 0;
  int32_t effectId = 0;
  float remaining = 0.0f;
  float interval = 0.0f;
  float nextEmit = 0.0f;
  const float* timeSource = nullptr;  // null: an unknown kind; the record then never counts down
  int32_t attach = 0;
  float spacing = 0.0f;
  float sizeA = 1.0f, sizeB = 1.0f;
  uint8_t ended = 0;
};

struct SeCont {
  CCharMgr* owner = nullptr;
  int32_t id = 0;
  float duration = 0.0f;
  float remaining = 0.0f;
  float interval = 0.0f;
  float nextPlay = 0.0f;
  float fadeIn = -1.0f, fadeOut = -1.0f;
  int32_t follow = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int32_t point = 0;
  int32_t volume = 0;
  int32_t option = 0;
  int32_t boundMotion = -1;
  int32_t slot = 0;
  uint8_t queued = 0;
};

// What the pools reach outside: the effect spawn (null: the game's SpawnEffectAt); sounds go to
// the sound front end.
struct ContinuousHooks {
  EffectHandle (*spawnEffect)(const EfxCont* record, CNode* node, const Vec4* position, float yaw) = nullptr;
};

// The pools are the game's "CEfxCont" and "CPSECont"; this record holds their reader/writer
// locks and the hooks.
struct ContinuousPools {
  CRWLock efxLock;
  CRWLock seLock;
  ContinuousHooks hooks{};

  ContinuousPools();
  ~ContinuousPools();
  ContinuousPools(const ContinuousPools&) = delete;
  ContinuousPools& operator=(const ContinuousPools&) = delete;
  // Back to no hooks; the locks stay.
  ContinuousPools& operator=(ContinuousPools&& other) noexcept;
};

void AddEffectContinue(CCharMgr* owner, EffectDataHandle set, int32_t effectId, int32_t duration, int32_t interval,
                       int32_t timeSource, int32_t attach, float spacing, float sizeA, float sizeB);
// The motion command's entry: id, offset, point, then volume, option, duration, interval,
// follow, bind; the slot selector; fade-in and fade-out.
void AddSEContinue(CCharMgr* owner, const MotionSeContinue* entry);
void UpdateEffectContinues(GameScene* scene);
void UpdateSEContinues(GameScene* scene, float frameStep);
// Removal of one record (the deferred release's entries); a record not in its pool is left.
void RemoveEfxCont(EfxCont* record);
void RemovePSECont(SeCont* record);
// The owner's records queued for release (the character-removal hook).
void ReleaseOwnerContinues(CCharMgr* owner);
// Every record freed at once (teardown, area change, save load).
void ReleaseEffectContinues();
void ReleaseSEContinues();
int32_t EffectContinueCount();
int32_t SEContinueCount();
const EfxCont* EffectContinueAt(int32_t index);
const SeCont* SEContinueAt(int32_t index);
// The node list a continuous effect of this model would use; returns the count (at most max).
int32_t CollectEffectNodes(CNode* model, CNode** out, int32_t max);
// How many entries that node list has.
int32_t CountEffectNodes(CNode* model);
// Hooks of the motion commands, the scene steps, the removal hook and the deferred releases.
void ContinuousInstall();
