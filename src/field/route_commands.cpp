#include "field/route_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/route_graph.h"
#include "chara/route_plan.h"
#include "chara/route_search.h"
#include "field/field_map.h"
#include "field/point_walk.h"
#include "field/script_command_chr.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/script_command_context.h"
#include "libmisc/syslock.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "script/script_area.h"

namespace route_commands {
namespace {

constexpr int32_t kMoveToEx = 0x8010, kMoveToChrEx = 0x8012;
constexpr uint32_t kNodeKeyPath = 0x100000;
constexpr int32_t kMaxRoutePoints = 32;

// Statement scratch of the route and key moves (the moving character is at kScratchMover).
constexpr int32_t kScratchStop = 0;       // byte: finish on the next frame
constexpr int32_t kScratchRequested = 1;  // byte: the route search has been asked for
constexpr int32_t kScratchKey = 4;        // int: the key the key move heads for (-1 none yet)

CCharMgr* Chr(const char* text, ScriptTarget* owner) { return ScriptCommandChr(ScriptGameContext(), text, owner); }

bool Flag(int32_t n) {
  GameContext* context = ScriptGameContext();
  return context && GetFlag(context, n) != 0;
}

void StoreFlag(int32_t n, int32_t value) {
  if (GameContext* context = ScriptGameContext()) SetFlag(context, n, value);
}

int32_t RoundAway(float v) { return static_cast<int32_t>(v < 0.0f ? v - 0.5f : v + 0.5f); }

uint32_t RouteMask(CCharMgr* w) {
  uint32_t mask = !w || w->IsMonster() ? 3u : 11u;
  if (Flag(629) && (Flag(615) || Flag(585))) mask += 4u;
  if (Flag(615)) mask += 0x20000u;
  return mask;
}

// ---- The route point list -----------------------------------------------------------------------


// The list becomes the head alone, holding p.
void ResetPoints(CCharMgr* w, const Vec4& p) {
  w->m_routePoint = p;
  FreeRoutePoints(w);
}

Vec4 Raised(const CCharMgr* c, const Vec4& p) {
  const float lift = (c->m_footHeight + c->m_radius) * c->m_scale;
  return Vec4{p.x, p.y, p.z + lift, p.w};
}

bool RefreshDue(CCharMgr* w) {
  if (RoutePointCount(w) < 2) return true;
  const GameScene* scene = ScriptGameScene();
  return RouteClockTick(scene);
}

// The list from the mover to the goal through the searched route; false when there is no route
// worth following (none, or a single node).
bool RefreshFromRoute(CCharMgr* w, const Vec4& goal, uint32_t mask) {
  ResetPoints(w, goal);
  RoutePointNode* goalPoint = RoutePointNew(goal);
  if (!goalPoint) return false;
  RoutePointLinkAfter(w, nullptr, goalPoint);
  const Vec4 at = w->m_pos;
  w->m_routePoint = Vec4{at.x, at.y, at.z, at.w};
  GameScene* scene = ScriptGameScene();
  SysLock* lock = RouteLockOf(&w->m_route);
  SysLockEnter(lock);
  RouteEntry* route = RouteFind(&w->m_route, &at, mask);
  const bool usable = route && route->next;
  // The nearest route point may lie behind the mover already (it is the one just reached): going
  // back to it every time the list runs short would hold the mover there for good.
  if (usable) {
    const RouteNode* f = route->node;
    const float nx = route->next->node->x, ny = route->next->node->y;
    if ((at.x - f->x) * (nx - f->x) + (at.y - f->y) * (ny - f->y) > 0.0f) route = route->next;
  }
  int32_t kept = 0;
  for (RouteEntry* e = usable ? route : nullptr; e && kept < kMaxRoutePoints; e = e->next) {
    Vec4 p{e->node->x, e->node->y, e->node->z, e->node->w};
    const Vec4 top{p.x, p.y, p.z + 1.0f, 0.0f}, bottom{p.x, p.y, -9999999.0f, 0.0f};
    MapHitRecord hit{};
    if (MapSegmentTest(scene, w, mask, &top, &bottom, &hit, 0, 0)) p.z = hit.point.z;
    RoutePointNode* c = RoutePointNew(p);
    if (!c) break;
    RoutePointLinkAfter(w, goalPoint->prev, c);
    ++kept;
    // A, B, C: when C is reached straight from A, B goes and C takes its count.
    RoutePointNode* b = c->prev;
    if (b) {
      const Vec4& a = b->prev ? b->prev->point : w->m_routePoint;
      const Vec4 from = Raised(w, a), to = Raised(w, p);
      if (RouteStepCheck(w, &from, &to, mask)) {
        RoutePointUnlink(w, b);
        --kept;
      }
    }
  }
  SysLockLeave(lock);
  return usable;
}

// ---- Steering -----------------------------------------------------------------------------------

Vec4 Unit(float x, float y, float z) { return WalkUnit(Vec4{x, y, z, 0.0f}); }

float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct SteerArgs {
  float speed;
  bool motion;
  bool instant;
  bool keyPath;  // key moves: height counts when grounded, 3D pass test, slower turning
};

void Steer(CCharMgr* w, ScriptRunState* run, const SteerArgs& a) {
  const Vec4& p = w->m_pos;
  if (RoutePointNode* n = w->m_routeNodes) {
    const Vec4& h = w->m_routePoint;
    const float dx = h.x - p.x, dy = h.y - p.y, dz = h.z - p.z;
    const bool withHeight = !a.keyPath || w->m_onGround || h.z > p.z + 0.5f;
    bool reached = (withHeight ? dz * dz * 0.0625f : 0.0f) + dx * dx + dy * dy < 1.0f;
    if (!reached) {
      const float k = a.keyPath ? 1.0f : 0.0f;
      const Vec4 toH = Unit(dx, dy, dz * k);
      const Vec4 toN = Unit(n->point.x - p.x, n->point.y - p.y, (n->point.z - p.z) * k);
      const Vec4 moved = Unit(w->m_frameMove.x, w->m_frameMove.y, w->m_frameMove.z * k);
      reached = Dot(toH, toN) < 0.0f && Dot(moved, toH) < 0.5f && Dot(moved, toN) > 0.5f;
    }
    if (reached) {
      w->m_routePoint = n->point;
      RoutePointUnlink(w, n);
    }
  }
  const Vec4 d = Unit(w->m_routePoint.x - p.x, w->m_routePoint.y - p.y, 0.0f);
  w->SetMoveVec(d.x, d.y, 0.0f);
  if (!a.instant) {
    if (w->m_talkMark) run->timer = 0.1f;
    float f = std::min(run->timer * 0.006666667f, 1.0f);
    if (a.keyPath) f *= 0.1f;
    FaceToward(w, d.x, d.y, f);
    TurnToMoveDir(w);
  } else {
    TurnToMoveDir(w);
    if (!w->m_useAltYaw) {
      w->m_yawTarget = w->m_yaw;
      w->m_useAltYaw = 1;
      w->m_yaw = w->m_yawGoal = SafeAtan2(d.x, d.y) + 3.1415929f;
    }
  }
  w->m_speedMul = a.speed * 1.5f;
  SetScratchTarget(run, kScratchMover, w);
  if (a.motion) w->RequestMainMotionByName(IsRunSpeed(w, a.speed) ? "ANI_RUN" : "ANI_WALK", -1, 1);
}

// Speed, wait motion and (with instant facing) the saved facing back; the resting position
// only once the move is really over.
void StopWalking(CCharMgr* w, bool motion, bool instant, bool over) {
  const Vec4 home = w->m_home;
  WalkEnd(w, motion, instant);
  if (!over) w->m_home = home;
}

// ---- Route moves --------------------------------------------------------------------------------

struct RouteMoveArgs {
  CCharMgr* mover;
  CCharMgr* goalChr;  // MoveToChrRoot
  bool toChr;
  Vec4 goal;
  float radius, speed;
  bool motion, instant;
};

const uint8_t* FinishRouteMove(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, const RouteMoveArgs& a) {
  ScratchSet<uint8_t>(run, kScratchStop, 1);
  CCharMgr* w = a.mover;
  if (RouteListFree(&w->m_route)) {
    SetScratchTarget(run, kScratchMover, nullptr);
    StopWalking(w, a.motion, a.instant, true);
    return ScriptFinish(done, run, nextPc);
  }
  // The search is being cancelled: stand still and come back next frame.
  StopWalking(w, a.motion, a.instant, false);
  return nextPc;
}

const uint8_t* RouteMove(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, const RouteMoveArgs& a) {
  CCharMgr* w = a.mover;
  if (!w) {
    SetScratchTarget(run, kScratchMover, nullptr);
    return ScriptFinish(done, run, nextPc);
  }
  if (a.toChr && !a.goalChr) return FinishRouteMove(nextPc, done, run, a);
  if (WalkWithinRadius(w, a.goal, a.radius)) return FinishRouteMove(nextPc, done, run, a);
  const uint32_t mask = RouteMask(w);
  if (run->timer != 0.0f) {
    if (ScratchGet<uint8_t>(run, kScratchStop)) return FinishRouteMove(nextPc, done, run, a);
    const Vec4 at = w->m_pos;
    if (RouteFind(&w->m_route, &at, mask) && WalkOvershot(w, a.goal)) return FinishRouteMove(nextPc, done, run, a);
  }
  if (!ScratchGet<uint8_t>(run, kScratchRequested)) {
    if (!RouteListFree(&w->m_route)) return nextPc;
    const Vec4 from{w->m_pos.x, w->m_pos.y, w->m_pos.z + 0.5f, w->m_pos.w};
    const Vec4 to{a.goal.x, a.goal.y, a.goal.z + (a.toChr ? 0.5f : 0.1f), a.goal.w};
    RouteProfileSearch(&w->m_route, w, &from, &to, true);
    FreeRoutePoints(w);
    ScratchSet<uint8_t>(run, kScratchRequested, 1);
    return nextPc;
  }
  if (RefreshDue(w) && !RefreshFromRoute(w, a.goal, mask)) ScratchSet<uint8_t>(run, kScratchStop, 1);
  Steer(w, run, {a.speed, a.motion, a.instant, false});
  return nextPc;
}

const uint8_t* MoveToRoot(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                          ScriptThread* thread, ScriptArg* args, ScriptTarget* owner) {
  if (!Flag(719))
    return GetScriptArea().handlers[kMoveToEx - kScriptOpBase](nextPc, done, context, run, thread, args, owner);
  RouteMoveArgs a{};
  a.mover = Chr(args[0].text, owner);
  a.goal = Vec4{ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), 0.0f};
  a.radius = ScriptArgFloat(args[4]);
  a.speed = ScriptArgFloat(args[5]);
  a.motion = ScriptArgInt(args[6]) != 0;
  a.instant = ScriptArgInt(args[7]) != 0;
  return RouteMove(nextPc, done, run, a);
}

const uint8_t* MoveToChrRoot(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                             ScriptThread* thread, ScriptArg* args, ScriptTarget* owner) {
  if (!Flag(719))
    return GetScriptArea().handlers[kMoveToChrEx - kScriptOpBase](nextPc, done, context, run, thread, args, owner);
  RouteMoveArgs a{};
  a.mover = Chr(args[0].text, owner);
  a.goalChr = Chr(args[1].text, owner);
  a.toChr = true;
  if (a.goalChr) a.goal = Vec4{a.goalChr->m_pos.x, a.goalChr->m_pos.y, a.goalChr->m_pos.z, 0.0f};
  a.radius = ScriptArgFloat(args[2]);
  a.speed = ScriptArgFloat(args[3]);
  a.motion = ScriptArgInt(args[4]) != 0;
  a.instant = ScriptArgInt(args[5]) != 0;
  return RouteMove(nextPc, done, run, a);
}

// ---- Map key paths ------------------------------------------------------------------------------

CNode* MapKeyNode(const char* name) {
  GameScene* scene = ScriptGameScene();
  FieldScene* field = scene ? SceneField(scene) : nullptr;
  return field ? FindMapNode(field->map.mainModel, name) : nullptr;
}

const CKeyTrack* KeysOf(const CNode* node) {
  const CKeyTrack* track = node && node->m_animat ? &node->m_animat->tracks[kTrackPos] : nullptr;
  return track && track->count > 0 && track->keys ? track : nullptr;
}

Vec4 KeyAt(const CKeyTrack* track, int32_t i) {
  const Vec4& v = track->keys[i].value;
  return Vec4{v.x, v.y, v.z, 0.0f};
}

float Dist3(const Vec4& a, const Vec4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The key the mover heads for, kept from frame to frame in the scratch.
int32_t HeadingKey(CCharMgr* w, CNode* node, const CKeyTrack* track, bool backwards, ScriptRunState* run,
                   float* nearest) {
  const int32_t count = track->count;
  int32_t j = run->timer == 0.0f ? -1 : ScratchGet<int32_t>(run, kScratchKey);
  const Vec4 at = w->m_pos;
  const float t = node->NearestPathPoint(&at, nullptr);
  *nearest = t;
  int32_t k = 0;
  track->FindKey(t, &k, true, nullptr);
  k = std::clamp(k, 0, count - 1);
  if (j < 0) {
    const float kt = static_cast<float>(track->keys[k].frame);
    const int32_t ahead = !backwards && kt < t ? k + 1 : backwards && kt > t ? k - 1 : k;
    j = k;
    if (ahead >= 0 && ahead < count) {
      const Vec4 p = w->m_pos, a = KeyAt(track, k), b = KeyAt(track, ahead);
      const Vec4 u = Unit(a.x - p.x, a.y - p.y, a.z - p.z), v = Unit(b.x - p.x, b.y - p.y, b.z - p.z);
      if (std::acos(std::clamp(Dot(u, v), -1.0f, 1.0f)) > 1.570797f) j = ahead;
    }
  } else if ((backwards ? k <= j : k >= j) && std::abs(k - j) <= 3) {
    j = k;
  }
  j = backwards ? std::max(j, 0) : std::min(j, count - 1);
  ScratchSet(run, kScratchKey, j);
  return j;
}

const uint8_t* MoveToKey(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  CNode* node = w ? MapKeyNode(args[1].text) : nullptr;
  const CKeyTrack* track = node && (node->m_flags & kNodeKeyPath) ? KeysOf(node) : nullptr;
  if (!track) {
    SetScratchTarget(run, kScratchMover, nullptr);
    return ScriptFinish(done, run, nextPc);
  }
  const float radius = ScriptArgFloat(args[2]);
  const SteerArgs steer{ScriptArgFloat(args[3]), ScriptArgInt(args[4]) != 0, ScriptArgInt(args[5]) != 0, true};
  const bool backwards = ScriptArgInt(args[6]) != 0;
  const bool loop = (ScriptArgInt(args[7]) & 1) != 0;
  const int32_t count = track->count;
  const int32_t end = backwards ? 0 : count - 1, start = backwards ? count - 1 : 0;
  const int32_t step = backwards ? -1 : 1;
  const Vec4 endPos = KeyAt(track, end);
  const bool arrived = WalkWithinRadius(w, endPos, radius) ||
                       (run->timer != 0.0f && (ScratchGet<uint8_t>(run, kScratchStop) || WalkOvershot(w, endPos)));
  int32_t j;
  if (arrived && !loop) {
    SetScratchTarget(run, kScratchMover, nullptr);
    StopWalking(w, steer.motion, steer.instant, true);
    return ScriptFinish(done, run, nextPc);
  }
  if (arrived) {
    j = start;
    ScratchSet(run, kScratchKey, j);
  } else {
    float t = 0.0f;
    j = HeadingKey(w, node, track, backwards, run, &t);
    // The key kept is the one at or before the mover's place on the path: once the mover is past
    // it, heading back there each time the list runs short would hold it there for good.
    const float kt = static_cast<float>(track->keys[j].frame);
    if (j != end && (backwards ? t < kt : t > kt)) j += step;
  }
  // Keys already within the radius are passed over (at most once round the path).
  for (int32_t n = 0; n < count; ++n) {
    const Vec4 key = KeyAt(track, j);
    const float dx = key.x - w->m_pos.x, dy = key.y - w->m_pos.y, dz = key.z - w->m_pos.z;
    if (dx * dx + dy * dy + dz * dz * 0.0625f > radius * radius) break;
    if (j == end) {
      if (!loop) break;
      j = start;
    } else {
      j += step;
    }
  }
  if (RefreshDue(w)) {
    ResetPoints(w, endPos);
    if (j != end) {
      w->m_routePoint = KeyAt(track, j);
      RoutePointNode* last = nullptr;
      for (int32_t i = j + step, kept = 1; i != end && kept < kMaxRoutePoints; i += step, ++kept) {
        RoutePointNode* n = RoutePointNew(KeyAt(track, i));
        if (!n) break;
        RoutePointLinkAfter(w, last, n);
        last = n;
      }
      if (RoutePointNode* e = RoutePointNew(endPos)) RoutePointLinkAfter(w, last, e);
    }
  }
  Steer(w, run, steer);
  return nextPc;
}

const uint8_t* GetNearMapKey(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* w = Chr(args[0].text, owner);
  CNode* node = w ? MapKeyNode(args[1].text) : nullptr;
  int32_t value = -1;
  if (node) {
    const Vec4 at = w->m_pos;
    value = RoundAway(node->NearestPathPoint(&at, nullptr));
  }
  StoreFlag(ScriptArgInt(args[2]), value);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* CalcMapKeyDistance(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const CKeyTrack* track = KeysOf(MapKeyNode(args[0].text));
  if (!track) return ScriptFinish(done, run, nextPc);
  const int32_t frame = ScriptArgInt(args[1]);
  float length = 0.0f;
  for (int32_t i = 1; i < track->count; ++i) {
    const Vec4 previous = KeyAt(track, i - 1);
    if (track->keys[i].frame > frame) {
      const float t = track->WrapTime(static_cast<float>(frame));
      int32_t index = 0;
      track->FindKey(t, &index, true, nullptr);
      Vec4 at{};
      track->Eval(t, index, &at);
      length += Dist3(previous, Vec4{at.x, at.y, at.z, 0.0f});
      break;
    }
    length += Dist3(previous, KeyAt(track, i));
    if (track->keys[i].frame == frame) break;
  }
  StoreFlag(ScriptArgInt(args[2]), RoundAway(length));
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace route_commands

bool RouteClockTick(int32_t previous, int32_t now) {
  if (now == previous) return false;
  if (now - previous >= 90) return true;
  const int32_t c = ((now % 90) + 90) % 90;
  return c < previous % 90;
}

bool RouteClockTick(const GameScene* scene) {
  return scene && RouteClockTick(scene->prevFrameCount, scene->frameCount);
}

void InstallRouteCommands(ScriptHandler* table) {
  using namespace route_commands;
  table[0x81AB - kScriptOpBase] = MoveToChrRoot;
  table[0x81AC - kScriptOpBase] = MoveToRoot;
  table[0x81AD - kScriptOpBase] = MoveToKey;
  table[0x81B1 - kScriptOpBase] = GetNearMapKey;
  table[0x81B2 - kScriptOpBase] = CalcMapKeyDistance;
}
