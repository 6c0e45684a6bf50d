// Touch gestures: the contacts of up to two touch surfaces become primitive events (began,
// moved, ended), and six detectors recognise touches, taps, holds, drags, pinches and rotations
// within enabled regions. The contact source is two touch slots read once per tick; no device
// on this platform writes them, so only the bookkeeping runs. The record also carries the list
// menus, whose update ends every tick.
#pragma once
#include <cstdint>

#include "platform/list_menu.h"

constexpr int32_t kGestureSurfaces = 2;

// Kinds (bits).
enum : uint32_t {
  kGestureTouch = 1,
  kGestureTap = 2,
  kGestureHold = 4,
  kGestureDrag = 8,
  kGesturePinch = 0x10,
  kGestureRotate = 0x20,
};
constexpr int32_t kGestureKinds = 6;

// Report and event states.
enum : int32_t { kGestureBegan = 1, kGestureOn = 2, kGestureBeganEnded = 3, kGestureEnded = 4 };

// One touch slot as a touch source writes it (1920 x 1080 units).
struct GestureTouchSlot {
  uint8_t pressed;
  float x, y;
};

struct GestureSurface {
  float rawMinX, rawMaxX, rawMinY, rawMaxY;
  float pressureRange;
  float density;  // movement tolerances
  uint8_t enabled;
  float outMinX, outMaxX, outMinY, outMaxY, outMinZ, outMaxZ;
};

struct GestureContact {
  int32_t id;
  float x, y;      // output units
  uint8_t ended;   // reported with its end flag (the game is held)
};

struct GestureSample {
  int64_t timeUs;
  float x, y;
  uint8_t pressed;
  uint8_t pressCounter;
  uint8_t hasContact;
  GestureContact contact;
};

struct GestureEvent {
  int32_t state;    // 1 began, 2 moved, 3 began and ended, 4 ended
  int32_t surface;
  int32_t contact;  // low 8 bits the press, next 8 the surface
  float x, y, startX, startY, deltaX, deltaY;
  float timeMs;     // since the contact began
};

struct GestureTracked {
  int32_t id;  // -1 free
  int64_t beganUs;
  int64_t usedUs;
  float startX, startY, lastX, lastY;
  uint8_t tooFar;  // moved beyond the tolerance once
};

struct GesturePending {
  int32_t kind;  // -1 free
  int32_t surface;
  int32_t contact;
  int32_t count;
  float x, y, startX, startY;
  float startAx, startAy, startBx, startBy;
  float startMeasure;
  int64_t startUs;
  int64_t lastUs;
  uint8_t reported;
};

struct GestureReport {
  int32_t contact;
  int32_t state;
  int32_t count;    // taps
  float measure;    // pinch distance ratio or rotation angle change
  float x, y, startX, startY, deltaX, deltaY;
  float ax, ay, bx, by, startAx, startAy, startBx, startBy;
};

struct GestureRegion {
  float x, y, w, h;
};

struct GestureRecogniser {
  static constexpr int kHistory = 64;
  static constexpr int kEvents = 8;
  static constexpr int kTracked = 8;
  static constexpr int kPending = 8;
  static constexpr int kReports = 4;

  GestureTouchSlot touch[kGestureSurfaces];
  int32_t trackedIds[kGestureSurfaces][2];
  GestureSurface surfaces[kGestureSurfaces];
  int32_t contactCount[kGestureSurfaces];
  int32_t pressCounter[kGestureSurfaces];
  GestureSample history[kGestureSurfaces][kHistory];
  int32_t historyPos[kGestureSurfaces];
  GestureContact current[kGestureSurfaces][2];
  int32_t currentCount[kGestureSurfaces];
  GestureContact previous[kGestureSurfaces][2];
  int32_t previousCount[kGestureSurfaces];
  GestureEvent events[kEvents];
  int32_t eventCount;
  GestureTracked tracked[kGestureSurfaces][kTracked];
  uint32_t enabledKinds;
  GestureRegion regions[kGestureKinds];
  int32_t maxTapCount;
  int32_t holdTimeMs;
  GesturePending pending[kPending];
  GestureReport reports[kGestureSurfaces][kGestureKinds][kReports];
  int32_t reportCount[kGestureSurfaces][kGestureKinds];
  uint8_t wasHeld;
  ListMenuSystem lists;
};

// Clears the contact state, describes both surfaces (disabled), clears pending gestures and
// reports, resets the list menus and binds them as the current list-menu system.
void GestureRecogniserInit(GestureRecogniser& rec);
// The start-up set-up: surface 0 on, output 0..1920 x 0..1080 x 0..1, taps up to 2, and holds,
// drags, pinches and rotations on.
void GestureRecogniserStart(GestureRecogniser& rec);
void GestureRecogniserReset(GestureRecogniser& rec);
void GestureEnableKinds(GestureRecogniser& rec, uint32_t kinds, int32_t parameter);
void GestureRecogniserTick(GestureRecogniser& rec);

int32_t GestureReportCount(const GestureRecogniser& rec, int32_t surface, uint32_t kind);
// The report, or null past the count.
const GestureReport* GestureReportAt(const GestureRecogniser& rec, int32_t surface, uint32_t kind, int32_t index);
// Surface 0's output rectangle: left, top, right, bottom.
void GestureTouchArea(const GestureRecogniser& rec, float* left, float* top, float* right, float* bottom);
