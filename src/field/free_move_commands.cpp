#include "field/free_move_commands.h"

#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/motion_play.h"
#include "field/free_cursor.h"
#include "field/point_walk.h"
#include "field/script_command_chr.h"
#include "game/game_scene.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"

namespace free_move_commands {
namespace {

// Below this the character faces the point and walks; above it, it turns on the spot.
constexpr float kFacingTolerance = 0.002f;
constexpr float kHalfTurn = 3.141593f;
constexpr int32_t kCandidates = 3;
// FreeCursor's scratch: set once the cursor has been started.
constexpr int32_t kScratchCursorStarted = 0;

float HorizontalDistanceSq(const Vec4& p, float x, float y) {
  const float dx = x - p.x, dy = y - p.y;
  return dx * dx + dy * dy;
}

// Three random points within r of the centre; the one farthest from the character wins, a
// later one on equal distances.
void PickOffset(CCharMgr* w, float cx, float cy, float r, float* ox, float* oy) {
  float x[kCandidates], y[kCandidates], d[kCandidates];
  const Vec4& p = *w->GetPos();
  for (int32_t k = 0; k < kCandidates; ++k) {
    const float distance = RandomUnitFloat() * r;
    const float angle = RandomUnitFloat() * 2.0f * kHalfTurn;
    x[k] = std::cos(angle) * distance;
    y[k] = std::sin(angle) * distance;
    d[k] = HorizontalDistanceSq(p, cx + x[k], cy + y[k]);
  }
  int32_t best = 2;
  if (d[0] > d[1] && d[0] > d[2]) best = 0;
  else if (d[1] > d[2]) best = 1;
  *ox = x[best];
  *oy = y[best];
}

const uint8_t* EndWalk(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, CCharMgr* w) {
  SetScratchTarget(run, kScratchMover, nullptr);
  w->m_speedMul = w->m_speedMulDefault;
  w->RequestMainMotionByName("ANI_WAIT", -1, 1);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* Going(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, CCharMgr* w) {
  SetScratchTarget(run, kScratchMover, w);
  return ScriptWait(done, run, nextPc);
}

// Stuck against something (at speed but hardly moving) the flag counts up; otherwise it is 1.
void KeepWalkingFlag(ScriptRunState* run, CCharMgr* w, float speedFactor) {
  const float e = speedFactor * w->m_speedMul;
  const float f = w->m_frameFactor;
  const Vec4& p = *w->GetPos();
  const float dx = p.x - w->m_prevPos.x, dy = p.y - w->m_prevPos.y, dz = p.z - w->m_prevPos.z;
  const float moved = dx * dx + dy * dy + dz * dz;
  const bool stuck = w->m_moveSpeed > e * 0.5f && moved < f * f * 0.09f * e * e;
  ScratchSet<float>(run, kFreeMoveScratchWalking, stuck ? ScratchGet<float>(run, kFreeMoveScratchWalking) + f : 1.0f);
}

void TurnOnTheSpot(CCharMgr* w, float v) {
  const int32_t motion = v < 0.0f ? w->m_ani.rotateR : v > 0.0f ? w->m_ani.rotateL : -1;
  if (motion < 0) w->RequestMainMotionByName("ANI_WALK", -1, 1);
  else w->RequestMainMotion(motion, -1, 1);
}

const uint8_t* FreeMove(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = ScriptCommandChr(ScriptGameContext(), args[0].text, owner);
  if (!w) {
    ErrorLog("ScpFreeMove chr_id hen\n");
    SetScratchTarget(run, kScratchMover, nullptr);
    return ScriptFinish(done, run, nextPc);
  }
  const float cx = ScriptArgFloat(args[1]), cy = ScriptArgFloat(args[2]);
  const float speedFactor = ScriptArgFloat(args[5]);
  // Drawn on every run, so the random sequence advances as the game's does.
  const float r = RandomUnitFloat() * ScriptArgFloat(args[4]);
  if (run->timer == 0.0f) {
    float ox = 0.0f, oy = 0.0f;
    PickOffset(w, cx, cy, r, &ox, &oy);
    ScratchSet<float>(run, kFreeMoveScratchOffset, ox);
    ScratchSet<float>(run, kFreeMoveScratchOffset + 4, oy);
    ScratchSet<float>(run, kFreeMoveScratchOffset + 8, 0.0f);
    ScratchSet<float>(run, kFreeMoveScratchWalking, 0.0f);
    return Going(nextPc, done, run, w);
  }
  const float tx = cx + ScratchGet<float>(run, kFreeMoveScratchOffset);
  const float ty = cy + ScratchGet<float>(run, kFreeMoveScratchOffset + 4);
  const Vec4& p = *w->GetPos();
  const Vec4& q = w->m_prevPos;
  const float toX = tx - p.x, toY = ty - p.y;
  if ((tx - q.x) * toX + (ty - q.y) * toY < 0.0f) return EndWalk(nextPc, done, run, w);
  // Standing on the point there is no way left to face: without this the walk never ends.
  const float left = std::sqrt(toX * toX + toY * toY);
  if (!(left > 0.0f)) return EndWalk(nextPc, done, run, w);
  const float ux = toX / left, uy = toY / left;
  w->m_yawGoal = FacingOf(ux, uy);
  const float v = WrapTurn(w->m_yaw - w->m_yawGoal);
  if (std::fabs(v) < kFacingTolerance) {
    w->SetMoveVec(ux, uy, 0.0f);
    TurnToMoveDir(w);
    w->m_speedMul = speedFactor * w->m_speedMulDefault;
    w->RequestMainMotionByName(IsRunSpeed(w, speedFactor) ? "ANI_RUN" : "ANI_WALK", -1, 1);
    KeepWalkingFlag(run, w, speedFactor);
    return Going(nextPc, done, run, w);
  }
  // Turned away once it walks: pushed off its course, it stops where it is.
  if (ScratchGet<float>(run, kFreeMoveScratchWalking) != 0.0f) return EndWalk(nextPc, done, run, w);
  TurnOnTheSpot(w, v);
  return Going(nextPc, done, run, w);
}

const uint8_t* FreeCursorCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  if (!scene) return ScriptFinish(done, run, nextPc);
  if (!run->scratch[kScratchCursorStarted]) {
    run->scratch[kScratchCursorStarted] = 1;
    FreeCursor(scene, ScriptArgInt(args[0]), ScriptArgInt(args[1]), args[2].text);
  }
  if (FreeCursorRunning(scene)) return ScriptWait(done, run, nextPc);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* CancelFreeCursorCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                       ScriptThread*, ScriptArg*, ScriptTarget*) {
  CancelFreeCursor(ScriptGameScene());
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace free_move_commands

void InstallFreeMoveCommands(ScriptHandler* table) {
  using namespace free_move_commands;
  table[0x808A - kScriptOpBase] = FreeMove;
  table[0x81A2 - kScriptOpBase] = FreeCursorCommand;
  table[0x81A3 - kScriptOpBase] = CancelFreeCursorCommand;
}
