// Family C: the operations every member shares (bearings, a free side to step to, collision-flag
// switching on a node subtree, whether the camera's eye sits inside a collision node, one-shot
// battle voices, the work-variable exchange with the motion scripts, the first behaviour step),
// the joint aim controller that turns one bone toward the target, and the camera parameter
// snapshot a boss keeps to return the camera to its own values.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "monster/family_z.h"
#include "monster/field_monsters.h"
#include "monster/monster.h"

class CCharMgr;
class CNode;
struct GameContext;
struct CameraGameplayState;

// One rotation axis of the aim controller (same easing as family Z's bone axes).
using AngleChannel = BoneAxis;

// Drives one model node with a rotation about its z, x and y axes on top of the animation.
// Channels whose limits are never set stay at angle 0 whatever their target.
struct JointAimController : BoneAngleController {
  // Binds to the owner's node ('@' first: prefix search). False when a name was given and no
  // node was found; the controller still updates, without effect on the model.
  bool Bind(CMonster* monster, const char* bone) { return Init(monster, bone); }
  // One easing step of a channel with the controller's current step time.
  void StepChannel(AngleChannel* channel) { StepBoneAxis(channel, step); }
  // Update (inherited): step time from the owner's total time, then y, x, z channels and the
  // matrix Rz * Rx * Ry.
  // The attach step of a post-step override: hands the matrix to the node again.
  void Attach();

  AngleChannel& zAngle() { return axes[2]; }
  AngleChannel& xAngle() { return axes[1]; }
  AngleChannel& yAngle() { return axes[0]; }
};

// The active camera's distance, pitch (degrees), field of view (degrees) and look-height
// addition, as the camera's timed move takes them back.
struct CameraParamSnapshot {
  float distance = 0.0f;
  float pitch = 0.0f;
  float viewAngle = 0.0f;
  float heightAdd = 0.0f;
  GameContext* context = nullptr;
  CameraGameplayState* camera = nullptr;

  // Reads the four values of the context's scene camera; without a scene they stay as they are.
  void Capture(GameContext* gameContext);
  // The same from the stored context.
  void Refresh();
};

// The aim yaw of a target seen from a point k ahead of a monster facing F, v the vector from the
// monster to its target (-pi..pi). NaN parts are logged and the computation goes on.
float HeadAimYaw(const Vec4& v, float k, float facing);
// The aim pitch: atan2(v.z - h, horizontal length of v).
float HeadAimPitch(const Vec4& v, float h);
// An angle wrapped into -pi..pi by whole turns.
float WrapBearing(float a);

// The mixin of family C: no data, no virtual operations; every operation takes its monster.
class CMonsCommon_C {
 public:
  // Work variable 46 as an integer.
  static int32_t GetHeadAimMode(CCharMgr* monster);
  // The facing family C measures with: the alternative facing while its flag is set.
  static float Facing(CCharMgr* monster);
  // Bearing of a point (x, y) from the monster, -pi..pi; 0 straight ahead.
  static float BearingOfPoint(CCharMgr* monster, float x, float y);
  // Bearing of another character's position (0 without one).
  static float BearingTo(CCharMgr* monster, CCharMgr* other);
  // 0 back, 1 left, 2 right: the first side whose way is free and has ground at its end;
  // rand() % 3 when none has.
  static int32_t ChooseFreeStepSide(CCharMgr* monster, float distance);
  // Set or clear collision flag bits of the shapes of a node and its collision descendants.
  static void SetNodeAtariFlags(CCharMgr* monster, CNode* node, uint32_t bits);
  static void ClearNodeAtariFlags(CCharMgr* monster, CNode* node, uint32_t bits);
  // The scene camera's eye lies inside the collision volume of the node or a descendant.
  // margins: null, or two vectors added to the low and high corners of box volumes.
  static bool IsCameraInNode(CNode* node, const Vec4* margins);
  // The same test for any point.
  static bool IsPointInNode(const Vec4& point, CNode* node, const Vec4* margins);
  // A battle voice line once per game (not in the wave-defence mode).
  static void PlayActVoiceOnce(int32_t id);
  // Moves a character off the map; defined with the summon controller.
  static void ParkCharacter(CCharMgr* character);

  // The first behaviour step of the family's field classes: sets the AI up on the first call
  // (answers 0), then thinks and runs the action table.
  static int32_t FieldBehave(CMonsSAI* monster);
  // The current main motion is one of the ids (steps are not attacks).
  static bool PlayingMotion(CCharMgr* monster, const int32_t* ids, int32_t count);

  // Work variables shared with the motion scripts (30-45 floats, 46-61 integers). An integer
  // read rounds a float half away from zero; a missing code reads 0.
  static int32_t WorkInt(CCharMgr* monster, int32_t code);
  static float WorkFloat(CCharMgr* monster, int32_t code);
  static void SetWorkInt(CCharMgr* monster, int32_t code, int32_t value);
  static void SetWorkFloat(CCharMgr* monster, int32_t code, float value);
};

// The family's classes the factory builds by name (this file's: B030).
void InstallFamilyC(ZMonsterClassRegistrar registrar);
