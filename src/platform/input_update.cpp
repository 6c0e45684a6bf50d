#include <cmath>
#include <cstring>

#include "libmisc/entrytable.h"
#include "libmisc/maths.h"
#include "platform/frame_timer.h"
#include "platform/input.h"
#include "platform/pad_state.h"

namespace {

constexpr float kRepeatThreshold = 14.0f;
constexpr float kRepeatStep = 1.5f;
constexpr float kStickThreshold = 64.0f;
constexpr float kDiagonalRatio = 0.65f;
constexpr int32_t kPushRadiusSquared = 96 * 96;
constexpr float kPushWindow = 10.0f;
constexpr float kPushKeep = 4.0f;
constexpr float kPi = 3.14159265f;

// The mask bit behind each pressed/held byte.
constexpr uint32_t kEdgeBits[16] = {
    kGameLeft, kGameRight, kGameUp, kGameDown, kGameWest, kGameEast, kGameNorth, kGameSouth,
    kGameStart, kGameBack, kGameL1, kGameR1, kGameL2, kGameR2, kGameL3, kGameR3,
};
// The timer slot of each pressed/held byte.
constexpr int32_t kTimerOf[16] = {
    kTimLeft, kTimRight, kTimUp, kTimDown, kTimWest, kTimEast, kTimNorth, kTimSouth,
    kTimStart, kTimBack, kTimL1, kTimR1, kTimL2, kTimR2, kTimL3, kTimR3,
};

// The common hold rule; true when this tick is an auto-repeat pulse.
bool HoldStep(bool held, float step, float& timer, float& total, float& last) {
  if (!held) {
    last = total;
    timer = 0.0f;
    total = 0.0f;
    return false;
  }
  timer += step;
  total += step;
  last = 0.0f;
  if (timer >= kRepeatThreshold) {
    timer -= kRepeatStep;
    return true;
  }
  return false;
}

// The shared button edge step, on the pad state's own mask and bytes.
void EdgeUpdate(PadState& s, uint32_t next) {
  static_assert(kPressNew == 1, "the edge step writes 1 for a new press");
  ButtonEdgeState edge;
  edge.mask = s.buttons;
  ButtonEdgeUpdate(&edge, next);
  std::memcpy(s.pressed, edge.pressed, sizeof s.pressed);
  std::memcpy(s.held, edge.held, sizeof s.held);
  s.buttons = edge.mask;
}

void UpdateRepeatTiming() {
  InputDeviceState* d = GetInputDeviceState();
  int64_t interval = 3, delay = 8, limit = 55;
  const double average = GetFrameTimer()->average;
  // A zero or broken average would make the rate infinite; cap it so the doubling stays bounded.
  double rate = average > 0.0 ? 1.0 / average : 0.0;
  if (!(rate < 100000.0)) rate = 100000.0;
  const int64_t fps = static_cast<int64_t>(rate);
  while (fps > limit) {
    limit *= 2;
    interval *= 2;
    delay *= 2;
  }
  d->repeatInterval = static_cast<int32_t>(interval);
  d->repeatDelay = static_cast<int32_t>(delay);
}

void UpdateKeyboard(float step) {
  KeyboardInput* k = GetKeyboardInput();
  k->tickSeconds = step;
  std::memcpy(k->heldPrev, k->held, sizeof k->held);
  // A key pressed and let go again since the last tick counts as held for this one.
  for (int i = 0; i < 256; ++i) k->held[i] = k->down[i] || k->tapped[i] ? k->held[i] + 1 : 0;
  std::memset(k->tapped, 0, sizeof k->tapped);
}

void UpdateDoublePush(PadState& s, float step) {
  if (s.pushGrace > 0.0f) {
    s.pushGrace -= step;
  } else {
    s.pushState = 0;
    s.pushGrace = 0.0f;
  }
  if (s.leftX * s.leftX + s.leftY * s.leftY > kPushRadiusSquared) {
    const float angle = SafeAtan2(static_cast<float>(s.leftY), static_cast<float>(s.leftX));
    switch (s.pushState) {
      case 0:
        s.pushAngle = angle;
        s.pushState = 1;
        s.pushGrace = kPushWindow;
        break;
      case 1:
        break;
      case 2: {
        float diff = angle - s.pushAngle;
        while (diff > kPi) diff -= 2.0f * kPi;
        while (diff < -kPi) diff += 2.0f * kPi;
        if (std::fabs(diff) >= 0.785398f) {
          s.pushAngle = angle;
          s.pushState = 1;
        } else {
          s.pushState = 3;
        }
        s.pushGrace = kPushWindow;
        break;
      }
      default:
        s.pushGrace = kPushWindow;
        break;
    }
    s.pushActive = s.pushState == 3 ? 1 : 0;
    s.pushPressed = (s.pushActive && s.pushHoldTimer == 0.0f) ? 1 : 0;
  } else {
    bool stays = false;
    switch (s.pushState) {
      case 0:
        s.pushGrace = 0.0f;
        break;
      case 1:
        s.pushState = 2;
        break;
      case 2:
        break;
      default:
        if (s.pushGrace >= kPushKeep) {
          stays = true;
        } else {
          s.pushState = 0;
          s.pushGrace = 0.0f;
        }
        break;
    }
    s.pushActive = stays ? 1 : 0;
    s.pushPressed = (stays && s.pushHoldTimer == 0.0f) ? 1 : 0;
  }
  if (HoldStep(s.pushActive != 0, step, s.pushHoldTimer, s.pushHoldTotal, s.pushLastHold)) s.pushPressed = kPressRepeat;
}

// Virtual direction buttons from a stick: the main direction, plus the other axis when the
// stick is near a diagonal.
void StickDirections(int32_t x, int32_t y, float step, int32_t held[4], uint32_t pressed[4], float timer[4],
                     float total[4], float last[4]) {
  bool on[4] = {false, false, false, false};
  const float ax = std::fabs(static_cast<float>(x)), ay = std::fabs(static_cast<float>(y));
  if (ax > kStickThreshold || ay > kStickThreshold) {
    if (ay < ax) {
      on[x >= 1 ? kDirRight : kDirLeft] = true;
      if (ay / ax > kDiagonalRatio) on[y >= 1 ? kDirDown : kDirUp] = true;
    } else {
      on[y >= 1 ? kDirDown : kDirUp] = true;
      if (ax / ay > kDiagonalRatio) on[x >= 1 ? kDirRight : kDirLeft] = true;
    }
  }
  for (int d = 0; d < 4; ++d) {
    held[d] = on[d] ? 1 : 0;
    pressed[d] = (on[d] && timer[d] == 0.0f) ? kPressNew : 0;
    if (HoldStep(on[d], step, timer[d], total[d], last[d])) pressed[d] = kPressRepeat;
  }
}

}  // namespace

void InitInputState(PadState& state) { std::memset(&state, 0, sizeof state); }

void UpdateInput(PadState& s, int32_t& maskWord, float step) {
  PollXInputPad();
  UpdateRepeatTiming();
  UpdateKeyboard(step);

  MouseInputFrame();
  PadInput* pad = GetPadInput();
  pad->previous = pad->current;
  pad->current = pad->incoming;

  const uint32_t next = static_cast<uint32_t>(GetPadValue(0)) & 0xFFFF;
  maskWord = static_cast<int32_t>(next);
  const uint32_t old = s.buttons;
  EdgeUpdate(s, next);
  for (int i = kBtnWest; i <= kBtnR3; ++i) {
    const int t = kTimerOf[i];
    if (HoldStep(s.held[i] != 0, step, s.holdTimer[t], s.holdTotal[t], s.lastHold[t])) s.pressed[i] = kPressRepeat;
  }

  s.leftX = GetPadValue(1);
  s.leftY = GetPadValue(2);
  s.rightX = GetPadValue(3);
  s.rightY = GetPadValue(4);

  UpdateDoublePush(s, step);

  for (int i = kBtnLeft; i <= kBtnDown; ++i) {
    const int t = kTimerOf[i];
    s.held[i] = (next & kEdgeBits[i]) ? 1 : 0;
    s.pressed[i] = (s.held[i] && !(old & kEdgeBits[i])) ? kPressNew : 0;
    if (HoldStep(s.held[i] != 0, step, s.holdTimer[t], s.holdTotal[t], s.lastHold[t])) s.pressed[i] = kPressRepeat;
  }

  uint32_t menu = 0;
  if (s.pressed[kBtnUp]) menu |= kMenuUp;
  if (s.pressed[kBtnDown]) menu |= kMenuDown;
  if (s.pressed[kBtnRight]) menu |= kMenuRight;
  if (s.pressed[kBtnLeft]) menu |= kMenuLeft;
  if (s.pressed[kBtnSouth]) menu |= kMenuDecideSouth;
  if (s.pressed[kBtnEast] == kPressNew) menu |= kMenuEast;
  if (s.pressed[kBtnL1]) menu |= kMenuL1;
  if (s.pressed[kBtnR1]) menu |= kMenuR1;
  s.menuTriggerMask = menu;

  if (s.held[kBtnLeft] || s.held[kBtnRight] || s.held[kBtnUp] || s.held[kBtnDown]) {
    // The D-pad wins over the stick.
    static constexpr int32_t kDirButton[4] = {kBtnRight, kBtnLeft, kBtnUp, kBtnDown};
    for (int d = 0; d < 4; ++d) {
      const int b = kDirButton[d];
      const int t = kTimerOf[b];
      s.dirHeld[d] = s.held[b];
      s.dirPressed[d] = s.pressed[b];
      s.dirHoldTimer[d] = s.holdTimer[t];
      s.dirHoldTotal[d] = s.holdTotal[t];
      s.dirLastHold[d] = s.lastHold[t];
    }
  } else {
    StickDirections(s.leftX, s.leftY, step, s.dirHeld, s.dirPressed, s.dirHoldTimer, s.dirHoldTotal, s.dirLastHold);
  }
  StickDirections(s.rightX, s.rightY, step, s.rstickHeld, s.rstickPressed, s.rstickHoldTimer, s.rstickHoldTotal,
                  s.rstickLastHold);
}

static // The menu bits and the direction bytes of both sticks, which a clear and a reset both drop.
void ClearMenuAndDirections(PadState& s, int32_t& maskWord) {
  s.menuTriggerMask = 0;
  maskWord = 0;
  for (int d = 0; d < 4; ++d) {
    s.dirPressed[d] = 0;
    s.dirHeld[d] = 0;
    s.rstickPressed[d] = 0;
    s.rstickHeld[d] = 0;
  }
}

void ClearInputState(PadState& s, int32_t& maskWord) {
  ClearMenuAndDirections(s, maskWord);
  // Timers at 1.0 keep a button that is still down from reading as newly pressed.
  for (int i = 0; i < 16; ++i) {
    s.holdTimer[i] = 1.0f;
    s.holdTotal[i] = 1.0f;
    s.lastHold[i] = i < 8 ? 1.0f : 0.0f;
  }
  for (int d = 0; d < 4; ++d) {
    s.dirHoldTimer[d] = s.dirHoldTotal[d] = 1.0f;
    s.rstickHoldTimer[d] = s.rstickHoldTotal[d] = 1.0f;
    s.dirLastHold[d] = s.rstickLastHold[d] = 0.0f;
  }
  s.pushHoldTimer = s.pushHoldTotal = 1.0f;
  s.pushLastHold = 0.0f;
  std::memset(s.pressed, 0, sizeof s.pressed);
  std::memset(s.held, 0, sizeof s.held);
  s.leftX = 0;
  s.leftY = 0;
  s.pushPressed = 0;

  KeyboardInput* k = GetKeyboardInput();
  std::memset(k->down, 0, sizeof k->down);
  std::memset(k->tapped, 0, sizeof k->tapped);
  std::memset(k->held, 0, sizeof k->held);
  std::memset(k->heldPrev, 0, sizeof k->heldPrev);

  // Buttons, wheel and motion go; the mouse mode, the cursor and the registration stay, and in
  // pointer mode so does the position (the cursor has not moved).
  MouseInput* m = GetMouseInput();
  for (MouseBlock* b : {&m->current, &m->previous, &m->incoming}) {
    std::memset(b->button, 0, sizeof b->button);
    b->wheel = 0;
    if (!m->pointerMode) {
      b->x = 0;
      b->y = 0;
    }
  }
  std::memset(m->clicked, 0, sizeof m->clicked);
  m->movedRaw = 0;
  m->idleTicks = 0;
}

void ResetStickTimers(PadState& s, int32_t& maskWord) {
  ClearMenuAndDirections(s, maskWord);
  auto cap = [](float& t) {
    if (t > 12.5f) t = 12.5f;
  };
  for (float& t : s.holdTimer) cap(t);
  for (float& t : s.dirHoldTimer) cap(t);
  for (float& t : s.rstickHoldTimer) cap(t);
  cap(s.pushHoldTimer);
  std::memset(s.pressed, 0, sizeof s.pressed);
  std::memset(s.held, 1, sizeof s.held);
  s.leftX = 1;
  s.leftY = 1;
  s.pushPressed = 0;
  s.pushActive = 1;
}
