#include "menus/side_menus.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "camp/camp_panels.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "menu9/dialogs.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_flags.h"
#include "menu9/plain_obj.h"
#include "menu9/row_list.h"
#include "menu9/sprites.h"
#include "menu9/widget_slots.h"
#include "menu9/windows.h"
#include "menus/menus_area.h"
#include "platform/click_regions.h"
#include "sound/sound.h"
#include "table/scene_voice.h"

void SideMenuSe(int32_t number) { PlaySE3D(number, 100); }

void SideMenuVoice(int32_t key) {
  if (auto voice = GetMenusArea().sideMenuVoice) voice(key);
}

void SideMenuPlayVoice(int32_t key) {
  GameContext* c = Menu9Game();
  if (!c) return;
  const int32_t speaker = 129;
  PlaySceneVoice(c->sceneVoices.get(), nullptr, &speaker, key, 0, -1, 360, 0);
}

int32_t SideMenuFlag(int32_t n) {
  GameContext* c = Menu9Game();
  return c ? GetFlag(c, n) : 0;
}

CMenu9CampBgObj* SideMenuBuildBackground(CMenu9BaseNode* root) {
  auto* bg = new (std::nothrow) CMenu9CampBgObj();
  if (!bg) return nullptr;
  bg->blurLevel = 5.0f;
  bg->Capture();
  bg->slideDuration = root->slideDuration + 30.0f;
  const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  bg->SetColor(grey, true, 1, false, 0.0f);
  bg->priority = -3000;
  Menu9AppendChild(root, bg);
  return bg;
}

void SideMenuBuildBands(CMenu9BaseNode* root, const char* name, CMenu9PlainObj* out[2]) {
  for (int32_t k = 0; k < 2; ++k) {
    out[k] = nullptr;
    auto* band = new (std::nothrow) CMenu9PlainObj();
    if (!band) continue;
    Menu9BarLayout layout;
    Menu9SpriteSetupBar(&band->sprite, k, &layout);
    band->JumpSize(layout.width, layout.height);
    band->anchorX = layout.anchorX;
    band->anchorY = layout.anchorY;
    band->JumpPos(layout.x, layout.y);
    band->slideKind = layout.slideKind;
    band->zoomKind = layout.zoomKind;
    band->fadeMode = layout.fadeMode;
    band->SetName(name);
    band->priority = 2000;
    Menu9AppendChild(root, band);
    out[k] = band;
  }
}

CMenu9CampMainCaptionObj* SideMenuBuildCaption(CMenu9BaseNode* root, const char* text, int32_t priority) {
  auto* caption = new (std::nothrow) CMenu9CampMainCaptionObj();
  if (!caption) return nullptr;
  Menu9AppendChild(root, caption);
  caption->slideKind = 2;
  caption->fadeMode = 1;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  std::memcpy(caption->plateColour, grey, sizeof grey);
  caption->priority = priority;
  caption->custom = 1;
  Menu9CopyText(caption->customText, sizeof caption->customText, text);
  return caption;
}

void SideMenuRowRegions(int32_t group, CMenu9RowListBaseObj* list, int32_t idBase, int32_t dispatchGroup,
                        const std::function<void(int32_t, bool)>& act) {
  ClickRegionRemoveGroup(group);
  if (list) {
    int32_t last = 0, first = 0;
    list->VisibleRange(&last, &first);
    for (int32_t i = first < 0 ? 0 : first; i <= last && i < list->rowCount; ++i) {
      Menu9RowParams r{};
      list->GetRowParamsPlain(&r, i);
      if (!(r.height > 0.0f)) continue;
      MouseMenuItem item;
      item.x = static_cast<int32_t>(r.x);
      item.y = static_cast<int32_t>(r.y);
      item.w = static_cast<int32_t>(r.width);
      item.h = static_cast<int32_t>(r.height);
      item.callback = [act, i](const MouseMenuItemID& id, const MouseMenuItem&) { act(i, id.kind == 1); };
      ClickRegionAdd(group, MouseMenuItemID{idBase + i, 0}, item);
      ClickRegionAdd(group, MouseMenuItemID{idBase + i, 1}, item);
    }
  }
  ClickRegionActivate(group, true);
  ClickRegionUpdate(dispatchGroup);
}

void SideMenuSetGrey(CMenu9BaseNode* node, float level, float alpha, float duration) {
  if (!node) return;
  const float c[4] = {level, level, level, alpha};
  node->SetColor(c, duration < kMenu9JumpTime, 1, false, duration);
}

CMenu9WindowObj1* SideMenuAppendWindow(CMenu9BaseNode* root, int32_t style, const char* name, float x,
                                       int32_t slideKind) {
  auto* window = new (std::nothrow) CMenu9WindowObj1(style);
  if (!window) return nullptr;
  window->SetName(name);
  window->JumpPos(x, 110.0f);
  window->anchorX = 10;
  window->anchorY = 11;
  window->slideKind = slideKind;
  window->fadeMode = 1;
  window->priority = 0;
  Menu9AppendChild(root, window);
  return window;
}

CMenu9YesNoNull* SideMenuOpenQuestion(CMenu9BaseNode* root, const char* text, const char* line1, const char* line2,
                                      float y, const float dim[4], int32_t priority) {
  root->KillAllOfClass(kMenu9ClassYesNo);
  auto* dialog = new (std::nothrow) CMenu9YesNoNull();
  if (!dialog) return nullptr;
  Menu9AppendChild(root, dialog);
  Menu9DialogSetQuestion(dialog, text ? text : "");
  Menu9DialogSetText1(dialog, line1);
  Menu9DialogSetText2(dialog, line2);
  dialog->takesFocus = 1;
  dialog->closesItself = 0;
  dialog->listener = root;
  dialog->JumpPos(dialog->x, y);
  std::memcpy(dialog->backdropColour, dim, sizeof dialog->backdropColour);
  dialog->OpenTree(true, true, false, 0);
  dialog->slideKind = 0;
  dialog->fadeMode = 1;
  Menu9SetDrawPriority(dialog, priority, true, 0);
  return dialog;
}

CMenu9SideMenuListObj::CMenu9SideMenuListObj() {
  rowWidth = 464.0f;
  rowHeight = 40.0f;
  scrollDuration = 3.0f;
  arrowKind = 8;
  scrollBarKind = 10;
  scrollBarOffsetX = -56.0f;
  frameStyle = 9;
  groupJump = 1;
}

bool CMenu9SideMenuListObj::IsRowDisabled(int32_t) { return false; }
int32_t CMenu9SideMenuListObj::RowGroup(int32_t) { return 0; }

void CMenu9SideMenuRootNull::OpenFrame(const char* bandName) {
  SetTimer(0.0f);
  PlaceFullScreen(6.0f);
  if (firstInLayer2) background = SideMenuBuildBackground(this);
  CMenu9PlainObj* made[2] = {};
  SideMenuBuildBands(this, bandName, made);
  bands[0] = made[0];
  bands[1] = made[1];
}

CMenu9WindowObj1* CMenu9SideMenuRootNull::BuildListWindow(const char* windowName, CMenu9RowListBaseObj* list,
                                                          bool openNow, int32_t keptRow) {
  KillAllNamed(windowName);
  listWindow = nullptr;
  if (!list) return nullptr;
  CMenu9WindowObj1* window = SideMenuAppendWindow(this, 12, windowName, 1024.0f, 1);
  if (!window) {
    delete list;
    return nullptr;
  }
  listWindow = window;
  list->priority = 0;
  Menu9AppendChild(window, list);
  list->TweenStep(0.0f);
  list->Layout();
  window->CopyLayout(list);
  if (keptRow >= 0) {
    list->cursor = std::min(keptRow, std::max(list->rowCount - 1, 0));
    list->SnapToEnabledRow(false);
  }
  Menu9PushInputFocus(list, false);
  window->focusOwner = list;
  list->listener = this;
  if (openNow) window->OpenTree(true, true, false, 0);
  return window;
}

bool CMenu9SideMenuRootNull::BeginClose(int32_t depth, int32_t mode, bool* deleting) {
  *deleting = false;
  ClickRegionDeactivateAll(true);
  if (state == kMenu9Idle || state == kMenu9Closing) return false;
  if (!CMenu9ScreenRootNullBase::Close(depth, mode)) return false;
  SetTimer(0.0f);
  *deleting = mode == kMenu9CloseDelete;
  return true;
}

void CMenu9SideMenuRootNull::ForgetFrame() {
  background = nullptr;
  bands[0] = nullptr;
  bands[1] = nullptr;
  caption = nullptr;
  listWindow = nullptr;
}
