#include <cstring>
#include <new>

#include "camp/camp_area.h"
#include "camp/camp_root.h"
#include "camp/camp_system.h"
#include "defence/intercept_battle.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/game_time.h"
#include "game/progress_commands.h"
#include "game/save_image.h"
#include "libmisc/literal.h"
#include "menu9/dialogs.h"
#include "menu9/draw_widgets.h"
#include "menu9/info_bar.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/plain_obj.h"
#include "menu9/windows.h"
#include "platform/click_regions.h"

namespace {

constexpr int32_t kSystemClickGroup = 5;
constexpr float kSystemRowHeight = 36.0f;

bool InterceptFighting() {
  GameScene* scene = Menu9Scene();
  const auto* battle = scene ? static_cast<const InterceptBattle*>(scene->interceptBattle) : nullptr;
  return battle && IsInterceptFighting(battle);
}

void MoveSystemCursor(CMenu9CampSystemListObj* list, int32_t row) {
  const int32_t old = list->cursor;
  list->cursor = row;
  list->OnCursorMoved(row, old);
}

void SystemPointerRegions(CMenu9CampMainNull* root) {
  CMenu9CampSystemListObj* list = root->systemPage.systemList;
  if (!list) return;
  ClickRegionRegistry& registry = GetClickRegionRegistry();
  if (registry.enabled) ClickRegionRemoveGroup(kSystemClickGroup);
  CampEachShownRow(list, list->rowTotal, [&](int32_t row, const Menu9RowParams& p) {
    MouseMenuItem item;
    item.x = static_cast<int32_t>(p.x);
    item.y = static_cast<int32_t>(p.y);
    item.w = static_cast<int32_t>(p.width);
    item.h = static_cast<int32_t>(p.height);
    item.enabled = list->IsRowDisabled(row) ? 0 : 1;
    item.callback = [list](const MouseMenuItemID& id, const MouseMenuItem&) { MoveSystemCursor(list, id.id); };
    ClickRegionAdd(kSystemClickGroup, MouseMenuItemID{row, 0}, item);
    item.callback = [root, list](const MouseMenuItemID& id, const MouseMenuItem&) {
      MoveSystemCursor(list, id.id);
      CampOnSystemMessage(root, list, kMenu9MsgDecide, Menu9Payload{{id.id, 0}});
    };
    ClickRegionAdd(kSystemClickGroup, MouseMenuItemID{row, 1}, item);
  });
  ClickRegionActivate(kSystemClickGroup, true);
  if (registry.enabled) ClickRegionUpdate(kClickGroupAll);
}

// ---- Page 8's entries of the page table ------------------------------------------------------------

void BuildHook(CMenu9CampMainNull* root, bool openNow, const Menu9CampOpenRequest&) {
  CampBuildSystemPage(root, openNow);
  CampRefreshSystemRows(root);
  root->SetHelp(11, 0);
}

void LeaveHook(CMenu9CampMainNull* root) {
  CampSystemState& s = root->systemPage;
  const int32_t cursor = s.systemList ? s.systemList->cursor : -1;
  root->memory[kCampSystemRow] =
      s.systemList && cursor >= 0 && cursor < s.systemList->rowTotal ? s.systemList->rows[cursor].id : -1;
  if (s.systemWindow) s.systemWindow->CloseTree(kMenu9CloseDelete, true, false, 0);
  s.systemWindow = nullptr;
  s.systemList = nullptr;
}

bool MessageHook(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  CampSystemState& s = root->systemPage;
  switch (sender->classId) {
    case kCampClassOptList:
      return CampOnOptionsMessage(root, sender, code, payload);
    case kCampClassKeyList:
    case kCampClassKeyChooser:
      return CampOnKeyConfigMessage(root, sender, code, payload);
    case kCampClassSystemList:
      return CampOnSystemMessage(root, sender, code, payload);
    case kMenu9ClassYesNo:
      if (sender != root->yesNo) return false;
      if (s.optList) return CampOnOptionsMessage(root, sender, code, payload);
      if (s.keyList) return CampOnKeyConfigMessage(root, sender, code, payload);
      return CampOnSystemMessage(root, sender, code, payload);
    default:
      return true;
  }
}

void UpdateHook(CMenu9CampMainNull* root, float dt) {
  CampRefreshSystemRows(root);
  CampStepSaveSequence(root, dt);
}

bool QuickSaveHook(CMenu9CampMainNull* root) { return CampStartSaveSequence(root, 1); }

bool RealStartSave() {
  GameContext* c = Menu9Game();
  GameScene* scene = Menu9Scene();
  if (!c || !scene) return false;
  SaveImageWrite(scene, 0);
  if (c->savePending) WriteSaveSlotInfo(c, c->savePending, 0, 255);
  return true;
}

bool RealStartLoad() {
  GameContext* c = Menu9Game();
  if (!c) return false;
  RequestSaveLoad(c, 0);
  return true;
}

}  // namespace

void CampCloseDialog(CMenu9CampMainNull* root) {
  if (root->yesNo) root->yesNo->CloseTree(kMenu9CloseDelete, true, false, 0);
  root->yesNo = nullptr;
}

void CampAsk(CMenu9CampMainNull* root, int32_t text, int32_t defaultRow, int32_t purpose) {
  if (root->AskYesNo(LiteralText(text), defaultRow, purpose)) CampPlaySe(1872);
}

void CampSystemState::ForgetNodes() {
  systemWindow = nullptr;
  systemList = nullptr;
  optWindow = nullptr;
  optList = nullptr;
  keyWindow = nullptr;
  keyList = nullptr;
  chooserWindow = nullptr;
  chooser = nullptr;
  helpBar = nullptr;
  saveFocus = nullptr;
  fade = nullptr;
}

CampSaveServices& GetCampSaveServices() { return GetCampArea().saveServices; }

void CampInstallSystemPage() {
  CampPageHooks& page = GetCampArea().system;
  page.build = BuildHook;
  page.leave = LeaveHook;
  page.message = MessageHook;
  page.update = UpdateHook;
  page.quickSave = QuickSaveHook;
  CampSaveServices& save = GetCampSaveServices();
  if (!save.startSave) save.startSave = RealStartSave;
  if (!save.startLoad) save.startLoad = RealStartLoad;
  if (!save.saveSystemData) save.saveSystemData = [] { SaveContextSystemData(Menu9Game()); };
}

// ---- The list --------------------------------------------------------------------------------------

CMenu9CampSystemListObj::CMenu9CampSystemListObj() {
  classId = kCampClassSystemList;
  SetName("CampSystemListObj");
  JumpSize(384.0f, 128.0f);
  frameStyle = 9;
  arrowKind = 8;
  const bool fromTitle = CampFlag(770) != 0;
  struct Candidate {
    int32_t id, text, group;
    bool header, listed;
  };
  const Candidate all[] = {
      {0, 762, 0, true, !fromTitle},  {1, 763, 0, false, !fromTitle}, {2, 764, 0, false, !fromTitle},
      {4, 766, 1, true, true},        {5, 767, 1, false, true},       {6, 768, 1, false, true},
      {7, 769, 2, true, true},        {8, 1238, 2, false, InterceptFighting()},
      {9, 1239, 2, false, CampFlag(556) != 0},
      {10, 770, 2, false, true},
  };
  for (const Candidate& c : all) {
    if (!c.listed || rowTotal >= kCampSystemRows) continue;
    rows[rowTotal++] = SystemRow{c.id, LiteralText(c.text), c.group, static_cast<uint8_t>(c.header ? 1 : 0), 1};
  }
}

bool CMenu9CampSystemListObj::Open() {
  if (!CMenu9RowListBaseObj::Open()) return false;
  TweenStep(0.0f);
  Layout();
  nextAction = 11;
  previousAction = 10;
  pageForwardAction = 9;
  pageBackAction = 8;
  groupJump = 1;
  rowWidth = finalWidth - margins[0] - margins[2];
  rowHeight = kSystemRowHeight;
  rowCount = rowTotal;
  scrollDuration = 3.0f;
  drawRows = 1;
  pagingEnabled = 1;
  SnapToEnabledRow(false);
  return true;
}

bool CMenu9CampSystemListObj::IsRowDisabled(int32_t row) {
  if (row < 0 || row >= rowTotal) return false;
  return rows[row].header || !rows[row].enabled;
}

int32_t CMenu9CampSystemListObj::RowGroup(int32_t row) { return row >= 0 && row < rowTotal ? rows[row].group : -1; }

int32_t CMenu9CampSystemListObj::RowOfId(int32_t id) const {
  for (int32_t i = 0; i < rowTotal; ++i)
    if (rows[i].id == id) return i;
  return -1;
}

void CMenu9CampSystemListObj::DrawRow(const Menu9RowParams& p) {
  if (p.row < 0 || p.row >= rowTotal || p.colour[3] * p.visibility <= 0.0f) return;
  const SystemRow& r = rows[p.row];
  if (p.row == cursor) DrawCursorFrameAround(p, 12.0f, 12.0f, 0.0f, 0.0f);
  float colour[4] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3] * p.visibility};
  if (r.header) {
    Menu9DrawPlate(p.x, p.y, p.width, p.height, r.text, colour);
    return;
  }
  if (!r.enabled)
    for (int32_t i = 0; i < 3; ++i) colour[i] *= 0.375f;
  DrawRowText(p, r.text, Menu9PackArgb(colour), 36.0f, 0, p.width, false);
}

// ---- The root's side --------------------------------------------------------------------------------

CMenu9BaseNode* CampBuildSystemPage(CMenu9CampMainNull* root, bool openNow) {
  CampSystemState& s = root->systemPage;
  root->KillAllNamed("CampSysMenuWnd");
  s.systemWindow = nullptr;
  s.systemList = nullptr;
  auto* window = new (std::nothrow) CMenu9WindowObj1(2);
  if (!window) return nullptr;
  Menu9AppendChild(root, window);
  window->SetName("CampSysMenuWnd");
  window->anchorX = 6;
  window->anchorY = 7;
  window->JumpPos(96.0f, 100.0f);
  window->slideKind = 2;
  window->zoomKind = 0;
  window->fadeMode = 1;
  s.systemWindow = window;
  if (auto* list = new (std::nothrow) CMenu9CampSystemListObj()) {
    Menu9AppendChild(window, list);
    window->margins[0] = 32.0f;
    window->margins[1] = 32.0f;
    window->margins[2] = 48.0f;
    window->margins[3] = 32.0f;
    window->JumpSize(412.0f, static_cast<float>(list->rowTotal) * kSystemRowHeight + 64.0f);
    CampFocusListInWindow(window, list, root);
    s.systemList = list;
  }
  Menu9SetDrawPriority(window, 0, true, 0);
  if (openNow) {
    window->OpenTree(true, true, false, 0);
    if (CMenu9CampSystemListObj* list = s.systemList) {
      const int32_t row = list->RowOfId(root->memory[kCampSystemRow]);
      if (row >= 0) {
        list->cursor = row;
        list->SnapToEnabledRow(false);
      }
    }
  }
  return window;
}

void CampRefreshSystemRows(CMenu9CampMainNull* root) {
  CMenu9CampSystemListObj* list = root->systemPage.systemList;
  if (!list) return;
  const bool free = CampFlag(673) == 0;
  auto set = [list](int32_t id, bool on) {
    const int32_t row = list->RowOfId(id);
    if (row >= 0) list->rows[row].enabled = on ? 1 : 0;
  };
  set(1, CampSaveAllowed(true));
  set(2, CampLoadAllowed());
  set(5, free);
  set(6, free);
  set(10, free);
}

bool CampOnSystemMessage(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  CampSystemState& s = root->systemPage;
  CMenu9CampSystemListObj* list = s.systemList;
  const bool fromList = list && sender == list;
  switch (code) {
    case kMenu9MsgDecide: {
      if (fromList) {
        const int32_t at = payload.values[0];
        const int32_t id = at >= 0 && at < list->rowTotal ? list->rows[at].id : -1;
        const int32_t row = list->RowOfId(id);
        bool accepted = false;
        if (row >= 0 && !list->IsRowDisabled(row)) {
          switch (id) {
            case 1: accepted = CampSaveAllowed(true) && CampStartSaveSequence(root, 1); break;
            case 2: accepted = CampLoadAllowed() && CampStartSaveSequence(root, 2); break;
            case 5:
              CampBuildKeyConfigScreen(root);
              accepted = s.keyList != nullptr;
              break;
            case 6:
              CampBuildOptionsScreen(root);
              accepted = s.optList != nullptr;
              break;
            case 8: root->AskYesNo(LiteralText(782), 1, 0); accepted = true; break;
            case 9: root->AskYesNo(LiteralText(780), 1, 0); accepted = true; break;
            case 10:
              if (CampFlag(770) != 0) CampReturnToTitle(root);
              else root->AskYesNo(LiteralText(779), 1, 0);
              accepted = true;
              break;
            default: break;
          }
        }
        CampPlaySe(accepted ? 999 : 1005);
        return false;
      }
      if (!root->yesNo || sender != root->yesNo) return false;
      if (payload.values[0] == 0) {
        root->yesNo->slideDuration = 3.0f;
        int32_t id = 10;
        if (list) id = list->cursor >= 0 && list->cursor < list->rowTotal ? list->rows[list->cursor].id : -1;
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (id == 10) {
          CampReturnToTitle(root);
        } else if (id == 8 || id == 9) {
          if (id == 8) root->leaveBattle = 1;
          else root->returnToMemories = 1;
          CampFadeScreen(root, black);
          root->EndMenu(kCampLeaveBattle);
        }
      }
      CampCloseDialog(root);
      CampPlaySe(999);
      return false;
    }
    case kMenu9MsgCancel:
      if (CampFlag(770) != 0) {
        CampReturnToTitle(root);
        CampPlaySe(1007);
      } else if (fromList) {
        CampPlaySe(root->SwitchPage(0, true, nullptr) ? 1007 : 1000);
      } else if (root->yesNo && sender == root->yesNo) {
        CampCloseDialog(root);
        CampPlaySe(1000);
      }
      return false;
    case kMenu9MsgPointer:
      if (fromList) SystemPointerRegions(root);
      return false;
    default:
      return true;
  }
}

void CampFadeScreen(CMenu9CampMainNull* root, const float colour[4]) {
  CampSystemState& s = root->systemPage;
  if (s.fade) {
    s.fade->SetColor(colour, false, 1, false, 3.0f);
    return;
  }
  auto* fade = new (std::nothrow) CMenu9PlainObj();
  if (!fade) return;
  Menu9AppendChild(root, fade);
  s.fade = fade;
  fade->SetName("CampSysFade");
  fade->priority = 2000;
  fade->JumpPos(0.0f, 0.0f);
  fade->JumpSize(1920.0f, 1080.0f);
  fade->anchorX = 4;
  fade->anchorY = 5;
  const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  fade->SetColor(clear, true, 1, false, 0.0f);
  fade->SetColor(colour, false, 1, false, 3.0f);
  fade->UsePlainWhite();
  fade->slideKind = fade->zoomKind = fade->fadeMode = 0;
  fade->slideDuration = 30.0f;
  fade->OpenTree(true, true, false, 0);
}

void CampReturnToTitle(CMenu9CampMainNull* root) {
  root->returnToTitle = 1;
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  CampFadeScreen(root, black);
  root->EndMenu(kCampToTitle);
}

bool CampStartSaveSequence(CMenu9CampMainNull* root, int32_t kind) {
  CampSystemState& s = root->systemPage;
  if (s.saveStep != 0) return false;
  s.saveFocus = root->AddFocusDummy("CampDummySaveKeyFocus");
  s.saveKind = kind;
  s.saveStep = 1;
  return true;
}

void CampStepSaveSequence(CMenu9CampMainNull* root, float dt) {
  CampSystemState& s = root->systemPage;
  switch (s.saveStep) {
    case 1:
      if (Menu9Scene() && CampFlag(593) != 0) {
        root->ShowMessage(LiteralText(777));
        s.saveStep = 6;
        s.saveTimer = 0.0f;
        return;
      }
      if (!s.saveFocus) s.saveFocus = root->AddFocusDummy("CampDummySaveKeyFocus");
      if (s.saveKind == 1 && CampFlag(653) != 0) {
        root->ShowMessage(LiteralText(778));
        if (root->messagePopup) {
          CampPlaySe(1872);
          s.saveStep = 2;
          return;
        }
      }
      s.saveStep = 3;
      CampStepSaveSequence(root, dt);
      return;
    case 2:
      if (root->messagePopup) return;
      s.saveStep = 3;
      CampStepSaveSequence(root, dt);
      return;
    case 3: {
      const float half[4] = {0.0f, 0.0f, 0.0f, 0.5f};
      CampFadeScreen(root, half);
      s.saveTimer = 3.0f;
      s.saveStep = 4;
      return;
    }
    case 4: {
      s.saveTimer -= dt;
      if (s.saveTimer > 0.0f) return;
      CampSaveServices& save = GetCampSaveServices();
      if (s.saveKind == 1) {
        root->CommitMemory();
        if (save.startSave) save.startSave();
      } else if (save.startLoad) {
        save.startLoad();
      }
      s.saveStep = 5;
      return;
    }
    case 5: {
      if (CampFlag(503) != 0) return;
      if (s.saveKind == 2 && CampFlag(505) != 0) {
        if (root->state == kMenu9Idle || root->state == kMenu9Closing) return;
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        CampFadeScreen(root, black);
        if (s.fade) {
          s.fade->slideKind = s.fade->zoomKind = s.fade->fadeMode = 0;
          s.fade->slideDuration = 30.0f;
        }
        root->EndMenu(kCampLoaded);
        return;
      }
      if (s.fade) {
        const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        s.fade->SetColor(clear, false, 1, false, 3.0f);
        s.fade->CloseTree(kMenu9CloseDelete, true, false, 0);
      }
      s.fade = nullptr;
      s.saveTimer = 3.0f;
      s.saveStep = 6;
      return;
    }
    case 6:
      s.saveTimer -= dt;
      if (s.saveTimer > 0.0f) return;
      s.saveStep = 0;
      s.saveKind = 0;
      if (s.saveFocus) {
        Menu9PopInputFocus(s.saveFocus);
        s.saveFocus->KillTree(true, 0);
      }
      s.saveFocus = nullptr;
      return;
    default:
      return;
  }
}
