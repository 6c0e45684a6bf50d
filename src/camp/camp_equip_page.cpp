// Pages 3 and 4 of the camp menu: a member's equipment slots (or the party's bonus item slots),
// then the items that fit the chosen slot beside what the slot holds now. Page 3 also shows the
// member's status panel, a turning 3D view of the member and balloons with the stat changes the
// highlighted item would bring.
#include <cstdio>
#include <cstring>
#include <new>

#include "camp/camp_equip_3dchar.h"
#include "camp/camp_formation.h"
#include "camp/camp_pages.h"
#include "camp/camp_root.h"
#include "chara/char_mgr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "menu9/dialogs.h"
#include "menu9/help_balloons.h"
#include "menu9/info_bar.h"
#include "menu9/item_list.h"
#include "menu9/list_helpers.h"
#include "menu9/list_roots.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/sprites.h"
#include "menu9/windows.h"
#include "party/party_equip.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "table/balance.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kEquipSlotGroup = 13;
constexpr int32_t kEquipItemGroup = 14;
constexpr int32_t kRemoveRow = kItemSpecialRowBase + 1;
constexpr int32_t kLookAction = 164;
constexpr float kDegree = 0.0174533f;

float EquipMemoryFloat(const int32_t* memory, int32_t word) {
  float v;
  std::memcpy(&v, &memory[word], sizeof v);
  return v;
}

void EquipPutFloat(int32_t* memory, int32_t word, float value) { std::memcpy(&memory[word], &value, sizeof value); }

int32_t EquipFilterFlags(int32_t kind) {
  switch (kind) {
    case kSlotWeapon: return 3;
    case kSlotArmour: return 5;
    case kSlotAccessory1:
    case kSlotAccessory2: return 9;
    case kSlotCostume: return 17;
    case kSlotCostumeBank1:
    case kSlotCostumeBank2: return 33;
    default: return kind >= kSlotBonus1 && kind <= kSlotBonus6 ? 128 : 0;
  }
}

bool EquipSecondSlot(int32_t kind) { return kind == kSlotAccessory2 || kind == kSlotCostumeBank2; }

int32_t EquipPageMember(const CMenu9EquipListObj* list) {
  if (!list || list->currentPage < 0 || list->currentPage >= list->pageCount) return -1;
  return list->pages[list->currentPage].member;
}

int32_t EquipRowItem(const CMenu9ItemListObj* list) {
  const Menu9ItemRow* row = list ? list->Row(list->cursor) : nullptr;
  return row ? row->item : -1;
}

const ItemEntry* EquipUsedRecord(int32_t item) {
  if (item < 0 || item >= kItemListRows) return nullptr;
  const ItemEntry* e = Menu9ItemRecord(item);
  return e && e->detailKind != 0 && e->type != 0 ? e : nullptr;
}

void EquipShowItem(CMenu9BaseNode* info, int32_t item) {
  auto* bar = static_cast<CMenu9ItemInfoBarObj*>(info);
  if (!bar) return;
  const ItemEntry* e = EquipUsedRecord(item);
  bar->SetItemName(e);
  bar->SetItemDescription(e);
}

// Active conditions of the member's character: the panel draws a second icon row from nine on.
int32_t EquipActiveConditions(int32_t member) {
  GameContext* c = Menu9Game();
  auto* live = c && member >= 0 ? dynamic_cast<CCharMgr*>(PartySlotChr(c, member)) : nullptr;
  int32_t n = 0;
  for (int32_t k = 0; live && k < 15; ++k)
    if (live->m_conditions.condTime[k] > 0.0f || live->m_conditions.condBuild[k] > 0.0f) ++n;
  return n;
}

void EquipPlace(CMenu9BaseNode* node, int32_t ax, int32_t ay, float x, float y, int32_t slide) {
  node->anchorX = ax;
  node->anchorY = ay;
  node->JumpPos(x, y);
  node->slideKind = slide;
  node->fadeMode = 1;
}

template <class T>
void EquipCloseAs(T** node, float strength = 1.0f) {
  if (*node) {
    (*node)->slideStrength = strength;
    (*node)->CloseTree(kMenu9CloseDelete, true, false, 0);
  }
  *node = nullptr;
}

}  // namespace

void CMenu9CampMainNull::EnterEquipPage(bool openNow, int32_t mode) {
  OpenEquipSlotList(openNow, mode);
  OpenEquipInfoBar(openNow);
  if (mode == 0) {
    OpenEquipStatus(openNow, 1.0f);
    OpenEquip3DChar(openNow, 1.0f);
    SetHelp(5, 0);
  } else {
    SetHelp(6, 0);
  }
  RefreshEquipInfo();
}

void CMenu9CampMainNull::LeaveEquipPage(int32_t mode) {
  EquipCloseAs(&equipInfo);
  CloseEquipItemList();
  CloseEquipSlotList();
  if (mode == 0) EquipCloseAs(&equipStatus);
  Menu9CloseBalloons(this, 19);
  if (mode == 0) CloseEquip3DChar(1.0f);
}

void CMenu9CampMainNull::OpenEquipSlotList(bool open, int32_t mode) {
  KillAllOfClass(kMenu9ClassEquipListRoot);
  equipSlotRoot = nullptr;
  equipSlotTabs = nullptr;
  equipSlotList = nullptr;
  auto* root = new (std::nothrow) CMenu9EquipListRootNull();
  if (!root) return;
  Menu9AppendChild(this, root);
  root->SetName("EquipListRootNull");
  root->Build(10);
  EquipPlace(root, 8, 7, -64.0f, 36.0f, 1);
  Menu9SetDrawPriority(root, 0, true, 0);
  equipSlotRoot = root;
  equipSlotTabs = root->tabWindow;
  equipSlotList = root->list;
  CMenu9EquipListObj* list = equipSlotList;
  if (!list) return;
  root->Refresh(mode, true);
  const int32_t kind = mode == 0 ? memory[kCampEquipSlotKind] : memory[kCampEquipExtraKind];
  if (mode == 0) {
    for (int32_t p = 0; p < list->pageCount; ++p)
      if (list->pages[p].member == memory[kCampEquipMember]) list->SelectPage(p, true);
  }
  if (const Menu9EquipPage* page = list->currentPage < list->pageCount ? &list->pages[list->currentPage] : nullptr) {
    for (int32_t r = 0; r < page->count; ++r)
      if (page->slots[r].kind == kind) {
        list->cursor = r;
        break;
      }
    list->SnapToEnabledRow(false);
    Menu9LandListView(list);
  }
  if (equipSlotTabs) {
    equipSlotTabs->SetTab(list->currentPage);
    equipSlotTabs->focusOwner = list;
  }
  list->listener = this;
  if (open) root->OpenTree(true, true, false, 0);
  Menu9PushInputFocus(list, false);
}

void CMenu9CampMainNull::CloseEquipSlotList() {
  CMenu9EquipListObj* list = equipSlotList;
  if (list) {
    Menu9PopInputFocus(list);
    const Menu9EquipSlot* slot = list->Slot(list->cursor);
    if (list->listMode == 0) {
      memory[kCampEquipMember] = EquipPageMember(list);
      if (slot) {
        memory[kCampEquipSlotKind] = slot->kind;
        memory[kCampEquipItem] = slot->item;
      }
    } else if (slot) {
      memory[kCampEquipExtraKind] = slot->kind;
    }
    list->listener = nullptr;
  }
  EquipCloseAs(&equipSlotRoot);
  equipSlotTabs = nullptr;
  equipSlotList = nullptr;
}

void CMenu9CampMainNull::OpenEquipItemList(int32_t mode) {
  const int32_t kind = mode == 0 ? memory[kCampEquipSlotKind] : memory[kCampEquipExtraKind];
  const int32_t member = mode == 0 ? memory[kCampEquipMember] : -1;
  KillAllOfClass(kMenu9ClassItemListRoot);
  equipItemRoot = nullptr;
  equipItemTabs = nullptr;
  equipItemList = nullptr;
  if (auto* root = new (std::nothrow) CMenu9ItemListRootNull()) {
    Menu9AppendChild(this, root);
    root->Build(9);
    EquipPlace(root, 8, 0, -64.0f, 96.0f, 1);
    equipItemRoot = root;
    equipItemTabs = root->tabWindow;
    equipItemList = root->list;
    if (CMenu9ItemListObj* list = equipItemList) {
      list->SetName("CampEquipItemListObj");
      if (equipItemTabs) equipItemTabs->focusOwner = list;
      Menu9ItemFilter filter;
      filter.equip.flags = EquipFilterFlags(kind);
      filter.equip.member = member;
      filter.equip.slot = EquipSecondSlot(kind) ? 1 : 0;
      filter.singleTab = 1;
      filter.specialRow = kind == kSlotWeapon ? 0 : 1;
      list->Fill(filter, true);
      if (equipItemTabs) {
        for (int32_t t = 0; t < list->tabCount; ++t) equipItemTabs->AddTab(list->tabs[t].label);
        equipItemTabs->SetTab(list->currentTab);
      }
      root->OpenTree(true, true, false, 0);
      Menu9PushInputFocus(list, false);
      list->listener = this;
    }
  }
  KillAllNamed("CampEquipSingleObj");
  equipSingle = nullptr;
  if (auto* single = new (std::nothrow) CMenu9EquipListObj()) {
    Menu9AppendChild(this, single);
    single->watcher = &equipSingle;
    single->SetName("CampEquipSingleObj");
    single->JumpSize(656.0f, 80.0f);
    EquipPlace(single, 8, 0, -124.0f, 72.0f, 4);
    single->Fill(2, member, kind);
    single->OpenTree(true, true, false, 0);
    equipSingle = single;
  }
}

void CMenu9CampMainNull::CloseEquipItemList() {
  if (equipItemList) {
    Menu9PopInputFocus(equipItemList);
    equipItemList->listener = nullptr;
  }
  EquipCloseAs(&equipItemRoot);
  equipItemTabs = nullptr;
  equipItemList = nullptr;
  EquipCloseAs(&equipSingle);
}

void CMenu9CampMainNull::OpenEquipInfoBar(bool open) { CampNewInfoBar(this, &equipInfo, 8, open); }

void CMenu9CampMainNull::OpenEquipStatus(bool open, float strength) {
  const int32_t member = equipSlotList ? EquipPageMember(equipSlotList) : memory[kCampEquipMember];
  char name[kMenu9NameBytes];
  std::snprintf(name, sizeof name, "CampEquipStatus%d", member);
  KillAllNamed(name);
  equipStatus = nullptr;
  auto* panel = new (std::nothrow) CMenu9CampCharStatusObj();
  if (!panel) return;
  Menu9AppendChild(this, panel);
  panel->watcher = &equipStatus;
  panel->SetName(name);
  panel->member = Menu9BaseMemberType(member);
  Menu9SwapMemberPicture(panel->faceName, &panel->faceSlot, panel->member);
  Menu9SetDrawPriority(panel, 2, true, 0);
  EquipPlace(panel, 6, 9, 64.0f, EquipActiveConditions(member) >= 9 ? -72.0f : -48.0f, 2);
  panel->slideStrength = strength;
  if (open) panel->OpenTree(true, true, false, 0);
  equipStatus = panel;
}

void CMenu9CampMainNull::RebuildEquipStatus() {
  EquipCloseAs(&equipStatus, 0.25f);
  OpenEquipStatus(true, 0.25f);
}

void CMenu9CampMainNull::OpenEquip3DChar(bool open, float strength) {
  int32_t member = equipSlotList ? EquipPageMember(equipSlotList) : memory[kCampEquipMember];
  if (member >= 0 && Menu9IsMemberJoined(member)) member = Menu9AltMemberType(member);
  char name[kMenu9NameBytes];
  std::snprintf(name, sizeof name, "CampEquip3DChr%d", member);
  KillAllNamed(name);
  if (equip3D && std::strcmp(equip3D->name, name) == 0) equip3D = nullptr;
  auto* view = new (std::nothrow) CMenu9CampEquip3DCharObj();
  if (!view) return;
  Menu9AppendChild(this, view);
  view->watcher = &equip3D;
  view->SetName(name);
  EquipPlace(view, 2, 2, -220.0f, 0.0f, 2);
  view->slideStrength = strength;
  Menu9SetDrawPriority(view, -999, true, 0);
  view->SetMember(member);
  Menu9TweenSet(&view->rotation, EquipMemoryFloat(memory, kCampEquipRotation), 3, false, 0.0f);
  Menu9TweenSet(&view->heightTrack, EquipMemoryFloat(memory, kCampEquipHeight), 3, false, 0.0f);
  Menu9TweenSet(&view->zoom, EquipMemoryFloat(memory, kCampEquipZoom), 3, false, 0.0f);
  view->lightYaw = GetBalanceValue(BalanceRowId::MENU9_CAMP_EQCHR_LIGHT_ROT, 0) * kDegree;
  view->lightPitch = GetBalanceValue(BalanceRowId::MENU9_CAMP_EQCHR_LIGHT_DIP, 0) * kDegree;
  if (open) view->OpenTree(true, true, false, 0);
  equip3D = view;
}

void CMenu9CampMainNull::CloseEquip3DChar(float strength) {
  auto* view = static_cast<CMenu9CampEquip3DCharObj*>(equip3D);
  if (!view) return;
  EquipPutFloat(memory, kCampEquipRotation, view->rotation.to);
  EquipPutFloat(memory, kCampEquipHeight, view->heightTrack.to);
  EquipPutFloat(memory, kCampEquipZoom, view->zoom.to);
  // The character goes back now: a later view of the same member borrows it again.
  view->RestoreCharacter();
  EquipCloseAs(&equip3D, strength);
}

void CMenu9CampMainNull::RefreshEquipInfo() {
  CMenu9BaseNode* owner = CampInputOwner();
  const bool page3 = currentPage == 3 || (equipSlotList ? equipSlotList->listMode == 0 : currentPage != 4);
  if (owner && owner == equipSlotList) {
    const Menu9EquipSlot* slot = equipSlotList->Slot(equipSlotList->cursor);
    EquipShowItem(equipInfo, slot ? slot->item : -1);
    if (page3) Menu9CloseBalloons(this, 19);
    return;
  }
  if (owner && owner == equipItemList) {
    EquipShowItem(equipInfo, EquipRowItem(equipItemList));
    if (!page3 || equipItemList->rowCount < 1) return;
    Menu9CloseBalloons(this, 19);
    const int32_t m = memory[kCampEquipMember];
    const int32_t kind = memory[kCampEquipSlotKind];
    const int32_t item = EquipRowItem(equipItemList);
    const int32_t t = item >= 0 && item < 1000 ? item : -1;
    const int32_t sub = Menu9SlotKindIndex(kind);
    if (t != -1 && Menu9EquipState(m, t, sub) != 0) return;
    EquipPreview preview{};
    GameScene* scene = Menu9Scene();
    if (!scene || PreviewEquipStats(scene, m, t, Menu9SlotKindCategory(kind), &preview, sub) == 0 || !preview.ok)
      return;
    if (!equipStatus) return;
    const int32_t changes[3] = {preview.maxHpChange, preview.attackChange, preview.defenceChange};
    static constexpr float kAt[3][2] = {{224.0f, 121.0f}, {98.0f, 202.0f}, {248.0f, 202.0f}};
    float delay = 1.0f;
    for (int32_t k = 0; k < 3; ++k) {
      if (changes[k] == 0) continue;
      Menu9ShowBalloon(equipStatus, m, kAt[k][0], kAt[k][1], delay, changes[k]);
      delay += 0.5f;
    }
    return;
  }
  EquipShowItem(equipInfo, -1);
  if (page3) Menu9CloseBalloons(this, 19);
}

bool CMenu9CampMainNull::OnEquipSlotListMessage(CMenu9BaseNode*, int32_t code, const Menu9Payload& payload) {
  CMenu9EquipListObj* list = equipSlotList;
  if (!list) return code == kMenu9MsgCursorMoved;
  const int32_t mode = list->listMode;
  auto changeTab = [this](int32_t tab) {
    CampPlaySe(1004);
    const int32_t row = equipSlotList->cursor;
    equipSlotList->SelectPage(tab, false);
    equipSlotList->cursor = row;
    equipSlotList->SnapToEnabledRow(false);
    Menu9LandListView(equipSlotList);
    if (equipSlotTabs) equipSlotTabs->SetTab(tab);
    RefreshEquipInfo();
    if (equipSlotList->listMode == 0) {
      RebuildEquipStatus();
      CloseEquip3DChar(0.25f);
      OpenEquip3DChar(true, 0.25f);
    }
  };
  switch (code) {
    case kMenu9MsgCursorMoved:
      if (payload.values[0] != payload.values[1]) RefreshEquipInfo();
      return true;
    case kMenu9MsgDecide: {
      const Menu9EquipSlot* slot = list->Slot(list->cursor);
      if (!slot || !slot->enabled || list->IsRowDisabled(list->cursor)) {
        CampPlaySe(1005);
        return false;
      }
      CloseEquipSlotList();
      OpenEquipItemList(mode == 0 ? 0 : 1);
      RefreshEquipInfo();
      CampPlaySe(999);
      return false;
    }
    case kMenu9MsgCancel:
      CampPlaySe(SwitchPage(0, true, nullptr) ? 1007 : 1000);
      return false;
    case 10:
    case 11: {
      if (!equipSlotTabs || equipSlotTabs->tabCount <= 1) return false;
      const int32_t n = equipSlotTabs->tabCount;
      changeTab(code == 10 ? (list->currentPage + n - 1) % n : (list->currentPage + 1) % n);
      return false;
    }
    case kMenu9MsgPointer: {
      if (CheckAction(GetActionBindings(), kLookAction, kCheckHeld) != 0) return false;
      ClickRegionRegistry& registry = GetClickRegionRegistry();
      if (registry.enabled) ClickRegionRemoveGroup(kEquipSlotGroup);
      for (int32_t t = 0; equipSlotTabs && t < equipSlotTabs->tabCount; ++t) {
        MouseMenuItem region;
        CampTabRegion(equipSlotTabs, t, &region);
        region.callback = [this](const MouseMenuItemID& id, const MouseMenuItem&) {
          const int32_t t = id.id - 1000;
          if (!equipSlotList || !equipSlotTabs || t == equipSlotTabs->activeTab) return;
          equipSlotList->SelectPage(t, false);
          equipSlotTabs->SetTab(t);
          CampPlaySe(1004);
          const Menu9Payload same{{equipSlotList->cursor, equipSlotList->cursor}};
          equipSlotList->SendMessage(nullptr, kMenu9MsgCursorMoved, &same);
          if (!equipSlotList || !equipSlotTabs) return;
          RefreshEquipInfo();
          if (equipSlotList->listMode == 0) {
            RebuildEquipStatus();
            CloseEquip3DChar(0.25f);
            OpenEquip3DChar(true, 0.25f);
          }
        };
        ClickRegionAdd(kEquipSlotGroup, MouseMenuItemID{1000 + t, 1}, region);
      }
      CampAddRowRegions(
          kEquipSlotGroup, list, 100, [list](int32_t r) { return !list->IsRowDisabled(r); },
          [this](int32_t r) {
            if (!equipSlotList) return;
            CampMoveCursor(equipSlotList, r);
            RefreshEquipInfo();
          },
          [this](int32_t r) {
            if (!equipSlotList) return;
            CampMoveCursor(equipSlotList, r);
            RefreshEquipInfo();
            if (equipSlotList)
              OnEquipSlotListMessage(equipSlotList, kMenu9MsgDecide, Menu9Payload{{equipSlotList->cursor, 0}});
          });
      CampActivateRegions(kEquipSlotGroup);
      return false;
    }
    default:
      return true;
  }
}

namespace {

// The bonus list after item i goes into slot l: no item stands in it twice, and an item moved
// from another slot leaves the old one in its place.
void EquipPutBonus(GameScene* scene, int32_t l, int32_t i) {
  int32_t* bonus = scene->party.bonusItems;
  const int32_t o = bonus[l];
  const int32_t p = i >= 0 && i <= 999 ? Menu9BonusSlotOf(i) : -1;
  if (o >= 0 && o <= 999)
    for (int32_t s = Menu9BonusSlotOf(o); s >= 0; s = Menu9BonusSlotOf(o)) bonus[s] = -1;
  if (i >= 0 && i <= 999)
    for (int32_t s = Menu9BonusSlotOf(i); s >= 0; s = Menu9BonusSlotOf(i)) bonus[s] = -1;
  bonus[l] = i;
  if (p >= 0 && o >= 0 && o <= 999) bonus[p] = o;
}

}  // namespace

bool CMenu9CampMainNull::OnEquipItemListMessage(CMenu9BaseNode*, int32_t code, const Menu9Payload& payload) {
  CMenu9ItemListObj* list = equipItemList;
  const int32_t mode = currentPage == 4 ? 1 : 0;
  switch (code) {
    case kMenu9MsgCursorMoved: {
      const Menu9ItemRow* old = list ? list->Row(payload.values[1]) : nullptr;
      if (old) CampMarkItemSeen(old->item);
      if (payload.values[0] != payload.values[1]) RefreshEquipInfo();
      return true;
    }
    case kMenu9MsgDecide: {
      const int32_t i = EquipRowItem(list);
      if (!list || !list->Row(list->cursor)) return false;
      CampMarkItemSeen(i);
      if (mode == 0) {
        const int32_t m = memory[kCampEquipMember], k = memory[kCampEquipSlotKind], h = memory[kCampEquipItem];
        const int32_t sub = Menu9SlotKindIndex(k), category = Menu9SlotKindCategory(k);
        bool done;
        if (i == kRemoveRow) done = h == -1 || Menu9UnequipItem(m, h, sub, category);
        else done = Menu9EquipItem(m, i, sub, false, category);
        if (!done) {
          CampPlaySe(1005);
          char text[kMenu9DialogQuestionBytes];
          Menu9PopupTextOfKind(text, 1);
          ShowMessage(text);
          return false;
        }
        CloseEquipItemList();
        OpenEquipSlotList(true, 0);
        RefreshEquipInfo();
        CampPlaySe(1040);
        return false;
      }
      GameScene* scene = Menu9Scene();
      const int32_t l = Menu9SlotKindIndex(memory[kCampEquipExtraKind]);
      if (!scene || l < 0 || l >= kBonusItemSlots) return false;
      if (i == kRemoveRow) {
        scene->party.bonusItems[l] = -1;
      } else {
        const ItemEntry* e = i >= 0 && i < kItemListRows ? Menu9ItemRecord(i) : nullptr;
        if (!e || (ItemTypeCategory(e->type) & 16u) == 0) {
          CampPlaySe(1005);
          return false;
        }
        EquipPutBonus(scene, l, i);
      }
      CloseEquipItemList();
      OpenEquipSlotList(true, 1);
      RefreshEquipInfo();
      CampPlaySe(1040);
      return false;
    }
    case kMenu9MsgCancel:
      CampMarkItemSeen(EquipRowItem(list));
      CloseEquipItemList();
      OpenEquipSlotList(true, mode);
      RefreshEquipInfo();
      CampPlaySe(1007);
      return false;
    case kMenu9MsgPointer: {
      if (!list || CheckAction(GetActionBindings(), kLookAction, kCheckHeld) != 0) return false;
      ClickRegionRegistry& registry = GetClickRegionRegistry();
      if (registry.enabled) ClickRegionRemoveGroup(kEquipItemGroup);
      CampAddRowRegions(
          kEquipItemGroup, list, 100,
          [list](int32_t r) {
            const Menu9ItemRow* row = list->Row(r);
            return row && row->item != -1;
          },
          [this](int32_t r) {
            if (equipItemList) CampMoveCursor(equipItemList, r);
          },
          [this](int32_t r) {
            if (!equipItemList) return;
            CampMoveCursor(equipItemList, r);
            if (equipItemList)
              OnEquipItemListMessage(equipItemList, kMenu9MsgDecide, Menu9Payload{{equipItemList->cursor, 0}});
          });
      CampActivateRegions(kEquipItemGroup);
      return false;
    }
    default:
      return true;
  }
}

// ---- The pages in the root's table ------------------------------------------------------------------

namespace {

bool EquipMessage(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  if (sender->classId == kMenu9ClassEquipList && sender == root->equipSlotList)
    return root->OnEquipSlotListMessage(sender, code, payload);
  if (sender->classId == kMenu9ClassItemList && std::strcmp(sender->name, "CampEquipItemListObj") == 0)
    return root->OnEquipItemListMessage(sender, code, payload);
  return false;
}

}  // namespace

void CampInstallEquipPages() {
  CampPageHooks& equipment = CampPage(3);
  equipment.build = [](CMenu9CampMainNull* root, bool openNow, const Menu9CampOpenRequest&) {
    root->EnterEquipPage(openNow, 0);
  };
  equipment.leave = [](CMenu9CampMainNull* root) { root->LeaveEquipPage(0); };
  equipment.message = EquipMessage;
  CampPageHooks& bonus = CampPage(4);
  bonus.build = [](CMenu9CampMainNull* root, bool openNow, const Menu9CampOpenRequest&) {
    root->EnterEquipPage(openNow, 1);
  };
  bonus.leave = [](CMenu9CampMainNull* root) { root->LeaveEquipPage(1); };
  bonus.message = EquipMessage;
}
