// The one camera of a running scene: its record lives in the GameScene (zero-filled with it);
// the player area owns its behaviour (player/camera.h). Plain data only, so the scene can be
// cleared and copied as one block.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class SceneObject;
class CNode;
struct GameScene;

// An event-camera pose. With the track flag, trackTime holds a look-base height instead.
struct EventPose {
  float distance, yaw, pitch, fov, roll, nearZ, farZ, spare;
  CNode* eyeNode;
  CNode* targetNode;
  float trackTime, trackTimePlus1;
};

// The gameplay camera's timed move: field of view, distance, base pitch and the two look
// heights, from start to end.
struct CameraTimedMove {
  float elapsed;
  float duration;  // -1: apply at once
  int32_t ease;
  float start[5];
  float end[5];
};
enum CameraMoveValue : int32_t { kMoveFov, kMoveDistance, kMovePitch, kMoveLookMax, kMoveLookMin };

// The gameplay camera (angles in degrees where marked).
struct CameraGameplayState {
  SceneObject* lockTarget;
  SceneObject* followed;
  // Collision memory: remembered eye and follow point, remembered collided eye and follow point.
  Vec4 memEye, memFollow, memColEye, memColFollow;
  float zoomOutDelay;  // below 0: start afresh
  Vec4 followPoint, pivot, idealEye;
  Vec4 colFollow, colPivot, colEye;
  Vec4 prevColFollow, prevColPivot, prevColEye;
  Vec4 smEye, smLook, smTarget;
  Vec4 followSource, heightPoint;
  Vec4 prevSmEye, prevSmLook, prevSmTarget, prevFollowSource;
  Vec4 lockPoint, prevLockPoint;
  float distance, yaw, pitch, fov;  // yaw, pitch, fov in degrees
  float lookHeightMax, lookHeightMin, lookHeight;
  float yawInput, pitchInput;
  float yawSpeed, pitchSpeed;
  float smPitch, smYaw;
  float pitchStep, yawStep;
  float basePitch, slopeTilt, pitchMin, pitchMax;  // slope tilt in radians
  float followExtra;  // the follow parameters' eighth value: kept for the map's pose, not read
  float recenterTimer, snapBlend, recenterYaw;
  float followMovement, autoTurn, battlePitch, battleHold;
  uint8_t lockReset;
  CameraTimedMove move;
  uint8_t mouseRotation;
};

// The framing controller's parameter record, field by field (144 bytes as callers pass it).
struct FramingParams {
  float distance, fov, pitch, height;
  float yaw, maxDistanceScale;
  int32_t yawFromPoints, screenFit;
  int32_t blendFrames, drift, heightBand;
  float bandPitchNear, bandPitchFar;
  Vec4 bandA, bandB;
  float bandScaleNear, bandScaleFar;
  int32_t yawRange;
  float yawMin, yawMax, yawBlendDistance, yawBlendExponent;
  int32_t heightClamp;
  float zMin, zMax;
  const Vec4* secondPoint;
  float distanceScale;
};

struct FramingRecord {
  Vec4 lastEye, lastTarget;
  float blendFov, blendScale;
  int32_t framesLeft, framesTotal;
  int32_t started;
  Vec4 drift;
};

// The scene's shadow record: the cascade the shadow-map pass draws now.
struct SceneShadowRecord {
  Matrix44 lightViewProj, lightProjection, texture;
  Vec4 lightEye;
  int32_t words[2];
  uint8_t active;      // set: kinds 2 and 3 take lightView as their view
  Matrix44 lightView;
};

struct SceneCamera {
  Matrix44 projection, farProjection, view, viewProjection;
  Matrix44 minimapProjection, minimapView;
  Vec4 eye, target;
  // Event camera work.
  Vec4 lookBase;  // x -100000 while unset
  Vec4 panOffset;
  float panSpeed[2];
  Vec4 lookOffset, lookOffsetWanted;
  Vec4 savedLookBase;
  Vec4 viewVector, viewDirection;
  Vec4 depthPoint;
  Vec4 minimapEye, minimapTarget;
  Vec4 nearFocus;
  // Shadow cascades.
  Matrix44 lightViewProj[2], lightProjection[2], shadowTexture[2];
  Vec4 lightEye[2];
  Vec4 finishedTarget, finishedEye, prevFinishedTarget, prevFinishedEye;
  // Event pose and its timed move.
  EventPose pose, moveStart, moveEnd;
  float moveElapsed, moveDuration;
  int32_t moveKind;
  uint8_t trackFlag;
  // Zoom and field-of-view factors.
  float zoomWobble, wobbleSpeed, fovDamping, fovDampingControl, aspect;
  float zoomDivisor, zoomDivisorWanted, fovMulWanted, fovMul;
  float eyeLift, eyeLiftWanted;
  int32_t eyeLiftEnable;
  float yawOffset, yawOffsetWanted;
  float defaultNear, defaultFar;
  // Shadow settings.
  float splitDistance, cascadeFar;
  int32_t cascadeWords[4];
  float cascadeRange[2][2];
  float splitDepth[2];
  float lightBackOff, shadowNear, shadowFar;
  // Followed point and character of the event camera.
  const Vec4* followedPoint;
  SceneObject* followedChr;
  Vec4 leaderPoint;  // the followed leader's camera height point, refreshed each update
  // Stored look.
  Vec4 storedTarget;
  float storedYaw, storedDistance, storedPitch, storedFov;
  int32_t eventMode;  // 0 free, 2 node-follow, 3 rail, 5 keep-follow
  // Shake.
  float shakeTime, shakeV, shakeH, shakeTargetV, shakeTargetH, shakeValueV, shakeValueH;
  GameScene* scene;
  // Focus pulse.
  Vec4 focusTarget;
  SceneObject* focusObject;
  float focusElapsed, focusTotal, focusFadeIn, focusFadeOut;
  float focusMul, focusMulWanted, focusHeightWanted, focusHeight, focusEndHeight, focusMinDistance;
  int32_t focusLock;
  // Framing.
  int32_t framingMode;
  FramingParams framing;
  FramingRecord* framingRecord;
  int8_t controlModeOverride;  // the camera's mode byte: 0, 1, 2 the control mode; other values computed
  // The two camera settings the controller blends between (the second is active while a blend
  // runs: a count above 0 and the position past its start); their flags decide the control mode.
  uint32_t settingFlags[2];
  uint8_t settingUsed[2];
  int32_t blendCount;
  float blendPosition, blendStart;
  uint8_t belowSurface;
  // Direction hold.
  float holdStick[2], holdDirection[2];
  int32_t holdFrames;
  float minimapZoom;
  // Sway.
  uint8_t swayActive;
  float swayPhase, swayValue, swayPeriod, swayPeriodWanted, swayAmplitude, swayAmplitudeWanted;
  CameraGameplayState play;
  SceneShadowRecord shadow;
  // Preset camera: while the override is on and holds its block, its field of view is the
  // camera's present one.
  int32_t presetOverride;
  uint8_t presetHasData;
  uint8_t presetFade;
  float presetFov;
  // Set once a missing balance row has been reported.
  uint8_t reportedDivisor, reportedShake, reportedSweep;
};
