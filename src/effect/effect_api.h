// The calls every area makes into the particle-effect system. Until the boot lets the system
// start (EffectInstall), no manager is made and every call answers 0 and does nothing.
// Handles are 64-bit names: 0 = none.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct CPyrelManager;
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

// One layer draw of an effect group: the layer, the group, the flag, texture A with its used
// size, texture B with its size (a negative texture: none).
struct EffectLayerDraw {
  int32_t layer, group, flag;
  int32_t texA, wA, hA;
  int32_t texB, wB, hB;
};

namespace EffectBridge {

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
// Draws one layer of an effect group with the camera's matrices; the group draw comes with the
// draw packets, until then nothing is drawn. Answers false.
bool DrawLayer2D(CPyrelManager* manager, const EffectLayerDraw& draw, const Matrix44* view,
                 const Matrix44* projection);

// 0 stale or unknown, 1 running, 2 requested but not yet built; the state is copied on 1 and 2.
int32_t GetEffectState(CPyrelManager* manager, EffectHandle handle, EffectState* out);
bool IsEffectAlive(CPyrelManager* manager, EffectHandle handle);

// Loading and playing come with the effect files: until then they answer 0.
EffectDataHandle LoadEffectFile(CPyrelManager* manager, const char* name);
bool ReleaseEffectFile(CPyrelManager* manager, EffectDataHandle handle, bool force);
EffectDataHandle FindEffectFile(CPyrelManager* manager, const char* name);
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

// Stops and detaching do nothing until the effect files exist.
void StopEffectId(CPyrelManager* manager, int32_t mode, EffectDataHandle dataHandle, uint32_t effectId,
                  bool immediate, void* owner);
void StopEffect(CPyrelManager* manager, EffectHandle handle, bool immediate);
void StopOwnerEffects(CPyrelManager* manager, int32_t mode, void* owner, bool immediate);
// Queues a stop of one group (-1 every group).
void StopGroup(CPyrelManager* manager, int32_t group, bool immediate);
void DetachObject(CPyrelManager* manager, void* object);
void RestartGroup0(CPyrelManager* manager);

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
