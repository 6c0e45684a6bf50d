// The scene-blend pool: the game's "SceneBlend" pool of named, animated models that an event
// script loads and plays to move characters, pose their models and fly the camera. Adding and
// removing take the pool's own lock; finding, stepping, applying and releasing all take the
// scene's recursive scene-blend lock, because character steps apply their poses from the
// parallel jobs.
#pragma once
#include <cstdint>

#include "field/scene_blend.h"
#include "libmisc/maths.h"

class CCharMgr;
struct GameScene;
struct ScriptFuncContext;

// Deferred-release kind of a released blend.
constexpr uint32_t kSceneBlendRelease = 30;

// A zeroed block, not yet constructed; null when out of memory.
SceneBlend* NewSceneBlend();
// The model node made and initialised, identity placement, speed 1; false when the node could
// not be made.
bool ConstructSceneBlend(SceneBlend* blend);
// Into the pool; a null blend is logged, and a full pool logs, releases and frees the blend:
// both answer null and the caller must not touch the blend again.
SceneBlend* AddSceneBlend(SceneBlend* blend);
void SetupSceneBlend(SceneBlend* blend, const char* name, const ScriptFuncContext* owner);
// Loads the .it3 model (with stripBonePrefix, "Bone_" is dropped from the node names) and
// evaluates it at frame 0; false when the file does not load.
bool LoadSceneBlendModel(SceneBlend* blend, const char* path, bool stripBonePrefix);
// Places the model so that the anchor node stands at position, turned by angleDegrees about the
// vertical; false (the model root as anchor) when the node is not found.
bool PlaceSceneBlend(SceneBlend* blend, const char* anchorName, const Vec4& position, float angleDegrees);
// The whole creation as SceneBlendCreate runs it; null when refused (nothing is left behind).
SceneBlend* CreateSceneBlend(const SceneBlendSetup& setup, const ScriptFuncContext* owner);

// The first blend of that name, under the scene's blend lock.
SceneBlend* FindSceneBlend(GameScene* scene, const char* name);
// One step of the time table and the attachments' values (the camera's current values are the
// scene's camera, none without a scene).
void AdvanceSceneBlend(SceneBlend* blend, float dt, GameScene* scene);
// Every blend from the last to the first.
void StepSceneBlends(GameScene* scene, float dt);
// Writes the computed values of the blend's active attachments of that kind (motion: only the
// given character's); true when one was applied.
bool ApplySceneBlend(SceneBlend* blend, int32_t kind, CCharMgr* chr, GameScene* scene);
bool ApplySceneBlends(GameScene* scene, int32_t kind, CCharMgr* chr);
// The model and the attachments let go; the blend stays in the pool, empty.
void ReleaseSceneBlend(SceneBlend* blend);
// Out of the pool and freed; a blend not in the pool is left alone.
void RemoveSceneBlend(SceneBlend* blend);
// Every blend released and removed (scene start and teardown).
void ReleaseAllSceneBlends(GameScene* scene);
// Every blend freed and the pool itself released.
void ReleaseSceneBlendPool();
int32_t SceneBlendCount();
SceneBlend* SceneBlendAt(int32_t index);

// The pool behind the event commands, the scene's step and applies, the character pose apply
// and the deferred release.
void SceneBlendsInstall();
