// M4503: the marker-route patrol with its own sighting test and lose countdown.
#include "monster/m4503.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_move.h"
#include "chara/char_work.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"

namespace m4503 {
namespace {

constexpr int32_t kPatrolWork = kChrWorkIntRegs + 1;  // CHRWORK[47]
constexpr int32_t kObjectKind = 8;
constexpr const char* kMarkerPrefix = "m4503root_";
constexpr float kDegToRad = 0.0174533f;
constexpr float kMaxLoseTime = 999999.0f;
constexpr float kNearExtra = 8.0f;
constexpr float kArrive2 = 4.0f;             // 2 units, squared
constexpr float kMoving2 = 0.00390625f;      // horizontal speed squared that counts as moving
constexpr float kStillFrames = 30.0f;
constexpr float kShrunk = 0.675f;
constexpr float kRadiusRate = 1.0f / 32.0f;
constexpr uint32_t kSightMask = 3;

float SceneStep() {
  GameScene* scene = CurrentScene();
  return scene ? scene->frameStep : 1.0f;
}

// The leader's two motions that hide it from monsters (the core's noticing test skips them too).
bool LeaderConcealed() {
  CCharMgr* leader = MoveLeader();
  if (!leader) return false;
  const int32_t motion = leader->m_anim[0].currentMotion;
  return (leader->m_ani.climbStart >= 0 && motion == leader->m_ani.climbStart) ||
         (leader->m_ani.climb >= 0 && motion == leader->m_ani.climb);
}

CArrangeBase* Create() { return new CMonsM4503(); }

}  // namespace
}  // namespace m4503

CMonsM4503::CMonsM4503() : CMonsMLookAt(FindMLookAtClass("CMonsM4503")) {}

int32_t CMonsM4503::NextRoutePoint(int32_t i) const {
  const int32_t next = (i + 1) % 2;
  return m_routePoints[next].used || next == i ? next : i;
}

void CMonsM4503::SetupAfterLoad() {
  CMonsMLookAt::SetupAfterLoad();
  SetupPatrol();
}

void CMonsM4503::SetupPatrol() {
  using namespace m4503;
  const int32_t mode = MGetWorkInt(this, kPatrolWork);
  m_routeIndex = 0;
  m_savedBodyRadius = m_radius;
  m_sightHalfAngle = m_tuning[1] * kDegToRad;
  m_patrolActive = 0;
  m_targetSeen = 0;
  m_stillTime = 0.0f;
  m_lastHitCount = 0;
  m_nearRange = m_radius + kNearExtra;
  m_loseTimeReset = m_loseCountdown = std::min(static_cast<float>(m_loseSightTime), kMaxLoseTime);
  m_routePoints[0] = M4503RoutePoint{};
  m_routePoints[1] = M4503RoutePoint{};
  if (mode != 1) return;
  int32_t found = 0;
  for (int32_t from = 0; found < 2;) {
    CArrangeBase* marker = nullptr;
    const int32_t at = MFindArrange(from, kObjectKind, -1, -1, kMarkerPrefix, &marker);
    if (at < 0 || !marker) break;
    m_routePoints[found].point = *marker->GetPos();
    m_routePoints[found].used = 1;
    ++found;
    from = at + 1;
  }
  // Without a marker the monster keeps its placement: a patrol would walk it to the map origin.
  if (found == 0) return;
  m_patrolActive = 1;
  m_routeIndex = NextRoutePoint(0);
  // The core must never give the target up by itself: this class decides when sight is lost.
  m_tuning[0] = m_tuning[2] = m_tuning[4] = 999.0f;
  m_tuning[1] = m_tuning[3] = 180.0f;
  m_loseSightTime = static_cast<uint32_t>(kMaxLoseTime);
}

void CMonsM4503::PatrolSighting() {
  using namespace m4503;
  if (MGetWorkInt(this, kPatrolWork) != 1) return;
  if (m_aiState >= 1 && m_aiState <= 4) WakeUp();
  if (!m_mon.aiStarted || !m_patrolActive) return;
  const float step = SceneStep();
  bool seen;
  if (m_hitCount > m_lastHitCount) {
    m_lastHitCount = m_hitCount;
    m_loseCountdown = m_loseTimeReset;
    seen = true;
  } else {
    const bool outsideCone =
        std::fabs(m_refBearing) >= m_sightHalfAngle && m_refDist2 > m_nearRange * m_nearRange;
    bool hidden = outsideCone || LeaderConcealed();
    if (!hidden) {
      const Vec4 from{m_pos.x, m_pos.y, m_pos.z + 1.0f, 0.0f};
      hidden = MapRayTest(CurrentScene(), this, &from, &m_toRef, nullptr, nullptr, kSightMask, nullptr) != 0;
    }
    if (hidden) {
      m_loseCountdown -= step;
      seen = m_loseCountdown > 0.0f;
      if (m_loseCountdown < 0.0f) m_loseCountdown = 0.0f;
    } else {
      m_loseCountdown = m_loseTimeReset;
      seen = true;
    }
  }
  m_targetSeen = seen ? 1 : 0;
  // Body radius: narrower while walking the route or standing, so it fits the route's passages.
  const float rate = std::min(step * kRadiusRate, kRadiusRate);
  float goal = m_savedBodyRadius;
  if (m_patrolling) {
    goal = m_savedBodyRadius * kShrunk;
  } else if (m_velocity.x * m_velocity.x + m_velocity.y * m_velocity.y >= kMoving2) {
    m_stillTime = 0.0f;
  } else if (m_stillTime <= kStillFrames) {
    m_stillTime += step;
  } else {
    goal = m_savedBodyRadius * kShrunk;
  }
  if (m_radius < goal) m_radius = std::min(m_radius + rate, goal);
  else if (m_radius > goal) m_radius = std::max(m_radius - rate, goal);
}

int32_t CMonsM4503::Behave() {
  PatrolSighting();
  return CMonsMLookAt::Behave();
}

int32_t CMonsM4503::SpecialCondition1() {
  if (m_patrolActive && !m_targetSeen) return 1;
  m_patrolling = 0;
  return 0;
}

int32_t CMonsM4503::SpecialAction(int32_t number) {
  using namespace m4503;
  if (number != 1) return CMonsMLookAt::SpecialAction(number);
  if (!m_patrolActive || m_targetSeen) return 0;
  const Vec4& goal = m_routePoints[m_routeIndex].point;
  const float dx = goal.x - m_pos.x, dy = goal.y - m_pos.y;
  if (dx * dx + dy * dy <= kArrive2) m_routeIndex = NextRoutePoint(m_routeIndex);
  MoveCommandOf(this) = 7;
  MoveTimeOf(this) = 10.0f;
  m_lookKind = 0;
  m_lookTimer = 10.0f;
  m_patrolling = 1;
  m_actionPoint = m_routePoints[m_routeIndex].point;
  return 1;
}

void InstallM4503(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsM4503", &m4503::Create);
}
