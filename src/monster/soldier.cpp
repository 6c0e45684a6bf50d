#include "monster/soldier.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_ai.h"
#include "chara/char_flags.h"
#include "chara/char_model.h"
#include "chara/char_move.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/route_plan.h"
#include "chara/scene_access.h"
#include "game/attack_marker.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/heap.h"
#include "monster/monster_area.h"
#include "player/player.h"

namespace soldier {
namespace {

constexpr float kPi = 3.141593f;
constexpr float kTwoPi = 6.283186f;
constexpr float kMaxHeightGap = 50.0f;   // the leader is watched only this close in height
constexpr float kLoseDist2 = 2250.0f;    // a chase ends beyond this horizontal distance
constexpr float kCallRange = 36.0f;      // a guard calls others within this box...
constexpr float kCallDist2 = 360.0f;     // ...and below this horizontal distance
constexpr float kCatchBox = 0.7225f;
constexpr float kCatchDist2 = 7.2250004f;
constexpr float kCatchHalfAngle = 0.7853985f;
constexpr float kCatchPush = 0.75f;
constexpr float kCatchPause = 60.0f;
constexpr float kMeterFull = 100.0f;
constexpr float kMeterPerCatch = 35.0f;
constexpr float kMeterDrain = 0.1f;
constexpr float kGaugeDrain = 0.5f;
constexpr float kTrailReach2 = 0.57f;

// Wraps into (-pi, pi].
float WrapBearing(float a) {
  if (!std::isfinite(a)) return a;
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}

float Dist2(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// What the guard needs of the leader, copied under the leader's lock once per step.
struct LeaderView {
  CCharMgr* chr = nullptr;
  Vec4 pos{};
  bool disguised = false;
  bool talent = false;  // a talent is in use: hook shot flying, wall run, glide or dive
  bool hidden = false;  // the shadow dive hides the leader
};

LeaderView ViewLeader() {
  LeaderView v;
  v.chr = MoveLeader();
  if (!v.chr) return v;
  ArrangeLockGuard lock(v.chr);
  v.pos = *v.chr->GetPos();
  if (CPlayer* p = AsCPlayer(v.chr)) {
    v.disguised = p->Disguised != 0;
    v.talent = p->HookShotState >= 2 || p->WallRunState != 0 || p->GlideState != 0 || p->DiveState != 0;
    const int32_t m = GetMainMotionIndex(p, -1);
    const int32_t* ids = p->MotionIds();
    v.hidden = m >= 0 && (m == ids[kMotTalent6End2] || (m == ids[kMotTalent6Loop] && p->DiveState == 1));
  }
  return v;
}

// Walls count unless the guard moves through them.
uint32_t SightMask(CCharMgr* g) {
  return ((g->m_flags & kCharFlagsNoWalls) || (g->GetMotionAttrA() & kActNoWallCollision)) ? 1u : 11u;
}

// The sight from 1 unit above `from` to 1 unit above `to`: clear when the map is not hit.
bool SightClear(CCharMgr* g, const Vec4& from, const Vec4& to) {
  const Vec4 start{from.x, from.y, from.z + 1.0f, 0.0f};
  const Vec4 move{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
  return MapRayTest(CurrentScene(), g, &start, &move, nullptr, nullptr, SightMask(g), nullptr) == 0;
}

Vec4 FacingOf(const CCharMgr* g) { return Vec4{-std::sin(g->m_yaw), -std::cos(g->m_yaw), 0.0f, 0.0f}; }

// The post is remembered once, when the guard first starts to chase.
void StorePost(CSoldier* g) {
  if (g->ReturnStored) return;
  g->ReturnStored = 1;
  g->ReturnPoint = g->m_pos;
  g->ReturnYaw = g->m_yaw;
  Vec4 f = FacingOf(g);
  const float len = std::sqrt(f.x * f.x + f.y * f.y);
  if (len > 0.0f) f.x /= len, f.y /= len;
  g->ReturnFacing = Vec4{f.x, f.y, 0.0f, 1.0f};
}

void EaseSpeed(float* factor) {
  if (*factor > 0.9999f && *factor < 1.0001f) return;
  *factor += *factor < 1.0f ? 0.05f : -0.05f;
}

bool WithinBox(const Vec4& a, const Vec4& b, float box) {
  return std::fabs(a.x - b.x) <= box && std::fabs(a.y - b.y) <= box && std::fabs(a.z - b.z) <= box;
}

void Watch(CSoldier* g, const LeaderView& leader) {
  if (g->SoldierMode == CSoldier::kAtPost) g->SpeedFactor = 0.0f;
  g->SoldierSeen = 0;
  const float range = g->WatchRange;
  float d2 = 0.0f;
  bool seen = false;
  if (leader.chr) {
    const float dx = leader.pos.x - g->m_pos.x, dy = leader.pos.y - g->m_pos.y, dz = leader.pos.z - g->m_pos.z;
    if (std::fabs(dx) <= range && std::fabs(dy) <= range && std::fabs(dz) <= kMaxHeightGap) {
      d2 = dx * dx + dy * dy;
      bool inView = false;
      // A leader on a ledge right above the guard stays unseen.
      if (!(dz > 2.0f && d2 < 25.0f)) {
        const float len = std::sqrt(d2);
        const Vec4 f = FacingOf(g);
        const float dot = len > 0.0f ? (f.x * dx + f.y * dy) / len : 1.0f;
        // An egg-shaped near field all round the guard, then the cone in front of it.
        if ((13.1f - 13.0f * dot) * d2 < range) {
          inView = true;
        } else if (d2 < 10.0f * range) {
          const float bearing = WrapBearing(SafeAtan2(dx, dy) + kPi - g->m_yaw);
          inView = std::fabs(bearing) < g->ViewHalfAngle;
        }
      }
      if (inView && SightClear(g, g->m_pos, leader.pos) && !leader.hidden && (!leader.disguised || leader.talent))
        seen = true;
    }
  }
  if (!seen) {
    if (g->m_gaugeValue > 0.0f) g->m_gaugeValue = std::max(0.0f, g->m_gaugeValue - kGaugeDrain);
  } else {
    g->SoldierSeen = 1;
    g->m_target = leader.chr;
    if (g->m_gaugeValue < g->m_gaugeMax) {
      const float nearness = (10.0f * range - d2) / (10.0f * range);
      g->m_gaugeValue = std::min(g->m_gaugeMax, g->m_gaugeValue + nearness * 5.0f);
    }
    if (g->SoldierMode == CSoldier::kAtPost) g->SoldierMode = CSoldier::kAlerted;
  }
  if (g->SoldierMode != CSoldier::kAlerted && g->SoldierMode != CSoldier::kReturning) return;
  if (seen && g->m_gaugeValue >= g->m_gaugeMax) {
    g->SoldierMode = CSoldier::kChasing;
    g->SoldierChasing = 1;
    StorePost(g);
  } else if (g->m_gaugeValue <= 0.0f && !WithinBox(g->m_pos, g->m_placedPos, 0.1f)) {
    g->SoldierMode = CSoldier::kReturning;
  }
}

// Heads for the point along the route, or along the short waypoint trail that remembers where
// the sight to the point was last open. `sightTo` is what a straight look checks.
void Steer(CSoldier* g, const Vec4& point, CCharMgr* target, const Vec4& sightTo) {
  g->RouteMoveTo(&point, target);
  int32_t& count = g->m_trailCount;
  if (BrainTick(g, 30) && count < 4) {
    const Vec4 last = count < 1 ? g->m_pos : g->m_trail[count - 1];
    if (!SightClear(g, last, point) && SightClear(g, last, g->m_trail[count])) count += 1;
  }
  if (count < 4) g->m_trail[count] = point;

  Vec4 aim;
  if (g->m_routeNodes && g->m_routeNodes->next) {
    aim = g->m_routePoint;
    if (Dist2(g->m_pos, g->m_routePoint) < g->m_radius * g->m_radius + kTrailReach2) {
      RoutePointNode* first = g->m_routeNodes;
      g->m_routePoint = first->point;
      g->m_routeNodes = first->next;
      if (first->next) first->next->prev = nullptr;
      MemFree(first);
    }
  } else {
    aim = g->m_trail[0];
    if (count > 0) {
      const int32_t last = count - 1;
      if (Dist2(g->m_pos, g->m_trail[last]) >= kTrailReach2) {
        if (BrainTick(g, 5) && SightClear(g, g->m_pos, sightTo)) {
          count = 0;
          g->m_trail[0] = sightTo;
        }
      } else {
        for (int32_t i = last; i < 3; ++i) g->m_trail[i] = g->m_trail[i + 1];
        count -= 1;
      }
    }
  }
  const float h = SafeAtan2(aim.x - g->m_pos.x, aim.y - g->m_pos.y) + kPi;
  const float mx = std::sin(-h), my = -std::cos(-h);
  g->m_yawGoal = WrapYaw(SafeAtan2(mx, my) + kPi);
  g->SetMoveVec(mx, my, 0.0f);
  TurnToMoveDir(g);
}

// Brings the first free guard nearby into the chase; at most one per step.
void CallOtherGuard(CSoldier* g, CCharMgr* leader) {
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (!c || c == g || !(c->m_kind & 2) || c->m_typeId != CSoldier::kTypeId || !c->IsSoldier()) continue;
    auto* other = static_cast<CSoldier*>(c);
    ArrangeLockGuard lock(other);
    if (!other->m_active || other->IsParked()) continue;
    const float dx = other->m_pos.x - g->m_pos.x, dy = other->m_pos.y - g->m_pos.y;
    const float dz = other->m_pos.z - g->m_pos.z;
    if (std::fabs(dx) > kCallRange || std::fabs(dy) > kCallRange || std::fabs(dz) > 2.0f) continue;
    if (dx * dx + dy * dy >= kCallDist2) continue;
    if (other->SoldierChasing || other->SoldierMode == CSoldier::kChasing) continue;
    other->m_gaugeValue = other->m_gaugeMax;
    other->SoldierSeen = 1;
    other->SoldierMode = CSoldier::kChasing;
    other->m_target = leader;
    StorePost(other);
    return;
  }
}

void Chase(CSoldier* g, const LeaderView& leader) {
  EaseSpeed(&g->SpeedFactor);
  const float dx = leader.pos.x - g->m_pos.x, dy = leader.pos.y - g->m_pos.y;
  if (!leader.chr || dx * dx + dy * dy > kLoseDist2 || leader.disguised || leader.hidden) {
    g->SoldierSeen = g->SoldierChasing = 0;
    g->SpeedFactor = 0.0f;
    g->SoldierMode = CSoldier::kAlerted;
    return;
  }
  CallOtherGuard(g, leader.chr);
}

bool Catches(CSoldier* g, const LeaderView& leader) {
  if (!leader.chr || leader.hidden || leader.disguised) return false;
  const float dx = leader.pos.x - g->m_pos.x, dy = leader.pos.y - g->m_pos.y, dz = leader.pos.z - g->m_pos.z;
  if (std::fabs(dx) > kCatchBox || std::fabs(dy) > kCatchBox || std::fabs(dz) > 2.0f) return false;
  if (dx * dx + dy * dy >= kCatchDist2) return false;
  const float bearing = WrapBearing(SafeAtan2(dx, dy) + kPi - g->m_yaw);
  if (!(std::fabs(bearing) < kCatchHalfAngle)) return false;
  return SightClear(g, g->m_pos, leader.pos);
}

void CatchStep(CSoldier* g, const LeaderView& leader) {
  if (!Catches(g, leader)) {
    if (leader.chr) {
      ArrangeLockGuard lock(leader.chr);
      leader.chr->m_detectionMeter = std::max(0.0f, leader.chr->m_detectionMeter - kMeterDrain);
    }
    return;
  }
  g->AddPushVec(std::sin(g->m_yaw) * kCatchPush, std::cos(g->m_yaw) * kCatchPush, 0.0f);
  g->SpeedFactor = 0.0f;
  g->ActWait = kCatchPause;
  bool full;
  {
    ArrangeLockGuard lock(leader.chr);
    float& meter = leader.chr->m_detectionMeter;
    if (meter < kMeterFull) meter += kMeterPerCatch;
    full = meter >= kMeterFull;
    if (full) meter = kMeterFull;
  }
  const char* event = g->m_placeText1;
  if (full && event[0] && event[0] != '-') {
    if (const auto post = GetMonsterArea().services.postObjectEvent) post(event, g);
  }
}

int32_t PostEvent(const char* text, CCharMgr* object) {
  GameContext* context = SceneContext(CurrentScene());
  return context ? PostObjectEvent(context, text, object) : 0;
}

CArrangeBase* Create() { return new CSoldier(); }

}  // namespace
}  // namespace soldier

void CSoldier::GuardStep() {
  using namespace soldier;
  GameScene* scene = CurrentScene();
  ActWait -= scene ? scene->frameStep : 1.0f;
  if (ActWait > 0.0f || SoldierMode < 0) return;
  const LeaderView leader = ViewLeader();
  switch (SoldierMode) {
    case kAtPost:
    case kAlerted:
      Watch(this, leader);
      break;
    case kChasing:
      if (leader.chr) Steer(this, leader.pos, leader.chr, leader.pos);
      Chase(this, leader);
      break;
    case kReturning: {
      Steer(this, m_placedPos, nullptr, leader.chr ? leader.pos : m_pos);
      EaseSpeed(&SpeedFactor);
      if (WithinBox(m_pos, ReturnPoint, 0.1f)) {
        SetPosV(&ReturnPoint);
        SetYaw(ReturnYaw);
        m_yawGoal = m_yaw;
        SetMoveVec(ReturnFacing.x, ReturnFacing.y, 0.0f);
        TurnToMoveDir(this);
        SpeedFactor = 0.0f;
        SoldierSeen = SoldierChasing = ReturnStored = 0;
        SoldierMode = kAtPost;
      }
      Watch(this, leader);
      break;
    }
    default:
      break;
  }
  CatchStep(this, leader);
  if (leader.chr && m_target == leader.chr && m_gaugeMax > 0.0f && m_gaugeValue > 0.0f &&
      !(GetMotionAttrB() & kAct2NoMarker)) {
    Vec4 body;
    CCharMgr::GetBodyPoint(&body);
    MarkerSet(m_objectId, &body.x, m_markerKind);
  }
  m_speedMul = SpeedFactor * m_speedMulDefault;
  m_moveFlags &= ~(kCharMoveRun | kCharMoveForward);
  if (m_speedMul != 0.0f) m_moveFlags |= SoldierMode == kChasing ? (kCharMoveRun | kCharMoveForward) : kCharMoveForward;
}

int32_t CSoldier::Behave() {
  GuardStep();
  return CCharMgr::Behave();
}

void InstallSoldier(MonsterClassRegistrar registrar) {
  MonsterServices& s = GetMonsterArea().services;
  if (!s.postObjectEvent) s.postObjectEvent = soldier::PostEvent;
  if (registrar) registrar("CSoldier", soldier::Create);
}
