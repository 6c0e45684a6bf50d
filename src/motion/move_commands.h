// The motion commands that move and turn their character (dashes, jumps, pushes, turning, look
// and speed factors), set act flags, node volume kinds and work variables, and fire bullets.
#pragma once
#include <cstdint>

#include "chara/anim_slot.h"

// Puts these handlers into the command table.
void MotionMoveInstall(MotionRuntime* runtime);
void MotionBulletInstall(MotionRuntime* runtime);

// The speed of a distance-scaled dash: s below near x factor, s beyond far, linear between;
// the vertical difference counts a quarter. Searches a target for player characters without one.
float DashSpeedByDistance(CCharMgr* c, float speed, float nearDist, float farDist, float nearFactor,
                          CCharMgr* target);
