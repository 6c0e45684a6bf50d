#include "field/query_commands.h"

#include <cmath>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "field/field_area.h"
#include "field/free_move_commands.h"
#include "field/point_walk.h"
#include "field/script_command_chr.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/script_command_context.h"
#include "libmisc/run_trace.h"
#include "model/node.h"

namespace query_commands {
namespace {

constexpr float kDegToRad = 0.0174533f;
constexpr float kHalfTurn = 3.141593f;
constexpr float kFullTurn = 6.283186f;
constexpr int32_t kNone = -1;
// A half angle of view wider than this sees everything: every candidate counts as looking.
constexpr float kEverythingInView = -1.0f;
constexpr uint32_t kSightMask = 0x1;

CCharMgr* Chr(const ScriptArg& arg, ScriptTarget* owner) {
  return ScriptCommandChr(ScriptGameContext(), arg.text, owner);
}

CCharMgr* SearchTarget(GameScene* scene, CCharMgr* searcher, float range, uint32_t kindMask) {
  // First index 0, step 1, no extra candidates, line of sight checked.
  return GetQueryCommandCalls().searchTarget(scene, searcher, range, kindMask, 0, 1, 0, 1);
}

CCharMgr* SearchWatcher(GameScene* scene, const Vec4& point, float range, float cosine, uint32_t kindMask) {
  return GetQueryCommandCalls().searchWatcher(scene, &point, range, cosine, cosine, kindMask);
}

bool SightBlocked(GameScene* scene, CCharMgr* from, const Vec4& a, const Vec4& b) {
  return GetQueryCommandCalls().segmentTest(scene, from, kSightMask, &a, &b, nullptr, 0, 1) != 0;
}

// Into (-pi, pi].
float WrapHalfOpen(float a) {
  a = WrapTurn(a);
  return a <= -kHalfTurn ? a + kFullTurn : a;
}

// Where the target lies as seen by the looker, relative to the facing scripts see.
float RelativeBearing(CCharMgr* looker, CCharMgr* target) {
  const Vec4& p = *looker->GetPos();
  const Vec4& q = *target->GetPos();
  return WrapHalfOpen(FacingOf(q.x - p.x, q.y - p.y) - looker->GetYaw());
}

float DistanceSq(CCharMgr* a, CCharMgr* b) {
  const Vec4& p = *a->GetPos();
  const Vec4& q = *b->GetPos();
  const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
  return dx * dx + dy * dy + dz * dz;
}

int32_t IdOf(CCharMgr* c) { return c ? c->ObjectId() : kNone; }

const uint8_t* Answer(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, int32_t flag, int32_t value) {
  if (GameContext* game = ScriptGameContext()) SetFlag(game, flag, value);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetNearChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* searcher = Chr(args[0], owner);
  CCharMgr* found = searcher ? SearchTarget(ScriptGameScene(), searcher, ScriptArgFloat(args[2]),
                                            static_cast<uint32_t>(ScriptArgInt(args[3])))
                             : nullptr;
  return Answer(nextPc, done, run, ScriptArgInt(args[1]), IdOf(found));
}

const uint8_t* GetNearWatchChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* watched = Chr(args[0], owner);
  CCharMgr* found = nullptr;
  if (watched) {
    const float half = ScriptArgFloat(args[4]) * kDegToRad;
    const float cosine = half > kHalfTurn ? kEverythingInView : std::cos(half);
    found = SearchWatcher(ScriptGameScene(), ChrEyePoint(watched), ScriptArgFloat(args[2]), cosine,
                          static_cast<uint32_t>(ScriptArgInt(args[3])));
  }
  return Answer(nextPc, done, run, ScriptArgInt(args[1]), IdOf(found));
}

bool CanWatch(CCharMgr* watcher, CCharMgr* watched, float distance, float halfAngle) {
  if (!watcher || !watched) return false;
  if (DistanceSq(watcher, watched) > distance * distance) return false;
  if (std::fabs(RelativeBearing(watcher, watched)) > halfAngle) return false;
  return !SightBlocked(ScriptGameScene(), watcher, ChrEyePoint(watcher), ChrEyePoint(watched));
}

const uint8_t* IsCanWatchChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  const bool seen = CanWatch(Chr(args[1], owner), Chr(args[2], owner), ScriptArgFloat(args[3]),
                             ScriptArgFloat(args[4]) * kDegToRad);
  return Answer(nextPc, done, run, ScriptArgInt(args[0]), seen ? 1 : 0);
}

// The arc runs from start toward growing angles to end and may pass through the back.
bool OnArc(float bearing, float start, float end) {
  float a = WrapHalfOpen(start), b = WrapHalfOpen(end), g = WrapHalfOpen(bearing);
  if (b < a) b += kFullTurn;
  if (a > g) g += kFullTurn;
  return b >= g;
}

const uint8_t* CheckChrAngle(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* looker = Chr(args[1], owner);
  CCharMgr* target = Chr(args[2], owner);
  const bool on = looker && target &&
                  OnArc(RelativeBearing(looker, target), ScriptArgFloat(args[3]) * kDegToRad,
                        ScriptArgFloat(args[4]) * kDegToRad);
  return Answer(nextPc, done, run, ScriptArgInt(args[0]), on ? 1 : 0);
}

const uint8_t* CheckChrDistance(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* a = Chr(args[1], owner);
  CCharMgr* b = Chr(args[2], owner);
  bool within = false;
  if (a && b) {
    const float least = ScriptArgFloat(args[3]), greatest = ScriptArgFloat(args[4]);
    const float d = DistanceSq(a, b);
    within = least * least <= d && d <= greatest * greatest;
  }
  return Answer(nextPc, done, run, ScriptArgInt(args[0]), within ? 1 : 0);
}

// The scene keeps the target's object id, not the character: a removed character then simply
// finds no arrow target.
const uint8_t* SetArrowTarget(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (GameScene* scene = ScriptGameScene()) {
    scene->arrow.target = IdOf(Chr(args[0], owner));
    RUN_TRACE_EVENT("arrow %d", scene->arrow.target);
  }
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace query_commands

QueryCommandCalls& GetQueryCommandCalls() { return GetFieldArea().queryCalls; }

Vec4 ChrEyePoint(CCharMgr* c) {
  if (const CNode* eye = c->m_eyeNode) {
    const float* m = eye->m_worldmatrix.m;
    return Vec4{m[12], m[13], m[14], 0.0f};
  }
  Vec4 p = *c->GetPos();
  p.z += c->m_radius * 0.5f + c->m_height;
  return p;
}

void InstallQueryCommands(ScriptHandler* table) {
  using namespace query_commands;
  const struct {
    int32_t opcode;
    ScriptHandler handler;
  } rows[] = {
      {0x81A8, GetNearChr},    {0x81A9, GetNearWatchChr},  {0x81B7, IsCanWatchChr},
      {0x80FE, CheckChrAngle}, {0x80FF, CheckChrDistance}, {0x81B8, SetArrowTarget},
  };
  for (const auto& r : rows) table[r.opcode - kScriptOpBase] = r.handler;
  InstallFreeMoveCommands(table);
}
