// The shop screens driven frame by frame on the menu harness: one scenario per shop type (buy,
// sell, mix, rank-up) asserting on the result flag, the bag, the money, the state nibbles, the
// sounds and the focus; the refusal tables; cancels that must leave money and bag as they were;
// the idle code and the key block; the entry screen's rows, decide, cancel and plate.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/game_area.h"
#include "game/member_records.h"
#include "hal/crt_rand.h"
#include "libmisc/libmisc_area.h"
#include "menu9/dialogs.h"
#include "menu9/drum_roll.h"
#include "menu9/equip_status_list.h"
#include "menu9/info_bar.h"
#include "menu9/item_list.h"
#include "menu9/menu9_focus.h"
#include "menu9/plain_obj.h"
#include "menu9/shop_tables.h"
#include "menu9/windows.h"
#include "menus/menus_area.h"
#include "menus/shop/shop_emblem.h"
#include "menus/shop/shop_panels.h"
#include "menus/shop/shop_screens.h"
#include "platform/action_bindings.h"
#include "platform/platform_interface.h"
#include "platform/click_regions.h"
#include "support/capture.h"
#include "support/fake_store.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "support/sound_trace.h"

namespace shop_screens_test {
namespace {

constexpr int32_t kResult = 900;

using Menu9Items::Good;

// A shop of tab kinds 1, 2, ... over the goods: shop 60, "Shop".
std::vector<Menu9TestShop::TabSpec> Tabs(const std::vector<std::vector<ShopGood>>& goods) {
  std::vector<Menu9TestShop::TabSpec> specs;
  for (size_t t = 0; t < goods.size(); ++t) specs.push_back({static_cast<int32_t>(t) + 1, true, goods[t]});
  return specs;
}
struct TestShop : Menu9TestShop {
  TestShop(int32_t type, const std::vector<std::vector<ShopGood>>& tabGoods, int32_t emblem = 0)
      : Menu9TestShop(type, Tabs(tabGoods)) {
    record.id = 60;
    record.name = "Shop";
    record.emblem = emblem;
  }
};

MenuInputFrame Pad(int32_t slot) {
  MenuInputFrame f;
  f.triggered = {slot};
  return f;
}
MenuInputFrame Up() {
  MenuInputFrame f;
  f.repeated = {10};
  f.held = {10};
  return f;
}

// The item world: 10 a potion (price 250, stack 9), 11 an herb, 12 a key charm, 13 a sword (a
// weapon member 0 may wear), 20 a mixed product, 30 a rank-up source worn or in the bag, 31 its
// ranked-up form; prices and names as below; members 0 and 6 in the party.
struct ShopWorld {
  Menu9Harness h;
  Menu9ItemWorld w{h};
  SoundTraceEngine sound;
  std::vector<int32_t> voices;
  void (*savedVoice)(int32_t) = nullptr;
  ShopWorld() {
    ShopRegisterScreens();
    w.Category(9, {127, 130}, "Usable");
    w.Category(11, {1}, "Arms");  // class 3: a tab of the rank-up list
    w.Item(10, 127, "potion", 250);
    w.Item(11, 130, "herb", 8);
    w.Item(12, 130, "charm", 100);
    w.Item(13, 1, "sword", 400);
    w.Item(14, 130, "pebble", 3);
    w.Item(15, 130, "stone", 4);
    w.Item(16, 130, "gem", 100);
    w.Item(17, 130, "shard", 40);
    w.Entry(16).id = 17;  // sold as the shard
    w.Item(20, 130, "elixir", 0);
    w.Item(30, 1, "blade", 300);
    w.Item(31, 1, "blade+", 900);
    w.StateFlags({700, 701});
    h.scene()->roster.formation[0] = 1;
    h.scene()->roster.formation[1] = 7;
    h.Flag(kJoinFlagBase + 0) = 1;
    h.Flag(kJoinFlagBase + 6) = 1;
    h.scene()->save.money = 1000;
    savedVoice = GetMenusArea().shopVoice;
    static std::vector<int32_t>* sink = nullptr;
    sink = &voices;
    GetMenusArea().shopVoice = [](int32_t speaker) { sink->push_back(speaker); };
    ResetSoundCalls();
  }
  ~ShopWorld() { GetMenusArea().shopVoice = savedVoice; }

  CMenu9ShopMainNull* Open(const TestShop& shop) {
    EXPECT_NE(ShopOpenMain(h.scene(), &shop.record, kResult), nullptr);
    Menu9ScreenEntry* e = Menu9FindScreen(h.system(), kMenu9ClassShop);
    auto* root = e ? static_cast<CMenu9ShopMainNull*>(e->node) : nullptr;
    Settle();
    ResetSoundCalls();
    return root;
  }
  // One input frame, then frames enough for the focus to settle.
  void Step(const MenuInputFrame& f) {
    h.Frame(f);
    Settle();
  }
  void Settle() { h.Frames(3); }
  int32_t Money() const { return static_cast<int32_t>(h.scene()->save.money); }
  int16_t& Bag(int32_t item) { return w.Bag(item); }
  int32_t Result() { return h.Flag(kResult); }
  static std::vector<int32_t> Played() { return SoundTraceEngine::Numbers(kSoundCallPlaySE3D); }
  // Puts the list's cursor on the row whose good (or item) is the given one.
  void Point(CMenu9ShopMainNull* root, int32_t item) {
    CMenu9ItemListObj* list = root->itemList;
    ASSERT_NE(list, nullptr);
    for (int32_t t = 0; t < list->tabCount; ++t) {
      list->SelectTab(t, true, false);
      for (int32_t r = 0; r < list->rowCount; ++r) {
        const Menu9ItemRow* row = list->Row(r);
        if (!row) continue;
        const int32_t at = row->recipe && list->listMode == kItemListRecipes ? row->recipe->product
                           : row->good                                  ? row->good->itemId
                                                                        : row->item;
        if (at == item) {
          list->cursor = r;
          root->Refresh();
          return;
        }
      }
    }
    FAIL() << "no row for item " << item;
  }
};

// ---- Buying -----------------------------------------------------------------------------------

TEST(ShopBuy, BuyThreeWritesTheCodesTakesTheMoneyAndFillsTheBag) {
  ShopWorld x;
  TestShop shop(kShopBuy, {{Good(10), Good(11)}});
  CMenu9ShopMainNull* root = x.Open(shop);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(x.Result(), kShopResultOpened);
  x.Bag(10) = 5;
  x.Point(root, 10);
  x.Step(MenuAct(100));  // 250 each, 1000 money, room 9 - 5: 1..4
  ASSERT_NE(root->drumRoll, nullptr);
  EXPECT_EQ(root->drumRoll->minimum, 1);
  EXPECT_EQ(root->drumRoll->maximum, 4);
  EXPECT_EQ(Menu9FocusedNode(false, -1), root->drumRoll);
  x.Step(Up());
  x.Step(Up());
  EXPECT_EQ(root->quantity, 3);
  EXPECT_EQ(root->feeWindow->quantity, 3);
  x.Step(Pad(12));
  ASSERT_NE(root->confirm, nullptr);
  EXPECT_EQ(root->drumRoll, nullptr);
  EXPECT_EQ(x.Money(), 1000) << "nothing is paid before the answer";
  x.Step(MenuAct(100));  // yes
  EXPECT_EQ(root->confirm, nullptr);
  EXPECT_EQ(x.Bag(10), 8);
  EXPECT_EQ(x.Money(), 250);
  EXPECT_EQ(x.Result(), kShopResultDeal);
  EXPECT_EQ(root->dealt, 1);
  EXPECT_EQ(root->quantity, 1);
  const std::vector<int32_t> played = x.Played();
  EXPECT_NE(std::find(played.begin(), played.end(), 1039), played.end());
  EXPECT_EQ(Menu9FocusedNode(false, -1), root->itemList);
  x.Step(MenuAct(101));  // cancel on the list closes the shop
  EXPECT_EQ(x.Result(), kShopResultClosedDealt);
}

TEST(ShopBuy, ACancelAtEitherStepLeavesMoneyAndBagAlone) {
  for (int32_t at : {0, 1}) {
    SCOPED_TRACE(at);
    ShopWorld x;
    TestShop shop(kShopBuy, {{Good(10)}});
    CMenu9ShopMainNull* root = x.Open(shop);
    x.Point(root, 10);
    x.Step(MenuAct(100));
    x.Step(Up());
    if (at == 0) {
      x.Step(Pad(13));  // the drum roll's cancel
    } else {
      x.Step(Pad(12));
      ASSERT_NE(root->confirm, nullptr);
      x.Step(MenuAct(101));  // the confirmation's cancel
    }
    EXPECT_EQ(root->drumRoll, nullptr);
    EXPECT_EQ(root->confirm, nullptr);
    EXPECT_EQ(root->quantity, 1);
    EXPECT_EQ(x.Money(), 1000);
    EXPECT_EQ(x.Bag(10), 0);
    EXPECT_EQ(x.Result(), kShopResultOpened);
    EXPECT_EQ(Menu9FocusedNode(false, -1), root->itemList);
    x.Step(MenuAct(101));
    EXPECT_EQ(x.Result(), kShopResultClosed);
  }
}

// A quantity opened again while the cancelled one still fades out stays the screen's when the old
// one is swept.
TEST(ShopBuy, AQuantityReopenedWhileTheOldOneClosesIsKept) {
  ShopWorld x;
  TestShop shop(kShopBuy, {{Good(10)}});
  CMenu9ShopMainNull* root = x.Open(shop);
  x.Point(root, 10);
  x.h.Frame(MenuAct(100));
  x.h.Frame();
  CMenu9DrumRollObj* first = root->drumRoll;
  ASSERT_NE(first, nullptr);
  x.h.Frame(Pad(13));
  EXPECT_EQ(root->drumRoll, nullptr);
  x.h.Frame();
  x.h.Frame(MenuAct(100));
  CMenu9DrumRollObj* second = root->drumRoll;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  x.h.Frames(12);
  EXPECT_EQ(root->drumRoll, second);
  EXPECT_EQ(Menu9FocusedNode(false, -1), second);
}

TEST(ShopBuy, AnswerNoBuysNothing) {
  ShopWorld x;
  TestShop shop(kShopBuy, {{Good(10)}});
  CMenu9ShopMainNull* root = x.Open(shop);
  x.Point(root, 10);
  x.Step(MenuAct(100));
  x.Step(Pad(12));
  x.Step(MenuDown());    // to "no"
  x.Step(MenuAct(100));
  EXPECT_EQ(x.Money(), 1000);
  EXPECT_EQ(x.Bag(10), 0);
  EXPECT_EQ(root->dealt, 0);
}

TEST(ShopBuy, OnceOnlyGoodSellsOnceThenRefuses) {
  ShopWorld x;
  TestShop shop(kShopBuy, {{Good(12, 100, 3, 8)}});
  CMenu9ShopMainNull* root = x.Open(shop);
  x.Point(root, 12);
  x.Step(MenuAct(100));
  ASSERT_NE(root->drumRoll, nullptr);
  EXPECT_EQ(root->drumRoll->maximum, 1);
  x.Step(Pad(12));
  x.Step(MenuAct(100));
  EXPECT_EQ(x.Result(), kShopResultOnce);
  EXPECT_EQ(Menu9ShopStates()->Get(3) & 2, 2);
  EXPECT_EQ(x.Money(), 900);
  ResetSoundCalls();
  x.Point(root, 12);
  x.Step(MenuAct(100));
  EXPECT_EQ(root->drumRoll, nullptr);
  EXPECT_STREQ(root->infoBar->description, "T606");
  EXPECT_EQ(x.Played(), std::vector<int32_t>{1005});
  EXPECT_EQ(x.Money(), 900);
}

// Price, money and room refusals, and a free good.
TEST(ShopBuy, RefusalsAndLimits) {
  const struct {
    int32_t price, money, bag;
    const char* text;  // null: the drum roll opens
    int32_t maximum;
  } cases[] = {
      {250, 249, 0, "T604", 0},
      {250, 1000, 9, "T605", 0},   // the stack is full
      {250, 1000, 5, nullptr, 4},
      {0, 0, 0, nullptr, 9},       // free: only the room limits
      {-1, 300, 0, nullptr, 1},    // the item's own price, 250
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    ShopWorld x;
    TestShop shop(kShopBuy, {{Good(10, c.price)}});
    x.h.scene()->save.money = static_cast<uint32_t>(c.money);
    x.Bag(10) = static_cast<int16_t>(c.bag);
    CMenu9ShopMainNull* root = x.Open(shop);
    x.Point(root, 10);
    x.Step(MenuAct(100));
    if (c.text) {
      EXPECT_EQ(root->drumRoll, nullptr);
      EXPECT_STREQ(root->infoBar->description, c.text);
      EXPECT_EQ(x.Played(), std::vector<int32_t>{1005});
    } else {
      ASSERT_NE(root->drumRoll, nullptr);
      EXPECT_EQ(root->drumRoll->maximum, c.maximum);
    }
    EXPECT_EQ(x.Money(), c.money);
  }
}

TEST(ShopBuy, EquipmentIsOfferedAndEquippedOnAMember) {
  ShopWorld x;
  TestShop shop(kShopBuy, {{Good(13)}});
  CMenu9ShopMainNull* root = x.Open(shop);
  x.Point(root, 13);
  x.Step(MenuAct(100));
  x.Step(Pad(12));
  x.Step(MenuAct(100));
  EXPECT_EQ(x.Result(), kShopResultEquipment);
  EXPECT_EQ(x.Money(), 600);
  ASSERT_NE(root->overlay, nullptr);
  EXPECT_EQ(Menu9FocusedNode(false, -1), root->equipList);
  ASSERT_GT(root->equipList->rowCount, 0);
  EXPECT_EQ(root->equipList->rows[root->equipList->cursor].member, 0);
  ResetSoundCalls();
  x.Step(MenuAct(100));
  EXPECT_EQ(x.h.scene()->save.members[0].equipment[0], 13);
  EXPECT_EQ(x.Played(), std::vector<int32_t>{1040});
  EXPECT_EQ(x.voices, std::vector<int32_t>{1});
  EXPECT_EQ(Menu9FocusedNode(false, -1), root->itemList);
}

// ---- Selling ----------------------------------------------------------------------------------

TEST(ShopSell, PricesByTheAliasAndRefusesTheCheap) {
  const struct {
    int32_t item;
    bool sells;
    int32_t each;
  } cases[] = {
      {14, false, 0},  // price 3
      {15, true, 1},   // price 4: 1 each
      {16, true, 10},  // its alias, the shard at 40, prices the sale
  };
  // The list names an item by its alias: the row of item 16 is made by hand.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ShopWorld x;
    TestShop shop(kShopSell, {});
    x.Bag(c.item) = 3;
    x.Bag(17) = static_cast<int16_t>(c.item == 16 ? 3 : 0);
    CMenu9ShopMainNull* root = x.Open(shop);
    if (c.item == 16) {
      x.Point(root, 17);
      const_cast<Menu9ItemRow*>(root->itemList->Row(root->itemList->cursor))->item = 16;
      root->Refresh();
    } else {
      x.Point(root, c.item);
    }
    EXPECT_EQ(root->feeWindow->unitPrice, c.each);
    x.Step(MenuAct(100));
    if (!c.sells) {
      EXPECT_EQ(root->drumRoll, nullptr);
      EXPECT_STREQ(root->infoBar->description, "T609");
      continue;
    }
    ASSERT_NE(root->drumRoll, nullptr);
    EXPECT_EQ(root->drumRoll->maximum, 3);
    x.Step(Up());
    x.Step(Pad(12));
    x.Step(MenuAct(100));
    EXPECT_EQ(x.Bag(c.item), 1);
    EXPECT_EQ(x.Money(), 1000 + 2 * c.each);
    EXPECT_EQ(x.Result(), kShopResultDeal);
  }
}

// A listed item with no copy in the bag: the quantity runs 0..0 and the sale changes nothing.
TEST(ShopSell, NothingInTheBagSellsNothing) {
  ShopWorld x;
  TestShop shop(kShopSell, {});
  x.Bag(15) = 1;
  CMenu9ShopMainNull* root = x.Open(shop);
  x.Point(root, 15);
  x.Bag(15) = 0;
  x.Step(MenuAct(100));
  ASSERT_NE(root->drumRoll, nullptr);
  EXPECT_EQ(root->drumRoll->minimum, 0);
  EXPECT_EQ(root->drumRoll->maximum, 0);
  x.Step(Pad(12));
  x.Step(MenuAct(100));
  EXPECT_EQ(x.Money(), 1000);
  EXPECT_EQ(x.Result(), kShopResultOpened);
  EXPECT_EQ(root->dealt, 0);
}

// ---- Mixing -----------------------------------------------------------------------------------

TEST(ShopMix, QuantityIsTheLeastOfRoomMoneyAndIngredients) {
  ShopWorld x;
  x.w.Recipe(500, 20, 100, {{10, 2}, {11, 1}});
  TestShop shop(kShopMix, {{Good(500)}});
  x.Bag(10) = 5;
  x.Bag(11) = 1;
  CMenu9ShopMainNull* root = x.Open(shop);
  x.Point(root, 20);
  x.Step(MenuAct(100));
  ASSERT_NE(root->drumRoll, nullptr);
  EXPECT_EQ(root->drumRoll->maximum, 1);  // min(999, 10, min(2, 1))
  x.Step(Pad(12));
  x.Step(MenuAct(100));
  EXPECT_EQ(x.Bag(20), 1);
  EXPECT_EQ(x.Bag(10), 3);
  EXPECT_EQ(x.Bag(11), 0);
  EXPECT_EQ(x.Money(), 900);
  EXPECT_EQ(x.Result(), kShopResultDeal);
  const std::vector<int32_t> played = x.Played();
  EXPECT_NE(std::find(played.begin(), played.end(), 1042), played.end());
}

TEST(ShopMix, AFreeShopMixesWithNoMoney) {
  ShopWorld x;
  x.w.Recipe(500, 20, 100, {{11, 1}});
  TestShop shop(kShopMixFree, {{Good(500)}});
  x.h.scene()->save.money = 0;
  x.Bag(11) = 2;
  CMenu9ShopMainNull* root = x.Open(shop);
  x.Point(root, 20);
  x.Step(MenuAct(100));
  ASSERT_NE(root->drumRoll, nullptr);
  x.Step(Up());
  x.Step(Pad(12));
  EXPECT_STREQ(root->confirm->question, "T619");
  x.Step(MenuAct(100));
  EXPECT_EQ(x.Bag(20), 2);
  EXPECT_EQ(x.Bag(11), 0);
  EXPECT_EQ(x.Money(), 0);
  const std::vector<int32_t> played = x.Played();
  EXPECT_NE(std::find(played.begin(), played.end(), 1045), played.end());
}

TEST(ShopMix, Refusals) {
  const struct {
    int32_t money, herbs, stateBits;
    const char* text;
  } cases[] = {
      {1000, 0, 0, "T617"},  // missing ingredients
      {99, 1, 0, "T604"},    // the fee is 100
      {1000, 1, 2, "T1408"}, // a once-only good already made
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ShopWorld x;
    x.w.Recipe(500, 20, 100, {{11, 1}});
    TestShop shop(kShopMix, {{Good(500, -1, 5, 8)}});
    x.h.scene()->save.money = static_cast<uint32_t>(c.money);
    x.Bag(11) = static_cast<int16_t>(c.herbs);
    Menu9ShopStates()->Set(5, c.stateBits);
    CMenu9ShopMainNull* root = x.Open(shop);
    x.Point(root, 20);
    x.Step(MenuAct(100));
    EXPECT_EQ(root->drumRoll, nullptr);
    EXPECT_STREQ(root->infoBar->description, c.text);
    EXPECT_EQ(x.Played(), std::vector<int32_t>{1005});
    EXPECT_EQ(x.Money(), c.money);
    EXPECT_EQ(x.Bag(11), c.herbs);
  }
}

TEST(ShopMix, MixOfTooManyMakesNothing) {
  ShopWorld x;
  x.w.Recipe(500, 20, 100, {{11, 2}});
  TestShop shop(kShopMix, {{Good(500)}});
  x.Bag(11) = 3;
  CMenu9ShopMainNull* root = x.Open(shop);
  EXPECT_FALSE(root->ShopMix(&shop.goods[0], 2, false));
  EXPECT_FALSE(root->ShopMix(&shop.goods[0], 0, false));
  EXPECT_EQ(x.Bag(11), 3);
  EXPECT_EQ(x.Money(), 1000);
  EXPECT_TRUE(root->ShopMix(&shop.goods[0], 1, false));
  EXPECT_EQ(x.Bag(11), 1);
  EXPECT_EQ(x.Bag(20), 1);
}

// Achievement 18 on the first product 259 only; 19 when the last of the six listed items is
// made and all are obtained; the lock byte holds both back.
TEST(ShopMix, AchievementsOfTheProducts) {
  const struct {
    int32_t product;
    bool othersObtained, locked;
    int32_t achievement;  // -1 none
  } cases[] = {
      {259, false, false, 18},
      {259, false, true, -1},
      {65, true, false, 19},
      {65, false, false, -1},  // item 40 was never obtained
      {65, true, true, -1},
      {11, true, false, -1},   // not one of the six
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.product << " " << c.othersObtained << " " << c.locked);
    ResetPlatformInterface();
    FakeStore store;
    ShopWorld x;
    x.w.Item(259, 130, "relic");
    for (int32_t arm : {10, 65, 40, 123, 104, 88}) {
      if (arm != 10) x.w.Item(arm, 130);
      if (c.othersObtained) x.w.Obtain(arm);
    }
    x.w.Recipe(500, c.product, 0, {{14, 1}});
    TestShop shop(kShopMixFree, {{Good(500)}});
    x.Bag(14) = 2;
    x.h.game()->unlockBlocked = c.locked ? 1 : 0;
    CMenu9ShopMainNull* root = x.Open(shop);
    for (int32_t round = 0; round < 2; ++round) {
      x.Point(root, c.product);
      x.Step(MenuAct(100));
      ASSERT_NE(root->drumRoll, nullptr);
      x.Step(Pad(12));
      x.Step(MenuAct(100));
    }
    EXPECT_EQ(x.Bag(14), 0);
    std::set<std::string> expected;
    if (c.achievement >= 0) expected.insert(AchievementName(c.achievement));
    EXPECT_EQ(store.callback.unlocked, expected);
    // Once given, a second making does not call the platform again.
    EXPECT_EQ(store.CallsWith("SetAchievement").size(), expected.size());
    ResetPlatformInterface();
  }
}

// ---- Rank-up ----------------------------------------------------------------------------------

TEST(ShopRankup, FromTheBagTakesTheIngredientsWhenTheResultCloses) {
  ShopWorld x;
  x.w.Recipe(600, 31, 200, {{30, 1}, {11, 2}}, 1);
  TestShop shop(kShopRankUp, {{Good(600)}});
  x.Bag(30) = 1;
  x.Bag(11) = 2;
  CMenu9ShopMainNull* root = x.Open(shop);
  x.Point(root, 30);
  x.Step(MenuAct(100));
  ASSERT_NE(root->confirm, nullptr);
  EXPECT_NE(root->dimmer, nullptr);
  EXPECT_NE(root->beforeAfter, nullptr);
  x.Step(MenuAct(100));  // yes
  EXPECT_EQ(x.Result(), kShopResultDeal);
  ASSERT_NE(root->rankupResult, nullptr);
  EXPECT_EQ(root->rankupProduct, 31);
  EXPECT_EQ(x.Bag(31), 0) << "the rank-up happens when the result closes";
  x.Step(Pad(12));
  EXPECT_EQ(root->rankupResult, nullptr);
  EXPECT_EQ(root->dimmer, nullptr);
  EXPECT_EQ(x.Bag(31), 1);
  EXPECT_EQ(x.Bag(30), 0);
  EXPECT_EQ(x.Bag(11), 0);
  EXPECT_EQ(x.Money(), 800);
}

TEST(ShopRankup, AWornSourceNeededTwiceTakesOneMoreFromTheBag) {
  ShopWorld x;
  x.w.Recipe(600, 31, 0, {{30, 2}}, 1);
  TestShop shop(kShopRankUpFree, {{Good(600)}});
  x.h.scene()->save.members[0].equipment[0] = 30;
  x.Bag(30) = 1;
  CMenu9ShopMainNull* root = x.Open(shop);
  CMenu9ItemListObj* list = root->itemList;
  bool found = false;
  for (int32_t t = 0; t < list->tabCount && !found; ++t) {
    list->SelectTab(t, true, false);
    for (int32_t r = 0; r < list->rowCount; ++r) {
      const Menu9ItemRow* row = list->Row(r);
      if (row && row->item == 30 && row->member == 0) {
        list->cursor = r;
        found = true;
        break;
      }
    }
  }
  ASSERT_TRUE(found);
  x.Step(MenuAct(100));
  ASSERT_NE(root->confirm, nullptr);
  EXPECT_STREQ(root->confirm->question, "T629");
  x.Step(MenuAct(100));
  x.Step(Pad(12));
  EXPECT_EQ(x.h.scene()->save.members[0].equipment[0], 31);
  EXPECT_EQ(x.Bag(30), 0) << "the bag's copy is the second of the pair";
  EXPECT_EQ(x.Money(), 1000);
}

TEST(ShopRankup, RefusalOrder) {
  const struct {
    bool offered;
    int32_t extra, money, productBag;
    const char* text;
  } cases[] = {
      {false, 2, 1000, 0, "T1414"},  // even with everything there
      {true, 1, 0, 0, "T617"},       // before the money
      {true, 2, 199, 0, "T604"},
      {true, 2, 1000, 999, "T605"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ShopWorld x;
    x.w.Recipe(600, 31, 200, {{30, 1}, {11, 2}}, 1);
    x.w.Recipe(601, 20, 0, {{11, 9}}, 1);
    TestShop shop(kShopRankUp, {{Good(c.offered ? 600 : 601)}});
    x.Bag(30) = 1;
    x.Bag(11) = static_cast<int16_t>(c.extra);
    x.Bag(31) = static_cast<int16_t>(c.productBag);
    x.h.scene()->save.money = static_cast<uint32_t>(c.money);
    CMenu9ShopMainNull* root = x.Open(shop);
    x.Point(root, 30);
    x.Step(MenuAct(100));
    EXPECT_EQ(root->confirm, nullptr);
    EXPECT_STREQ(root->infoBar->description, c.text);
    EXPECT_EQ(x.Played(), std::vector<int32_t>{1005});
  }
}

TEST(ShopRankup, NoAtTheConfirmationRemovesPanelAndDimmer) {
  ShopWorld x;
  x.w.Recipe(600, 31, 200, {{30, 1}}, 1);
  TestShop shop(kShopRankUp, {{Good(600)}});
  x.Bag(30) = 1;
  CMenu9ShopMainNull* root = x.Open(shop);
  x.Point(root, 30);
  x.Step(MenuAct(100));
  x.Step(MenuAct(101));
  EXPECT_EQ(root->confirm, nullptr);
  EXPECT_EQ(root->dimmer, nullptr);
  EXPECT_EQ(root->beforeAfter, nullptr);
  EXPECT_EQ(x.Bag(30), 1);
  EXPECT_EQ(x.Money(), 1000);
  EXPECT_EQ(x.Result(), kShopResultOpened);
}

// ---- The screen -------------------------------------------------------------------------------

TEST(ShopMain, TheFirstIdleTimeLiesBetween1350And3597Frames) {
  ShopWorld x;
  for (uint32_t seed : {1u, 7u, 12345u, 99999u}) {
    hal::CrtSrand(seed);
    for (int32_t i = 0; i < 50; ++i) {
      CMenu9ShopMainNull root;
      EXPECT_GE(root.idleTimer, 1350.0f);
      EXPECT_LE(root.idleTimer, 3597.75f);
    }
  }
}

TEST(ShopMain, IdleCodeOnlyWhileTheListHasTheInput) {
  ShopWorld x;
  hal::CrtSrand(7);
  TestShop shop(kShopBuy, {{Good(10)}});
  CMenu9ShopMainNull* root = x.Open(shop);
  EXPECT_GE(root->idleTimer, 1350.0f - 8.0f);
  EXPECT_LE(root->idleTimer, 3597.75f + 600.0f);
  root->idleTimer = 2.0f;
  x.Settle();
  EXPECT_EQ(x.Result(), kShopResultIdle);
  EXPECT_GE(root->idleTimer, 1340.0f);
  EXPECT_LE(root->idleTimer, 3597.75f);
  x.h.Flag(kResult) = 0;
  x.Step(MenuAct(100));  // the drum roll takes the input
  root->idleTimer = 1.0f;
  x.Settle();
  EXPECT_EQ(x.Result(), 0);
}

TEST(ShopMain, Flag727KeepsKeysFromTheList) {
  ShopWorld x;
  TestShop shop(kShopBuy, {{Good(10)}});
  CMenu9ShopMainNull* root = x.Open(shop);
  x.h.Flag(727) = 1;
  x.Settle();
  EXPECT_NE(root->keyDummy, nullptr);
  x.Step(MenuAct(100));
  EXPECT_EQ(root->drumRoll, nullptr);
  x.h.Flag(727) = 0;
  x.Settle();
  EXPECT_EQ(root->keyDummy, nullptr);
  x.Step(MenuAct(100));
  EXPECT_NE(root->drumRoll, nullptr);
}

TEST(ShopMain, TabsSwitchOnlyWithTwoAndWrap) {
  ShopWorld x;
  TestShop one(kShopBuy, {{Good(10)}});
  CMenu9ShopMainNull* root = x.Open(one);
  const int32_t tabs = root->itemList->tabCount;
  x.Step(MenuAct(9));
  if (tabs < 2) {
    EXPECT_TRUE(x.Played().empty());
  }
  x.Step(MenuAct(101));
  x.Settle();
  TestShop two(kShopBuy, {{Good(10)}, {Good(11)}});
  root = x.Open(two);
  ASSERT_GE(root->itemList->tabCount, 2);
  const int32_t n = root->itemList->tabCount;
  x.Step(MenuAct(9));
  EXPECT_EQ(root->itemList->currentTab, n - 1) << "back from the first wraps to the last";
  EXPECT_EQ(x.Played(), std::vector<int32_t>{1004});
  x.Step(MenuAct(8));
  EXPECT_EQ(root->itemList->currentTab, 0);
}

// The pointer reaches the same handlers as the keys: a click on another tab switches to it with
// 1004, a click on a row moves the cursor there and decides it (the drum roll opens).
TEST(ShopMain, ClicksOnATabAndARowActAsTheKeys) {
  ShopWorld x;
  GetClickRegionRegistry().enabled = 1;
  TestShop shop(kShopBuy, {{Good(10)}, {Good(11)}});
  CMenu9ShopMainNull* root = x.Open(shop);
  CMenu9ItemListObj* list = root->itemList;
  ASSERT_GE(list->tabCount, 3);
  const ClickRegionRegistry& registry = GetClickRegionRegistry();
  auto at = [&registry](float vx, float vy) {
    MenuInputFrame f;
    f.pointerMode = 1;
    f.mouseX = static_cast<int32_t>(vx * static_cast<float>(registry.width) / 1920.0f);
    f.mouseY = static_cast<int32_t>(vy * static_cast<float>(registry.height) / 1080.0f);
    return f;
  };
  const int32_t key = ActionBindingsKey1(100);
  ASSERT_TRUE(key > 0 && key < 8);
  // Tab 2 (the herbs): the pointer over the strip makes the regions, then the press on the tab's.
  x.h.Frames(10);  // the tabs have come to rest
  MenuInputFrame over = at(root->tabWindow->absX + 8.0f, root->tabWindow->absY - 20.0f);
  x.h.Frame(over);
  const MouseMenuItem tab = registry.groups.at(17).regions.at(MouseMenuItemID{1002, 1});
  over = at(static_cast<float>(tab.x + tab.w / 2), static_cast<float>(tab.y + tab.h / 2));
  x.h.Frame(over);
  over.mouseButtons = {key};
  x.h.Frame(over);
  over.mouseButtons.clear();
  x.h.Frame(over);
  EXPECT_EQ(list->currentTab, 2);
  std::vector<int32_t> played = x.Played();
  EXPECT_NE(std::find(played.begin(), played.end(), 1004), played.end());
  // Its first row with a good.
  int32_t row = -1;
  for (int32_t r = 0; r < list->rowCount && row < 0; ++r)
    if (list->Row(r) && list->Row(r)->good) row = r;
  ASSERT_GE(row, 0);
  Menu9RowParams rect{};
  list->GetRowParamsPlain(&rect, row);
  MenuInputFrame onRow = at(rect.x + 16.0f, rect.y + 8.0f);
  x.h.Frame(onRow);
  onRow.mouseButtons = {key};
  x.h.Frame(onRow);
  x.Settle();
  EXPECT_EQ(list->cursor, row);
  ASSERT_NE(root->drumRoll, nullptr) << "the click decided the herb's row";
  EXPECT_EQ(root->drumRoll->maximum, 1000 / 8);  // the herb at its own 8, stack 999
  ResetClickRegionRegistry();
}

// The screen's draw list in a buy shop and in a sell shop.
TEST(ShopMain, BuyAndSellScreensDrawList) {
  for (const int32_t type : {kShopBuy, kShopSell}) {
    SCOPED_TRACE(type);
    ShopWorld x;
    TestShop shop(type, {{Good(10), Good(13)}});
    x.Bag(10) = 2;
    x.Bag(15) = 4;
    x.Open(shop);
    x.h.Frames(10);
    EXPECT_TRUE(Menu9Harness::Golden(type == kShopBuy ? "shop_main_buy" : "shop_main_sell", Menu9DrawCalls(x.h.canvas())));
  }
}

TEST(ShopMain, WithoutAShopNothingOpens) {
  ShopWorld x;
  EXPECT_EQ(ShopOpenMain(x.h.scene(), nullptr, kResult), nullptr);
  x.Settle();
  EXPECT_EQ(Menu9FindScreen(x.h.system(), kMenu9ClassShop), nullptr);
}

// ---- The entry screen -------------------------------------------------------------------------

struct EnterWorld : ShopWorld {
  CMenu9ShopEnterNull* OpenEnter(int32_t count, float height, bool cancel, int32_t initial = 0) {
    ShopEnterRequest& r = GetShopEnterRequest();
    r.count = 0;
    for (int32_t i = 0; i < count; ++i) {
      std::snprintf(r.items[i].text, sizeof r.items[i].text, "choice %d", i);
      r.items[i].value = 10 + i;
      ++r.count;
    }
    h.Flag(kResult) = initial;
    EXPECT_TRUE(ShopOpenEnter(h.scene(), &r, 60, kResult, 40.0f, 200.0f, -1.0f, height, cancel));
    Menu9ScreenEntry* e = Menu9FindScreen(h.system(), kMenu9ClassShopEnter);
    auto* root = e ? static_cast<CMenu9ShopEnterNull*>(e->node) : nullptr;
    Settle();
    ResetSoundCalls();
    return root;
  }
};

TEST(ShopEnter, RowsFromTheRequestedHeight) {
  EXPECT_EQ(ShopEnterRows(5, 100.0f), 2);
  EXPECT_EQ(ShopEnterRows(5, -1.0f), 5);
  EXPECT_EQ(ShopEnterRows(5, 1000.0f), 5);
  EXPECT_EQ(ShopEnterRows(0, -1.0f), 0);
  EXPECT_EQ(ShopPlateShift(40.0f, 592.0f), 56.0f);
  EXPECT_EQ(ShopPlateShift(1300.0f, 592.0f), 1824.0f - 1892.0f);
  EXPECT_EQ(ShopPlateShift(400.0f, 592.0f), 0.0f);
}

TEST(ShopEnter, DecideWritesTheValueAndCountsTheSelection) {
  EnterWorld x;
  CMenu9ShopEnterNull* root = x.OpenEnter(3, -1.0f, true, 12);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->list, nullptr);
  EXPECT_EQ(root->list->cursor, 2) << "the cursor starts on the flag's value";
  EXPECT_FLOAT_EQ(root->list->height, 3 * 48.0f + 48.0f);
  x.Step(MenuAct(100));
  EXPECT_EQ(x.h.Flag(kResult), 12);
  EXPECT_EQ(root->fields.selectedCount, 1);
  EXPECT_EQ(x.Played(), std::vector<int32_t>{999});
  x.Step(MenuAct(101));
  EXPECT_EQ(x.h.Flag(kResult), -1);
  EXPECT_EQ(root->fields.selectedCount, 2);
}

TEST(ShopEnter, CancelNotAllowedDoesNothing) {
  EnterWorld x;
  CMenu9ShopEnterNull* root = x.OpenEnter(2, -1.0f, false);
  x.Step(MenuAct(101));
  EXPECT_EQ(x.h.Flag(kResult), 0);
  EXPECT_EQ(root->fields.selectedCount, 0);
  EXPECT_TRUE(x.Played().empty());
}

TEST(ShopEnter, PlateIsPushedIntoTheSafeAreaAtTheTop) {
  EnterWorld x;
  CMenu9ShopEnterNull* root = x.OpenEnter(2, -1.0f, true);
  x.h.Frames(10);
  ASSERT_NE(root->plate, nullptr);
  EXPECT_STREQ(root->plate->plateName, "");  // shop 60 is not in the (empty) table
  EXPECT_GE(root->plate->absX, 96.0f);
  EXPECT_FLOAT_EQ(root->plate->absY, 0.0f);
}

TEST(ShopEnter, ARequestCountPastSixteenIsCut) {
  EnterWorld x;
  ShopEnterRequest& r = GetShopEnterRequest();
  r.count = 17;  // a request that lies about its count
  EXPECT_TRUE(ShopOpenEnter(x.h.scene(), &r, 60, kResult, 100.0f, 200.0f, -1.0f, -1.0f, true));
  x.Settle();
  Menu9ScreenEntry* e = Menu9FindScreen(x.h.system(), kMenu9ClassShopEnter);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<CMenu9ShopEnterNull*>(e->node)->request.count, 16);
}

TEST(ShopEnter, TheMainScreenTakesThePlateOver) {
  EnterWorld x;
  CMenu9ShopEnterNull* enter = x.OpenEnter(2, -1.0f, true);
  CMenu9ShopEnterPlateObj* plate = enter->plate;
  ASSERT_NE(plate, nullptr);
  enter->fields.keepCaption = 1;
  enter->CloseTree(kMenu9CloseDelete, true, false, 0);
  TestShop shop(kShopBuy, {{Good(10)}});
  CMenu9ShopMainNull* root = x.Open(shop);
  EXPECT_EQ(root->plate, plate);
  EXPECT_STREQ(plate->plateName, "Shop");
  // It glides to its place beside the list's edge over 6 frames.
  EXPECT_NE(plate->x, root->leftOffset);
  x.h.Frames(3);
  EXPECT_FLOAT_EQ(plate->x, root->leftOffset);
  EXPECT_FLOAT_EQ(plate->absY, 0.0f);
}

}  // namespace
}  // namespace shop_screens_test
