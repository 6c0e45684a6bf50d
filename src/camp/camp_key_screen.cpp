#include <algorithm>
#include <cstring>
#include <new>

#include "camp/camp_area.h"
#include "camp/camp_panels.h"
#include "camp/camp_pages.h"
#include "camp/camp_root.h"
#include "camp/camp_system.h"
#include "game/game_context.h"
#include "libmisc/literal.h"
#include "menu9/dialogs.h"
#include "menu9/draw_widgets.h"
#include "menu9/info_bar.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/sprites.h"
#include "menu9/windows.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/input.h"
#include "platform/settings.h"

namespace {

constexpr int32_t kKeyClickGroup = 10;
constexpr int32_t kEscape = 27;
constexpr int32_t kWheelCode = 153;
constexpr int32_t kMouseButtons = 7;
constexpr int32_t kCancelAction = 101;
constexpr float kCellX[3] = {520.0f, 752.0f, 964.0f};

void SetHelpBar(CMenu9CampMainNull* root, const char* text) {
  CMenu9ItemInfoBarObj* bar = root->systemPage.helpBar;
  if (!bar) return;
  std::snprintf(bar->description, sizeof bar->description, "%s", text ? text : "");
  bar->itemName[0] = '\0';
}

// Any key or mouse button still down: the capture waits so the decide press itself is not bound.
bool AnyInputDown() {
  const KeyboardInput* keyboard = GetKeyboardInput();
  const MouseInput* mouse = GetMouseInput();
  for (int32_t k = 0; keyboard && k < 256; ++k)
    if (keyboard->down[k]) return true;
  for (int32_t b = 0; mouse && b < kMouseButtons; ++b)
    if (mouse->current.button[b]) return true;
  return false;
}

// One frame of a capture: a key, a mouse button or a wheel turn is bound; Escape or the pad's
// cancel button gives up.
void KeyCaptureStep(CMenu9CampKeyConfigListObj* list, const KeyConfigRow& row) {
  int32_t& state = GetCampArea().keyCaptureState;
  const KeyboardInput* keyboard = GetKeyboardInput();
  int32_t key = -1;
  for (int32_t k = 1; keyboard && k < 256 && key < 0; ++k)
    if (keyboard->down[k]) key = k;
  if (key == kEscape) {
    state = -3;
    return;
  }
  const int32_t act = KeyConfigAction(row.channel);
  const int32_t cancelButton = ActionBindingsPadSlot(kCancelAction);
  const PadBindings* pad = GetGamePadBindings();
  if (pad && cancelButton >= 0 && IsPadTriggered(*pad, cancelButton, 0) == 1) {
    state = -3;
    return;
  }
  if (key < 0) {
    const MouseInput* mouse = GetMouseInput();
    for (int32_t b = 0; mouse && b < kMouseButtons && key < 0; ++b)
      if (mouse->current.button[b]) key = b;
    if (key < 0 && mouse && mouse->current.wheel != 0) key = kWheelCode;
  }
  if (key < 0 || act < 0) return;
  row.SetBinding(key, list->captureColumn);
  state = -1;
}

// Decide on a key cell while the capture runs; true while it goes on.
bool RunCapture(CMenu9CampMainNull* root, CMenu9CampKeyConfigListObj* list, const KeyConfigRow& row) {
  int32_t& state = GetCampArea().keyCaptureState;
  list->captureChannel = row.channel;
  list->captureColumn = list->currentColumn;
  // The capture arms only once every key and button is up, so the decide press is not bound.
  if (state == -2 && !AnyInputDown()) state = row.channel;
  const int32_t act = KeyConfigAction(row.channel);
  if (state == row.channel && act >= 0 && ActionBindingsKey1(act) >= 0) KeyCaptureStep(list, row);
  if (state != -1 && state != -3) {
    root->inputCapture = 1;
    return true;
  }
  const bool bound = state == -1;
  root->inputCapture = 0;
  state = -2;
  list->captureChannel = -1;
  if (bound) list->book.CommitBindings();
  CampPlaySe(bound ? 999 : 1000);
  return false;
}

void OpenButtonChooser(CMenu9CampMainNull* root, int32_t kind);
void CloseButtonChooser(CMenu9CampMainNull* root);

void FixedCellMessage(CMenu9CampMainNull* root, int32_t channel, int32_t column) {
  int32_t text = 0;
  if (column == 0) {
    if (channel == 29) text = 1220;
    else if (channel >= 35 && channel <= 38) text = 1223;
    else if (channel >= 41 && channel <= 44) text = 1224;
    else if (channel == 39) text = 1225;
  } else if (channel == 17) {
    text = 1221;
  } else if (channel == 10) {
    text = 1222;
  }
  if (text) root->ShowMessage(LiteralText(text));
  CampPlaySe(1005);
}

void KeyListDecide(CMenu9CampMainNull* root, CMenu9CampKeyConfigListObj* list) {
  KeyConfigRow* row = list->CurrentRow();
  const int32_t column = list->currentColumn;
  if (!row || row->kind == 0) {
    CampPlaySe(1005);
    return;
  }
  if (column >= 0 && column <= 2 && !row->cells[column]) return FixedCellMessage(root, row->channel, column);
  if (column == 0) {
    OpenButtonChooser(root, row->kind);
    CampPlaySe(999);
  } else if (column == 1 || column == 2) {
    RunCapture(root, list, *row);
  } else {
    CampPlaySe(1005);
  }
}

void ChangeKeyPage(CMenu9CampMainNull* root, int32_t page) {
  CampSystemState& s = root->systemPage;
  s.keyList->SetPage(page);
  if (s.keyWindow) s.keyWindow->SetTab(s.keyList->currentPage);
  CampUpdateKeyConfigHelp(root);
  CampPlaySe(1004);
}

void CloseKeyScreen(CMenu9CampMainNull* root) {
  CampSystemState& s = root->systemPage;
  s.keyPage = s.keyList->currentPage;
  s.keyRow = s.keyList->cursor;
  s.keyList->book.CommitBindings();
  root->CommitMemory();
  if (s.chooserWindow) s.chooserWindow->CloseTree(kMenu9CloseDelete, true, false, 0);
  if (s.helpBar) s.helpBar->CloseTree(kMenu9CloseDelete, true, false, 0);
  if (s.keyWindow) s.keyWindow->CloseTree(kMenu9CloseDelete, true, false, 0);
  s.chooserWindow = nullptr;
  s.chooser = nullptr;
  s.helpBar = nullptr;
  s.keyWindow = nullptr;
  s.keyList = nullptr;
  root->inputCapture = 0;
  CampScreenClosed(root);
}

void OpenButtonChooser(CMenu9CampMainNull* root, int32_t kind) {
  CampSystemState& s = root->systemPage;
  CMenu9CampKeyConfigListObj* list = s.keyList;
  KeyConfigRow* row = list ? list->CurrentRow() : nullptr;
  if (!row) return;
  root->KillAllNamed("CampKeyConfBtnListMenuWnd");
  s.chooserWindow = nullptr;
  s.chooser = nullptr;
  auto* chooser = new (std::nothrow) CMenu9CampKeyConfigBtnListObj();
  auto* window = new (std::nothrow) CMenu9WindowObj1(2);
  if (!chooser || !window) {
    delete chooser;
    delete window;
    return;
  }
  chooser->Fill(kind);
  window->SetName("CampKeyConfBtnListMenuWnd");
  window->anchorX = 8;
  window->JumpPos(0.0f, 0.0f);
  for (float& m : window->margins) m = 32.0f;
  const int32_t rows = std::max((chooser->cellCount + 3) / 4, 1);
  window->JumpSize(320.0f, static_cast<float>(rows + 1) * 64.0f);
  Menu9AppendChild(root, window);
  Menu9AppendChild(window, chooser);
  window->TweenStep(0.0f);
  window->Layout();
  chooser->CopyLayout(window);
  // Beside the row being edited, kept inside the main window.
  if (s.keyWindow) {
    Menu9Rect rect{};
    list->RowRect(&rect, list->cursor);
    float y = rect.top + s.keyWindow->y;
    const float innerBottom = s.keyWindow->y + s.keyWindow->finalHeight - s.keyWindow->margins[3];
    if (y + window->finalHeight > innerBottom) y = innerBottom - 32.0f - window->finalHeight;
    window->JumpPos(window->x, y);
  }
  int32_t current = row->GetBinding(0);
  if (current == -1) current = kGlyphNone;
  int32_t at = 0;
  for (int32_t i = 0; i < chooser->cellCount; ++i)
    if (chooser->cells[i] == current) {
      at = i;
      break;
    }
  chooser->cursor = at / 4;
  chooser->column = at % 4;
  if (row->channel == 11)
    if (const KeyConfigRow* partner = list->book.FindRow(10))
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t taken = partner->GetBinding(c);
        for (int32_t i = 0; i < chooser->cellCount; ++i)
          if (chooser->cells[i] == taken && taken != kGlyphNone) chooser->cellEnabled[i] = 0;
      }
  if (s.keyWindow) s.keyWindow->SetPos(-96.0f, 100.0f, false, 1, false, 6.0f);
  window->slideKind = 1;
  Menu9PushInputFocus(chooser, false);
  window->focusOwner = chooser;
  chooser->listener = root;
  Menu9SetDrawPriority(window, 2, true, 0);
  window->OpenTree(true, true, false, 0);
  s.chooserWindow = window;
  s.chooser = chooser;
  CampUpdateKeyConfigHelp(root);
}

void CloseButtonChooser(CMenu9CampMainNull* root) {
  CampSystemState& s = root->systemPage;
  if (s.chooserWindow) s.chooserWindow->CloseTree(kMenu9CloseDelete, true, false, 0);
  s.chooserWindow = nullptr;
  s.chooser = nullptr;
  if (s.keyWindow) s.keyWindow->SetPos(-32.0f, 100.0f, false, 1, false, 6.0f);
  CampUpdateKeyConfigHelp(root);
}

void SelectCell(CMenu9CampMainNull* root, int32_t id) {
  CMenu9CampKeyConfigListObj* list = root->systemPage.keyList;
  if (!list) return;
  const int32_t row = id % 100;
  int32_t column = id / 100;
  if (column < 0) column = 2;
  if (column >= 3) column = 0;
  if (row != list->cursor || column != list->currentColumn) CampPlaySe(1001);
  const int32_t old = list->cursor;
  list->cursor = row;
  list->currentColumn = column;
  CampOnKeyConfigMessage(root, list, kMenu9MsgCursorMoved, Menu9Payload{{row, old}});
}

void KeyPointerRegions(CMenu9CampMainNull* root, CMenu9BaseNode* sender) {
  CampSystemState& s = root->systemPage;
  ClickRegionRegistry& registry = GetClickRegionRegistry();
  if (!registry.enabled || !s.keyList) return;
  ClickRegionRemoveGroup(kKeyClickGroup);
  if (s.chooser && sender == s.chooser) {
    CMenu9CampKeyConfigBtnListObj* chooser = s.chooser;
    CampEachShownRow(chooser, chooser->rowCount, [&](int32_t r, const Menu9RowParams& p) {
      for (int32_t k = 0; k < 4; ++k) {
        MouseMenuItem item;
        item.x = static_cast<int32_t>(p.x) + 64 * k;
        item.y = static_cast<int32_t>(p.y);
        item.w = item.h = 64;
        item.enabled = 4 * r + k < chooser->cellCount ? 1 : 0;
        item.callback = [chooser](const MouseMenuItemID& id, const MouseMenuItem&) {
          const int32_t old = chooser->cursor;
          if (id.id % 4 != chooser->cursor || id.id / 4 != chooser->column) CampPlaySe(1001);
          chooser->cursor = id.id % 4;
          chooser->column = id.id / 4;
          chooser->OnCursorMoved(chooser->cursor, old);
        };
        ClickRegionAdd(kKeyClickGroup, MouseMenuItemID{r + 4 * k, 0}, item);
        item.callback = [root, chooser](const MouseMenuItemID& id, const MouseMenuItem&) {
          chooser->cursor = id.id % 4;
          chooser->column = std::min(id.id / 4, chooser->CellsInRow() - 1);
          CampOnKeyConfigMessage(root, chooser, kMenu9MsgDecide, Menu9Payload{{chooser->cursor, 0}});
        };
        ClickRegionAdd(kKeyClickGroup, MouseMenuItemID{r + 4 * k, 1}, item);
      }
    });
  } else if (sender == s.keyList) {
    CMenu9CampKeyConfigListObj* list = s.keyList;
    for (int32_t i = 0; s.keyWindow && i < s.keyWindow->tabCount; ++i) {
      MouseMenuItem tab;
      CampTabRegion(s.keyWindow, i, &tab);
      tab.callback = [root](const MouseMenuItemID& id, const MouseMenuItem&) {
        CMenu9CampKeyConfigListObj* l = root->systemPage.keyList;
        if (!l || id.id - 1000 == l->currentPage) return;
        ChangeKeyPage(root, id.id - 1000);
        CampOnKeyConfigMessage(root, l, kMenu9MsgCursorMoved, Menu9Payload{{l->cursor, l->cursor}});
      };
      ClickRegionAdd(kKeyClickGroup, MouseMenuItemID{1000 + i, 1}, tab);
    }
    CampEachShownRow(list, list->rowCount, [&](int32_t j, const Menu9RowParams& p) {
      for (int32_t i = 0; i < 3; ++i) {
        MouseMenuItem item;
        item.x = static_cast<int32_t>(p.x + kCellX[i]);
        item.y = static_cast<int32_t>(p.y);
        item.w = 200;
        item.h = static_cast<int32_t>(p.height);
        item.enabled = list->IsRowDisabled(j) ? 0 : 1;
        item.callback = [root](const MouseMenuItemID& id, const MouseMenuItem&) { SelectCell(root, id.id); };
        ClickRegionAdd(kKeyClickGroup, MouseMenuItemID{j + 100 * i, 0}, item);
        item.callback = [root](const MouseMenuItemID& id, const MouseMenuItem&) {
          SelectCell(root, id.id);
          if (CMenu9CampKeyConfigListObj* l = root->systemPage.keyList) KeyListDecide(root, l);
        };
        ClickRegionAdd(kKeyClickGroup, MouseMenuItemID{j + 100 * i, 1}, item);
      }
    });
  }
  ClickRegionActivate(kKeyClickGroup, true);
  ClickRegionUpdate(kClickGroupAll);
}

}  // namespace

// ---- The key configuration list ---------------------------------------------------------------------

CMenu9CampKeyConfigListObj::CMenu9CampKeyConfigListObj() {
  classId = kCampClassKeyList;
  SetName("CampKeyConfigListObj");
  CampSetUpPagedList(this, &sheets, 56.0f);
}

CMenu9CampKeyConfigListObj::~CMenu9CampKeyConfigListObj() {
  book.CommitBindings();
  sheets.Release();
  book.Free();
  SaveSettings(GetSettings());
}

KeyConfigRow* CMenu9CampKeyConfigListObj::CurrentRow() {
  if (currentPage < 0 || currentPage >= book.pageCount) return nullptr;
  KeyConfigPage& page = book.pages[currentPage];
  return cursor >= 0 && cursor < page.rowCount ? &page.rows[cursor] : nullptr;
}

void CMenu9CampKeyConfigListObj::SetPage(int32_t page) {
  currentPage = page >= 0 && page < book.pageCount ? page : 0;
  rowCount = book.pageCount > 0 ? book.pages[currentPage].rowCount : 0;
  SetCursorRow(0);
}

void CMenu9CampKeyConfigListObj::SetCursorRow(int32_t row) { CampPlaceListCursor(this, row); }

void CMenu9CampKeyConfigListObj::OnButton14(const int32_t* values, int32_t count) {
  currentColumn = (currentColumn + 2) % 3;
  CMenu9RowListBaseObj::OnButton14(values, count);
}

void CMenu9CampKeyConfigListObj::OnButton15(const int32_t* values, int32_t count) {
  currentColumn = (currentColumn + 1) % 3;
  CMenu9RowListBaseObj::OnButton15(values, count);
}

bool CMenu9CampKeyConfigListObj::IsRowDisabled(int32_t row) {
  if (currentPage < 0 || currentPage >= book.pageCount) return false;
  const KeyConfigPage& page = book.pages[currentPage];
  return row >= 0 && row < page.rowCount && page.rows[row].kind == 0;
}

int32_t CMenu9CampKeyConfigListObj::RowGroup(int32_t row) {
  if (currentPage < 0 || currentPage >= book.pageCount) return 0;
  const KeyConfigPage& page = book.pages[currentPage];
  return row >= 0 && row < page.rowCount ? page.rows[row].section : 0;
}

void CMenu9CampKeyConfigListObj::DrawRow(const Menu9RowParams& p) {
  if (currentPage < 0 || currentPage >= book.pageCount) return;
  const KeyConfigPage& page = book.pages[currentPage];
  if (p.row < 0 || p.row >= page.rowCount) return;
  const KeyConfigRow& r = page.rows[p.row];
  const float colour[4] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3] * p.visibility};
  if (colour[3] <= 0.0f) return;
  const uint32_t argb = Menu9PackArgb(colour);
  if (r.kind == 0) {
    Menu9DrawPlate(p.x, p.y + 8.0f, 488.0f, 40.0f, r.label, colour);
    Menu9DrawText(p.x + 520.0f, p.y + 8.0f, 200.0f, LiteralText(771), argb, 1.0f, 32.0f, 1, 200.0f, nullptr,
                  p.listRect, false, 0);
    Menu9DrawText(p.x + 752.0f, p.y + 8.0f, 412.0f, LiteralText(772), argb, 1.0f, 32.0f, 1, 412.0f, nullptr,
                  p.listRect, false, 0);
    return;
  }
  Menu9DrawText(p.x + 128.0f, p.y + (p.height - 36.0f) / 2.0f, 360.0f, r.label, argb, 1.0f, 36.0f, 0, 360.0f, nullptr,
                p.listRect, false, 0);
  if (p.row == cursor) {
    static constexpr float kPads[3][2] = {{-520.0f, -432.0f}, {-752.0f, -200.0f}, {-964.0f, 12.0f}};
    const int32_t saved = frameStyle;
    if (captureChannel == r.channel && captureColumn == currentColumn) frameStyle = kMenu9FrameRed;
    DrawCursorFrameAround(p, kPads[currentColumn][0], kPads[currentColumn][1], -4.0f, -4.0f);
    frameStyle = saved;
  }
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  for (int32_t c = 0; c < 3; ++c) {
    float cell[4] = {colour[0], colour[1], colour[2], colour[3]};
    if (!r.cells[c])
      for (int32_t i = 0; i < 3; ++i) cell[i] *= 0.375f;
    Menu9Vertex frame[216];
    const int32_t n = Menu9BuildWindow(frame, &sheets.style, p.x + kCellX[c], p.y + 4.0f, 200.0f, 48.0f, cell);
    Menu9DrawQuad(sheets.styleTexture, frame, n, sizeof frame, nullptr, nullptr);
    const int32_t value = r.GetBinding(c);
    const float gx = p.x + kCellX[c] + 80.0f, gy = p.y + 8.0f;
    if (c == 0) {
      // The cell holds a glyph index: its pad slot picks the sheet's cell. Glyphs are 40 pixels
      // square (the drawers' scale counts 16-pixel units).
      if (canvas.padGlyph && value >= 0)
        canvas.padGlyph(Menu9GlyphAction(value), gx, gy, cell[3], 40.0f / 16.0f, Menu9PackArgb(cell));
    } else if (value >= 0 && value <= 254 && canvas.keyGlyph) {
      const bool captured = captureChannel == r.channel && captureColumn == c;
      const float tint[4] = {0.996f, 0.824f, 0.0f, cell[3]};
      canvas.keyGlyph(value, gx, gy, cell[3], 40.0f / 16.0f, Menu9PackArgb(captured ? tint : cell));
    }
  }
}

// ---- The button chooser ---------------------------------------------------------------------------

CMenu9CampKeyConfigBtnListObj::CMenu9CampKeyConfigBtnListObj() {
  classId = kCampClassKeyChooser;
  SetName("CampKeyConfigBtnListObj");
  JumpSize(256.0f, 64.0f);
  rowWidth = 256.0f;
  rowHeight = 64.0f;
  nextAction = 11;
  previousAction = 10;
  pageForwardAction = pageBackAction = -1;
  pagingEnabled = 0;
  groupJump = -1;
  scrollDuration = 3.0f;
  scrollBarKind = 10;
  scrollBarOffsetX = -40.0f;
  frameStyle = 9;
  Clear();
}

void CMenu9CampKeyConfigBtnListObj::Clear() {
  std::fill(std::begin(cells), std::end(cells), -1);
  std::fill(std::begin(cellEnabled), std::end(cellEnabled), static_cast<uint8_t>(1));
  cellCount = 0;
  column = 0;
}

void CMenu9CampKeyConfigBtnListObj::Fill(int32_t kind) {
  Clear();
  cellCount = KeyConfigButtonList(kind, cells, kCampChooserCells);
  rowCount = (cellCount + 3) / 4;
}

int32_t CMenu9CampKeyConfigBtnListObj::CellsInRow() const {
  const int32_t rest = cellCount - 4 * cursor;
  return rest >= 4 ? 4 : (rest > 0 ? rest : 1);
}

void CMenu9CampKeyConfigBtnListObj::OnButton14(const int32_t* values, int32_t count) {
  column = (column + CellsInRow() - 1) % CellsInRow();
  CMenu9RowListBaseObj::OnButton14(values, count);
}

void CMenu9CampKeyConfigBtnListObj::OnButton15(const int32_t* values, int32_t count) {
  column = (column + 1) % CellsInRow();
  CMenu9RowListBaseObj::OnButton15(values, count);
}

bool CMenu9CampKeyConfigBtnListObj::IsRowDisabled(int32_t) { return false; }
int32_t CMenu9CampKeyConfigBtnListObj::RowGroup(int32_t) { return 0; }

void CMenu9CampKeyConfigBtnListObj::OnCursorMoved(int32_t newRow, int32_t oldRow) {
  if (4 * cursor + column >= cellCount) {
    cursor = std::max(cellCount - 1, 0) / 4;
    column = std::max(cellCount - 1, 0) % 4;
  } else if (4 * cursor + column < 0) {
    cursor = column = 0;
  }
  CMenu9RowListBaseObj::OnCursorMoved(newRow, oldRow);
}

void CMenu9CampKeyConfigBtnListObj::DrawRow(const Menu9RowParams& p) {
  const float colour[4] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3] * p.visibility};
  if (colour[3] <= 0.0f || p.row < 0 || p.row >= 8) return;
  if (p.row == cursor) {
    const Menu9Rect r{p.x + 64.0f * static_cast<float>(column), p.y, p.x + 64.0f * static_cast<float>(column) + 64.0f,
                      p.y + 64.0f};
    DrawCursorFrame(p, r);
  }
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t i = 4 * p.row + k;
    if (i >= cellCount) break;
    float cell[4] = {colour[0], colour[1], colour[2], colour[3]};
    if (!cellEnabled[i])
      for (int32_t c = 0; c < 3; ++c) cell[c] *= 0.375f;
    const float x = p.x + 64.0f * static_cast<float>(k);
    if (cells[i] == kGlyphNone)
      Menu9DrawText(x, p.y + 16.0f, 64.0f, LiteralText(773), Menu9PackArgb(cell), 1.0f, 32.0f, 1, 64.0f, nullptr,
                    p.listRect, false, 0);
    else if (canvas.padGlyph)
      canvas.padGlyph(Menu9GlyphAction(cells[i]), x + 8.0f, p.y + 8.0f, cell[3], 48.0f / 16.0f, Menu9PackArgb(cell));
  }
}

// ---- The root's side --------------------------------------------------------------------------------

void CampBuildKeyConfigScreen(CMenu9CampMainNull* root) {
  CampSystemState& s = root->systemPage;
  s.keyWindow = nullptr;
  s.keyList = nullptr;
  CMenu9TabWindowObj1* window = CampMakeTabWindow(root, "CampKeyConfigMenuWnd", 252.0f, 964.0f);
  if (!window) return;
  s.keyWindow = window;
  auto* list = new (std::nothrow) CMenu9CampKeyConfigListObj();
  if (!list) return;
  Menu9AppendChild(window, list);
  list->book.Build();
  for (int32_t ch : {29, 35, 36, 37, 38, 39, 41, 42, 43, 44}) list->book.DisableCell(ch, 0);
  for (int32_t ch : {17, 10}) {
    list->book.DisableCell(ch, 1);
    list->book.DisableCell(ch, 2);
  }
  CampFocusListInWindow(window, list, root);
  Menu9SetDrawPriority(window, 1, true, 0);
  for (int32_t p = 0; p < kKeyConfigPages; ++p) window->AddTab(list->book.pages[p].tabLabel);
  s.keyList = list;
  window->OpenTree(true, true, false, 0);
  list->SetPage(s.keyPage);
  window->SetTab(list->currentPage);
  list->SetCursorRow(s.keyRow);
  s.helpBar = CampOpenHelpBar(root);
  CampUpdateKeyConfigHelp(root);
  CampScreenOpened(root, 0);
}

void CampUpdateKeyConfigHelp(CMenu9CampMainNull* root) {
  CampSystemState& s = root->systemPage;
  if (s.chooser) {
    const int32_t i = s.chooser->CurrentCell();
    const int32_t g = i >= 0 && i < s.chooser->cellCount ? s.chooser->cells[i] : -1;
    char text[256] = {};
    KeyConfigGlyphHelp(g, text, sizeof text);
    SetHelpBar(root, text);
    root->SetHelp(15, 0);
    return;
  }
  const KeyConfigRow* row = s.keyList ? s.keyList->CurrentRow() : nullptr;
  SetHelpBar(root, row ? row->help : nullptr);
  if (row) root->SetHelp(14, 0);
}

bool CampOnKeyConfigMessage(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  CampSystemState& s = root->systemPage;
  CMenu9CampKeyConfigListObj* list = s.keyList;
  if (!list) return false;
  const bool fromDialog = root->yesNo && sender == root->yesNo;
  const bool fromChooser = s.chooser && sender == s.chooser;
  KeyConfigRow* row = list->CurrentRow();
  switch (code) {
    case kMenu9MsgCursorMoved:
      CampUpdateKeyConfigHelp(root);
      return true;
    case kMenu9MsgDecide:
      if (fromChooser) {
        const int32_t i = s.chooser->CurrentCell();
        if (row && i >= 0 && i < s.chooser->cellCount && s.chooser->cellEnabled[i]) {
          row->SetBinding(s.chooser->cells[i], list->currentColumn);
          list->book.CommitBindings();
          CloseButtonChooser(root);
          CampPlaySe(999);
        } else {
          CampPlaySe(1005);
        }
      } else if (fromDialog) {
        const int32_t purpose = root->yesNoPurpose;
        CampCloseDialog(root);
        CampPlaySe(999);
        if (payload.values[0] != 0) return false;
        if (purpose == 6 && row) {
          list->book.RestoreRowDefaults(row->channel);
          if (row->channel == 10 || row->channel == 11) list->book.ResolvePairConflict(row->channel == 10);
        } else if (purpose == 7 && list->currentPage < list->book.pageCount) {
          const KeyConfigPage& page = list->book.pages[list->currentPage];
          for (int32_t i = 0; i < page.rowCount; ++i) list->book.RestoreRowDefaults(page.rows[i].channel);
        }
        list->book.CommitBindings();
        CampUpdateKeyConfigHelp(root);
      } else if (sender == list) {
        if (list->captureChannel >= 0 && row && row->channel == list->captureChannel) {
          RunCapture(root, list, *row);
          return false;
        }
        if (root->inputCapture) return false;  // the capture belongs to another row
        KeyListDecide(root, list);
      }
      return false;
    case kMenu9MsgCancel:
      if (fromChooser) {
        CloseButtonChooser(root);
        CampPlaySe(1007);
      } else if (fromDialog) {
        CampCloseDialog(root);
        CampPlaySe(1000);
      } else if (sender == list) {
        CloseKeyScreen(root);
      }
      return false;
    case 8: {
      static constexpr int32_t kRestore[kKeyConfigPages] = {794, 795, 796, 797, 798};
      CampAsk(root, kRestore[list->currentPage], 0, 7);
      return false;
    }
    case 9:
      if (row && row->kind != 0) CampAsk(root, 793, 0, 6);
      return false;
    case 10:
    case 11:
      if (list->book.pageCount >= 2)
        ChangeKeyPage(root, (list->currentPage + (code == 10 ? list->book.pageCount - 1 : 1)) % list->book.pageCount);
      return false;
    case kMenu9MsgLeft:
    case kMenu9MsgRight:
      CampUpdateKeyConfigHelp(root);
      CampPlaySe(1001);
      return false;
    case kMenu9MsgPointer:
      KeyPointerRegions(root, sender);
      return false;
    default:
      return true;
  }
}
