#include "player/key_anime_play.h"

#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "field/script_command_chr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/key_anime_commands.h"
#include "game/key_animes.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "player/camera.h"
#include "script/script_machine.h"

namespace {

constexpr float kToDeg = 57.29578f;
constexpr float kToRad = 0.0174533f;

// What a playback statement keeps in its scratch from its first run.
struct PlayState {
  float time;
  float basePos[4];
  float baseAngles[4];  // degrees
};
static_assert(sizeof(PlayState) <= sizeof(ScriptRunState::scratch));

PlayState LoadState(const ScriptRunState& run) {
  PlayState s;
  std::memcpy(&s, run.scratch, sizeof s);
  return s;
}
void StoreState(ScriptRunState* run, const PlayState& s) { std::memcpy(run->scratch, &s, sizeof s); }

struct Frame {
  bool play;
  KeyAnimeSample pos, ang;
};

// Advances the play time and samples both tracks; play is false once both have ended.
Frame Advance(ScriptRunState* run, PlayState* s, bool first, float speed, int32_t posKey, int32_t angKey,
              float frameStep) {
  if (!first) s->time += speed * frameStep;
  Frame f{};
  f.pos = SampleKeyAnime(posKey, s->time);
  f.ang = SampleKeyAnime(angKey, s->time);
  f.play = (f.pos.found && s->time <= f.pos.end) || (f.ang.found && s->time <= f.ang.end);
  StoreState(run, *s);
  return f;
}

// (x, y) turned by the angle a (radians).
void Turn(float a, float* x, float* y) {
  const float c = std::cos(a), sn = std::sin(a);
  const float nx = *x * c - *y * sn;
  *y = *x * sn + *y * c;
  *x = nx;
}

// A relative track's position: turned by the angle (radians) about the base, then moved onto it.
void OntoBase(const PlayState& s, float turn, float* pos) {
  Turn(turn, &pos[0], &pos[1]);
  pos[0] += s.basePos[0];
  pos[1] += s.basePos[1];
  pos[2] += s.basePos[2];
}

}  // namespace

const uint8_t* KeyAnimeCamera(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  SceneCamera* cam = SceneCameraOf(scene);
  if (!cam) return ScriptFinish(done, run, nextPc);
  const int32_t mode = ScriptArgInt(args[3]);
  const bool first = run->timer == 0.0f;
  PlayState s = LoadState(*run);
  if (first) {
    s = PlayState{};
    s.basePos[0] = cam->target.x;
    s.basePos[1] = cam->target.y;
    s.basePos[2] = cam->target.z;
    s.basePos[3] = cam->pose.distance;
    s.baseAngles[0] = cam->pose.pitch * kToDeg;
    s.baseAngles[1] = cam->pose.roll * kToDeg;
    s.baseAngles[2] = cam->pose.yaw * kToDeg;
    s.baseAngles[3] = CameraFOV(cam) * kToDeg;
    GameContext* c = ScriptGameContext();
    if (mode == 2 && c && c->objects->leader) {
      CCharMgr* leader = ChrOf(c->objects->leader);
      const Vec4* p = leader->GetPos();
      s.basePos[0] = p->x;
      s.basePos[1] = p->y;
      s.basePos[2] = p->z;
      s.baseAngles[2] = 180.0f - leader->GetYaw() * kToDeg;
    }
  }
  const Frame f = Advance(run, &s, first, ScriptArgFloat(args[0]), ScriptArgInt(args[1]), ScriptArgInt(args[2]),
                          scene->frameStep);
  if (!f.play) return ScriptFinish(done, run, nextPc);
  float pos[4] = {s.basePos[0], s.basePos[1], s.basePos[2], s.basePos[3]};
  float ang[4] = {s.baseAngles[0], s.baseAngles[1], s.baseAngles[2], s.baseAngles[3]};
  const bool relative = mode == 1 || mode == 2;
  if (f.pos.hasKeys) {
    pos[0] = f.pos.value.x;
    pos[1] = f.pos.value.y;
    pos[2] = f.pos.value.z;
    pos[3] = f.pos.value.w;
    if (relative) OntoBase(s, s.baseAngles[2] * kToRad, pos);
  }
  if (f.ang.hasKeys) {
    ang[0] = f.ang.value.x;
    ang[1] = f.ang.value.y;
    ang[2] = f.ang.value.z;
    ang[3] = f.ang.value.w;
    if (relative) ang[2] += s.baseAngles[2];
  }
  const Vec4 target{pos[0], pos[1], pos[2], cam->target.w};
  cam->target = cam->storedTarget = cam->lookBase = target;
  cam->pose.distance = pos[3];
  cam->pose.pitch = ang[0] * kToRad;
  cam->pose.roll = ang[1] * kToRad;
  cam->pose.yaw = ang[2] * kToRad;
  if (ang[3] >= 1.0f) cam->pose.fov = ang[3] * kToRad;
  const float p = cam->pose.pitch, y = cam->pose.yaw, d = cam->pose.distance;
  cam->eye = Vec4{target.x - d * std::cos(p) * std::sin(y), target.y + d * std::cos(p) * std::cos(y),
                  target.z - d * std::sin(p), cam->eye.w};
  if (std::isnan(cam->eye.x) || std::isnan(cam->eye.y) || std::isnan(cam->eye.z)) ErrorLog("nan");
  CameraSaveState(cam);
  CameraRecenter(cam);
  return nextPc;
}

const uint8_t* KeyAnimeChara(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameScene* scene = ScriptGameScene();
  CCharMgr* chr = scene ? ScriptCommandChr(ScriptGameContext(), args[0].text, owner) : nullptr;
  if (!chr) return ScriptFinish(done, run, nextPc);
  const int32_t mode = ScriptArgInt(args[4]);
  const bool first = run->timer == 0.0f;
  PlayState s = LoadState(*run);
  if (first) {
    s = PlayState{};
    s.basePos[0] = chr->m_pos.x;
    s.basePos[1] = chr->m_pos.y;
    s.basePos[2] = chr->m_pos.z;
    s.basePos[3] = chr->m_pos.w;
    s.baseAngles[0] = chr->m_pitch * kToDeg;
    s.baseAngles[1] = chr->m_roll * kToDeg;
    s.baseAngles[2] = chr->GetYaw() * kToDeg;
  }
  const Frame f = Advance(run, &s, first, ScriptArgFloat(args[1]), ScriptArgInt(args[2]), ScriptArgInt(args[3]),
                          scene->frameStep);
  if (!f.play) return ScriptFinish(done, run, nextPc);
  float pos[3] = {s.basePos[0], s.basePos[1], s.basePos[2]};
  float ang[3] = {s.baseAngles[0], s.baseAngles[1], s.baseAngles[2]};
  const bool relative = mode == 1 || mode == 2;
  if (f.pos.hasKeys) {
    pos[0] = f.pos.value.x;
    pos[1] = f.pos.value.y;
    pos[2] = f.pos.value.z;
    // A character's facing turns the other way round from the camera's yaw.
    if (relative) OntoBase(s, -s.baseAngles[2] * kToRad, pos);
  }
  if (f.ang.hasKeys) {
    ang[0] = f.ang.value.x;
    ang[1] = f.ang.value.y;
    ang[2] = f.ang.value.z;
    if (relative) {
      ang[0] -= s.baseAngles[0];
      ang[1] -= s.baseAngles[1];
      ang[2] += s.baseAngles[2];
    }
  }
  chr->SetPos(pos[0], pos[1], pos[2]);
  if (mode == 2) {
    chr->m_pitch = ang[0] * kToRad;
    chr->m_roll = ang[1] * kToRad;
  }
  chr->m_yaw = chr->m_yawTarget = chr->m_yawGoal = ang[2] * kToRad;
  return nextPc;
}

void InstallKeyAnimeCommands(ScriptHandler* table) {
  table[kSlotKeyAnimeCreate] = KeyAnimeCreate;
  table[kSlotKeyAnimeSet] = KeyAnimeSet;
  table[kSlotKeyAnimeCamera] = KeyAnimeCamera;
  table[kSlotKeyAnimeChara] = KeyAnimeChara;
  table[kSlotKeyAnimeRelease] = KeyAnimeRelease;
}
