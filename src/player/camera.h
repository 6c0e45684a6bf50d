// The scene camera: its per-tick update (framing, event or gameplay source), collision, the
// view finisher with its timed effects, the draw views, the event camera with its save block
// and the framing controller. The record is the GameScene's SceneCamera; every operation takes
// it first. What the camera needs of the player class, the input devices, the map queries and
// later modes goes through CameraHooks, filled with working defaults.
#pragma once
#include <cstdint>

#include "game/save_image.h"
#include "game/scene_camera.h"
#include "libmisc/maths.h"

class CArrangeBase;
class CCharMgr;
struct GameContext;

constexpr float kCameraUnset = -100000.0f;

struct CameraInputState {
  int32_t rightX, rightY;  // -128..127
  int32_t leftX, leftY;
  bool actions[4];          // camera actions 8, 9, 10, 11 held
  bool dragActive;
  float dragX, dragY, dragWidth, dragHeight;
  bool mouseMoved;          // moved this tick and not captured
  float mouseDx, mouseDy;
};

// The fishing game as the camera reads it (inactive without a fishing mode).
struct CameraFishingState {
  bool active;
  int32_t phase;
  bool catchOnLine;
  Vec4 cameraOffset;
  Vec4 lockPoint;
  float* storedPitchOffset;
};

struct CameraHooks {
  // Map queries (defaults: the chara area's MapRayTest and MapSphereTest on the scene). The ray
  // answers whether it hit; hitPos and hitNormal are filled on a hit; tilt is the hit surface's
  // tilt percent (-1 without a surface record).
  bool (*rayTest)(GameScene* scene, const Vec4* start, const Vec4* move, uint32_t mask, Vec4* hitPos,
                  Vec4* hitNormal, float* tilt) = nullptr;
  bool (*sphereTest)(GameScene* scene, const Vec4* centre, float radius, uint32_t mask, Vec4* hitPos) = nullptr;
  // The tick's input (default: the platform's pad bindings and mouse).
  void (*readInput)(GameScene* scene, CameraInputState* out) = nullptr;
  // The player class: camera height point (default: the position), climbing and its facing,
  // whether the current motion lets 0x2000 surfaces stop blocking, the ground and follow-height
  // step of a reset.
  void (*heightPoint)(CCharMgr* chr, Vec4* out) = nullptr;
  bool (*climbing)(CCharMgr* chr, float* facing) = nullptr;
  bool (*talentPassMotion)(CCharMgr* chr) = nullptr;
  void (*snapToGround)(CCharMgr* chr) = nullptr;
  void (*movementStep)(CCharMgr* chr) = nullptr;
  // The fishing game; the wave-defence mode (answers "not active" by default); a battle state.
  bool (*fishing)(GameScene* scene, CameraFishingState* out) = nullptr;
  bool (*battleActive)(GameScene* scene) = nullptr;
  // The scene's eye-hold byte.
  bool (*eyeHold)(GameScene* scene) = nullptr;
  // A model node's world position and its position track (key count, key i's frame and
  // position, the track evaluated at a time).
  bool (*nodePosition)(CNode* node, Vec4* out) = nullptr;
  int32_t (*trackKeys)(CNode* node) = nullptr;
  bool (*trackKey)(CNode* node, int32_t i, float* frame, Vec4* position) = nullptr;
  bool (*trackAt)(CNode* node, float time, Vec4* position) = nullptr;
  // A node of the current map's model by name (exact or prefix).
  CNode* (*findMapNode)(GameScene* scene, const char* name, bool prefix) = nullptr;
};

// The working defaults: the map, input and settings of this machine.
CameraHooks CameraHookDefaults();
CameraHooks& GetCameraHooks();
// Back to the defaults (tests).
void ResetCameraHooks();
// The tilt percent a slope mesh's name carries after its "SK_" tag; -1 when it carries none.
float SurfaceTiltPercent(const char* meshName);
// Installs the camera into the scene tick, the draw passes, the character hooks and the save.
void CameraInstall();
// The motion commands' zoom pulse hook (part of CameraInstall).
void CameraInstallMotionHooks();

SceneCamera* SceneCameraOf(GameScene* scene);

// ---- Controller --------------------------------------------------------------------------
void CameraInit(SceneCamera* cam, GameScene* scene);
void CameraReset(SceneCamera* cam, int32_t force);
void CameraClearTracking(SceneCamera* cam);
void CameraUpdate(SceneCamera* cam, uint32_t eventBits, int32_t force);
void CameraRecenter(SceneCamera* cam);
void CameraSaveState(SceneCamera* cam);
void CameraSnapToIdeal(SceneCamera* cam, int32_t now);
void CameraStoreLook(SceneCamera* cam);
float CameraYaw(const SceneCamera* cam);
float CameraPitch(const SceneCamera* cam);
float CameraDistance(const SceneCamera* cam);
float CameraFOV(const SceneCamera* cam);
// The preset camera's field of view while its override is on and holds its block, else the
// pose's.
float CameraPresentFov(const SceneCamera* cam);
bool CameraPresetActive(const SceneCamera* cam);
float CameraEffectiveFOV(const SceneCamera* cam);
float CameraAspect(const SceneCamera* cam);
const Vec4* CameraEyePoint(const SceneCamera* cam);
const Vec4* CameraTargetPoint(const SceneCamera* cam);
void CameraCopyEye(const SceneCamera* cam, Vec4* out);
void CameraCopyTarget(const SceneCamera* cam, Vec4* out);
uint32_t CameraRayMask(const SceneCamera* cam);
void CameraSetHeading(SceneCamera* cam, float yaw);
void CameraViewDirection(const SceneCamera* cam, Vec4* out);
void CameraPosition(const SceneCamera* cam, Vec4* out);
// The stop-flag word's event bits.
constexpr uint32_t kCameraEventBits = 0x400004u;

// ---- Gameplay ----------------------------------------------------------------------------
void CameraResetGameplay(SceneCamera* cam);
void CameraRestartGameplay(SceneCamera* cam);
// The default pose: the balance table's camera row; the map's pose from its arrangement (false
// when the map gave none); that pose applied to the gameplay values.
void CameraLoadBalancePose(SceneCamera* cam);
bool CameraMapPose(const SceneCamera* cam, float out[6]);
void CameraApplyPose(SceneCamera* cam, const float ideal[6]);
bool CameraApplyMapPose(SceneCamera* cam);
void CameraStartMove(SceneCamera* cam, float duration, int32_t ease, float distance, float fovDegrees,
                     float pitchDegrees, float heightAdd);
void CameraSetLockTarget(SceneCamera* cam, CCharMgr* object);
void CameraFollowPoints(SceneCamera* cam, int32_t reset);
void CameraGameplayStep(SceneCamera* cam, int32_t force);
// The ease of a timed move of kind at d (0..1).
float CameraMoveEase(int32_t kind, float d);
void CameraRotationInput(SceneCamera* cam, int32_t reset);
void CameraApplyRotation(SceneCamera* cam);
void CameraSlopeTilt(SceneCamera* cam);
void CameraBattlePitch(SceneCamera* cam);
void CameraRecenterBehind(SceneCamera* cam, float frames);

// ---- Collision ---------------------------------------------------------------------------
void CalcZu8IdealToObject(SceneCamera* cam);
bool CameraEyeOutOfSolid(SceneCamera* cam, int32_t force);
bool CameraEyeClearance(SceneCamera* cam);
void CameraZoomOutLimit(SceneCamera* cam);
void CameraUnderSurfaceCheck(SceneCamera* cam);
void CameraShallowSurfaceLift(SceneCamera* cam);

// ---- Finisher and effects ----------------------------------------------------------------
void CameraFinishView(SceneCamera* cam, const Vec4* eye, const Vec4* target, float fov, int32_t force);
void CameraZoomFOV(SceneCamera* cam, CArrangeBase* object, float duration, float multiplier, float height, int32_t lock,
                   float minDistance, float fadeIn, float fadeOut, float endHeight);
void CameraSetLookOffset(SceneCamera* cam, const Vec4* offset, int32_t now);
void CameraSwayStep(SceneCamera* cam, float step);
void CameraSwayParams(SceneCamera* cam, float period, float amplitude, int32_t now);
void CameraShakeParams(SceneCamera* cam, float frames, float vertical, float horizontal);

// ---- Draw views --------------------------------------------------------------------------
void CameraBuildView(SceneCamera* cam, int32_t kind, int32_t index);
void CameraBuildMinimapView(SceneCamera* cam, float angle);
void CameraBuildShadowCascades(SceneCamera* cam, const Vec4* lightDirection);
void CameraApplyView(SceneCamera* cam, int32_t index);
void CameraViewAtPoint(const SceneCamera* cam, Matrix44* out, const Vec4* point, float scale);

// ---- Event camera ------------------------------------------------------------------------
void CameraLookAtSetup(SceneCamera* cam, int32_t kind, float distance, float yaw, float pitch, float fov,
                       float duration, float roll, CNode* eyeNode, CNode* targetNode);
float CameraEventMoveStep(SceneCamera* cam);
float CameraRailTime(SceneCamera* cam, CNode* targetNode);
void CameraEventStep(SceneCamera* cam, uint32_t eventBits, int32_t force);
void CameraRefreshEventView(SceneCamera* cam);
void CameraApplyAngles(SceneCamera* cam);
void CameraSaveBlock(const SceneCamera* cam, uint8_t block[kCameraBlockBytes]);
void CameraLoadState(SceneCamera* cam, const uint8_t block[kCameraBlockBytes]);
void CameraPanStep(SceneCamera* cam, float stickX, float stickY, int32_t blocked);
bool CameraDirectionHold(SceneCamera* cam, float* x, float* y);

// ---- Framing -----------------------------------------------------------------------------
void CameraStartFraming(SceneCamera* cam, int32_t mode);
void CameraSetFramingParams(SceneCamera* cam, const FramingParams* params);
void CameraEndFraming(SceneCamera* cam);
void CameraFramingStep(SceneCamera* cam);
