#include "fishing/fishing_camera.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "fishing/fishing_present.h"
#include "fishing/fishing_system.h"
#include "game/scene_camera.h"
#include "monster/family_c.h"

namespace {

constexpr float kDegree = 0.0174533f;
constexpr float kCutRate = 99.0f;

// A channel aimed at a new target restarts from where it stands.
void Aim(UiTween* channel, float target, float rate, int32_t curve) {
  if (target != channel->to) {
    channel->from = channel->current;
    channel->to = target;
    channel->progress = 0.0f;
  }
  channel->rate = rate;
  channel->curve = curve;
}

void CrossFade(FishingSystem* system, int32_t ticks) {
  if (auto fade = GetFishingPresentServices().crossFade) fade(system, ticks);
}

}  // namespace

void FishingCameraReset(FishingSystem* system) {
  FishingCameraTween& t = system->cameraTween;
  const float targets[5] = {16.0f, 0.6283185f, 4.0f, 0.0f, 0.13962634f};
  for (int32_t i = 0; i < kFishCameraChannels; ++i) {
    const float v = i < 5 ? targets[i] : 0.0f;
    t.channels[i] = UiTween{0, v, v, v, 1.0f, 1.0f};
  }
  for (int32_t i = 0; i < 5; ++i) t.targets[i] = targets[i];
  t.rate = 1.0f;
  t.modeWord = 0;
  t.overrideA = t.overrideB = 1;
  t.overrideAValue = 0;
  t.applyState = 0;
  t.applyTimer = 0.0f;
  t.owner = system->gameContext;
  t.lookAt = Vec4{};
  system->cameraPreset = 0;
  system->cameraPresetArg = 0;
  system->cameraSide = 1;
}

void CameraTweenStep(FishingCameraTween* tween, float t) {
  for (UiTween& channel : tween->channels) TweenStep(&channel, t);
  tween->lookAt = Vec4{tween->channels[5].current, tween->channels[6].current, tween->channels[7].current, 0.0f};
}

void CameraTweenRecord(const FishingCameraTween* tween, int32_t blendFrames, FramingParams* out) {
  *out = FramingParams{};
  const UiTween* c = tween->channels;
  out->distance = c[0].current;
  out->fov = c[1].current;
  out->pitch = c[4].current;
  out->height = c[2].current;
  out->yaw = c[3].current;
  if (tween->overrideB) {
    out->maxDistanceScale = 1.5f;
    out->drift = 1;
  }
  if (tween->overrideA) {
    out->yawRange = 1;
    out->yawFromPoints = tween->overrideAValue;
    out->yawMin = 0.0f;
    out->yawMax = 2.0f * kPi;
    out->yawBlendDistance = 20.0f;
    out->yawBlendExponent = 3.0f;
  }
  out->blendFrames = blendFrames;
  out->secondPoint = &tween->lookAt;
  out->distanceScale = 1.0f;
}

bool CameraTweenApply(FishingSystem* system) {
  FishingCameraTween& t = system->cameraTween;
  if (t.applyState == 1 || t.applyState == 5) return false;
  int32_t blend = 0;
  if (t.applyState == 0) {
    t.applyState = 1;
  } else if (t.applyState == 4) {
    t.applyState = 5;
    blend = static_cast<int32_t>(t.applyTimer);
  } else if (t.applyState == 2) {
    blend = static_cast<int32_t>(t.applyTimer * 0.25f);
    if (t.applyTimer < 1.0f) t.applyState = 3;
  }
  if (auto override = GetFishingPresentServices().cameraOverride) {
    if (t.applyState == 1) {
      override(system, 0, nullptr);
    } else {
      FramingParams record;
      CameraTweenRecord(&t, blend, &record);
      override(system, t.modeWord, &record);
    }
  }
  if (t.applyTimer > 0.0f) {
    t.applyTimer -= system->frameDelta;
    if (t.applyTimer < 0.0f) t.applyTimer = 0.0f;
  }
  return true;
}

void FishingCameraPreset(FishingSystem* system, int32_t preset, int32_t arg) {
  if (preset == system->cameraPreset && arg == system->cameraPresetArg) return;
  FishingCameraTween& t = system->cameraTween;
  int32_t curve = 0;
  if (preset >= 0 && preset <= 5) {
    t.modeWord = preset == 0 ? 1 : 0;
    t.rate = kCutRate;
    t.applyState = 0;
    t.applyTimer = 0.0f;
    t.overrideA = t.overrideB = 0;
    // The cut away from a shown catch is hidden by a cross-fade.
    if (preset <= 4 && (system->cameraPreset == 5 || system->cameraPreset == 6)) CrossFade(system, 10);
  } else if (preset == 6) {
    const FishingBoutView& bout = system->boutView;
    const float distance = bout.cameraDistance > 0.0f ? bout.cameraDistance : 1.9f;
    float facing = 0.0f, attachZ = 0.0f;
    Vec4 position{};
    bool attached = false;
    if (auto pose = GetFishingPresentServices().leaderPose) attached = pose(system, &facing, &position, &attachZ);
    t.targets[0] = distance;
    t.targets[1] = bout.cameraAngle * kDegree + 0.0698132f;
    t.modeWord = 2;
    t.applyState = 2;
    t.overrideA = t.overrideB = 0;
    t.targets[4] = 0.0698132f;
    t.targets[3] = -facing - 0.26179948f;
    t.rate = kCutRate;
    if (arg == 0) {
      t.targets[2] = attached ? (attachZ - position.z - 1.2f) * 0.5f + 1.2f : 1.2f;
      CrossFade(system, 15);
    } else if (arg >= 1) {
      t.targets[1] = bout.cameraAngle * kDegree;
      t.rate = 0.1f;
      curve = 3;
    }
  }
  for (int32_t i = 0; i < 5; ++i) Aim(&t.channels[i], t.targets[i], t.rate, curve);
  system->cameraPreset = preset;
  system->cameraPresetArg = arg;
}

void FishingCameraFollow(FishingSystem* system) {
  FishingCameraTween& t = system->cameraTween;
  float a = 0.25f;
  if (system->cameraPreset == 6) {
    const float distance = system->boutView.cameraDistance > 0.0f ? system->boutView.cameraDistance : 1.9f;
    a = distance * 0.5263158f * (system->cameraPresetArg < 2 ? 0.25f : 0.5f);
  }
  float facing = 0.0f, attachZ = 0.0f;
  Vec4 position{};
  if (auto pose = GetFishingPresentServices().leaderPose) pose(system, &facing, &position, &attachZ);
  const float angle = kPi - facing + kPi * 0.5f;
  const float s = std::sin(angle), k = std::cos(angle);
  const float target[3] = {position.x - s * a, position.y + k * a, position.z};
  for (int32_t i = 0; i < 3; ++i) Aim(&t.channels[5 + i], target[i], t.rate, 0);
  CameraTweenStep(&t, system->frameDelta);
  CameraTweenApply(system);
}

int32_t FishingCameraSide(FishingSystem* system, const Vec4& aimPoint, int32_t areaKind) {
  const FishingPresentServices& services = GetFishingPresentServices();
  int32_t mask = 0;
  if (areaKind == 1 || areaKind == 3) mask = 1;
  else if (areaKind == 2 && services.cameraRayMask) mask = services.cameraRayMask(system);
  Vec4 start = aimPoint;
  float surface = 0.0f;
  if (services.surfaceHeight && services.surfaceHeight(system, aimPoint, &surface)) start.z = surface;
  start.z += 1.0f;
  Vec4 eye{};
  if (!services.cameraEye || !services.cameraEye(system, &eye) || !services.mapRay) return 1;
  const float dx = eye.x - start.x, dy = eye.y - start.y, dz = eye.z - start.z;
  bool hit[4];
  float distance[4];
  for (int32_t i = 0; i < 4; ++i) {
    const float turn = (30.0f - 15.0f * static_cast<float>(i)) * kDegree;
    const float c = std::cos(turn), s = std::sin(turn);
    const Vec4 along{dx * c - dy * s, dx * s + dy * c, dz, 0.0f};
    Vec4 at{};
    hit[i] = services.mapRay(system, start, along, mask, &at);
    const float hx = at.x - start.x, hy = at.y - start.y;
    distance[i] = hit[i] ? hx * hx + hy * hy : FLT_MAX;
  }
  if (!hit[0] && !hit[1]) return 1;
  if (!hit[2] && !hit[3]) return 2;
  return std::fmax(distance[0], distance[1]) >= std::fmax(distance[2], distance[3]) ? 1 : 2;
}

namespace {

void MoveCamera(FishingSystem* system, float duration, const CameraParamSnapshot& f) {
  if (auto move = GetFishingPresentServices().cameraMove)
    move(system, duration, 1, f.distance, f.viewAngle, f.pitch, f.heightAdd);
}

}  // namespace

void FishingCameraFramingEnter(FishingSystem* system) {
  FishingCameraRelease(system);
  auto* framing = new (std::nothrow) CameraParamSnapshot();
  if (!framing) return;
  framing->Capture(system->gameContext);
  framing->distance = 3.2f;
  framing->pitch = 10.0f;
  framing->heightAdd = std::fmin(std::fmax(framing->heightAdd, 0.0f), 0.4f);
  system->cameraSave = framing;
  MoveCamera(system, 15.0f, *framing);
}

void FishingCameraFramingLeave(FishingSystem* system) {
  CameraParamSnapshot* framing = system->cameraSave;
  if (!framing) return;
  framing->Refresh();
  MoveCamera(system, 4.0f, *framing);
  FishingCameraRelease(system);
}

void FishingCameraRelease(FishingSystem* system) {
  delete system->cameraSave;
  system->cameraSave = nullptr;
}
