#include <cmath>

#include "libmisc/errorlog.h"
#include "game/side_modes.h"
#include "player/camera_internal.h"

using namespace camdetail;

namespace {

float SineTable(int32_t index) {
  const int32_t i = ((index % 512) + 512) % 512;
  return std::sin(kTwoPi * static_cast<float>(i) / 512.0f);
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

CameraInputState ReadInput(SceneCamera* cam) {
  CameraInputState in{};
  const CameraHooks& h = GetCameraHooks();
  if (h.readInput) h.readInput(cam->scene, &in);
  return in;
}

void IdealEye(SceneCamera* cam, bool battle) {
  CameraGameplayState& p = cam->play;
  const float pr = p.smPitch * kDeg + p.slopeTilt + (battle ? p.battlePitch : 0.0f);
  const float y = p.smYaw * kDeg;
  p.idealEye = Add(p.pivot, AngleOffset(p.distance, y, pr));
  p.idealEye.w = p.pivot.w;
}

void Points(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  p.followPoint = p.followSource;
  p.followPoint.z += p.lookHeight;
  p.pivot = p.heightPoint;
  p.pivot.z += p.lookHeight;
}

void FollowMovement(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  p.followMovement = std::fmin(1.5f * Len2(Sub(p.followSource, p.prevFollowSource)), 1.0f);
}

// The lock-on turn speed factors of an offset d toward the lock point (and the distance weight E).
void LockTurn(SceneCamera* cam, const Vec4& toLock, float* n, float* maximum) {
  const float o40 = Option(cam, 40);
  float l = o40 * o40 * 0.0018750001f;
  const float m = static_cast<float>(Option(cam, 26) + 2);
  l += (1.0f - l) * 0.006f * m * m * m;
  float nn = l * 1.15f + 0.05f;
  const float r = std::sqrt(toLock.x * toLock.x + toLock.y * toLock.y + toLock.z * toLock.z * 0.0625f);
  const float e = Clamp((r - 3.0f) * 0.05882353f, 0.0f, 1.0f);
  nn = std::fmin(nn + (l * 1.1f + 0.9f - nn) * e * e, 1.0f);
  *n = nn;
  *maximum = l * nn * 124.99991f + 9.999832f;
}

// The lock point's height over the pivot with a dead band of the look height.
float BandHeight(const CameraGameplayState& p) {
  float g = p.lockPoint.z - p.pivot.z;
  const float band = std::fabs(p.lookHeight);
  if (std::fabs(g) <= band)
    g = 0.0f;
  else
    g -= g > 0.0f ? band : -band;
  return g;
}

void DefaultMode(SceneCamera* cam, const CameraInputState& in) {
  CameraGameplayState& p = cam->play;
  const float fs = FrameStep(cam);
  const float ss = SmoothStep(cam);
  CCharMgr* f = ChrOf(p.followed);
  CCharMgr* leader = Leader(cam);
  float facing = 0.0f;
  const bool climbing = leader && Climbing(leader, &facing);
  bool trigger = false;
  if (f) {
    if (climbing && p.yawInput == 0.0f && p.pitchInput == 0.0f && p.yawStep == 0.0f && p.pitchStep == 0.0f &&
        (leader->m_flags & kCharFlagMapSolid)) {
      const Vec4 d = Sub(p.followSource, p.prevFollowSource);
      trigger = in.leftX != 0 || std::fabs(static_cast<float>(in.leftY)) / 128.0f > 0.1f || in.actions[2] ||
                in.actions[3] || std::fabs(d.x) > 0.01f || std::fabs(d.y) > 0.01f || std::fabs(d.z) > 0.01f;
    }
  } else {
    p.recenterTimer = 0.0f;
  }
  if (p.recenterTimer > 0.0f || trigger) {
    p.snapBlend = 0.0f;
    const bool timed = p.recenterTimer > 0.0f;
    float wanted = p.recenterYaw;
    if (!timed && f) wanted = kPi - (climbing ? facing : f->GetYaw());
    p.recenterTimer = std::fmax(p.recenterTimer - fs, 0.0f);
    const float c = p.recenterTimer > 0.0f ? 1.0f - p.recenterTimer * 0.2f : (timed ? 1.0f : 0.1f);
    if (c > 0.0f) {
      p.zoomOutDelay = -1.0f;
      p.yaw = FoldDeg(p.yaw + FoldDeg(wanted * kRad - p.yaw) * c);
      p.pitch += FoldDeg(p.basePitch + p.slopeTilt * kRad - p.pitch) * c;
    }
  }
  CameraApplyRotation(cam);
  FollowMovement(cam);
  // Auto-turn weight.
  const float s = std::fabs(static_cast<float>(in.leftX)) / 128.0f;
  const int32_t o26 = Option(cam, 26);
  float e = 0.95f;
  if (p.autoTurn <= s) {
    const float r = Balance(cam, BalanceRowId::CAMERA_PARALLEL_TIMEMUL, 0);
    switch (o26) {
      case -2: e = 0.0f; break;
      case -1: e = r; break;
      case 1: e = (r - 1.0f) * 0.75f + 1.0f; break;
      case 2: e = 1.0f; break;
      default: e = (r - 1.0f) * 0.95f + 1.0f; break;
    }
  }
  const float k = std::pow(e, 1.0f / std::fmax(ss, 0.1f));
  if (k == 0.0f || !std::isfinite(k)) {
    p.autoTurn = 0.0f;
  } else {
    for (float left = fs; left > 0.0f; left -= 1.0f)
      p.autoTurn += ((climbing ? 0.0f : s) - p.autoTurn) * k * std::fmin(left, 1.0f);
  }
  // Pitch return.
  if (p.followMovement > 0.0f) {
    const int32_t o27 = Option(cam, 27);
    const float scale = o27 == -2 ? 0.0f : o27 == -1 ? 0.25f : o27 == 1 ? 2.0f : o27 == 2 ? 6.0f : 1.0f;
    const float l = p.followMovement * 0.165f * scale;
    p.pitch += (p.basePitch - p.pitch) * std::fmin(std::fmax(ss, 0.1f) * l, 1.0f);
  }
  // Auto-turn behind a running character.
  float o = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 8);
  if (o26 == -2)
    o = 0.95f;
  else if (o26 == -1)
    o = 0.95f + (o - 0.95f) * 0.75f;
  const Vec4 mv = Sub(p.followSource, p.prevFollowSource);
  if (p.autoTurn > 0.0f && !climbing && o < 1.0f && std::fabs(mv.x) + std::fabs(mv.y) > 0.001f) {
    const float heading = std::atan2(mv.x, mv.y);
    const float b = FoldDeg(-heading * kRad - p.yaw);
    const float c = b > 90.0f ? 180.0f - b : (b < -90.0f ? -180.0f - b : b);
    const float d = std::pow(std::fmin(p.autoTurn, 0.95f), 8.0f) * (1.0f - o) * ss * 0.150734f;
    p.yaw = FoldDeg(p.yaw + std::fmin(d, 1.0f) * c);
  }
  Points(cam);
  p.smPitch += FoldDeg(p.pitch - p.smPitch) * 0.95f;
  p.smYaw += FoldDeg(p.yaw - p.smYaw) * 0.95f;
  IdealEye(cam, true);
}

void LockOnMode(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  p.recenterTimer = 0.0f;
  CameraApplyRotation(cam);
  FollowMovement(cam);
  Points(cam);
  const float g = BandHeight(p);
  const Vec4 toLock = Sub(p.lockPoint, p.pivot);
  const float h = Len2(toLock);
  const float o = std::sqrt(p.yawInput * p.yawInput + p.pitchInput * p.pitchInput);
  const float t = Fold(-0.5f * std::atan2(g, h));
  const float wanted = Clamp((t - p.slopeTilt) * kRad + p.basePitch, p.basePitch - 20.0f, p.basePitch + 20.0f);
  p.pitch += (wanted - p.pitch) * (o > 0.01f ? 1.0f - std::fmin(o, 0.9f) : 1.0f);
  const float d = FoldDeg(-std::atan2(toLock.x, toLock.y) * kRad - p.yaw);
  float n = 0.0f, maximum = 0.0f;
  LockTurn(cam, Sub(p.pivot, p.lockPoint), &n, &maximum);
  const float dd = o >= 0.001f ? d * n * (1.0f - std::fmin(o, 0.85f)) : d * n;
  const float step = Clamp(dd, -maximum, maximum) * FrameStep(cam);
  p.yaw = FoldDeg(p.yaw + Clamp(step, -std::fabs(d), std::fabs(d)));
  p.smPitch += FoldDeg(p.pitch - p.smPitch) * 0.05f;
  p.smYaw += FoldDeg(p.yaw - p.smYaw) * 0.75f;
  IdealEye(cam, true);
}

void FishingMode(SceneCamera* cam, const CameraFishingState& fish) {
  CameraGameplayState& p = cam->play;
  const float keepPitch = p.pitch, keepYaw = p.yaw;
  CameraApplyRotation(cam);
  p.pitch = keepPitch;
  p.yaw = keepYaw;
  FollowMovement(cam);
  Points(cam);
  const float f = BandHeight(p);
  const Vec4 toLock = Sub(p.lockPoint, p.pivot);
  const float l = -std::atan2(f, Len2(toLock));
  const float offset = Fold(Clamp(l * l * 1.44f, 0.5f, 1.0f) * l);
  float wanted = (offset - p.slopeTilt) * kRad + p.basePitch;
  float* stored = fish.storedPitchOffset;
  if (fish.phase == 2 && fish.catchOnLine && stored) {
    *stored += p.pitchStep;
    wanted += *stored;
  }
  const float low = std::fmax(p.pitchMin, std::fmin(p.pitchMax, p.basePitch - 20.0f));
  const float high = p.pitchMin > p.basePitch + 40.0f ? p.pitchMin : std::fmin(p.pitchMax, p.basePitch + 40.0f);
  const float clamped = Clamp(wanted, low, high);
  if (stored && clamped != wanted) *stored -= wanted - clamped;
  p.pitch = clamped;
  const float d = FoldDeg(-std::atan2(toLock.x, toLock.y) * kRad - p.yaw);
  float n = 0.0f, maximum = 0.0f;
  LockTurn(cam, Sub(p.pivot, p.lockPoint), &n, &maximum);
  p.yaw = FoldDeg(p.yaw + Clamp(d * n, -maximum, maximum));
  p.smYaw += FoldDeg(p.yaw - p.smYaw) * 0.75f;
  p.smPitch += FoldDeg(p.pitch - p.smPitch) * (fish.catchOnLine ? 0.5f : 0.05f);
  IdealEye(cam, false);
}

// Keeps the collided eye above the ground by half the pivot's height over it (at least 1).
void GroundClearance(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  const uint32_t mask = CameraRayMask(cam);
  const float h = std::fmax((p.colPivot.z - p.colEye.z) * 0.5f, 1.0f);
  Vec4 hit{}, n{};
  if (!Ray(cam, p.colEye, V(0, 0, -h), mask, &hit, &n)) return;
  const float missing = h - (p.colEye.z - hit.z);
  if (!(missing > 0.001f)) return;
  float lift = missing;
  Vec4 up{}, un{};
  if (Ray(cam, p.colEye, V(0, 0, missing + 1.0f), mask, &up, &un) && un.z < 0.0f) {
    const float room = up.z - p.colEye.z;
    lift = std::fmin(((room - 1.0f) + missing) * 0.5f, room - 0.5f);
  }
  p.colEye.z += lift;
}

}  // namespace

float CameraMoveEase(int32_t kind, float d) {
  float e = d;
  switch (kind) {
    case 1: e = (SineTable(RoundAddHalfTrunc((d - 0.5f) * 256.0f)) + 1.0f) * 0.5f; break;
    case 2: e = SineTable(RoundAddHalfTrunc(d * 128.0f + 384.0f)) + 1.0f; break;
    case 3: e = SineTable(RoundAddHalfTrunc(d * 128.0f)); break;
    default: return d;
  }
  return Clamp(e, 0.0f, 1.0f);
}

void CameraResetGameplay(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  p = CameraGameplayState{};
  p.zoomOutDelay = -1.0f;
  CameraLoadBalancePose(cam);
  CameraApplyMapPose(cam);
  p.yawSpeed = p.pitchSpeed = 3.0f;
  p.lockReset = 1;
}

void CameraRestartGameplay(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  p.smPitch = p.basePitch;
  p.pitch = p.basePitch;
  p.lockTarget = nullptr;
  p.pitchStep = 0.0f;
  p.lockReset = 1;
  p.yawInput = p.pitchInput = 0.0f;
  p.recenterYaw = 0.0f;
  p.slopeTilt = 0.0f;
  p.mouseRotation = 0;
  p.zoomOutDelay = -1.0f;
  CameraRotationInput(cam, 1);
  CameraFollowPoints(cam, 1);
  const float div = p.pitchMax - p.pitchMin;
  const float wanted = div > 0.0f ? p.lookHeightMax + (p.lookHeightMin - p.lookHeightMax) *
                                                          (1.0f - (p.smPitch - p.pitchMin) / div)
                                  : p.lookHeightMax;
  p.lookHeight = wanted;
  Points(cam);
  const bool eyeSet = cam->target.x != kCameraUnset && Len(Sub(cam->eye, cam->target)) > 1e-6f;
  p.yaw = p.smYaw = eyeSet ? FoldDeg(YawOf(cam->eye, cam->target) * kRad) : p.yaw;
  IdealEye(cam, false);
  p.smEye = p.prevSmEye = p.colEye = p.prevColEye = p.idealEye;
  p.smLook = p.prevSmLook = p.colFollow = p.prevColFollow = p.followPoint;
  p.smTarget = p.prevSmTarget = p.colPivot = p.prevColPivot = p.pivot;
}

void CameraStartMove(SceneCamera* cam, float duration, int32_t ease, float distance, float fovDegrees,
                     float pitchDegrees, float heightAdd) {
  CameraGameplayState& p = cam->play;
  CameraTimedMove& m = p.move;
  m.start[kMoveFov] = p.fov;
  m.start[kMovePitch] = p.basePitch;
  m.start[kMoveDistance] = p.distance;
  m.start[kMoveLookMax] = p.lookHeightMax;
  m.start[kMoveLookMin] = p.lookHeightMin;
  m.end[kMoveDistance] = distance;
  m.end[kMoveFov] = fovDegrees;
  m.end[kMovePitch] = pitchDegrees;
  m.end[kMoveLookMax] = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 3) + heightAdd;
  m.end[kMoveLookMin] = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 4) + heightAdd;
  m.elapsed = 0.0f;
  m.ease = ease;
  m.duration = duration;
  if (!(duration > 0.0f)) {
    m.duration = -1.0f;
    p.zoomOutDelay = -1.0f;
  }
}

void CameraSetLockTarget(SceneCamera* cam, CCharMgr* object) {
  CameraGameplayState& p = cam->play;
  if (object == p.lockTarget) return;
  p.snapBlend = 10.0f;
  if (object) object->GetAimPoint(&p.lockPoint);
  p.lockTarget = object;
}

void CameraFollowPoints(SceneCamera* cam, int32_t reset) {
  CameraGameplayState& p = cam->play;
  p.prevFollowSource = p.followSource;
  p.prevLockPoint = p.lockPoint;
  CameraFishingState fish;
  const bool fishing = FishingFrames(cam, &fish);
  auto read = [&]() {
    if (!p.followed) return;
    p.followSource = *ChrOf(p.followed)->GetPos();
    HeightPoint(ChrOf(p.followed), &p.heightPoint);
    if (Fishing(cam, &fish)) {
      p.followSource = Add(p.followSource, fish.cameraOffset);
      p.heightPoint = Add(p.heightPoint, fish.cameraOffset);
    }
    p.followSource.w = 0.0f;
    p.heightPoint.w = 0.0f;
  };
  read();
  if (fishing) {
    if (p.lockReset) {
      p.lockPoint = p.prevLockPoint = fish.lockPoint;
      p.lockReset = 0;
    } else {
      p.lockPoint = Mix(p.prevLockPoint, fish.lockPoint, 0.45f);
    }
  } else if (p.lockTarget) {
    CCharMgr* locked = ChrOf(p.lockTarget);
    CCharMgr* owner = locked->m_owner ? locked->m_owner : locked;
    if (!(owner->m_flags2 & kCharFlag2FineWallSlide)) {
      Vec4 aim{};
      locked->GetAimPoint(&aim);
      p.lockPoint = Mix(p.lockPoint, aim, 0.2f);
    }
    if (p.lockReset) {
      p.prevLockPoint = p.lockPoint;
      p.lockReset = 0;
    } else {
      p.lockPoint = Mix(p.prevLockPoint, p.lockPoint, 0.45f);
    }
  } else {
    p.lockReset = 1;
  }
  if (reset) {
    read();
    p.prevFollowSource = p.followSource;
    p.prevLockPoint = p.lockPoint;
  }
}

void CameraGameplayStep(SceneCamera* cam, int32_t force) {
  CameraGameplayState& p = cam->play;
  const float fs = FrameStep(cam);
  // 1. Timed move.
  if (p.move.duration != 0.0f) {
    CameraTimedMove& m = p.move;
    m.elapsed += fs;
    float d;
    if (m.duration <= m.elapsed) {
      d = 1.0f;
      m.elapsed = m.duration = 0.0f;
    } else {
      d = m.elapsed / m.duration;
    }
    const float e = CameraMoveEase(m.ease, d);
    float* values[5] = {&p.fov, &p.distance, &p.basePitch, &p.lookHeightMax, &p.lookHeightMin};
    for (int32_t i = 0; i < 5; ++i) *values[i] = m.start[i] + (m.end[i] - m.start[i]) * e;
    p.zoomOutDelay = -1.0f;
    CameraSnapToIdeal(cam, 1);
  }
  // 2. Inputs and points.
  CameraSetLockTarget(cam, cam->scene ? ChrOf(cam->scene->lockOnTarget) : nullptr);
  CameraRotationInput(cam, 0);
  CameraFollowPoints(cam, 0);
  CameraSlopeTilt(cam);
  // 3. Look height.
  const float div = p.pitchMax - p.pitchMin;
  float wanted = p.lookHeightMax;
  if (div > 0.0f) {
    wanted = p.lookHeightMax + (p.lookHeightMin - p.lookHeightMax) * (1.0f - (p.smPitch - p.pitchMin) / div);
  } else if (!cam->reportedDivisor) {
    cam->reportedDivisor = 1;
    ErrorLog("camera: pitch range %g..%g is empty; look height held at the pitch maximum\n", p.pitchMin, p.pitchMax);
  }
  p.lookHeight += (wanted - p.lookHeight) * 0.5f;
  // 4-5.
  CameraBattlePitch(cam);
  p.prevSmEye = p.smEye;
  p.prevSmLook = p.smLook;
  p.prevSmTarget = p.smTarget;
  p.prevColFollow = p.colFollow;
  p.prevColPivot = p.colPivot;
  p.prevColEye = p.colEye;
  // 6. Mode.
  const CameraInputState in = ReadInput(cam);
  CameraFishingState fish;
  if (FishingFrames(cam, &fish))
    FishingMode(cam, fish);
  else if (p.lockTarget)
    LockOnMode(cam);
  else
    DefaultMode(cam, in);
  // 7-8. Collision.
  CalcZu8IdealToObject(cam);
  bool moved = CameraEyeOutOfSolid(cam, force);
  moved = CameraEyeClearance(cam) || moved;
  CameraZoomOutLimit(cam);
  GroundClearance(cam);
  // 9. Smoothing.
  const bool direct = force || moved || Option(cam, 28) != 0;
  const float a = direct ? 1.0f : 0.35f;
  p.smLook = Mix(p.prevSmLook, p.colFollow, a);
  p.smTarget = Mix(p.prevSmTarget, p.colPivot, a);
  p.smEye = Mix(p.prevSmEye, p.colEye, a);
  // 10. Eye holds.
  const CameraHooks& h = GetCameraHooks();
  if (h.eyeHold && h.eyeHold(cam->scene)) {
    const Vec4 t = p.smTarget;
    const bool nearer = Len2(Sub(p.smEye, t)) < Len2(Sub(p.prevSmEye, t));
    const Vec4 goal = nearer ? V(p.smEye.x, p.smEye.y, p.prevSmEye.z, p.smEye.w) : p.prevSmEye;
    p.smEye = Mix(p.prevSmEye, goal, 0.2f);
  } else if (cam->scene && cam->scene->menuActive == 1) {
    p.smEye = p.prevSmEye;
  }
  // 11-12.
  p.snapBlend = std::fmax(p.snapBlend - fs, 0.0f);
  CameraSnapToIdeal(cam, 0);
  CameraShallowSurfaceLift(cam);
  CameraUnderSurfaceCheck(cam);
  const Vec4 eye = cam->eye, target = cam->target;
  CameraFinishView(cam, &eye, &target, CameraEffectiveFOV(cam), direct ? 1 : 0);
  CameraBuildView(cam, 0, 0);
  // 13.
  cam->pose.distance = Len(Sub(cam->finishedEye, cam->finishedTarget));
  cam->pose.yaw = YawOf(cam->finishedEye, cam->finishedTarget);
  UpdateViewVector(cam);
}

// ---- Rotation input and automatic angles ---------------------------------------------------

void CameraRotationInput(SceneCamera* cam, int32_t reset) {
  CameraGameplayState& p = cam->play;
  const CameraInputState in = ReadInput(cam);
  float x = 0.0f, y = 0.0f, wx = 0.0f, wy = 0.0f;
  bool keep = false;
  const int32_t slots[2] = {Option(cam, 60), Option(cam, 85)};
  for (int32_t source : slots) {
    if (source == 0) {
      if (in.rightX != 0 || in.rightY != 0) {
        x = -static_cast<float>(in.rightX) / 128.0f;
        y = static_cast<float>(in.rightY) / 128.0f;
        wx = Clamp((std::fabs(x) - 0.1f) * 1.538462f, 0.0f, 1.0f);
        wy = Clamp((std::fabs(y) - 0.4f) * 1.818182f, 0.0f, 1.0f);
        p.mouseRotation = 0;
        keep = false;
        break;
      }
    } else if (source == 1) {
      if (in.actions[0] || in.actions[1] || in.actions[2] || in.actions[3]) {
        x = in.actions[1] ? 1.0f : (in.actions[0] ? -1.0f : 0.0f);
        y = in.actions[3] ? 1.0f : (in.actions[2] ? -1.0f : 0.0f);
        wx = std::fabs(x);
        wy = std::fabs(y);
        p.mouseRotation = 0;
        keep = false;
        break;
      }
    } else if (source == 2) {
      if (in.dragActive && in.dragWidth > 0.0f && in.dragHeight > 0.0f) {
        const float a = in.dragY / in.dragHeight, b = in.dragX / in.dragWidth;
        y = Sign(a) * Clamp((std::fabs(a) - 0.01f) * 1.06383f, 0.0f, 1.0f) * 15.0f;
        x = Sign(b) * Clamp((std::fabs(b) - 0.0025f) * 1.337793f, 0.0f, 1.0f) * -50.0f;
        wx = std::fabs(x);
        wy = std::fabs(y);
        p.mouseRotation = 1;
        keep = false;
      } else if (p.mouseRotation) {
        keep = true;
      }
    }
  }
  bool mouse = false;
  if (in.mouseMoved) {
    y = in.mouseDy * 0.1f;
    x = -in.mouseDx * 0.1f;
    wx = std::fabs(x);
    wy = std::fabs(y);
    p.mouseRotation = 0;
    mouse = true;
    keep = false;
  }
  bool blocked = (StopWord(cam) & 0x600405u) != 0;
  if (cam->scene && cam->scene->menuActive) blocked = true;
  if (cam->focusObject && cam->focusLock && cam->focusTotal > 0.0f &&
      cam->focusElapsed < cam->focusTotal - cam->focusFadeOut)
    blocked = true;
  if (blocked) x = y = wx = wy = 0.0f;
  if (keep && !blocked) {
    const float decay = std::pow(0.75f, SmoothStep(cam));
    p.yawInput *= decay;
    p.pitchInput *= decay;
    return;
  }
  if (Option(cam, 34) == 0) y = -y;
  if (Option(cam, 35) != 0) x = -x;
  const float yv = wx * Sign(x), pv = wy * Sign(y);
  if (reset || mouse) {
    p.yawInput = yv;
    p.pitchInput = pv;
    return;
  }
  const float m = Option(cam, 28) != 0 ? 1.0f : std::pow(0.5f, 1.0f / std::fmax(SmoothStep(cam), 0.1f));
  p.yawInput += (yv - p.yawInput) * m;
  p.pitchInput += (pv - p.pitchInput) * m;
  if (std::fabs(p.yawInput) < 0.0001f) p.yawInput = 0.0f;
  if (std::fabs(p.pitchInput) < 0.0001f) p.pitchInput = 0.0f;
}

void CameraApplyRotation(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  if (p.yawInput == 0.0f && p.pitchInput == 0.0f && p.yawStep == 0.0f && p.pitchStep == 0.0f &&
      p.recenterTimer == 0.0f)
    return;
  const float fs = FrameStep(cam);
  p.yawStep = ((Option(cam, 40) - 4) * 0.5f + p.yawSpeed) * p.yawInput;
  p.pitchStep = ((Option(cam, 41) - 4) * 0.5f + p.pitchSpeed) * p.pitchInput;
  if (std::fabs(p.yawStep) < 0.001f) p.yawStep = 0.0f;
  if (std::fabs(p.pitchStep) < 0.001f) p.pitchStep = 0.0f;
  p.yawStep *= fs;
  p.pitchStep *= fs;
  p.pitch = FoldDeg(p.pitch + p.pitchStep);
  p.yaw = FoldDeg(p.yaw + p.yawStep);
  float facing = 0.0f;
  if (CCharMgr* leader = Leader(cam); leader && Climbing(leader, &facing)) {
    const float centre = FoldDeg(180.00002f - facing * kRad);
    p.yaw = FoldDeg(centre + Clamp(FoldDeg(p.yaw - centre), -70.0f, 70.0f));
  }
  p.pitch = Clamp(p.pitch, p.pitchMin, p.pitchMax);
}

void CameraSlopeTilt(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  const float len = Balance(cam, BalanceRowId::CHECK_SK_DISTANCE, 0);
  float wanted = 0.0f;
  Vec4 hit{}, n{};
  float tilt = -1.0f;
  if (len != 0.0f && Ray(cam, p.followPoint, V(0, 0, -len), 0x100000u, &hit, &n, &tilt)) {
    const float angle = std::acos(Clamp(n.z, -1.0f, 1.0f));
    Vec4 view = Sub(p.followPoint, p.idealEye);
    view.z = 0.0f;
    view = Unit(view);
    const Vec4 nh = V(n.x, n.y, 0.0f);
    const float k = Len2(nh) < 0.01f ? n.z : Dot(view, Unit(nh));
    const float weight = tilt < 1.0f ? 0.5f : std::fmin(tilt, 100.0f) * 0.01f;
    wanted = weight * angle * k;
  }
  p.slopeTilt += (wanted - p.slopeTilt) * 0.075f;
}

void CameraBattlePitch(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  const Vec4 d = Sub(p.smLook, p.prevSmLook);
  if (std::fabs(d.x) <= 0.01f && std::fabs(d.y) <= 0.01f && std::fabs(d.z) <= 0.01f && p.yawInput == 0.0f &&
      p.pitchInput == 0.0f)
    return;
  float wanted = 0.0f;
  if (p.battleHold > 0.0f) {
    p.battleHold = std::fmax(p.battleHold - FrameStep(cam), 0.0f);
  } else {
    const GameContext* c = Ctx(cam);
    const CameraHooks& h = GetCameraHooks();
    const bool noBoss = !c || !c->registeredBoss;
    // A wave-defence battle between waves (wave state 9) adds no battle pitch.
    const DefenceView wave = SideDefence().View(cam->scene);
    const bool noWave = !wave.exists || wave.waveState == 9 || !wave.activeInWave;
    const bool battle = h.battleActive && h.battleActive(cam->scene);
    if (noBoss && noWave && battle) wanted = Balance(cam, BalanceRowId::CAMERA_BATTLE_ADDROTX, 0) * kDeg;
  }
  const float rate = std::fabs(Balance(cam, BalanceRowId::CAMERA_BATTLE_ADDROTX, 1)) * SmoothStep(cam);
  const float diff = wanted - p.battlePitch;
  p.battlePitch = std::fabs(diff) <= rate ? wanted : p.battlePitch + (diff > 0.0f ? rate : -rate);
}

void CameraRecenterBehind(SceneCamera* cam, float frames) {
  CameraGameplayState& p = cam->play;
  CCharMgr* chr = p.followed ? ChrOf(p.followed) : Leader(cam);
  if (!chr) {
    p.recenterTimer = 0.0f;
    return;
  }
  float facing = chr->GetYaw();
  CCharMgr* leader = Leader(cam);
  if (leader && Climbing(leader, &facing) && chr != leader) facing = chr->GetYaw();
  p.recenterTimer = frames;
  p.recenterYaw = kPi - facing;
  p.zoomOutDelay = -1.0f;
}
