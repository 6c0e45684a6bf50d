// The walking step shared by the event scripts' walking commands and the runners' move tasks:
// the arrival tests, one frame of walking toward a point and the end of a walk.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;

// Horizontal distance below the radius (a radius of 0 never arrives this way).
bool WalkWithinRadius(const CCharMgr* w, const Vec4& target, float radius);
// The character has passed the target since its last update, or stands on it.
bool WalkOvershot(const CCharMgr* w, const Vec4& target);
// One frame toward the target at speed (world units per frame). Without instant facing the body
// turns timer / 150 of the way (a character held in a talk turns 0.1 / 150 and its timer is
// held at 0.1).
void WalkOn(CCharMgr* w, const Vec4& target, float speed, bool motion, bool instantFacing, float* timer);
// Along a unit direction, turning the move vector only (the direction walks and the circle walk).
void WalkAlong(CCharMgr* w, const Vec4& dir, float speed, bool motion, bool instantFacing);
// Standard move speed, the wait motion, home position here; an instant-facing walk gives back
// the facing it saved and drops its move and dash vectors.
void WalkEnd(CCharMgr* w, bool motion, bool instantFacing);
// The facing that looks along (x, y).
float FacingOf(float x, float y);
// v as a unit vector over x, y, z (zero stays zero).
Vec4 WalkUnit(Vec4 v);
// The height moves' easing of p in 0..1: 2 in and out, 4 out, other values linear.
float HeightEase(float p, int32_t easing);
// Whether scripts may set the character's height.
bool IsHeightFree(const CCharMgr* w);
