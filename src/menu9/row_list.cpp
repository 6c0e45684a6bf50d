#include "menu9/row_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "game/game_context.h"
#include "libmisc/paths.h"
#include "menu9/arrows_bars.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_text.h"
#include "menu9/sprites.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/input.h"
#include "sound/sound.h"

namespace {

bool Repeated(int32_t slot) {
  const PadBindings* pad = Menu9PadBindings();
  return pad && IsPadRepeated(*pad, slot) != 0;
}
bool HeldOrDown(int32_t slot) {
  const PadBindings* pad = Menu9PadBindings();
  return pad && IsPadHeldOrKeyDown(*pad, slot) != 0;
}
bool Triggered(int32_t slot, int32_t remap) {
  const PadBindings* pad = Menu9PadBindings();
  return pad && IsPadTriggered(*pad, slot, remap) != 0;
}
bool Pressed(int32_t action) { return CheckAction(GetActionBindings(), action, kCheckPressed) != 0; }

// Any pointer activity since the last frame: a move, a button down or a wheel turn.
bool PointerActive() {
  const MouseInput* m = GetMouseInput();
  if (!m) return false;
  if (m->current.x != m->previous.x || m->current.y != m->previous.y || m->current.wheel != 0) return true;
  for (int32_t b = 1; b <= 7; ++b)
    if (m->current.button[b]) return true;
  return false;
}

}  // namespace

CMenu9RowListBaseObj::CMenu9RowListBaseObj() {
  classId = kMenu9ClassRowList;
  SetName("RowListBaseObj");
  scroll.speed = 1.0f / scrollDuration;
  Menu9GetWindowStyle(&frameStyleRecord, kMenu9FramePlain);
}

CMenu9RowListBaseObj::~CMenu9RowListBaseObj() {
  if (frameTexture >= 0) Menu9ReleaseTextureSlot(frameTexture, true);
}

// ---- Scrolling --------------------------------------------------------------------------------

int32_t CMenu9RowListBaseObj::VisibleRows() const {
  if (rowCount <= 0 || rowHeight <= kMenu9JumpTime) return 1;
  const int32_t n = static_cast<int32_t>(std::floor((finalHeight - margins[1] - margins[3]) / rowHeight));
  return std::max(n, 1);
}

void CMenu9RowListBaseObj::Retarget(float value) {
  scroll.from = scroll.current;
  scroll.phase = 0.0f;
  scroll.to = value;
}

void CMenu9RowListBaseObj::ScrollToCursor() {
  if (rowCount <= visibleRows) {
    if (scroll.to != 0.0f) Retarget(0.0f);
    return;
  }
  const int32_t first = static_cast<int32_t>(std::floor(scroll.to));
  const int32_t last = static_cast<int32_t>(std::floor(scroll.to + static_cast<float>(visibleRows) - 1.0f));
  float wanted = scroll.to;
  if (cursor < first + 1) {
    wanted = static_cast<float>(cursor >= 1 ? cursor - 1 : cursor);
  } else if (cursor >= last) {
    wanted = static_cast<float>(cursor + 1 < rowCount ? cursor - visibleRows + 2 : cursor - visibleRows + 1);
  } else if (last > rowCount - 1) {
    wanted = static_cast<float>(std::max(first + (rowCount - 1 - last), 0));
  }
  if (wanted != scroll.to) Retarget(wanted);
}

void CMenu9RowListBaseObj::ScrollBy(float position) {
  if (position < 0.0f || rowCount <= visibleRows || position == scroll.to) return;
  Retarget(position);
  const int32_t old = cursor;
  const int32_t last = static_cast<int32_t>(std::floor(static_cast<float>(visibleRows) + position - 1.0f));
  if (last == rowCount) return;
  if (cursor < static_cast<int32_t>(std::floor(position)) + 1) {
    ++cursor;
    SnapToEnabledRow(false);
  } else if (cursor > last - 1) {
    --cursor;
    SnapToEnabledRow(true);
  } else {
    return;
  }
  OnCursorMoved(cursor, old);
}

void CMenu9RowListBaseObj::HandleWheel(bool overListOnly) {
  const MouseInput* m = GetMouseInput();
  if (!m || m->current.wheel == 0) return;
  const bool inside = overListOnly ? ClickRegionHitTest(static_cast<int32_t>(absX), static_cast<int32_t>(absY),
                                                        static_cast<int32_t>(finalWidth),
                                                        static_cast<int32_t>(finalHeight))
                                   : ClickRegionHitTest(0, 0, 1920, 1080);
  if (!inside) return;
  ScrollBy(m->current.wheel > 0 ? scroll.to - 1.0f : scroll.to + 1.0f);
}

void CMenu9RowListBaseObj::SnapToEnabledRow(bool preferUp) {
  if (rowCount <= 0) return;
  const int32_t start = std::clamp(cursor, 0, rowCount - 1);
  int32_t up = start;
  for (int32_t i = 0; i < rowCount - 1 && IsRowDisabled(up); ++i) up = up > 0 ? up - 1 : rowCount - 1;
  int32_t down = start;
  for (int32_t i = 0; i < rowCount - 1 && IsRowDisabled(down); ++i) down = down + 1 < rowCount ? down + 1 : 0;
  const int32_t du = std::abs(cursor - up), dd = std::abs(cursor - down);
  if (du < dd) cursor = up;
  else if (dd < du) cursor = down;
  else cursor = preferUp ? up : down;
}

// ---- Input ------------------------------------------------------------------------------------

// The scan of a fresh or held "next": true when the cursor moves to *row.
bool CMenu9RowListBaseObj::StepNext(bool group, int32_t* row) {
  if (nextHeld && cursor == rowCount - 1) return false;
  bool wrapped = false;
  int32_t r = cursor;
  if (!group) {
    for (int32_t i = 0; i < rowCount; ++i) {
      if (++r >= rowCount) {
        r = 0;
        wrapped = true;
      }
      if (!IsRowDisabled(r) || i == rowCount - 1) break;
    }
    if (wrapped && nextHeld) return false;
    *row = r;
    return true;
  }
  const int32_t own = RowGroup(cursor);
  for (int32_t i = 0; i < rowCount; ++i) {
    if (++r >= rowCount) {
      r = 0;
      wrapped = true;
    }
    if (IsRowDisabled(r)) continue;
    if (RowGroup(r) != own || wrapped) break;
  }
  if (wrapped && nextHeld) return false;
  if (r == cursor) return false;
  *row = r;
  return true;
}

bool CMenu9RowListBaseObj::StepPrevious(bool group, int32_t* row) {
  if (previousHeld && cursor == 0) return false;
  bool wrapped = false;
  int32_t r = cursor;
  for (int32_t i = 0; i < rowCount; ++i) {
    if (--r < 0) {
      r = rowCount - 1;
      wrapped = true;
    }
    if (!IsRowDisabled(r) || i == rowCount - 1) break;
  }
  if (wrapped && previousHeld) return false;
  if (!group) {
    *row = r;
    return true;
  }
  // Back to the first row of the reached row's group.
  const int32_t own = RowGroup(r);
  for (int32_t k = r - 1; k >= 0; --k) {
    if (IsRowDisabled(k)) continue;
    if (RowGroup(k) != own) break;
    r = k;
  }
  if (r == cursor) return false;
  *row = r;
  return true;
}

bool CMenu9RowListBaseObj::PageForward(int32_t* row) {
  const int32_t last = rowCount - 1;
  if (pageForwardHeld && cursor == last) return false;
  int32_t candidate;
  if (cursor == last) {
    candidate = 0;
  } else {
    const int32_t target = std::min(cursor + std::max(visibleRows - 1, 1), last);
    int32_t r = target;
    while (r > cursor && IsRowDisabled(r)) --r;
    if (r == cursor) {
      if (pageForwardHeld) return false;
      candidate = target;
    } else {
      candidate = r;
    }
  }
  if (IsRowDisabled(candidate)) {
    int32_t found = -1;
    for (int32_t r = candidate + 1; r <= last; ++r)
      if (!IsRowDisabled(r)) {
        found = r;
        break;
      }
    for (int32_t r = 0, tries = 0; found < 0 && tries < rowCount - 1; ++r, ++tries)
      if (!IsRowDisabled(r)) found = r;
    if (found >= 0) candidate = found;
  }
  *row = candidate;
  return true;
}

bool CMenu9RowListBaseObj::PageBack(int32_t* row) {
  const int32_t last = rowCount - 1;
  if (pageBackHeld && cursor == 0) return false;
  int32_t candidate;
  if (cursor == 0) {
    candidate = last;
  } else {
    const int32_t target = std::max(cursor - std::max(visibleRows - 1, 1), 0);
    int32_t r = target;
    while (r < cursor && r <= rowCount - 2 && IsRowDisabled(r)) ++r;
    if (r == cursor) {
      if (pageBackHeld) return false;
      candidate = target;
    } else {
      candidate = r;
    }
  }
  if (IsRowDisabled(candidate)) {
    int32_t found = -1;
    for (int32_t r = candidate - 1; r >= 0; --r)
      if (!IsRowDisabled(r)) {
        found = r;
        break;
      }
    for (int32_t r = last, tries = 0; found < 0 && tries < rowCount - 1; --r, ++tries)
      if (!IsRowDisabled(r)) found = r;
    if (found >= 0) candidate = found;
  }
  *row = candidate;
  return true;
}

bool CMenu9RowListBaseObj::OnInput(CMenu9BaseNode*) {
  inputTaken_ = false;
  if (listener && listener->inputCapture) {
    OnDecide(nullptr, 0);
    return false;
  }
  const bool next = Repeated(nextAction), previous = Repeated(previousAction);
  const bool pageForward = Repeated(pageForwardAction), pageBack = Repeated(pageBackAction);
  const int32_t held[4] = {HeldOrDown(pageBackAction), HeldOrDown(previousAction), HeldOrDown(pageForwardAction),
                           HeldOrDown(nextAction)};
  const bool group = groupJump != -1 && CheckAction(GetActionBindings(), kMenu9GroupJumpBinding, kCheckHeld) != 0;
  const int32_t old = cursor;
  bool moved = false;
  int32_t row = cursor;
  if (rowCount > 0) {
    if (next) moved = StepNext(group, &row);
    else if (previous) moved = StepPrevious(group, &row);
    else if (pageForward && pagingEnabled) moved = PageForward(&row);
    else if (pageBack && pagingEnabled) moved = PageBack(&row);
    if (moved) cursor = row;
  }
  if (cursor < 0) cursor = 0;
  HandleWheel(false);
  bool taken = true;
  const int32_t payload = cursor;
  auto navigation = [this](int32_t action) {
    return action == nextAction || action == previousAction || action == pageForwardAction || action == pageBackAction;
  };
  if (moved) OnCursorMoved(cursor, old);
  else if (Pressed(100)) OnDecide(&payload, 1);
  else if (Pressed(101)) OnCancel(&payload, 1);
  else if (Pressed(9)) OnButton10(&payload, 1);
  else if (Pressed(8)) OnButton11(&payload, 1);
  else if (Triggered(2, 0)) OnButton6(&payload, 1);
  else if (Triggered(1, 0)) OnButton7(&payload, 1);
  else if (Pressed(classId == kMenu9ClassCampMainList ? 103 : 11)) OnButton8(&payload, 1);
  else if (Pressed(10)) OnButton9(&payload, 1);
  else if (!navigation(10) && Repeated(10)) OnButton12(&payload, 1);
  else if (!navigation(11) && Repeated(11)) OnButton13(&payload, 1);
  else if (!navigation(8) && Repeated(8)) OnButton14(&payload, 1);
  else if (!navigation(9) && Repeated(9)) OnButton15(&payload, 1);
  else taken = false;
  if (!taken && PointerActive()) {
    TweenStep(0.0f);
    Layout();
    SendMessage(nullptr, kMenu9MsgPointer, nullptr);
  }
  pageBackHeld = held[0];
  previousHeld = held[1];
  pageForwardHeld = held[2];
  nextHeld = held[3];
  inputTaken_ = taken;
  return taken;
}

void CMenu9RowListBaseObj::OnCursorMoved(int32_t newRow, int32_t oldRow) {
  const Menu9Payload p{{newRow, oldRow}};
  SendMessage(nullptr, kMenu9MsgCursorMoved, &p);
}

// ---- Update -----------------------------------------------------------------------------------

void CMenu9RowListBaseObj::OnUpdate(float dt) {
  const int32_t remembered = cursor;
  visibleRows = VisibleRows();
  inputTaken_ = false;
  const bool focused = Menu9FocusedNode(true, -1) == this;
  InputIfFocused(dt);
  const bool taken = inputTaken_;
  if (taken) visibleRows = VisibleRows();
  OnListUpdate(dt, focused, taken);
  ScrollToCursor();
  Menu9TweenStep(&scroll, dt);
  listRect[0] = absX;
  listRect[1] = absY;
  listRect[2] = absX + finalWidth;
  listRect[3] = absY + finalHeight;
  for (int32_t i = 0; i < 4; ++i) listMargins[i] = margins[i];
  UpdateArrow(remembered, cursor);
  UpdateScrollBar(scrollBarOffsetX, margins[2]);
}

bool CMenu9RowListBaseObj::OnListUpdate(float, bool, bool) { return false; }

void CMenu9RowListBaseObj::CursorArrowPos(float* outX, float* outY) {
  if (outX) *outX = std::min(std::max(0.75f * margins[0], 0.0f), width) + arrowOffsetX;
  if (outY) {
    const float v = (static_cast<float>(cursor) - scroll.current + 0.5f) * rowHeight + margins[1];
    *outY = std::clamp(v, margins[1], std::max(margins[1], height - margins[3])) + arrowOffsetY;
  }
}

void CMenu9RowListBaseObj::RowRect(Menu9Rect* out, int32_t row) {
  if (!out) return;
  out->left = margins[0];
  out->right = margins[0] + rowWidth;
  out->top = (static_cast<float>(row) - scroll.to) * rowHeight + margins[1];
  out->bottom = out->top + rowHeight;
}

void CMenu9RowListBaseObj::VisibleRange(int32_t* last, int32_t* first) {
  int32_t f = 0, l = rowCount;
  if (rowHeight > 0.0f) {
    f = static_cast<int32_t>(std::floor(scroll.current - margins[1] / rowHeight));
    l = static_cast<int32_t>(std::ceil((finalHeight - margins[1]) / rowHeight + scroll.current));
  }
  const int32_t top = std::max(rowCount - 1, 0);
  if (first) *first = std::clamp(f, 0, top);
  if (last) *last = std::clamp(l, 0, top);
}

void CMenu9RowListBaseObj::GetRowParamsPlain(Menu9RowParams* out, int32_t row) {
  if (!out) return;
  out->row = row;
  out->x = absX + margins[0];
  out->y = absY + margins[1] + (static_cast<float>(row) - scroll.current) * rowHeight;
  out->width = rowWidth;
  out->height = rowHeight;
  for (int32_t i = 0; i < 4; ++i) {
    out->colour[i] = finalColour[i];
    out->addColour[i] = finalAdd[i];
    out->listRect[i] = listRect[i];
    out->listMargins[i] = listMargins[i];
  }
  const float topEdge = absY + margins[1];
  const float bottomEdge = absY + finalHeight - margins[3];
  float visibility = 1.0f;
  if (out->y < topEdge) {
    const float fraction = (topEdge - out->y) / margins[1];
    visibility = margins[1] > 0.0f && fraction <= 1.0f ? 1.0f - fraction : 0.0f;
  } else if (out->y + out->height > bottomEdge) {
    const float fraction = (out->y + out->height - bottomEdge) / margins[3];
    visibility = margins[3] > 0.0f && fraction <= 1.0f ? 1.0f - fraction : 0.0f;
  }
  out->visibility = visibility;
}

void CMenu9RowListBaseObj::GetRowParams(Menu9RowParams* out, int32_t row, float passAlpha) {
  if (!out) return;
  GetRowParamsPlain(out, row);
  out->colour[3] *= passAlpha;
}

void CMenu9RowListBaseObj::UpdateArrow(int32_t oldCursor, int32_t newCursor) {
  if (!arrow || (arrow->classId != kMenu9ClassArrow1 && arrow->classId != kMenu9ClassArrow2)) return;
  float x = 0.0f, y = 0.0f;
  CursorArrowPos(&x, &y);
  arrow->PlaceAt(x, y, oldCursor != newCursor);
}

void CMenu9RowListBaseObj::UpdateScrollBar(float xOffset, float barWidth) {
  if (!scrollBar || (scrollBar->classId != kMenu9ClassScrollBar1 && scrollBar->classId != kMenu9ClassScrollBar2))
    return;
  const float inner = finalHeight - margins[1] - margins[3];
  scrollBar->SetPos(xOffset + finalWidth, margins[1], true, 1, false, 0.0f);
  scrollBar->SetSize(barWidth, inner, true, 1, false, 0.0f);
  scrollBar->SetRange(static_cast<float>(rowCount), scroll.current, scroll.current + inner / std::max(rowHeight, 1.0f));
}

bool CMenu9RowListBaseObj::IsRowDisabled(int32_t) { return false; }
int32_t CMenu9RowListBaseObj::RowGroup(int32_t row) { return row; }
void CMenu9RowListBaseObj::DrawRow(const Menu9RowParams&) {}

// ---- Drawing ----------------------------------------------------------------------------------

void CMenu9RowListBaseObj::OnDraw(float factor) {
  if (!(finalColour[3] * factor > 0.0f) || rowCount <= 0 || !drawRows) return;
  int32_t first = 0, last = 0;
  VisibleRange(&last, &first);
  for (int32_t row = first; row <= last; ++row) {
    Menu9RowParams p{};
    GetRowParams(&p, row, factor);
    if (p.visibility > 0.0f) DrawRow(p);
  }
}

int32_t CMenu9RowListBaseObj::DrawRowText(const Menu9RowParams& row, const char* text, uint32_t argb, float fontSize,
                                          int32_t alignment, float maxWidth, bool monospace) {
  return Menu9DrawText(row.x, row.y + (row.height - fontSize) * 0.5f, row.width, text, argb,
                       row.visibility * row.colour[3], fontSize, alignment, maxWidth, nullptr, row.listRect, monospace,
                       0);
}

void CMenu9RowListBaseObj::DrawCursorFrame(const Menu9RowParams& row, const Menu9Rect& rect) {
  const float w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (frameStyle == kMenu9FramePlain) {
    const float alpha = std::clamp(row.colour[3] * row.visibility * 0.25f * 255.0f, 0.0f, 255.0f) / 255.0f;
    const float white[4] = {1.0f, 1.0f, 1.0f, alpha};
    Menu9Vertex v[6];
    const int32_t n = Menu9BuildQuad(v, rect.left, rect.top, rect.right, rect.bottom, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                     1.0f, white);
    const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
    Menu9DrawQuad(canvas.defaultTexture ? canvas.defaultTexture() : 0, v, n, sizeof v, nullptr, nullptr);
    return;
  }
  const double t = Menu9Clock() / 60.0;
  const float s = static_cast<float>(std::sin(2.0 * 3.14159265358979 * (t - std::floor(t))));
  float colour[4] = {row.colour[0], row.colour[1], row.colour[2], row.colour[3] * row.visibility};
  if (frameStyle == kMenu9FrameRed) colour[1] = colour[2] = 0.0f;
  const float add[4] = {0.05f * (s + 1.0f), 0.05f * (s + 1.0f), 0.05f * (s + 1.0f), 0.0f};
  if (!(colour[3] > 0.0f)) return;
  Menu9Vertex v[216];
  const int32_t n = Menu9BuildWindow(v, &frameStyleRecord, rect.left + 1.0f, rect.top + 1.0f, w - 2.0f, h - 2.0f, colour);
  Menu9DrawQuad(frameTexture, v, n, sizeof v, nullptr, add);
}

void CMenu9RowListBaseObj::DrawCursorFrameAround(const Menu9RowParams& row, float left, float right, float top,
                                                 float bottom) {
  const Menu9Rect r{row.x - left, row.y - top, row.x + row.width + right, row.y + row.height + bottom};
  DrawCursorFrame(row, r);
}

// ---- Life -------------------------------------------------------------------------------------

bool CMenu9RowListBaseObj::Open() {
  if (!CMenu9ObjBase::Open()) return false;
  CMenu9SystemArrowObj1* madeArrow = nullptr;
  if (arrowKind == kMenu9ClassArrow1) madeArrow = new (std::nothrow) CMenu9SystemArrowObj1();
  else if (arrowKind == kMenu9ClassArrow2) madeArrow = new (std::nothrow) CMenu9SystemArrowObj2();
  if (madeArrow) {
    arrow = madeArrow;
    Menu9AppendChild(this, arrow);
    arrow->priority = priority;
  }
  CMenu9ScrollBarObj1* bar = nullptr;
  if (scrollBarKind == kMenu9ClassScrollBar1) bar = new (std::nothrow) CMenu9ScrollBarObj1();
  else if (scrollBarKind == kMenu9ClassScrollBar2) bar = new (std::nothrow) CMenu9ScrollBarObj2();
  if (bar) {
    scrollBar = bar;
    Menu9AppendChild(this, scrollBar);
    scrollBar->priority = priority;
  }
  if (frameStyle != kMenu9FramePlain) {
    Menu9GetWindowStyle(&frameStyleRecord, frameStyle);
    if (frameTexture >= 0) Menu9ReleaseTextureSlot(frameTexture, true);
    frameTexture = frameStyleRecord.texture ? Menu9LoadTexture(frameStyleRecord.texture) : -1;
    if (frameTexture < 0) frameTexture = -1;
  }
  SnapToEnabledRow(false);
  return true;
}

bool CMenu9RowListBaseObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9ObjBase::Close(depth, mode)) return false;
  if (ringEntry) {
    ringEntry->resultCode = 0;
    ringEntry->resultValue = cursor;
  }
  if (mode == kMenu9CloseDelete) {
    arrow = nullptr;
    scrollBar = nullptr;
  }
  return true;
}

// ---- Owners' helpers --------------------------------------------------------------------------

void Menu9PlayCursorSe(int32_t code, const Menu9Payload& payload) {
  const int32_t a = payload.values[0], b = payload.values[1];
  if ((code == kMenu9MsgCursorMoved && a != b && a >= 0 && b >= 0) || (code == kMenu9MsgDigitMoved && a != b))
    PlaySE3D(1001, 100);
}

bool Menu9PointListRow(CMenu9RowListBaseObj* list, float x, float y) {
  if (!list || list->rowCount <= 0) return false;
  int32_t first = 0, last = 0;
  list->VisibleRange(&last, &first);
  for (int32_t row = first; row <= last; ++row) {
    Menu9RowParams p{};
    list->GetRowParamsPlain(&p, row);
    if (!(p.visibility > 0.0f) || list->IsRowDisabled(row)) continue;
    if (x < p.x || x >= p.x + p.width || y < p.y || y >= p.y + p.height) continue;
    if (row != list->cursor) {
      const int32_t old = list->cursor;
      list->cursor = row;
      list->OnCursorMoved(row, old);
    }
    return true;
  }
  return false;
}

bool Menu9PointListRow(CMenu9RowListBaseObj* list, int32_t row) {
  if (!list || row < 0 || row >= list->rowCount || row == list->cursor) return false;
  const int32_t old = list->cursor;
  list->cursor = row;
  list->OnCursorMoved(row, old);
  return true;
}
