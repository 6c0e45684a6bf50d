// Page 1 of the camp menu: the party's possessions in tabs, an information bar and the member
// list. Using an item runs its event-script function on the root's own runner while the menu
// stays open; the list is refilled when the script has ended.
#include <cstdio>
#include <cstring>
#include <new>

#include "camp/camp_pages.h"
#include "camp/camp_root.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/script_run_sets.h"
#include "menu9/equip_status_list.h"
#include "menu9/info_bar.h"
#include "menu9/item_list.h"
#include "menu9/list_helpers.h"
#include "menu9/list_roots.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_flags.h"
#include "menu9/windows.h"
#include "party/party_members.h"
#include "platform/click_regions.h"
#include "player/party_roster.h"
#include "table/content_packs.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kItemsTabGroup = 6;
constexpr int32_t kItemsMemberGroup = 21;
constexpr int32_t kItemsModalBit = 0x200;

bool ItemsModalLoop() {
  const GameContext* c = Menu9Game();
  return c && (c->sceneState.load() & kItemsModalBit) != 0;
}

// The item's record when it is in use (non-zero sub-kind and type).
const ItemEntry* ItemsUsedRecord(int32_t item) {
  if (item < 0 || item >= kItemListRows) return nullptr;
  const ItemEntry* e = Menu9ItemRecord(item);
  return e && e->detailKind != 0 && e->type != 0 ? e : nullptr;
}

int32_t ItemsCursorItem(const CMenu9ItemListObj* list) {
  const Menu9ItemRow* row = list ? list->Row(list->cursor) : nullptr;
  return row ? row->item : -1;
}

void ItemsTakeMembers(CMenu9CampMainNull* root) {
  if (!root->itemMembers) return;
  Menu9PopInputFocus(root->itemMembers);
  root->itemMembers->listener = nullptr;
}

}  // namespace

void CampMarkItemSeen(int32_t item) {
  GameScene* scene = Menu9Scene();
  if (!scene || item < 0 || item > 999) return;
  scene->save.obtainedA.bits[item / 4] |= static_cast<uint8_t>(2u << (2 * (item % 4)));
}

void CampItemCallText(const char* name, char out[kScriptCallText]) {
  out[0] = '\0';
  if (!name) return;
  if (std::memchr(name, ':', strnlen(name, 64))) {
    std::strncpy(out, name, kScriptCallText - 1);
    out[kScriptCallText - 1] = '\0';
    return;
  }
  // The label is cut so that the whole call keeps to 63 characters.
  std::snprintf(out, kScriptCallText, "item:%.58s", name);
}

CMenu9BaseNode* CMenu9CampMainNull::BuildItemsPage(bool openNow) {
  BuildItemList(openNow);
  CampNewInfoBar(this, &itemInfo, 2, openNow);
  KillAllOfClass(kMenu9ClassEquipStatusList);
  itemMembers = nullptr;
  if (auto* members = new (std::nothrow) CMenu9ShopEquipStatusListObj()) {
    Menu9AppendChild(this, members);
    members->watcher = &itemMembers;
    members->anchorX = 1;
    members->anchorY = 0;
    members->JumpPos(0.0f, 40.0f);
    members->slideKind = 1;
    members->zoomKind = 0;
    members->fadeMode = 1;
    Menu9SetDrawPriority(members, 1, true, 0);
    members->focusOwner = members;
    if (openNow) members->OpenTree(true, true, false, 0);
    itemMembers = members;
  }
  if (itemList) itemList->RefreshEnabled();
  SetHelp(2, 0);
  RefreshItemInfo();
  if (itemList) {
    Menu9PushInputFocus(itemList, false);
    itemList->listener = this;
  }
  return itemList;
}

void CMenu9CampMainNull::BuildItemList(bool openNow) {
  KillAllOfClass(kMenu9ClassItemListRoot);
  itemListRoot = nullptr;
  itemTabs = nullptr;
  itemList = nullptr;
  auto* root = new (std::nothrow) CMenu9ItemListRootNull();
  if (!root) return;
  Menu9AppendChild(this, root);
  root->Build(10);
  root->anchorX = 2;
  root->anchorY = 0;
  root->JumpPos(0.0f, 24.0f);
  root->slideKind = 1;
  root->zoomKind = 0;
  root->fadeMode = 1;
  itemListRoot = root;
  itemTabs = root->tabWindow;
  itemList = root->list;
  if (itemList) itemList->SetName("CampItemListObj");
  Menu9SetDrawPriority(root, 0, true, 0);
  root->Refresh(Menu9ItemFilter{}, true);
  int32_t tab = memory[kCampItemsTab];
  bool found = false;
  const int32_t wanted = memory[kCampItems1];
  for (int32_t t = 0; itemList && wanted != -1 && !found && t < itemList->tabCount; ++t) {
    const Menu9ItemTab& entries = itemList->tabs[t];
    for (int32_t j = 0; entries.rows && j < entries.count; ++j) {
      if (entries.rows[j].item != wanted) continue;
      itemList->SelectTab(t, false, false);
      itemList->cursor = j;
      itemList->SnapToEnabledRow(false);
      Menu9LandListView(itemList);
      tab = t;
      found = true;
      break;
    }
  }
  if (itemList && !found) itemList->SelectTab(tab, true, false);
  if (itemTabs) {
    itemTabs->SetTab(itemList ? itemList->currentTab : tab);
    itemTabs->focusOwner = itemList;
  }
  if (openNow) root->OpenTree(true, true, false, 0);
}

void CMenu9CampMainNull::LeaveItemsPage() {
  for (CMenu9BaseNode** n : {&itemMembers, &itemInfo}) {
    if (*n) (*n)->CloseTree(kMenu9CloseDelete, true, false, 0);
    *n = nullptr;
  }
  if (itemList) {
    Menu9PopInputFocus(itemList);
    memory[kCampItems1] = ItemsCursorItem(itemList);
    memory[kCampItemsTab] = itemList->currentTab;
  }
  if (itemListRoot) itemListRoot->CloseTree(kMenu9CloseDelete, true, false, 0);
  itemListRoot = nullptr;
  itemTabs = nullptr;
  itemList = nullptr;
}

void CMenu9CampMainNull::RefreshItemInfo() {
  auto* bar = static_cast<CMenu9ItemInfoBarObj*>(itemInfo);
  auto* members = static_cast<CMenu9ShopEquipStatusListObj*>(itemMembers);
  const ItemEntry* e = ItemsUsedRecord(ItemsCursorItem(itemList));
  if (bar) {
    bar->SetItemName(e);
    bar->SetItemDescription(e);
  }
  if (members) members->SetItem(e ? ItemsCursorItem(itemList) : -1, 1, true);
}

bool CMenu9CampMainNull::OnItemListMessage(CMenu9BaseNode*, int32_t code, const Menu9Payload& payload) {
  CMenu9ItemListObj* list = itemList;
  ClickRegionRegistry& registry = GetClickRegionRegistry();
  switch (code) {
    case kMenu9MsgCursorMoved: {
      RefreshItemInfo();
      const Menu9ItemRow* old = list ? list->Row(payload.values[1]) : nullptr;
      if (old) CampMarkItemSeen(old->item);
      return true;
    }
    case kMenu9MsgDecide: {
      if (registry.enabled) ClickRegionDeactivateAll(false);
      const Menu9ItemRow* row = list ? list->Row(list->cursor) : nullptr;
      if (!row) return false;
      const int32_t item = row->item;
      if (row->enabled) {
        if (ItemsUsedRecord(item) && Menu9ItemTargetsMember(item) && itemMembers) {
          auto* members = static_cast<CMenu9ShopEquipStatusListObj*>(itemMembers);
          Menu9PushInputFocus(members, false);
          members->focusOwner = members;
          members->listener = this;
          members->SnapCursorToEquippable();
          CampPlaySe(999);
        } else if (!RunItemScript(item, -1)) {
          CampPlaySe(1005);
        }
      } else {
        CampPlaySe(1005);
      }
      CampMarkItemSeen(item);
      return false;
    }
    case kMenu9MsgCancel:
      CampMarkItemSeen(ItemsCursorItem(list));
      CampPlaySe(SwitchPage(0, true, nullptr) ? 1007 : 1000);
      return false;
    case 10:
    case 11: {
      if (!list || !itemTabs || list->tabCount < 2) return false;
      CampMarkItemSeen(ItemsCursorItem(list));
      CampPlaySe(1004);
      const int32_t n = list->tabCount;
      const int32_t tab = code == 10 ? (list->currentTab + n - 1) % n : (list->currentTab + 1) % n;
      itemTabs->SetTab(tab);
      list->SelectTab(tab, true, true);
      return false;
    }
    case kMenu9MsgPointer: {
      if (!list) return false;
      if (registry.enabled) ClickRegionRemoveGroup(kItemsTabGroup);
      for (int32_t i = 0; itemTabs && i < itemTabs->tabCount; ++i) {
        MouseMenuItem region;
        CampTabRegion(itemTabs, i, &region);
        region.callback = [this](const MouseMenuItemID& id, const MouseMenuItem&) {
          const int32_t a = id.id - 1000;
          if (!itemList || !itemTabs || itemTabs->activeTab == a) return;
          itemList->SelectTab(a, true, true);
          itemTabs->SetTab(a);
          CampPlaySe(1004);
          const Menu9Payload same{{itemList->cursor, itemList->cursor}};
          itemList->SendMessage(nullptr, kMenu9MsgCursorMoved, &same);
          RefreshItemInfo();
        };
        ClickRegionAdd(kItemsTabGroup, MouseMenuItemID{1000 + i, 1}, region);
      }
      CampAddRowRegions(
          kItemsTabGroup, list, 100,
          [list](int32_t r) {
            const Menu9ItemRow* row = list->Row(r);
            return row && row->item != -1;
          },
          [this](int32_t r) {
            if (!itemList) return;
            CampMoveCursor(itemList, r);
            RefreshItemInfo();
          },
          [this](int32_t r) {
            if (!itemList) return;
            CampMoveCursor(itemList, r);
            RefreshItemInfo();
            OnItemListMessage(itemList, kMenu9MsgDecide, Menu9Payload{{itemList->cursor, 0}});
          });
      CampActivateRegions(kItemsTabGroup);
      return false;
    }
    default:
      return true;
  }
}

bool CMenu9CampMainNull::OnItemMemberMessage(CMenu9BaseNode*, int32_t code, const Menu9Payload& payload) {
  auto* members = static_cast<CMenu9ShopEquipStatusListObj*>(itemMembers);
  switch (code) {
    case kMenu9MsgDecide: {
      const int32_t row = payload.values[0];
      if (members && row >= 0 && row < members->rowCount && members->rows[row].lit) {
        const Menu9ItemRow* cursorRow = itemList ? itemList->Row(itemList->cursor) : nullptr;
        if (!cursorRow) return false;
        if (RunItemScript(cursorRow->item, members->rows[row].member)) return false;
      }
      CampPlaySe(1005);
      return false;
    }
    case kMenu9MsgCancel:
      ItemsTakeMembers(this);
      CampPlaySe(1007);
      return false;
    case 16:
      if (payload.values[0] == 0) ItemsTakeMembers(this);
      return false;
    case kMenu9MsgPointer: {
      if (!members) return false;
      CampAddRowRegions(
          kItemsMemberGroup, members, 0, [members](int32_t r) { return r < members->rowCount; },
          [this](int32_t r) {
            if (!itemMembers) return;
            static_cast<CMenu9ShopEquipStatusListObj*>(itemMembers)->cursor = r;
            RefreshEquipInfo();
          },
          [this](int32_t r) {
            if (!itemMembers) return;
            static_cast<CMenu9ShopEquipStatusListObj*>(itemMembers)->cursor = r;
            RefreshEquipInfo();
            OnItemMemberMessage(itemMembers, kMenu9MsgDecide, Menu9Payload{{r, 0}});
          });
      CampActivateRegions(kItemsMemberGroup);
      return false;
    }
    default:
      return true;
  }
}

bool CMenu9CampMainNull::RunItemScript(int32_t item, int32_t member) {
  if (!itemRunner || !Menu9ItemSelectable(item, member) || item < 0 || item >= kItemListRows) return false;
  const ItemEntry* e = Menu9ItemRecord(item);
  if (!e || e->detailKind != 8 || e->type == 0 || !e->detail) return false;
  // An item for the living used on a member whose life is full would be spent for nothing: it is
  // refused, as the item kept in the bag.
  if (member >= 0 && e->eventFlag != 1 && Menu9ItemTargetsMember(item)) {
    GameScene* scene = Menu9Scene();
    if (scene && GetPartyStatusValue(scene, member, 2) >= GetPartyStatusValue(scene, member, 1)) return false;
  }
  const char* name = static_cast<const ItemDetailC*>(e->detail)->eventName;
  if (!name || !*name) return false;
  char call[kScriptCallText];
  CampItemCallText(name, call);
  GameContext* c = Menu9Game();
  SceneObject* target = c && member >= 0 && member < 20 ? PartySlotChr(c, member) : nullptr;
  if ((e->flags & 4u) && e->code) {
    DlcRegistry* packs = c ? c->dlc.get() : nullptr;
    if (packItem != -1) {
      if (packs) UnmountItemPack(packs, packItem);
      packItem = -1;
    }
    // Items above 999 have no pack to mount: their use fails like any failed mount.
    if (!packs || MountItemPack(packs, item) != 1) return false;
    packItem = item;
  }
  if (!ScriptCallQueueRunNow(itemRunner, call, target)) return false;
  scriptRunning = 1;
  if (c) ClearGameInput(c);
  scriptDummy = AddFocusDummy("CampDummyScpKeyFocus");
  if (scriptDummy) scriptDummy->watcher = &scriptDummy;
  if (!ItemsModalLoop()) {
    GameScene* scene = Menu9Scene();
    ScriptCallQueueProcess(itemRunner, scene ? scene->baseStep : 1.0f, false);
    if (scene) SyncMemberVariants(scene);
  }
  PollItemScript();
  return true;
}

void CMenu9CampMainNull::PollItemScript() {
  if (!itemRunner || !scriptRunning || ItemsModalLoop()) return;
  if (!ScriptCallQueueIdle(itemRunner)) return;
  if (scriptDummy) {
    Menu9PopInputFocus(scriptDummy);
    scriptDummy->KillTree(true, 0);
    scriptDummy = nullptr;
  }
  if (packItem != -1) {
    GameContext* c = Menu9Game();
    if (c && c->dlc.get()) UnmountItemPack(c->dlc.get(), packItem);
    packItem = -1;
  }
  RefreshItemList();
  RefreshItemInfo();
  if (GameScene* scene = Menu9Scene()) SyncMemberVariants(scene);
  scriptRunning = 0;
}

void CMenu9CampMainNull::RefreshItemList() {
  if (!itemList) return;
  const int32_t before = ItemsCursorItem(itemList);
  itemList->Refill();
  itemList->RefreshEnabled();
  const int32_t after = ItemsCursorItem(itemList);
  if (before == after) return;
  if (CMenu9BaseNode* owner = CampInputOwner()) {
    const Menu9Payload ranOut{{0, 0}};
    owner->SendMessage(this, 16, &ranOut);
  }
}

// ---- The page in the root's table ------------------------------------------------------------------

namespace {

bool ItemsMessage(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  if (sender->classId == kMenu9ClassItemList && std::strcmp(sender->name, "CampItemListObj") == 0)
    return root->OnItemListMessage(sender, code, payload);
  if (sender->classId == kMenu9ClassEquipStatusList) return root->OnItemMemberMessage(sender, code, payload);
  return false;
}

}  // namespace

void CampInstallItemsPage() {
  CampPageHooks& page = CampPage(1);
  page.build = [](CMenu9CampMainNull* root, bool openNow, const Menu9CampOpenRequest&) {
    root->BuildItemsPage(openNow);
  };
  page.leave = [](CMenu9CampMainNull* root) { root->LeaveItemsPage(); };
  page.message = ItemsMessage;
}
