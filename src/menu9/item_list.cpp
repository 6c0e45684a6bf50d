#include "menu9/item_list.h"

#include <cstdio>
#include <cstring>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"
#include "menu9/arrows_bars.h"
#include "menu9/draw_prims.h"
#include "menu9/draw_widgets.h"
#include "menu9/list_helpers.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/shop_tables.h"
#include "menu9/windows.h"
#include "party/party_equip.h"
#include "table/item_table.h"
#include "table/item_tables.h"

namespace {

constexpr int32_t kTextEmpty = 1207, kTextEmptyUpgrade = 1219, kTextCount = 615, kTextNoPrice = 616;
constexpr int32_t kTextDefaultHeading = 662;
constexpr float kRowHeight = 72.0f;
constexpr int32_t kSoldOutBit = 2;

bool InItemTable(int32_t item) { return item >= 0 && item < kItemCount; }

Menu9ItemRow* NewRows() {
  return static_cast<Menu9ItemRow*>(MemCalloc(kItemListRows, sizeof(Menu9ItemRow)));
}

Menu9ItemRow Heading(int32_t group) { return Menu9ItemRow{nullptr, nullptr, -1, -1, group, 0, 1, 1}; }

bool IsHeading(const Menu9ItemRow& r) { return r.item == -1 && r.member == -1 && !r.good && !r.recipe; }

bool TabHolds(const ShopTab& tab) { return Menu9ProgramHolds(tab.program, tab.programSize); }

// The category record's type of the item's type, 18 without one.
int32_t GroupOf(const ItemEntry* e) {
  const InvEntry* c = e ? Menu9FindItemCategory(e->type) : nullptr;
  return c ? c->first : kItemGroupNone;
}

void Scale(float* out, const float* in, float r, float g, float b) {
  out[0] = in[0] * r;
  out[1] = in[1] * g;
  out[2] = in[2] * b;
  out[3] = in[3];
}

}  // namespace

bool Menu9ShopEntryVisible(const ShopGood& good, int32_t item) {
  if (!Menu9ProgramHolds(good.program, good.programSize)) return false;
  if (item < 0) return false;
  if (good.flags == 0) return true;
  const bool obtained = item < 1000 && ItemIdObtained(Menu9Scene(), item);
  if ((good.flags & 1) && !obtained) return false;
  if ((good.flags & 2) && obtained) return false;
  return true;
}

bool Menu9ItemPassesFilter(int32_t item, const Menu9EquipFilter& f) {
  if (f.flags == 0) return true;
  const ItemEntry* e = Menu9ItemRecord(item);
  const uint32_t category = e ? ItemTypeCategory(e->type) : 0u;
  static constexpr uint32_t kBits[6] = {1u, 2u, 4u, 0x2000u, 0x4000u, 0x10u};
  for (int32_t bit = 1; bit <= 7; ++bit) {
    if (!(f.flags & (1 << bit))) continue;
    if (!e) return false;
    const uint32_t need = bit <= 6 ? kBits[bit - 1] : 0x10u;
    if (!(category & need)) return false;
    if (bit == 7 && item < 1000 && Menu9BonusSlotOf(item) >= 0) return false;
  }
  if ((f.flags & 1) && Menu9EquipState(f.member, item, f.slot) != 0) return false;
  return true;
}

// ---- The list ---------------------------------------------------------------------------------

CMenu9ItemListObj::CMenu9ItemListObj() {
  classId = kMenu9ClassItemList;
  SetName("ItemListObj");
  arrowKind = 8;
  scrollBarKind = 10;
  scrollBarOffsetX = 32.0f;
  frameStyle = 9;
}

CMenu9ItemListObj::~CMenu9ItemListObj() {
  Clear();
  Menu9ReleaseTextureSlot(menuPicture, true);
  menuPicture = -1;
  for (MemberPicture& p : memberPictures) {
    Menu9ReleaseTextureSlot(p.slot, true);
    p.slot = -1;
  }
}

void CMenu9ItemListObj::Clear() {
  for (Menu9ItemTab& t : tabs) {
    MemFree(t.rows);
    t = Menu9ItemTab{};
  }
  tabCount = 0;
  possession = 0;
  freeUpgrade = 0;
  stored = Menu9ItemFilter{};
}

const Menu9ItemRow* CMenu9ItemListObj::Row(int32_t row) const {
  if (currentTab < 0 || currentTab >= tabCount) return nullptr;
  const Menu9ItemTab& t = tabs[currentTab];
  return t.rows && row >= 0 && row < t.count ? &t.rows[row] : nullptr;
}

void CMenu9ItemListObj::Fill(Menu9ItemFilter filter, bool resetCursor) {
  Clear();
  if (GameContext* c = Menu9Game()) RebuildItemRefTable(c->items.get());
  const ShopRecord* shop = filter.shop;
  if (!shop) {
    possession = 1;
    BuildPossessionTabs(nullptr, PossessionKind::kPossessions, filter);
  } else {
    switch (shop->type) {
      case kShopSell: BuildPossessionTabs(shop, PossessionKind::kSell, filter); break;
      case kShopRankUpFree: freeUpgrade = 1; [[fallthrough]];
      case kShopRankUp: BuildPossessionTabs(shop, PossessionKind::kUpgrade, filter); break;
      case kShopBuy: case kShopMixFree: case kShopMix: BuildShopTabs(*shop); break;
      default: break;
    }
  }
  stored = filter;
  if (currentTab > tabCount - 1) currentTab = tabCount - 1;
  if (currentTab < 0) currentTab = 0;
  SelectTab(currentTab, resetCursor, false);
}

void CMenu9ItemListObj::BuildShopTabs(const ShopRecord& shop) {
  listMode = shop.type == kShopMixFree || shop.type == kShopMix ? kItemListRecipes : kItemListGoods;
  tabCount = 1;  // tab 0 is the merged tab
  for (int32_t g = 0; shop.tabs && g < shop.tabCount && tabCount < kItemListTabs; ++g) {
    const ShopTab& group = shop.tabs[g];
    if (!TabHolds(group)) continue;
    Menu9ItemTab& tab = tabs[tabCount];
    tab = Menu9ItemTab{group.kind, NewRows(), 0};
    if (!tab.rows) continue;
    for (int32_t k = 0; group.goods && k < group.goodsCount; ++k) {
      const ShopGood& good = group.goods[k];
      const MixRecipe* recipe = nullptr;
      int32_t item = good.itemId;
      if (listMode == kItemListRecipes) {
        recipe = Menu9FindRecipe(good.itemId);
        item = recipe ? recipe->product : -1;
      }
      if (!Menu9ShopEntryVisible(good, item)) continue;
      if (tab.count > kItemListRows - 1) {
        ErrorLog("Menu9 ShopItemList Over!!\n");
        continue;
      }
      tab.rows[tab.count++] = Menu9ItemRow{&good, recipe, -1, -1, kItemGroupNone, 0, 1, 1};
    }
    if (tab.count == 0) {
      MemFree(tab.rows);
      tab = Menu9ItemTab{};
      continue;
    }
    ++tabCount;
  }
  if (tabCount < 2) {
    tabCount = 0;
    return;
  }
  for (int32_t t = 1; t < tabCount; ++t) MergeIntoAllTab(tabs[t]);
}

void CMenu9ItemListObj::MergeIntoAllTab(const Menu9ItemTab& source) {
  Menu9ItemTab& all = tabs[0];
  if (!all.rows) {
    all = Menu9ItemTab{kItemAllTabLabel, NewRows(), 0};
    if (!all.rows) return;
  }
  // The merged tab holds 1116 rows like every tab: what does not fit is dropped.
  if (all.count >= kItemListRows) {
    ErrorLog("Menu9 ShopItemList Over!!\n");
    return;
  }
  all.rows[all.count++] = Heading(source.label);
  for (int32_t i = 0; i < source.count; ++i) {
    if (all.count >= kItemListRows) {
      ErrorLog("Menu9 ShopItemList Over!!\n");
      return;
    }
    Menu9ItemRow copy = source.rows[i];
    copy.group = source.label;
    all.rows[all.count++] = copy;
  }
}

void CMenu9ItemListObj::BuildPossessionTabs(const ShopRecord* shop, PossessionKind kind, const Menu9ItemFilter& f) {
  static constexpr int32_t kSell[] = {1, 3, 4, 5, 10};
  static constexpr int32_t kUpgrade[] = {9, 3};
  static constexpr int32_t kAll[] = {1, 3, 4, 5, 10, 11};
  static constexpr int32_t kSingle[] = {10};
  const int32_t* labels = kAll;
  int32_t count = 6;
  listMode = kItemListPossessions;
  if (kind == PossessionKind::kSell) {
    labels = kSell;
    count = 5;
  } else if (kind == PossessionKind::kUpgrade) {
    labels = kUpgrade;
    count = 2;
    listMode = kItemListUpgrades;
  } else if (f.singleTab) {
    labels = kSingle;
    count = 1;
  }
  for (int32_t t = 0; t < count; ++t) {
    tabs[t] = Menu9ItemTab{labels[t], NewRows(), 0};
    if (f.specialRow == 0 || !tabs[t].rows) continue;
    if (tabs[t].count >= kItemListRows) {
      ErrorLog("Menu9 PossItemList Over!! (Special)\n");
      continue;
    }
    tabs[t].rows[tabs[t].count++] =
        Menu9ItemRow{nullptr, nullptr, kItemSpecialRowBase + f.specialRow, -1, kItemGroupSpecial, 0, 1, 1};
  }
  tabCount = count;
  const GameContext* c = Menu9Game();
  const ItemTable* items = c ? c->items.get() : nullptr;
  if (!items || !items->entries) return;
  // Candidates in table order; possessions put obtained coded items without a count last.
  int32_t order[kItemCount];
  int32_t n = 0, late = 0;
  int32_t lateItems[kItemCount];
  for (int32_t i = 0; i < kItemCount; ++i) {
    const ItemEntry& e = items->entries[i];
    if (e.detailKind == 0 || e.type == 0) continue;
    const bool coded = Menu9IsObtainedCodedItem(e.id);
    if (kind != PossessionKind::kPossessions) {
      if (!coded) order[n++] = e.id;
    } else if (coded && Menu9BagCount(e.id) <= 0) {
      lateItems[late++] = e.id;
    } else {
      order[n++] = e.id;
    }
  }
  for (int32_t i = 0; i < late; ++i) order[n++] = lateItems[i];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = order[i];
    if (Menu9BagCount(id) <= 0 && !Menu9IsObtainedCodedItem(id)) continue;
    const ItemEntry* e = Menu9ItemRecord(id);
    const int32_t label = Menu9ItemCategoryClass(e ? e->type : 0);
    int32_t tab = -1;
    for (int32_t t = 0; t < tabCount && tab < 0; ++t)
      if (tabs[t].label == label) tab = t;
    for (int32_t t = 0; t < tabCount && tab < 0; ++t)
      if (tabs[t].label == 10) tab = t;
    if (tab >= 0) AddItemRow(shop, kind, tab, id, f.equip, -1);
  }
  if (kind == PossessionKind::kUpgrade) {
    int32_t members[6];
    const int32_t m = Menu9RosterMembers(members);
    GameScene* scene = Menu9Scene();
    for (int32_t k = 0; scene && k < m; ++k) {
      if (members[k] < 0 || members[k] >= kPartyMembers) continue;
      const int32_t worn = scene->save.members[members[k]].equipment[kEquipWeapon];
      if (worn > 0) AddItemRow(shop, kind, 0, worn, f.equip, members[k]);
    }
  }
}

void CMenu9ItemListObj::AddItemRow(const ShopRecord* shop, PossessionKind kind, int32_t t, int32_t item,
                                   const Menu9EquipFilter& filter, int32_t member) {
  if (t < 0 || t >= tabCount || !tabs[t].rows) return;
  Menu9ItemTab& tab = tabs[t];
  const MixRecipe* recipe = nullptr;
  uint8_t listed = 1;
  if (kind == PossessionKind::kUpgrade) {
    listed = 0;
    const MixTable* mixes = Menu9Mixes();
    for (int32_t i = 0; mixes && mixes->recipes && i < mixes->count && !recipe; ++i) {
      const MixRecipe& r = mixes->recipes[i];
      if (!(r.flags & 1)) continue;
      for (int32_t p = 0; p < r.pairCount && p < kMixPairs; ++p)
        if (r.pairs[p].item == item) recipe = &r;
    }
    for (int32_t g = 0; recipe && shop && shop->tabs && g < shop->tabCount && !listed; ++g) {
      const ShopTab& group = shop->tabs[g];
      if (!TabHolds(group)) continue;
      for (int32_t k = 0; group.goods && k < group.goodsCount && !listed; ++k)
        if (group.goods[k].itemId == recipe->id && Menu9ShopEntryVisible(group.goods[k], recipe->product)) listed = 1;
    }
  }
  const ItemEntry* e = Menu9ItemRecord(item);
  if (e && (e->flags & 8u) && !(e->code && (e->flags & 4u))) return;
  if (!Menu9ItemPassesFilter(item, filter)) return;
  const int32_t group = GroupOf(e);
  if (tab.count >= kItemListRows) {
    ErrorLog("Menu9 PossItemList Over!!\n");
    return;
  }
  if (tab.count == 0 || tab.rows[tab.count - 1].group != group) {
    tab.rows[tab.count++] = Heading(group);
    if (tab.count - 1 == kItemListRows - 1) {
      ErrorLog("Menu9 PossItemList Over!!\n");
      return;
    }
  }
  const int32_t category = e ? static_cast<int32_t>(ItemTypeCategory(e->type)) : 0;
  tab.rows[tab.count++] = Menu9ItemRow{nullptr, recipe, item, member, group, category, 1, listed};
}

void CMenu9ItemListObj::SelectTab(int32_t tab, bool resetCursor, bool markSeen) {
  if (markSeen && tab != currentTab) MarkRowSeen(currentTab, cursor);
  const bool same = tab == currentTab;
  currentTab = tab;
  Menu9SetListRows(this, kRowHeight, tab >= 0 && tab < tabCount ? tabs[tab].count : 0, 1);
  if (resetCursor) Menu9ResetListCursor(this, same);
  HideArrowWhileEmpty();
}

void CMenu9ItemListObj::HideArrowWhileEmpty() {
  if (arrow && (arrow->classId == 7 || arrow->classId == 8)) arrow->hidden = rowCount == 0 ? 1 : 0;
}

void CMenu9ItemListObj::Refill() {
  Fill(stored, false);
  SnapToEnabledRow(true);
  const int32_t before = cursor;
  if (cursor < 0) cursor = 0;
  else if (cursor >= rowCount) cursor = rowCount - 1;
  if (cursor != before && rowCount > 0) SnapToEnabledRow(true);
  HideArrowWhileEmpty();
}

void CMenu9ItemListObj::RefreshEnabled() {
  for (int32_t t = 0; t < tabCount; ++t) {
    for (int32_t i = 0; tabs[t].rows && i < tabs[t].count; ++i) {
      Menu9ItemRow& r = tabs[t].rows[i];
      int32_t item = r.item;
      if (item == -1 && r.good) {
        if (listMode == kItemListGoods) item = r.good->itemId;
        else if (listMode == kItemListUpgrades && r.recipe) item = r.recipe->product;
      }
      r.enabled = Menu9ItemSelectable(item, -1) ? 1 : 0;
    }
  }
}

void CMenu9ItemListObj::MarkRowSeen(int32_t tab, int32_t row) {
  if (tab < 0 || tab >= tabCount || !tabs[tab].rows || row < 0 || row >= tabs[tab].count) return;
  const ShopGood* good = tabs[tab].rows[row].good;
  const Menu9NibbleFlags* nibbles = Menu9ShopStates();
  if (!good || good->stateId == -1 || !nibbles) return;
  nibbles->Set(good->stateId, nibbles->Get(good->stateId) | 1);
}

void CMenu9ItemListObj::RefreshMemberPictures() {
  int32_t members[6];
  const int32_t n = Menu9RosterMembers(members);
  for (int32_t i = 0; i < 20; ++i) {
    for (int32_t k = 0; k < n; ++k) {
      if (members[k] != i) continue;
      const int32_t shown = Menu9IsMemberJoined(i) ? Menu9AltMemberType(i) : i;
      Menu9SwapMemberPicture(memberPictures[i].name, &memberPictures[i].slot, shown);
    }
  }
}

// ---- Node slots -------------------------------------------------------------------------------

void CMenu9ItemListObj::OnCursorMoved(int32_t newRow, int32_t oldRow) {
  if (newRow != oldRow) MarkRowSeen(currentTab, oldRow);
  CMenu9RowListBaseObj::OnCursorMoved(newRow, oldRow);
}

void CMenu9ItemListObj::OnDecide(const int32_t* values, int32_t count) {
  MarkRowSeen(currentTab, values && count > 0 ? values[0] : cursor);
  CMenu9RowListBaseObj::OnDecide(values, count);
}

void CMenu9ItemListObj::OnCancel(const int32_t* values, int32_t count) {
  MarkRowSeen(currentTab, values && count > 0 ? values[0] : cursor);
  CMenu9RowListBaseObj::OnCancel(values, count);
}

bool CMenu9ItemListObj::IsRowDisabled(int32_t row) {
  const Menu9ItemRow* r = Row(row);
  return r && IsHeading(*r);
}

int32_t CMenu9ItemListObj::RowGroup(int32_t row) {
  const Menu9ItemRow* r = Row(row);
  if (!r) return row;
  if (listMode == kItemListUpgrades || listMode == kItemListPossessions) return r->group;
  return tabs[currentTab].label == kItemAllTabLabel ? r->group : row;
}

void CMenu9ItemListObj::OnUpdate(float dt) {
  CMenu9RowListBaseObj::OnUpdate(dt);
  if (signalBits != 0) RefreshMemberPictures();
}

bool CMenu9ItemListObj::Open() {
  if (!CMenu9RowListBaseObj::Open()) return false;
  if (menuPicture < 0) menuPicture = Menu9LoadTexture("system/menu9_00.itp");
  RefreshMemberPictures();
  HideArrowWhileEmpty();
  return true;
}

void CMenu9ItemListObj::OnDraw(float factor) {
  CMenu9RowListBaseObj::OnDraw(factor);
  const float alpha = finalColour[3] * factor;
  if (alpha <= 0.0f || rowCount != 0 || !drawRows) return;
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const char* text = LiteralText(listMode == kItemListUpgrades ? kTextEmptyUpgrade : kTextEmpty);
  float textWidth = 0.0f;
  int32_t lines = 0;
  if (canvas.measureFormatted) canvas.measureFormatted(text, 32.0f, &textWidth, &lines);
  const float inner = width - margins[0] - margins[2];
  float squeeze = 1.0f;
  if (textWidth > inner && textWidth > 0.0f) {
    squeeze = inner / textWidth;
    textWidth = inner;
  }
  const float x = absX + margins[0] + (inner - textWidth + finalWidth - width) / 2.0f;
  const float bottom = absY + finalHeight < 1026.0f ? absY + finalHeight : 1026.0f;
  const float top = absY > 54.0f ? absY : 54.0f;
  const float y = (bottom + top) / 2.0f - 16.0f;
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  if (canvas.drawFormatted)
    canvas.drawFormatted(x, y, text, 32.0f, alpha, squeeze, 99999, Menu9PackArgb(colour), 0, nullptr);
}

void CMenu9ItemListObj::DrawHeading(const Menu9RowParams& p, const Menu9ItemRow& r) {
  const char* caption = nullptr;
  if (listMode == kItemListGoods || listMode == kItemListRecipes) {
    caption = Menu9LabelText(r.group);
  } else {
    const GameContext* c = Menu9Game();
    const InvTable* table = c ? c->inventory.get() : nullptr;
    for (int32_t i = 0; table && table->entries && i < table->count && !caption; ++i)
      if (table->entries[i].first == r.group) caption = table->entries[i].name;
    if (!caption) caption = LiteralText(kTextDefaultHeading);
  }
  const float colour[4] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3] * p.visibility};
  Menu9DrawPlate(p.x, p.y, p.width, p.height, caption, colour);
}

void CMenu9ItemListObj::DrawRow(const Menu9RowParams& p) {
  const Menu9ItemRow* r = Row(p.row);
  if (!r) return;
  if (p.row == cursor) DrawCursorFrameAround(p, 16.0f, 16.0f, 0.0f, 0.0f);
  if (IsHeading(*r)) {
    DrawHeading(p, *r);
    return;
  }
  float base[4] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3] * p.visibility};
  Menu9ItemLine line;
  line.x = p.x;
  line.y = p.y;
  line.width = p.width;
  line.height = p.height;
  line.nameWidth = p.width - 120.0f;
  line.rightWidth = 120.0f;
  float price[4], shortColour[4];
  Scale(price, base, 1.0f, 1.0f, 0.667f);
  Scale(shortColour, base, 1.0f, 0.5f, 0.5f);
  const float* valueColour = base;
  bool dimmed = false;
  char value[256] = "";
  int32_t item = r->item;
  GameScene* scene = Menu9Scene();
  const int32_t money = scene ? static_cast<int32_t>(scene->save.money) : 0;
  bool soldOut = false;
  if (r->item >= kItemSpecialRowBase) {
    // The special row: an undimmed row with no value.
  } else if (possession) {
    dimmed = r->enabled == 0;
    if (!Menu9IsObtainedCodedItem(item)) {
      // The count format is a data text: used only when it takes exactly the count.
      const char* format = LiteralText(kTextCount);
      const int32_t count = Menu9BagCount(item);
      if (!FormatTakes(format, {count}) || !CheckedFormat(value, sizeof value, format, {count}))
        std::snprintf(value, sizeof value, "%d", count);
    }
  } else if (listMode == kItemListPossessions) {
    const ItemEntry* e = Menu9ItemRecord(item);
    const int32_t worth = e ? Menu9ItemPrice(*e) : 0;
    dimmed = worth < 4 || (e && e->type == 135);
    if (dimmed) {
      SafeCopyString(value, LiteralText(kTextNoPrice), sizeof value);
    } else {
      std::snprintf(value, sizeof value, "%d", worth >> 2);
      valueColour = price;
    }
  } else if (listMode == kItemListUpgrades) {
    const MixRecipe* recipe = r->recipe;
    if (!recipe) {
      dimmed = true;
      SafeCopyString(value, LiteralText(kTextNoPrice), sizeof value);
    } else {
      const bool moneyShort = !freeUpgrade && money < recipe->fee;
      const int32_t worn = r->member >= 0 && r->member < kPartyMembers ? 1 : 0;
      const bool full = ItemStackLimit(scene, recipe->product) - GetItemCount(scene, recipe->product) + worn < 1;
      const bool materials = Menu9HasMaterials(recipe, 1, worn ? r->item : -1);
      dimmed = moneyShort || full || !r->listed || !materials;
      if (!freeUpgrade) std::snprintf(value, sizeof value, "%d", recipe->fee);
      valueColour = moneyShort ? shortColour : price;
    }
  } else {
    const ShopGood* good = r->good;
    const MixRecipe* recipe = r->recipe;
    item = listMode == kItemListRecipes ? (recipe ? recipe->product : -1) : (good ? good->itemId : -1);
    const ItemEntry* e = Menu9ItemRecord(item);
    int32_t cost = 0;
    if (listMode == kItemListRecipes) cost = recipe ? recipe->fee : 0;
    else cost = good && good->price != -1 ? good->price : (e ? Menu9ItemPrice(*e) : 0);
    const bool free = stored.shop && stored.shop->type == kShopMixFree;
    const bool moneyShort = !free && money < cost;
    const bool full = ItemStackLimit(scene, item) - GetItemCount(scene, item) < 1;
    const Menu9NibbleFlags* nibbles = Menu9ShopStates();
    soldOut = good && (good->flags & 8) && nibbles && (nibbles->Get(good->stateId) & kSoldOutBit);
    bool materials = true;
    if (listMode == kItemListRecipes) materials = recipe && Menu9HasMaterials(recipe, 1, -1);
    dimmed = moneyShort || full || soldOut || !materials;
    if (!free && !soldOut) std::snprintf(value, sizeof value, "%d", cost);
    valueColour = moneyShort ? shortColour : price;
    if (!InItemTable(item)) return;
  }
  float name[4], second[4], third[4];
  const float dim = dimmed ? 0.5f : 1.0f;
  Scale(name, base, dim, dim, dim);
  Scale(second, base, dim, 0.773f * dim, 0.329f * dim);
  if (dimmed && listMode == kItemListUpgrades && !r->recipe) valueColour = name;
  std::memcpy(line.nameColour, name, sizeof name);
  std::memcpy(line.lineColour, second, sizeof second);
  std::memcpy(third, valueColour, sizeof third);
  std::memcpy(line.rightColour, third, sizeof third);
  line.rightText = value;
  const bool wornFace = listMode == kItemListUpgrades && r->member >= 0 && r->member < kPartyMembers &&
                        memberPictures[r->member].slot >= 0;
  if (wornFace && !freeUpgrade) line.nameWidth -= 112.0f;
  Menu9DrawItemRow(item, line);
  const float right = p.x + p.width, bottom = p.y + p.height;
  const float glint[4] = {1.0f, 1.0f, 1.0f, base[3]};
  if (possession && item >= 0 && item < 1000 && scene &&
      !((scene->save.obtainedA.bits[item / 4] >> (2 * (item % 4) + 1)) & 1u)) {
    Menu9DrawCursorGlint(p.x, bottom - 32.0f, glint);
  }
  if (r->good && r->good->stateId != -1) {
    const Menu9NibbleFlags* nibbles = Menu9ShopStates();
    if (!nibbles || !(nibbles->Get(r->good->stateId) & 1)) Menu9DrawCursorGlint(p.x, bottom - 32.0f, glint);
  }
  if (soldOut && menuPicture >= 0) {
    Menu9Vertex v[6];
    Menu9BuildQuad(v, right - 208.0f, bottom - 60.0f, right + 32.0f, bottom - 12.0f, 0.0f, 0.0f, 0.84375f, 0.640625f,
                   0.9609375f, 0.6640625f, nullptr);
    Menu9DrawQuad(menuPicture, v, 6, sizeof v, base, nullptr);
  }
  if (wornFace) {
    const float left = right - 112.0f - (freeUpgrade ? 0.0f : 120.0f);
    Menu9Vertex v[6];
    Menu9BuildQuad(v, left, bottom - 68.0f, left + 112.0f, bottom - 4.0f, 0.0f, 0.0f, 0.765625f, 0.53125f, 0.984375f,
                   0.78125f, nullptr);
    Menu9DrawQuad(memberPictures[r->member].slot, v, 6, sizeof v, name, nullptr);
  }
}

