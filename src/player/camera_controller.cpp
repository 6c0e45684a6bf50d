#include <cmath>

#include "chara/chara_area.h"
#include "field/field_map.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "platform/settings.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "player/camera_internal.h"

using namespace camdetail;

namespace {

constexpr float kInitPitch = 0.4049f;
constexpr float kInitFov = 0.6981f;

void ClipDefaults(SceneCamera* cam) {
  const GameScene* s = cam->scene;
  cam->defaultNear = s && s->camera.nearZ > 0.0f ? s->camera.nearZ : 0.1f;
  cam->defaultFar = s && s->camera.farZ > 0.0f ? s->camera.farZ : 600.0f;
}



}  // namespace

namespace camdetail {

void HeightPoint(CCharMgr* chr, Vec4* out) {
  const CameraHooks& h = GetCameraHooks();
  if (h.heightPoint)
    h.heightPoint(chr, out);
  else
    *out = *chr->GetPos();
  out->w = 0.0f;
}

bool Climbing(CCharMgr* chr, float* facing) {
  const CameraHooks& h = GetCameraHooks();
  float f = chr ? chr->GetYaw() : 0.0f;
  const bool climbing = chr && h.climbing && h.climbing(chr, &f);
  if (facing) *facing = f;
  return climbing;
}

bool Fishing(const SceneCamera* cam, CameraFishingState* out) {
  *out = CameraFishingState{};
  const CameraHooks& h = GetCameraHooks();
  return h.fishing && h.fishing(cam->scene, out) && out->active;
}

bool FishingFrames(const SceneCamera* cam, CameraFishingState* out) {
  return Fishing(cam, out) && out->phase >= 1 && out->phase <= 5;
}

bool CrossFadeRunning() {
  const RenderContext* kernel = GetRenderContext();
  return kernel && kernel->frame.crossFadeRemaining > 0.0f;
}

float SettingsAspect() {
  const Settings& s = GetSettings();
  const float a = s.height ? static_cast<float>(s.width) / static_cast<float>(s.height) : 16.0f / 9.0f;
  return a > 0.0f && std::isfinite(a) ? a : 16.0f / 9.0f;
}

float SettingsFovMultiplier() {
  const float m = GetSettings().fovMultiplier;
  return std::isfinite(m) && m > 0.0f ? m : 1.0f;
}

void UpdateViewVector(SceneCamera* cam) {
  const Vec4 v = Sub(cam->finishedTarget, cam->finishedEye);
  const float l = Len(v);
  cam->viewVector = v;
  // Coinciding eye and target keep the last direction.
  if (l >= 1e-6f && std::isfinite(l)) cam->viewDirection = Mul(v, 1.0f / l);
}

void PublishView(SceneCamera* cam) {
  GameScene* s = cam->scene;
  if (!s) return;
  s->cameraEye[0] = cam->finishedEye.x;
  s->cameraEye[1] = cam->finishedEye.y;
  s->cameraEye[2] = cam->finishedEye.z;
  if (FieldScene* f = SceneField(s)) {
    f->camera.view = cam->view;
    f->camera.position = cam->finishedEye;
    f->camera.viewDirection = cam->viewDirection;
    f->camera.nearClip = cam->pose.nearZ;
    f->camera.farClip = cam->pose.farZ;
    f->camera.inWater = cam->belowSurface;
  }
  CharMoveHooks& m = GetCharaArea().moveHooks;
  m.cameraYaw = CameraYaw(cam);
  m.cameraEye = cam->finishedEye;
}

void FollowLeader(SceneCamera* cam) {
  CCharMgr* leader = Leader(cam);
  if (!leader) return;
  leader->m_onGround = 1;
  const CameraHooks& h = GetCameraHooks();
  if (h.snapToGround) h.snapToGround(leader);
  if (cam->eventMode != 5) {
    cam->followedChr = leader;
    HeightPoint(leader, &cam->leaderPoint);
    cam->followedPoint = &cam->leaderPoint;
  }
  if (leader != cam->play.followed) cam->play.snapBlend = 10.0f;
  cam->play.followed = leader;
}

void WarmUp(SceneCamera* cam) {
  CameraUpdate(cam, 0, 1);
  cam->eyeLift = cam->eyeLiftWanted;
  cam->yawOffset = cam->yawOffsetWanted;
  cam->fovMul = cam->fovMulWanted;
  cam->zoomDivisor = cam->zoomDivisorWanted;
  if (CCharMgr* leader = Leader(cam)) {
    const CameraHooks& h = GetCameraHooks();
    if (h.movementStep) h.movementStep(leader);
    if (h.snapToGround) h.snapToGround(leader);
  }
  FollowLeader(cam);
}

}  // namespace camdetail

SceneCamera* SceneCameraOf(GameScene* scene) { return scene ? &scene->sceneCamera : nullptr; }

void CameraInit(SceneCamera* cam, GameScene* scene) {
  *cam = SceneCamera{};
  cam->scene = scene;
  CameraResetGameplay(cam);
  cam->controlModeOverride = -1;
  MatrixIdentity(&cam->projection);
  MatrixIdentity(&cam->farProjection);
  MatrixIdentity(&cam->view);
  MatrixIdentity(&cam->viewProjection);
  MatrixIdentity(&cam->minimapProjection);
  MatrixIdentity(&cam->minimapView);
  cam->fovDamping = 1.0f;
  cam->zoomDivisor = cam->zoomDivisorWanted = 1.0f;
  cam->fovMul = cam->fovMulWanted = 1.0f;
  cam->minimapZoom = 1.0f;
  cam->focusMul = 1.0f;
  cam->lookBase.x = kCameraUnset;
  cam->target.x = kCameraUnset;
  cam->pose.distance = 14.0f;
  cam->pose.pitch = kInitPitch;
  cam->pose.fov = kInitFov;
  ClipDefaults(cam);
  cam->pose.nearZ = cam->defaultNear;
  cam->pose.farZ = cam->defaultFar;
  cam->aspect = SettingsAspect();
  cam->splitDistance = 24.0f;
  cam->cascadeFar = 96.0f;
  cam->lightBackOff = 150.0f;
  cam->shadowNear = 10.0f;
  cam->shadowFar = 300.0f;
  cam->eyeLiftEnable = 1;
  cam->swayPeriod = cam->swayPeriodWanted = 30.0f;
  cam->viewDirection = V(0, 1, 0);
  CameraUpdate(cam, 0, 0);
}

void CameraReset(SceneCamera* cam, int32_t force) {
  GameContext* context = Ctx(cam);
  const uint32_t bits = context ? context->sceneState & kCameraEventBits : 0u;
  if (bits) {
    CameraRecenter(cam);
    context->sceneState &= ~kCameraEventBits;
  }
  CameraClearTracking(cam);
  FollowLeader(cam);
  if (force == 0 && cam->followedPoint) {
    Vec4 p = *cam->followedPoint;
    p.z = p.z < -1000.0f ? cam->lookBase.z : p.z + 1.0f;
    cam->lookBase = cam->target = cam->finishedTarget = p;
  }
  cam->panOffset = Vec4{};
  cam->panSpeed[0] = cam->panSpeed[1] = 0.0f;
  CameraClearTracking(cam);
  if (force == 0) {
    if (cam->pose.eyeNode && cam->pose.targetNode)
      CameraLookAtSetup(cam, 0, -1.0f, -10001.0f, -10001.0f, -1.0f, 0.0f, cam->pose.roll, cam->pose.eyeNode,
                        cam->pose.targetNode);
    WarmUp(cam);
    WarmUp(cam);
    for (int32_t i = 0; i < 5; ++i) CameraUpdate(cam, 0, 1);
  }
  if (context) context->sceneState |= bits;
}

void CameraClearTracking(SceneCamera* cam) {
  cam->controlModeOverride = -1;
  CameraEndFraming(cam);
  if (cam->followedPoint) {
    cam->lookBase = *cam->followedPoint;
    cam->target = *cam->followedPoint;
  }
  cam->panOffset = Vec4{};
  cam->panSpeed[0] = cam->panSpeed[1] = 0.0f;
  CameraRestartGameplay(cam);
}

void CameraUpdate(SceneCamera* cam, uint32_t eventBits, int32_t force) {
  if (cam->followedPoint == &cam->leaderPoint && cam->followedChr)
    HeightPoint(ChrOf(cam->followedChr), &cam->leaderPoint);
  cam->prevFinishedTarget = cam->finishedTarget;
  cam->prevFinishedEye = cam->finishedEye;
  CameraFishingState fish;
  const float c = EventBitsSet(cam) || Fishing(cam, &fish) ? 0.0f : cam->fovDampingControl;
  const float w = 1.0f - 0.5f * c;
  cam->fovDamping += (w - cam->fovDamping) * 0.25f;
  if (std::fabs(w - cam->fovDamping) < 0.001f) cam->fovDamping = w;
  if (cam->holdFrames > 0) cam->holdFrames -= 1;
  if (cam->framingMode >= 1) {
    CameraFramingStep(cam);
    CameraBuildView(cam, 0, 0);
  } else if (!EventBitsSet(cam)) {
    CameraGameplayStep(cam, force);
  } else {
    CameraEventStep(cam, eventBits, force);
    cam->nearFocus = cam->finishedTarget;
  }
  PublishView(cam);
}

void CameraRecenter(SceneCamera* cam) {
  cam->play.mouseRotation = 0;
  cam->play.battlePitch = 0.0f;
  cam->play.battleHold = 150.0f;
  const uint32_t bits = StopWord(cam) & kCameraEventBits;
  CameraUpdate(cam, bits, 1);
  cam->target = cam->lookBase;
  CameraSaveState(cam);
  CameraSnapToIdeal(cam, 0);
  CameraUpdate(cam, bits, 1);
}

void CameraSaveState(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  p.idealEye = p.smEye = p.prevSmEye = p.colEye = p.prevColEye = cam->eye;
  p.smLook = p.prevSmLook = p.smTarget = p.prevSmTarget = cam->target;
  p.pitch = p.smPitch = cam->pose.pitch * kRad;
  p.yaw = p.smYaw = cam->pose.yaw * kRad;
  p.fov = cam->pose.fov * kRad;
  cam->viewVector = Sub(cam->target, cam->eye);
  const float l = Len(cam->viewVector);
  if (l >= 1e-6f && std::isfinite(l)) cam->viewDirection = Mul(cam->viewVector, 1.0f / l);
}

void CameraSnapToIdeal(SceneCamera* cam, int32_t now) {
  CameraGameplayState& p = cam->play;
  if (now == 0 && p.snapBlend > 0.0f) {
    const float t = 1.0f - 0.1f * p.snapBlend;
    cam->eye = Mix(cam->eye, p.smEye, t);
    cam->target = Mix(cam->target, p.smTarget, t);
  } else {
    cam->eye = p.smEye;
    cam->target = p.smTarget;
  }
  if (now) p.snapBlend = 0.0f;
  cam->pose.distance = Len(Sub(cam->eye, cam->target));
  cam->pose.yaw = YawOf(cam->eye, cam->target);
  cam->pose.pitch = PitchOf(cam->eye, cam->target);
  cam->pose.fov = p.fov * kDeg;
  cam->lookBase = cam->target;
}

void CameraStoreLook(SceneCamera* cam) {
  cam->storedTarget = cam->finishedTarget;
  cam->storedYaw = CameraYaw(cam);
  cam->storedDistance = CameraDistance(cam);
  cam->storedPitch = CameraPitch(cam);
  cam->storedFov = CameraPresetActive(cam) ? cam->presetFov : CameraFOV(cam);
}

static bool Framing(const SceneCamera* cam) { return cam->framingMode != 0 && cam->framingRecord; }

float CameraYaw(const SceneCamera* cam) {
  if (Framing(cam)) return YawOf(cam->eye, cam->target);
  return cam->pose.yaw - cam->yawOffset;
}

float CameraPitch(const SceneCamera* cam) {
  if (Framing(cam)) return PitchOf(cam->eye, cam->target);
  return cam->pose.pitch;
}

float CameraDistance(const SceneCamera* cam) {
  if (Framing(cam)) return Len(Sub(cam->target, cam->eye));
  return cam->pose.distance;
}

float CameraFOV(const SceneCamera* cam) { return Framing(cam) ? cam->framing.fov : cam->pose.fov; }
bool CameraPresetActive(const SceneCamera* cam) { return cam->presetOverride != 0 && cam->presetHasData; }
float CameraPresentFov(const SceneCamera* cam) { return CameraPresetActive(cam) ? cam->presetFov : cam->pose.fov; }

float CameraEffectiveFOV(const SceneCamera* cam) {
  if (Framing(cam)) return cam->framing.fov * cam->fovMul * cam->focusMul;
  return (cam->fovMul * cam->pose.fov * cam->focusMul + cam->zoomWobble) * cam->fovDamping;
}

float CameraAspect(const SceneCamera* cam) { return cam->aspect; }
const Vec4* CameraEyePoint(const SceneCamera* cam) { return &cam->finishedEye; }
const Vec4* CameraTargetPoint(const SceneCamera* cam) { return &cam->finishedTarget; }
void CameraCopyEye(const SceneCamera* cam, Vec4* out) { *out = cam->finishedEye; }
void CameraCopyTarget(const SceneCamera* cam, Vec4* out) { *out = cam->finishedTarget; }

uint32_t CameraRayMask(const SceneCamera* cam) {
  CCharMgr* leader = Leader(cam);
  const CameraHooks& h = GetCameraHooks();
  if (leader && leader->IsPlayerClass() && h.talentPassMotion && h.talentPassMotion(leader)) return 0x1000u;
  return 0x3000u;
}

void CameraSetHeading(SceneCamera* cam, float yaw) {
  cam->pose.yaw = Fold(yaw);
  cam->play.yaw = cam->play.smYaw = FoldDeg(cam->pose.yaw * kRad);
}

void CameraViewDirection(const SceneCamera* cam, Vec4* out) { *out = cam->viewDirection; }
void CameraPosition(const SceneCamera* cam, Vec4* out) { *out = cam->finishedEye; }
