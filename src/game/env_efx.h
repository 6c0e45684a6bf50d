// Environment effects: spawners placed in a scene that start one effect of the system effect
// sets again and again at a fixed interval, at a point fixed in the world, on a map-model node,
// on the controlled character or on the camera, while the camera is within their radius. They
// live in the game's "CEnvEfx" pool (at most 128 at once) from the map set-up to the next scene
// start or teardown.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/maths.h"

class CNode;
struct GameScene;

// What a spawn point follows.
enum EnvEfxMode : int32_t {
  kEnvEfxFixed = 0,       // the offset, whatever the camera's distance
  kEnvEfxNode = 1,        // the node's world position + the offset (not rotated)
  kEnvEfxControlled = 2,  // the controlled character, turned by its yaw
  kEnvEfxCamera = 3,      // the camera, turned by pi - its yaw
  kEnvEfxRanged = 4,      // the offset, tested against the radius
};

// One start pass catches up at most this many intervals, so a long step (or broken data) can
// never flood the effect system.
constexpr int32_t kEnvEfxMaxStartsPerUpdate = 8;

class CEnvEfx {
 public:
  // The new spawner in the pool, or null (allocation failed or 128 already live; logged).
  // An interval below 1 frame is taken as 1. offset: 4 floats; node may be null.
  static CEnvEfx* Create(int32_t effectId, int32_t mode, int32_t group, bool playing, float interval,
                         const float* offset, float radius, float scale, float timeScale, CNode* node);
  // Leaves the pool and lets every running effect let go of its spawn matrix; the memory goes
  // back through the deferred release, after the effect system has carried out the detach.
  static void Destroy(CEnvEfx* efx);

  virtual ~CEnvEfx();

  Matrix44 spawn;        // where the next effect starts and what the started ones follow
  Vec4 offset;
  Vec4 ownerVector;      // set by instanced map objects
  void* ownerObject = nullptr;
  CNode* node = nullptr;
  EffectDataHandle dataHandle = 0;
  int32_t effectId = 0;
  int32_t group = 0;
  int32_t mode = 0;
  float interval = 1.0f;
  float timer = 0.0f;
  float radiusSquared = 0.0f;
  float scale = 1.0f;
  float timeScale = 1.0f;
  uint8_t playing = 0;
  uint8_t active = 0;    // 1 after the last update started it

 private:
  CEnvEfx();
};

// Where modes 2 and 3 find what they follow; the player area answers. False: none (the spawn
// point then follows (0, 0, 0) with yaw 0).
struct EnvEfxHooks {
  bool (*controlled)(GameScene* scene, Vec4* position, float* yaw) = nullptr;
  bool (*camera)(GameScene* scene, Vec4* position, float* yaw) = nullptr;
};
EnvEfxHooks& GetEnvEfxHooks();

// Once per frame from the scene update: every pooled spawner, last to first, with the
// environment step and the viewer's (camera's) position. The started effects run their time by
// timeCell (the step's own cell in the scene, so they follow slow motion).
void UpdateEnvEffects(GameScene* scene, float step, const Vec4& viewer, const float* timeCell);
// The scene update's call: the scene's world step and the camera position.
void UpdateSceneEnvEffects(GameScene* scene);
// Every spawner of the group starts (play) or stops.
void SetEnvEfxPlaying(int32_t group, bool play);
// Scene start and teardown: every spawner destroyed, last to first.
void DestroyAllEnvEffects();
int32_t EnvEfxCount();
