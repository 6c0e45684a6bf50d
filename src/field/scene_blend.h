// A scene blend: a named, animated model placed in the field whose node animation drives bound
// characters, character poses and the camera during an event. The event commands create, play
// and bind them; the pool that holds them (its set-up, its per-frame step and its deferred
// release) is reached through SceneBlendHooks, which the field-object side fills.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CNode;
struct GameScene;
struct ScriptFuncContext;

enum SceneBlendBindingKind : int32_t {
  kSceneBlendEmpty = 0,
  kSceneBlendCharacter = 1,
  kSceneBlendPose = 2,
  kSceneBlendCamera = 3,
};

struct SceneBlendBinding {
  int32_t kind;
  uint8_t active;
  uint8_t applied;
  float length;   // blend length in frames
  float elapsed;
  CNode* node;    // character and pose: the node followed; camera: the eye node
  CCharMgr* chr;
  // Character: the snap distance, the place when attached and the blended place.
  float snap;
  Vec4 startPos;
  float startFacing;
  Vec4 blendPos;
  float blendFacing;
  // Pose: the character's model root.
  CNode* modelRoot;
  // Camera: target, roll and field-of-view nodes (the last may be none) and the three switches.
  CNode* target;
  CNode* roll;
  CNode* fov;
  uint8_t useFov;
  uint8_t useLens;
  uint8_t useRoll;
};

constexpr int32_t kSceneBlendNameBytes = 64;
constexpr int32_t kSceneBlendBindingStep = 4;

struct SceneBlend {
  Matrix44 placement;
  CNode* root;            // the model with its node tree
  CNode* placementNode;
  int32_t bindingCount;
  int32_t bindingCapacity;
  SceneBlendBinding* bindings;
  float frame;
  float endFrame;         // the last frame of the model's animation
  float speed;            // frames per frame step
  uint8_t loop;
  uint8_t reverse;
  uint8_t pingPong;
  uint8_t playing;
  char name[kSceneBlendNameBytes];
  // The creating statement's function: kept as data only, never read through (its thread may
  // be long gone).
  const ScriptFuncContext* creator;
};

// What SceneBlendCreate hands to the pool.
struct SceneBlendSetup {
  const char* name;
  const char* modelPath;       // .it3
  const char* placementNode;
  float position[3];
  float angleDegrees;          // about the vertical axis
  bool stripBonePrefix;        // "Bone_" is removed from the node names
};

struct SceneBlendHooks {
  // Allocates, names and loads a blend and adds it to the pool; null when the pool is full (the
  // pool logs and frees it).
  SceneBlend* (*create)(GameScene* scene, const SceneBlendSetup* setup, const ScriptFuncContext* creator) = nullptr;
  // The oldest blend of that name, or null; the caller holds the scene's blend lock.
  SceneBlend* (*find)(GameScene* scene, const char* name) = nullptr;
  // Queues the blend's deferred release; it leaves the pool there.
  void (*release)(GameScene* scene, SceneBlend* blend) = nullptr;
};

// A blend that no longer moves by itself: not looping, at 0 going in reverse, or at the end
// going forward without ping-pong.
bool SceneBlendAtEnd(const SceneBlend& blend);
// A new empty binding at the end of the array (grown by four); null when out of memory.
SceneBlendBinding* SceneBlendAddBinding(SceneBlend* blend);
// The binding array's release (the pool's, when it lets a blend go).
void SceneBlendFreeBindings(SceneBlend* blend);
// The node a command's text names, or null.
CNode* SceneBlendFindNode(const SceneBlend& blend, const char* text);
// The node a command's text names: "@prefix" the first node whose name begins with it, any other
// text the node of exactly that name; the model's root when none is found.
CNode* SceneBlendNode(const SceneBlend& blend, const char* text);
