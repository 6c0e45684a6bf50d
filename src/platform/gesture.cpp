#include "platform/gesture.h"

#include <cmath>
#include <cstring>

#include "platform/frame_timer.h"
#include "platform/input_hooks.h"
#include "platform/window.h"

namespace {

constexpr int64_t kQuickUs = 200 * 1000;    // touches and taps
constexpr int64_t kTapGapUs = 250 * 1000;   // a pending tap waits this long for the next
constexpr float kTapDistance = 10.0f;       // x density, raw units

int32_t KindIndex(uint32_t kind) {
  for (int32_t i = 0; i < kGestureKinds; ++i)
    if (kind == (1u << i)) return i;
  return -1;
}

float Map(float v, float rawMin, float rawMax, float outMin, float outMax) {
  const float span = rawMax - rawMin;
  if (span == 0.0f) return outMin;
  return outMin + (v - rawMin) / span * (outMax - outMin);
}

bool InRegion(const GestureRegion& r, float x, float y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Moved beyond 2 x density raw units in either axis, measured as a fraction of the range.
bool TooFar(const GestureSurface& s, float dx, float dy) {
  const float outW = std::fabs(s.outMaxX - s.outMinX), outH = std::fabs(s.outMaxY - s.outMinY);
  const float rawW = std::fabs(s.rawMaxX - s.rawMinX), rawH = std::fabs(s.rawMaxY - s.rawMinY);
  if (outW <= 0.0f || outH <= 0.0f || rawW <= 0.0f || rawH <= 0.0f) return false;
  return std::fabs(dx) / outW > 2.0f * s.density / rawW || std::fabs(dy) / outH > 2.0f * s.density / rawH;
}

void Report(GestureRecogniser& rec, int32_t surface, uint32_t kind, const GestureReport& r) {
  const int32_t k = KindIndex(kind);
  int32_t& n = rec.reportCount[surface][k];
  if (n >= GestureRecogniser::kReports) return;
  rec.reports[surface][k][n++] = r;
}

GesturePending* FindPending(GestureRecogniser& rec, uint32_t kind, int32_t surface, int32_t contact) {
  for (GesturePending& p : rec.pending)
    if (p.kind == static_cast<int32_t>(kind) && p.surface == surface && (contact < 0 || p.contact == contact)) return &p;
  return nullptr;
}

GesturePending* OpenPending(GestureRecogniser& rec, uint32_t kind, int32_t surface, int32_t contact, int64_t now) {
  for (GesturePending& p : rec.pending) {
    if (p.kind >= 0) continue;
    std::memset(&p, 0, sizeof p);
    p.kind = static_cast<int32_t>(kind);
    p.surface = surface;
    p.contact = contact;
    p.startUs = now;
    p.lastUs = now;
    return &p;
  }
  return nullptr;  // all taken: the gesture is not followed
}

void FreePending(GesturePending& p) { p.kind = -1; }

void ClearPendingOfKind(GestureRecogniser& rec, uint32_t kind) {
  for (GesturePending& p : rec.pending)
    if (p.kind == static_cast<int32_t>(kind)) FreePending(p);
}

GestureTracked* FindTracked(GestureRecogniser& rec, int32_t surface, int32_t id) {
  for (GestureTracked& t : rec.tracked[surface])
    if (t.id == id) return &t;
  return nullptr;
}

// A slot for a new contact: a free one, else the one used longest ago.
GestureTracked* NewTracked(GestureRecogniser& rec, int32_t surface) {
  GestureTracked* oldest = &rec.tracked[surface][0];
  for (GestureTracked& t : rec.tracked[surface]) {
    if (t.id < 0) return &t;
    if (t.usedUs < oldest->usedUs) oldest = &t;
  }
  return oldest;
}

const GestureContact* FindContact(const GestureContact* list, int32_t n, int32_t id) {
  for (int32_t i = 0; i < n; ++i)
    if (list[i].id == id) return &list[i];
  return nullptr;
}

void SampleSurface(GestureRecogniser& rec, int32_t s, int64_t now, bool held) {
  GestureSurface& surf = rec.surfaces[s];
  const GestureTouchSlot& slot = rec.touch[s];
  const bool pressed = slot.pressed && surf.enabled && slot.x >= surf.rawMinX && slot.x < surf.rawMaxX &&
                       slot.y >= surf.rawMinY && slot.y < surf.rawMaxY;
  const int32_t lastPos = (rec.historyPos[s] + GestureRecogniser::kHistory - 1) % GestureRecogniser::kHistory;
  if (pressed && !rec.history[s][lastPos].pressed) {
    rec.pressCounter[s] += 1;
    if (rec.pressCounter[s] >= 256) rec.pressCounter[s] = 128;
  }

  std::memcpy(rec.previous[s], rec.current[s], sizeof rec.current[s]);
  rec.previousCount[s] = rec.currentCount[s];
  rec.currentCount[s] = 0;
  GestureContact contact{};
  bool reported = false;
  if (pressed && !(held && rec.wasHeld)) {
    contact.id = (rec.pressCounter[s] & 0xFF) | (s << 8);
    contact.x = Map(slot.x, surf.rawMinX, surf.rawMaxX, surf.outMinX, surf.outMaxX);
    contact.y = Map(slot.y, surf.rawMinY, surf.rawMaxY, surf.outMinY, surf.outMaxY);
    contact.ended = held ? 1 : 0;  // the first held tick ends the contact
    rec.current[s][rec.currentCount[s]++] = contact;
    reported = true;
  }

  GestureSample& sample = rec.history[s][rec.historyPos[s]];
  sample.timeUs = now;
  sample.x = slot.x;
  sample.y = slot.y;
  sample.pressed = pressed ? 1 : 0;
  sample.pressCounter = static_cast<uint8_t>(rec.pressCounter[s]);
  sample.hasContact = reported ? 1 : 0;
  sample.contact = contact;
  rec.historyPos[s] = (rec.historyPos[s] + 1) % GestureRecogniser::kHistory;

  rec.contactCount[s] = rec.currentCount[s];
  for (int32_t& id : rec.trackedIds[s])
    if (id >= 0 && !FindContact(rec.current[s], rec.currentCount[s], id)) id = -1;
  for (int32_t i = 0; i < rec.currentCount[s]; ++i) {
    const int32_t id = rec.current[s][i].id;
    if (rec.trackedIds[s][0] == id || rec.trackedIds[s][1] == id) continue;
    for (int32_t& t : rec.trackedIds[s])
      if (t < 0) {
        t = id;
        break;
      }
  }
}

void AddEvent(GestureRecogniser& rec, int32_t s, int32_t state, const GestureContact& c, int64_t now) {
  if (rec.eventCount >= GestureRecogniser::kEvents) return;
  GestureTracked* t = FindTracked(rec, s, c.id);
  if (!t && (state == kGestureBegan || state == kGestureBeganEnded)) {
    t = NewTracked(rec, s);
    t->id = c.id;
    t->beganUs = now;
    t->startX = t->lastX = c.x;
    t->startY = t->lastY = c.y;
    t->tooFar = 0;
  }
  GestureEvent& e = rec.events[rec.eventCount++];
  e.state = state;
  e.surface = s;
  e.contact = c.id;
  e.x = c.x;
  e.y = c.y;
  if (t) {
    e.startX = t->startX;
    e.startY = t->startY;
    e.deltaX = c.x - t->lastX;
    e.deltaY = c.y - t->lastY;
    e.timeMs = static_cast<float>(now - t->beganUs) / 1000.0f;
    t->lastX = c.x;
    t->lastY = c.y;
    t->usedUs = now;
    if (TooFar(rec.surfaces[s], c.x - t->startX, c.y - t->startY)) t->tooFar = 1;
    if (state == kGestureEnded || state == kGestureBeganEnded) t->id = -1;
  } else {
    e.startX = c.x;
    e.startY = c.y;
    e.deltaX = e.deltaY = 0.0f;
    e.timeMs = 0.0f;
  }
}

void PrimitiveEvents(GestureRecogniser& rec, int64_t now) {
  rec.eventCount = 0;
  for (int32_t s = 0; s < kGestureSurfaces; ++s) {
    for (int32_t i = 0; i < rec.currentCount[s]; ++i) {
      const GestureContact& c = rec.current[s][i];
      if (FindContact(rec.previous[s], rec.previousCount[s], c.id))
        AddEvent(rec, s, c.ended ? kGestureEnded : kGestureOn, c, now);
      else
        AddEvent(rec, s, c.ended ? kGestureBeganEnded : kGestureBegan, c, now);
    }
    for (int32_t i = 0; i < rec.previousCount[s]; ++i) {
      const GestureContact& c = rec.previous[s][i];
      // A contact reported with its end flag has ended already.
      if (!c.ended && !FindContact(rec.current[s], rec.currentCount[s], c.id)) AddEvent(rec, s, kGestureEnded, c, now);
    }
  }
}

bool EventTooFar(GestureRecogniser& rec, const GestureEvent& e) {
  return TooFar(rec.surfaces[e.surface], e.x - e.startX, e.y - e.startY);
}

void DetectTouch(GestureRecogniser& rec, const GestureEvent& e, int64_t now) {
  const bool began = e.state == kGestureBegan || e.state == kGestureBeganEnded;
  const bool ended = e.state == kGestureEnded || e.state == kGestureBeganEnded;
  if (began && InRegion(rec.regions[KindIndex(kGestureTouch)], e.x, e.y))
    OpenPending(rec, kGestureTouch, e.surface, e.contact, now);
  GesturePending* p = FindPending(rec, kGestureTouch, e.surface, e.contact);
  if (!p) return;
  if (EventTooFar(rec, e)) {
    FreePending(*p);
    return;
  }
  if (!ended) return;
  if (now - p->startUs <= kQuickUs) {
    GestureReport r{};
    r.contact = e.contact;
    r.state = kGestureOn;
    r.x = e.x;
    r.y = e.y;
    Report(rec, e.surface, kGestureTouch, r);
  }
  FreePending(*p);
}

void DetectTap(GestureRecogniser& rec, const GestureEvent& e, int64_t now) {
  const bool ended = e.state == kGestureEnded || e.state == kGestureBeganEnded;
  if (!ended || !InRegion(rec.regions[KindIndex(kGestureTap)], e.x, e.y)) return;
  if (e.timeMs > kQuickUs / 1000 || EventTooFar(rec, e)) return;
  const GestureSurface& surf = rec.surfaces[e.surface];
  const float outW = std::fabs(surf.outMaxX - surf.outMinX), outH = std::fabs(surf.outMaxY - surf.outMinY);
  const float rawW = std::fabs(surf.rawMaxX - surf.rawMinX), rawH = std::fabs(surf.rawMaxY - surf.rawMinY);
  for (GesturePending& p : rec.pending) {
    if (p.kind != static_cast<int32_t>(kGestureTap) || p.surface != e.surface) continue;
    const float dx = outW > 0.0f ? (e.x - p.x) * rawW / outW : 0.0f;
    const float dy = outH > 0.0f ? (e.y - p.y) * rawH / outH : 0.0f;
    if (std::sqrt(dx * dx + dy * dy) <= kTapDistance * surf.density) {
      p.count += 1;
      p.lastUs = now;
      return;
    }
  }
  if (GesturePending* p = OpenPending(rec, kGestureTap, e.surface, e.contact, now)) {
    p->count = 1;
    p->x = p->startX = e.x;
    p->y = p->startY = e.y;
  }
}

void DetectHold(GestureRecogniser& rec, const GestureEvent& e, int64_t now) {
  const bool began = e.state == kGestureBegan || e.state == kGestureBeganEnded;
  const bool ended = e.state == kGestureEnded || e.state == kGestureBeganEnded;
  if (began && InRegion(rec.regions[KindIndex(kGestureHold)], e.x, e.y)) {
    if (GesturePending* p = OpenPending(rec, kGestureHold, e.surface, e.contact, now)) {
      p->startX = e.x;
      p->startY = e.y;
    }
  }
  GesturePending* p = FindPending(rec, kGestureHold, e.surface, e.contact);
  if (!p) return;
  if (EventTooFar(rec, e)) {
    if (p->reported) {
      GestureReport r{};
      r.contact = e.contact;
      r.state = kGestureEnded;
      r.x = e.x;
      r.y = e.y;
      r.startX = p->startX;
      r.startY = p->startY;
      Report(rec, e.surface, kGestureHold, r);
    }
    FreePending(*p);
    return;
  }
  if (now - p->startUs >= static_cast<int64_t>(rec.holdTimeMs) * 1000) {
    GestureReport r{};
    r.contact = e.contact;
    r.state = p->reported ? (ended ? kGestureEnded : kGestureOn) : kGestureBegan;
    r.x = e.x;
    r.y = e.y;
    r.startX = p->startX;
    r.startY = p->startY;
    Report(rec, e.surface, kGestureHold, r);
    if (!p->reported && ended) {
      r.state = kGestureEnded;
      Report(rec, e.surface, kGestureHold, r);
    }
    p->reported = 1;
  }
  if (ended) FreePending(*p);
}

void DetectDrag(GestureRecogniser& rec, const GestureEvent& e, int64_t now) {
  const GestureRegion& region = rec.regions[KindIndex(kGestureDrag)];
  const bool began = e.state == kGestureBegan || e.state == kGestureBeganEnded;
  const bool ended = e.state == kGestureEnded || e.state == kGestureBeganEnded;
  if (began) {
    if (!InRegion(region, e.x, e.y)) return;  // cancelled at once
    OpenPending(rec, kGestureDrag, e.surface, e.contact, now);
  }
  GesturePending* p = FindPending(rec, kGestureDrag, e.surface, e.contact);
  if (!p) return;
  GestureReport r{};
  r.contact = e.contact;
  r.x = e.x;
  r.y = e.y;
  r.startX = e.startX;
  r.startY = e.startY;
  r.deltaX = e.deltaX;
  r.deltaY = e.deltaY;
  const bool left = !InRegion(region, e.x, e.y);
  r.state = (ended || left) ? kGestureEnded : (began ? kGestureBegan : kGestureOn);
  Report(rec, e.surface, kGestureDrag, r);
  if (ended || left) FreePending(*p);
}

// Pinch and rotation: two contacts of one surface, both inside the region.
void DetectTwoContacts(GestureRecogniser& rec, uint32_t kind, int64_t now) {
  const GestureRegion& region = rec.regions[KindIndex(kind)];
  for (int32_t s = 0; s < kGestureSurfaces; ++s) {
    GesturePending* p = FindPending(rec, kind, s, -1);
    const bool two = rec.currentCount[s] == 2 && InRegion(region, rec.current[s][0].x, rec.current[s][0].y) &&
                     InRegion(region, rec.current[s][1].x, rec.current[s][1].y);
    if (!two) {
      if (p) {
        GestureReport r{};
        r.contact = p->contact;
        r.state = kGestureEnded;
        r.ax = r.startAx = p->startAx;
        r.ay = r.startAy = p->startAy;
        r.bx = r.startBx = p->startBx;
        r.by = r.startBy = p->startBy;
        Report(rec, s, kind, r);
        FreePending(*p);
      }
      continue;
    }
    const GestureContact& a = rec.current[s][0];
    const GestureContact& b = rec.current[s][1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx);
    int32_t state = kGestureOn;
    if (!p) {
      p = OpenPending(rec, kind, s, a.id, now);
      if (!p) continue;
      p->startAx = a.x;
      p->startAy = a.y;
      p->startBx = b.x;
      p->startBy = b.y;
      p->startMeasure = kind == kGesturePinch ? (distance < 0.0001f ? 0.0001f : distance) : angle;
      state = kGestureBegan;
    }
    GestureReport r{};
    r.contact = p->contact;
    r.state = state;
    r.measure = kind == kGesturePinch ? distance / p->startMeasure : angle - p->startMeasure;
    r.ax = a.x;
    r.ay = a.y;
    r.bx = b.x;
    r.by = b.y;
    r.startAx = p->startAx;
    r.startAy = p->startAy;
    r.startBx = p->startBx;
    r.startBy = p->startBy;
    Report(rec, s, kind, r);
  }
}

// A pending tap is reported once no further tap can join it.
void FlushTaps(GestureRecogniser& rec, int64_t now) {
  for (GesturePending& p : rec.pending) {
    if (p.kind != static_cast<int32_t>(kGestureTap)) continue;
    if (now - p.lastUs <= kTapGapUs && p.count < rec.maxTapCount) continue;
    GestureReport r{};
    r.contact = p.contact;
    r.state = kGestureOn;
    r.count = p.count;
    r.x = p.x;
    r.y = p.y;
    Report(rec, p.surface, kGestureTap, r);
    FreePending(p);
  }
}

void DescribeSurface(GestureSurface& s) {
  s.rawMinX = 0.0f;
  s.rawMaxX = 1919.0f;
  s.rawMinY = 0.0f;
  s.rawMaxY = 1079.0f;
  s.pressureRange = 255.0f;
  s.density = 4.336f;
  s.enabled = 0;
  s.outMinX = 0.0f;
  s.outMaxX = 1919.0f;
  s.outMinY = 0.0f;
  s.outMaxY = 1079.0f;
  s.outMinZ = 0.0f;
  s.outMaxZ = 1.0f;
}

}  // namespace

void GestureRecogniserInit(GestureRecogniser& rec) {
  std::memset(static_cast<void*>(&rec), 0, sizeof rec);
  for (int32_t s = 0; s < kGestureSurfaces; ++s) {
    rec.trackedIds[s][0] = rec.trackedIds[s][1] = -1;
    DescribeSurface(rec.surfaces[s]);
    rec.pressCounter[s] = 128;
    for (GestureTracked& t : rec.tracked[s]) t.id = -1;
  }
  for (GesturePending& p : rec.pending) p.kind = -1;
  rec.maxTapCount = 1;
  rec.holdTimeMs = 0;
  ListMenuSystemInit(rec.lists, &rec);
  BindListMenuSystem(&rec.lists);
}

void GestureRecogniserStart(GestureRecogniser& rec) {
  GestureSurface& s = rec.surfaces[0];
  s.enabled = 1;
  s.outMinX = 0.0f;
  s.outMaxX = 1920.0f;
  s.outMinY = 0.0f;
  s.outMaxY = 1080.0f;
  s.outMinZ = 0.0f;
  s.outMaxZ = 1.0f;
  GestureRecogniserReset(rec);
  GestureEnableKinds(rec, kGestureTap, 2);
  GestureEnableKinds(rec, kGestureHold | kGestureDrag | kGesturePinch | kGestureRotate, -1);
}

void GestureRecogniserReset(GestureRecogniser& rec) {
  for (int32_t s = 0; s < kGestureSurfaces; ++s) {
    rec.contactCount[s] = 0;
    rec.currentCount[s] = 0;
    rec.previousCount[s] = 0;
    rec.trackedIds[s][0] = rec.trackedIds[s][1] = -1;
    for (GestureTracked& t : rec.tracked[s]) t.id = -1;
    for (int32_t k = 0; k < kGestureKinds; ++k) rec.reportCount[s][k] = 0;
  }
  rec.eventCount = 0;
  for (GesturePending& p : rec.pending) FreePending(p);
}

void GestureEnableKinds(GestureRecogniser& rec, uint32_t kinds, int32_t parameter) {
  const GestureSurface& s = rec.surfaces[0];
  for (int32_t i = 0; i < kGestureKinds; ++i) {
    const uint32_t kind = 1u << i;
    if (!(kinds & kind) || (rec.enabledKinds & kind)) continue;
    rec.enabledKinds |= kind;
    ClearPendingOfKind(rec, kind);
    rec.regions[i] = {std::fabs(s.outMinX), std::fabs(s.outMinY), std::fabs(s.outMaxX - s.outMinX),
                      std::fabs(s.outMaxY - s.outMinY)};
    if (kind == kGestureTap && parameter > 1) rec.maxTapCount = parameter;
    if (kind == kGestureHold && parameter >= 0) rec.holdTimeMs = parameter;
  }
}

void GestureRecogniserTick(GestureRecogniser& rec) {
  const int64_t now = static_cast<int64_t>(FrameTimerNowMs()) * 1000;
  const bool held = InputSaveMenuOpen() || GetGameWindow()->appActive == 0;
  for (int32_t s = 0; s < kGestureSurfaces; ++s)
    for (int32_t k = 0; k < kGestureKinds; ++k) rec.reportCount[s][k] = 0;

  for (int32_t s = 0; s < kGestureSurfaces; ++s) SampleSurface(rec, s, now, held);
  rec.wasHeld = held ? 1 : 0;
  PrimitiveEvents(rec, now);

  for (int32_t i = 0; i < rec.eventCount; ++i) {
    const GestureEvent& e = rec.events[i];
    if (rec.enabledKinds & kGestureTouch) DetectTouch(rec, e, now);
    if (rec.enabledKinds & kGestureTap) DetectTap(rec, e, now);
    if (rec.enabledKinds & kGestureHold) DetectHold(rec, e, now);
    if (rec.enabledKinds & kGestureDrag) DetectDrag(rec, e, now);
  }
  if (rec.enabledKinds & kGestureTap) FlushTaps(rec, now);
  if (rec.enabledKinds & kGesturePinch) DetectTwoContacts(rec, kGesturePinch, now);
  if (rec.enabledKinds & kGestureRotate) DetectTwoContacts(rec, kGestureRotate, now);

  ListMenuUpdate(-1);
}

int32_t GestureReportCount(const GestureRecogniser& rec, int32_t surface, uint32_t kind) {
  const int32_t k = KindIndex(kind);
  if (surface < 0 || surface >= kGestureSurfaces || k < 0) return 0;
  return rec.reportCount[surface][k];
}

const GestureReport* GestureReportAt(const GestureRecogniser& rec, int32_t surface, uint32_t kind, int32_t index) {
  if (index < 0 || index >= GestureReportCount(rec, surface, kind)) return nullptr;
  return &rec.reports[surface][KindIndex(kind)][index];
}

void GestureTouchArea(const GestureRecogniser& rec, float* left, float* top, float* right, float* bottom) {
  const GestureSurface& s = rec.surfaces[0];
  *left = s.outMinX;
  *top = s.outMinY;
  *right = s.outMaxX;
  *bottom = s.outMaxY;
}
