#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/look_target_ring.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "model/node.h"
#include "player/camera.h"
#include "player/camera_commands.h"
#include "script/script_tasks.h"
#include "table/balance.h"

namespace camera_chr_commands {
namespace {

constexpr float kPi = 3.141593f;
constexpr float kTwoPi = 6.283186f;
constexpr float kDegToRad = 0.0174533f;

// The current map's camera defaults: distance, pitch and field of view in degrees, low and
// high look heights.
struct MapCameraValues {
  float distance, pitch, fov, low, high;
};

float BalanceColumn(const SceneCamera* cam, int32_t column) {
  const GameContext* c = cam->scene ? cam->scene->context : nullptr;
  const BalanceTable* t = c && c->balance ? c->balance : GetBalanceTable();
  return GetBalanceValue(t, static_cast<int32_t>(BalanceRowId::CAMERA_DEFAULT_PARAM), column);
}

// Without a map record of its own the camera's balance defaults stand in.
MapCameraValues MapValues(const SceneCamera* cam) {
  float v[6] = {};
  if (!CameraMapPose(cam, v))
    for (int32_t i = 0; i < 5; ++i) v[i] = BalanceColumn(cam, i);
  return MapCameraValues{v[0], v[1], v[2], v[3], v[4]};
}

// The look height for a pitch in degrees, between the high height at the balance row's
// column 5 and the low height at its column 6. A row that lacks the range (both 0) or holds
// the same pitch twice gives the low height rather than a division by zero.
float FollowHeight(const SceneCamera* cam, const MapCameraValues& m, float pitch) {
  const float c5 = BalanceColumn(cam, 5), c6 = BalanceColumn(cam, 6);
  if (c6 == c5) return m.low;
  return (1.0f - (pitch - c5) / (c6 - c5)) * (m.high - m.low) + m.low;
}

float Wrap(float d) {
  while (d >= kPi) d -= kTwoPi;
  while (d < -kPi) d += kTwoPi;
  return d;
}

void SetLookAt(SceneCamera* cam, float x, float y, float z) {
  const Vec4 q{x, y, z, 0.0f};
  cam->target = q;
  cam->play.smTarget = q;
  cam->play.prevSmTarget = q;
  cam->lookBase = q;
}

SceneCamera* RunningCamera() {
  GameContext* c = ScriptGameContext();
  return c ? SceneCameraOf(c->scene) : nullptr;
}

// The pose PlayerCamera moves between, in the statement scratch.
struct ReturnPose {
  float x, y, z, yaw, fov, pitch, distance, roll;
};

void WritePose(SceneCamera* cam, const ReturnPose& p) {
  SetLookAt(cam, p.x, p.y, p.z);
  cam->pose.yaw = p.yaw;
  cam->pose.fov = p.fov;
  cam->pose.pitch = p.pitch;
  cam->pose.distance = p.distance;
  cam->pose.roll = p.roll;
}

#define CAMERA_HANDLER(name)                                                                                 \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget* owner)

CAMERA_HANDLER(PlayerCamera) {
  (void)owner;
  GameContext* c = ScriptGameContext();
  SceneCamera* cam = RunningCamera();
  SceneObject* leaderObject = c ? c->objects->leader : nullptr;
  if (!cam || !leaderObject) return ScriptFinish(done, run, nextPc);
  CCharMgr* leader = ChrOf(leaderObject);
  const MapCameraValues m = MapValues(cam);
  const Vec4 p = *leader->GetPos();
  const ReturnPose target{p.x, p.y, p.z + FollowHeight(cam, m, m.pitch), kTwoPi - leader->GetYaw() + kPi,
                          m.fov * kDegToRad, m.pitch * kDegToRad, m.distance, 0.0f};
  const int32_t mode = ScriptArgInt(args[0]);
  const float frames = static_cast<float>(ScriptArgInt(args[1]));
  const float t = run->timer;
  static_assert(sizeof(ReturnPose) <= sizeof run->scratch);
  if (frames - t <= 0.0f) {
    WritePose(cam, target);
    return ScriptFinish(done, run, nextPc);
  }
  if (t == 0.0f) {
    const ReturnPose start{cam->lookBase.x, cam->lookBase.y, cam->lookBase.z, CameraYaw(cam), CameraPresentFov(cam),
                           CameraPitch(cam), CameraDistance(cam), cam->pose.roll};
    std::memcpy(run->scratch, &start, sizeof start);
    cam->pose.nearZ = std::fmax(cam->defaultNear, 0.1f);
    cam->pose.farZ = cam->defaultFar;
    return nextPc;
  }
  ReturnPose s;
  std::memcpy(&s, run->scratch, sizeof s);
  float q = t / frames;
  if (mode == 2 || mode == 3) q = (1.0f - std::cos(kPi * q)) * 0.5f;
  else if (mode == 4 || mode == 5) q = std::sin(q * 1.5707965f);
  const ReturnPose now{s.x + (target.x - s.x) * q,
                       s.y + (target.y - s.y) * q,
                       s.z + (target.z - s.z) * q,
                       s.yaw + Wrap(target.yaw - s.yaw) * q,
                       s.fov + (target.fov - s.fov) * q,
                       s.pitch + (target.pitch - s.pitch) * q,
                       s.distance + (target.distance - s.distance) * q,
                       s.roll + Wrap(0.0f - s.roll) * q};
  WritePose(cam, now);
  return nextPc;
}

CAMERA_HANDLER(CameraFollowSet) {
  if (run->taskSet) {
    ScriptCameraFollow& f = run->taskSet->camera.follow;
    // At most 31 characters of the reference are kept.
    const size_t n = strnlen(args[0].text, sizeof f.name - 1);
    std::memcpy(f.name, args[0].text, n);
    f.name[n] = '\0';
    f.x = ScriptArgFloat(args[1]);
    f.y = ScriptArgFloat(args[2]);
    f.z = ScriptArgFloat(args[3]);
    SceneCamera* cam = RunningCamera();
    f.height = cam ? FollowHeight(cam, MapValues(cam), 0.0f) : 0.0f;
    f.owner = owner;
    f.active = 1;
  }
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(CameraFollowReset) {
  (void)args;
  (void)owner;
  if (run->taskSet) run->taskSet->camera.follow = ScriptCameraFollow{};
  return ScriptFinish(done, run, nextPc);
}

// The offset (x, y) turned by the character's home facing.
void TurnOffset(float x, float y, float f, float* ox, float* oy) {
  *ox = *oy = 0.0f;
  if (x == 0.0f && y == 0.0f) return;
  const float r = std::sqrt(x * x + y * y);
  *ox = -(std::cos(std::acos(x / r) - f) * r);
  *oy = -(std::sin(std::asin(y / r) - f) * r);
}

// Folds an angle into [-pi, pi].
float FoldClosed(float a) {
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

Vec4 ModelPosition(CCharMgr* chr) {
  Vec4 p = *chr->GetPos();
  if (chr->m_model) MatrixGetTranslation(&chr->m_model->m_worldmatrix, &p);
  return p;
}

bool SphereBlocked(SceneCamera* cam, const Vec4& centre) {
  const CameraHooks& h = GetCameraHooks();
  Vec4 hit{};
  return h.sphereTest && h.sphereTest(cam->scene, &centre, 0.2f, 0x1000u, &hit);
}

Vec4 EyeAt(const Vec4& look, float distance, float pitch, float yaw) {
  return Vec4{look.x + distance * std::cos(pitch) * std::sin(yaw), look.y - distance * std::cos(pitch) * std::cos(yaw),
              look.z + distance * std::sin(pitch), 0.0f};
}

void SetFacing(CCharMgr* chr, float facing) { chr->m_yaw = chr->m_yawTarget = chr->m_yawGoal = facing; }

constexpr float kNearestEye = 1.3f;

CAMERA_HANDLER(SetNpcCamera2) {
  GameContext* c = ScriptGameContext();
  SceneCamera* cam = RunningCamera();
  SceneObject* leaderObject = c ? c->objects->leader : nullptr;
  SceneObject* found = c && cam ? ParseObjectRef(c, args[0].text, static_cast<SceneObject*>(owner), 0) : nullptr;
  if (!found || !leaderObject) return ScriptFinish(done, run, nextPc);
  CCharMgr* chr = ChrOf(found);
  CCharMgr* leader = ChrOf(leaderObject);
  CameraStoreLook(cam);
  const float f = chr->m_talkHeading;
  float ox, oy;
  TurnOffset(ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), f, &ox, &oy);
  const Vec4 model = ModelPosition(chr);
  const Vec4 look{model.x + ox, model.y + oy, model.z + ScriptArgFloat(args[3]), 0.0f};
  const Vec4 cp = *chr->GetPos(), lp = *leader->GetPos();
  float a = SafeAtan2(lp.x - cp.x, cp.y - lp.y);
  if (a < 0.0f) a = kTwoPi - std::fabs(a);
  if (a > kPi) a = FoldClosed(a);
  const float d = ScriptArgFloat(args[4]);
  const float dz = model.z - (ModelPosition(leader).z + 0.1f);
  const float q = dz == 0.0f && d == 0.0f ? 0.0f : std::asin(-(dz / std::sqrt(dz * dz + d * d)));
  const float upper = std::fabs(ScriptArgFloat(args[6])) * kDegToRad;
  const float lower = std::fabs(ScriptArgFloat(args[7])) * kDegToRad;
  const float rel = FoldClosed(a + f);
  float b = rel >= upper ? upper - f : rel <= -lower ? -lower - f : a;
  b = FoldClosed(b);
  // Pull the eye in past the last obstruction seen on the way from the far eye to the point.
  const Vec4 far = EyeAt(look, d, q, b);
  Vec4 eye = far;
  const Vec4 toLook{look.x - far.x, look.y - far.y, look.z - far.z, 0.0f};
  const float span = std::sqrt(toLook.x * toLook.x + toLook.y * toLook.y + toLook.z * toLook.z);
  if (span != 0.0f && span >= kNearestEye) {
    const Vec4 step{toLook.x / span * 0.2f, toLook.y / span * 0.2f, toLook.z / span * 0.2f, 0.0f};
    Vec4 probe = far;
    float left = span;
    while (left >= kNearestEye) {
      const bool hit = SphereBlocked(cam, probe);
      probe = Vec4{probe.x + step.x, probe.y + step.y, probe.z + step.z, 0.0f};
      if (hit) eye = probe;
      left -= 0.2f;
    }
  }
  const float ex = look.x - eye.x, ey = look.y - eye.y, ez = look.z - eye.z;
  const float distance = std::fmax(std::sqrt(ex * ex + ey * ey + ez * ez), kNearestEye);
  // Turn away from a wall, at most half a turn each way; with no free side the yaw stays.
  if (SphereBlocked(cam, EyeAt(look, distance, q, b))) {
    for (int32_t k = 1; k * 0.1f <= kPi; ++k) {
      const float off = k * 0.1f;
      if (!SphereBlocked(cam, EyeAt(look, distance, q, b - off))) {
        b -= off;
        break;
      }
      if (!SphereBlocked(cam, EyeAt(look, distance, q, b + off))) {
        b += off;
        break;
      }
    }
  }
  if (!(chr->m_flags & kCharFlagOptionT)) {
    const float turn = ScriptArgFloat(args[8]) * kDegToRad;
    const float facing = kPi - f;
    const bool beyond = b + kPi > facing || b + kPi < facing - kPi;
    SetFacing(chr, beyond ? kTwoPi - b + turn : kTwoPi - b - turn);
  }
  SetLookAt(cam, look.x, look.y, look.z);
  cam->pose.distance = distance;
  cam->pose.fov = ScriptArgFloat(args[5]) * kDegToRad;
  cam->pose.yaw = b;
  cam->pose.pitch = q;
  CameraRecenter(cam);
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(SetNpcCamera) {
  GameContext* c = ScriptGameContext();
  SceneCamera* cam = RunningCamera();
  SceneObject* found = c && cam ? ParseObjectRef(c, args[0].text, static_cast<SceneObject*>(owner), 0) : nullptr;
  if (!found) return ScriptFinish(done, run, nextPc);
  CCharMgr* chr = ChrOf(found);
  CameraStoreLook(cam);
  const float f = chr->m_talkHeading;
  float ox, oy;
  TurnOffset(ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), f, &ox, &oy);
  const float yaw = FoldClosed(kTwoPi - f + ScriptArgFloat(args[4]) * kDegToRad);
  if (!(chr->m_flags & kCharFlagOptionT)) SetFacing(chr, kTwoPi - yaw);
  const Vec4 model = ModelPosition(chr);
  SetLookAt(cam, model.x + ox, model.y + oy, model.z + ScriptArgFloat(args[3]));
  cam->pose.fov = ScriptArgFloat(args[7]) * kDegToRad;
  cam->pose.yaw = yaw;
  cam->pose.distance = ScriptArgFloat(args[6]);
  cam->pose.pitch = ScriptArgFloat(args[5]) * kDegToRad;
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(ResetNpcCamera) {
  GameContext* c = ScriptGameContext();
  SceneCamera* cam = RunningCamera();
  SceneObject* found = c && cam ? ParseObjectRef(c, args[0].text, static_cast<SceneObject*>(owner), 0) : nullptr;
  if (!found) return ScriptFinish(done, run, nextPc);
  CCharMgr* chr = ChrOf(found);
  if (!(chr->m_flags & kCharFlagOptionT)) SetFacing(chr, chr->m_talkHeading);
  if (c->sceneState & kCameraEventBits) CameraRecenter(cam);
  cam->pose.yaw = cam->storedYaw;
  cam->pose.distance = cam->storedDistance;
  cam->pose.pitch = cam->storedPitch;
  cam->pose.fov = cam->storedFov;
  SetLookAt(cam, cam->storedTarget.x, cam->storedTarget.y, cam->storedTarget.z);
  CameraReset(cam, 0);
  CameraRecenter(cam);
  return ScriptFinish(done, run, nextPc);
}

// The character's head turns toward where the camera's eye is now. The point lives in the
// shared ring, so it stays put while the camera moves on.
CAMERA_HANDLER(LookCamera) {
  GameContext* c = ScriptGameContext();
  SceneCamera* cam = RunningCamera();
  SceneObject* found = c && cam ? ParseObjectRef(c, args[0].text, static_cast<SceneObject*>(owner), 0) : nullptr;
  CCharMgr* chr = found ? ChrOf(found) : nullptr;
  if (chr && chr->m_model) {
    Vec4* point = LookTargetRingNext(&GetCharaArea().lookRing);
    LookTargetRingPut(&point->x, cam->eye.x);
    LookTargetRingPut(&point->y, cam->eye.y);
    LookTargetRingPut(&point->z, cam->eye.z);
    chr->m_lookTarget = point;
    chr->m_look.lookTarget = nullptr;
    chr->m_lookWeight = ScriptArgFloat(args[1]);
  }
  return ScriptFinish(done, run, nextPc);
}

// Amplitudes above 0 start the eye tremble (negatives count as 0); none above 0 stops it.
CAMERA_HANDLER(SetVevaShake) {
  GameContext* c = ScriptGameContext();
  SceneObject* found = c ? ParseObjectRef(c, args[0].text, static_cast<SceneObject*>(owner), 0) : nullptr;
  if (found) {
    CCharMgr* chr = ChrOf(found);
    const float h = ScriptArgFloat(args[1]), v = ScriptArgFloat(args[2]);
    const bool on = h > 0.0f || v > 0.0f;
    chr->m_vevaShakeH = on ? std::fmax(h, 0.0f) : 0.0f;
    chr->m_vevaShakeV = on ? std::fmax(v, 0.0f) : 0.0f;
    chr->m_vevaShakeTime = on ? std::max(ScriptArgInt(args[3]), 0) : 0;
    chr->m_vevaShakeActive = on ? 1 : 0;
  }
  return ScriptFinish(done, run, nextPc);
}

#undef CAMERA_HANDLER

}  // namespace
}  // namespace camera_chr_commands

void InstallCameraChrCommands(ScriptHandler* table) {
  using namespace camera_chr_commands;
  table[0x81F2 - kScriptOpBase] = PlayerCamera;
  table[0x81F4 - kScriptOpBase] = CameraFollowSet;
  table[0x81F5 - kScriptOpBase] = CameraFollowReset;
  table[0x8201 - kScriptOpBase] = SetNpcCamera;
  table[0x8202 - kScriptOpBase] = SetNpcCamera2;
  table[0x8203 - kScriptOpBase] = ResetNpcCamera;
  table[0x81F3 - kScriptOpBase] = LookCamera;
  table[0x8204 - kScriptOpBase] = SetVevaShake;
}
