#include "field/avoid_commands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/route_plan.h"
#include "field/field_map.h"
#include "field/point_walk.h"
#include "field/route_commands.h"
#include "field/script_command_chr.h"
#include "game/game_scene.h"
#include "game/script_command_context.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "script/script_threads.h"

static_assert(offsetof(AvoidWalkScratch, avoided) == kScratchAvoidedChr);
static_assert(offsetof(AvoidWalkScratch, mover) == kScratchMover);
static_assert(offsetof(ScriptRunState, scratch) % alignof(AvoidWalkScratch) == 0);
static_assert(alignof(ScriptRunState) >= alignof(AvoidWalkScratch));

namespace avoid_commands {
namespace {

constexpr float kFacingOffset = 3.1415929f;
constexpr float kFleeFacingOffset = 3.1415927f;
constexpr float kWrapHalf = 3.1415929f;
constexpr float kWrapFull = 6.283186f;
constexpr float kDegToRad = 0.017453294f;
constexpr float kTurnBlend = 0.006666667f;
constexpr float kQuarter = 0.7853982f;
constexpr uint32_t kKeyPathFlag = 0x100000;
constexpr uint32_t kGoneFlags = 0x4 | 0x100000;
constexpr int32_t kRoutePoints = 32;
constexpr float kSideSkew = 4.8876205e-7f;
constexpr float kSwingLimit = 45.0f;
constexpr float kSwingStep = 4.5f;
constexpr float kSlowStep = 0.01f;
constexpr float kWaitFrames = 60.0f;
constexpr int32_t kCounterFrames = 60;
constexpr uint32_t kFleeRayMask = 11;

// ---- Shared fields: another walker reads them from its own job ----------------------------

int32_t LoadInt(int32_t& v) { return std::atomic_ref<int32_t>(v).load(std::memory_order_relaxed); }
void StoreInt(int32_t& v, int32_t x) { std::atomic_ref<int32_t>(v).store(x, std::memory_order_relaxed); }
CCharMgr* LoadChr(CCharMgr*& v) { return std::atomic_ref<CCharMgr*>(v).load(std::memory_order_relaxed); }
void StoreChr(CCharMgr*& v, CCharMgr* x) { std::atomic_ref<CCharMgr*>(v).store(x, std::memory_order_relaxed); }

// ---- Geometry ------------------------------------------------------------------------------

float Wrap(float a) {
  if (!std::isfinite(a)) return 0.0f;
  while (a > kWrapHalf) a -= kWrapFull;
  while (a <= -kWrapHalf) a += kWrapFull;
  return a;
}

float FacingOf2(float x, float y) { return SafeAtan2(x, y) + kFacingOffset; }
Vec4 Forward(float facing) { return Vec4{-std::sin(facing), -std::cos(facing), 0.0f, 0.0f}; }

Vec4 Unit2(float x, float y) {
  const float n = std::sqrt(x * x + y * y);
  return n == 0.0f ? Vec4{} : Vec4{x / n, y / n, 0.0f, 0.0f};
}
Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
float Dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length3(const Vec4& v) { return std::sqrt(Dot3(v, v)); }
float Dist2Sq(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Turns a horizontal vector by degrees.
Vec4 Rot(const Vec4& v, float degrees) {
  const float a = degrees * kDegToRad;
  const float c = std::cos(a), s = std::sin(a);
  return Vec4{c * v.x - s * v.y, c * v.y + s * v.x, 0.0f, 0.0f};
}

// ---- Steering shared by both commands ------------------------------------------------------

void SaveFacingOnce(CCharMgr* w, float dx, float dy) {
  if (w->m_useAltYaw) return;
  w->m_yawTarget = w->m_yaw;
  w->m_useAltYaw = 1;
  w->m_yaw = w->m_yawGoal = FacingOf2(dx, dy);
}

void PlayMoveMotion(CCharMgr* w, float speed) {
  if (speed > 0.0f)
    w->RequestMainMotionByName(IsRunSpeed(w, speed) ? "ANI_RUN" : "ANI_WALK", -1, 1);
  else
    w->RequestMainMotionByName("ANI_WAIT", -1, 1);
}

const uint8_t* Gone(const uint8_t* nextPc, int32_t* done, ScriptRunState* run) {
  SetScratchTarget(run, kScratchMover, nullptr);
  return ScriptFinish(done, run, nextPc);
}

// ---- The map key path ----------------------------------------------------------------------

struct KeyPath {
  const CKeyFrame* keys;
  int32_t count;
  CNode* node;
};

bool FindKeyPath(const char* name, KeyPath* out) {
  GameScene* scene = ScriptGameScene();
  FieldScene* field = scene ? SceneField(scene) : nullptr;
  CNode* node = field ? FindMapNode(field->map.mainModel, name) : nullptr;
  if (!node || !(node->m_flags & kKeyPathFlag) || !node->m_animat) return false;
  const CKeyTrack& track = node->m_animat->tracks[kTrackPos];
  if (track.count < 1 || !track.keys) return false;
  *out = KeyPath{track.keys, track.count, node};
  return true;
}

Vec4 KeyAt(const KeyPath& path, int32_t i) {
  const Vec4& v = path.keys[i].value;
  return Vec4{v.x, v.y, v.z, 0.0f};
}

// The key at or before frame time t.
int32_t KeyAtOrBefore(const KeyPath& path, float t) {
  int32_t k = 0;
  for (int32_t i = 0; i < path.count; ++i)
    if (static_cast<float>(path.keys[i].frame) <= t) k = i;
  return k;
}

void AppendRoutePoint(CCharMgr* w, RoutePointNode** tail, const Vec4& point) {
  RoutePointNode* n = RoutePointNew(point);
  if (!n) return;
  RoutePointLinkAfter(w, *tail, n);
  *tail = n;
}

struct WalkArgs {
  float radius, speed;
  bool motions;
  int32_t facingMode;
  bool backwards, loop, fadedTurn;
  float minOffset, maxOffset;
  int32_t avoidMode;
};

// Rebuilds the route points from key j to the end key; every key before the end is shifted
// sideways by the walk's offset, away from the key behind it.
void RefreshRoute(CCharMgr* w, const KeyPath& path, int32_t j, int32_t end, const WalkArgs& a,
                  AvoidWalkScratch* s) {
  const int32_t dir = a.backwards ? -1 : 1;
  const int32_t k = path.count;
  FreeRoutePoints(w);
  w->m_routePoint = KeyAt(path, end);
  bool first = true;
  bool referenceSet = false;
  RoutePointNode* tail = nullptr;
  for (int32_t n = 0, i = j; n < kRoutePoints && i != end && i >= 0 && i < k; ++n, i += dir) {
    Vec4 p = KeyAt(path, i);
    if (k >= 2) {
      int32_t q = i - dir;
      if (q < 0 || q >= k) q = a.loop ? (a.backwards ? 0 : k - 1) : (a.backwards ? k - 2 : 1);
      const Vec4 qp = KeyAt(path, q);
      const Vec4 u = Unit2(p.x - qp.x, p.y - qp.y);
      p.x += (u.y + kSideSkew * u.x) * s->offset;
      p.y += (kSideSkew * u.y - u.x) * s->offset;
      if (!referenceSet) {
        s->reference[0] = qp.x, s->reference[1] = qp.y, s->reference[2] = qp.z;
        referenceSet = true;
      }
    }
    if (first) {
      w->m_routePoint = p;
      first = false;
    } else {
      AppendRoutePoint(w, &tail, p);
    }
  }
  if (!first) AppendRoutePoint(w, &tail, KeyAt(path, end));
}

Vec4 UnitOrZero(const Vec4& v) {
  const float n = Length3(v);
  return n == 0.0f ? Vec4{} : Vec4{v.x / n, v.y / n, v.z / n, 0.0f};
}

// Moves the head on to the next route point once it is reached or the walker has turned past it.
void AdvanceHead(CCharMgr* w) {
  RoutePointNode* next = w->m_routeNodes;
  if (!next) return;
  const Vec4& p = w->m_pos;
  const Vec4 h = w->m_routePoint;
  const Vec4 dh = Sub(h, p);
  bool reached;
  if (w->m_onGround || h.z > p.z + 0.5f)
    reached = dh.z * dh.z * 0.0625f + dh.x * dh.x + dh.y * dh.y < 1.0f;
  else
    reached = dh.x * dh.x + dh.y * dh.y < 1.0f;
  if (!reached) {
    const Vec4 uh = UnitOrZero(dh), un = UnitOrZero(Sub(next->point, p)), um = UnitOrZero(Sub(p, w->m_prevPos));
    reached = Dot3(uh, un) < 0.0f && Dot3(um, uh) < 0.5f && Dot3(um, un) > 0.5f;
  }
  if (!reached) return;
  w->m_routePoint = next->point;
  w->m_routeNodes = next->next;
  if (next->next) next->next->prev = nullptr;
  MemFree(next);
}

// ---- Avoidance -----------------------------------------------------------------------------

bool Ramp(AvoidWalkScratch* s) {
  if (s->step < kSwingLimit) s->step += kSwingStep;
  return s->step >= kSwingLimit;
}

CCharMgr* SearchAhead(CCharMgr* w, ScriptTarget* owner, bool firstFrame, int32_t* side) {
  const auto* ownerObject = dynamic_cast<SceneObject*>(owner);
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || !(c->m_kind & 7) || c->IsParked() || c == ownerObject) continue;
    if ((c->m_flags & 0x4) || c->m_drawAlpha < 0.01f) continue;
    const float width = c->m_radius * 5.0f;
    const float dx = c->m_pos.x - w->m_pos.x, dy = c->m_pos.y - w->m_pos.y, dz = c->m_pos.z - w->m_pos.z;
    if (std::fabs(dx) > width || std::fabs(dy) > width || std::fabs(dz) > 2.0f) continue;
    // The squared distance against the width itself: the reach is the root of the width.
    if (dx * dx + dy * dy >= width) continue;
    const float facing = FacingOf2(dx, dy);
    const float r = firstFrame ? facing : Wrap(facing - w->m_yaw);
    if (r > 0.0f && r < kQuarter)
      *side = 1;
    else if (r > -kQuarter && r < 0.0f)
      *side = 0;
    else
      continue;
    return c;
  }
  return nullptr;
}

struct AvoidFrame {
  CCharMgr* w;
  ScriptRunState* run;
  AvoidWalkScratch* s;
  const WalkArgs* a;
  Vec4 head;
  Vec4 nearest;  // N: the nearest point of the path
  Vec4 d;        // this frame's move direction
  float speed;   // this frame's speed
};

void Negotiate(AvoidFrame& f) {
  AvoidWalkScratch* s = f.s;
  CCharMgr* other = LoadChr(s->avoided);
  ScriptRunState* theirs = other ? AvoidWalkOf(other) : nullptr;
  AvoidWalkScratch* t = theirs ? AvoidScratchOf(theirs) : nullptr;
  if (t && LoadChr(t->avoided)) {
    if (LoadInt(t->kind) != 2 && s->counter > 0 && s->phase == 1.0f) {
      f.run->timer = 0.0f;
      StoreInt(s->kind, 2);
    }
    if (s->kind != 2 && LoadInt(t->slowed) == 0) {
      f.speed *= 0.5f;
      StoreInt(s->slowed, 1);
    }
  }
  if (s->phase == 5.0f) return;
  const float reach = std::max(s->offset, 2.0f);
  if (Dist2Sq(f.w->m_pos, f.nearest) > reach * reach) {
    f.run->timer = 0.0f;
    StoreInt(s->kind, 2);
    s->phase = 5.0f;
    s->keyIndex = -1;
  }
}

void Forget(AvoidWalkScratch* s) { StoreChr(s->avoided, nullptr); }

void Wait(AvoidFrame& f, CCharMgr* other) {
  const float before = f.speed;
  f.speed = 0.0f;
  if (f.run->timer <= kWaitFrames) return;
  const Vec4 ahead = Forward(f.w->m_yaw);
  const Vec4 to = Unit2(other->m_pos.x - f.w->m_pos.x, other->m_pos.y - f.w->m_pos.y);
  const float angle = std::acos(std::clamp(ahead.x * to.x + ahead.y * to.y, -1.0f, 1.0f));
  const bool clear = angle > 1.396264f || Dist2Sq(f.w->m_pos, other->m_pos) > 4.0f;
  const bool still = other->m_kind != 1 && Length3(Sub(other->m_pos, other->m_prevPos)) < 0.001f;
  if (clear || still) {
    f.speed = before;
    f.s->phase = 5.0f;
    f.run->timer = 0.0f;
  }
}

void BackToPath(AvoidFrame& f) {
  AvoidWalkScratch* s = f.s;
  const Vec4 along = Sub(f.head, f.nearest);
  const float len = std::min(Length3(along), 2.0f);
  const Vec4 u = UnitOrZero(along);
  const Vec4 t{f.nearest.x + len * u.x, f.nearest.y + len * u.y, f.nearest.z + len * u.z, 0.0f};
  f.d = UnitOrZero(Sub(t, f.w->m_pos));
  if (Length3(Sub(f.w->m_pos, f.nearest)) < std::max(s->offset, 0.3f)) {
    s->phase = 0.0f;
    s->step = 0.0f;
    Forget(s);
  }
}

void Avoid(AvoidFrame& f, ScriptTarget* owner, bool firstFrame) {
  AvoidWalkScratch* s = f.s;
  CCharMgr* w = f.w;
  if (s->phase != 1.0f && s->phase != 5.0f) {
    int32_t side = 0;
    if (CCharMgr* c = SearchAhead(w, owner, firstFrame, &side)) {
      StoreChr(s->avoided, c);
      s->phase = 1.0f;
      if (f.a->avoidMode == 1) {
        StoreInt(s->kind, side);
        s->step = 0.0f;
      } else if (f.a->avoidMode == 2) {
        StoreInt(s->kind, 3);
        s->step = 0.0f;
      }
    }
  }
  if (s->phase != 0.0f) {
    if (s->kind != 2) Negotiate(f);
    const Vec4 p = Unit2(f.head.x - s->reference[0], f.head.y - s->reference[1]);
    const float before = s->step;
    CCharMgr* other = LoadChr(s->avoided);
    const int32_t kind = s->kind;
    const int32_t phase = static_cast<int32_t>(s->phase);
    float z = 0.0f, d2 = 0.0f, reach = 0.0f;
    if (other) {
      z = Wrap(FacingOf2(other->m_pos.x - w->m_pos.x, other->m_pos.y - w->m_pos.y) - w->m_yaw);
      d2 = Dist2Sq(other->m_pos, w->m_pos);
      reach = other->m_radius * 5.0f;
    }
    if (phase == 1 && !other) {
      s->phase = 0.0f;
      StoreInt(s->slowed, 0);
    } else if (phase == 1) {
      if (kind == 0 || kind == 1) {
        Ramp(s);
        if (f.run->timer == 0.0f) s->step = kSwingLimit;
        f.d = Rot(p, kind == 0 ? 360.0f - before : before);
        const float az = std::fabs(z);
        // The squared distance against the reach unsquared, as in the search.
        if ((az > 2.3561947f && az < kWrapHalf) || d2 > reach) {
          s->phase = 2.0f;
          s->step = 0.0f;
        }
      } else if (kind == 3) {
        const float speed = f.speed;
        if (s->step < speed) s->step += kSlowStep;
        f.speed = std::max(speed - s->step, 0.0f);
        const float az = std::fabs(z);
        if (!(az > 0.0f && az < kQuarter && d2 <= reach)) {
          s->step = speed * 0.5f;
          s->phase = 2.0f;
        }
      } else if (kind == 2) {
        Wait(f, other);
      }
    } else if (phase == 2) {
      if (kind == 0 || kind == 1) {
        const bool full = Ramp(s);
        f.d = Rot(p, kind == 0 ? 325.0f + before : 45.0f - before);
        if (full) {
          s->phase = 3.0f;
          s->step = 0.0f;
        }
      } else {
        if (s->step > 0.0f) s->step -= kSlowStep;
        f.speed -= s->step;
        if (!(s->step > 0.0f)) {
          s->phase = 0.0f;
          s->step = 0.0f;
          Forget(s);
        }
      }
    } else if (phase == 3 && (kind == 0 || kind == 1)) {
      Ramp(s);
      f.d = Rot(p, kind == 0 ? before : 360.0f - before);
      const float y = Wrap(FacingOf2(f.head.x - w->m_pos.x, f.head.y - w->m_pos.y) - w->m_yaw);
      if ((kind == 0 && y > kQuarter && y < 1.5707964f) || (kind == 1 && y > -1.5707964f && y < -kQuarter)) {
        s->phase = 4.0f;
        s->step = 0.0f;
      }
    } else if (phase == 4 && (kind == 0 || kind == 1)) {
      const bool full = Ramp(s);
      f.d = Rot(p, kind == 0 ? 45.0f - before : 325.0f + before);
      if (full) {
        s->phase = 0.0f;
        Forget(s);
        StoreInt(s->slowed, 0);
        s->step = 0.0f;
      }
    } else if (phase == 5) {
      BackToPath(f);
    }
  }
  s->counter = s->phase > 1.0f ? kCounterFrames : std::max(s->counter - 1, 0);
}

// ---- MoveToKeyCharaAvoid -------------------------------------------------------------------

WalkArgs ReadWalkArgs(const ScriptArg* args) {
  const int32_t bits = ScriptArgInt(args[7]);
  return WalkArgs{ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), ScriptArgInt(args[4]) != 0,
                  ScriptArgInt(args[5]),   ScriptArgInt(args[6]) != 0, (bits & 1) != 0, (bits & 2) != 0,
                  ScriptArgFloat(args[8]), ScriptArgFloat(args[9]), ScriptArgInt(args[10])};
}

const uint8_t* MoveToKeyCharaAvoid(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  AvoidWalkScratch* s = AvoidScratchOf(run);
  CCharMgr* w = ScriptCommandChr(ScriptGameContext(), args[0].text, owner);
  KeyPath path{};
  if (!w || !FindKeyPath(args[1].text, &path)) return Gone(nextPc, done, run);
  if (w->m_frameFactor == 0.0f) return ScriptWait(done, run, nextPc);

  if (CCharMgr* other = LoadChr(s->avoided)) {
    const Vec4 gap = Sub(other->m_pos, w->m_pos);
    if ((other->m_flags & kGoneFlags) || other->m_drawAlpha < 0.01f || Dot3(gap, gap) > 10000.0f) {
      Forget(s);
      s->phase = 0.0f;
    }
  }

  const WalkArgs a = ReadWalkArgs(args);
  const int32_t k = path.count;
  const int32_t end = a.backwards ? 0 : k - 1;
  const float reach = a.loop ? a.radius + a.maxOffset : a.radius;
  const Vec4 endKey = KeyAt(path, end);
  const bool firstFrame = !s->started;
  const bool arrived = WalkWithinRadius(w, endKey, reach) || (!firstFrame && (s->stop || WalkOvershot(w, endKey)));
  if (arrived && !a.loop) {
    s->stop = 1;
    SetScratchTarget(run, kScratchMover, nullptr);
    WalkEnd(w, a.motions, a.facingMode != 0);
    return ScriptFinish(done, run, nextPc);
  }

  int32_t j;
  Vec4 nearest = w->m_pos;
  if (arrived) {
    j = a.backwards ? k - 1 : 0;
  } else {
    if (firstFrame) {
      s->offset = static_cast<float>(hal::CrtRand() % 100) * (a.maxOffset - a.minOffset) * 0.01f + a.minOffset;
      Forget(s);
      s->reference[0] = s->reference[1] = s->reference[2] = 0.0f;
      s->phase = 0.0f;
      StoreInt(s->kind, 0);
      StoreInt(s->slowed, 0);
      s->counter = 0;
      s->step = 0.0f;
      s->keyIndex = -1;
    }
    // The node's search hints are shared by every walker of the path: the point is sampled
    // without them, so walkers stepping on parallel jobs do not write them at once.
    const float t = path.node->NearestPathPoint(&w->m_pos, nullptr);
    path.node->m_animat->tracks[kTrackPos].SampleChannel(t, &nearest, false, false, nullptr);
    nearest.w = 0.0f;
    const int32_t at = KeyAtOrBefore(path, t);
    if (s->keyIndex < 0) {
      int32_t ahead = at;
      if (!a.backwards && static_cast<float>(path.keys[at].frame) < t) ahead = at + 1;
      if (a.backwards && static_cast<float>(path.keys[at].frame) > t) ahead = at - 1;
      int32_t chosen = at;
      if (ahead >= 0 && ahead < k) {
        const Vec4 u = UnitOrZero(Sub(KeyAt(path, at), w->m_pos));
        const Vec4 v = UnitOrZero(Sub(KeyAt(path, ahead), w->m_pos));
        if (std::acos(std::clamp(Dot3(u, v), -1.0f, 1.0f)) > 1.570797f) chosen = ahead;
      }
      s->keyIndex = chosen;
    } else {
      const bool isAhead = a.backwards ? at <= s->keyIndex : at >= s->keyIndex;
      if (isAhead && std::abs(at - s->keyIndex) <= 3) s->keyIndex = at;
    }
    s->keyIndex = a.backwards ? std::max(s->keyIndex, 0) : std::min(s->keyIndex, k - 1);
    j = s->keyIndex;
  }
  // Keys the walker stands on are skipped for this frame.
  const int32_t dir = a.backwards ? -1 : 1;
  for (int32_t n = 0; n < k; ++n) {
    const Vec4 g = Sub(KeyAt(path, j), w->m_pos);
    if (g.x * g.x + g.y * g.y + g.z * g.z * 0.0625f > reach * reach) break;
    j += dir;
    if (j < 0 || j >= k) j = a.loop ? (a.backwards ? k - 1 : 0) : end;
    if (!a.loop && j == end) break;
  }
  if (RoutePointCount(w) < 2 || RouteClockTick(ScriptGameScene())) RefreshRoute(w, path, j, end, a, s);
  AdvanceHead(w);

  AvoidFrame f{w, run, s, &a, w->m_routePoint, nearest, {}, a.speed};
  f.d = Unit2(f.head.x - w->m_pos.x, f.head.y - w->m_pos.y);
  if (a.avoidMode != 0) Avoid(f, owner, firstFrame);
  s->started = 1;

  w->SetMoveVec(f.d.x, f.d.y, f.d.z);
  if (a.facingMode == 0 && s->kind != 2) {
    if (w->m_talkMark) run->timer = 0.1f;
    float turn = std::min(run->timer * kTurnBlend, 1.0f) * 0.1f;
    if (a.fadedTurn && w->m_drawAlpha < 0.5f) turn = 1.0f;
    FaceToward(w, f.d.x, f.d.y, turn);
    TurnToMoveDir(w);
  } else {
    TurnToMoveDir(w);
    if (a.facingMode != 0) SaveFacingOnce(w, f.d.x, f.d.y);
  }
  w->m_speedMul = f.speed * 1.5f;
  SetScratchTarget(run, kScratchMover, w);
  if (a.motions) PlayMoveMotion(w, f.speed);
  return ScriptWait(done, run, nextPc);
}

// ---- RunawayFromChr ------------------------------------------------------------------------

struct FleeScratch {
  float heading;
  float side;
  float countdown;
  uint8_t started;
};

float RollSide() { return (hal::CrtRand() & 1) ? 1.0f : -1.0f; }

bool WallAhead(CCharMgr* w, const Vec4& probe) {
  GameScene* scene = ScriptGameScene();
  if (!scene) return false;
  const Vec4 start{w->m_pos.x, w->m_pos.y, w->m_pos.z + 0.5f, 0.0f};
  Vec4 hit{}, normal{};
  return MapRayTest(scene, w, &start, &probe, &hit, &normal, kFleeRayMask, nullptr) != 0;
}

const uint8_t* RunawayFromChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* context = ScriptGameContext();
  CCharMgr* w = ScriptCommandChr(context, args[0].text, owner);
  CCharMgr* other = ScriptCommandChr(context, args[1].text, owner);
  const float safe = ScriptArgFloat(args[2]);
  const bool walls = ScriptArgInt(args[3]) != 0;
  const float speed = ScriptArgFloat(args[4]);
  const bool motions = ScriptArgInt(args[5]) != 0;
  const int32_t facingMode = ScriptArgInt(args[6]);
  if (!w || !other || std::sqrt(Dist2Sq(w->m_pos, other->m_pos)) > safe) {
    if (w) WalkEnd(w, motions, facingMode != 0);
    return Gone(nextPc, done, run);
  }
  FleeScratch s;
  std::memcpy(&s, run->scratch, sizeof s);
  const float dx = w->m_pos.x - other->m_pos.x, dy = w->m_pos.y - other->m_pos.y;
  if (!s.started) {
    s.started = 1;
    s.heading = SafeAtan2(dx, dy) + kFleeFacingOffset;
    s.side = RollSide();
    s.countdown = RandomUnitFloat() * 300.0f + 90.0f;
  }
  if (s.countdown > 0.0f) {
    s.countdown -= run->step;
  } else {
    s.countdown = RandomUnitFloat() * 300.0f + 90.0f;
    s.side = RollSide();
  }
  float turn = 0.0f;
  if (walls && w->m_blockedTime > 2.0f) turn = s.side * 1.5f;
  const Vec4 ahead = Forward(s.heading);
  const Vec4 probe{ahead.x * 8.0f, ahead.y * 8.0f, 0.0f, 0.0f};
  if (walls && WallAhead(w, probe)) {
    turn += s.side;
  } else {
    const Vec4 to{-dx, -dy, 0.0f, 0.0f};
    const float along = to.x * ahead.x + to.y * ahead.y;
    const Vec4 toUnit = Unit2(to.x, to.y);
    if (along >= 0.0f && along < 8.0f && toUnit.x * ahead.x + toUnit.y * ahead.y > 0.8f) turn += s.side;
  }
  if (turn != 0.0f) {
    const float limit = w->m_turnSpeed * w->m_turnRate * w->m_frameFactor;
    s.heading = Wrap(s.heading + std::clamp(turn, -limit, limit));
  }
  std::memcpy(run->scratch, &s, sizeof s);

  const Vec4 d = Forward(s.heading);
  w->SetMoveVec(d.x, d.y, 0.0f);
  if (facingMode == 0) {
    if (w->m_talkMark) run->timer = 0.1f;
    FaceToward(w, d.x, d.y, std::min(run->timer * kTurnBlend, 1.0f));
    TurnToMoveDir(w);
  } else {
    TurnToMoveDir(w);
    SaveFacingOnce(w, d.x, d.y);
  }
  w->m_speedMul = speed * 1.5f;
  SetScratchTarget(run, kScratchMover, w);
  if (motions) w->RequestMainMotionByName(IsRunSpeed(w, speed) ? "ANI_RUN" : "ANI_WALK", -1, 1);
  return ScriptWait(done, run, nextPc);
}

}  // namespace
}  // namespace avoid_commands

AvoidWalkScratch* AvoidScratchOf(ScriptRunState* run) { return reinterpret_cast<AvoidWalkScratch*>(run->scratch); }

ScriptRunState* AvoidWalkOf(CCharMgr* chr) {
  ScriptRunState* own = &chr->m_scriptA.run;
  if (std::atomic_ref<int32_t>(own->opcode).load(std::memory_order_relaxed) == kScriptOpMoveToKeyCharaAvoid)
    return own;
  const ScriptThreadMgr& threads = chr->m_scriptA.threads;
  for (int32_t i = 0; i < threads.count; ++i) {
    ScriptThreadData* d = ScriptThreadDataOf(&threads, i);
    if (d && std::atomic_ref<int32_t>(d->run.opcode).load(std::memory_order_relaxed) == kScriptOpMoveToKeyCharaAvoid)
      return &d->run;
  }
  return nullptr;
}

void InstallAvoidCommands(ScriptHandler* table) {
  using namespace avoid_commands;
  table[kScriptOpMoveToKeyCharaAvoid - kScriptOpBase] = MoveToKeyCharaAvoid;
  table[kScriptOpRunawayFromChr - kScriptOpBase] = RunawayFromChr;
}
