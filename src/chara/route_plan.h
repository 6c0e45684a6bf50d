// A character's own chain of route points toward its route goal: re-planned from the route
// search every 30 frames (150 while a longer route exists), shortened where a straight step
// can skip points, and the walkability test of such a step.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;

// A node of the chain after the head point (m_routePoint), in walking order.
struct RoutePointNode {
  Vec4 point;
  int32_t word;
  RoutePointNode* prev;
  RoutePointNode* next;
};

constexpr int32_t kRoutePlanPoints = 32;

// The ray mask of the route tests: 11, or 1 for characters with the plain mask, plus the
// water and area bits the game flags turn on.
uint32_t RouteRayMask(CCharMgr* c);
// True when a straight step from -> to is walkable for the character.
bool RouteStepCheck(CCharMgr* c, const Vec4* from, const Vec4* to, uint32_t mask);
// A new unlinked node at p (null when memory is out).
RoutePointNode* RoutePointNew(const Vec4& p);
// Links n after `after` (null: first after the head point).
void RoutePointLinkAfter(CCharMgr* c, RoutePointNode* after, RoutePointNode* n);
// Unlinks n and frees it.
void RoutePointUnlink(CCharMgr* c, RoutePointNode* n);
// Frees the chain after the head point.
void FreeRoutePoints(CCharMgr* c);
// Number of nodes in the chain after the head.
int32_t RoutePointCount(const CCharMgr* c);
