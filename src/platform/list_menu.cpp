#include "platform/list_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libmisc/heap.h"
#include "libmisc/run_trace.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/frame_timer.h"
#include "platform/gesture.h"
#include "platform/input.h"
#include "platform/input_hooks.h"
#include "platform/platform_area.h"

namespace {

constexpr uint32_t kBitLeft = 0x0400, kBitDown = 0x0800, kBitUp = 0x1000, kBitRight = 0x2000;
constexpr uint32_t kDirectionBits = 0x3C00;
constexpr double kFirstRepeatMs = 200.0;
constexpr double kRepeatMs = 66.667;

ListMenuSystem& Sys() {
  PlatformArea& area = GetPlatformArea();
  return area.boundListMenus ? *area.boundListMenus : area.listMenus;
}

bool ValidIndex(int32_t slot) { return slot >= 0 && slot < kListMenuSlots; }

// A slot in use, or null.
ListMenu* Taken(int32_t slot) {
  if (!ValidIndex(slot)) return nullptr;
  ListMenu& l = Sys().slots[slot];
  return l.id >= 0 ? &l : nullptr;
}

int32_t ListMenuSlotOf(const ListMenu& l) { return static_cast<int32_t>(&l - Sys().slots); }

void SetDefaults(ListMenu& l) {
  std::memset(&l, 0, sizeof l);
  l.id = -1;
  l.order = -1;
  l.pendingOrder = -1;
  l.touchOrder = -1;
  l.repeat = 1;
  l.pendingRepeat = 1;
  l.pitch = 32;
  l.x = 16;
  l.y = 16;
  l.w = 128;
  l.h = 128;
  l.topMargin = -1;
  l.bottomMargin = -1;
  l.bits = ~0u;
  l.prevBits = ~0u;
  l.touchOn = 1;
  l.touchScrollOn = 1;
  l.padOn = 1;
  l.armBits = 8;
  l.decideBits = 8;
  l.touchRow = -1;
  l.touchRow2 = -1;
  l.friction = 1.0f;
  l.scrollSpeed = 1.0f;
  l.scale[0] = l.scale[1] = 1.0f;
}

int32_t Pitch(const ListMenu& l) { return l.pitch < 1 ? 1 : l.pitch; }

float Rows(const ListMenu& l) {
  if (l.pitch < 1) return 0.0f;
  return static_cast<float>(l.orientation ? l.w : l.h) / static_cast<float>(l.pitch);
}

int32_t ClampRow(int32_t row, int32_t virtualCount) { return std::max(0, std::min(row, virtualCount - 1)); }

void VisibleRows(const ListMenu& l, int32_t* first, int32_t* last) {
  *first = ClampRow(static_cast<int32_t>(l.scroll), l.virtualCount);
  *last = std::max(*first, ClampRow(static_cast<int32_t>(std::ceil(l.scroll + Rows(l))) - 1, l.virtualCount));
}

// Rows inside the margins; the last is taken as at least the first.
void MarginRows(const ListMenu& l, int32_t* first, int32_t* last) {
  *first = ClampRow(static_cast<int32_t>(std::ceil(l.scroll + static_cast<float>(l.topMargin))), l.virtualCount);
  *last = std::max(*first, ClampRow(static_cast<int32_t>(l.scroll + static_cast<float>(l.bottomMargin)), l.virtualCount));
}

void ScrollLimits(const ListMenu& l, float* low, float* high) {
  const float rows = Rows(l);
  *low = l.overscroll ? -static_cast<float>(l.topMargin) : 0.0f;
  *high = static_cast<float>(l.virtualCount) - rows;
  const float extra = rows - static_cast<float>(l.bottomMargin) - 1.0f;
  if (l.overscroll && extra > 0.0f) *high += extra;
  *high = std::max(*high, *low);
}

float ScrollTarget(const ListMenu& l, int32_t row) {
  int32_t first, last;
  MarginRows(l, &first, &last);
  float target = l.scroll;
  if (row < first)
    target = static_cast<float>(row - l.topMargin);
  else if (row > last)
    target = static_cast<float>(row - l.bottomMargin);
  float low, high;
  ScrollLimits(l, &low, &high);
  return std::min(std::max(target, low), high);
}

const ListMenuItem* ItemOf(const ListMenu& l, int32_t row) {
  if (row < 0 || l.count <= 0 || !l.items) return nullptr;
  return &l.items[row % l.count];
}

float Edge(const ListMenu& l, int32_t row) {
  const float pitch = static_cast<float>(Pitch(l));
  const float extent = static_cast<float>(l.orientation ? l.w : l.h);
  const float fromTop = static_cast<float>(row) - l.scroll;
  return std::min((extent - (fromTop * pitch + pitch)) / pitch, fromTop);
}

void Emit(const ListMenu& l, int32_t kind, int32_t row, int32_t source = 0) {
  if (!l.eventCallback) return;
  ListMenuEvent e{};
  e.id = l.id;
  e.kind = kind;
  e.item = ItemOf(l, row);
  e.scroll = l.scroll;
  e.prevScroll = l.prevScroll;
  e.edge = row >= 0 ? Edge(l, row) : 0.0f;
  e.source = source;
  l.eventCallback(&e);
}

void StartAnimation(ListMenu& l, bool wrapped) {
  const float target = ScrollTarget(l, l.cursor);
  if (target == l.animTo) return;
  l.animTo = target;
  if (l.order >= 0 && !wrapped) {
    l.animSpeed = l.scrollSpeed * 0.2f;
    l.animFrom = l.scroll;
    l.animT = 0.0f;
  } else {
    l.animSpeed = 1.0f;
    l.animFrom = target;
    l.animT = 1.0f;
  }
  l.lastAction = kListByAnimation;
}

void RebuildShown(ListMenuSystem& s) {
  int32_t n = 0;
  for (ListMenu& l : s.slots)
    if (l.id >= 0 && l.order >= 0) s.shown[n++] = &l;
  for (int32_t i = n; i < kListMenuSlots; ++i) s.shown[i] = nullptr;
  // Stable bubble sort by order.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j + 1 < n - i; ++j)
      if (s.shown[j]->order > s.shown[j + 1]->order) std::swap(s.shown[j], s.shown[j + 1]);
}

int32_t ShownCount(const ListMenuSystem& s) {
  int32_t n = 0;
  for (const ListMenu& l : s.slots)
    if (l.id >= 0 && l.order >= 0) ++n;
  return n;
}

// Takes a list out of the stack; the lists behind it move one place forward.
bool Unstack(ListMenu& l) {
  if (l.order < 0) return false;
  ListMenuSystem& s = Sys();
  const int32_t old = l.order;
  l.order = -1;
  RUN_TRACE_EVENT("menu close list %d", l.id);
  for (ListMenu& o : s.slots)
    if (o.id >= 0 && o.order > old) --o.order;
  RebuildShown(s);
  return true;
}

void FreeItems(ListMenu& l) {
  MemFree(l.items);
  MemFree(l.pendingItems);
  l.items = nullptr;
  l.pendingItems = nullptr;
}

bool KeyPulses(int32_t key) {
  if (key <= 0 || key > 255) return false;
  const int32_t c = GetKeyboardInput()->held[key];
  if (c == 1) return true;
  const InputDeviceState* d = GetInputDeviceState();
  if (c <= 0 || c < d->repeatDelay) return false;
  if (d->repeatInterval <= 0) return c == d->repeatDelay;
  return (c - d->repeatDelay) % d->repeatInterval == 0;
}

// Moves the cursor for one fired direction of an armed list.
void MoveCursor(ListMenu& l, uint32_t bit, bool stopped) {
  const bool vertical = l.orientation == 0;
  const int32_t last = l.virtualCount - 1;
  const int32_t wholeRows = static_cast<int32_t>(Rows(l));
  enum { kPrev, kNext, kPageUp, kPageDown } move;
  if (bit == kBitUp) move = vertical ? kPrev : kPageUp;
  else if (bit == kBitDown) move = vertical ? kNext : kPageDown;
  else if (bit == kBitLeft) move = vertical ? kPageUp : kPrev;
  else move = vertical ? kPageDown : kNext;

  int32_t c = l.cursor;
  bool wrapped = false;
  int32_t firstIn, lastIn;
  MarginRows(l, &firstIn, &lastIn);
  switch (move) {
    case kPrev:
      if (c - 1 >= 0) c -= 1;
      else if (!stopped) c = last, wrapped = true;
      break;
    case kNext:
      if (c + 1 < l.virtualCount) c += 1;
      else if (!stopped) c = 0, wrapped = true;
      break;
    case kPageUp:
      if (firstIn < c) c = firstIn;
      else if (c == 0) {
        if (!stopped) c = last, wrapped = true;
      } else {
        c = std::max(0, c - (wholeRows - 1));
      }
      break;
    case kPageDown:
      if (c < lastIn) c = lastIn;
      else if (c == last) {
        if (!stopped) c = 0, wrapped = true;
      } else {
        c = std::min(last, c + (wholeRows - 1));
      }
      break;
  }
  l.cursor = c;
  StartAnimation(l, wrapped);
}

// Shifts a looping list by whole item cycles so it never reaches its ends; the view stays.
void ShiftLoop(ListMenu& l, float shift, int32_t* startCursor, int32_t* startTouch) {
  const int32_t rows = static_cast<int32_t>(shift);
  l.animTo += shift;
  l.scroll += shift;
  l.animFrom += shift;
  l.prevScroll += shift;
  if (l.touchRow == l.cursor) l.touchRow += rows;
  if (l.touchRow2 == l.cursor) l.touchRow2 += rows;
  if (*startTouch >= 0 && *startTouch == *startCursor) *startTouch += rows;
  l.cursor += rows;
  *startCursor += rows;
}

void UpdateOne(ListMenuSystem& s, ListMenu& l) {
  ListMenuCommitItems(ListMenuSlotOf(l));
  int32_t startCursor = l.cursor;
  int32_t startTouch = l.touchRow;
  const uint8_t startArmed = l.armed;
  const float ticks = static_cast<float>(InputTicksThisFrame());
  const bool front = l.order == 0;

  float low, high;
  ScrollLimits(l, &low, &high);
  l.prevScroll = l.scroll;
  l.prevBits = l.bits;

  const bool takesInput = l.acceptInput && (l.padOn || l.stickOn);
  if (!takesInput) {
    l.bits = 0;
    l.repeatUp = l.repeatDown = l.repeatLeft = l.repeatRight = 0.0;
  } else {
    uint32_t bits = static_cast<uint32_t>(GetPadValue(0));
    const int32_t sx = GetPadValue(1), sy = GetPadValue(2);  // y grows downwards
    const bool stickOff = l.stickOn && (sx != 0 || sy != 0);
    if (!l.padOn || stickOff) bits &= ~kDirectionBits;
    if (stickOff) {
      if (std::abs(sx) > std::abs(sy))
        bits |= sx < 1 ? kBitLeft : kBitRight;
      else
        bits |= sy < 1 ? kBitUp : kBitDown;
    }
    static const struct {
      int32_t action;
      uint32_t bit;
    } kKeys[] = {{112, kBitLeft}, {113, kBitRight}, {110, kBitUp}, {111, kBitDown}};
    for (const auto& k : kKeys)
      if (KeyPulses(ActionBindingsKey1(k.action))) bits |= k.bit;
    // A row click belongs to the front list, whose rows the click regions hold.
    bool decide = CheckAction(GetActionBindings(), 100, kCheckPressed) != 0;
    if (front) {
      decide = decide || s.clickPending;
      s.clickPending = 0;
    }
    if (decide) bits |= l.decideBits;
    // The wheel is input too: only the front list scrolls with it.
    if (front) {
      const int32_t wheel = GetMouseInput()->current.wheel;
      if (wheel > 0) l.animTo -= 1.0f;
      if (wheel < 0) l.animTo += 1.0f;
    }
    l.bits = bits;
  }

  uint32_t fired = l.bits & ~l.prevBits;
  uint32_t heldFire = 0;
  const double now = FrameTimerNowMs();
  const struct {
    uint32_t bit;
    double* repeat;
  } dirs[] = {{kBitUp, &l.repeatUp}, {kBitDown, &l.repeatDown}, {kBitLeft, &l.repeatLeft}, {kBitRight, &l.repeatRight}};
  for (const auto& d : dirs) {
    if (!(l.bits & d.bit)) {
      *d.repeat = 0.0;
      continue;
    }
    if (now > *d.repeat) {
      fired |= d.bit;
      heldFire |= d.bit;
      *d.repeat = *d.repeat == 0.0 ? now + kFirstRepeatMs : now + kRepeatMs;
    }
  }

  if (l.count == 0) {
    l.armed = 0;
    l.keepCursor = 0;
  }
  // An empty list takes no input (it would only arm, to be disarmed again next tick).
  if (front && takesInput && l.count > 0) {
    if (fired & kDirectionBits) {
      l.velocity = 0.0f;
      l.keepCursor = 0;
      if (l.armed) {
        for (const uint32_t bit : {kBitUp, kBitDown, kBitLeft, kBitRight}) {
          if (!(fired & bit)) continue;
          const bool stopped = l.stopAtEnds && !l.looping && (heldFire & bit);
          MoveCursor(l, bit, stopped);
        }
      } else {
        l.armed = 1;
      }
      l.lastAction = kListByInput;
    } else if (fired & l.armBits) {
      l.velocity = 0.0f;
      l.armed = 1;
      l.keepCursor = 0;
      l.lastAction = kListByInput;
    } else if (fired & l.decideBits) {
      l.velocity = 0.0f;
      l.keepCursor = 0;
      if (!l.armed)
        l.armed = 1;
      else if (l.cursor >= 0)
        Emit(l, kListDecided, l.cursor);
      // The owner may have released the list on its decision.
      if (l.id < 0) return;
      l.lastAction = kListByInput;
    }
  }

  // Scrolling: free velocity, then the smooth animation.
  if (std::fabs(l.velocity) > 0.0025f) {
    l.animTo += l.velocity;
    const float next = l.velocity - ticks * l.friction * (l.velocity * 0.1f);
    l.velocity = (next * l.velocity < 0.0f) ? 0.0f : next;
  } else {
    l.velocity = 0.0f;
  }
  l.animT = std::max(l.animT, 0.0f) + ticks * l.animSpeed;
  if (l.animT >= 1.0f) {
    l.scroll = l.animFrom = l.animTo;
    l.animT = 1.0f;
  } else {
    const float s2 = (l.animT + 1.0f) / 2.0f;
    const float f = 1.0f / (1.0f - s2);
    const float e = (f + 1.0f / s2 - 2.0f) * s2 * s2 * s2 + s2 * s2 * (3.0f - 2.0f * f - 1.0f / s2) + f * s2;
    l.scroll = l.animFrom + (2.0f * e - 1.0f) * (l.animTo - l.animFrom);
  }

  if (!l.looping && l.mode < 2) {
    if (l.scroll < low) {
      l.scroll = l.animTo = low;
      l.velocity = 0.0f;
    } else if (l.scroll > high) {
      l.scroll = l.animTo = high;
      l.velocity = 0.0f;
    }
  }

  if (l.animT >= 1.0f && !l.keepCursor && l.virtualCount > 0) {
    int32_t firstIn, lastIn, first, last;
    MarginRows(l, &firstIn, &lastIn);
    VisibleRows(l, &first, &last);
    const int32_t lower = static_cast<int32_t>(l.scroll) == 0 ? 0 : firstIn;
    const bool endVisible = static_cast<int32_t>(std::ceil(l.scroll + Rows(l))) - 1 >= l.virtualCount - 1;
    const int32_t upper = endVisible ? last : lastIn;
    if (l.cursor < lower)
      l.cursor = lower;
    else if (l.cursor > upper)
      l.cursor = upper;
  }

  if (l.looping && l.count > 0) {
    const float rows = Rows(l);
    const float k = (std::floor((static_cast<float>(l.virtualCount) - rows) / static_cast<float>(l.count)) - 1.0f) *
                    static_cast<float>(l.count);
    if (k > 0.0f) {
      if (l.animTo < 1.0f) {
        ShiftLoop(l, std::ceil((1.0f - l.animTo) / k) * k, &startCursor, &startTouch);
      } else if (l.animTo > static_cast<float>(l.virtualCount) - rows - 1.0f) {
        const float over = l.animTo - (static_cast<float>(l.virtualCount) - rows - 1.0f);
        ShiftLoop(l, -std::ceil(over / k) * k, &startCursor, &startTouch);
      }
    }
  }

  if (l.eventCallback) {
    if (l.armed != startArmed) Emit(l, l.armed ? kListArmed : kListDisarmed, l.cursor);
    if (l.cursor != startCursor && l.cursor >= 0)
      Emit(l, kListCursorMoved, l.cursor, l.lastAction ? l.lastAction : kListByAnimation);
    if (l.scroll != l.prevScroll && l.count > 0) Emit(l, kListScrolled, l.cursor);
    if (startTouch >= 0 && l.touchRow < 0) Emit(l, kListTouchReleased, startTouch);
  }
}

// Touch selection and touch scrolling of the front list, from the recogniser's surface 0.
void TouchUpdate(ListMenuSystem& s) {
  const GestureRecogniser* rec = s.recogniser;
  if (!rec) return;
  if (rec->contactCount[0] == 0) {
    for (ListMenu& l : s.slots) {
      if (l.id < 0 || l.touchRow < 0) continue;
      const int32_t row = l.touchRow;
      l.touchRow = -1;
      l.touchOrder = -1;
      Emit(l, kListTouchReleased, row);
    }
  }
  ListMenu* front = s.shown[0];
  if (!front || !front->acceptInput) return;
  ListMenu& l = *front;
  const float pitch = static_cast<float>(Pitch(l));
  if (l.touchOn) {
    for (int32_t i = 0; i < GestureReportCount(*rec, 0, kGestureTap); ++i) {
      const GestureReport* r = GestureReportAt(*rec, 0, kGestureTap, i);
      const int32_t row = ListMenuRowAt(ListMenuSlotOf(l), static_cast<int32_t>(r->x), static_cast<int32_t>(r->y));
      if (row < 0) continue;
      const uint8_t wasArmed = l.armed;
      l.touchRow = row;
      l.touchOrder = l.order;
      l.cursor = row;
      l.armed = 1;
      l.velocity = 0.0f;
      StartAnimation(l, false);
      l.lastAction = kListByTouch;
      if (!wasArmed) Emit(l, kListArmed, row);
      Emit(l, kListTouchChosen, row);
    }
  }
  if (l.touchScrollOn) {
    for (int32_t i = 0; i < GestureReportCount(*rec, 0, kGestureDrag); ++i) {
      const GestureReport* r = GestureReportAt(*rec, 0, kGestureDrag, i);
      const float along = l.orientation ? r->deltaX : r->deltaY;
      if (r->state == kGestureBegan) {
        const bool inside = r->x >= l.x && r->x < l.x + l.w && r->y >= l.y && r->y < l.y + l.h;
        s.touchContact = inside ? r->contact : -1;
        if (inside) l.velocity = 0.0f;
      } else if (r->contact == s.touchContact) {
        if (r->state == kGestureEnded) {
          l.velocity = -along / pitch;
          s.touchContact = -1;
        } else {
          l.animTo -= along / pitch;
          l.animFrom = l.animTo;
          l.animT = 1.0f;
        }
        l.lastAction = kListByTouchScroll;
      }
    }
  }
}

void DrawOne(ListMenu& l) {
  const int32_t slot = ListMenuSlotOf(l);
  ListMenuCommitItems(slot);
  const ListMenuHeader header{l.id, l.x, l.y, l.w, l.h, l.order};
  if (l.headerCallback) l.headerCallback(&header);
  const bool mouse = GetClickRegionRegistry().enabled != 0;
  const bool shown = l.order >= 0;
  if (l.rowCallback) {
    if (mouse && shown) ClickRegionRemoveGroup(kClickGroupListRows);
    if (l.virtualCount > 0 && l.count > 0) {
      int32_t first, last;
      VisibleRows(l, &first, &last);
      const float pitch = static_cast<float>(Pitch(l));
      for (int32_t r = first; r <= last; ++r) {
        const float fromTop = static_cast<float>(r) - l.scroll;
        const float along = fromTop * pitch;
        ListMenuRow row{};
        row.item = ItemOf(l, r);
        row.x = l.orientation ? static_cast<int32_t>(static_cast<float>(l.x) + along) : l.x;
        row.y = l.orientation ? l.y : static_cast<int32_t>(static_cast<float>(l.y) + along);
        row.pitch = l.pitch;
        row.edge = Edge(l, r);
        row.isTouchRow = r == l.touchRow;
        row.isCursorRow = r == l.cursor && l.armed;
        row.isTouchRow2 = r == l.touchRow2;
        l.rowCallback(&header, &row, row.isCursorRow, fromTop);
        if (!(mouse && shown)) continue;
        MouseMenuItem region;
        region.x = row.x;
        region.y = row.y;
        // A horizontal list's row spans its own column.
        region.w = l.orientation ? l.pitch : l.w;
        region.h = l.orientation ? l.h : l.pitch;
        region.callback = [slot, r](const MouseMenuItemID&, const MouseMenuItem&) {
          if (ListMenuCursorItem(slot) != r) ListMenuSetCursor(slot, r, 1);
        };
        ClickRegionAdd(kClickGroupListRows, {r, 0}, region);
        region.callback = [](const MouseMenuItemID&, const MouseMenuItem&) { GetListMenuSystem().clickPending = 1; };
        ClickRegionAdd(kClickGroupListRows, {r, 1}, region);
      }
    }
    // Only the front list's rows answer the mouse.
    if (mouse && shown && l.order == 0) {
      ClickRegionActivate(kClickGroupListRows, true);
      ClickRegionUpdate(kClickGroupListRows);
    }
  }
  if (l.endCallback) l.endCallback(&header);
}

}  // namespace

ListMenuSystem& GetListMenuSystem() { return Sys(); }
void BindListMenuSystem(ListMenuSystem* system) { GetPlatformArea().boundListMenus = system; }

void ListMenuSystemInit(ListMenuSystem& s, GestureRecogniser* recogniser) {
  for (ListMenu& l : s.slots) SetDefaults(l);
  for (ListMenu*& p : s.shown) p = nullptr;
  s.clickPending = 0;
  s.recogniser = recogniser;
  s.touchContact = -1;
}

ListMenu* ListMenuAt(int32_t slot) { return ValidIndex(slot) ? &Sys().slots[slot] : nullptr; }

void ListMenuReset(int32_t slot, bool freeItems) {
  if (!ValidIndex(slot)) return;
  ListMenu& l = Sys().slots[slot];
  if (l.id >= 0) Unstack(l);
  if (freeItems) FreeItems(l);
  SetDefaults(l);
}

void ListMenuSetItems(int32_t slot, const ListMenuItem* items, int32_t count, int32_t pitch, int32_t hitSize) {
  ListMenu* l = Taken(slot);
  if (!l) return;
  FreeItems(*l);
  l->pendingCount = 0;
  l->pendingVirtualCount = 0;
  l->clearPending = 0;
  l->count = 0;
  if (items && count > 0) {
    l->items = static_cast<ListMenuItem*>(MemAlloc(static_cast<size_t>(count) * sizeof(ListMenuItem)));
    if (l->items) {
      std::memcpy(l->items, items, static_cast<size_t>(count) * sizeof(ListMenuItem));
      l->count = count;
    }
  }
  l->pitch = pitch > 0 ? pitch : 1;
  l->hitSize = hitSize;
  // The length as scrolled is known at once, so a cursor placed before the list opens holds.
  ListMenuRepeatCount(slot);
  if (l->order >= 0) ListMenuRefresh(slot);
}

void ListMenuCommitItems(int32_t slot) {
  ListMenu* l = Taken(slot);
  if (!l) return;
  if (l->pendingItems) {
    MemFree(l->items);
    l->items = l->pendingItems;
    l->count = l->pendingCount;
    l->virtualCount = l->pendingVirtualCount;
    l->repeat = l->pendingRepeat;
  } else if (l->clearPending) {
    MemFree(l->items);
    l->items = nullptr;
    l->count = 0;
    l->virtualCount = 0;
    l->repeat = 1;
  } else {
    return;
  }
  l->pendingItems = nullptr;
  l->pendingCount = 0;
  l->pendingVirtualCount = 0;
  l->clearPending = 0;
  l->pendingRepeat = 1;
  ListMenuRepeatCount(slot);
}

void ListMenuRepeatCount(int32_t slot) {
  ListMenu* l = Taken(slot);
  if (!l) return;
  auto repeatOf = [l](int32_t count) {
    const int64_t product = static_cast<int64_t>(count) * l->pitch;
    if (product < 1) return 1;
    return static_cast<int32_t>(std::max<int64_t>(3, 1048576 / product));
  };
  if (l->looping) {
    l->repeat = repeatOf(l->count);
    l->virtualCount = l->repeat * l->count;
    l->pendingRepeat = repeatOf(l->pendingCount);
    l->pendingVirtualCount = l->pendingRepeat * l->pendingCount;
  } else {
    l->repeat = 1;
    l->virtualCount = l->count;
    l->pendingRepeat = 1;
    l->pendingVirtualCount = l->pendingCount;
  }
}

bool ListMenuShowAt(int32_t slot, int32_t wantedOrder) {
  ListMenu* l = Taken(slot);
  if (!l || l->order >= 0) return false;
  ListMenuSystem& s = Sys();
  const int32_t order = std::min(ShownCount(s), std::max(wantedOrder, 0));
  for (ListMenu& o : s.slots)
    if (o.id >= 0 && o.order >= order) ++o.order;
  l->order = order;
  RebuildShown(s);
  return true;
}

bool ListMenuOpen(int32_t slot, bool armed) {
  ListMenu* l = Taken(slot);
  if (!l) return false;
  if (l->order < 0) {
    ListMenuShowAt(slot, std::max(l->pendingOrder, 0));
    l->pendingOrder = -1;
    RUN_TRACE_EVENT("menu open list %d", l->id);
  }
  const int32_t rows = static_cast<int32_t>(Rows(*l));
  if (l->topMargin < 0) l->topMargin = 1;
  if (l->topMargin >= rows) l->topMargin = rows - 1;
  if (l->bottomMargin < 0) l->bottomMargin = rows - 1 - (rows > 2 ? 1 : 0);
  if (l->bottomMargin >= rows) l->bottomMargin = rows - 1;
  if (l->bottomMargin < l->topMargin) {
    l->topMargin = 0;
    l->bottomMargin = rows - 1;
  }
  // The scroll target needs the length as scrolled: count it first.
  ListMenuRepeatCount(slot);
  const float target = ScrollTarget(*l, l->cursor);
  l->scroll = l->animFrom = l->animTo = target;
  l->animT = 1.0f;
  l->prevScroll = l->scroll;
  l->armed = armed ? 1 : 0;
  Emit(*l, armed ? kListArmed : kListDisarmed, l->cursor);
  // A button already held when the list opens is not a new press.
  l->bits = ~0u;
  l->prevBits = ~0u;
  return true;
}

bool ListMenuHide(int32_t slot) {
  if (slot == -1) {
    ClickRegionDeactivateAll(true);
    bool any = false;
    for (int32_t i = 0; i < kListMenuSlots; ++i)
      if (ListMenu* l = Taken(i)) any = Unstack(*l) || any;
    return any;
  }
  ListMenu* l = Taken(slot);
  if (!l) return false;
  ClickRegionDeactivateAll(true);
  return Unstack(*l);
}

void ListMenuRelease(int32_t slot) {
  if (slot == -1) {
    for (int32_t i = 0; i < kListMenuSlots; ++i) ListMenuRelease(i);
    return;
  }
  ListMenu* l = Taken(slot);
  if (!l) return;
  Unstack(*l);
  ListMenuReset(slot, true);
}

int32_t ListMenuSetOrder(int32_t slot, int32_t order) {
  ListMenu* l = Taken(slot);
  if (!l) return -1;
  const int32_t previous = l->order;
  if (l->order < 0) {
    l->pendingOrder = order;
  } else if (l->order != order) {
    Unstack(*l);
    ListMenuShowAt(slot, order);
  }
  return previous;
}

void ListMenuRefresh(int32_t slot) {
  ListMenu* l = Taken(slot);
  if (!l || l->order < 0) return;
  // Out of the stack and back at the same place; the click regions and the pointer stay.
  const int32_t order = l->order;
  Unstack(*l);
  l->pendingOrder = order;
  ListMenuOpen(slot, l->armed != 0);
  l->lastAction = kListByAnimation;
}

int32_t ListMenuSetCursor(int32_t slot, int32_t value, int32_t how) {
  ListMenu* l = Taken(slot);
  if (!l) return -1;
  const int32_t old = l->cursor;
  if (how == 1) {
    l->cursor = ClampRow(value, l->virtualCount);
  } else if (how == 0) {
    if (l->count > 0 && l->items) {
      const int32_t vc = l->virtualCount;
      int32_t forward = -1;
      const int32_t limit = std::min(l->cursor + l->count, vc);
      for (int32_t j = std::max(l->cursor, 0); j < limit; ++j)
        if (l->items[j % l->count].key == value) {
          forward = j;
          break;
        }
      // Backward, strictly nearer than the forward hit.
      const int32_t reach = forward >= 0 ? forward - l->cursor - 1 : l->count - 1;
      int32_t backward = -1;
      for (int32_t d = 1; d <= reach; ++d) {
        const int32_t j = l->cursor - d;
        if (j < 0) break;
        if (j < vc && l->items[j % l->count].key == value) {
          backward = j;
          break;
        }
      }
      if (backward >= 0)
        l->cursor = backward;
      else if (forward >= 0)
        l->cursor = forward;
    }
  } else {
    return -1;
  }
  const uint8_t wasArmed = l->armed;
  l->armed = 1;
  if (l->cursor != old) l->velocity = 0.0f;
  StartAnimation(*l, false);
  if (!wasArmed) Emit(*l, kListArmed, l->cursor);
  if (l->cursor != old) Emit(*l, kListCursorMoved, l->cursor, kListByAnimation);
  return l->cursor;
}

int32_t ListMenuCursorItem(int32_t slot) {
  ListMenu* l = Taken(slot);
  if (!l) return -1;
  const int32_t n = l->pendingItems ? l->pendingCount : l->count;
  if (n <= 0) return 0;
  return ((l->cursor % n) + n) % n;
}

int32_t ListMenuRowAt(int32_t slot, int32_t x, int32_t y) {
  ListMenu* l = Taken(slot);
  if (!l || l->count <= 0 || l->virtualCount <= 0) return -1;
  if (x < l->x || x >= l->x + l->w || y < l->y || y >= l->y + l->h) return -1;
  const float pitch = static_cast<float>(Pitch(*l));
  const float along = static_cast<float>(l->orientation ? x - l->x : y - l->y) + pitch * l->scroll;
  int32_t row = static_cast<int32_t>(std::floor(along / pitch));
  const float centre = (static_cast<float>(row) + 0.5f) * pitch;
  if (std::fabs(along - centre) > static_cast<float>(l->hitSize) / 2.0f) return -1;
  int32_t first, last;
  VisibleRows(*l, &first, &last);
  row = std::min(row, last);
  if (row < first) return -1;
  return row;
}

float ListMenuScrollTarget(int32_t slot, int32_t row) {
  ListMenu* l = Taken(slot);
  return l ? ScrollTarget(*l, row) : -1.0f;
}

void ListMenuUpdate(int32_t slot) {
  ListMenuSystem& s = Sys();
  if (slot == -1) {
    TouchUpdate(s);
    for (ListMenu& l : s.slots)
      if (l.id >= 0) UpdateOne(s, l);
    // A click never outlives its tick.
    s.clickPending = 0;
    return;
  }
  if (ListMenu* l = Taken(slot)) UpdateOne(s, *l);
}

void ListMenuDraw(int32_t slot) {
  ListMenuSystem& s = Sys();
  if (slot == -1) {
    // Back to front; the stack is copied because an owner's callback may change it.
    ListMenu* order[kListMenuSlots];
    std::memcpy(order, s.shown, sizeof order);
    for (int32_t i = kListMenuSlots - 1; i >= 0; --i)
      if (order[i] && order[i]->id >= 0) DrawOne(*order[i]);
    return;
  }
  if (ListMenu* l = Taken(slot)) DrawOne(*l);
}
