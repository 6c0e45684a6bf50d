#include <cmath>
#include <cstring>

#include "libmisc/heap.h"
#include "platform/frame_timer.h"
#include "platform/gesture.h"
#include "platform/input.h"
#include "platform/pad_state.h"

namespace {

constexpr uint8_t kVkOem5 = 0xDC;  // backslash: the keyboard's two-contact stand-in
constexpr float kDragMovedSquared = 100.0f;
constexpr double kSwipeMaxMs = 600.0;

void NoRegionCallback(uint32_t, int64_t, int32_t, int32_t, int32_t) {}

// Gesture states move on to release: a running gesture ends, an ended one goes idle.
void Release(int32_t& state) { state = (state != 0 && state != 3) ? 3 : 0; }

void BeginOrHold(int32_t& state) { state = (state == 0 || state == 3) ? 1 : 2; }

const GestureReport* FirstReport(const GestureRecogniser* rec, uint32_t kind) {
  return rec ? GestureReportAt(*rec, 0, kind, 0) : nullptr;
}

bool TapsAccepted(const GestureRecogniser* rec) { return rec && (rec->enabledKinds & kGestureTap); }

void RecordTap(PointerControl& p, const GestureReport* tap) {
  p.tapX = tap->x;
  p.tapY = tap->y;
  p.tapContact = tap->contact;
  p.tapNow = 1;
  p.pointerInUse = 1;
}

void StartPinch(PointerControl& p, double now) {
  BeginOrHold(p.pinchState);
  if (p.pinchState == 1) {
    std::memcpy(p.pinchStart, p.pinch, sizeof p.pinch);
    p.pinchStartTime = now;
    p.pinchTime = 0.0;
  } else {
    p.pinchTime += now - p.pinchStartTime;
  }
  p.pinchLastTime = now;
  Release(p.pressState);
  Release(p.dragState);
}

bool AnyPadInput(const PadState& s) {
  for (uint8_t h : s.held)
    if (h) return true;
  return s.leftX || s.leftY || s.rightX || s.rightY;
}

struct Candidate {
  PointerRegion* region;
  int32_t kind;
  float score;
};

// Distance score of a point in a region; negative when it misses.
float HitScore(const PointerRegion& r, float x, float y) {
  if (r.shape) {
    const float dx = x - r.v[0], dy = y - r.v[1];
    const float d2 = dx * dx + dy * dy;
    return d2 <= r.v[3] * r.v[3] ? d2 : -1.0f;
  }
  if (x < r.v[0] || x > r.v[2] || y < r.v[1] || y > r.v[3]) return -1.0f;
  const float cx = (r.v[0] + r.v[2]) / 2.0f, cy = (r.v[1] + r.v[3]) / 2.0f;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy);
}

void HitRegions(PointerControl& p) {
  p.hitThisTick = 0;
  const int32_t r = p.capturedRegion;
  p.capturedRegion = -1;
  Candidate best{nullptr, 0, 0.0f};
  PointerRegion* region = p.regions;
  while (region) {
    PointerRegion* next = region->next;
    if (region->deleteMark) {
      if (region->prev) region->prev->next = next;
      else p.regions = next;
      if (next) next->prev = region->prev;
      MemFree(region);
      region = next;
      continue;
    }
    if (region->countdown > 0 && --region->countdown == 0) region->enabled = region->enabledAfterCountdown;
    if (region->enabled) {
      const int32_t contact = static_cast<int32_t>(region->contact);
      const bool anyContact = region->contact == kPointerAnyContact;
      int32_t kind = 0;
      float x = 0.0f, y = 0.0f;
      if (p.tapNow && (region->kinds & kPointerTap)) {
        kind = kPointerTap;
        x = p.tapX;
        y = p.tapY;
      } else if (p.pressState && (region->kinds & kPointerPress)) {
        kind = kPointerPress;
        x = p.pressX;
        y = p.pressY;
      } else if (p.dragState && (region->kinds & kPointerDrag) &&
                 (p.dragState == 1 || r >= 0 || (p.dragState == 2 && anyContact))) {
        kind = kPointerDrag;
        x = p.dragX;
        y = p.dragY;
        // The region that owns the drag keeps it.
        if (static_cast<int32_t>(region->id) == r) p.capturedRegion = r;
      } else if (p.pinchState && (region->kinds & kPointerPinch)) {
        kind = kPointerPinch;
        x = static_cast<float>(p.pinch[0] + p.pinch[1]) / 2.0f;
        y = static_cast<float>(p.pinch[2] + p.pinch[3]) / 2.0f;
      }
      bool counts = kind != 0;
      if (kind == kPointerDrag) {
        counts = p.dragState == 1 || (r < 0 && anyContact) ||
                 (contact == p.capturedContact && (p.capturedContact != -1 || static_cast<int32_t>(region->id) == r));
      }
      if (counts) {
        const float score = HitScore(*region, x, y);
        if (score >= 0.0f && (!best.region || score < best.score)) best = {region, kind, score};
      }
    }
    region = next;
  }
  if (!best.region) {
    if (p.capturedRegion >= 0) {
      p.hitRegion = p.capturedRegion;
      p.hitThisTick = 1;
    }
    return;
  }
  PointerRegion& w = *best.region;
  if (best.kind == kPointerDrag && p.dragState == 1) {
    p.capturedRegion = static_cast<int32_t>(w.id);
    p.capturedContact = static_cast<int32_t>(w.contact);
    p.dragMoved = 0;
  }
  int32_t state = 1;
  if (best.kind == kPointerPress) state = p.pressState;
  if (best.kind == kPointerDrag) state = p.dragState;
  if (best.kind == kPointerPinch) state = p.pinchState;
  if (p.callback) p.callback(w.id, w.userValue, best.kind, state, p.dragMoved);
  p.hitRegion = static_cast<int32_t>(w.id);
  p.hitThisTick = 1;
  if (best.kind == kPointerTap) p.capturedRegion = -1;
}

void SwipeAndHalf(PointerControl& p, PadState& s) {
  s.swipeDirection = 0;
  s.swipePressed = 0;
  s.swipeHeld = 0;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  if (p.recogniser) GestureTouchArea(*p.recogniser, &left, &top, &right, &bottom);
  // An empty touch area cannot measure a swipe.
  const bool area = right != left && bottom != top && top + bottom != 0.0f;
  if (area && p.dragState == 3 && p.dragTime < kSwipeMaxMs) {
    const float centreX = (left + right) / 2.0f;
    const float dx = (p.dragX - p.dragStartX) * 5.0f / (right - left);
    const float dy = (p.dragY - p.dragStartY) * centreX / (top + bottom) * 5.0f / (bottom - top);
    if (std::fabs(dx) > 1.0f || std::fabs(dy) > 1.0f) {
      s.swipeDirection = std::fabs(dx) > std::fabs(dy) ? (dx > 0.0f ? 4 : 3) : (dy > 0.0f ? 2 : 1);
      s.swipePressed = 1;
      s.swipeHeld = 1;
    }
  }
  s.touchHalf = 0;
  s.touchNew = 0;
  if (p.dragState == 1 || p.dragState == 2) {
    s.touchHalf = p.dragX < (left + right) / 2.0f ? 1 : 2;
    s.touchNew = p.dragState == 1 ? 1 : 0;
  }
}

}  // namespace

void InitPointerControl(PointerControl& p, GestureRecogniser* recogniser) {
  std::memset(&p, 0, sizeof p);
  p.recogniser = recogniser;
  p.callback = NoRegionCallback;
  p.dragSmoothing = 16.667f;
  p.capturedRegion = -1;
  p.capturedContact = -1;
  p.hitRegion = -1;
}

void ReleasePointerRegions(PointerControl& p) {
  PointerRegion* r = p.regions;
  while (r) {
    PointerRegion* next = r->next;
    MemFree(r);
    r = next;
  }
  p.regions = nullptr;
}

void SetPointerIgnoreTicks(PointerControl& p, int32_t ticks) { p.ignoreTicks = ticks; }

int32_t AddPointerRegion(PointerControl& p, int32_t id) {
  auto* region = static_cast<PointerRegion*>(MemCalloc(1, sizeof(PointerRegion)));
  if (!region) return -1;
  region->id = static_cast<uint32_t>(id);
  PointerRegion** link = &p.regions;
  PointerRegion* last = nullptr;
  while (*link) {
    last = *link;
    link = &(*link)->next;
  }
  region->prev = last;
  *link = region;
  return id;
}

PointerRegion* FindPointerRegion(PointerControl& p, int32_t id) {
  for (PointerRegion* r = p.regions; r; r = r->next)
    if (static_cast<int32_t>(r->id) == id && !r->deleteMark) return r;
  return nullptr;
}

void UpdatePointer(PointerControl& p, int32_t, PadState& s) {
  if (AnyPadInput(s)) p.pointerInUse = 0;
  GestureRecogniser* rec = p.recogniser;
  if (rec) GestureRecogniserTick(*rec);
  p.tapNow = 0;
  const int32_t n = rec ? rec->contactCount[0] : 0;
  const double now = FrameTimerNowMs();
  const GestureReport* tap = FirstReport(rec, kGestureTap);

  bool releasePath = false;
  if (p.ignoreTicks >= 1) {
    p.contacts = 0;
    p.ignoreTicks -= 1;
    releasePath = true;
  } else {
    if (n > p.contacts) p.contacts = n;
    if (n < p.contacts) {
      if (n == 0) {
        p.contacts = 0;
        if (tap && TapsAccepted(rec)) RecordTap(p, tap);
      }
      releasePath = true;
    } else if (n > 2) {
      releasePath = true;
    } else if (n > 0) {
      p.pointerInUse = 1;
    }
  }

  if (!releasePath) {
    const GestureReport* two = FirstReport(rec, kGesturePinch);
    if (!two) two = FirstReport(rec, kGestureRotate);
    const KeyboardInput* k = GetKeyboardInput();
    if (two) {
      std::memcpy(p.pinchPrev, p.pinch, sizeof p.pinch);
      p.pinch[0] = static_cast<int32_t>(two->ax);
      p.pinch[1] = static_cast<int32_t>(two->bx);
      p.pinch[2] = static_cast<int32_t>(two->ay);
      p.pinch[3] = static_cast<int32_t>(two->by);
      StartPinch(p, now);
    } else if (p.pinchState == 1 || p.pinchState == 2 || k->down[kVkOem5]) {
      if (k->down[kVkOem5]) {
        if (p.pinchState == 0) {
          p.pinch[0] = 480;
          p.pinch[1] = 1440;
          p.pinch[2] = 270;
          p.pinch[3] = 810;
        }
        std::memcpy(p.pinchPrev, p.pinch, sizeof p.pinch);
        const float scale = (k->down[0xA0] || k->down[0xA1]) ? 0.99f : 1.01f;
        for (int i = 0; i < 4; ++i) {
          const float centre = i < 2 ? 960.0f : 540.0f;
          p.pinch[i] = static_cast<int32_t>(centre - (static_cast<float>(p.pinch[i]) - centre) * scale);
        }
        StartPinch(p, now);
      } else {
        p.pinchState = 3;
        Release(p.pressState);
        Release(p.dragState);
      }
    } else {
      Release(p.pinchState);
      if (n < 2) {
        if (const GestureReport* press = FirstReport(rec, kGestureHold)) {
          p.pressX = press->x;
          p.pressY = press->y;
          BeginOrHold(p.pressState);
          if (p.pressState == 1) {
            p.pressTime = now;
            p.pressDuration = 0.0;
          } else {
            p.pressDuration = now - p.pressTime;
          }
        } else {
          Release(p.pressState);
        }
        if (tap && TapsAccepted(rec)) RecordTap(p, tap);
        if (const GestureReport* drag = FirstReport(rec, kGestureDrag)) {
          p.dragX = drag->x;
          p.dragY = drag->y;
          p.dragRawDeltaX = drag->deltaX;
          p.dragRawDeltaY = drag->deltaY;
          BeginOrHold(p.dragState);
          if (p.dragState == 1) {
            p.dragStartX = p.dragX;
            p.dragStartY = p.dragY;
            p.dragDeltaX = p.dragDeltaY = 0.0f;
            p.dragStartTime = p.dragLastTime = now;
            p.dragTime = 0.0;
            p.dragMoved = 0;
          } else {
            p.dragTime += now - p.dragStartTime;
            const double ratio = p.dragSmoothing > 0.0f ? (now - p.dragLastTime) / p.dragSmoothing : 1.0;
            const float u = static_cast<float>(ratio < 1.0 ? ratio : 1.0);
            p.dragDeltaX = (1.0f - u) * p.dragDeltaX + u * p.dragRawDeltaX;
            p.dragDeltaY = (1.0f - u) * p.dragDeltaY + u * p.dragRawDeltaY;
            const float mx = p.dragStartX - p.dragX, my = p.dragStartY - p.dragY;
            if (mx * mx + my * my > kDragMovedSquared) p.dragMoved = 1;
          }
          p.dragLastTime = now;
        } else {
          Release(p.dragState);
        }
      } else {
        Release(p.pressState);
        Release(p.dragState);
      }
    }
  } else {
    Release(p.pressState);
    Release(p.dragState);
    Release(p.pinchState);
  }

  HitRegions(p);
  SwipeAndHalf(p, s);
}
