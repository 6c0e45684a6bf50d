// The vertical list every menu list derives from: rows of one size, a cursor moved by four pad
// actions (step, page, a wrap only on a fresh press, disabled rows skipped, group jumps while
// binding 152 is held), a scroll position that glides and keeps one row of context around the
// cursor, the mouse wheel, a cursor arrow and a scroll bar as children, and the button events
// sent to the listener. Subclasses give the rows their content through the row hooks.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"

class CMenu9SystemArrowObj1;
class CMenu9ScrollBarObj1;

constexpr int32_t kMenu9ClassRowList = 12;
constexpr int32_t kMenu9ClassCampMainList = 48;
constexpr int32_t kMenu9GroupJumpBinding = 152;
// Frame styles of a list's cursor frame besides the window styles 0-13.
constexpr int32_t kMenu9FramePlain = 14;
constexpr int32_t kMenu9FrameRed = 15;

// What a row hook gets to draw one row with.
struct Menu9RowParams {
  int32_t row;
  float x, y;  // absolute: the list's position, its margins and the drawn scroll
  float width, height;
  float colour[4];     // the list's final colour (alpha x the pass alpha)
  float addColour[4];  // the list's final add colour
  float visibility;    // 1 inside the margins, fading to 0 across the top and bottom margins
  float listRect[4];   // left, top, right, bottom, cached every update
  float listMargins[4];
};

class CMenu9RowListBaseObj : public CMenu9ObjBase {
 public:
  CMenu9RowListBaseObj();
  ~CMenu9RowListBaseObj() override;

  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  bool OnInput(CMenu9BaseNode* focused) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  // The list's own slots, in order.
  virtual void CursorArrowPos(float* x, float* y);
  virtual void RowRect(Menu9Rect* out, int32_t row);
  virtual void SnapToEnabledRow(bool preferUp);
  virtual void GetRowParams(Menu9RowParams* out, int32_t row, float passAlpha);
  virtual void VisibleRange(int32_t* last, int32_t* first);
  virtual void UpdateArrow(int32_t oldCursor, int32_t newCursor);
  virtual void UpdateScrollBar(float xOffset, float barWidth);
  virtual bool IsRowDisabled(int32_t row);
  virtual int32_t RowGroup(int32_t row);
  virtual void HandleWheel(bool overListOnly);
  virtual bool OnListUpdate(float dt, bool focused, bool inputTaken);
  virtual void OnCursorMoved(int32_t newRow, int32_t oldRow);
  virtual void DrawRow(const Menu9RowParams& row);
  virtual void GetRowParamsPlain(Menu9RowParams* out, int32_t row);
  virtual int32_t DrawRowText(const Menu9RowParams& row, const char* text, uint32_t argb, float fontSize,
                              int32_t alignment, float maxWidth, bool monospace);
  virtual void DrawCursorFrame(const Menu9RowParams& row, const Menu9Rect& rect);
  virtual void DrawCursorFrameAround(const Menu9RowParams& row, float left, float right, float top, float bottom);

  int32_t VisibleRows() const;
  void ScrollToCursor();
  void ScrollBy(float position);

  // Fields, in the order of the record.
  int32_t nextAction = 11, previousAction = 10, pageForwardAction = 9, pageBackAction = 8;
  int32_t groupJump = -1;  // -1: no group jumps
  float rowWidth = 0.0f, rowHeight = 0.0f;
  int32_t rowCount = 0;
  float scrollDuration = 3.0f;
  uint8_t drawRows = 1;
  uint8_t pagingEnabled = 1;
  int32_t cursor = 0;
  int32_t visibleRows = 0;
  int32_t pageBackHeld = 0, previousHeld = 0, pageForwardHeld = 0, nextHeld = 0;
  Menu9TweenChannel scroll{3, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f / 3.0f};
  float listRect[4] = {};
  float listMargins[4] = {};
  int32_t frameStyle = kMenu9FramePlain;
  Menu9WindowStyle frameStyleRecord{};
  int32_t frameTexture = -1;
  CMenu9SystemArrowObj1* arrow = nullptr;
  int32_t arrowKind = -1;  // 7 or 8: an arrow of that class
  float arrowOffsetX = 0.0f, arrowOffsetY = 0.0f;
  CMenu9ScrollBarObj1* scrollBar = nullptr;
  int32_t scrollBarKind = -1;  // 9 or 10: a bar of that class
  float scrollBarOffsetX = 0.0f;

 private:
  void Retarget(float value);
  bool StepNext(bool group, int32_t* row);
  bool StepPrevious(bool group, int32_t* row);
  bool PageForward(int32_t* row);
  bool PageBack(int32_t* row);
  bool inputTaken_ = false;
};

// The cursor sound owners play from their message handlers: 1001 for a cursor move between two
// different rows (both at least 0) or a drum roll's digit change; nothing otherwise.
void Menu9PlayCursorSe(int32_t code, const Menu9Payload& payload);

// Moves a list's cursor to the row under a virtual-screen point (a pointer's), reporting the move
// to the listener; false when no visible enabled row is there.
bool Menu9PointListRow(CMenu9RowListBaseObj* list, float x, float y);
// Moves a list's cursor to a pointed row (a click region's), reporting the move to the listener;
// false when the row is outside the list or already the cursor's.
bool Menu9PointListRow(CMenu9RowListBaseObj* list, int32_t row);
