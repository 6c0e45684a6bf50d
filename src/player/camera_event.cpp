#include <cmath>
#include <cstring>

#include "game/scene_tick_hooks.h"
#include "game/screen_fade.h"
#include "libmisc/errorlog.h"
#include "libmisc/le_bytes.h"
#include "model/node.h"
#include "player/camera_internal.h"

using namespace camdetail;

namespace {

constexpr float kWorldScale = 1.0f;

bool NodePos(CNode* node, Vec4* out) {
  const CameraHooks& h = GetCameraHooks();
  return node && h.nodePosition && h.nodePosition(node, out);
}

// The node's flags, lens, duration and spare bytes.
void NodeBytes(CNode* node, uint8_t out[4]) {
  if (node)
    std::memcpy(out, node->m_camera, 4);
  else
    std::memset(out, 0, 4);
}

float NodeFrame(CNode* node) { return node ? node->m_frame : 0.0f; }

bool TrackAt(CNode* node, float time, Vec4* out) {
  const CameraHooks& h = GetCameraHooks();
  if (node && h.trackAt && h.trackAt(node, time, out)) return true;
  return NodePos(node, out);
}

void ClipOf(SceneCamera* cam, CNode* eyeNode, float* nearZ, float* farZ) {
  (void)eyeNode;
  float n = cam->pose.nearZ, f = cam->pose.farZ;
  if (n < 0.1f) n = cam->defaultNear;
  if (f < 1.0f) f = cam->defaultFar;
  *nearZ = n;
  *farZ = f;
}

float Damping2(const SceneCamera* cam) { return cam->fovDamping * cam->fovDamping; }

void ReportNan(const Vec4& v) {
  if (HasNan(v)) ErrorLog("nan\n");
}

// Reads a NUL-terminated name of at most 63 characters from a 64-byte field.
void ReadName(const uint8_t* field, char out[64]) {
  int32_t n = 0;
  while (n < 63 && field[n] != 0) ++n;
  std::memcpy(out, field, static_cast<size_t>(n));
  out[n] = 0;
}

// Non-finite values from a damaged block read as the fallback.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

float CameraEventMoveStep(SceneCamera* cam) {
  const EventPose& a = cam->moveStart;
  const EventPose& b = cam->moveEnd;
  EventPose& c = cam->pose;
  const float t = cam->moveDuration != 0.0f ? cam->moveElapsed / cam->moveDuration : 1.0f;
  float w;
  switch (cam->moveKind) {
    case 1:
    case -1: w = t; break;
    case 2: w = (std::cos((Clamp(t, 0.0f, 1.0f) - 1.0f) * kPi) + 1.0f) * 0.5f; break;
    case 5: w = Clamp(std::sin(Clamp(t, 0.0f, 1.0f) * kPi * 0.5f), 0.0f, 1.0f); break;
    case 3: {
      const EventPose& chosen = cam->moveElapsed < cam->moveDuration * 0.5f ? a : b;
      c = chosen;
      if (chosen.eyeNode) return NodeFrame(chosen.eyeNode) - 1.0f;
      return cam->trackFlag ? 1.0f : chosen.trackTime;
    }
    default: return 0.0f;
  }
  c.distance = a.distance + (b.distance - a.distance) * w;
  c.yaw = Fold(a.yaw + Fold(b.yaw - a.yaw) * w);
  c.pitch = a.pitch + (b.pitch - a.pitch) * w;
  c.fov = a.fov + (b.fov - a.fov) * w;
  c.roll = a.roll + (b.roll - a.roll) * w;
  c.nearZ = a.nearZ + (b.nearZ - a.nearZ) * w;
  c.farZ = a.farZ + (b.farZ - a.farZ) * w;
  if (cam->trackFlag) {
    c.trackTime = 0.0f;
    c.trackTimePlus1 = w + 1.0f;
    return w;
  }
  const float d2 = Damping2(cam) * kWorldScale;
  const float s = a.eyeNode ? a.trackTimePlus1 - 1.0f : (d2 != 0.0f ? a.trackTime / d2 : a.trackTime);
  const float e = b.eyeNode ? NodeFrame(b.eyeNode) - 1.0f : b.trackTime;
  const float g = s + (e - s) * w;
  c.trackTime = g;
  c.trackTimePlus1 = g + 1.0f;
  return g;
}

float CameraRailTime(SceneCamera* cam, CNode* targetNode) {
  const CameraHooks& h = GetCameraHooks();
  const int32_t keys = targetNode && h.trackKeys ? h.trackKeys(targetNode) : 0;
  if (keys < 2 || !h.trackKey) return 0.0f;
  Vec4 point;
  if (cam->eventMode == 2 && cam->followedPoint) {
    point = *cam->followedPoint;
    point.z += 1.0f;
  } else {
    point = cam->finishedTarget;
    cam->eventMode = 3;
  }
  point = Add(point, V(cam->panOffset.x, cam->panOffset.y, cam->panOffset.z));
  int32_t best = -1;
  float bestD = 9999999.0f;
  for (int32_t i = 0; i + 1 < keys; ++i) {
    float f0 = 0, f1 = 0;
    Vec4 k0{}, k1{};
    if (!h.trackKey(targetNode, i, &f0, &k0) || !h.trackKey(targetNode, i + 1, &f1, &k1)) continue;
    const float d = DistSqPointSegment(&point, &k0, &k1);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  if (best < 0) return 0.0f;
  float f0 = 0, f1 = 0;
  Vec4 k0{}, k1{};
  h.trackKey(targetNode, best, &f0, &k0);
  h.trackKey(targetNode, best + 1, &f1, &k1);
  f0 = std::floor(f0);
  f1 = std::floor(f1);
  const Vec4 seg = Sub(k1, k0);
  const float l2 = Dot(seg, seg);
  const float u = l2 > 0.0f ? Dot(Sub(point, k0), seg) / l2 : 0.0f;
  if (l2 < 0.001f * 0.001f || u <= 0.0f) return f0;
  if (u >= 1.0f) return f1;
  return f0 + (f1 - f0) * u;
}

void CameraLookAtSetup(SceneCamera* cam, int32_t kind, float distance, float yaw, float pitch, float fov,
                       float duration, float roll, CNode* eyeNode, CNode* targetNode) {
  const bool derive = distance < 0.0f || fov < 0.0f || pitch < 0.0f || yaw < -10000.0f || duration < 0.0f || kind < 0;
  uint8_t bytes[4] = {0, 0, 0, 0};
  NodeBytes(eyeNode, bytes);
  Vec4 e{}, t{};
  if (eyeNode && targetNode && derive && NodePos(eyeNode, &e) && NodePos(targetNode, &t)) {
    distance = Len(Sub(e, t));
    fov = bytes[1] * kDeg;
    pitch = PitchOf(e, t);
    yaw = YawOf(e, t);
    duration = bytes[2];
    if (kind < 0) kind = (bytes[0] & 0x4) ? 2 : (bytes[0] & 0x8) ? 4 : (bytes[0] & 0x10) ? 3 : 1;
  } else if (derive) {
    // Nothing to take the marked values from: they keep the current pose.
    if (distance < 0.0f) distance = cam->pose.distance;
    if (fov < 0.0f) fov = cam->pose.fov;
    if (pitch < 0.0f) pitch = cam->pose.pitch;
    if (yaw < -10000.0f) yaw = cam->pose.yaw;
    if (duration < 0.0f) duration = 0.0f;
    // -1 without nodes still asks for the follow camera below.
    if (kind < -1) kind = 0;
  }
  cam->controlModeOverride = -1;
  if (eyeNode) {
    if (bytes[0] & 0x1) {
      cam->eventMode = 2;
    } else if (bytes[0] & 0x2) {
      cam->eventMode = 3;
      Vec4 p{};
      if (TrackAt(eyeNode, CameraRailTime(cam, targetNode), &p)) yaw = Fold(kPi - std::atan2(p.x, p.y));
    } else if (cam->eventMode > 1) {
      cam->eventMode = 0;
    }
  } else {
    cam->eventMode = 0;
  }
  if (kind == 4) {
    const CameraHooks& h = GetCameraHooks();
    ScreenCrossFade(static_cast<int32_t>(duration));
    CameraInputState in{};
    if (h.readInput) h.readInput(cam->scene, &in);
    const float sx = in.leftX / 127.0f, sy = -in.leftY / 127.0f;
    const float y = CameraYaw(cam);
    float rx = sx * std::cos(y) - sy * std::sin(y), ry = sy * std::cos(y) + sx * std::sin(y);
    const float rl = std::sqrt(rx * rx + ry * ry);
    if (rl > 1.0f) rx /= rl, ry /= rl;
    cam->holdDirection[0] = rx;
    cam->holdDirection[1] = ry;
    const float sl = std::sqrt(sx * sx + sy * sy);
    if (std::fabs(sx) + std::fabs(sy) <= 0.01f || sl == 0.0f) {
      cam->holdStick[0] = cam->holdStick[1] = 0.0f;
    } else {
      cam->holdStick[0] = sx / sl;
      cam->holdStick[1] = sy / sl;
    }
    cam->holdFrames = 15;
  }
  if (kind == -1) {
    EventPose d{};
    d.distance = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 0);
    d.fov = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 2) * kDeg;
    d.yaw = Fold(yaw);
    d.pitch = pitch;
    d.roll = roll;
    d.nearZ = cam->defaultNear;
    d.farZ = cam->defaultFar;
    if (duration == 0.0f) {
      cam->pose = d;
      cam->moveKind = 0;
      return;
    }
    cam->moveStart = cam->pose;
    cam->moveStart.trackTime *= Damping2(cam) * kWorldScale;
    cam->moveEnd = d;
    cam->moveEnd.yaw = cam->moveStart.yaw + Fold(d.yaw - cam->moveStart.yaw);
    cam->moveElapsed = 0.0f;
    cam->moveDuration = duration;
    cam->moveKind = 1;
    cam->trackFlag = 0;
    return;
  }
  EventPose given{};
  given.distance = distance;
  given.yaw = Fold(yaw);
  given.pitch = pitch;
  given.fov = fov;
  given.roll = roll;
  given.eyeNode = eyeNode;
  given.targetNode = targetNode;
  ClipOf(cam, eyeNode, &given.nearZ, &given.farZ);
  if (duration > 0.0f && kind != 0 && kind != 4) {
    cam->moveStart = cam->pose;
    cam->moveStart.yaw = Fold(cam->moveStart.yaw);
    float track = 0.0f;
    if (cam->pose.eyeNode && cam->pose.targetNode && cam->framingMode == 0 && cam->followedPoint) {
      const float fz = cam->followedPoint->z;
      track = cam->finishedTarget.z - fz - 1.0f;
      if (fz < -1000.0f) track = cam->finishedTarget.z - cam->lookBase.z;
    } else if (cam->moveKind != 0) {
      track = kWorldScale * cam->pose.trackTime * Damping2(cam);
    }
    cam->moveStart.trackTime = track;
    cam->moveEnd = given;
    cam->moveEnd.yaw = cam->moveStart.yaw + Fold(given.yaw - cam->moveStart.yaw);
    cam->moveElapsed = 0.0f;
    cam->moveDuration = duration;
    cam->moveKind = kind;
    cam->trackFlag = 0;
    return;
  }
  if (cam->moveKind != 0) cam->pose = cam->moveEnd;
  cam->pose = given;
  cam->moveKind = 0;
  if (cam->eventMode >= 1 && cam->eventMode <= 3) {
    cam->panOffset = Vec4{};
    cam->panSpeed[0] = 0.0f;
  }
  if (cam->eventMode == 2 || cam->eventMode == 3) {
    const float time = CameraRailTime(cam, targetNode);
    Vec4 e{}, t{};
    const bool he = TrackAt(eyeNode, time, &e), ht = TrackAt(targetNode, time, &t);
    if (cam->eventMode == 3 && he && ht) {
      cam->pose.distance = Len(Sub(e, t));
      cam->pose.yaw = YawOf(e, t);
      cam->pose.pitch = PitchOf(e, t);
      cam->pose.fov = bytes[1] * kDeg;
    } else if (cam->eventMode == 2 && ht) {
      ReportNan(t);
      cam->lookBase = t;
    }
  }
}

void CameraEventStep(SceneCamera* cam, uint32_t eventBits, int32_t force) {
  cam->play.snapBlend = 0.0f;
  CameraSaveState(cam);
  Vec4 h = Unit(Sub(cam->prevFinishedEye, cam->prevFinishedTarget));
  // 2. Track value.
  float g = 0.0f;
  if (cam->moveKind == 0) {
    g = cam->pose.eyeNode ? NodeFrame(cam->pose.eyeNode) - 1.0f : 0.0f;
  } else {
    cam->moveElapsed += FrameStep(cam);
    g = CameraEventMoveStep(cam);
    if (cam->trackFlag) {
      cam->lookBase.z = cam->moveStart.trackTime + (cam->moveEnd.trackTime - cam->moveStart.trackTime) * g;
      g = 0.0f;
    }
    if (cam->moveDuration <= cam->moveElapsed) {
      cam->moveKind = 0;
      cam->trackFlag = 0;
      cam->pose = cam->moveEnd;
    }
  }
  // 3. Follow.
  if (cam->eventMode != 2 && cam->followedPoint && eventBits == 0) {
    const Vec4 f = *cam->followedPoint;
    const float l = Damping2(cam) * g;
    const float k = std::fmax(1.0f + l, 0.0f);
    const float z = f.z < -1000.0f ? cam->lookBase.z : f.z + 1.0f;
    cam->lookBase = V(f.x + k * h.x, f.y + k * h.y, z + l, cam->lookBase.w);
  }
  ReportNan(cam->lookBase);
  // 4.
  Vec4 target = Add(cam->lookBase, V(cam->panOffset.x, cam->panOffset.y, cam->panOffset.z));
  // 5. Zoom divisor.
  if (!(StopWord(cam) & 0x100u)) {
    if (cam->eventMode == 2) {
      cam->zoomDivisor = 1.0f;
    } else {
      if (cam->eventMode == 5) {
        cam->zoomDivisorWanted = 1.0f;
        cam->fovMulWanted = 1.0f;
      }
      const float c = cam->zoomDivisor, w = cam->zoomDivisorWanted;
      float next;
      if (w < c && w < 1.0f)
        next = 0.07f * w + 0.93f * c;
      else if (w > c && w < 1.0f)
        next = 0.06f * w + 0.94f * c;
      else if (w > 1.0f || c > 1.0f)
        next = 0.1f * w + 0.9f * c;
      else
        next = 0.05f * w + 0.95f * c;
      if (std::fabs(next - c) < 0.001f) next = std::fabs(w - c) <= 0.001f ? w : c + (w > c ? 0.001f : -0.001f);
      cam->zoomDivisor = force ? w : next;
    }
  }
  // 6-7. Offset and wobble.
  Vec4 off = AngleOffset(cam->pose.distance, cam->pose.yaw, cam->pose.pitch);
  int32_t mode = cam->controlModeOverride;
  if (mode < 0 || mode > 2) {
    const SceneTickHooks& tick = GetSceneTickHooks();
    mode = tick.controlMode ? tick.controlMode() : 0;
  }
  const bool pulseBefore = cam->focusTotal > 0.0f && cam->focusElapsed < cam->focusTotal - cam->focusFadeOut;
  if ((StopWord(cam) & 0x140u) || pulseBefore || mode == 0) {
    if (force) {
      cam->zoomWobble = cam->wobbleSpeed = 0.0f;
    } else {
      cam->zoomWobble *= 0.75f;
      cam->wobbleSpeed *= 0.75f;
      if (std::fabs(cam->zoomWobble) < 0.0001f) cam->zoomWobble = 0.0f;
      if (std::fabs(cam->wobbleSpeed) < 0.0001f) cam->wobbleSpeed = 0.0f;
    }
  } else if (mode == 1) {
    if (force) {
      cam->wobbleSpeed = 0.0f;
      cam->zoomWobble = 0.0001f;
    } else {
      cam->wobbleSpeed *= 0.75f;
      cam->zoomWobble = 0.75f * cam->zoomWobble + 0.000025f;
    }
  }
  const float div = cam->wobbleSpeed + cam->zoomDivisor;
  if (div != 0.0f && std::isfinite(div)) off = Mul(off, 1.0f / div);
  // 8.
  cam->yawOffset = cam->yawOffsetWanted = 0.0f;
  cam->eyeLift = cam->eyeLiftWanted = 0.0f;
  cam->target = target;
  cam->eye = Add(target, off);
  cam->eye.w = target.w;
  // 9.
  CameraUnderSurfaceCheck(cam);
  const Vec4 eye = cam->eye;
  CameraFinishView(cam, &eye, &target, CameraEffectiveFOV(cam), force);
  CameraBuildView(cam, 0, 0);
}

void CameraRefreshEventView(SceneCamera* cam) {
  if (!EventBitsSet(cam)) return;
  cam->play.snapBlend = 0.0f;
  CameraSaveState(cam);
  const Vec4 target = Add(cam->lookBase, V(cam->panOffset.x, cam->panOffset.y, cam->panOffset.z));
  Vec4 off = AngleOffset(cam->pose.distance, cam->pose.yaw, cam->pose.pitch);
  const float div = cam->wobbleSpeed + cam->zoomDivisor;
  if (div != 0.0f && std::isfinite(div)) off = Mul(off, 1.0f / div);
  const Vec4 eye = Add(target, off);
  cam->finishedTarget = Add(target, V(cam->lookOffset.x, cam->lookOffset.y, cam->lookOffset.z));
  cam->finishedEye = eye;
  cam->target = cam->finishedTarget;
  cam->eye = eye;
  if (cam->swayActive) {
    cam->target.z += cam->swayValue;
    cam->eye.z += cam->swayValue;
  }
  float m = 1.0f;
  if (std::fabs(cam->shakeValueH) > 0.001f) {
    cam->target.x += cam->shakeValueH * m;
    cam->target.y += cam->shakeValueH * m;
  }
  if (std::fabs(cam->shakeValueV) > 0.001f) cam->target.z += cam->shakeValueV * m;
  BuildViewMatrices(cam, CameraEffectiveFOV(cam), false);
  CameraBuildMinimapView(cam, 0.0f);
  MatrixMultiply(&cam->view, &cam->viewProjection, &cam->projection);
  UpdateViewVector(cam);
  PublishView(cam);
}

void CameraApplyAngles(SceneCamera* cam) {
  const float d = cam->play.distance;
  const float p = cam->play.basePitch * kDeg + cam->play.slopeTilt;
  const float y = cam->pose.yaw;
  cam->pose.distance = d;
  cam->pose.pitch = p;
  cam->eye = Add(cam->target, V(d * std::cos(p) * std::sin(y), d * std::cos(p) * std::cos(y), d * std::sin(p)));
  cam->eye.w = cam->target.w;
  CameraSaveState(cam);
}

void CameraSaveBlock(const SceneCamera* cam, uint8_t block[kCameraBlockBytes]) {
  std::memset(block, 0, kCameraBlockBytes);
  const EventPose& p = cam->moveKind != 0 ? cam->moveEnd : cam->pose;
  const Vec4& t = cam->finishedTarget;
  const float v[8] = {t.x, t.y, t.z, t.w, cam->savedLookBase.x, cam->savedLookBase.y, cam->savedLookBase.z,
                      cam->savedLookBase.w};
  for (int32_t i = 0; i < 8; ++i) WriteLeF32(block + 4 * i, v[i]);
  WriteLeS32(block + 32, cam->eventMode);
  WriteLeF32(block + 36, p.distance);
  WriteLeF32(block + 40, p.yaw);
  WriteLeF32(block + 44, p.pitch);
  WriteLeF32(block + 48, p.fov);
  WriteLeF32(block + 52, p.nearZ);
  WriteLeF32(block + 56, p.farZ);
  WriteLeF32(block + 60, cam->zoomDivisor);
  WriteLeF32(block + 64, cam->eyeLift);
  WriteLeS32(block + 68, cam->controlModeOverride);
  const char* names[2] = {p.eyeNode ? p.eyeNode->m_name : "", p.targetNode ? p.targetNode->m_name : ""};
  for (int32_t i = 0; i < 2; ++i) {
    const char* n = names[i] ? names[i] : "";
    const size_t len = strnlen(n, 63);
    std::memcpy(block + 72 + 64 * i, n, len);
  }
}

void CameraLoadState(SceneCamera* cam, const uint8_t block[kCameraBlockBytes]) {
  // 1. Defaults.
  cam->pose = EventPose{};
  cam->moveStart = cam->moveEnd = EventPose{};
  cam->moveKind = 0;
  cam->moveElapsed = cam->moveDuration = 0.0f;
  cam->trackFlag = 0;
  cam->lookBase = Vec4{};
  cam->panOffset = Vec4{};
  cam->panSpeed[0] = cam->panSpeed[1] = 0.0f;
  cam->holdFrames = 0;
  cam->target.x = cam->lookBase.x = kCameraUnset;
  cam->pose.distance = 14.0f;
  cam->pose.pitch = 0.4049f;
  cam->pose.fov = 0.6981f;
  cam->zoomDivisor = cam->zoomDivisorWanted = 1.0f;
  cam->eyeLiftEnable = 1;
  cam->aspect = SettingsAspect();
  cam->pose.nearZ = cam->defaultNear;
  cam->pose.farZ = cam->defaultFar;
  // 2. The block.
  const Vec4 saved =
      V(Finite(ReadLeF32(block), 0), Finite(ReadLeF32(block + 4), 0), Finite(ReadLeF32(block + 8), 0), 0.0f);
  cam->lookBase = saved;
  cam->savedLookBase =
      V(Finite(ReadLeF32(block + 16), 0), Finite(ReadLeF32(block + 20), 0), Finite(ReadLeF32(block + 24), 0), 0.0f);
  const int32_t mode = ReadLeS32(block + 32);
  cam->eventMode = mode == 0 || mode == 2 || mode == 3 || mode == 5 ? mode : 0;
  cam->pose.distance = Finite(ReadLeF32(block + 36), 14.0f);
  cam->pose.yaw = Fold(Finite(ReadLeF32(block + 40), 0.0f));
  cam->pose.pitch = Finite(ReadLeF32(block + 44), 0.4049f);
  cam->pose.fov = Finite(ReadLeF32(block + 48), 0.6981f);
  cam->pose.roll = 0.0f;
  char name[64];
  ReadName(block + 72, name);
  const CameraHooks& h = GetCameraHooks();
  auto find = [&](const char* n) -> CNode* {
    if (!*n || !h.findMapNode) return nullptr;
    return n[0] == '@' ? h.findMapNode(cam->scene, n + 1, true) : h.findMapNode(cam->scene, n, false);
  };
  cam->pose.eyeNode = find(name);
  ReadName(block + 136, name);
  cam->pose.targetNode = find(name);
  const float n = ReadLeF32(block + 52), f = ReadLeF32(block + 56);
  cam->pose.nearZ = std::isfinite(n) && n >= 0.1f ? n : cam->defaultNear;
  cam->pose.farZ = std::isfinite(f) && f >= 1.0f ? f : cam->defaultFar;
  cam->zoomDivisor = cam->zoomDivisorWanted = Finite(ReadLeF32(block + 60), 1.0f);
  if (!(cam->zoomDivisor > 0.0f)) cam->zoomDivisor = cam->zoomDivisorWanted = 1.0f;
  cam->eyeLift = cam->eyeLiftWanted = Finite(ReadLeF32(block + 64), 0.0f);
  const int32_t override = ReadLeS32(block + 68);
  cam->controlModeOverride = override >= 0 && override <= 2 ? static_cast<int8_t>(override) : -1;
  // 3. Follow the leader.
  if (CCharMgr* leader = Leader(cam)) leader->m_onGround = 1;
  FollowLeader(cam);
  cam->target = cam->finishedTarget = cam->lookBase;
  // 4.
  if (cam->pose.eyeNode && cam->pose.targetNode)
    CameraLookAtSetup(cam, 0, -1.0f, -10001.0f, -10001.0f, -1.0f, 0.0f, cam->pose.roll, cam->pose.eyeNode,
                      cam->pose.targetNode);
  // 5. Warm-up.
  WarmUp(cam);
  WarmUp(cam);
  for (int32_t i = 0; i < 5; ++i) CameraUpdate(cam, 0, 1);
  cam->target = cam->lookBase = cam->finishedTarget;
}

// ---- Pan decay and direction hold ----------------------------------------------------------

void CameraPanStep(SceneCamera* cam, float stickX, float stickY, int32_t blocked) {
  (void)stickX, (void)stickY;
  if (!blocked) return;
  Vec4& p = cam->panOffset;
  if (CrossFadeRunning()) {
    p.x = p.y = 0.0f;
  } else {
    p.x *= 0.85f;
    p.y *= 0.85f;
  }
  p.z *= 0.85f;
  if (std::fabs(p.x) < 0.001f) p.x = 0.0f;
  if (std::fabs(p.y) < 0.001f) p.y = 0.0f;
  if (std::fabs(p.z) < 0.001f) p.z = 0.0f;
}

bool CameraDirectionHold(SceneCamera* cam, float* x, float* y) {
  if (cam->holdFrames <= 0) return false;
  const float l = std::sqrt(*x * *x + *y * *y);
  if (l > 0.0f && (*x / l) * cam->holdStick[0] + (*y / l) * cam->holdStick[1] >= 0.8f) {
    *x = cam->holdDirection[0];
    *y = cam->holdDirection[1];
    return true;
  }
  cam->holdFrames = 0;
  return false;
}
