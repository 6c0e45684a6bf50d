#include "menu9/item_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/map_services.h"
#include "menu9/arrows_bars.h"
#include "menu9/draw_widgets.h"
#include "menu9/shop_tables.h"
#include "support/capture.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "support/text_cat.h"
#include "table/calc_text.h"

namespace {

using TestShop = Menu9TestShop;
using Menu9Items::Good;

Menu9ItemFilter ShopFilter(const ShopRecord* shop) {
  Menu9ItemFilter f;
  f.shop = shop;
  return f;
}


// The item world of these tests: weapons, armour, an accessory, a costume and a costume-bank item,
// a bonus item, usable items (one with its script), a cheap item, a key item with a code, and the
// categories that sort them into tabs.
struct ListWorld {
  Menu9Harness h;
  Menu9ItemWorld w{h};
  CMenu9ItemListObj* list = new CMenu9ItemListObj();
  ListWorld() {
    w.Category(4, {1, 2}, "Weapons");
    w.Category(11, {32}, "Armour");
    w.Category(12, {57}, "Accessories");
    w.Category(14, {78, 90}, "Costumes");
    w.Category(9, {130, 135}, "Usable");
    w.Item(10, 1, "sword", 100);
    w.Item(11, 1, "axe", 300);
    w.Item(20, 32, "plate", 200);
    w.Item(30, 57, "ring", 40);
    w.Item(40, 78, "dress", 80);
    w.Item(41, 90, "bank", 80);
    w.Item(50, 135, "charm", 500);
    w.ScriptItem(60, 130, "potion").value4 = 20;
    w.Entry(60).name = "potion";
    w.Item(61, 130, "ether", 60);
    w.Item(65, 2, "bow", 120);
    w.Item(80, 130, "pebble", 3);
    w.CodedItem(70, 254).name = "key";
    w.StateFlags({700, 701});
    h.scene()->save.money = 150;
    list->JumpSize(600.0f, 900.0f);
    list->slideDuration = 0.0f;
    Menu9AppendChild(h.system()->layers[1], list);  // the harness's tree frees it
    list->TweenStep(0.0f);
    list->Layout();
    list->UpdateColour();
  }
  const Menu9ItemTab& Tab(int32_t t) const { return list->tabs[t]; }
  // The rows of a tab as "h<group>" for headings and the item (or the good's item) for others.
  std::string Rows(int32_t t) const {
    std::string out;
    const Menu9ItemTab& tab = list->tabs[t];
    for (int32_t i = 0; i < tab.count; ++i) {
      const Menu9ItemRow& r = tab.rows[i];
      if (!out.empty()) out += " ";
      if (r.item == -1 && !r.good) out += Cat("h", r.group);
      else if (r.good) out += Cat("g", r.good->itemId);
      else out += r.member >= 0 ? Cat(r.item, "@", r.member) : Cat(r.item);
    }
    return out;
  }
  std::string Draw() {
    list->absX = 100.0f;
    list->absY = 60.0f;
    h.canvas().Clear();
    list->OnDraw(1.0f);
    return Menu9DrawCalls(h.canvas());
  }
  const RecordingMenu9Canvas::Text* Text(const std::string& text) {
    for (const RecordingMenu9Canvas::Text& t : h.canvas().texts)
      if (t.text == text) return &t;
    return nullptr;
  }
};

TEST(Menu9ItemList, ShopGroupsMakeTabsAndTheMergedTab) {
  ListWorld x;
  // Every group failing gives no tab and the empty-list text.
  TestShop none(0, {{1, false, {Good(10)}}, {3, false, {Good(20)}}});
  x.list->Fill(ShopFilter(&none.record), true);
  EXPECT_EQ(x.list->tabCount, 0);
  EXPECT_EQ(x.list->rowCount, 0);
  x.Draw();
  EXPECT_NE(x.Text("T1207"), nullptr);
  // One productive group: the merged tab (its heading and rows) and the group's own tab.
  TestShop one(0, {{1, true, {Good(10), Good(60, 50)}}, {3, false, {Good(20)}}});
  x.list->Fill(ShopFilter(&one.record), true);
  ASSERT_EQ(x.list->tabCount, 2);
  EXPECT_EQ(x.Tab(0).label, kItemAllTabLabel);
  EXPECT_EQ(x.Rows(0), "h1 g10 g60");
  EXPECT_EQ(x.Rows(1), "g10 g60");
  EXPECT_EQ(x.list->listMode, kItemListGoods);
  EXPECT_EQ(x.list->cursor, 1);  // never on the heading
  // Two groups: headings by group label in the merged tab, its groups for group jumps.
  TestShop two(0, {{1, true, {Good(10)}}, {3, true, {Good(20), Good(30)}}});
  x.list->Fill(ShopFilter(&two.record), true);
  ASSERT_EQ(x.list->tabCount, 3);
  EXPECT_EQ(x.Rows(0), "h1 g10 h3 g20 g30");
  EXPECT_EQ(x.list->RowGroup(3), 3);
  x.list->SelectTab(2, true, false);
  EXPECT_EQ(x.list->RowGroup(1), 1);  // a group's own tab jumps by row
  // Goods hidden by their obtained flags: 1 needs the item obtained, 2 hides it once obtained.
  TestShop flags(0, {{1, true, {Good(10, -1, -1, 1), Good(11, -1, -1, 2), Good(-4)}}});
  x.list->Fill(ShopFilter(&flags.record), true);
  EXPECT_EQ(x.Rows(1), "g11");
  x.w.Obtain(10);
  x.w.Obtain(11);
  x.list->Fill(ShopFilter(&flags.record), true);
  EXPECT_EQ(x.Rows(1), "g10");
}

TEST(Menu9ItemList, RecipeShopsListProductsAndTestMaterials) {
  ListWorld x;
  x.w.Recipe(100, 61, 30, {{60, 2}});
  x.w.Recipe(102, 40, 500, {{20, 1}});
  TestShop mix(3, {{2, true, {Good(100), Good(102), Good(999)}}});
  x.list->Fill(ShopFilter(&mix.record), true);
  EXPECT_EQ(x.list->listMode, kItemListRecipes);
  EXPECT_EQ(x.Rows(1), "g100 g102");  // a recipe id without a recipe names no product
  ASSERT_NE(x.Tab(1).rows[0].recipe, nullptr);
  EXPECT_EQ(x.Tab(1).rows[0].recipe->product, 61);
  // Goods rows of recipe shops and headings have no item: they are answered without a look-up.
  x.list->RefreshEnabled();
  EXPECT_EQ(x.Tab(0).rows[0].enabled, 0);
  EXPECT_EQ(x.Tab(1).rows[0].enabled, 0);
  x.w.Bag(60) = 2;
  x.list->SelectTab(1, true, false);
  x.Draw();
  const RecordingMenu9Canvas::Text* fee = x.Text("30");
  const RecordingMenu9Canvas::Text* dear = x.Text("500");
  ASSERT_TRUE(fee && dear);
  EXPECT_EQ(fee->argb & 0xFFFFFFu, 0xFFFFAAu);   // payable, materials there
  EXPECT_EQ(dear->argb & 0xFFFFFFu, 0xFF7F7Fu);  // money short
  const RecordingMenu9Canvas::Text* dress = x.Text("dress");
  ASSERT_NE(dress, nullptr);
  EXPECT_EQ(dress->argb & 0xFFFFFFu, 0x7F7F7Fu);  // dimmed: no plate in the bag, money short
}

TEST(Menu9ItemList, PossessionTabsHeadingsAndCodedItemsLast) {
  ListWorld x;
  for (int32_t item : {10, 11, 20, 30, 40, 41, 50, 60, 65}) x.w.Bag(item) = 1;
  x.w.Obtain(70);  // a key item obtained, none held: last, without a count
  x.list->Fill(Menu9ItemFilter{}, true);
  ASSERT_EQ(x.list->tabCount, 6);
  EXPECT_EQ(x.list->possession, 1);
  EXPECT_EQ(x.Tab(0).label, 1);
  // Items in table order with a heading wherever the group changes: the bow after the usables
  // brings a second weapons heading.
  EXPECT_EQ(x.Rows(0), "h4 10 11 h9 50 60 h4 65");
  EXPECT_EQ(x.Rows(1), "h11 20");
  EXPECT_EQ(x.Rows(2), "h12 30");
  EXPECT_EQ(x.Rows(3), "h14 40 41");
  EXPECT_EQ(x.Rows(4), "");
  EXPECT_EQ(x.Rows(5), "h18 70");
  EXPECT_EQ(x.list->RowGroup(1), 4);
  EXPECT_TRUE(x.list->IsRowDisabled(0));
  EXPECT_FALSE(x.list->IsRowDisabled(1));
  // One tab of label 10 with the single-tab flag; the special row first.
  Menu9ItemFilter single{};
  single.singleTab = 1;
  single.specialRow = 3;
  x.list->Fill(single, true);
  ASSERT_EQ(x.list->tabCount, 1);
  EXPECT_EQ(x.Tab(0).label, 10);
  EXPECT_EQ(x.Tab(0).rows[0].item, 11003);
  EXPECT_EQ(x.Tab(0).rows[0].group, kItemGroupSpecial);
  EXPECT_EQ(x.list->cursor, 0);  // the special row is selectable
  // An equipment filter: weapons only (bit 1); member 0 may wear (bit 0).
  Menu9ItemFilter weapons{};
  weapons.equip.flags = (1 << 1) | 1;
  weapons.equip.member = 0;
  x.list->Fill(weapons, true);
  EXPECT_EQ(x.Rows(0), "h4 10 11");
  weapons.equip.member = 2;  // member 2 wears type 2: the bow
  x.list->Fill(weapons, true);
  EXPECT_EQ(x.Rows(0), "h4 65");
}

TEST(Menu9ItemList, SellAndPossessionColoursAndMarks) {
  ListWorld x;
  x.w.Bag(60) = 4;
  x.w.Bag(80) = 2;
  x.w.Bag(50) = 1;
  TestShop sell(1, {});
  x.list->Fill(ShopFilter(&sell.record), true);
  EXPECT_EQ(x.list->possession, 0);
  EXPECT_EQ(x.list->tabCount, 5);
  EXPECT_EQ(x.Rows(0), "h9 50 60 80");
  x.Draw();
  // A sell value below 4 and a bonus item are dimmed with the no-price text; the potion sells at 5.
  const RecordingMenu9Canvas::Text* five = x.Text("5");
  const RecordingMenu9Canvas::Text* pebble = x.Text("pebble");
  ASSERT_TRUE(five && pebble);
  EXPECT_EQ(five->argb & 0xFFFFFFu, 0xFFFFAAu);
  EXPECT_EQ(pebble->argb & 0xFFFFFFu, 0x7F7F7Fu);
  int32_t noPrice = 0;
  for (const auto& t : x.h.canvas().texts) noPrice += t.text == "T616";
  EXPECT_EQ(noPrice, 2);

  // Possessions: the count, dimmed rows of items that cannot be used, the unseen mark.
  x.list->Fill(Menu9ItemFilter{}, true);
  x.list->RefreshEnabled();
  x.w.Obtain(60, true);  // the potion seen
  x.Draw();
  const RecordingMenu9Canvas::Text* count = x.Text("4");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->argb & 0xFFFFFFu, 0xFFFFFFu);
  const RecordingMenu9Canvas::Text* charm = x.Text("charm");
  ASSERT_NE(charm, nullptr);
  EXPECT_EQ(charm->argb & 0xFFFFFFu, 0x7F7F7Fu);  // a bonus item is not used from the bag
}

TEST(Menu9ItemList, GoodsStateNibblesMarkNewAndSoldOut) {
  ListWorld x;
  TestShop shop(0, {{1, true, {Good(10, -1, 0), Good(61, 40, 1, 8)}}});
  x.list->Fill(ShopFilter(&shop.record), true);
  x.list->SelectTab(1, true, false);
  ASSERT_EQ(x.list->cursor, 0);
  // Leaving a row marks its good seen (bit 0 of its nibble).
  x.list->OnCursorMoved(1, 0);
  EXPECT_EQ(x.h.Flag(700) & 0xF, 1);
  EXPECT_EQ((x.h.Flag(700) >> 4) & 0xF, 0);
  x.list->OnDecide(nullptr, 0);  // the cursor row 0 again
  x.list->cursor = 1;
  const int32_t row = 1;
  x.list->OnCancel(&row, 1);
  EXPECT_EQ((x.h.Flag(700) >> 4) & 0xF, 1);
  // Bought once (bit 1) with flag 8: sold out, no price, dimmed.
  x.h.Flag(700) |= 2 << 4;
  x.Draw();
  EXPECT_EQ(x.Text("40"), nullptr);
  const RecordingMenu9Canvas::Text* ether = x.Text("ether");
  ASSERT_NE(ether, nullptr);
  EXPECT_EQ(ether->argb & 0xFFFFFFu, 0x7F7F7Fu);
  // The sword's price is its own value (100), payable.
  const RecordingMenu9Canvas::Text* price = x.Text("100");
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->argb & 0xFFFFFFu, 0xFFFFAAu);
}

TEST(Menu9ItemList, UpgradeRowsOfAWornWeapon) {
  ListWorld x;
  x.w.Recipe(101, 11, 100, {{10, 1}, {80, 1}}, 1);
  TestShop shop(4, {{9, true, {Good(101)}}});
  GameScene* scene = x.h.scene();
  scene->roster.formation[0] = 1;  // member 0 in the party
  scene->save.members[0].equipment[0] = 10;
  x.w.Bag(80) = 1;
  x.list->Fill(ShopFilter(&shop.record), true);
  EXPECT_EQ(x.list->listMode, kItemListUpgrades);
  ASSERT_EQ(x.list->tabCount, 2);
  EXPECT_EQ(x.Rows(0), "h4 10@0");
  const Menu9ItemRow& worn = x.Tab(0).rows[1];
  ASSERT_NE(worn.recipe, nullptr);
  EXPECT_EQ(worn.listed, 1);
  x.list->memberPictures[0].slot = kMenu9HarnessSheetSlot;  // the wearer's face is loaded
  x.Draw();
  // The worn sword counts as one more in the bag: the materials are there and the fee payable.
  const RecordingMenu9Canvas::Text* fee = x.Text("100");
  ASSERT_NE(fee, nullptr);
  EXPECT_EQ(fee->argb & 0xFFFFFFu, 0xFFFFAAu);
  const RecordingMenu9Canvas::Text* sword = x.Text("sword");
  ASSERT_NE(sword, nullptr);
  EXPECT_EQ(sword->argb & 0xFFFFFFu, 0xFFFFFFu);
  bool face = false;
  for (const auto& q : x.h.canvas().quads) face |= q.slot == kMenu9HarnessSheetSlot && q.vertices.size() == 6;
  EXPECT_TRUE(face);
  // A recipe the shop does not offer leaves the row unlisted and dimmed.
  TestShop other(4, {{9, true, {Good(555)}}});
  x.list->memberPictures[0].slot = -1;
  x.list->Fill(ShopFilter(&other.record), true);
  EXPECT_EQ(x.Tab(0).rows[1].listed, 0);
}

TEST(Menu9ItemList, RefillOnAnEmptiedTabHidesTheArrow) {
  ListWorld x;
  x.w.Bag(60) = 1;
  x.w.Bag(61) = 1;
  Menu9ItemFilter single{};
  single.singleTab = 1;
  ASSERT_TRUE(x.list->Open());
  x.list->Fill(single, true);
  ASSERT_NE(x.list->arrow, nullptr);
  x.list->cursor = 2;
  EXPECT_EQ(x.list->arrow->hidden, 0);
  x.w.Bag(60) = 0;
  x.list->Refill();
  EXPECT_EQ(x.list->tabCount, 1);  // the stored filter survives the refill
  EXPECT_EQ(x.list->stored.singleTab, 1);
  EXPECT_EQ(x.list->cursor, 1);
  x.w.Bag(61) = 0;
  x.list->Refill();
  EXPECT_EQ(x.list->rowCount, 0);
  EXPECT_EQ(x.list->cursor, -1);
  EXPECT_EQ(x.list->arrow->hidden, 1);
}

TEST(Menu9ItemList, TheMergedTabStopsAtItsRows) {
  ListWorld x;
  std::vector<ShopGood> many(1116, Good(10));
  std::vector<TestShop::TabSpec> specs;
  for (int32_t t = 0; t < 7; ++t) specs.push_back({t + 1, true, many});
  TestShop shop(0, specs);
  std::string log = CaptureStdout([&] { x.list->Fill(ShopFilter(&shop.record), true); });
  ASSERT_EQ(x.list->tabCount, 8);
  EXPECT_EQ(x.Tab(0).count, 1116);
  EXPECT_EQ(x.Tab(1).count, 1116);
  EXPECT_NE(log.find("Menu9 ShopItemList Over!!"), std::string::npos) << log.substr(0, 200);
  // A tab's own rows stop there too.
  many.push_back(Good(11));
  TestShop over(0, {{1, true, many}});
  log = CaptureStdout([&] { x.list->Fill(ShopFilter(&over.record), true); });
  EXPECT_EQ(x.Tab(1).count, 1116);
  EXPECT_NE(log.find("Menu9 ShopItemList Over!!"), std::string::npos);
}

TEST(Menu9ItemList, DrawListGoldens) {
  ListWorld x;
  for (int32_t item : {10, 11, 50, 60, 65}) x.w.Bag(item) = 2;
  x.w.Obtain(10, true);
  ASSERT_TRUE(x.list->Open());  // the cursor frame's sheet and the menu picture
  x.list->Fill(Menu9ItemFilter{}, true);
  x.list->RefreshEnabled();
  EXPECT_TRUE(Menu9Harness::Golden("item_list_possessions", x.Draw()));
  x.w.Recipe(100, 61, 30, {{60, 2}});
  TestShop shop(0, {{1, true, {Good(10, -1, 0), Good(61, 400, 1, 8)}}, {3, true, {Good(20)}}});
  x.list->Fill(ShopFilter(&shop.record), true);
  EXPECT_TRUE(Menu9Harness::Golden("item_list_shop", x.Draw()));
}

// The row's icon is the item's icon number (column 7), not its price (column 4).
TEST(Menu9ItemList, RowIconIsTheIconColumn) {
  ListWorld x;
  MapServices& services = GetMapServices();
  const int32_t saved = services.systemIconSheets[0];
  CTexMgr* savedTextures = services.textures;
  services.systemIconSheets[0] = kMenu9HarnessSheetSlot;
  services.textures = &x.h.textures();
  x.w.Entry(61).value7 = 17;  // the ether costs 60
  x.h.canvas().Clear();
  Menu9ItemLine row;
  row.x = 100.0f;
  row.y = 200.0f;
  row.width = 600.0f;
  row.height = 80.0f;
  Menu9DrawItemRow(61, row);
  float want[4], other[4];
  GetIconUV(17, &want[0], &want[1], &want[2], &want[3], 0, 0);
  GetIconUV(60, &other[0], &other[1], &other[2], &other[3], 0, 0);
  services.systemIconSheets[0] = saved;
  services.textures = savedTextures;
  ASSERT_NE(want[0], other[0]);
  const RecordingMenu9Canvas::Quad* icon = nullptr;
  for (const auto& q : x.h.canvas().quads)
    if (q.slot == kMenu9HarnessSheetSlot && q.vertices.size() == 6) icon = &q;
  ASSERT_NE(icon, nullptr);
  EXPECT_FLOAT_EQ(icon->vertices[0].u, want[0]);
  EXPECT_FLOAT_EQ(icon->vertices[0].v, want[1]);
  EXPECT_FLOAT_EQ(icon->vertices[3].u, want[2]);
  EXPECT_FLOAT_EQ(icon->vertices[3].v, want[3]);
}

}  // namespace
