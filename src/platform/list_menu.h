// Up to four stacked scrolling list menus (dialog select lists and the like). A list moves its
// cursor with the pad, the stick, the movement keys and the wheel, repeats held directions,
// chooses with the decide button, a decide key or a click, and tells its owner through one
// event callback; the owner draws its rows through callbacks. Only the front list takes input.
#pragma once
#include <cstdint>

struct GestureRecogniser;

constexpr int32_t kListMenuSlots = 4;

// 16 bytes of the owner's data per row; the list reads only the key.
struct ListMenuItem {
  int32_t key;
  int32_t extra;
  void* data;
};
static_assert(sizeof(ListMenuItem) == 16);

struct ListMenuHeader {
  int32_t id, x, y, w, h, order;
};

struct ListMenuRow {
  const ListMenuItem* item;
  int32_t x, y;
  int32_t pitch;
  float edge;  // rows to the nearer end of the rectangle; negative when partly outside
  uint8_t isTouchRow;
  uint8_t isCursorRow;  // the cursor row of an armed list
  uint8_t isTouchRow2;
};

enum : int32_t {
  kListDecided = 0,
  kListCursorMoved = 1,
  kListScrolled = 2,
  kListTouchChosen = 3,
  kListTouchReleased = 4,
  kListArmed = 5,
  kListDisarmed = 6,
};

struct ListMenuEvent {
  int32_t id;
  int32_t kind;
  const ListMenuItem* item;  // null without an item or row
  float scroll;
  float prevScroll;
  float edge;
  int32_t source;  // kind 1: what moved the cursor
};

// What moved a list last (lastAction).
enum : int32_t { kListByTouch = 1, kListByTouchScroll = 2, kListByAnimation = 4, kListByInput = 8 };

using ListRowCallback = void (*)(const ListMenuHeader* header, const ListMenuRow* row, int32_t cursor,
                                 float fromTop);
using ListHeaderCallback = void (*)(const ListMenuHeader* header);
using ListEventCallback = void (*)(const ListMenuEvent* event);

struct ListMenu {
  int32_t id;
  int32_t order;
  int32_t pendingOrder;
  int32_t touchOrder;
  int32_t lastAction;
  ListMenuItem* items;
  ListMenuItem* pendingItems;
  int32_t count, virtualCount;
  int32_t pendingCount, pendingVirtualCount;
  uint8_t clearPending;
  int32_t repeat, pendingRepeat;
  int32_t pitch;
  int32_t hitSize;
  int32_t x, y, w, h;
  int32_t orientation;  // 0 vertical, 1 horizontal
  uint8_t looping;
  uint8_t overscroll;
  int32_t topMargin, bottomMargin;
  int32_t mode;  // 2 or more: the scroll is not clamped
  float scroll, prevScroll;
  float animFrom, animTo, animT, animSpeed;
  float velocity;
  int32_t acceptInput;
  uint32_t bits, prevBits;
  double repeatUp, repeatDown, repeatLeft, repeatRight;
  int32_t cursor;
  uint8_t armed;
  uint8_t keepCursor;
  uint8_t touchOn, touchScrollOn, padOn, stickOn;
  uint8_t stopAtEnds;
  uint32_t armBits;
  uint32_t decideBits;
  int32_t touchRow, touchRow2;
  float friction;
  float scrollSpeed;
  // What owners set for their own drawing and input: the list itself reads none of them.
  float scale[2];                // 1, 1 at reset
  int32_t frameKind;             // 0 at reset
  const int32_t* inputSource;    // the input state the owner reads with it; null at reset
  ListRowCallback rowCallback;
  ListHeaderCallback headerCallback;
  ListHeaderCallback endCallback;
  ListEventCallback eventCallback;
};

struct ListMenuSystem {
  ListMenu slots[kListMenuSlots];
  ListMenu* shown[kListMenuSlots];  // by order, front first
  uint8_t clickPending;             // a row's click region fired
  GestureRecogniser* recogniser;    // the touch source; null: none
  int32_t touchContact;             // the drag that scrolls the front list; -1 none
};

// The system the slot functions work on: the one bound (the gesture recogniser binds its own at
// start-up), else a built-in one.
ListMenuSystem& GetListMenuSystem();
void BindListMenuSystem(ListMenuSystem* system);
// Resets the four slots (without freeing) and clears the stack.
void ListMenuSystemInit(ListMenuSystem& system, GestureRecogniser* recogniser);

void ListMenuReset(int32_t slot, bool freeItems);
void ListMenuSetItems(int32_t slot, const ListMenuItem* items, int32_t count, int32_t pitch, int32_t hitSize);
void ListMenuCommitItems(int32_t slot);
void ListMenuRepeatCount(int32_t slot);
bool ListMenuShowAt(int32_t slot, int32_t wantedOrder);
bool ListMenuOpen(int32_t slot, bool armed);
bool ListMenuHide(int32_t slot);
void ListMenuRelease(int32_t slot);
int32_t ListMenuSetOrder(int32_t slot, int32_t order);
void ListMenuRefresh(int32_t slot);
// how 1: the row; how 0: the nearest row whose item key is value. Returns the cursor, -1 when refused.
int32_t ListMenuSetCursor(int32_t slot, int32_t value, int32_t how);
int32_t ListMenuCursorItem(int32_t slot);
int32_t ListMenuRowAt(int32_t slot, int32_t x, int32_t y);
float ListMenuScrollTarget(int32_t slot, int32_t row);
// One tick; -1: the touch state, then slots 0 to 3.
void ListMenuUpdate(int32_t slot);
// -1: the shown lists from the back to the front.
void ListMenuDraw(int32_t slot);
// The slot record, or null for a bad index.
ListMenu* ListMenuAt(int32_t slot);
