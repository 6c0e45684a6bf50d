// The lure's flight (time from distance, position at a time, step by a time), its display
// matrix, the dotted aim preview along the flight arc, and fishing mode's part of the 3D pass:
// the preview and the held catch.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
class SceneObject;
struct FishingSystem;

// One dot of the preview is two triangles; the buffer holds 32 dots.
struct FishLineVertex {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};
static_assert(sizeof(FishLineVertex) == 24, "the 3D vertex the renderer reads");
constexpr int32_t kFishLineDots = 32;
constexpr int32_t kFishLineVertices = kFishLineDots * 6;

// lureState: no lure, flying, floating in water or mud, stopped in the shallows or on ground,
// fell far below the aim, came back to the character.
enum FishLureState : int32_t {
  kLureNone, kLureFlying, kLureFloating, kLureShallows, kLureOnGround, kLureFellBelow, kLureBack
};

// What the line asks of the characters, the camera and the renderer; the defaults reach the
// running scene, a test puts fakes in their place.
struct FishingLineServices {
  // The world position of the character's upper-body node; false without one.
  bool (*upperBody)(SceneObject* character, Vec4* out) = nullptr;
  float (*cameraYaw)(FishingSystem* system) = nullptr;
  // A model node's world position; false without one.
  bool (*nodePosition)(CNode* node, Vec4* out) = nullptr;
  void (*setState)(FishingSystem* system, int32_t state, int32_t value, int32_t arg) = nullptr;
  // The vertices copied into the frame's memory and drawn as a triangle list on the texture
  // with the scene's view and camera; the renderer's refusals are logged there.
  void (*drawLine)(FishingSystem* system, int32_t texture, const FishLineVertex* vertices, int32_t count) = nullptr;
  void (*drawModel)(FishingSystem* system, CNode* model, const Vec4& colour) = nullptr;
};

FishingLineServices& GetFishingLineServices();
void ResetFishingLineServices();

// The line and lure members at the start of the system (no buffer, lure at rest).
void FishingLineReset(FishingSystem* system);

// Flight time in time units of 30 ticks for a horizontal distance, by the character's cast
// power (100 without a row, and for a power of 0 or less, which would give no time at all).
float LureFlightTime(FishingSystem* system, SceneObject* character, float distance);
// The launch from start towards target so that the lure reaches the target's height when the
// flight time is up.
void LureFlightSetUp(FishingSystem* system, SceneObject* character, const Vec4& start, const Vec4& target);
// Absolute: the lure at lureTime + dt from its start (returns half that time). Otherwise one
// semi-implicit step (returns the new height).
float LureFlightStep(FishingSystem* system, float dt, bool absolute);
// Modes 0 to 3; the translation row always becomes the lure point.
void FishingLureMatrix(FishingSystem* system, Matrix44* matrix, int32_t mode);
// Rebuilds lineBuffer from the current aim.
void FishingLinePreview(FishingSystem* system, SceneObject* character);
void FishingLineDraw(FishingSystem* system);
// The 3D pass's fishing hook, once per frame.
void FishingDraw3D(FishingSystem* system);
