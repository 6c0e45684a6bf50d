// The route trail a character walks along when it follows somebody: a head node inside the
// character and heap nodes after it (MemAlloc), doubly linked. For every node n after the
// head, n.prev->next == n.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;

struct RouteTrailNode {
  Vec4 point;
  int32_t mark;  // 1 where the path climbs or drops by more than 1
  RouteTrailNode* prev;
  RouteTrailNode* next;
};

// Adds the goal to the trail: moves the end node or appends a node. start is the point the
// character walks from; leaderGrounded is 1 while the followed character stands on ground.
void TrailUpdate(RouteTrailNode* head, const Vec4* goal, const Vec4* start, int32_t leaderGrounded,
                 CCharMgr* character);
// Frees the nodes between a and b (b kept), or every node after a when b does not follow a.
void TrailCutTo(RouteTrailNode* a, RouteTrailNode* b);
// Frees node and every node after it, and detaches it from its predecessor.
void FreeRouteNodes(RouteTrailNode* node);
// Frees every node after the head.
void FreeRouteList(RouteTrailNode* head);
// Resets the trail to one point: the position of other, or of the character itself.
void TrailReset(CCharMgr* character, CCharMgr* other);
