#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/literal.h"
#include "libmisc/run_trace.h"
#include "menu9/dialogs.h"
#include "menu9/drum_roll.h"
#include "menu9/equip_status_list.h"
#include "menu9/info_bar.h"
#include "menu9/item_list.h"
#include "menu9/list_roots.h"
#include "menu9/material_list.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_flags.h"
#include "menu9/plain_obj.h"
#include "menu9/shop_tables.h"
#include "menu9/widget_slots.h"
#include "menu9/windows.h"
#include "menus/menus_area.h"
#include "menus/shop/shop_emblem.h"
#include "menus/shop/shop_panels.h"
#include "menus/shop/shop_screens.h"
#include "party/party_formation.h"
#include "platform/click_regions.h"
#include "player/party_roster.h"
#include "sound/sound.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kFlagScriptKeyBlock = 727;
constexpr const char* kDimmerName = "RankupShopDimmer";
constexpr const char* kOverlayName = "ShopOverlayMsg";
constexpr const char* kKeyDummyName = "ShopScpKeyDummy";
constexpr int32_t kTextEquipPrompt = 610, kTextCannotEquip = 607;

void MainSe(int32_t n) { PlaySE3D(n, 100); }

// The list's mouse group by shop type.
int32_t MouseGroup(int32_t type) {
  switch (type) {
    case kShopBuy: return 17;
    case kShopSell: return 18;
    case kShopMixFree: case kShopMix: return 22;
    default: return 19;
  }
}

}  // namespace

float ShopIdleFrames() { return static_cast<float>(hal::CrtRand() % 1000) * 2.25f + 1350.0f; }

int32_t ShopSellPrice(int32_t item) {
  const ItemEntry* entry = Menu9ItemRecord(item);
  const ItemEntry* alias = entry ? Menu9ItemRecord(entry->id) : nullptr;
  return alias ? Menu9ItemPrice(*alias) >> 2 : 0;
}

CMenu9ShopMainNull::CMenu9ShopMainNull() {
  classId = kMenu9ClassShop;
  SetName("ShopMainNull");
  idleTimer = ShopIdleFrames();
}

CMenu9ShopMainNull::~CMenu9ShopMainNull() {
  // The regions' callbacks point here.
  for (int32_t group : {17, 18, 19, 21, 22}) ClickRegionRemoveGroup(group);
}

void CMenu9ShopMainNull::ResultCode(int32_t code) {
  GameContext* c = Menu9Game();
  if (!c || resultFlag < 0) return;
  if (code == kShopResultOpened && resultFlag > 19999) return;
  SetFlag(c, resultFlag, code);
}

void CMenu9ShopMainNull::DrawIdle() { idleTimer = ShopIdleFrames(); }

// ---- Open and close ---------------------------------------------------------------------------

bool CMenu9ShopMainNull::Open() {
  if (state != kMenu9Idle) return false;
  if (!shop) {
    KillTree(true, 0);
    return false;
  }
  CMenu9NullBase::Open();
  anchorX = 2;
  anchorY = 11;
  JumpPos(0.0f, 0.0f);
  JumpSize(1728.0f, 972.0f);
  TweenStep(0.0f);
  Layout();
  slideKind = 2;
  fadeMode = 1;
  if (GameScene* scene = Menu9Scene()) {
    SyncMemberVariants(scene);
    FixPartyFormation(scene);
  }

  // The title plate, taken over from an entry screen when one holds it.
  float oldX = 0.0f, oldY = 0.0f;
  bool taken = false;
  plate = ShopTakePlate(this, kMenu9ClassShopEnter, &oldX, &oldY, &taken);
  if (plate) {
    plate->state = kMenu9Idle;
    if (taken) plate->colourFollow = 0;
    Menu9AppendChild(this, plate);
    plate->SetPlateName(shop->name);
    plate->JumpSize(592.0f, 160.0f);
    plate->priority = 2;
    plate->positionFollow = plate->scaleFollow = 2;
    if (!taken) plate->colourFollow = 2;
    plate->anchorX = 2;
    plate->anchorY = 0;
    if (taken) {
      plate->SetScreenPos(oldX, oldY, false);
      plate->SetPos(leftOffset, -absY, false, 1, false, 6.0f);
    } else {
      plate->JumpPos(leftOffset, -absY);
    }
  }

  KillAllOfClass(kMenu9ClassShopTypeIcon);
  typeIcon = new (std::nothrow) CMenu9ShopTypeIconObj();
  if (typeIcon) {
    typeIcon->emblemKind = shop->emblem;
    if (plate) {
      Menu9AppendChild(plate, typeIcon);
      typeIcon->anchorX = 1;
      typeIcon->anchorY = 2;
      typeIcon->JumpPos(plate->width - 96.0f, 20.0f);
      typeIcon->fadeMode = 1;
      typeIcon->priority = 3;
    } else {
      delete typeIcon;
      typeIcon = nullptr;
    }
  }

  infoBar = new (std::nothrow) CMenu9ItemInfoBarObj();
  if (infoBar) {
    Menu9AppendChild(this, infoBar);
    infoBar->JumpPos(leftOffset, 0.0f);
    infoBar->anchorX = 2;
    infoBar->anchorY = 1;
    infoBar->priority = 1000;
  }

  possWindow = new (std::nothrow) CMenu9ShopPossStatusObj();
  if (possWindow) {
    Menu9AppendChild(this, possWindow);
    possWindow->JumpSize(300.0f, 146.0f);
    possWindow->margins[0] = possWindow->margins[2] = 24.0f;
    possWindow->margins[1] = possWindow->margins[3] = 16.0f;
    possWindow->anchorX = 0;
    possWindow->anchorY = 1;
    possWindow->JumpPos(152.0f, 0.0f);
    possWindow->priority = 4;
  }
  feeWindow = new (std::nothrow) CMenu9ShopTotalFeeObj();
  if (feeWindow) {
    feeWindow->shopType = shop->type;
    feeWindow->quantity = 1;
    const int32_t t = shop->type;
    feeWindow->showPriceLine = t == kShopBuy || t == kShopSell || t == kShopMix;
    feeWindow->showLabel = !(t == kShopMixFree || t == kShopRankUpFree);
    feeWindow->hasMaterials = t >= kShopMixFree;
    if (possWindow) {
      Menu9AppendChild(possWindow, feeWindow);
      feeWindow->anchorX = 1;
      feeWindow->anchorY = 0;
      feeWindow->Relayout();
      feeWindow->JumpPos(0.0f, -feeWindow->height);
    } else {
      Menu9AppendChild(this, feeWindow);
      feeWindow->Relayout();
    }
    Menu9SetDrawPriority(feeWindow, 4, true, 0);
  }

  if (shop->type != kShopSell) {
    KillAllOfClass(kMenu9ClassEquipStatusList);
    equipList = new (std::nothrow) CMenu9ShopEquipStatusListObj();
    if (equipList) {
      Menu9AppendChild(this, equipList);
      equipList->anchorX = 1;
      equipList->anchorY = 0;
      equipList->JumpPos(0.0f, 32.0f);
      equipList->priority = 1;
    }
  }

  itemListRoot = new (std::nothrow) CMenu9ItemListRootNull();
  if (itemListRoot) {
    Menu9AppendChild(this, itemListRoot);
    itemListRoot->anchorX = 2;
    itemListRoot->anchorY = 0;
    itemListRoot->JumpPos(leftOffset, 84.0f);
    itemListRoot->Build(9);
    Menu9SetDrawPriority(itemListRoot, 0, true, 0);
    tabWindow = itemListRoot->tabWindow;
    itemList = itemListRoot->list;
    if (itemList) {
      Menu9ItemFilter filter;
      filter.shop = shop;
      itemListRoot->Refresh(filter, true);
      Menu9PushInputFocus(itemList, false);
      itemList->focusOwner = itemList;
      itemList->listener = this;
      if (tabWindow) {
        tabWindow->focusOwner = itemList;
        tabWindow->SetTab(0);
      }
      itemList->SelectTab(0, true, false);
      itemList->cursor = 0;
      itemList->SnapToEnabledRow(false);
      itemList->OnCursorMoved(itemList->cursor, itemList->cursor);
    }
  }
  if (!itemList) Refresh();
  ResultCode(kShopResultOpened);
  if (idleTimer < 600.0f) idleTimer += 600.0f;
  return true;
}

bool CMenu9ShopMainNull::Close(int32_t depth, int32_t mode) {
  if (!CMenu9NullBase::Close(depth, mode)) return false;
  ClickRegionDeactivateAll(true);
  if (plate) {
    // The plate stays visible for the next screen to take over.
    plate->ignoreAncestorSlide = 1;
    plate->colourFollow = 2;
  }
  if (typeIcon && plate) {
    const float sx = typeIcon->absX, sy = typeIcon->absY;
    Menu9Unlink(typeIcon);
    Menu9AppendChild(this, typeIcon);
    typeIcon->anchorX = typeIcon->anchorY = 0;
    typeIcon->positionFollow = 0;
    typeIcon->SetScreenPos(sx, sy, false);
  }
  ResultCode(dealt ? kShopResultClosedDealt : kShopResultClosed);
  RUN_TRACE_EVENT("shop close %d", dealt ? kShopResultClosedDealt : kShopResultClosed);
  if (idleTimer < 600.0f) idleTimer += 600.0f;
  return true;
}

// ---- Per frame --------------------------------------------------------------------------------

void CMenu9ShopMainNull::OnUpdate(float dt) {
  idleTimer -= dt;
  if (!(idleTimer > 0.0f)) {
    if (itemList && Menu9FocusedNode(false, -1) == itemList) ResultCode(kShopResultIdle);
    DrawIdle();
  }
  GameContext* c = Menu9Game();
  const bool blocked = c && GetFlag(c, kFlagScriptKeyBlock) != 0;
  if (blocked && !keyDummy) {
    keyDummy = AddFocusDummy(kKeyDummyName);
  } else if (!blocked && keyDummy) {
    Menu9PopInputFocus(keyDummy);
    KillAllNamed(kKeyDummyName);
    keyDummy = nullptr;
  }
}

// ---- Widgets from the current row -------------------------------------------------------------

void CMenu9ShopMainNull::Refresh() {
  const Menu9ItemRow* row = itemList ? itemList->Row(itemList->cursor) : nullptr;
  const int32_t mode = itemList ? itemList->listMode : kItemListGoods;
  int32_t item = -1;
  if (row) {
    if (mode == kItemListRecipes) item = row->recipe ? row->recipe->product : -1;
    else item = row->good ? row->good->itemId : row->item;
  }
  const ItemEntry* entry = Menu9ItemRecord(item);
  GameScene* scene = Menu9Scene();
  const int32_t money = scene ? static_cast<int32_t>(scene->save.money) : 0;
  CMenu9MaterialListObj* materials = feeWindow ? feeWindow->Materials() : nullptr;
  if (materials) materials->Clear();
  if (row && entry) {
    if (infoBar) {
      infoBar->SetItemName(entry);
      infoBar->SetItemDescription(entry);
    }
    if (feeWindow) {
      if (mode == kItemListRecipes || mode == kItemListUpgrades) feeWindow->unitPrice = row->recipe ? row->recipe->fee : 0;
      else if (mode == kItemListGoods && row->good) feeWindow->SetUnitPrice(entry, row->good->price);
      else if (feeWindow->shopType == kShopSell) feeWindow->unitPrice = ShopSellPrice(item);
      else feeWindow->unitPrice = Menu9ItemPrice(*entry);
      feeWindow->quantity = quantity;
    }
    if (possWindow) {
      const int32_t bag = Menu9BagCount(item);
      possWindow->bagCount = bag;
      possWindow->equippedCount = Menu9IsEquipItem(item) ? GetItemCount(scene, item) - bag : -1;
      possWindow->money = money;
    }
    if (equipList) {
      int32_t shown = item;
      if (mode == kItemListUpgrades) shown = rankupProduct >= 0 ? rankupProduct : (row->recipe ? row->recipe->product : -1);
      equipList->SetItem(shown, 0, false);
    }
    if (materials && row->recipe) {
      if (mode == kItemListRecipes) materials->AddRecipe(row->recipe, false, -1);
      else if (mode == kItemListUpgrades) materials->AddRecipe(row->recipe, false, row->item);
      materials->multiplier = std::max(quantity, 0);
    }
  } else {
    if (infoBar) {
      infoBar->itemName[0] = '\0';
      infoBar->description[0] = '\0';
    }
    if (feeWindow) {
      feeWindow->quantity = 1;
      feeWindow->unitPrice = 0;
    }
    if (possWindow) {
      possWindow->bagCount = 0;
      possWindow->equippedCount = -1;
      possWindow->money = money;
    }
    if (equipList) equipList->SetItem(-1, 0, false);
  }
  if (messagePending) {
    if (infoBar) {
      Menu9CopyText(infoBar->itemName, sizeof infoBar->itemName, messageTitle);
      Menu9CopyText(infoBar->description, sizeof infoBar->description, messageText);
    }
    messagePending = 0;
  }
}

void CMenu9ShopMainNull::PostMessage(const char* text) {
  Menu9CopyText(messageText, sizeof messageText, text);
  messageTitle[0] = '\0';
  messagePending = 1;
}

// ---- Dialogs ----------------------------------------------------------------------------------

void CMenu9ShopMainNull::OpenQuantity(int32_t a, int32_t b) {
  KillAllOfClass(kMenu9ClassDrumRoll);
  drumRoll = nullptr;
  if (!itemList) return;
  auto* roll = new (std::nothrow) CMenu9DrumRollObj();
  if (!roll) return;
  Menu9AppendChild(itemList, roll);
  roll->Setup();
  Menu9Rect r{};
  itemList->RowRect(&r, itemList->cursor);
  roll->anchorX = roll->anchorY = 0;
  roll->JumpPos(r.right + 12.0f, r.top - 8.0f);
  roll->SetRange(std::min(a, b), std::max(a, b));
  roll->slideKind = 1;
  roll->fadeMode = 1;
  roll->listener = this;
  roll->priority = 1001;
  Menu9PushInputFocus(roll, true);
  roll->focusOwner = roll;
  drumRoll = roll;
  quantity = roll->value;
  roll->OpenTree(true, true, false, 0);
}

void CMenu9ShopMainNull::OpenConfirm(const char* text, float gap, bool dimmed) {
  KillAllOfClass(kMenu9ClassYesNo);
  confirm = nullptr;
  if (!itemList) return;
  auto* dialog = new (std::nothrow) CMenu9YesNoNull();
  if (!dialog) return;
  Menu9AppendChild(itemList, dialog);
  Menu9DialogSetQuestion(dialog, text ? text : "");
  dialog->listener = this;
  dialog->takesFocus = 1;
  dialog->closesItself = 0;
  if (gap >= 0.0f) dialog->gap = gap;
  if (!dimmed) dialog->backdropColour[3] = 0.0f;
  confirm = dialog;
  dialog->OpenTree(true, true, false, 0);
  Menu9SetDrawPriority(dialog, 2002, true, 0);
}

void CMenu9ShopMainNull::ShowOverlay(const char* text) {
  KillAllNamed(kOverlayName);
  overlay = nullptr;
  Menu9CopyText(overlayText, sizeof overlayText, text);
  auto* window = new (std::nothrow) CMenu9WindowObj2(13);
  if (!window) return;
  Menu9AppendChild(this, window);
  window->SetName(kOverlayName);
  window->SetText(overlayText);
  window->fontSize = 38.0f;
  window->anchorX = window->anchorY = 3;
  window->JumpPos(0.0f, 0.0f);
  window->margins[0] = window->margins[2] = 64.0f;
  window->margins[1] = window->margins[3] = 48.0f;
  window->FitToText(176.0f);
  window->zoomKind = 2;
  window->fadeMode = 1;
  window->priority = 2003;
  overlay = window;
  window->OpenTree(true, true, false, 0);
}

void CMenu9ShopMainNull::OfferEquip(int32_t item) {
  offeredItem = item;
  if (equipList) equipList->SetItem(item, 0, true);
  int32_t text = kTextEquipPrompt;
  if (const ItemEntry* entry = Menu9ItemRecord(item)) {
    const uint32_t category = ItemTypeCategory(entry->type);
    if (category & 4u) text = 611;
    else if (category & 0x2000u) text = 612;
    else if (category & 0x4000u) text = 613;
  }
  ShowOverlay(LiteralText(text));
  if (!equipList) return;
  Menu9PushInputFocus(equipList, true);
  equipList->focusOwner = equipList;
  equipList->listener = this;
  equipList->SnapCursorToEquippable();
}

void CMenu9ShopMainNull::EndEquipChoice() {
  if (overlay) overlay->CloseTree(kMenu9CloseDelete, true, false, 0);
  overlay = nullptr;
  if (equipList) {
    Menu9PopInputFocus(equipList);
    equipList->listener = nullptr;
  }
  offeredItem = -1;
}

void CMenu9ShopMainNull::OpenDimmer() {
  KillAllNamed(kDimmerName);
  dimmer = nullptr;
  auto* shade = new (std::nothrow) CMenu9PlainObj();
  if (!shade) return;
  Menu9AppendChild(this, shade);
  shade->SetName(kDimmerName);
  shade->UsePlainWhite();
  shade->sprite.fillNode = 0;
  shade->sprite.quad[0] = -960.0f;
  shade->sprite.quad[1] = -540.0f;
  shade->sprite.quad[2] = 960.0f;
  shade->sprite.quad[3] = 540.0f;
  const float colour[4] = {0.0f, 0.0f, 0.0f, 0.66f};
  shade->SetColor(colour, true, 1, false, 0.0f);
  shade->anchorX = 4;
  shade->anchorY = 5;
  shade->JumpPos(0.0f, 0.0f);
  shade->fadeMode = 1;
  shade->priority = 2000;
  dimmer = shade;
  shade->OpenTree(true, true, false, 0);
}

void CMenu9ShopMainNull::OpenRankupResult(int32_t product) {
  KillAllOfClass(kMenu9ClassShopRankupResult);
  rankupResult = nullptr;
  auto* window = new (std::nothrow) CMenu9ShopRankupResultObj();
  if (!window) return;
  Menu9AppendChild(this, window);
  window->JumpSize(488.0f, 176.0f);
  window->margins[0] = window->margins[2] = 48.0f;
  window->margins[1] = window->margins[3] = 24.0f;
  window->anchorX = window->anchorY = 3;
  window->JumpPos(0.0f, 0.0f);
  window->slideDuration = 3.0f;
  window->SetProduct(product);
  window->priority = 2001;
  Menu9PushInputFocus(window, true);
  window->focusOwner = window;
  window->listener = this;
  window->colourFollow = 0;
  window->zoomKind = 2;
  window->fadeMode = 1;
  rankupResult = window;
  window->OpenTree(true, true, false, 0);
}

void CMenu9ShopMainNull::ForgetConfirm() {
  if (confirm) confirm->CloseTree(kMenu9CloseDelete, true, false, 0);
  confirm = nullptr;
}

void CMenu9ShopMainNull::ForgetDrumRoll() {
  ClickRegionDeactivateAll(true);
  if (drumRoll) drumRoll->CloseTree(kMenu9CloseDelete, true, false, 0);
  drumRoll = nullptr;
}

// ---- Messages ---------------------------------------------------------------------------------

void CMenu9ShopMainNull::Cursor(CMenu9BaseNode* sender, const Menu9Payload& p) {
  if (p.values[0] != p.values[1] && p.values[0] >= 0 && p.values[1] >= 0) MainSe(1001);
  if (sender == itemList) Refresh();
}

void CMenu9ShopMainNull::Cancel(CMenu9BaseNode* sender) {
  MainSe(1000);
  if (sender == itemList) {
    CloseTree(kMenu9CloseDelete, true, false, 0);
  } else if (sender == drumRoll) {
    ForgetDrumRoll();
    quantity = 1;
  } else if (sender == confirm) {
    ForgetConfirm();
    quantity = 1;
  } else if (sender == equipList) {
    EndEquipChoice();
  }
  if (state != kMenu9Closing) Refresh();
}

void CMenu9ShopMainNull::SwitchTab(int32_t step) {
  if (!itemList || itemList->tabCount < 2) return;
  MainSe(1004);
  const int32_t n = itemList->tabCount;
  const int32_t tab = ((itemList->currentTab + step) % n + n) % n;
  if (tabWindow) tabWindow->SetTab(tab);
  itemList->SelectTab(tab, true, true);
  Refresh();
}

void CMenu9ShopMainNull::EquipDecide(int32_t row) {
  if (!equipList || row < 0 || row >= equipList->rowCount || row >= kMenu9EquipStatusRows ||
      !equipList->rows[row].equippable || offeredItem < 0) {
    MainSe(1005);
    return;
  }
  const int32_t member = equipList->rows[row].member;
  if (Menu9EquipItem(member, offeredItem, equipList->slotIndex, false, 0)) {
    MainSe(1040);
    GetMenusArea().shopVoice(Menu9MemberSpeaker(member));
    EndEquipChoice();
  } else {
    MainSe(1005);
    PostMessage(LiteralText(kTextCannotEquip));
  }
  Refresh();
}

void CMenu9ShopMainNull::OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  if (!shop || shop->type < kShopBuy || shop->type > kShopRankUpFree) return;
  const bool rankup = shop->type == kShopRankUp || shop->type == kShopRankUpFree;
  switch (code) {
    case kMenu9MsgCursorMoved:
      Cursor(sender, payload);
      break;
    case kMenu9MsgDigitMoved:
      if (payload.values[0] != payload.values[1]) MainSe(1001);
      break;
    case kMenu9MsgValueChanged:
      if (payload.values[0] != payload.values[1]) MainSe(1021);
      if (sender == drumRoll && drumRoll) {
        quantity = drumRoll->value;
        Refresh();
      }
      break;
    case kMenu9MsgDecide:
      if (sender == equipList && equipList && shop->type != kShopSell && !rankup) {
        EquipDecide(payload.values[0]);
        break;
      }
      switch (shop->type) {
        case kShopBuy: ShopBuyDecide(sender, payload.values[0]); break;
        case kShopSell: ShopSellDecide(sender, payload.values[0]); break;
        case kShopMixFree: case kShopMix: ShopMixDecide(sender, payload.values[0]); break;
        default: ShopRankupDecide(sender, payload.values[0]); break;
      }
      break;
    case kMenu9MsgCancel:
      if (!rankup) {
        Cancel(sender);
      } else if (sender == rankupResult && rankupResult) {
        ShopRankupDecide(sender, payload.values[0]);
      } else if (sender == equipList && equipList) {
        if (rankupResult) rankupResult->CloseTree(kMenu9CloseDelete, true, false, 0);
        rankupResult = nullptr;
        EndEquipChoice();
        rankupProduct = -1;
        Refresh();
      } else if (sender == confirm && confirm) {
        if (beforeAfter) beforeAfter->CloseTree(kMenu9CloseDelete, true, false, 0);
        beforeAfter = nullptr;
        if (dimmer) dimmer->CloseTree(kMenu9CloseDelete, true, false, 0);
        dimmer = nullptr;
        Cancel(sender);
      } else {
        Cancel(sender);
      }
      break;
    case 10:
      if (sender == itemList) SwitchTab(-1);
      break;
    case 11:
      if (sender == itemList) SwitchTab(1);
      break;
    case kMenu9MsgPointer:
      if (shop->type == kShopSell || rankup || sender == itemList) RegisterListRegions(MouseGroup(shop->type));
      else if (sender == equipList && equipList) RegisterEquipRegions();
      break;
    default:
      break;
  }
}

// ---- Mouse ------------------------------------------------------------------------------------

void CMenu9ShopMainNull::RegisterListRegions(int32_t group) {
  if (!itemList) return;
  ClickRegionRemoveGroup(group);
  if (tabWindow) {
    for (int32_t i = 0; i < tabWindow->tabCount && i < kMenu9Tabs; ++i) {
      const Menu9Tab& tab = tabWindow->tabs[i];
      MouseMenuItem item;
      item.x = static_cast<int32_t>(tabWindow->absX + tab.x + (tab.width - 112.0f) / 2.0f);
      item.y = static_cast<int32_t>(tabWindow->absY - tab.height + 5.0f + (tab.height - 64.0f) / 2.0f);
      item.w = 112;
      item.h = 64;
      item.callback = [this, i](const MouseMenuItemID&, const MouseMenuItem&) {
        if (!itemList || itemList->currentTab == i) return;
        if (tabWindow) tabWindow->SetTab(i);
        itemList->SelectTab(i, true, true);
        MainSe(1004);
        itemList->OnCursorMoved(itemList->cursor, itemList->cursor);
        Refresh();
      };
      ClickRegionAdd(group, MouseMenuItemID{1000 + i, 1}, item);
    }
  }
  ShopAddRowRegions(
      group, itemList, 100, kItemListRows,
      [this](int32_t row) {
        const Menu9ItemRow* r = itemList->Row(row);
        return r && (r->good || r->recipe || r->item >= 0);
      },
      [this](int32_t row, bool click) {
        if (!itemList) return;
        const int32_t old = itemList->cursor;
        itemList->cursor = row;
        itemList->OnCursorMoved(row, old);
        Refresh();
        if (click) OnMessage(itemList, kMenu9MsgDecide, Menu9Payload{{row, 0}});
      });
  ClickRegionActivate(group, true);
  ClickRegionUpdate(kClickGroupAll);
}

void CMenu9ShopMainNull::RegisterEquipRegions() {
  constexpr int32_t kGroup = 21;
  if (!equipList) return;
  ShopAddRowRegions(
      kGroup, equipList, 0, kMenu9EquipStatusRows, [this](int32_t row) { return equipList->rows[row].equippable != 0; },
      [this](int32_t row, bool click) {
        if (!equipList) return;
        const int32_t old = equipList->cursor;
        equipList->cursor = row;
        equipList->OnCursorMoved(row, old);
        if (click) EquipDecide(row);
      });
  ClickRegionActivate(kGroup, true);
  ClickRegionUpdate(kClickGroupAll);
}
