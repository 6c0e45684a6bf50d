// The calls every area makes into the particle-effect system. Until the boot lets the system
// start (EffectInstall), no manager is made and every call answers 0 and does nothing.
// Handles are 64-bit names: 0 = none.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct CPyrelManager;
struct EffectInstance;
struct EffectElement;
struct EffectHitVolume;
struct RenderContext;
class CTexMgr;

using EffectHandle = uint64_t;
using EffectDataHandle = uint64_t;

constexpr int32_t kEffectParamBytes = 160;

// What a caller may read of a running effect.
struct EffectState {
  uint8_t params[kEffectParamBytes];
  EffectHandle handle;     // 0 once the effect has ended or was never built
  int32_t group;
  uint8_t updated;         // 0 until the workers published the effect once
  float transform[12];     // the first three rows of the effect's world matrix
  Vec4 position;           // (x, y, z, 1)
  void* owner;
};

// The attack an effect carries for its owner character.
struct AttackEffectDesc {
  void* owner;
  EffectDataHandle dataHandle;
  int32_t effectId;
  uint8_t side;
  uint32_t reactionBits;
  uint32_t reactionExtra;
  const float* offset;
  const float* extraOffset;
  const float* absolutePosition;
  const Matrix44* followMatrix;
  const Matrix44* secondMatrix;
  float pitch;
  float yaw;
  float copied[3];
  void* targets[2];
  uint32_t attackFlags;
  uint32_t blockSwitch;
  int32_t orientationMode;
  int16_t subIds[2];
  uint32_t copied4;
  float copied5;
  float sizeOverride;
  uint32_t copied6;
  Vec4 copiedVectors[2];
};

// The public part of a play request's state block as the event commands fill it; the effect
// files give the fields their meaning. It is copied to the block's start.
struct EffectPublicState {
  float first;
  float direction[4];
  float scale[3];
  int32_t words[2];
  uint8_t stateByte, layer, mode, blend;
  uint32_t option;
};
static_assert(sizeof(EffectPublicState) <= kEffectParamBytes);

// A play request: the state block, the data set and effect, the reserved word, the owner and
// attach matrices (null: none), the time scale and source, and the world matrix.
struct EffectPlayDesc {
  uint8_t params[kEffectParamBytes];
  EffectDataHandle dataHandle;
  uint32_t effectId;
  uint64_t userValue;
  void* owner;
  const Matrix44* matrixA;
  const Matrix44* matrixB;
  float timeScale;
  const float* timeSource;
  Matrix44 world;
  uint8_t secondFlag;  // 1: the game's leader owns it
};

// One layer draw of an effect group as the request recorder keeps it: the mode, draw keys 2
// and 3, texture A with its used size, texture B with its size (a negative texture: none).
struct EffectLayerDraw {
  int32_t layer, group, flag;
  int32_t texA, wA, hA;
  int32_t texB, wB, hB;
};

// What the game's hit handling reads of a running instance.
struct EffectInstanceInfo {
  const Matrix44* transform;  // the instance's world matrix
  const Matrix44* matrixA;
  const Matrix44* matrixB;
  void* owner;
  const float* timeSource;
  float timeScale;
  float extraTimeScale;
  int32_t elementValue;       // the element's id, 0 without element
  int32_t one;                // always 1
};

constexpr int32_t kEffectStartLimitMax = 512;

namespace EffectBridge {

// The start limit: game-side spawns start only while it is above 0 (the menus' own effects are
// not held by it). It starts at, and is never set above, the most the pools take.
int32_t StartLimit();
int32_t MaxStartLimit();
void SetStartLimit(int32_t limit);

// The manager record, and its end once shut down.
CPyrelManager* Create();
void Destroy(CPyrelManager* manager);
// Starts the system with the game's settings (workers, pools, shaders, default textures).
void Init(CPyrelManager* manager, RenderContext* kernel, CTexMgr* textures);
// Stops and joins the workers and frees everything.
void Shutdown(CPyrelManager* manager);
// One effect frame: Update publishes the cues and returns once they ran; Sync waits for the
// frame's end. Mode -1 = every group, 1 = group 1, anything else group 0. Update answers false.
bool Update(CPyrelManager* manager, int32_t mode, float frameTime, const Matrix44* view, const Matrix44* projection,
            uint8_t normalFrame, uint8_t resetStatistics, uint8_t drawList);
void Sync(CPyrelManager* manager);
bool HasGroup0Cue(CPyrelManager* manager);
// Cues were queued since the last Update published them.
bool HasUnpublishedCue(CPyrelManager* manager);
// Draws draw keys 2 and 3 of a group (mode -1 every group, 1, anything else 0) with the
// camera's matrices. Texture A binds with its used size as entry 3, texture B with its size
// at stage 4; a negative texture binds none with the whole rectangle. Answers false.
bool DrawLayer2D(CPyrelManager* manager, int32_t mode, int32_t key2, const Matrix44* view, const Matrix44* projection,
                 int32_t key3, int32_t textureA, int32_t textureB, int32_t widthA, int32_t heightA, int32_t widthB,
                 int32_t heightB);

// 0 stale or unknown, 1 running, 2 requested but not yet built; the state is copied on 1 and 2.
int32_t GetEffectState(CPyrelManager* manager, EffectHandle handle, EffectState* out);
bool IsEffectAlive(CPyrelManager* manager, EffectHandle handle);
// The running instances folded into one word (element, group, clock and end state of each),
// whatever order or draw layer their lists hold them in; 0 when the system does not run. Called
// between effect frames.
uint64_t InstanceDigest(CPyrelManager* manager);

// Loading and releasing effect files; 0 or false when the system does not run.
EffectDataHandle LoadEffectFile(CPyrelManager* manager, const char* name);
bool ReleaseEffectFile(CPyrelManager* manager, EffectDataHandle handle, bool force);
EffectDataHandle FindEffectFile(CPyrelManager* manager, const char* name);
// Plays in the mode's group. The world matrix is the rotation (identity when null) moved by
// the position, then scaled by scale on its three axes; the template block (null: the default
// block) gives the parameters and, without an owner, the owner it names at byte 112. A null
// time source takes the manager's default one.
EffectHandle PlayEffect(CPyrelManager* manager, int32_t mode, EffectDataHandle dataHandle, uint32_t effectId,
                        const Vec4* position, const Matrix44* matrixA, const Matrix44* matrixB,
                        const Matrix44* rotation, const uint8_t* templateBlock, const float* timeSource, void* owner,
                        uint8_t secondFlag, float scale, uint64_t userValue, float timeScale);
// Plays a request in group 1 or 0 (any other group: 0); the time source null takes the
// manager's default one.
EffectHandle PlayRequest(CPyrelManager* manager, int32_t group, const EffectPlayDesc& desc);
// Screen-space play on the 1920x1080 virtual screen: placed at (x - 960, -540 - y), rotated by
// the angle (radians), its rows scaled by scale (0 keeps the size), the first by scale * xScale.
EffectHandle PlayEffect2D(CPyrelManager* manager, int32_t mode, EffectDataHandle dataHandle, uint32_t effectId,
                          float x, float y, float angle, float scale, float timeScale, float xScale);

// Stops by effect id (of one owner when given), by handle in every group, by owner; each is a
// stop cue carried out at the next update.
void StopEffectId(CPyrelManager* manager, int32_t mode, EffectDataHandle dataHandle, uint32_t effectId,
                  bool immediate, void* owner);
void StopEffect(CPyrelManager* manager, EffectHandle handle, bool immediate);
void StopOwnerEffects(CPyrelManager* manager, int32_t mode, void* owner, bool immediate);
// Queues a stop of one group (-1 every group).
void StopGroup(CPyrelManager* manager, int32_t group, bool immediate);
void DetachObject(CPyrelManager* manager, void* object);
void RestartGroup0(CPyrelManager* manager);

// The game's hit handling; the manager is not read. A null instance answers 0 or false.
EffectHandle GetInstanceHandle(const EffectInstance* instance);
bool GetInstanceInfo(const EffectInstance* instance, EffectInstanceInfo* out);
void GetHitVolume(EffectHitVolume* out, const EffectInstance* instance, const float* vectorA, const float* vectorB,
                  float sizeFactor);
// The n-th (from 0) kind-9 event of the element: its first value, the next two into outA and
// outB; 0 when there is none.
int32_t FindElementKind9(const EffectElement* element, int32_t n, int32_t* outA, int32_t* outB);

}  // namespace EffectBridge

// Game-side spawning; 0 until the effect files exist.
EffectDataHandle ResolveEffectSet(const char* name, int32_t effectId, void* object);
EffectHandle SpawnEffectAt(int32_t unused, EffectDataHandle dataHandle, int32_t effectId, const Vec4* position,
                           const Vec4* angles, const Vec4* scale, const Matrix44* matrixA, void* target1,
                           const Matrix44* matrixB, void* target2, void* ownerCharacter, const float* timeSource,
                           void* ownerObject, float uniformScale, float timeScale);
EffectHandle SpawnEffectAtSystem(int32_t unused, int32_t effectId, const Vec4* position, const Vec4* angles,
                                 const Vec4* scale, const Matrix44* matrixA, void* target1, const Matrix44* matrixB,
                                 void* target2, void* ownerCharacter, const float* timeSource, void* ownerObject,
                                 float uniformScale, float timeScale);
EffectHandle SpawnAttackEffect(const AttackEffectDesc* desc, const float* timeSource, float scale, float timeScale,
                               const uint8_t* templateBlock, uint64_t userValue);
// The motion scripts' attack effect on a list: 1 the scene's system effect list, 0 the owner's own.
EffectHandle SpawnAttackEffectOn(int32_t list, const AttackEffectDesc* desc, float scale, float timeScale);
