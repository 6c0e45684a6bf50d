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

enum SceneBlendAttachmentKind : int32_t {
  kSceneBlendEmpty = 0,
  kSceneBlendCharacter = 1,
  kSceneBlendMotion = 2,
  kSceneBlendCamera = 3,
};

struct SceneBlendAttachment {
  CNode* node;         // the blend's node that drives it (camera: the eye node); the root when none
  int32_t kind;
  float blendFrames;   // frames over which it fades in
  float elapsed;       // at most blendFrames
  uint8_t active;
  uint8_t computed;    // the step has computed its values at least once
  CCharMgr* chr;       // character and motion
  CNode* modelRoot;    // motion: the character's model root
  float snapDistance;  // character
  // Camera: the look-at and up nodes, and the node whose field of view is followed (or none).
  CNode* lookAtNode;
  CNode* upNode;
  CNode* fovNode;
  uint8_t useFov;
  uint8_t useClip;
  uint8_t useRoll;
  // What the step computed. Character: position and yaw. Camera: the rest.
  Vec4 position;
  float yaw;
  Vec4 eye;
  Vec4 lookAt;
  float cameraYaw, pitch, distance, fov, nearClip, farClip, roll;
};

constexpr int32_t kSceneBlendNameBytes = 64;
constexpr int32_t kSceneBlendAttachmentStep = 4;

struct SceneBlend {
  Matrix44 rootMatrix;    // placement of the model
  CNode* model;           // root of the loaded model
  CNode* anchorNode;      // the node used for placement
  float time;             // frames
  int32_t frameCount;     // length of the model's animation
  float speed;            // frames per frame step
  uint8_t loop;
  uint8_t reverse;
  uint8_t pingPong;
  uint8_t playing;
  char name[kSceneBlendNameBytes];
  SceneBlendAttachment* attachments;
  int32_t attachmentCapacity;
  int32_t attachmentCount;
  // The creating statement's function: kept as data only, never read through (its thread may
  // be long gone).
  const ScriptFuncContext* owner;
};

// The fraction of the remaining way an attachment moves this frame: 1 / (blendFrames - elapsed)
// while that is above 1, else 1 (it arrives).
float SceneBlendFactor(const SceneBlendAttachment& a);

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
// A new empty attachment at the end of the array (grown by four); null when out of memory.
SceneBlendAttachment* SceneBlendAddAttachment(SceneBlend* blend);
// The attachment array's release (the pool's, when it lets a blend go).
void SceneBlendFreeAttachments(SceneBlend* blend);
// The node a command's text names, or null.
CNode* SceneBlendFindNode(const SceneBlend& blend, const char* text);
// The node a command's text names: "@prefix" the first node whose name begins with it, any other
// text the node of exactly that name; the model's root when none is found.
CNode* SceneBlendNode(const SceneBlend& blend, const char* text);
// The active attachment of that kind the character (motion: its model root; camera: any) already
// has, else a new one; null when out of memory.
SceneBlendAttachment* SceneBlendAttachmentFor(SceneBlend* blend, int32_t kind, const void* who);
// Character attachment: the character follows the named node (the root when it is missing),
// fading in over blendFrames, and lands once within snapDistance of it. Without a character the
// attachment is left empty and the answer is false.
bool AttachSceneBlendChr(SceneBlend* blend, float blendFrames, float snapDistance, const char* nodeName,
                         CCharMgr* chr);
// Camera attachment: eye, look-at and up nodes (the root for names not found) and the optional
// field-of-view node; a named one that is missing is logged and the field of view not driven.
bool AttachSceneBlendCamera(SceneBlend* blend, float blendFrames, const char* eyeNode, const char* lookAtNode,
                            const char* upNode, const char* fovNode, bool useFov, bool useClip, bool useRoll);
// Empties an attachment: its nodes back to the model root, the others cleared.
void SceneBlendDetach(SceneBlend* blend, SceneBlendAttachment* a);
