#include "field/look_commands.h"

#include <atomic>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/look_target_ring.h"
#include "chara/party_placement.h"
#include "field/field_area.h"
#include "field/script_command_chr.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "game/script_command_context.h"
#include "libmisc/maths.h"
#include "model/node.h"

namespace {

constexpr float kDegToRad = 0.0174533f;
// Directions are looked along by a point this far out.
constexpr float kFar = 100000.0f;
constexpr float kDefaultLimitArg = -999999.0f;
constexpr float kDefaultSpeedArg = -1.0f;
constexpr float kDefaultSpeed = 0.2f;
constexpr float kDefaultYawMin = -0.87266f, kDefaultYawMax = 0.87266f;
constexpr float kDefaultPitchMin = -0.34907f, kDefaultPitchMax = 0.87266f;

CCharMgr* Chr(const ScriptArg& arg, ScriptTarget* owner) {
  return ScriptCommandChr(ScriptGameContext(), arg.text, owner);
}

// A character whose head can be aimed at a point: one with a model.
CCharMgr* ModelChr(const ScriptArg& arg, ScriptTarget* owner) {
  CCharMgr* c = Chr(arg, owner);
  return c && c->m_model ? c : nullptr;
}

Vec4 ModelOrigin(const CCharMgr* c) {
  const Matrix44& m = c->m_model->m_worldmatrix;
  return Vec4{m.m[12], m.m[13], m.m[14], m.m[15]};
}

Vec4* TakeRingPoint() { return LookTargetRingNext(&GetCharaArea().lookRing); }

void AimAt(CCharMgr* c, const Vec4* point, float weight) {
  c->m_lookTarget = point;
  c->m_look.lookTarget = nullptr;
  c->m_look.lookTargetWord = 0;
  c->m_lookWeight = weight;
}

// Yaw relative to the heading and pitch above the horizon, both in degrees.
void LookDirection(CCharMgr* c, int32_t yaw, int32_t pitch, float weight) {
  const float u = -c->GetYaw() - static_cast<float>(yaw) * kDegToRad;
  const float b = static_cast<float>(pitch) * kDegToRad;
  const Vec4 o = ModelOrigin(c);
  Vec4* p = TakeRingPoint();
  LookTargetRingPut(&p->x, std::sin(u) * std::cos(b) * kFar + o.x);
  LookTargetRingPut(&p->y, -std::cos(u) * std::cos(b) * kFar + o.y);
  LookTargetRingPut(&p->z, std::sin(b) * kFar + o.z);
  LookTargetRingPut(&p->w, 1.0f);
  AimAt(c, p, weight);
}

// The point is copied: the other character may go away while this one still looks.
void LookAtChr(CCharMgr* c, CCharMgr* other, float weight) {
  c->m_look.lookTarget = other;
  c->m_look.lookPoint = ModelOrigin(other);
  c->m_lookTarget = &c->m_look.lookPoint;
  c->m_lookWeight = weight;
}

// The ring point's fourth value is left as it was.
void LookToPoint(CCharMgr* c, float x, float y, float z, float weight) {
  Vec4* p = TakeRingPoint();
  LookTargetRingPut(&p->x, x);
  LookTargetRingPut(&p->y, y);
  LookTargetRingPut(&p->z, z);
  AimAt(c, p, weight);
}

void EndLook(CCharMgr* c, float weight) {
  c->m_lookTarget = nullptr;
  c->m_look.lookTarget = nullptr;
  c->m_look.lookTargetWord = 0;
  c->m_lookWeight = weight;
}

bool Near(float v, float to, float within) { return std::fabs(v - to) <= within; }

float LimitArg(const ScriptArg& arg, float fallback) {
  const float v = ScriptArgFloat(arg);
  return Near(v, kDefaultLimitArg, 0.001f) ? fallback : v * kDegToRad;
}

float SpeedArg(const ScriptArg& arg) {
  const float v = ScriptArgFloat(arg);
  return Near(v, kDefaultSpeedArg, 0.001f) ? kDefaultSpeed : v;
}

// ---- Look-at --------------------------------------------------------------------------------

const uint8_t* Look(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = ModelChr(args[0], owner)) LookDirection(c, ScriptArgInt(args[1]), ScriptArgInt(args[2]), 1.0f);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LookEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = ModelChr(args[0], owner))
    LookDirection(c, ScriptArgInt(args[1]), ScriptArgInt(args[2]), ScriptArgFloat(args[3]));
  return ScriptFinish(done, run, nextPc);
}

void LookChrWith(ScriptArg* args, ScriptTarget* owner, float weight) {
  CCharMgr* c = Chr(args[0], owner);
  CCharMgr* other = c ? ModelChr(args[1], owner) : nullptr;
  if (other) LookAtChr(c, other, weight);
}

const uint8_t* LookChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  LookChrWith(args, owner, 1.0f);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LookChrEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  LookChrWith(args, owner, ScriptArgFloat(args[2]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LookTo(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = ModelChr(args[0], owner))
    LookToPoint(c, ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), 1.0f);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LookToEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                        ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = ModelChr(args[0], owner))
    LookToPoint(c, ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), ScriptArgFloat(args[3]),
                ScriptArgFloat(args[4]));
  return ScriptFinish(done, run, nextPc);
}

// The direction is taken relative to the heading; a zero vector looks at the model origin.
const uint8_t* LookVec(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = ModelChr(args[0], owner)) {
    float x = ScriptArgFloat(args[1]), y = ScriptArgFloat(args[2]), z = ScriptArgFloat(args[3]);
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0f) {
      x /= length;
      y /= length;
      z /= length;
    }
    const float h = -c->GetYaw();
    const float tx = x * std::cos(h) - y * std::sin(h);
    const float ty = x * std::sin(h) + y * std::cos(h);
    const Vec4 o = ModelOrigin(c);
    LookToPoint(c, tx * kFar + o.x, ty * kFar + o.y, z * kFar + o.z, 1.0f);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LookReset(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = Chr(args[0], owner)) EndLook(c, 1.0f);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LookResetEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = Chr(args[0], owner)) EndLook(c, ScriptArgFloat(args[1]));
  return ScriptFinish(done, run, nextPc);
}

// ---- Head roll, limits, speeds and eyes -----------------------------------------------------

const uint8_t* LookRoll(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                        ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = Chr(args[0], owner)) {
    c->m_lookRollIn = ScriptArgFloat(args[1]) * kDegToRad;
    c->m_lookWeight = 1.0f;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LookRollEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = Chr(args[0], owner)) {
    c->m_lookRollIn = ScriptArgFloat(args[1]) * kDegToRad;
    c->m_lookWeight = ScriptArgFloat(args[2]);
  }
  return ScriptFinish(done, run, nextPc);
}

// Yaw minimum, yaw maximum, pitch minimum, pitch maximum in degrees; -999999 keeps a default.
const uint8_t* LookRotateLimit(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = Chr(args[0], owner)) {
    c->m_lookYawMin = LimitArg(args[1], kDefaultYawMin);
    c->m_lookYawMax = LimitArg(args[2], kDefaultYawMax);
    c->m_lookPitchMin = LimitArg(args[3], kDefaultPitchMin);
    c->m_lookPitchMax = LimitArg(args[4], kDefaultPitchMax);
  }
  return ScriptFinish(done, run, nextPc);
}

// The scripts give the yaw speed first, then pitch and roll.
const uint8_t* LookSpd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = Chr(args[0], owner)) {
    c->m_lookRateYaw = SpeedArg(args[1]);
    c->m_lookRatePitch = SpeedArg(args[2]);
    c->m_lookRateRoll = SpeedArg(args[3]);
  }
  return ScriptFinish(done, run, nextPc);
}

// The blend of the head limits starts at the rate and moves toward its goal at the speed; the
// head step puts both back once the event is over.
const uint8_t* LookEyeRate(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* c = Chr(args[0], owner);
  if (c && c->m_eyeNode) {
    const float rate = ScriptArgFloat(args[1]);
    const float speed = ScriptArgFloat(args[2]);
    c->m_lookBlend = !(rate > 0.0f) ? 0.0f : rate > 1.0f ? 1.0f : rate;
    c->m_lookBlendRate = speed > 0.0f && speed < 1.0f ? speed : 1.0f;
    c->m_lookRestart = 1;
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Emotion icons --------------------------------------------------------------------------

// Arguments: character, height offset, icon kind, (unused), speed, play count.
void AddEmotion(ScriptArg* args, ScriptTarget* owner, float scale, bool silent, bool plain) {
  GameScene* scene = ScriptGameScene();
  CCharMgr* c = scene ? Chr(args[0], owner) : nullptr;
  if (!c) return;
  const float speed = ScriptArgFloat(args[4]);
  const int32_t count = ScriptArgInt(args[5]);
  GetEmotionIconCalls().add(&scene->charIcons, c, ScriptArgInt(args[2]), 0.0f, ScriptArgFloat(args[1]), scale,
                            speed > 0.0f ? speed : 0.0f, count > 0 ? count : 0, false, silent, false, false, plain);
}

const uint8_t* Emotion(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  AddEmotion(args, owner, 1.0f, false, false);
  return ScriptFinish(done, run, nextPc);
}

// Adds a sound switch and a scale; an icon at its plain height and size is marked plain.
const uint8_t* EmotionEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  const float scale = ScriptArgFloat(args[7]);
  const bool plain = Near(ScriptArgFloat(args[1]), 0.0f, 0.00001f) && Near(scale, 1.0f, 0.00001f);
  AddEmotion(args, owner, scale, ScriptArgInt(args[6]) == 0, plain);
  return ScriptFinish(done, run, nextPc);
}

// A group word ("ALL", "NPCALL", "MONSALL", "PARTYALL") or one character.
const uint8_t* StopEmotion(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (GameScene* scene = ScriptGameScene()) {
    auto* fadeOut = GetEmotionIconCalls().fadeOut;
    SceneObject* self = dynamic_cast<SceneObject*>(owner);
    int32_t prev = -1;
    for (;;) {
      CCharMgr* c = nullptr;
      const int32_t n = NextCharByRef(scene, &c, args[0].text, prev, self);
      if (c) fadeOut(&scene->charIcons, c);
      if (n < 0) break;
      prev = n;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

EmotionIconCalls& GetEmotionIconCalls() { return GetFieldArea().emotionIcons; }

void InstallLookCommands(ScriptHandler* table) {
  table[0x8069 - kScriptOpBase] = Look;
  table[0x81D3 - kScriptOpBase] = LookEx;
  table[0x806A - kScriptOpBase] = LookChr;
  table[0x81D4 - kScriptOpBase] = LookChrEx;
  table[0x806B - kScriptOpBase] = LookTo;
  table[0x81D5 - kScriptOpBase] = LookToEx;
  table[0x806C - kScriptOpBase] = LookVec;
  table[0x806D - kScriptOpBase] = LookReset;
  table[0x81D6 - kScriptOpBase] = LookResetEx;
  table[0x8135 - kScriptOpBase] = LookRoll;
  table[0x81D7 - kScriptOpBase] = LookRollEx;
  table[0x8134 - kScriptOpBase] = LookRotateLimit;
  table[0x8136 - kScriptOpBase] = LookSpd;
  table[0x81EF - kScriptOpBase] = LookEyeRate;
  table[0x806E - kScriptOpBase] = Emotion;
  table[0x80C4 - kScriptOpBase] = EmotionEx;
  table[0x80BE - kScriptOpBase] = StopEmotion;
}
