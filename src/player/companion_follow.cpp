// Where a party member heads and the trail it walks there.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_flags.h"
#include "chara/char_route_trail.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/route_plan.h"
#include "chara/route_graph.h"
#include "chara/route_search.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "hal/thread.h"
#include "libmisc/heap.h"
#include "libmisc/syslock.h"
#include "model/node.h"
#include "player/companion.h"
#include "player/player_internal.h"

using namespace player;

namespace companion_follow {
namespace {

constexpr float kFormation[3][2] = {{-1.33f, 1.0f}, {1.33f, 1.0f}, {0.0f, 2.0f}};
constexpr int32_t kRouteMaxPoints = 33;

bool RayHits(CCharMgr* c, const Vec4& from, const Vec4& move, uint32_t mask, Vec4* hit) {
  return MapRayTest(Scene(), c, &from, &move, hit, nullptr, mask, nullptr) != 0;
}

// The leader, made sure of: without one the first active party member becomes it.
CCharMgr* EnsureLeader() {
  GameScene* scene = Scene();
  CCharMgr* leader = SceneLeader(scene);
  if (leader) return leader;
  GameContext* game = GetCharaArea().game;
  CCharMgr* first = ScenePartyMember(scene, 0);
  if (game && first) game->objects->leader = first;
  return first;
}

// The other character's position, read under its spin lock. A member that holds its own lock
// lets go of it first, so two members never wait on each other.
Vec4 PositionOf(CCharMgr* self, CCharMgr* other) {
  if (other == self) return self->m_pos;
  const int32_t me = static_cast<int32_t>(hal::CurrentThreadId());
  const bool ownHeld = self->m_spinLock.load(std::memory_order_relaxed) != 0 &&
                       self->m_lockOwner.load(std::memory_order_relaxed) == me;
  if (ownHeld) ArrangeUnlock(self, -1);
  Vec4 p;
  {
    ArrangeLockGuard hold(other);
    p = CompanionLoadPosition(other);
  }
  if (ownHeld) ArrangeLock(self);
  return p;
}

int32_t TrailLength(const RouteTrailNode* head) {
  int32_t n = 0;
  for (const RouteTrailNode* t = head->next; t; t = t->next) ++n;
  return n;
}

RouteTrailNode* TrailAt(RouteTrailNode* head, int32_t index) {
  RouteTrailNode* n = head;
  for (int32_t i = 0; n && i < index; ++i) n = n->next;
  return n;
}

void AppendNode(RouteTrailNode* last, const Vec4& point) {
  auto* n = static_cast<RouteTrailNode*>(MemAlloc(sizeof(RouteTrailNode)));
  if (!n) return;
  *n = RouteTrailNode{point, 0, last, nullptr};
  last->next = n;
}

void RemoveNode(RouteTrailNode* n) {
  n->prev->next = n->next;
  if (n->next) n->next->prev = n->prev;
  MemFree(n);
}

Vec4 Normal2(float x, float y) {
  const float l = std::sqrt(x * x + y * y);
  return l > 0.0f ? Vec4{x / l, y / l, 0.0f, 0.0f} : Vec4{};
}

// Rebuilds the trail from the route search's result: the member's position in the head and
// the route's points dropped to the ground after it, without points a direct step can skip.
void RebuildFromRoute(CPlayer* m, const Vec4& start, uint32_t mask) {
  SysLock* lock = RouteLockOf(&m->m_route);
  SysLockEnter(lock);
  auto find = GetPlayerArea().companion.routeFind;
  RouteEntry* route = find ? find(&m->m_route, &start, mask) : nullptr;
  if (route) {
    m->SetRouteGoal(SceneLeader(Scene()));  // the trail restarts at the leader
    RouteTrailNode* head = &m->m_trailHead;
    // The head's content moves into a new first node; the head takes the member's position.
    auto* first = static_cast<RouteTrailNode*>(MemAlloc(sizeof(RouteTrailNode)));
    if (first) {
      *first = RouteTrailNode{head->point, head->mark, head, head->next};
      if (head->next) head->next->prev = first;
      head->next = first;
    }
    head->point = m->m_pos;
    head->mark = 0;
    RouteTrailNode* last = head;
    while (last->next) last = last->next;
    const float lift = m->m_radius + m->m_height;
    int32_t count = 0;
    for (RouteEntry* e = route; e && e->node && count < kRouteMaxPoints; e = e->next, ++count) {
      Vec4 p{e->node->x, e->node->y, e->node->z + 1.0f, e->node->w};
      const Vec4 down{p.x, p.y, -9999999.0f, p.w};
      MapHitRecord hit{};
      if (MapSegmentTest(Scene(), m, mask, &p, &down, &hit, 0, 0)) p.z = hit.point.z;
      AppendNode(last, p);
      if (last->next) last = last->next;
      RouteTrailNode* mid = last->prev;
      RouteTrailNode* back = mid ? mid->prev : nullptr;
      if (back && mid != head) {
        Vec4 a = back->point, b = last->point;
        a.z += lift;
        b.z += lift;
        if (RouteStepCheck(m, &a, &b, mask)) RemoveNode(mid);
      }
    }
  }
  SysLockLeave(lock);
}

// The ground along a segment falls by more than 3 between two probes 2 units apart.
bool GroundDrops(CPlayer* m, const Vec4& from, const Vec4& to, uint32_t mask) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  const int32_t steps = std::max(1, static_cast<int32_t>(len / 2.0f));
  float previous = 0.0f;
  bool have = false;
  for (int32_t i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    const Vec4 top{from.x + dx * t, from.y + dy * t, from.z + 0.5f, 0.0f};
    const Vec4 down{top.x, top.y, -999999.0f, 0.0f};
    MapHitRecord hit{};
    const float ground = MapSegmentTest(Scene(), m, mask, &top, &down, &hit, 0, 0) ? hit.point.z : -999999.0f;
    if (have && previous - ground > 3.0f) return true;
    previous = ground;
    have = true;
  }
  return false;
}

void CutCorner(CPlayer* m, const Vec4& start, uint32_t mask) {
  RouteTrailNode* head = &m->m_trailHead;
  const int32_t current = ++m->TrailIndex;
  const int32_t lookBefore = m->TrailLookAhead;
  m->TrailLookAhead += 1 + hal::CrtRand() % 5;
  // Index 0 is the head; an index past the trail's end gives no node.
  RouteTrailNode* a = current < 0 ? nullptr : TrailAt(head, current);
  RouteTrailNode* b = lookBefore < 0 ? nullptr : TrailAt(head, lookBefore);
  // Nothing lies between A and a B right after it (or a B that is the head itself).
  if (b && ((a && b == a->next) || b == head->next || b == head)) b = nullptr;
  Vec4 from;
  if (!a || !a->next) {
    if (!b) {
      m->TrailIndex = -1;
      m->TrailLookAhead = 0;
      return;
    }
    from = start;
    m->TrailIndex = -1;
    a = nullptr;
  } else {
    from = a->point;
  }
  Vec4 end;
  if (!b || b == a || !b->next || m->TrailLookAhead < m->TrailIndex) {
    end = m->m_routeGoal;
    if (m->TrailLookAhead < m->TrailIndex) m->TrailLookAhead = m->TrailIndex + 1;
    b = nullptr;
  } else {
    end = b->point;
  }
  if (MapCapsuleTest(Scene(), m, &from, &end, m->m_radius + 0.01f, nullptr, mask, nullptr, nullptr, 0, 0)) return;
  if (GroundDrops(m, from, end, mask)) return;
  if (m->m_model) {
    const float* w = m->m_model->m_worldmatrix.m;
    const Vec4 move{end.x - w[12], end.y - w[13], end.z - w[14], end.w};
    if (m->DodgeStep(0x20, 1, &move, 15, 0, 0, nullptr)) return;
  }
  if (a) {
    TrailCutTo(a, b);  // without B: everything after A, the goal comes back next tick
  } else if (b) {
    TrailCutTo(head, b);
  } else {
    FreeRouteList(head);
    head->point = end;
  }
}

}  // namespace
}  // namespace companion_follow

using namespace companion_follow;

Vec4 CompanionLoadPosition(CCharMgr* c) {
  Vec4& p = c->m_pos;
  return Vec4{std::atomic_ref<float>(p.x).load(std::memory_order_relaxed),
              std::atomic_ref<float>(p.y).load(std::memory_order_relaxed),
              std::atomic_ref<float>(p.z).load(std::memory_order_relaxed), p.w};
}

uint32_t CompanionRouteMask(CCharMgr* m) {
  uint32_t mask = 1;
  if (!(m->m_flags & kCharFlagsNoWalls) && !(m->GetMotionAttrA() & kActNoWallCollision)) mask |= 2u;
  if (CurrentGameFlag(629) && (CurrentGameFlag(615) || CurrentGameFlag(585))) mask |= 4u;
  if (CurrentGameFlag(615)) mask |= 0x20000u;
  return mask;
}

bool CompanionBodyVolume(CCharMgr* t, Vec4* centre, float* radius) {
  if (!t || !t->m_ownShapes || Hp(t) <= 0.0f) return false;
  CharAtariReadHold hold;
  for (int32_t i = 0; i < t->m_ownShapeCount; ++i) {
    const CharAtariShape* s = t->m_ownShapes[i];
    if (!s || !s->node || !(s->flags & kAtariBody) || !(s->flags & kAtariActive)) continue;
    const CNode* n = s->node;
    const float* w = n->m_worldmatrix.m;
    const uint32_t kind = n->m_flags & kNodeVolumeKinds;
    if (kind & (kNodeSphereVolume | kNodeCylinderVolume)) {
      *centre = Vec4{w[12], w[13], w[14], w[15]};
      *radius = n->m_bsphere.w * 0.578f;
      return true;
    }
    if (kind & kNodeBoxVolume) {
      const Vec4& lo = n->m_bboxmin;
      const Vec4& hi = n->m_bboxmax;
      *centre = Vec4{w[12] + (lo.x + hi.x) * 0.5f, w[13] + (lo.y + hi.y) * 0.5f, w[14] + (lo.z + hi.z) * 0.5f, w[15]};
      *radius = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) * 0.5f;
      return true;
    }
  }
  return false;
}

Vec4 CPlayer::FollowPoint() {
  if (AiAction == kAiCloseFollow || AiAction > kAiOperate) {
    CCharMgr* leader = EnsureLeader();
    if (!leader) return m_pos;
    const Vec4 at = PositionOf(this, leader);
    int32_t place = -1;
    for (int32_t i = 0; i < 4 && place < 0; ++i)
      if (ScenePartyMember(Scene(), i) == this) place = i;
    if (place < 0) return at;
    const int32_t j = std::clamp(place - 1, 0, 2);
    const float psi = leader->GetYaw();
    const float c = std::cos(psi), s = std::sin(psi);
    const float x = kFormation[j][0], y = kFormation[j][1];
    const float ox = x * c + y * s, oy = y * c - x * s;
    const Vec4 n = Normal2(ox, oy);
    const bool close = AiAction == kAiCloseFollow;
    const float r = m_radius;
    const uint32_t mask = CompanionRouteMask(this);
    const Vec4 start{at.x, at.y, at.z + r + 0.1f, at.w};
    const float reach = close ? r + 1.0f : r + 2.5f;
    const Vec4 probe{n.x * reach, n.y * reach, 2.5f, 0.0f};
    Vec4 hit{};
    Vec4 point;
    if (!RayHits(this, start, probe, mask, &hit)) {
      const float k = close ? 0.5f : 1.0f;
      point = Vec4{at.x + ox * k, at.y + oy * k, at.z, at.w};
    } else {
      point = Vec4{hit.x - n.x * r, hit.y - n.y * r, hit.z, at.w};
      for (float extra = 0.25f;; extra += 0.25f) {
        if ((point.x - start.x) * n.x + (point.y - start.y) * n.y < 0.0f) return at;
        if (!MapSphereTest(Scene(), this, &point, r, nullptr, mask, nullptr)) break;
        point.x -= n.x * (r + extra);
        point.y -= n.y * (r + extra);
      }
    }
    const Vec4 top{point.x, point.y, point.z + 2.0f, point.w};
    const Vec4 down{0.0f, 0.0f, -1000.0f, 0.0f};
    if (!RayHits(this, top, down, mask, &hit)) return at;
    point.z = hit.z + 0.1f;
    return point;
  }
  GameContext* game = GetCharaArea().game;
  Vec4 spot{};
  auto fishing = GetPlayerArea().companion.fishingCompanionSpot;
  if (game && fishing && fishing(this, &spot)) return spot;
  // Without a target of its own a member follows the leader.
  CCharMgr* target = GetFollowTarget();
  return target ? PositionOf(this, target) : m_pos;
}

void CPlayer::FollowRouteStep() {
  CCharMgr* followed = GetFollowTarget();
  const float lift = 1.1f * (followed ? followed->m_radius : m_radius);
  const Vec4 start{m_pos.x, m_pos.y, m_pos.z + lift, m_pos.w};
  // A finished background search gives its job back; a running one stays.
  RouteJobRelease(&m_route);
  const uint32_t mask = CompanionRouteMask(this);
  GameContext* game = GetCharaArea().game;
  const uint32_t phase = static_cast<uint32_t>(m_serial) ^ (game ? game->frameCounter : 0u);
  RouteTrailNode* head = &m_trailHead;
  // Rebuild now and then, phased by the member so that rebuilds spread over the ticks.
  if ((phase & 0x7F) == 0 || (TrailLength(head) < 2 && (phase & 0xF) == 0)) {
    const Vec4 p = FollowPoint();
    const float dx = p.x - start.x, dy = p.y - start.y, dz = p.z - start.z;
    if (TrailLength(head) >= 2 || dx * dx + dy * dy + dz * dz > 100.0f) {
      RebuildFromRoute(this, start, mask);
      if (auto search = GetPlayerArea().companion.routeSearch) search(&m_route, this, &start, &p, false);
    }
  }
  // Append the follow point while the member's slot follows.
  GameScene* scene = Scene();
  if (game && scene && PartySlot >= 0 && PartySlot < kPartySlotCount) {
    const int32_t state = PartySlotState(game, PartySlot);
    if (state == 1 || state == 3) {
      CCharMgr* leader = SceneLeader(scene);
      Vec4 goal = FollowPoint();
      goal.z += 1.1f * (leader ? leader->m_radius : m_radius);
      m_routeGoal = goal;
      TrailUpdate(head, &goal, &start, leader && leader->m_onGround ? 1 : 0, this);
    }
  }
  // A passed first node: the head takes its place.
  if (RouteTrailNode* first = head->next) {
    const Vec4 a = Normal2(head->point.x - m_pos.x, head->point.y - m_pos.y);
    const Vec4 b = Normal2(first->point.x - m_pos.x, first->point.y - m_pos.y);
    const Vec4 c = Normal2(m_velocity.x, m_velocity.y);
    if (a.x * b.x + a.y * b.y < 0.0f && c.x * a.x + c.y * a.y < 0.5f && c.x * b.x + c.y * b.y > 0.5f) {
      head->point = first->point;
      RemoveNode(first);
    }
  }
  CutCorner(this, start, mask);
}
