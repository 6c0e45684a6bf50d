#include "field/move_commands.h"

#include <cmath>
#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "field/point_walk.h"
#include "field/script_command_chr.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"

namespace {

constexpr float kWalkDegToRad = 0.0174533f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kCircleLead = 0.15915492f;
constexpr float kCentreRadius = 1e-6f;

// Statement scratch of the walking commands (the mover slots are at the end).
constexpr int32_t kScratchStart = 0;    // Vec4: start position
constexpr int32_t kScratchFacing = 16;  // float: start facing
constexpr int32_t kScratchAngle = 0;    // float: circle start angle, height or tilt at the start
constexpr int32_t kScratchRadius = 4;   // float: circle radius

CCharMgr* Chr(const char* text, ScriptTarget* owner) { return ScriptCommandChr(ScriptGameContext(), text, owner); }

float WrapOpen(float a) {  // into (-pi, pi]
  a = WrapTurn(a);
  return a <= -kPi ? a + (2.0f * kPi) : a;
}

void LogNan(float v) {
  if (std::isnan(v)) ErrorLog("nan\n");
}

const uint8_t* Unfinished(const uint8_t* nextPc) { return nextPc; }

const uint8_t* Gone(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, int32_t slot = kScratchMover) {
  SetScratchTarget(run, slot, nullptr);
  return ScriptFinish(done, run, nextPc);
}

// ---- Point walks ------------------------------------------------------------------------------

struct PointWalkArgs {
  float radius, speed;
  bool motion, instant;
  bool endActions;  // MoveForwardEx without motions leaves the end alone
};

const uint8_t* PointWalk(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, CCharMgr* w, const Vec4& target,
                         const PointWalkArgs& a) {
  const float t = run->timer;
  if (WalkWithinRadius(w, target, a.radius) || (t != 0.0f && WalkOvershot(w, target))) {
    SetScratchTarget(run, kScratchMover, nullptr);
    if (a.endActions) WalkEnd(w, a.motion, a.instant);
    return ScriptFinish(done, run, nextPc);
  }
  WalkOn(w, target, a.speed, a.motion, a.instant, &run->timer);
  SetScratchTarget(run, kScratchMover, w);
  return Unfinished(nextPc);
}

Vec4 ArgVec(const ScriptArg* args, int32_t first) {
  return Vec4{ScriptArgFloat(args[first]), ScriptArgFloat(args[first + 1]), ScriptArgFloat(args[first + 2]), 0.0f};
}

const uint8_t* MoveTo(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  return PointWalk(nextPc, done, run, w, ArgVec(args, 1),
                   {ScriptArgFloat(args[4]), ScriptArgFloat(args[5]), true, false, true});
}

const uint8_t* MoveToEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  return PointWalk(nextPc, done, run, w, ArgVec(args, 1),
                   {ScriptArgFloat(args[4]), ScriptArgFloat(args[5]), ScriptArgInt(args[6]) != 0,
                    ScriptArgInt(args[7]) != 0, true});
}

const uint8_t* MoveToEx2(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  if (run->timer == 0.0f) ScratchSet(run, kScratchStart, w->m_pos);
  const Vec4 p0 = ScratchGet<Vec4>(run, kScratchStart);
  const Vec4 off = ArgVec(args, 1);
  return PointWalk(nextPc, done, run, w, Vec4{p0.x + off.x, p0.y + off.y, p0.z + off.z, 0.0f},
                   {ScriptArgFloat(args[4]), ScriptArgFloat(args[5]), ScriptArgInt(args[6]) != 0,
                    ScriptArgInt(args[7]) != 0, true});
}

Vec4 ChrTarget(const char* text, ScriptTarget* owner) {
  CCharMgr* k = Chr(text, owner);
  return k ? Vec4{k->m_pos.x, k->m_pos.y, k->m_pos.z, 0.0f} : Vec4{};
}

const uint8_t* MoveToChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  return PointWalk(nextPc, done, run, w, ChrTarget(args[1].text, owner),
                   {ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), true, false, true});
}

const uint8_t* MoveToChrEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  return PointWalk(nextPc, done, run, w, ChrTarget(args[1].text, owner),
                   {ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), ScriptArgInt(args[4]) != 0,
                    ScriptArgInt(args[5]) != 0, true});
}

// The start position and facing, taken on the statement's first run.
void KeepStart(ScriptRunState* run, CCharMgr* w, float facing) {
  if (run->timer != 0.0f) return;
  ScratchSet(run, kScratchStart, w->m_pos);
  ScratchSet(run, kScratchFacing, facing);
}

Vec4 AheadOf(const ScriptRunState* run, float distance) {
  const Vec4 p0 = ScratchGet<Vec4>(run, kScratchStart);
  const float f0 = ScratchGet<float>(run, kScratchFacing);
  return Vec4{p0.x - std::sin(f0) * distance, p0.y - std::cos(f0) * distance, p0.z, 0.0f};
}

const uint8_t* MoveToEx3(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  KeepStart(run, w, w->m_yaw);  // the body's own angle, not the scripts' facing
  const Vec4 p0 = ScratchGet<Vec4>(run, kScratchStart);
  const float f0 = ScratchGet<float>(run, kScratchFacing);
  const float u = ScriptArgFloat(args[1]), v = ScriptArgFloat(args[2]), h = ScriptArgFloat(args[3]);
  const Vec4 target{p0.x + u * std::cos(f0) + v * std::sin(f0), p0.y - u * std::sin(f0) + v * std::cos(f0), p0.z + h,
                    0.0f};
  return PointWalk(nextPc, done, run, w, target,
                   {ScriptArgFloat(args[4]), ScriptArgFloat(args[5]), ScriptArgInt(args[6]) != 0,
                    ScriptArgInt(args[7]) != 0, true});
}

const uint8_t* MoveForward(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  KeepStart(run, w, w->GetYaw());
  return PointWalk(nextPc, done, run, w, AheadOf(run, ScriptArgFloat(args[1])),
                   {ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), true, false, true});
}

const uint8_t* MoveForwardEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  KeepStart(run, w, w->GetYaw());
  const bool motion = ScriptArgInt(args[4]) != 0;
  return PointWalk(nextPc, done, run, w, AheadOf(run, ScriptArgFloat(args[1])),
                   {ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), motion, false, motion});
}

// ---- Direction walks --------------------------------------------------------------------------

const uint8_t* DirectionWalk(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, CCharMgr* w, const Vec4& dir,
                             float speed, int32_t frames, bool motion, bool instant) {
  if (static_cast<float>(frames) - run->timer > 0.0f) {
    WalkAlong(w, WalkUnit(dir), speed, motion, instant);
    SetScratchTarget(run, kScratchMover, w);
    return Unfinished(nextPc);
  }
  SetScratchTarget(run, kScratchMover, nullptr);
  WalkEnd(w, motion, instant);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* Move(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  return DirectionWalk(nextPc, done, run, w, ArgVec(args, 1), ScriptArgFloat(args[4]), ScriptArgInt(args[5]), true,
                       false);
}

const uint8_t* MoveEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run);
  return DirectionWalk(nextPc, done, run, w, ArgVec(args, 1), ScriptArgFloat(args[4]), ScriptArgInt(args[5]),
                       ScriptArgInt(args[6]) != 0, ScriptArgInt(args[7]) != 0);
}

// ---- Circle walk ------------------------------------------------------------------------------

float AngleAround(const Vec4& p, const Vec4& q) { return SafeAtan2(p.x - q.x, p.y - q.y) + kPi; }

const uint8_t* MoveRotate(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w) return Gone(nextPc, done, run, kScratchRotateMover);
  const Vec4 q = ArgVec(args, 1);
  float e = ScriptArgFloat(args[4]) * kWalkDegToRad;
  const float endRadius = ScriptArgFloat(args[5]);
  const float speed = ScriptArgFloat(args[7]);
  const bool motion = ScriptArgInt(args[8]) != 0, instant = ScriptArgInt(args[9]) != 0;
  const float t = run->timer;
  const Vec4 d{w->m_pos.x - q.x, w->m_pos.y - q.y, w->m_pos.z - q.z, w->m_pos.w};
  LogNan(d.x), LogNan(d.y), LogNan(d.z), LogNan(d.w);
  if (t == 0.0f) {
    ScratchSet(run, kScratchAngle, AngleAround(w->m_pos, q));
    ScratchSet(run, kScratchRadius, std::sqrt(d.x * d.x + d.y * d.y));
  }
  const float r = ScratchGet<float>(run, kScratchRadius);
  // On the centre there is no circle to lead along (the lead angle would divide by 0): the walk
  // is over where it stands.
  if (!(r >= kCentreRadius)) {
    SetScratchTarget(run, kScratchRotateMover, nullptr);
    WalkEnd(w, motion, instant);
    return ScriptFinish(done, run, nextPc);
  }
  if (ScriptArgInt(args[6]) != 0) e += ScratchGet<float>(run, kScratchAngle);
  const float k = AngleAround(w->m_pos, q);
  const float g = WrapTurn(e - k);
  const float step = std::fmin(w->m_moveSpeed + w->m_accel, 1.5f * speed);
  const float lead = g >= 0.0f ? k + kCircleLead * step / r : k - kCircleLead * step / r;
  const float g2 = WrapOpen(e - lead);
  if (t != 0.0f) {
    const float ex = d.x + r * std::sin(e), ey = d.y + r * std::cos(e);
    if (ex * ex + ey * ey < endRadius * endRadius || g2 * g < 0.0f) {
      SetScratchTarget(run, kScratchRotateMover, nullptr);
      WalkEnd(w, motion, instant);
      return ScriptFinish(done, run, nextPc);
    }
  }
  Vec4 dir{q.x - r * std::sin(lead) - w->m_pos.x, q.y - r * std::cos(lead) - w->m_pos.y, q.z - w->m_pos.z, 0.0f};
  LogNan(dir.x), LogNan(dir.y), LogNan(dir.z);
  WalkAlong(w, WalkUnit(dir), speed, motion, instant);
  SetScratchTarget(run, kScratchRotateMover, w);
  return Unfinished(nextPc);
}

// ---- Height, impulses and tilt ----------------------------------------------------------------

const uint8_t* MoveZ(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                     ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  if (!w || !IsHeightFree(w)) return ScriptFinish(done, run, nextPc);
  const float t = run->timer;
  if (t == 0.0f) {
    ScratchSet(run, kScratchAngle, w->m_pos.z);
    return Unfinished(nextPc);
  }
  const float z0 = ScratchGet<float>(run, kScratchAngle);
  const float h = ScriptArgFloat(args[1]);
  const float amount = ScriptArgInt(args[2]) != 0 ? h : h - z0;
  const float frames = static_cast<float>(ScriptArgInt(args[4]));
  if (frames - t > 0.0f) {
    w->m_pos.z = z0 + amount * HeightEase(t / frames, ScriptArgInt(args[3]));
    return Unfinished(nextPc);
  }
  w->m_pos.z = z0 + amount;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* Jump(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* w = Chr(args[0].text, owner)) {
    w->m_onGround = 1;
    w->m_airHits = 0;
    StartJump(w, ScriptArgFloat(args[1]));
  }
  return ScriptFinish(done, run, nextPc);
}

void AddDash(CCharMgr* w, const ScriptArg* args, Vec4* into) {
  const float speed = ScriptArgFloat(args[1]);
  const float phi = w->m_yaw + ScriptArgFloat(args[2]) * kWalkDegToRad;
  const Vec4 add{-std::sin(phi) * speed, -std::cos(phi) * speed, 0.0f, 0.0f};
  Vec4AddAssign(into, &add);
}

const uint8_t* Dash(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* w = Chr(args[0].text, owner)) AddDash(w, args, &w->m_work.dashVelocity);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ForceDash(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* w = Chr(args[0].text, owner)) AddDash(w, args, &w->m_work.forceDashVelocity);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* Tilt(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, float* angle, const ScriptArg* args) {
  const float target = ScriptArgFloat(args[1]);
  const float frames = ScriptArgFloat(args[2]);
  const float t = run->timer;
  if (t == 0.0f && frames > 0.0f) {
    ScratchSet(run, kScratchAngle, *angle * kRadToDeg);
    return Unfinished(nextPc);
  }
  if (frames - t > 0.0f) {
    const float a0 = ScratchGet<float>(run, kScratchAngle);
    *angle = (a0 + (target - a0) * t / frames) * kWalkDegToRad;
    return Unfinished(nextPc);
  }
  *angle = target * kWalkDegToRad;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* PitchChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  return w ? Tilt(nextPc, done, run, &w->m_pitch, args) : ScriptFinish(done, run, nextPc);
}

const uint8_t* RollChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  return w ? Tilt(nextPc, done, run, &w->m_roll, args) : ScriptFinish(done, run, nextPc);
}

}  // namespace

void InstallWalkCommands(ScriptHandler* table) {
  const struct {
    int32_t opcode;
    ScriptHandler handler;
  } rows[] = {
      {0x800C, Move},        {0x800D, MoveTo},         {0x800E, MoveToChr}, {0x800F, MoveEx},
      {0x8010, MoveToEx},    {0x8011, MoveToEx2},      {0x8012, MoveToChrEx}, {0x80EF, MoveToEx3},
      {0x81D8, MoveForward}, {0x821D, MoveForwardEx},  {0x801C, MoveRotate}, {0x801B, MoveZ},
      {0x8018, Jump},        {0x8019, Dash},           {0x801A, ForceDash},  {0x8160, PitchChr},
      {0x8161, RollChr},
  };
  for (const auto& r : rows) table[r.opcode - kScriptOpBase] = r.handler;
}
