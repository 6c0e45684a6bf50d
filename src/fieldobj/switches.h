// Levers and floor switches, the two simple switches that start event scripts. A lever flips
// on each emptying of its HP and gets its HP back at once; a floor switch is pressed once by
// standing on it (the controlled character, or three party members by mode) and runs its script
// when its pressed pose is reached.
#pragma once
#include <cstdint>

#include "field/map_gimmick_commands.h"
#include "fieldobj/obj_char.h"

constexpr int32_t kTypeLever = 257;
constexpr int32_t kTypeFloorSwitch = 270;

class CLever : public CBasicObj {
 public:
  int32_t Reset() override;
  // The first death step flips the lever (unless locked) and runs its script; HP refills.
  int32_t Die() override;

  // state: on (non-zero) or off; noChange: emptying the HP does not flip the lever.
  LeverWords m_words{};
};

enum FloorSwitchState : int32_t { kFSwitchNew = 0, kFSwitchWaiting = 1, kFSwitchPressed = 2, kFSwitchDone = 3 };

class CObjFSwitch : public CCharMgr {
 public:
  int32_t Reset() override;
  int32_t Behave() override;

  int32_t m_switchState = kFSwitchNew;
};

// Whether a point stands on a switch of half widths hx, hy whose top is at height t about the
// switch's position: x and y within the half widths (inclusive), the height within 0.5 of t
// (exclusive).
bool StandsOnSwitch(const Vec4& at, const Vec4& switchPos, float hx, float hy, float t);

void SwitchesInstall();
