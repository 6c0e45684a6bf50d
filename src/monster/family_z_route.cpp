// Route followers: a key track drawn into the map model ("KP_TMONS0<n>") gives the points the
// monster walks between; the search looks for the key nearest its target that it can see.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/char_work.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "monster/family_z_field.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace family_z_route {

constexpr uint32_t kRayMask = 0xB;
constexpr float kNear2 = 2.25f;     // 1.5 units: the point is reached
constexpr float kRunFar2 = 9.0f;    // beyond 3 units the follower runs
constexpr float kRouteMin2 = 64.0f; // M4651 uses its route only beyond 8 units
constexpr int32_t kMaxRouteSteps = 999;
constexpr int32_t kMarkEffect = 5310;

float Dist2XY(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool Ray(CArrangeBase* excluded, const Vec4& from, const Vec4& move, uint32_t mask, Vec4* hit = nullptr) {
  Vec4 at{};
  const uint32_t r = MapRayTest(CurrentScene(), excluded, &from, &move, hit ? &at : nullptr, nullptr, mask, nullptr);
  if (r != 0 && hit) *hit = at;
  return r != 0;
}

bool TargetPos(CCharMgr* self, Vec4* out) {
  CCharMgr* t = self->m_target;
  if (!t) return false;
  ArrangeLockGuard lock(t);
  *out = t->m_pos;
  return true;
}

// The position track of the route node, null without one.
const CKeyTrack* RouteTrack(int32_t number, CNode** nodeOut) {
  const auto model = GetMonsterArea().services.currentMapModel;
  CNode* root = model ? model() : nullptr;
  if (!root) return nullptr;
  char name[11];
  std::snprintf(name, sizeof name, "KP_TMONS0%d", number);
  CNode* node = name[0] == '@' ? root->FindNodePrefix(name + 1, nullptr) : root->FindNode(name, nullptr);
  if (!node || !node->m_animat) return nullptr;
  const CKeyTrack* track = &node->m_animat->tracks[kTrackPos];
  if (track->count <= 0 || !track->keys) return nullptr;
  *nodeOut = node;
  return track;
}

int32_t KeyIndex(const CKeyTrack* track, float t) {
  int32_t index = 0;
  track->FindKey(t, &index, true, nullptr);
  if (index < 0) index = 0;
  if (index >= track->count) index = track->count - 1;
  return index;
}

int32_t DifficultyBits() {
  GameContext* context = SceneContext(CurrentScene());
  return context && context->scene ? context->gameFlags[504] : 0;
}

void StopRun(CMonster* m) {
  using namespace family_z_route;
  m->m_moveFlags &= ~kCharMoveRun;
  m->m_runByte = 0;
}

}  // namespace family_z_route


void CMonsZRoute::SetupAfterLoad() {
  using namespace family_z_route;
  StartZClock(this);
  m_zFrameElapsed = 0.0f;
  m_zWork[0].i = 0;
  m_leaderMarked = 0;
  m_moveState = 0;
  m_routeSteps = 0;
  ScriptValue v{};
  if (GetChrWork(&v, kChrWorkIntRegs + 15)) m_routeNumber = v.isFloat ? static_cast<int32_t>(std::lround(v.f)) : v.i;
  m_scanDown = m_scanUp = -1;
  m_deathVoicePlayed = 0;
}

int32_t CMonsZRoute::FindRoutePoint() {
  using namespace family_z_route;
  Vec4 target{};
  if (!TargetPos(this, &target)) return -1;
  CNode* node = nullptr;
  const CKeyTrack* track = RouteTrack(m_routeNumber, &node);
  if (!track) return -1;
  const int32_t o = KeyIndex(track, node->NearestPathPoint(&m_pos, nullptr));
  const int32_t t = KeyIndex(track, node->NearestPathPoint(&target, nullptr));
  const auto valid = [track](int32_t k) { return k >= 0 && k < track->count; };
  int32_t candidate = o;
  int32_t* scan;
  if (o < t || m_scanDown != -1) {
    scan = &m_scanDown;
    const int32_t from = m_scanDown != -1 ? m_scanDown - 1 : t;
    if (m_scanDown != -1 && from < o) {
      m_scanDown = -1;
      return -1;
    }
    for (int32_t k = from; k >= o; --k)
      if (valid(k)) {
        m_scanDown = candidate = k;
        break;
      }
  } else {
    scan = &m_scanUp;
    const int32_t from = m_scanUp != -1 ? m_scanUp + 1 : t;
    if (m_scanUp != -1 && from > o) {
      m_scanUp = -1;
      return -1;
    }
    for (int32_t k = from; k <= o; ++k)
      if (valid(k)) {
        m_scanUp = candidate = k;
        break;
      }
  }
  int32_t result = o;
  if (valid(candidate)) {
    const Vec4 from{m_pos.x, m_pos.y, m_pos.z + 0.8f, m_pos.w};
    const Vec4& key = track->keys[candidate].value;
    const Vec4 move{key.x - from.x, key.y - from.y, key.z - from.z, 0.0f};
    if (!Ray(this, from, move, kRayMask)) {
      *scan = -1;
      result = candidate;
    }
  }
  if (valid(result)) {
    const Vec4& key = track->keys[result].value;
    m_routeKeyPoint = Vec4{key.x, key.y, key.z, key.w};
  } else {
    result = -1;
  }
  return (m_scanDown != -1 || m_scanUp != -1) ? -2 : result;
}

int32_t CMonsZRoute::Die() {
  using namespace family_z_route;
  if (!m_deathVoicePlayed) {
    const MonsterServices& s = GetMonsterArea().services;
    Vec4 t{};
    if (s.partyHasMember20 && s.partyHasMember20() && TargetPos(this, &t) && Dist2XY(t, m_pos) < 10000.0f) {
      m_deathVoicePlayed = 1;
      if (s.playSceneVoice) s.playSceneVoice(141, 110, 0, -1, 360, 250);
    }
  }
  return CMonster::Die();
}

// ---- M4651 ----

int32_t CMonsM4651::SpecialCondition1() {
  using namespace family_z_route;
  Vec4 t{};
  if (!TargetPos(this, &t) || Dist2XY(t, m_pos) <= kRouteMin2) return 0;
  const int32_t r = FindRoutePoint();
  m_scanDown = m_scanUp = -1;
  return (r != -1 && m_routeSteps <= kMaxRouteSteps) ? 1 : 0;
}

bool JumpHeightPasses(float dz) {
  using namespace family_z_route;
  // Beyond one unit the arcsine has no value and the test lets it through.
  const float a = std::fabs(dz);
  return a > 1.0f || a <= 0.7071f;
}

int32_t CMonsM4651::SpecialCondition4() {
  using namespace family_z_route;
  Vec4 t{};
  if (!TargetPos(this, &t)) return 0;
  if (!JumpHeightPasses(t.z - m_pos.z)) return 0;
  const Vec4 from{m_pos.x, m_pos.y, m_pos.z + 0.8f, m_pos.w};
  const Vec4 to{t.x - m_pos.x, t.y - m_pos.y, t.z - m_pos.z, 0.0f};
  if (Ray(this, from, to, kRayMask)) return 0;
  const float len = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  const Vec4 dir = len > 0.0f ? Vec4{to.x / len, to.y / len, to.z / len, 0.0f} : Vec4{};
  float jump = -1.0f;
  for (const float d : {3.0f, 8.0f, 20.0f}) {
    const Vec4 p{m_pos.x + dir.x * d, m_pos.y + dir.y * d, m_pos.z + dir.z * d + 2.0f, 0.0f};
    if (!Ray(this, p, Vec4{0.0f, 0.0f, -8.0f, 0.0f}, kRayMask)) break;
    jump = d;
  }
  ScriptValue v{};
  v.f = jump;
  v.isFloat = 1;
  SetChrWork(&v, kChrWorkFloatRegs + 10);  // work value 40
  return 1;
}

int32_t CMonsM4651::SpecialAction(int32_t number) {
  using namespace family_z_route;
  if (number != 1) return CMonsZRoute::SpecialAction(number);
  Vec4 t{};
  const auto end = [this] {
    StopRun(this);
    m_moveState = 0;
    return 0;
  };
  if (!TargetPos(this, &t) || Dist2XY(t, m_pos) <= kRouteMin2) return end();
  if (m_moveState && Dist2XY(m_actionPoint, m_pos) >= kNear2) {
    if (Dist2XY(m_actionPoint, m_pos) <= kRunFar2) StopRun(this);
    m_moveState = m_moveState > 0 ? m_moveState - 1 : 0;
    return 1;
  }
  if (m_moveState) return end();
  const int32_t r = FindRoutePoint();
  if (r == -1) return end();
  if (r == -2) return 1;
  const float d2 = Dist2XY(m_routeKeyPoint, m_pos);
  if (d2 < kNear2) return end();
  if (d2 > kRunFar2) {
    m_moveFlags |= kCharMoveRun;
    m_runByte = 1;
  }
  RunActCommand(this, 143, 999999.0f, m_routeKeyPoint.x, m_routeKeyPoint.y, 0.0f, 1.0f, 2.0f);
  m_walk = 0;
  RequestMainMotion(m_ani.run, -1, 1);
  m_moveState = 2;
  return 1;
}

// ---- M4652 ----

int32_t CMonsM4652::SpecialCondition1() {
  using namespace family_z_route;
  return (FindRoutePoint() != -1 && m_routeSteps <= kMaxRouteSteps) ? 1 : 0;
}

int32_t CMonsM4652::SpecialCondition2() {
  using namespace family_z_route;
  Vec4 p = m_pos;
  TargetPos(this, &p);
  p.z += 1.0f;
  CCharMgr* leader = monster_shared::Leader();
  static constexpr Vec4 kRays[4] = {{0, -10, -10, 0}, {0, 10, -10, 0}, {-10, 0, -10, 0}, {10, 0, -10, 0}};
  bool allFar = true;
  for (const Vec4& r : kRays) {
    Vec4 hit{};
    if (!Ray(leader, p, r, kRayMask, &hit)) return 0;
    if (Dist2XY(hit, p) <= 1.0f) allFar = false;
  }
  if (allFar) {
    ScriptValue v{};
    v.f = 1.0f;
    v.isFloat = 1;
    SetChrWork(&v, kChrWorkFloatRegs + 4);  // work value 34
  }
  return 1;
}

int32_t CMonsM4652::SpecialCondition3() {
  using namespace family_z_route;
  Vec4 t{};
  if (!TargetPos(this, &t)) return 0;
  const Vec4 from{m_pos.x, m_pos.y, m_pos.z + 2.0f, m_pos.w};
  const Vec4 move{t.x - from.x, t.y - from.y, t.z - from.z, 0.0f};
  Vec4 hit{};
  if (!Ray(this, from, move, kRayMask, &hit)) return 1;
  return Dist2XY(hit, m_pos) >= Dist2XY(t, m_pos) ? 1 : 0;
}

int32_t CMonsM4652::SpecialAction(int32_t number) {
  using namespace family_z_route;
  if (number != 1) return CMonsZRoute::SpecialAction(number);
  if (m_moveState) {
    if (Dist2XY(m_actionPoint, m_pos) >= kNear2 && m_action != 0) return 1;
    ++m_routeSteps;
    m_moveState = 0;
    return 0;
  }
  if (FindRoutePoint() == -1) return 0;
  if (Dist2XY(m_routeKeyPoint, m_pos) < kNear2) return 0;
  const int32_t bits = DifficultyBits();
  float p4 = 2.5f, p5 = 2.0f;
  if (bits & 4) p4 = 1.5f, p5 = 2.0f;
  else if (bits & 2) p4 = 4.5f, p5 = 4.0f;
  else if (bits & 1) p4 = 3.5f, p5 = 2.0f;
  RunActCommand(this, 143, 600.0f, m_routeKeyPoint.x, m_routeKeyPoint.y, 0.0f, p4, p5);
  m_moveState = 1;
  m_aiTimer = 60.0f;
  return 1;
}

namespace family_z_route {
int32_t WorkInt(CCharMgr* c, int32_t code) {
  ScriptValue v{};
  if (!c->GetChrWork(&v, code)) return 0;
  return v.isFloat ? static_cast<int32_t>(std::lround(v.f)) : v.i;
}
}  // namespace family_z_route

void CMonsM4652::LeaderMark() {
  using namespace family_z_route;
  CCharMgr* leader = monster_shared::Leader();
  if (!leader) return;
  const MonsterServices& s = GetMonsterArea().services;
  const int32_t w57 = WorkInt(this, kChrWorkIntRegs + 11);
  const int32_t w210 = WorkInt(this, kChrWorkTimer210);
  const int32_t w211 = WorkInt(this, kChrWorkTimer211);
  if (w211 < w210 && m_aiState < 5 && w57 == 1 && w211 > 0) {
    m_markMatrix = leader->m_world;
    Vec4 hit{};
    if (Ray(this, leader->m_pos, Vec4{0.0f, 0.0f, -50.0f, 0.0f}, 1u, &hit)) m_markMatrix.m[14] = hit.z;
    if (s.stopBoundEffect) s.stopBoundEffect(this, kMarkEffect, leader);
    if (s.startBoundEffect) s.startBoundEffect(this, kMarkEffect, leader, &m_markMatrix, 1.0f);
    m_leaderMarked = 1;
    m_moveState = 0;
    m_routeSteps = 0;
  }
  if (m_leaderMarked) {
    Vec4 t{};
    ScriptValue v{};
    GetChrWork(&v, kChrWorkPerception3);  // the second search range
    const float range = v.isFloat ? v.f : static_cast<float>(v.i);
    const bool near = TargetPos(this, &t) && std::sqrt(Dist2XY(t, m_pos)) <= range;
    if (!(near && m_aiState < 6 && w57 != 0)) {
      if (s.stopBoundEffect) s.stopBoundEffect(this, kMarkEffect, leader);
      m_leaderMarked = 0;
    }
  }
}

int32_t CMonsM4652::Update(int32_t a, int32_t jobArg, int32_t forced) {
  using namespace family_z_route;
  if (m_mon.aiStarted) LeaderMark();
  return CMonster::Update(a, jobArg, forced);
}
