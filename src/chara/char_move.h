// A character's movement through the map: body lean and ground tilt, gravity, the vertical and
// horizontal steps, the collision move with wall sliding, the ground point and drop shadow, the
// world matrix and the fade near the camera. The steps run on the worker that steps the
// character and only read the shared collision data.
#pragma once
#include <cstdint>

#include "chara/char_move_hooks.h"
#include "libmisc/maths.h"

class CCharMgr;

// ---- Lean, tilt, gravity ----
bool ApplyBodyLean(CCharMgr* c, Matrix44* m);
bool ApplyGroundTilt(CCharMgr* c, Matrix44* m);
void DecayBodyLean(CCharMgr* c, bool reset);
void UpdateGroundNormal(CCharMgr* c, bool force);
void ApplyGravity(CCharMgr* c);

// ---- Vertical ----
// The attribute mask of every map query of a moving character.
uint32_t MoveCollisionMask(CCharMgr* c);
// The vertical displacement with floors, ceilings and water (VerticalMove runs it after gravity).
void VerticalStep(CCharMgr* c);

// ---- Ground point and shadow ----
void UpdateGroundState(CCharMgr* c, bool snap);
// Fills the shadow strip; false when nothing is to be drawn.
bool BuildShadowStrip(CCharMgr* c, float alpha, ShadowVertex out[kShadowStripVertices]);
void DrawCharShadow(CCharMgr* c, const Matrix44* m, const void* camA, const void* camB, float alpha);

// ---- Collision move ----
struct MoveRequest {
  const Vec4* vectors;  // three displacements: motion push, main step, constrained and shifted part
  uint8_t allowSlide;
  uint8_t allowBump;
  uint8_t aiMember;     // a party member other than the leader that may act now
  uint32_t mask;
};
constexpr uint32_t kMoveZero = 1;
constexpr uint32_t kMoveMoved = 2;
constexpr uint32_t kMoveSlid = 10;
// One nibble per vector (bits 4i..4i+3): 1 zero, 2 moved, 10 moved after blocked attempts, 0 not moved.
uint32_t MoveWithCollision(CCharMgr* c, const MoveRequest* request, uint32_t out[4]);

// ---- Fade and matrix ----
bool StepCameraFade(CCharMgr* c);

// ---- Shared small helpers ----
// The party leader of the current scene (null without one).
CCharMgr* MoveLeader();
// Wraps an angle into [-pi, pi].
float WrapAngle(float a);
