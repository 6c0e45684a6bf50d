#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_mgr.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "model/node.h"
#include "player/camera.h"
#include "player/camera_commands.h"
#include "platform/settings.h"
#include "player/player.h"
#include "player/player_area.h"
#include "table/balance.h"

namespace camera_state_commands {
namespace {

constexpr float kPi = 3.141593f;
constexpr float kDegToRad = 0.0174533f;
constexpr float kNearest = 0.1f;  // the near plane never comes closer

SceneCamera* RunningCamera() {
  GameContext* c = ScriptGameContext();
  return c ? SceneCameraOf(c->scene) : nullptr;
}

void SetLookAt(SceneCamera* cam, const Vec4& p) {
  const Vec4 q{p.x, p.y, p.z, 0.0f};
  cam->target = q;
  cam->play.smTarget = q;
  cam->play.prevSmTarget = q;
  cam->lookBase = q;
}

#define CAMERA_HANDLER(name)                                                                                 \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget*)

// Holds the thread for the whole ramp; the start lives in the statement's scratch.
CAMERA_HANDLER(ChangeCameraZoom) {
  SceneCamera* cam = RunningCamera();
  if (!cam) return ScriptFinish(done, run, nextPc);
  const int32_t mode = ScriptArgInt(args[0]);
  const float target = ScriptArgFloat(args[1]);
  const float frames = static_cast<float>(ScriptArgInt(args[2]));
  const float t = run->timer;
  if (frames - t > 0.0f) {
    float start;
    if (t == 0.0f) {
      start = cam->zoomDivisorWanted;
      std::memcpy(run->scratch, &start, sizeof start);
      return nextPc;
    }
    std::memcpy(&start, run->scratch, sizeof start);
    float p = t / frames;
    if (mode == 2) p = (1.0f - std::cos(kPi * p)) * 0.5f;
    else if (mode == 4) p = std::sin(p * 1.5707965f);
    cam->zoomDivisorWanted = start + (target - start) * p;
    return nextPc;
  }
  cam->zoomDivisorWanted = target;
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(SaveCamera) {
  (void)args;
  if (SceneCamera* cam = RunningCamera()) {
    SavedCameraPose& s = GetPlayerArea().savedCamera;
    s.pose = cam->pose;
    s.eye = cam->eye;
    s.lookAt = cam->lookBase;
  }
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(RestoreCamera) {
  SceneCamera* cam = RunningCamera();
  if (!cam) return ScriptFinish(done, run, nextPc);
  const SavedCameraPose& s = GetPlayerArea().savedCamera;
  const int32_t kind = ScriptArgInt(args[0]);
  const int32_t frames = ScriptArgInt(args[1]);
  int32_t mode = frames != 0 ? 1 : 0;
  if (kind == 2 || kind == 3) mode = 2;
  if (kind == 4 || kind == 5) mode = 5;
  CameraLookAtSetup(cam, mode, s.pose.distance, s.pose.yaw, s.pose.pitch, s.pose.fov, static_cast<float>(frames),
                    s.pose.roll, s.pose.eyeNode, s.pose.targetNode);
  if (frames > 0) {
    // Glide to the saved pose; the look height travels from where the look-at point is now.
    cam->moveEnd = s.pose;
    cam->moveEnd.trackTime = s.lookAt.z;
    cam->moveStart.trackTime = cam->play.smTarget.z;
    cam->moveElapsed = 0.0f;
    cam->moveDuration = static_cast<float>(frames);
    cam->trackFlag = 1;
    if (cam->moveKind == 0) cam->moveKind = mode ? mode : 1;
  } else {
    cam->eye = s.eye;
    SetLookAt(cam, s.lookAt);
    cam->pose.nearZ = std::fmax(s.pose.nearZ, kNearest);
    cam->pose.farZ = s.pose.farZ;
    CameraSaveState(cam);
    CameraSnapToIdeal(cam, 0);
  }
  cam->pose.roll = 0.0f;
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(SetCameraMode) {
  if (SceneCamera* cam = RunningCamera()) cam->eventMode = ScriptArgInt(args[0]);
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(SetCameraZPlane) {
  if (SceneCamera* cam = RunningCamera()) {
    cam->pose.nearZ = std::fmax(ScriptArgFloat(args[0]), kNearest);
    cam->pose.farZ = ScriptArgFloat(args[1]);
  }
  return ScriptFinish(done, run, nextPc);
}

void ResetPlanes(SceneCamera* cam) {
  cam->pose.nearZ = std::fmax(cam->defaultNear, kNearest);
  cam->pose.farZ = cam->defaultFar;
}

CAMERA_HANDLER(ResetCameraZPlane) {
  (void)args;
  if (SceneCamera* cam = RunningCamera()) ResetPlanes(cam);
  return ScriptFinish(done, run, nextPc);
}

// '@' asks for the first node whose name begins with the rest.
CNode* FindMapCameraNode(SceneCamera* cam, const char* name) {
  const CameraHooks& h = GetCameraHooks();
  if (!h.findMapNode || !name) return nullptr;
  return name[0] == '@' ? h.findMapNode(cam->scene, name + 1, true) : h.findMapNode(cam->scene, name, false);
}

void ChangeToMapCamera(SceneCamera* cam, const char* name, bool immediate) {
  CNode* node = FindMapCameraNode(cam, name);
  if (!node) {
    // Back to the player's follow camera at once.
    CameraLookAtSetup(cam, -1, 0.0f, 0.0f, 0.40492f, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
    return;
  }
  char aimName[kNodeNameBytes + 16];
  // The node's name field may lack its terminator.
  std::snprintf(aimName, sizeof aimName, "%s%.*s.Target", name[0] == '@' ? "@" : "",
                static_cast<int>(strnlen(node->m_name, kNodeNameBytes)), node->m_name);
  CNode* aim = FindMapCameraNode(cam, aimName);
  if (!aim) return;
  const CameraHooks& h = GetCameraHooks();
  Vec4 e{}, t{};
  if (!h.nodePosition || !h.nodePosition(node, &e) || !h.nodePosition(aim, &t)) return;
  const Vec4 d{e.x - t.x, e.y - t.y, e.z - t.z, 0.0f};
  const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const float yaw = kPi - SafeAtan2(d.x, d.y);
  const float pitch = SafeAtan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
  const uint8_t flags = node->m_camera[0];
  const float fov = node->m_camera[1] * kDegToRad;
  const float time = immediate ? 0.0f : node->m_camera[2];
  const int32_t mode = (flags & 0x4) ? 2 : (flags & 0x8) ? 4 : (flags & 0x10) ? 3 : 1;
  CameraLookAtSetup(cam, mode, distance, yaw, pitch, fov, time, cam->pose.roll, node, aim);
}

CAMERA_HANDLER(ChangeCamera) {
  if (SceneCamera* cam = RunningCamera()) ChangeToMapCamera(cam, args[0].text, false);
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(ForceChangeCamera) {
  if (SceneCamera* cam = RunningCamera()) ChangeToMapCamera(cam, args[0].text, true);
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(EarthQuake) {
  if (SceneCamera* cam = RunningCamera())
    CameraShakeParams(cam, static_cast<float>(ScriptArgInt(args[2])), ScriptArgFloat(args[0]),
                      ScriptArgFloat(args[1]));
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(CameraShakeParam) {
  if (SceneCamera* cam = RunningCamera())
    CameraSwayParams(cam, ScriptArgFloat(args[0]), ScriptArgFloat(args[1]), ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}

CAMERA_HANDLER(ResetPresetCamera) {
  (void)args;
  if (SceneCamera* cam = RunningCamera()) {
    cam->presetOverride = 0;
    cam->presetFade = 255;
    cam->presetHasData = 0;
    ResetPlanes(cam);
  }
  return ScriptFinish(done, run, nextPc);
}

// The shadow-map camera's three values; the map's display factor scales the first and third,
// as the map's own shadow record does when it loads.
CAMERA_HANDLER(SetShadowCamera) {
  SceneCamera* cam = RunningCamera();
  FieldScene* field = cam && cam->scene ? SceneField(cam->scene) : nullptr;
  if (field) {
    const float m = GetMapValue(GetSettings());
    field->shadowWork[3] = ScriptArgFloat(args[0]) * m;
    field->shadowWork[4] = ScriptArgFloat(args[1]);
    field->shadowWork[5] = ScriptArgFloat(args[2]) * m;
  }
  return ScriptFinish(done, run, nextPc);
}

float CameraBalance(const SceneCamera* cam, int32_t column) {
  const GameContext* c = cam->scene ? cam->scene->context : nullptr;
  const BalanceTable* t = c && c->balance ? c->balance : GetBalanceTable();
  // A column the row lacks reads as 0.
  return GetBalanceValue(t, static_cast<int32_t>(BalanceRowId::CAMERA_DEFAULT_PARAM), column);
}

// The follow parameters took new values: the ideal pose is recomputed and taken at once.
void SnapToNewFollowPose(SceneCamera* cam) {
  if (FieldScene* field = cam->scene ? SceneField(cam->scene) : nullptr) field->camera.poseMarker = -1.0f;
  CameraSnapToIdeal(cam, 1);
}

// Distance, field of view and pitch as given; the two look heights on top of the balance
// table's.
CAMERA_HANDLER(SetZu8Camera) {
  if (SceneCamera* cam = RunningCamera()) {
    CameraGameplayState& p = cam->play;
    p.distance = ScriptArgFloat(args[0]);
    p.fov = ScriptArgFloat(args[1]);
    p.basePitch = ScriptArgFloat(args[2]);
    p.lookHeightMax = ScriptArgFloat(args[3]) + CameraBalance(cam, 3);
    p.lookHeightMin = ScriptArgFloat(args[4]) + CameraBalance(cam, 4);
    p.followExtra = CameraBalance(cam, 7);
    SnapToNewFollowPose(cam);
  }
  return ScriptFinish(done, run, nextPc);
}

// Back to the current map's own camera; a map that gave none falls back on the balance
// table's, as it did when it loaded.
CAMERA_HANDLER(ResetZu8Camera) {
  (void)args;
  if (SceneCamera* cam = RunningCamera()) {
    if (!CameraApplyMapPose(cam)) CameraLoadBalancePose(cam);
    SnapToNewFollowPose(cam);
  }
  return ScriptFinish(done, run, nextPc);
}

// The camera follows the party leader again; flag 0 also snaps it there with warm-up updates.
CAMERA_HANDLER(ResetCameraObserver) {
  SceneCamera* cam = RunningCamera();
  if (!cam) return ScriptFinish(done, run, nextPc);
  GameContext* c = ScriptGameContext();
  if (CPlayer* leader = c && c->objects->leader ? AsCPlayer(ChrOf(c->objects->leader)) : nullptr) {
    leader->SwayX = leader->SwayY = leader->SwayZ = leader->SwayW = 0.0f;
    leader->SwayAmplitude = 0.0f;
  }
  CameraReset(cam, ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

#undef CAMERA_HANDLER

}  // namespace
}  // namespace camera_state_commands

void InstallCameraStateCommands(ScriptHandler* table) {
  using namespace camera_state_commands;
  const struct {
    int32_t opcode;
    ScriptHandler handler;
  } rows[] = {
      {0x8021, ChangeCameraZoom}, {0x8026, SaveCamera},        {0x8027, RestoreCamera},
      {0x805B, SetCameraMode},    {0x805C, SetCameraZPlane},   {0x805D, ResetCameraZPlane},
      {0x805E, ChangeCamera},     {0x80FC, ForceChangeCamera}, {0x808E, EarthQuake},
      {0x816C, CameraShakeParam}, {0x80CA, ResetPresetCamera}, {0x8188, SetShadowCamera},
      {0x8153, SetZu8Camera},     {0x8154, ResetZu8Camera},    {0x80AA, ResetCameraObserver},
  };
  for (const auto& r : rows) table[r.opcode - kScriptOpBase] = r.handler;
}
