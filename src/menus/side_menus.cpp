#include "menus/side_menus.h"

#include <cstring>
#include <new>

#include "camp/camp_panels.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "menu9/menu_flags.h"
#include "menu9/plain_obj.h"
#include "menu9/row_list.h"
#include "menu9/sprites.h"
#include "menu9/widget_slots.h"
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
