#include "chara/route_plan.h"

#include <cmath>

#include "chara/char_ai.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/route_graph.h"
#include "chara/route_search.h"
#include "chara/scene_access.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "model/node.h"

namespace {

constexpr float kRouteLift = 0.55f;


RoutePointNode* NodeAt(CCharMgr* c, int32_t index) {
  RoutePointNode* n = c->m_routeNodes;
  for (int32_t i = 0; i < index && n; ++i) n = n->next;
  return index < 0 ? nullptr : n;
}

Vec4 Raised(const CCharMgr* c, const Vec4& p) {
  const float lift = (c->m_footHeight + c->m_radius) * c->m_scale;
  return Vec4{p.x, p.y, p.z + lift, p.w};
}

bool UnitXY(float x, float y, float out[2]) {
  const float len = std::sqrt(x * x + y * y);
  if (!(len > 0.0f)) {
    out[0] = out[1] = 0.0f;
    return false;
  }
  out[0] = x / len, out[1] = y / len;
  return true;
}

GameScene* SceneOf(CCharMgr* c) {
  GameScene* s = static_cast<GameScene*>(c->m_route.scene);
  return s ? s : CurrentScene();
}

void PassedPoint(CCharMgr* c) {
  RoutePointNode* next = c->m_routeNodes;
  if (!next) return;
  const Vec4& p = *c->GetPos();
  float o[2], e[2], h[2];
  UnitXY(c->m_routePoint.x - p.x, c->m_routePoint.y - p.y, o);
  UnitXY(next->point.x - p.x, next->point.y - p.y, e);
  UnitXY(c->m_frameMove.x, c->m_frameMove.y, h);
  if (e[0] * o[0] + e[1] * o[1] < 0.0f && o[0] * h[0] + o[1] * h[1] < 0.5f && e[0] * h[0] + e[1] * h[1] > 0.5f) {
    c->m_routePoint = next->point;
    RoutePointUnlink(c, next);
  }
}

void RandomShortcut(CCharMgr* c, uint32_t mask) {
  int32_t& a = c->m_shortcutA;
  int32_t& b = c->m_shortcutB;
  a += 1;
  b = b + hal::CrtRand() % 5 + 1;
  RoutePointNode* nodeA = a < 1 ? nullptr : NodeAt(c, a - 1);
  bool headA = a < 1;
  RoutePointNode* nodeB = b < 0 ? nullptr : NodeAt(c, b);
  const bool headB = b < 0;
  if (nodeB && ((nodeA && nodeA->next == nodeB) || (headA && nodeB == c->m_routeNodes))) nodeB = nullptr;
  Vec4 start;
  if (nodeA && nodeA->next) {
    start = nodeA->point;
  } else {
    start = *c->GetPos();
    a = -1;
    nodeA = nullptr;
    if (!nodeB && !headB) {
      a = -1;
      b = 0;
      return;
    }
  }
  Vec4 end;
  if (b >= a && nodeB && nodeB != nodeA && nodeB->next) {
    end = nodeB->point;
  } else {
    end = c->m_routeGoal;
    b = a + 1;
    nodeB = nullptr;
  }
  const Vec4 from = Raised(c, start), to = Raised(c, end);
  if (!RouteStepCheck(c, &from, &to, mask)) return;
  if (!nodeA) {
    if (!nodeB) {
      FreeRoutePoints(c);
      c->m_routePoint = c->m_routeGoal;
      return;
    }
    while (c->m_routeNodes && c->m_routeNodes != nodeB) RoutePointUnlink(c, c->m_routeNodes);
  } else if (nodeB) {
    while (nodeA->next && nodeA->next != nodeB) RoutePointUnlink(c, nodeA->next);
  } else {
    while (nodeA->next) RoutePointUnlink(c, nodeA->next);
    if (RoutePointNode* n = RoutePointNew(end)) RoutePointLinkAfter(c, nodeA, n);
  }
}

}  // namespace

uint32_t RouteRayMask(CCharMgr* c) {
  const bool noWalls = (c->m_flags & kCharFlagsNoWalls) || (c->GetMotionAttrA() & kActNoWallCollision);
  uint32_t mask = noWalls ? 1u : 11u;
  if (CurrentGameFlag(629) && (CurrentGameFlag(615) || CurrentGameFlag(585))) mask += 4;
  if (CurrentGameFlag(615)) mask += 0x20000;
  return mask;
}

RoutePointNode* RoutePointNew(const Vec4& p) {
  auto* n = static_cast<RoutePointNode*>(MemAlloc(sizeof(RoutePointNode)));
  if (n) *n = RoutePointNode{p, 0, nullptr, nullptr};
  return n;
}

void RoutePointLinkAfter(CCharMgr* c, RoutePointNode* after, RoutePointNode* n) {
  RoutePointNode* next = after ? after->next : c->m_routeNodes;
  n->prev = after;
  n->next = next;
  if (next) next->prev = n;
  if (after) after->next = n;
  else c->m_routeNodes = n;
}

void RoutePointUnlink(CCharMgr* c, RoutePointNode* n) {
  if (n->prev) n->prev->next = n->next;
  else c->m_routeNodes = n->next;
  if (n->next) n->next->prev = n->prev;
  MemFree(n);
}

void FreeRoutePoints(CCharMgr* c) {
  RoutePointNode* n = c->m_routeNodes;
  while (n) {
    RoutePointNode* next = n->next;
    MemFree(n);
    n = next;
  }
  c->m_routeNodes = nullptr;
}

int32_t RoutePointCount(const CCharMgr* c) {
  int32_t count = 0;
  for (const RoutePointNode* n = c->m_routeNodes; n; n = n->next) ++count;
  return count;
}

void CCharMgr::SetRouteGoal(CCharMgr* target) {
  m_routeGoal = target ? *target->GetPos() : *GetPos();
  m_routePoint = m_routeGoal;
  FreeRoutePoints(this);
  TrailReset(this, target);
}

bool RouteStepCheck(CCharMgr* c, const Vec4* from, const Vec4* to, uint32_t mask) {
  const float dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(d <= 24.0f)) return false;
  GameScene* scene = SceneOf(c);
  if (MapCapsuleTest(scene, c, from, to, c->m_radius + 0.01f, nullptr, mask, nullptr, nullptr, 0, 0)) return false;
  const Vec4 start{from->x, from->y, from->z + 0.5f, 0.0f};
  const Vec4 u = d > 0.0f ? Vec4{dx / d, dy / d, dz / d, 0.0f} : Vec4{};
  float previous = 0.0f;
  bool first = true;
  for (float v = 0.0f;; v += 2.0f) {
    const bool last = v >= d;
    if (last) v = d;
    const Vec4 top{start.x + u.x * v, start.y + u.y * v, start.z + u.z * v, 0.0f};
    const Vec4 bottom{top.x, top.y, -999999.0f, 0.0f};
    MapHitRecord hit{};
    const float h = MapSegmentTest(scene, c, mask, &top, &bottom, &hit, 0, 0) ? hit.point.z : -999999.0f;
    if (!first && std::fabs(h - previous) > 2.5f) return false;
    previous = h;
    first = false;
    if (last) break;
  }
  if (!c->m_model) return false;
  const Matrix44& root = c->m_model->m_worldmatrix;
  const Vec4 v{to->x - root.m[12], to->y - root.m[13], to->z - root.m[14], 0.0f};
  return c->DodgeStep(32, 1, &v, 15, 0, 0, nullptr) == 0;
}

bool CCharMgr::RouteMoveTo(const Vec4* goal, CCharMgr* target) {
  const bool longRoute = m_routeNodes && m_routeNodes->next && m_routeNodes->next->next;
  const int32_t period = longRoute ? 150 : 30;
  const int32_t phase = BrainPhase(this, period);
  const uint32_t mask = RouteRayMask(this);
  bool built = false;
  if (PeriodCrossed(static_cast<int32_t>(m_prevAiClock), static_cast<int32_t>(m_aiClock), period, phase)) {
    const Vec4& p = *GetPos();
    const Vec4 from{p.x, p.y, p.z + kRouteLift, p.w};
    const Vec4 to{goal->x, goal->y, goal->z + kRouteLift, goal->w};
    const float ex = to.x - from.x, ey = to.y - from.y, ez = to.z - from.z;
    const float v = ex * ex + ey * ey + ez * ez;
    GameScene* scene = SceneOf(this);
    if (v <= 2500.0f && !MapSegmentTest(scene, this, mask, &to, &from, nullptr, 0, 0)) {
      if (v < 900.0f) SetRouteGoal(target);
    } else {
      RouteProfileSearch(&m_route, this, &from, &to, false);
      SysLock* lock = RouteLockOf(&m_route);
      SysLockEnter(lock);
      RouteEntry* list = RouteFind(&m_route, &from, mask);
      if (list) {
        SetRouteGoal(target);
        // The position first, then the found points, then the goal.
        if (RoutePointNode* g = RoutePointNew(m_routePoint)) RoutePointLinkAfter(this, nullptr, g);
        m_routePoint = p;
        RoutePointNode* last = nullptr;  // the newest inserted point; null: the head
        int32_t inserted = 0;
        for (RouteEntry* e = list; e && inserted < kRoutePlanPoints; e = e->next) {
          Vec4 d{e->node->x, e->node->y, e->node->z, e->node->w};
          const Vec4 top{d.x, d.y, d.z + 1.0f, 0.0f}, bottom{d.x, d.y, -9999999.0f, 0.0f};
          MapHitRecord hit{};
          if (MapSegmentTest(scene, this, mask, &top, &bottom, &hit, 0, 0)) d.z = hit.point.z;
          RoutePointNode* n = RoutePointNew(d);
          if (!n) break;
          RoutePointLinkAfter(this, last, n);
          ++inserted;
          // The point before the previous one: when it reaches the new point straight, the
          // one between goes.
          RoutePointNode* between = last;
          const Vec4* beforePoint = between ? (between->prev ? &between->prev->point : &m_routePoint) : nullptr;
          if (between && beforePoint) {
            const Vec4 a = Raised(this, *beforePoint), b = Raised(this, d);
            if (RouteStepCheck(this, &a, &b, mask)) {
              RoutePointUnlink(this, between);
              --inserted;
            }
          }
          last = n;
        }
        built = true;
      }
      SysLockLeave(lock);
    }
  }
  PassedPoint(this);
  RandomShortcut(this, mask);
  return built;
}
