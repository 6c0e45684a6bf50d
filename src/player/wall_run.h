// Wall run and water dash: a party character running into a steep wall with the talent button
// held runs up it, held against the wall plane; a dash begun on the ground keeps running over a
// water surface.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CPlayer;

// The talent button (key action).
constexpr int32_t kTalentAction = 134;
// A surface with this attribute cannot be run up.
constexpr uint32_t kNoWallRunAttr = 0x800000;

// Whether the character may use a talent now: the hiding and disguise rules, the talent button
// for the leader that is not dashing, and the availability flags.
bool TalentAvailable(CPlayer* p, int32_t enable, int32_t needGround);
// Starts the run after CanStartWallRun answered true; move is the step the movement made.
void StartWallRun(CPlayer* p, const Vec4* move);
// One frame of the run: true while it moved the character this frame.
bool WallRunStep(CPlayer* p);
// The direction up the wall from the wall normal, turned by extraAngle more.
void WallOrient(CPlayer* p, float extraAngle);
// Whether a dash begun on the ground keeps running on the water surface.
bool CanDashOnWater(CPlayer* p);
// Fills the input step's wall-talent slot and the movement step's wall and water questions.
void WallRunInstall();
