// The game's per-tick view of the controls: PadState (buttons with pressed edges, auto-repeat and
// hold timing, sticks, the virtual direction buttons and the stick double-push button) and the
// pointer gestures of PointerControl. Game code reads only these, the keyboard counters and the
// mouse buttons; it never touches the devices.
#pragma once
#include <cstdint>

struct GestureRecogniser;

// Game button mask bits, as GetPadValue(0) reports them.
enum : uint32_t {
  kGameWest = 0x0001,
  kGameSouth = 0x0002,
  kGameNorth = 0x0004,
  kGameEast = 0x0008,
  kGameL1 = 0x0010,
  kGameR1 = 0x0020,
  kGameL2 = 0x0040,
  kGameR2 = 0x0080,
  kGameBack = 0x0100,
  kGameStart = 0x0200,
  kGameLeft = 0x0400,
  kGameDown = 0x0800,
  kGameUp = 0x1000,
  kGameRight = 0x2000,
  kGameL3 = 0x4000,
  kGameR3 = 0x8000,
};

// Index of a button in the pressed and held bytes.
enum : int32_t {
  kBtnLeft = 0, kBtnRight, kBtnUp, kBtnDown, kBtnWest, kBtnEast, kBtnNorth, kBtnSouth,
  kBtnStart, kBtnBack, kBtnL1, kBtnR1, kBtnL2, kBtnR2, kBtnL3, kBtnR3,
};
// Index of a button in the hold timers, totals and last holds (east and west swap places).
enum : int32_t {
  kTimLeft = 0, kTimRight, kTimUp, kTimDown, kTimEast, kTimWest, kTimNorth, kTimSouth,
  kTimStart, kTimBack, kTimL1, kTimR1, kTimL2, kTimR2, kTimL3, kTimR3,
};
// Index of a virtual direction button (dir* and rstick* arrays).
enum : int32_t { kDirRight = 0, kDirLeft, kDirUp, kDirDown };

// Pressed state values.
constexpr uint8_t kPressNew = 1;
constexpr uint8_t kPressRepeat = 3;

struct PadState {
  uint32_t buttons;        // game button mask of this tick
  uint8_t pressed[16];     // by kBtn*
  uint8_t held[16];        // by kBtn*
  int32_t leftX, leftY, rightX, rightY;  // -127..127, Y grows downwards
  float holdTimer[16];     // by kTim*
  float dirHoldTimer[4];   // by kDir*
  float rstickHoldTimer[4];
  float holdTotal[16];
  float dirHoldTotal[4];
  float rstickHoldTotal[4];
  float lastHold[16];      // hold time of the last completed press; 0 while held
  float dirLastHold[4];
  float rstickLastHold[4];
  uint32_t dirPressed[4];
  int32_t dirHeld[4];
  uint32_t rstickPressed[4];
  int32_t rstickHeld[4];
  float pushGrace;         // double-push window, counts down by the tick step
  float pushAngle;         // stick angle of the first push, radians
  int32_t pushState;       // 0..3
  uint32_t pushPressed;
  uint32_t pushActive;
  float pushHoldTimer;
  float pushHoldTotal;
  float pushLastHold;
  uint32_t swipeDirection;  // 0 none, 1 up, 2 down, 3 left, 4 right
  int32_t swipePressed;
  uint32_t swipeHeld;
  uint32_t touchHalf;       // 0 no drag contact, 1 left half, 2 right half
  uint8_t touchNew;         // the drag contact began this tick
  uint32_t menuTriggerMask;
};

// Menu navigation bits of menuTriggerMask.
enum : uint32_t {
  kMenuUp = 1, kMenuDown = 2, kMenuRight = 4, kMenuLeft = 8, kMenuDecideSouth = 16,
  kMenuEast = 64, kMenuL1 = 4096, kMenuR1 = 8192,
};

void InitInputState(PadState& state);
// One logic tick: pad poll, keyboard counters and repeat timing, mouse and pad shift, buttons,
// sticks, double-push, D-pad, menu bits and the virtual direction buttons. `maskWord` receives
// the game button mask.
void UpdateInput(PadState& state, int32_t& maskWord, float step);
// Forgets all input so a button still down does not leak into the next screen.
void ClearInputState(PadState& state, int32_t& maskWord);
// Makes every button count as held and none as pressed.
void ResetStickTimers(PadState& state, int32_t& maskWord);

// ---- Pointer gestures ----

using PointerRegionCallback = void (*)(uint32_t id, int64_t userValue, int32_t kind, int32_t state,
                                       int32_t moved);

// Kinds a region accepts.
enum : uint8_t { kPointerTap = 2, kPointerPress = 4, kPointerDrag = 8, kPointerPinch = 16 };
constexpr uint32_t kPointerAnyContact = static_cast<uint32_t>(-999);

struct PointerRegion {
  uint32_t id;
  uint32_t contact;     // kPointerAnyContact: any
  uint8_t enabled;
  uint8_t deleteMark;
  uint32_t shape;       // non-zero: circle
  float v[4];           // circle: centre x, centre y, unused, radius; rectangle: left, top, right, bottom
  uint8_t kinds;
  int64_t userValue;
  int32_t countdown;
  uint8_t enabledAfterCountdown;
  PointerRegion* prev;
  PointerRegion* next;
};

struct PointerControl {
  GestureRecogniser* recogniser;
  int32_t tapNow;
  float tapX, tapY;
  int32_t tapContact;
  int32_t pressState;  // 0 none, 1 began, 2 held, 3 released
  double pressTime, pressDuration;
  float pressX, pressY;
  int32_t dragState;
  double dragStartTime, dragLastTime, dragTime;
  float dragSmoothing;  // ms
  float dragX, dragY, dragStartX, dragStartY;
  float dragDeltaX, dragDeltaY, dragRawDeltaX, dragRawDeltaY;
  int32_t pinchState;
  double pinchStartTime, pinchTime, pinchLastTime;
  int32_t pinch[4];       // A x, B x, A y, B y
  int32_t pinchPrev[4];
  int32_t pinchStart[4];
  int32_t contacts;
  int32_t hitRegion;
  int32_t hitThisTick;
  int32_t capturedRegion;
  int32_t capturedContact;
  int32_t dragMoved;
  PointerRegion* regions;
  PointerRegionCallback callback;
  int32_t pointerInUse;
  int32_t ignoreTicks;
};

// Start values: the recogniser, a callback that does nothing, smoothing 16.667 ms.
void InitPointerControl(PointerControl& pointer, GestureRecogniser* recogniser);
// Frees every region (shutdown, tests).
void ReleasePointerRegions(PointerControl& pointer);
void UpdatePointer(PointerControl& pointer, int32_t unused, PadState& state);
void SetPointerIgnoreTicks(PointerControl& pointer, int32_t ticks);
// A zeroed region with the id at the end of the list; the caller fills shape, kinds and value.
// Returns the id (-1 when no memory).
int32_t AddPointerRegion(PointerControl& pointer, int32_t id);
// The region with that id, or null.
PointerRegion* FindPointerRegion(PointerControl& pointer, int32_t id);
