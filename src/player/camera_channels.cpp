#include <cmath>

#include "chara/char_mgr.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "player/camera.h"
#include "player/camera_commands.h"
#include "script/script_tasks.h"

namespace camera_channels {
namespace {

constexpr float kPi = 3.141593f;
constexpr float kTwoPi = 6.283186f;
constexpr float kDegToRad = 0.0174533f;

float Ease(int32_t mode, float p) {
  if (mode == 2) return (1.0f - std::cos(kPi * p)) * 0.5f;
  if (mode == 4) return std::sin(p * 1.5707965f);
  return p;
}

// The short way round: the difference folded into [-pi, pi).
float WrapAngle(float d) {
  while (d >= kPi) d -= kTwoPi;
  while (d < -kPi) d += kTwoPi;
  return d;
}

SceneCamera* RunningCamera() {
  GameContext* c = ScriptGameContext();
  return c ? SceneCameraOf(c->scene) : nullptr;
}

Vec4 Point(const float v[3]) { return Vec4{v[0], v[1], v[2], 0.0f}; }

// The look-at point is kept in four copies; a channel moves them together.
void SetLookAt(SceneCamera* cam, const Vec4& p) {
  const Vec4 q{p.x, p.y, p.z, 0.0f};
  cam->target = q;
  cam->play.smTarget = q;
  cam->play.prevSmTarget = q;
  cam->lookBase = q;
}

void ReportNan(const Vec4& v) {
  if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z) || std::isnan(v.w)) ErrorLog("nan");
}

// Yaw, pitch and distance of an eye offset d (eye minus look-at point).
void AimFrom(SceneCamera* cam, const Vec4& d, float distance) {
  cam->pose.yaw = kPi - SafeAtan2(d.x, d.y);
  cam->pose.pitch = SafeAtan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
  cam->pose.distance = distance;
}

// Turns the camera toward the point as seen from its eye, keeping the distance.
void ReAim(SceneCamera* cam, const Vec4& point, bool checkNan) {
  const Vec4 d{cam->eye.x - point.x, cam->eye.y - point.y, cam->eye.z - point.z, cam->eye.w};
  if (checkNan) ReportNan(d);
  AimFrom(cam, d, CameraDistance(cam));
}

enum class Scalar { kDistance, kElevation, kRotation, kPers, kRoll };

float ReadScalar(const SceneCamera* cam, Scalar which) {
  switch (which) {
    case Scalar::kDistance: return CameraDistance(cam);
    case Scalar::kElevation: return CameraPitch(cam);
    case Scalar::kRotation: return CameraYaw(cam);
    case Scalar::kPers: return CameraPresentFov(cam);
    case Scalar::kRoll: return cam->pose.roll;
  }
  return 0.0f;
}

void WriteScalar(SceneCamera* cam, Scalar which, float v) {
  switch (which) {
    case Scalar::kDistance: cam->pose.distance = v; break;
    case Scalar::kElevation: cam->pose.pitch = v; break;
    case Scalar::kRotation: cam->pose.yaw = v; break;
    case Scalar::kPers: cam->pose.fov = v; break;
    case Scalar::kRoll: cam->pose.roll = v; break;
  }
}

// The timer before this step: 0 means the channel has only just been filled.
void StepScalar(SceneCamera* cam, ScriptCameraChannel* ch, Scalar which, float dt) {
  if (!ch->active) return;
  const float t = ch->timer;
  ch->timer += dt;
  // The field of view's target is given in degrees.
  const float target = which == Scalar::kPers ? ch->target * kDegToRad : ch->target;
  if (static_cast<float>(ch->frames) - t <= 0.0f) {
    WriteScalar(cam, which, target);
    ch->active = 0;
    return;
  }
  if (t == 0.0f) {
    ch->start = ReadScalar(cam, which);
    return;
  }
  const float p = Ease(ch->mode, t / static_cast<float>(ch->frames));
  float diff = target - ch->start;
  if (which == Scalar::kRotation || which == Scalar::kRoll) diff = WrapAngle(diff);
  WriteScalar(cam, which, ch->start + diff * p);
}

void StepLookAt(SceneCamera* cam, ScriptCameraPointChannel* ch, float dt) {
  if (!ch->active) return;
  const bool aim = ch->mode & 1;
  const float t = ch->timer;
  ch->timer += dt;
  if (static_cast<float>(ch->frames) - t <= 0.0f) {
    const Vec4 target = Point(ch->target);
    if (aim) ReAim(cam, target, false);
    SetLookAt(cam, target);
    ch->active = 0;
    return;
  }
  if (t == 0.0f) {
    ch->start[0] = cam->lookBase.x;
    ch->start[1] = cam->lookBase.y;
    ch->start[2] = cam->lookBase.z;
    return;
  }
  const float p = Ease(ch->mode & ~1, t / static_cast<float>(ch->frames));
  Vec4 point{};
  for (int32_t k = 0; k < 3; ++k) (&point.x)[k] = ch->start[k] + (ch->target[k] - ch->start[k]) * p;
  if (aim) ReAim(cam, point, true);
  SetLookAt(cam, point);
}

// The eye travels around and toward the fixed look-at point.
void AimEyeAt(SceneCamera* cam, const Vec4& eye) {
  const Vec4 d{eye.x - cam->lookBase.x, eye.y - cam->lookBase.y, eye.z - cam->lookBase.z, 0.0f};
  AimFrom(cam, d, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
}

void StepEye(SceneCamera* cam, ScriptCameraPointChannel* ch, float dt) {
  if (!ch->active) return;
  const float t = ch->timer;
  ch->timer += dt;
  if (static_cast<float>(ch->frames) - t <= 0.0f) {
    AimEyeAt(cam, Point(ch->target));
    ch->active = 0;
    return;
  }
  if (t == 0.0f) {
    const Vec4& look = cam->lookBase;
    const Vec4 d{cam->eye.x - look.x, cam->eye.y - look.y, cam->eye.z - look.z, 0.0f};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float s = l > 0.0f ? CameraDistance(cam) / l : 0.0f;
    const Vec4 start{look.x + d.x * s, look.y + d.y * s, look.z + d.z * s, 0.0f};
    ReportNan(start);
    ch->start[0] = start.x;
    ch->start[1] = start.y;
    ch->start[2] = start.z;
    return;
  }
  const float p = Ease(ch->mode, t / static_cast<float>(ch->frames));
  Vec4 point{};
  for (int32_t k = 0; k < 3; ++k) (&point.x)[k] = ch->start[k] + (ch->target[k] - ch->start[k]) * p;
  AimEyeAt(cam, point);
}

void StepFollow(SceneCamera* cam, ScriptCameraFollow* f) {
  if (!f->active) return;
  GameContext* context = ScriptGameContext();
  SceneObject* found = context ? ParseObjectRef(context, f->name, static_cast<SceneObject*>(f->owner), 0) : nullptr;
  if (!found) {
    f->active = 0;
    return;
  }
  CCharMgr* chr = ChrOf(found);
  const float facing = chr->GetYaw();
  const Vec4 pos = *chr->GetPos();
  float ox = 0.0f, oy = 0.0f;
  // Both horizontal offsets must be present for the offset to turn with the character.
  if (std::fabs(f->x) >= 0.001f && std::fabs(f->y) >= 0.001f) {
    const float r = std::sqrt(f->x * f->x + f->y * f->y);
    ox = -(std::cos(std::acos(f->x / r) - facing) * r);
    oy = -(std::sin(std::asin(f->y / r) - facing) * r);
  }
  SetLookAt(cam, Vec4{pos.x + ox, pos.y + oy, pos.z + f->height + f->z, 0.0f});
}

ScriptCameraTasks* Tasks(ScriptRunState* run) { return run->taskSet ? &run->taskSet->camera : nullptr; }

void FillScalar(ScriptCameraChannel* ch, int32_t mode, float target, int32_t frames) {
  ch->mode = mode;
  ch->target = target;
  ch->frames = frames;
  ch->timer = 0.0f;
  ch->active = 1;
}

void FillPoint(ScriptCameraPointChannel* ch, const ScriptArg* args) {
  ch->mode = ScriptArgInt(args[0]);
  for (int32_t k = 0; k < 3; ++k) ch->target[k] = ScriptArgFloat(args[1 + k]);
  ch->frames = ScriptArgInt(args[4]);
  ch->timer = 0.0f;
  ch->active = 1;
}

#define CAMERA_HANDLER(name)                                                                                 \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget*)

CAMERA_HANDLER(MoveCameraAt) {
  if (ScriptCameraTasks* c = Tasks(run)) FillPoint(&c->lookAt, args);
  return ScriptFinish(done, run, nextPc);
}
CAMERA_HANDLER(MoveCamera) {
  if (ScriptCameraTasks* c = Tasks(run)) FillPoint(&c->eye, args);
  return ScriptFinish(done, run, nextPc);
}
CAMERA_HANDLER(ChangeCameraDistance) {
  if (ScriptCameraTasks* c = Tasks(run))
    FillScalar(&c->distance, ScriptArgInt(args[0]), ScriptArgFloat(args[1]), ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}
CAMERA_HANDLER(ChangeCameraElevation) {
  if (ScriptCameraTasks* c = Tasks(run))
    FillScalar(&c->elevation, ScriptArgInt(args[0]), ScriptArgFloat(args[1]) * kDegToRad, ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}
CAMERA_HANDLER(RotateCamera) {
  if (ScriptCameraTasks* c = Tasks(run))
    FillScalar(&c->rotation, ScriptArgInt(args[0]), ScriptArgFloat(args[1]) * kDegToRad, ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}
CAMERA_HANDLER(ChangeCameraPers) {
  if (ScriptCameraTasks* c = Tasks(run))
    FillScalar(&c->pers, ScriptArgInt(args[0]), ScriptArgFloat(args[1]), ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}
CAMERA_HANDLER(RollCamera) {
  if (ScriptCameraTasks* c = Tasks(run))
    FillScalar(&c->roll, ScriptArgInt(args[0]), ScriptArgFloat(args[1]) * kDegToRad, ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}

int32_t ActiveMask(const ScriptCameraTasks& c) {
  return (c.lookAt.active ? kCameraChannelLookAt : 0) | (c.distance.active ? kCameraChannelDistance : 0) |
         (c.elevation.active ? kCameraChannelElevation : 0) | (c.rotation.active ? kCameraChannelRotation : 0) |
         (c.pers.active ? kCameraChannelPers : 0) | (c.roll.active ? kCameraChannelRoll : 0) |
         (c.eye.active ? kCameraChannelEye : 0);
}

void StopChannels(ScriptCameraTasks* c, int32_t mask) {
  if (mask & kCameraChannelLookAt) c->lookAt.active = 0;
  if (mask & kCameraChannelDistance) c->distance.active = 0;
  if (mask & kCameraChannelElevation) c->elevation.active = 0;
  if (mask & kCameraChannelRotation) c->rotation.active = 0;
  if (mask & kCameraChannelPers) c->pers.active = 0;
  if (mask & kCameraChannelRoll) c->roll.active = 0;
  if (mask & kCameraChannelEye) c->eye.active = 0;
}

// A zero step first lets channels filled this frame take their start and ends those whose
// time is already up, so a wait after a zero-frame move ends in the same frame.
const uint8_t* WaitChannels(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, int32_t mask) {
  ScriptCameraTasks* c = Tasks(run);
  if (!c || !(mask & kCameraChannelAll)) return ScriptFinish(done, run, nextPc);
  UpdateChrScriptTasks(run->taskSet, 0.0f);
  if (ActiveMask(*c) & mask) return nextPc;
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(WaitCamera) {
  (void)args;
  return WaitChannels(nextPc, done, run, kCameraChannelAll);
}
CAMERA_HANDLER(WaitCameraEx) { return WaitChannels(nextPc, done, run, ScriptArgInt(args[0])); }
CAMERA_HANDLER(StopCamera) {
  (void)args;
  if (ScriptCameraTasks* c = Tasks(run)) StopChannels(c, kCameraChannelAll);
  return ScriptFinish(done, run, nextPc);
}
CAMERA_HANDLER(StopCameraEx) {
  if (ScriptCameraTasks* c = Tasks(run)) StopChannels(c, ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}
CAMERA_HANDLER(FixCamera) {
  (void)args;
  if (SceneCamera* cam = RunningCamera()) CameraRecenter(cam);
  if (ScriptCameraTasks* c = Tasks(run)) StopChannels(c, kCameraChannelAll);
  return ScriptFinish(done, run, nextPc);
}

#undef CAMERA_HANDLER

}  // namespace
}  // namespace camera_channels

void StepCameraTasksOn(SceneCamera* cam, ScriptTaskSet* set, float dt) {
  using namespace camera_channels;
  if (!cam || !set) return;
  ScriptCameraTasks& c = set->camera;
  StepLookAt(cam, &c.lookAt, dt);
  StepScalar(cam, &c.distance, Scalar::kDistance, dt);
  StepScalar(cam, &c.elevation, Scalar::kElevation, dt);
  StepScalar(cam, &c.rotation, Scalar::kRotation, dt);
  StepScalar(cam, &c.pers, Scalar::kPers, dt);
  StepScalar(cam, &c.roll, Scalar::kRoll, dt);
  StepEye(cam, &c.eye, dt);
  StepFollow(cam, &c.follow);
}

void StepCameraTasks(ScriptTaskSet* set, float dt) { StepCameraTasksOn(camera_channels::RunningCamera(), set, dt); }

void InstallCameraChannelCommands(ScriptHandler* table, ScriptMachine* machine) {
  using namespace camera_channels;
  const struct {
    int32_t opcode;
    ScriptHandler handler;
  } rows[] = {
      {0x801F, MoveCameraAt},  {0x8024, ChangeCameraDistance}, {0x8023, ChangeCameraElevation},
      {0x8020, RotateCamera},  {0x8022, ChangeCameraPers},     {0x80FD, RollCamera},
      {0x8025, MoveCamera},    {0x81D9, WaitCamera},           {0x81E0, WaitCameraEx},
      {0x81E1, StopCamera},    {0x81E2, StopCameraEx},         {0x8137, FixCamera},
  };
  for (const auto& r : rows) table[r.opcode - kScriptOpBase] = r.handler;
  machine->stepTaskCamera = StepCameraTasks;
}

void InstallCameraCommands(ScriptHandler* table, ScriptMachine* machine) {
  InstallCameraChannelCommands(table, machine);
  InstallCameraStateCommands(table);
  InstallCameraChrCommands(table);
}
