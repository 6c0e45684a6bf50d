// Page 2 of the camp menu: a member's four skill shortcuts, then every skill of that member to
// put on the chosen shortcut, with the member's picture and the skill's description. Skills the
// player has looked at lose their "new" mark, and so do the member tabs with none left.
#include "camp/camp_skills_page.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "camp/camp_pages.h"
#include "camp/camp_root.h"
#include "game/game_scene.h"
#include "game/scene_start.h"
#include "menu9/async_textures.h"
#include "menu9/draw_prims.h"
#include "menu9/info_bar.h"
#include "menu9/list_roots.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/windows.h"
#include "party/member_face.h"
#include "platform/click_regions.h"

namespace {

constexpr int32_t kSkillsAssignGroup = 8;
constexpr int32_t kSkillsChoiceGroup = 9;

// A slot the player has not looked at yet.
bool SkillSlotNew(const MemberSkillSlot& s) {
  return s.shortcutWord != -1 && s.rank > 0.0f && (s.flag2 & ~2u) == 0;
}

int32_t SkillsShownMember(const CMenu9SkillListObj* list) {
  return list && list->skills ? list->skills->member : -1;
}

void SkillsPlace(CMenu9BaseNode* node, float x, float y, int32_t slide) {
  node->anchorX = 8;
  node->anchorY = 7;
  node->JumpPos(x, y);
  node->slideKind = slide;
  node->fadeMode = 1;
}

void SkillsUnuse(char* name) {
  if (name[0]) Menu9UnuseAsyncTexture(&GetMenu9Area().asyncTextures, name);
  name[0] = '\0';
}

}  // namespace

// ---- The member picture ----------------------------------------------------------------------------

CMenu9CampSkillCharBustObj::CMenu9CampSkillCharBustObj() {
  classId = kCampClassSkillBust;
  SetName("CampSkillCharBustObj");
  Menu9TweenSet(&fade, 0.0f, 1, false, 0.0f);
}

CMenu9CampSkillCharBustObj::~CMenu9CampSkillCharBustObj() {
  SkillsUnuse(pictureName);
  member = -1;
}

void CMenu9CampSkillCharBustObj::SetMember(int32_t m) {
  if (m == member) return;
  SkillsUnuse(pictureName);
  texture = -1;
  member = m;
  shownMember = m >= 0 && Menu9IsMemberJoined(m) ? Menu9AltMemberType(m) : m;
  const char* name = shownMember >= 0 ? GetMemberFaceName(shownMember, 7) : nullptr;
  if (name && *name) {
    std::snprintf(pictureName, sizeof pictureName, "%s", name);
    Menu9RequestAsyncTexture(&GetMenu9Area().asyncTextures, pictureName, false);
  }
}

void CMenu9CampSkillCharBustObj::OnUpdate(float dt) {
  Menu9AsyncTextureTable& table = GetMenu9Area().asyncTextures;
  Menu9AsyncTexture* entry = pictureName[0] ? Menu9FindAsyncTexture(&table, pictureName) : nullptr;
  if (entry && entry->state == kMenu9AsyncReady && entry->slot >= 0) {
    Menu9TouchAsyncTexture(&table, entry);
    texture = entry->slot;
    if (fade.to == 0.0f) Menu9TweenSet(&fade, 1.0f, 1, false, 6.0f);
  } else {
    texture = -1;
    Menu9TweenSet(&fade, 0.0f, 1, false, 0.0f);
  }
  Menu9TweenStep(&fade, dt);
}

void CMenu9CampSkillCharBustObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * fade.current * factor;
  if (texture < 0 || !(alpha > 0.0f)) return;
  const float c[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  Menu9Vertex v[18];
  int32_t n = Menu9BuildQuad(v, absX, absY, absX + finalWidth, absY + finalHeight, 0.0f, 0.0f, 0.0f, 0.09375f, 1.0f,
                             1.0f, c);
  const int32_t variant = Menu9MemberVariant(member);
  const float x = absX, y = absY;
  if (variant == 0 || variant == 1) {
    const float px = variant == 0 ? x + 96.0f : x + 192.0f, py = variant == 0 ? y + 688.0f : y + 736.0f;
    n += Menu9BuildQuad(v + n, px, py, px + 512.0f, py + 96.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.09375f, c);
  }
  if (variant == 0 || variant == 2)
    n += Menu9BuildQuad(v + n, x + 176.0f, y + 736.0f, x + 688.0f, y + 832.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.09375f,
                        c);
  Menu9DrawQuad(texture, v, n, sizeof v, nullptr, finalAdd);
}

// ---- The page ------------------------------------------------------------------------------------------

void CMenu9CampMainNull::EnterSkillsPage(bool openNow) {
  Menu9BuildSkillData(&skillSet);
  OpenSkillAssignList(openNow);
  OpenSkillBust(openNow);
  CampNewInfoBar(this, &skillInfo, 8, openNow);
  RefreshSkillInfo();
}

void CMenu9CampMainNull::LeaveSkillsPage() {
  CloseSkillAssignList();
  CloseSkillChoiceLists();
  for (CMenu9BaseNode** n : {&skillBust, &skillInfo}) {
    if (*n) (*n)->CloseTree(kMenu9CloseDelete, true, false, 0);
    *n = nullptr;
  }
}

void CMenu9CampMainNull::OpenSkillAssignList(bool open) {
  CMenu9TabWindowObj1* window = nullptr;
  CMenu9SkillListObj* list = nullptr;
  if (!Menu9OpenSkillAssignList(&skillSet, &window, &list, memory[kCampSkills1], memory[kCampSkills1 + 1])) return;
  Menu9AppendChild(this, window);
  SkillsPlace(window, -64.0f, 100.0f, 1);
  window->focusOwner = list;
  skillAssignTabs = window;
  skillAssignList = list;
  RefreshSkillTabMarks(-1);
  SetHelp(3, 0);
  if (open) window->OpenTree(true, true, false, 0);
  Menu9PushInputFocus(list, false);
  list->listener = this;
}

void CMenu9CampMainNull::CloseSkillAssignList() {
  CMenu9SkillListObj* list = skillAssignList;
  if (!list) return;
  Menu9PopInputFocus(list);
  memory[kCampSkills1] = SkillsShownMember(list);
  memory[kCampSkills1 + 1] = list->cursor;
  const Menu9SkillEntry* e = list->EntryForRow(list->cursor);
  memory[kCampSkills1 + 2] = e ? e->slot : -2;
  list->listener = nullptr;
  if (skillAssignTabs) skillAssignTabs->CloseTree(kMenu9CloseDelete, true, false, 0);
  skillAssignTabs = nullptr;
  skillAssignList = nullptr;
}

void CMenu9CampMainNull::OpenSkillChoiceLists() {
  const int32_t member = memory[kCampSkills1], row = memory[kCampSkills1 + 1], slot = memory[kCampSkills1 + 2];
  CMenu9TabWindowObj1* window = nullptr;
  CMenu9SkillListObj* list = nullptr;
  if (Menu9OpenSkillListAll(&skillSet, &window, &list, member, slot)) {
    Menu9AppendChild(this, window);
    SkillsPlace(window, -64.0f, 190.0f, 1);
    window->focusOwner = list;
    skillAllTabs = window;
    skillAllList = list;
    SetHelp(4, 0);
    window->OpenTree(true, true, false, 0);
    Menu9PushInputFocus(list, false);
    list->listener = this;
  }
  CMenu9SkillListObj* single = nullptr;
  if (Menu9OpenSkillSingle(&skillSet, &single, member, slot, row)) {
    Menu9AppendChild(this, single);
    SkillsPlace(single, -132.0f, 46.0f, 4);
    single->OpenTree(true, true, false, 0);
    skillSingle = single;
  }
}

void CMenu9CampMainNull::CloseSkillChoiceLists() {
  if (skillAllList) {
    Menu9PopInputFocus(skillAllList);
    skillAllList->listener = nullptr;
  }
  if (skillAllTabs) skillAllTabs->CloseTree(kMenu9CloseDelete, true, false, 0);
  if (skillSingle) skillSingle->CloseTree(kMenu9CloseDelete, true, false, 0);
  skillAllTabs = nullptr;
  skillAllList = nullptr;
  skillSingle = nullptr;
}

void CMenu9CampMainNull::RefreshSkillInfo() {
  auto* bar = static_cast<CMenu9ItemInfoBarObj*>(skillInfo);
  if (!bar) return;
  CMenu9BaseNode* owner = CampInputOwner();
  const Menu9SkillEntry* e = nullptr;
  if (owner && owner->classId == kMenu9ClassSkillList) {
    auto* list = static_cast<CMenu9SkillListObj*>(owner);
    e = list->EntryForRow(list->cursor);
  }
  if (e) {
    std::snprintf(bar->description, sizeof bar->description, "%s", e->description ? e->description : "");
    return;
  }
  bar->itemName[0] = '\0';
  bar->description[0] = '\0';
}

void CMenu9CampMainNull::MarkSkillSeen(CMenu9SkillListObj* list, int32_t row) {
  GameScene* scene = Menu9Scene();
  const Menu9SkillEntry* e = list && scene ? list->EntryForRow(row) : nullptr;
  if (!e || e->member < 0 || e->member > 19 || e->slot < 0 || e->slot > 19) return;
  scene->save.members[e->member].skillSlots[e->slot].flag2 = 1;
  const int32_t pair = e->member <= 5 ? e->member + 10 : (e->member >= 10 && e->member <= 15 ? e->member - 10 : -1);
  if (pair >= 0) scene->save.members[pair].skillSlots[e->slot].flag2 = 1;
}

void CMenu9CampMainNull::RefreshSkillTabMarks(int32_t member) {
  GameScene* scene = Menu9Scene();
  CMenu9TabWindowObj1* window = skillAssignTabs;
  if (!scene || !window) return;
  for (int32_t i = 0; i < skillSet.count && i < window->tabCount; ++i) {
    const int32_t m = skillSet.records[i].member;
    if (member != -1 && m != member) continue;
    bool fresh = false;
    if (m >= 0 && m < 20)
      for (const MemberSkillSlot& s : scene->save.members[m].skillSlots) fresh = fresh || SkillSlotNew(s);
    window->tabs[i].newMark = fresh ? 1 : 0;
  }
}

void CMenu9CampMainNull::OpenSkillBust(bool open) {
  const int32_t member = skillAssignList ? SkillsShownMember(skillAssignList) : memory[kCampSkills1];
  char name[kMenu9NameBytes];
  std::snprintf(name, sizeof name, "CampSkillBust%d", member);
  KillAllNamed(name);
  if (skillBust) skillBust->CloseTree(kMenu9CloseDelete, true, false, 0);
  skillBust = nullptr;
  auto* bust = new (std::nothrow) CMenu9CampSkillCharBustObj();
  if (!bust) return;
  Menu9AppendChild(this, bust);
  bust->watcher = &skillBust;
  bust->SetName(name);
  bust->flags |= kMenu9FlagAltBlend;
  bust->JumpSize(1024.0f, 928.0f);
  bust->anchorX = 2;
  bust->anchorY = 9;
  bust->JumpPos(-432.0f, 0.0f);
  bust->slideKind = 2;
  bust->fadeMode = 1;
  bust->slideStrength = 0.5f;
  Menu9SetDrawPriority(bust, -999, true, 0);
  bust->SetMember(member);
  if (open) bust->OpenTree(true, true, false, 0);
  skillBust = bust;
}

void CMenu9CampMainNull::HoverSkillChoiceRow(int32_t row) {
  if (!skillAllList) return;
  skillAllList->cursor = row;
  RefreshSkillInfo();
  MarkSkillSeen(skillAllList, row);
  RefreshSkillTabMarks(-1);
}

bool CMenu9CampMainNull::OnSkillAssignListMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  auto* list = static_cast<CMenu9SkillListObj*>(sender);
  switch (code) {
    case kMenu9MsgCursorMoved:
      RefreshSkillInfo();
      MarkSkillSeen(list, payload.values[1]);
      RefreshSkillTabMarks(SkillsShownMember(list));
      return true;
    case kMenu9MsgDecide:
      MarkSkillSeen(list, payload.values[0]);
      RefreshSkillTabMarks(-1);
      CloseSkillAssignList();
      OpenSkillChoiceLists();
      RefreshSkillInfo();
      CampPlaySe(999);
      return false;
    case kMenu9MsgCancel:
      MarkSkillSeen(list, payload.values[0]);
      RefreshSkillTabMarks(-1);
      CampPlaySe(SwitchPage(0, true, nullptr) ? 1007 : 1000);
      return false;
    case 10:
    case 11: {
      CMenu9TabWindowObj1* window = skillAssignTabs;
      if (!skillAssignList || !window || window->tabCount <= 1) return false;
      MarkSkillSeen(list, list->cursor);
      RefreshSkillTabMarks(-1);
      CampPlaySe(1004);
      const int32_t n = window->tabCount;
      const int32_t tab = code == 10 ? (list->memberTab + n - 1) % n : (list->memberTab + 1) % n;
      Menu9SelectSkillMember(&skillSet, window, list, tab);
      RefreshSkillInfo();
      OpenSkillBust(true);
      return false;
    }
    case kMenu9MsgPointer: {
      ClickRegionRegistry& registry = GetClickRegionRegistry();
      if (registry.enabled) ClickRegionRemoveGroup(kSkillsAssignGroup);
      CMenu9TabWindowObj1* window = skillAssignTabs;
      for (int32_t t = 0; window && t < window->tabCount; ++t) {
        MouseMenuItem region;
        CampTabRegion(window, t, &region);
        region.callback = [this](const MouseMenuItemID& id, const MouseMenuItem&) {
          CMenu9SkillListObj* l = skillAssignList;
          const int32_t t = id.id - 1000;
          if (!l || !skillAssignTabs || t == skillAssignTabs->activeTab) return;
          l->memberTab = t;
          skillAssignTabs->SetTab(t);
          CampPlaySe(1004);
          const Menu9Payload same{{l->cursor, l->cursor}};
          l->SendMessage(nullptr, kMenu9MsgCursorMoved, &same);
          MarkSkillSeen(l, l->cursor);
          RefreshSkillTabMarks(-1);
          Menu9SelectSkillMember(&skillSet, skillAssignTabs, l, t);
          RefreshSkillInfo();
          OpenSkillBust(true);
        };
        ClickRegionAdd(kSkillsAssignGroup, MouseMenuItemID{1000 + t, 1}, region);
      }
      CampAddRowRegions(
          kSkillsAssignGroup, list, 0, nullptr,
          [this](int32_t r) {
            if (!skillAssignList) return;
            skillAssignList->cursor = r;
            OnSkillAssignListMessage(skillAssignList, kMenu9MsgCursorMoved, Menu9Payload{{r, r}});
          },
          [this](int32_t r) {
            if (!skillAssignList) return;
            skillAssignList->cursor = r;
            OnSkillAssignListMessage(skillAssignList, kMenu9MsgCursorMoved, Menu9Payload{{r, r}});
            if (skillAssignList) OnSkillAssignListMessage(skillAssignList, kMenu9MsgDecide, Menu9Payload{{r, 0}});
          });
      CampActivateRegions(kSkillsAssignGroup);
      return false;
    }
    default:
      return true;
  }
}

bool CMenu9CampMainNull::OnSkillChoiceListMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  auto* list = static_cast<CMenu9SkillListObj*>(sender);
  switch (code) {
    case kMenu9MsgCursorMoved:
      RefreshSkillInfo();
      MarkSkillSeen(list, payload.values[1]);
      RefreshSkillTabMarks(-1);
      return true;
    case kMenu9MsgDecide: {
      const int32_t member = SkillsShownMember(list);
      const int32_t shortcut = memory[kCampSkills1 + 1];
      const Menu9SkillEntry* e = list->EntryForRow(list->cursor);
      const int32_t key = e ? e->slot : -2;
      MarkSkillSeen(list, payload.values[0]);
      RefreshSkillTabMarks(-1);
      if (GameScene* scene = Menu9Scene()) SetMemberSkillShortcut(scene, member, shortcut, key);
      Menu9BuildSkillData(&skillSet);
      CloseSkillChoiceLists();
      OpenSkillAssignList(true);
      RefreshSkillInfo();
      CampPlaySe(1040);
      return false;
    }
    case kMenu9MsgCancel:
      MarkSkillSeen(list, payload.values[0]);
      RefreshSkillTabMarks(-1);
      CloseSkillChoiceLists();
      OpenSkillAssignList(true);
      RefreshSkillInfo();
      CampPlaySe(1007);
      return false;
    case kMenu9MsgPointer: {
      ClickRegionRegistry& registry = GetClickRegionRegistry();
      if (registry.enabled) ClickRegionRemoveGroup(kSkillsChoiceGroup);
      CampAddRowRegions(
          kSkillsChoiceGroup, list, 0, nullptr, [this](int32_t r) { HoverSkillChoiceRow(r); },
          [this](int32_t r) {
            HoverSkillChoiceRow(r);
            if (skillAllList) OnSkillChoiceListMessage(skillAllList, kMenu9MsgDecide, Menu9Payload{{r, 0}});
          });
      CampActivateRegions(kSkillsChoiceGroup);
      return false;
    }
    default:
      return true;
  }
}

// ---- The page in the root's table ------------------------------------------------------------------

namespace {

bool SkillsMessage(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  if (sender->classId != kMenu9ClassSkillList) return false;
  switch (static_cast<CMenu9SkillListObj*>(sender)->mode) {
    case 0: return root->OnSkillAssignListMessage(sender, code, payload);
    case 1: return root->OnSkillChoiceListMessage(sender, code, payload);
    default: return true;
  }
}

}  // namespace

void CampInstallSkillsPage() {
  CampPageHooks& page = CampPage(2);
  page.build = [](CMenu9CampMainNull* root, bool openNow, const Menu9CampOpenRequest&) {
    root->EnterSkillsPage(openNow);
  };
  page.leave = [](CMenu9CampMainNull* root) { root->LeaveSkillsPage(); };
  page.message = SkillsMessage;
}
