#include <cstdio>
#include <cstring>
#include <new>

#include "camp/camp_area.h"
#include "camp/camp_pages.h"
#include "camp/camp_panels.h"
#include "camp/camp_root.h"
#include "camp/camp_system.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/dialogs.h"
#include "menu9/draw_widgets.h"
#include "menu9/info_bar.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/sprites.h"
#include "menu9/windows.h"
#include "platform/click_regions.h"
#include "platform/display_modes.h"
#include "platform/settings.h"

namespace {

constexpr int32_t kOptClickGroup = 11;
// The resolution row's help: the data's own wording when it has one.
constexpr int32_t kResolutionHelpText = 1412;
constexpr const char* kResolutionHelpFallback = "設置分辨率為%s。\n按下#%dB確定。";
constexpr int32_t kApplyButton = 75;

// Sheet cells of "system/ui_win.itp" (fractions of the sheet).
constexpr float kDot[4] = {0.9375f, 0.25f, 0.96875f, 0.265625f};
constexpr float kBrightDot[4] = {0.96875f, 0.25f, 1.0f, 0.265625f};
constexpr float kBar[4] = {0.9375f, 0.265625f, 1.0f, 0.28125f};
constexpr float kFill[4] = {0.9375f, 0.28125f, 1.0f, 0.296875f};
constexpr float kKnob[4] = {0.9375f, 0.296875f, 0.96875f, 0.3125f};
constexpr float kLeftArrow[4] = {0.9375f, 0.3125f, 1.0f, 0.34375f};
constexpr float kRightArrow[4] = {0.9375f, 0.34375f, 1.0f, 0.375f};

int32_t Cell(Menu9Vertex* v, float x, float y, float w, float h, const float* uv, const float* colour) {
  return Menu9BuildQuad(v, x, y, x + w, y + h, 0.0f, 0.0f, uv[0], uv[1], uv[2], uv[3], colour);
}

const char* CurrentModeName() {
  const Settings& s = GetSettings();
  const DisplayModeList& list = GetDisplayModeList(1, false);
  for (const DisplayMode& m : list.modes)
    if (m.width == s.width && m.height == s.height && (s.refreshHz == 0 || m.refresh == s.refreshHz)) return m.label;
  return "";
}

const char* PendingModeName(const OptionRow& row) {
  const int32_t i = row.GetValue();
  const DisplayModeList& list = GetDisplayModeList(1, false);
  return i >= 0 && static_cast<size_t>(i) < list.modes.size() ? list.modes[static_cast<size_t>(i)].label : "";
}

void SetVoiceLanguage() {
  if (GetCampOptionServices().voiceLanguage) GetCampOptionServices().voiceLanguage(CampOptionByte(kOptByteVoiceLanguage));
}

void RefreshEnables(CMenu9CampMainNull* root) {
  if (CMenu9CampOptListObj* list = root->systemPage.optList) UpdateAutoPromptsRow(list->CurrentPage());
}

void ChangePage(CMenu9CampMainNull* root, int32_t page) {
  CampSystemState& s = root->systemPage;
  s.optList->SetPage(page);
  if (s.optWindow) s.optWindow->SetTab(s.optList->currentPage);
  CampUpdateOptionHelp(root);
  CampPlaySe(1004);
}

// Left (-1) or right (+1) on the current row: the difficulty's band crossing asks first.
void StepValue(CMenu9CampMainNull* root, OptionRow* row, int32_t step) {
  const int32_t index = row->GetValueIndex();
  if (row->channel == kOptDifficulty && CampFlag(659) == 0) {
    const int32_t value = row->GetValue();
    if (step < 0 && value == 4) return CampAsk(root, 784, 1, 2);
    if (step > 0 && value == 3) return CampAsk(root, 785, 1, 3);
  }
  int32_t next = index + step;
  if (next < 0) next = 0;
  if (next >= row->valueCount) next = row->valueCount - 1;
  if (next >= 0) row->SetValue(row->values[next].value);
  CampUpdateOptionHelp(root);
  if (row->channel != kOptMusic) CampPlaySe(1001);
  if (row->channel == kOptMouse) UpdateCursorImageRow(root->systemPage.optList->CurrentPage());
}

void Decide(CMenu9CampMainNull* root, OptionRow* row) {
  CMenu9CampOptListObj* list = root->systemPage.optList;
  if (!row->enabled || row->kind == kOptionHeader) {
    CampPlaySe(1005);
    return;
  }
  CampOptionServices& fx = GetCampOptionServices();
  Settings& s = GetSettings();
  switch (row->channel) {
    case kOptDifficulty:
    case kOptMusic:
      return;
    case kOptScreenMode: {
      const int32_t pending = CampOptionByte(kOptBytePendingScreenMode);
      // Leaving full screen gives the display its desktop mode back before the window changes.
      if (s.screenMode == 0 && pending != 0 && fx.restoreDesktopMode) fx.restoreDesktopMode();
      s.screenMode = pending;
      if (pending == 1) SettingsWorkArea(s, 0, 0);
      if (OptionRow* resolution = list->FindRow(kOptResolution)) {
        if (pending == 1) {
          resolution->enabled = 0;
          SyncPendingResolution();
        } else {
          resolution->enabled = 1;
          resolution->ApplyResolution();
        }
      }
      if (fx.recreateRenderTargets) fx.recreateRenderTargets();
      CampPlaySe(999);
      return;
    }
    case kOptResolution:
      row->ApplyResolution();
      if (fx.recreateRenderTargets) fx.recreateRenderTargets();
      CampPlaySe(999);
      return;
    case kOptEffects:
      CampPlaySe(999);
      return;
    case kOptVoices:
      if (fx.voiceSample) fx.voiceSample();
      return;
    default:
      break;
  }
  if (row->kind != kOptionChoice || row->valueCount <= 0) return;
  const int32_t next = (row->GetValueIndex() + 1) % row->valueCount;
  row->SetValue(row->values[next].value);
  CampUpdateOptionHelp(root);
  CampPlaySe(1001);
}

void SelectRow(CMenu9CampMainNull* root, int32_t row) {
  CMenu9CampOptListObj* list = root->systemPage.optList;
  if (!list) return;
  if (row != list->cursor) CampPlaySe(1001);
  const int32_t old = list->cursor;
  list->cursor = row;
  CampOnOptionsMessage(root, list, kMenu9MsgCursorMoved, Menu9Payload{{row, old}});
}

void PointerRegions(CMenu9CampMainNull* root) {
  CMenu9CampOptListObj* list = root->systemPage.optList;
  ClickRegionRegistry& registry = GetClickRegionRegistry();
  if (!list || !registry.enabled) return;
  ClickRegionRemoveGroup(kOptClickGroup);
  // A click on another tab shows its page (the voice language waits for the closing).
  for (int32_t i = 0; root->systemPage.optWindow && i < root->systemPage.optWindow->tabCount; ++i) {
    MouseMenuItem tab;
    CampTabRegion(root->systemPage.optWindow, i, &tab);
    tab.callback = [root](const MouseMenuItemID& id, const MouseMenuItem&) {
      CMenu9CampOptListObj* l = root->systemPage.optList;
      if (!l || id.id - 1000 == l->currentPage) return;
      ChangePage(root, id.id - 1000);
      CampOnOptionsMessage(root, l, kMenu9MsgCursorMoved, Menu9Payload{{l->cursor, l->cursor}});
    };
    ClickRegionAdd(kOptClickGroup, MouseMenuItemID{1000 + i, 1}, tab);
  }
  CampEachShownRow(list, list->rowCount, [&](int32_t g, const Menu9RowParams& p) {
    const OptionPage* page = list->CurrentPage();
    const OptionRow& row = page->rows[g];
    MouseMenuItem item;
    item.enabled = list->IsRowDisabled(g) ? 0 : 1;
    item.y = static_cast<int32_t>(p.y);
    item.h = static_cast<int32_t>(p.height);
    item.x = static_cast<int32_t>(p.x + 560.0f);
    item.w = 400;
    item.callback = [root](const MouseMenuItemID& id, const MouseMenuItem&) { SelectRow(root, id.id); };
    ClickRegionAdd(kOptClickGroup, MouseMenuItemID{g, 0}, item);
    const int32_t w = row.kind == kOptionScale ? 40 : 200;
    item.w = w;
    item.callback = [root, g](const MouseMenuItemID&, const MouseMenuItem&) {
      SelectRow(root, g);
      CampOnOptionsMessage(root, root->systemPage.optList, kMenu9MsgLeft, Menu9Payload{{g, 0}});
    };
    ClickRegionAdd(kOptClickGroup, MouseMenuItemID{-g, 1}, item);
    item.x = static_cast<int32_t>(p.x + 960.0f) - w;
    item.callback = [root, g](const MouseMenuItemID&, const MouseMenuItem&) {
      SelectRow(root, g);
      CampOnOptionsMessage(root, root->systemPage.optList, kMenu9MsgRight, Menu9Payload{{g, 0}});
    };
    ClickRegionAdd(kOptClickGroup, MouseMenuItemID{g, 1}, item);
    if (row.kind == kOptionScale && row.valueCount >= 2) {
      const int32_t n = row.valueCount;
      const float step = 288.0f / static_cast<float>(n - 1);
      for (int32_t k = 0; k < n; ++k) {
        float left = p.x + 616.0f + static_cast<float>(k) * step - (step + 1.0f) / 2.0f;
        float width = step + 1.0f;
        if (k == 0) left = p.x + 602.0f, width = step / 2.0f + 14.5f;
        if (k == n - 1) width = step / 2.0f + 14.5f, left = p.x + 918.0f - width;
        item.x = static_cast<int32_t>(left);
        item.w = static_cast<int32_t>(width);
        item.y = static_cast<int32_t>(p.y + 24.0f);
        item.h = 32;
        item.callback = [root](const MouseMenuItemID& id, const MouseMenuItem&) { CampOptionsClickScaleStep(root, id.id); };
        ClickRegionAdd(kOptClickGroup, MouseMenuItemID{g * 100 + k, 1}, item);
      }
    }
  });
  ClickRegionActivate(kOptClickGroup, true);
  ClickRegionUpdate(kClickGroupAll);
}

void CloseScreen(CMenu9CampMainNull* root) {
  CampSystemState& s = root->systemPage;
  SetVoiceLanguage();
  s.optPage = s.optList->currentPage;
  s.optRow = s.optList->cursor;
  // A band change kept only when the visit ended in another band than it began in.
  const int32_t now = s.optList->FindRow(kOptDifficulty) ? s.optList->FindRow(kOptDifficulty)->GetValue() : 2;
  if (root->flag659AtOpening == 0 && CampFlag(659) != 0 && (now >= 4) == (root->difficultyAtOpening >= 4))
    if (GameContext* c = Menu9Game()) SetFlag(c, 659, 0);
  root->CommitMemory();
  if (s.helpBar) s.helpBar->CloseTree(kMenu9CloseDelete, true, false, 0);
  if (s.optWindow) s.optWindow->CloseTree(kMenu9CloseDelete, true, false, 0);
  s.helpBar = nullptr;
  s.optWindow = nullptr;
  s.optList = nullptr;
  CampScreenClosed(root);
}

}  // namespace

// ---- Sheets shared with the key configuration --------------------------------------------------------

void CampCellSheets::Load() {
  Menu9GetWindowStyle(&style, 6);
  const int32_t a = style.texture ? Menu9LoadTexture(style.texture) : -1;
  styleTexture = a >= 0 ? a : -1;
  const int32_t b = Menu9LoadTexture(kMenu9UiWinSheet);
  partsTexture = b >= 0 ? b : -1;
}

void CampCellSheets::Release() {
  if (styleTexture >= 0) Menu9ReleaseTextureSlot(styleTexture, true);
  if (partsTexture >= 0) Menu9ReleaseTextureSlot(partsTexture, true);
  styleTexture = partsTexture = -1;
}

// ---- The list --------------------------------------------------------------------------------------

void CampSetUpPagedList(CMenu9RowListBaseObj* list, CampCellSheets* sheets, float rowHeight) {
  list->JumpSize(1152.0f, rowHeight);
  list->rowWidth = 1152.0f;
  list->rowHeight = rowHeight;
  list->nextAction = 11;
  list->previousAction = 10;
  list->pageForwardAction = list->pageBackAction = -1;
  list->pagingEnabled = 0;
  list->groupJump = 1;
  list->scrollDuration = 3.0f;
  list->drawRows = 1;
  list->frameStyle = 9;
  list->arrowKind = 8;
  list->arrowOffsetX = 128.0f;
  list->scrollBarKind = 10;
  list->scrollBarOffsetX = -64.0f;
  sheets->Load();
}

void CampPlaceListCursor(CMenu9RowListBaseObj* list, int32_t row) {
  list->cursor = row;
  list->SnapToEnabledRow(false);
  list->TweenStep(0.0f);
  list->Layout();
  list->visibleRows = list->VisibleRows();
  list->ScrollToCursor();
  // The scroll ends at once: a page change shows its rows in place.
  list->scroll.phase = 1.0f;
  list->scroll.current = list->scroll.to;
}

CMenu9TabWindowObj1* CampMakeTabWindow(CMenu9CampMainNull* root, const char* name, float bottomMargin, float height) {
  root->KillAllNamed(name);
  auto* window = new (std::nothrow) CMenu9TabWindowObj1();
  if (!window) return nullptr;
  window->SetName(name);
  window->anchorX = 8;
  window->anchorY = 7;
  window->JumpPos(-32.0f, 100.0f);
  window->margins[0] = 32.0f;
  window->margins[1] = 32.0f;
  window->margins[2] = 64.0f;
  window->margins[3] = bottomMargin;
  window->JumpSize(1248.0f, height);
  window->slideKind = 1;
  Menu9AppendChild(root, window);
  return window;
}

CMenu9ItemInfoBarObj* CampOpenHelpBar(CMenu9CampMainNull* root) {
  root->KillAllOfClass(kMenu9ClassItemInfoBar);
  auto* bar = new (std::nothrow) CMenu9ItemInfoBarObj();
  if (!bar) return nullptr;
  bar->anchorX = 8;
  bar->anchorY = 1;
  bar->JumpPos(0.0f, -32.0f);
  bar->JumpSize(1316.0f, bar->finalHeight > 0.0f ? bar->finalHeight : 96.0f);
  bar->slideKind = 4;
  bar->priority = 20;
  Menu9AppendChild(root, bar);
  bar->OpenTree(true, true, false, 0);
  return bar;
}

void CampScreenOpened(CMenu9CampMainNull* root, int32_t subTitle) {
  if (root->caption) {
    root->caption->subMode = subTitle;
    root->caption->custom = 0;
  }
  if (CMenu9BaseNode* window = root->systemPage.systemWindow) window->SetPos(32.0f, 100.0f, false, 1, false, 6.0f);
}

void CampScreenClosed(CMenu9CampMainNull* root) {
  root->SetHelp(11, 0);
  CampScreenOpened(root, -1);
  if (CMenu9BaseNode* window = root->systemPage.systemWindow) window->SetPos(96.0f, 100.0f, false, 1, false, 6.0f);
  CampPlaySe(1007);
}

CMenu9CampOptListObj::CMenu9CampOptListObj() {
  classId = kCampClassOptList;
  SetName("CampOptListObj");
  CampSetUpPagedList(this, &sheets, 64.0f);
}

CMenu9CampOptListObj::~CMenu9CampOptListObj() {
  sheets.Release();
  FreePages();
  Settings& s = GetSettings();
  s.language = CampOptionByte(kOptByteTextLanguage);
  SaveSettings(s);
}

void CMenu9CampOptListObj::FreePages() {
  for (OptionPage& p : pages) p.Free();
  pageCount = 0;
}

OptionRow* CMenu9CampOptListObj::FindRow(int32_t channel) {
  for (int32_t p = 0; p < pageCount; ++p)
    for (int32_t i = 0; i < pages[p].rowCount; ++i)
      if (pages[p].rows[i].channel == channel) return &pages[p].rows[i];
  return nullptr;
}

OptionPage* CMenu9CampOptListObj::CurrentPage() {
  return currentPage >= 0 && currentPage < pageCount ? &pages[currentPage] : nullptr;
}

OptionRow* CMenu9CampOptListObj::CurrentRow() {
  OptionPage* page = CurrentPage();
  return page && cursor >= 0 && cursor < page->rowCount ? &page->rows[cursor] : nullptr;
}

void CMenu9CampOptListObj::SetPage(int32_t page) {
  currentPage = page >= 0 && page < pageCount ? page : 0;
  rowCount = pageCount > 0 ? pages[currentPage].rowCount : 0;
  SetCursorRow(0);
  if (currentPage == 4) {
    SyncPendingResolution();
    CampSetOptionByte(kOptBytePendingScreenMode, GetSettings().screenMode);
  }
}

void CMenu9CampOptListObj::SetCursorRow(int32_t row) { CampPlaceListCursor(this, row); }

bool CMenu9CampOptListObj::IsRowDisabled(int32_t row) {
  const OptionPage* page = CurrentPage();
  if (!page || row < 0 || row >= page->rowCount) return false;
  return page->rows[row].kind == kOptionHeader || !page->rows[row].enabled;
}

int32_t CMenu9CampOptListObj::RowGroup(int32_t row) {
  const OptionPage* page = CurrentPage();
  return page && row >= 0 && row < page->rowCount ? page->rows[row].section : 0;
}

void CMenu9CampOptListObj::DrawRow(const Menu9RowParams& p) {
  const OptionPage* page = CurrentPage();
  if (!page || p.row < 0 || p.row >= page->rowCount) return;
  const OptionRow& r = page->rows[p.row];
  float colour[4] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3] * p.visibility};
  if (colour[3] <= 0.0f) return;
  if (r.kind == kOptionHeader) {
    Menu9DrawPlate(p.x, p.y + 8.0f, 576.0f, 48.0f, r.label, colour);
    return;
  }
  if (!r.enabled)
    for (int32_t i = 0; i < 3; ++i) colour[i] *= 0.375f;
  const uint32_t argb = Menu9PackArgb(colour);
  Menu9DrawText(p.x + 128.0f, p.y + (p.height - 36.0f) / 2.0f, 400.0f, r.label, argb, 1.0f, 36.0f, 0, 400.0f, nullptr,
                p.listRect, false, 0);
  const bool current = p.row == cursor;
  if (current) DrawCursorFrameAround(p, -560.0f, -192.0f, -4.0f, -4.0f);
  const float bx = p.x + 560.0f, by = p.y + 4.0f;
  Menu9Vertex frame[216];
  const int32_t nf = Menu9BuildWindow(frame, &sheets.style, bx, by, 400.0f, 56.0f, colour);
  Menu9DrawQuad(sheets.styleTexture, frame, nf, sizeof frame, nullptr, nullptr);
  Menu9Vertex v[6 * 48];
  int32_t n = 0;
  if (current) {
    n += Cell(v + n, p.x + 564.0f, p.y + 16.0f, 32.0f, 32.0f, kLeftArrow, colour);
    n += Cell(v + n, p.x + 924.0f, p.y + 16.0f, 32.0f, 32.0f, kRightArrow, colour);
  }
  const int32_t index = r.GetValueIndex();
  if (r.kind == kOptionChoice) {
    n += Cell(v + n, p.x + 728.0f, p.y + 36.0f, 64.0f, 16.0f, kBar, colour);
    const int32_t count = r.valueCount < 2 ? 2 : r.valueCount;
    for (int32_t i = 0; i < r.valueCount && n + 6 <= 6 * 48; ++i)
      n += Cell(v + n, p.x + 720.0f + static_cast<float>(i) * 64.0f / static_cast<float>(count - 1), p.y + 36.0f, 16.0f,
                16.0f, i == index ? kBrightDot : kDot, colour);
  } else if (r.kind == kOptionScale) {
    const int32_t count = r.valueCount < 3 ? 2 : r.valueCount;
    const float step = 288.0f / static_cast<float>(count - 1);
    n += Cell(v + n, bx + 56.0f, by + 32.0f, 288.0f, 16.0f, kBar, colour);
    for (int32_t k = 0; k < count && n + 6 <= 6 * 46; ++k)
      n += Cell(v + n, bx + 48.0f + static_cast<float>(k) * step, by + 32.0f, 16.0f, 16.0f, kDot, colour);
    if (index > 0) {
      const float half[4] = {colour[0], colour[1], colour[2], colour[3] * 0.5f};
      n += Cell(v + n, bx + 56.0f, by + 32.0f, static_cast<float>(index) * step, 16.0f, kFill, half);
    }
    n += Cell(v + n, bx + 48.0f + static_cast<float>(index) * step, by + 32.0f, 16.0f, 16.0f, kKnob, colour);
  }
  Menu9DrawQuad(sheets.partsTexture, v, n, sizeof v, nullptr, nullptr);
  const char* text = r.channel == kOptResolution ? PendingModeName(r)
                                                 : (index < r.valueCount ? r.values[index].text : nullptr);
  float tint[4] = {colour[0], colour[1], colour[2], colour[3]};
  if (r.channel == kOptDifficulty) {
    const int32_t value = r.GetValue();
    if (value == 6) tint[0] *= 0.875f, tint[1] *= 0.5f;
    if (value == 5) tint[1] *= 0.5f, tint[2] *= 0.5f;
  }
  if (text) Menu9DrawText(p.x + 592.0f, p.y + 8.0f, 336.0f, text, Menu9PackArgb(tint), 1.0f, 32.0f, 1, 336.0f, nullptr,
                          p.listRect, false, 0);
}

// ---- The root's side --------------------------------------------------------------------------------

void CampBuildOptionsScreen(CMenu9CampMainNull* root) {
  CampSystemState& s = root->systemPage;
  s.optWindow = nullptr;
  s.optList = nullptr;
  CMenu9TabWindowObj1* window = CampMakeTabWindow(root, "CampOptMenuWnd", 192.0f, 864.0f);
  if (!window) return;
  s.optWindow = window;
  auto* list = new (std::nothrow) CMenu9CampOptListObj();
  if (!list) return;
  Menu9AppendChild(window, list);
  for (int32_t p = 0; p < kOptionPages; ++p) OptionPage::Build(&list->pages[p], p);
  list->pageCount = kOptionPages;
  CampFocusListInWindow(window, list, root);
  Menu9SetDrawPriority(window, 1, true, 0);
  for (int32_t p = 0; p < kOptionPages; ++p) window->AddTab(list->pages[p].tabLabel);
  s.optList = list;
  const OptionRow* difficulty = list->FindRow(kOptDifficulty);
  root->flag659AtOpening = CampFlag(659);
  root->difficultyAtOpening = difficulty ? difficulty->GetValue() : 0;
  window->OpenTree(true, true, false, 0);
  list->SetPage(s.optPage);
  window->SetTab(list->currentPage);
  list->SetCursorRow(s.optRow);
  if (CampFlag(592) != 0)
    for (int32_t p = 0; p < list->pageCount; ++p)
      for (int32_t i = 0; i < list->pages[p].rowCount; ++i)
        if (list->pages[p].rows[i].channel == kOptDifficulty) list->pages[p].rows[i].enabled = 0;
  UpdateAutoPromptsRow(list->CurrentPage());
  s.helpBar = CampOpenHelpBar(root);
  CampUpdateOptionHelp(root);
  CampScreenOpened(root, 1);
}

void CampUpdateOptionHelp(CMenu9CampMainNull* root) {
  CampSystemState& s = root->systemPage;
  CMenu9ItemInfoBarObj* bar = s.helpBar;
  OptionRow* row = s.optList ? s.optList->CurrentRow() : nullptr;
  if (!bar) return;
  if (!row || row->valueCount <= 0) {
    bar->description[0] = '\0';
    bar->itemName[0] = '\0';
    return;
  }
  const int32_t i = row->GetValueIndex();
  char text[kMenu9InfoBarTextBytes] = {};
  if (row->channel == kOptResolution) {
    const char* format = LiteralText(kResolutionHelpText);
    if (!format || !*format) format = kResolutionHelpFallback;
    CheckedFormat(text, sizeof text, format, {CurrentModeName(), kApplyButton});
  } else if (i < row->valueCount && row->values[i].help) {
    std::snprintf(text, sizeof text, "%s", row->values[i].help);
  }
  std::memcpy(bar->description, text, sizeof bar->description);
  root->SetHelp(row->channel == kOptDifficulty ? 13 : 12, 0);
}

void CampOptionsClickScaleStep(CMenu9CampMainNull* root, int32_t stepId) {
  CMenu9CampOptListObj* list = root->systemPage.optList;
  OptionPage* page = list ? list->CurrentPage() : nullptr;
  const int32_t g = stepId / 100, step = stepId % 100;
  if (!page || g < 0 || g >= page->rowCount) return;
  OptionRow& row = page->rows[g];
  if (step < 0 || step >= row.valueCount || !row.enabled) return;
  const int32_t target = row.values[step].value;
  if (row.channel == kOptDifficulty && CampFlag(659) == 0) {
    const bool upper = row.GetValue() >= 4;
    if (!upper && target > 3) return CampAsk(root, 785, 1, 3);
    if (upper && target <= 3) return CampAsk(root, 784, 1, 2);
  }
  row.SetValue(target);
  CampUpdateOptionHelp(root);
  CampPlaySe(1001);
}

bool CampOnOptionsMessage(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  CampSystemState& s = root->systemPage;
  CMenu9CampOptListObj* list = s.optList;
  if (!list) return false;
  const bool fromDialog = root->yesNo && sender == root->yesNo;
  OptionRow* row = list->CurrentRow();
  bool cursorSound = false;
  switch (code) {
    case kMenu9MsgCursorMoved:
      CampUpdateOptionHelp(root);
      if (row && row->enabled) {
        if (row->channel != kOptResolution) SyncPendingResolution();
        if (row->channel != kOptScreenMode) CampSetOptionByte(kOptBytePendingScreenMode, GetSettings().screenMode);
      }
      cursorSound = true;
      break;
    case kMenu9MsgDecide:
      if (fromDialog) {
        const int32_t purpose = root->yesNoPurpose;
        CampCloseDialog(root);
        CampPlaySe(999);
        if (payload.values[0] != 0) break;
        if (purpose == 2 || purpose == 3) {
          if (OptionRow* difficulty = list->FindRow(kOptDifficulty)) {
            int32_t i = difficulty->GetValueIndex() + (purpose == 2 ? -1 : 1);
            if (i < 0) i = 0;
            if (i >= difficulty->valueCount) i = difficulty->valueCount - 1;
            difficulty->SetValue(difficulty->values[i].value);
            if (GameContext* c = Menu9Game()) SetFlag(c, 659, 1);
          }
          CampUpdateOptionHelp(root);
        } else if (purpose == 4 || purpose == 5) {
          OptionPage* page = list->CurrentPage();
          if (purpose == 4 && row && row->channel != kOptDifficulty) {
            if (OptionRow* first = list->FindRow(row->channel)) first->SetValue(first->defaultValue);
          } else if (purpose == 5 && page) {
            for (int32_t i = 0; i < page->rowCount; ++i)
              if (page->rows[i].channel != kOptDifficulty) page->rows[i].SetValue(page->rows[i].defaultValue);
          }
          SetVoiceLanguage();
          CampUpdateOptionHelp(root);
        }
      } else if (sender == list && row) {
        Decide(root, row);
      }
      break;
    case kMenu9MsgCancel:
      if (fromDialog) {
        CampCloseDialog(root);
        CampPlaySe(1000);
      } else if (sender == list) {
        CloseScreen(root);
        return false;
      }
      break;
    case 8: {
      static constexpr int32_t kRestore[kOptionPages] = {787, 788, 789, 790, 791, 792, 1422};
      CampAsk(root, kRestore[list->currentPage], 0, 5);
      break;
    }
    case 9:
      if (row && row->enabled && row->kind != kOptionHeader && row->channel != kOptDifficulty) CampAsk(root, 786, 0, 4);
      break;
    case 10:
    case 11:
      if (list->pageCount >= 2) {
        SetVoiceLanguage();
        ChangePage(root, (list->currentPage + (code == 10 ? list->pageCount - 1 : 1)) % list->pageCount);
      }
      break;
    case kMenu9MsgLeft:
    case kMenu9MsgRight:
      if (row && row->enabled && row->kind != kOptionHeader) StepValue(root, row, code == kMenu9MsgLeft ? -1 : 1);
      break;
    case kMenu9MsgPointer:
      PointerRegions(root);
      break;
    default:
      cursorSound = true;
      break;
  }
  RefreshEnables(root);
  return cursorSound;
}
