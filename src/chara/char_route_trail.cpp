#include "chara/char_route_trail.h"

#include <algorithm>
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/map_query.h"
#include "chara/route_plan.h"
#include "chara/scene_access.h"
#include "libmisc/heap.h"
#include "model/node.h"

namespace {

GameScene* TrailScene(CCharMgr* c) {
  GameScene* s = static_cast<GameScene*>(c->m_route.scene);
  return s ? s : CurrentScene();
}

// Moves p toward q by at most limit.
void MoveToward(Vec4* p, const Vec4& q, float limit) {
  const float dx = q.x - p->x, dy = q.y - p->y, dz = q.z - p->z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float len = std::min(d, limit);
  if (!(d > 0.0f)) return;
  const float k = len / d;
  p->x += dx * k;
  p->y += dy * k;
  p->z += dz * k;
  p->w += (q.w - p->w) * len;
}

void Append(RouteTrailNode* last, const Vec4& goal) {
  auto* n = static_cast<RouteTrailNode*>(MemAlloc(sizeof(RouteTrailNode)));
  if (!n) return;
  *n = RouteTrailNode{goal, 0, last, nullptr};
  last->next = n;
}

bool RayHits(CCharMgr* c, const Vec4& from, const Vec4& goal, uint32_t mask) {
  const Vec4 move{goal.x - from.x, goal.y - from.y, goal.z - from.z, 0.0f};
  return MapRayTest(TrailScene(c), c, &from, &move, nullptr, nullptr, mask, nullptr) != 0;
}

// The mask of characters other than players: floors always, walls unless the character goes
// through them, water and area blocks as the route mask takes them.
uint32_t OtherTrailMask(CCharMgr* c) {
  uint32_t mask = 1;
  if (!(c->m_flags & kCharFlagsNoWalls) && !(c->GetMotionAttrA() & kActNoWallCollision)) mask |= 2u | 8u;
  if (CurrentGameFlag(629) && (CurrentGameFlag(615) || CurrentGameFlag(585))) mask |= 4u;
  if (CurrentGameFlag(615)) mask |= 0x20000u;
  return mask;
}

}  // namespace

void TrailUpdate(RouteTrailNode* head, const Vec4* goal, const Vec4* start, int32_t leaderGrounded,
                 CCharMgr* character) {
  if (!head || !goal || !start || !character) return;
  RouteTrailNode* last = head;
  while (last->next) last = last->next;
  const RouteTrailNode* twoBefore = last->prev ? last->prev->prev : nullptr;
  const Vec4 q = twoBefore ? twoBefore->point : *start;
  const Vec4 g = *goal;
  Vec4& l = last->point;

  if (!character->IsPlayerClass()) {
    if (RayHits(character, q, g, OtherTrailMask(character))) Append(last, g);
    else l = g;
    return;
  }
  const float dx = g.x - l.x, dy = g.y - l.y;
  const float xy2 = dx * dx + dy * dy;
  if (leaderGrounded == 0 && l.z - g.z > 1.0f) {
    last->mark = 1;
    if (xy2 < 0.25f) MoveToward(&l, q, 0.5f);
    return;
  }
  if (g.z - l.z > 1.0f) {
    if (xy2 < 4.0f) MoveToward(&l, q, 2.0f);
    last->mark = 1;
    Append(last, g);
    return;
  }
  if (RayHits(character, q, g, RouteRayMask(character))) {
    Append(last, g);
    return;
  }
  if (CNode* model = character->m_model) {
    const float* root = &model->m_worldmatrix.m[12];
    const Vec4 toGoal{g.x - root[0], g.y - root[1], g.z - root[2], g.w};
    if (character->DodgeStep(0x20, 1, &toGoal, 15, 0, 0, nullptr)) return;
  }
  l = g;
}

void TrailCutTo(RouteTrailNode* a, RouteTrailNode* b) {
  if (!a) return;
  while (RouteTrailNode* n = a->next) {
    if (n == b) break;
    n->prev->next = n->next;
    if (n->next) n->next->prev = n->prev;
    MemFree(n);
  }
}

void FreeRouteNodes(RouteTrailNode* node) {
  if (!node) return;
  RouteTrailNode* last = node;
  while (last->next) last = last->next;
  while (last != node) {
    RouteTrailNode* prev = last->prev;
    MemFree(last);
    last = prev;
  }
  if (node->prev) node->prev->next = nullptr;
  MemFree(node);
}

void FreeRouteList(RouteTrailNode* head) {
  if (!head) return;
  FreeRouteNodes(head->next);
  head->next = nullptr;
}

void TrailReset(CCharMgr* character, CCharMgr* other) {
  const Vec4 p = *(other ? other : character)->GetPos();
  FreeRouteList(&character->m_trailHead);
  character->m_trailHead.point = p;
}
