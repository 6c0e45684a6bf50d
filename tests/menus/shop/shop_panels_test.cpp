// The shop panels, the emblem and the rank-up result window on the recording canvas: the fee
// panel's sizes by shop type, its red total, the unit prices of buying and selling, the
// possession panel's second row, the emblem cells, and the result window's lines and its one
// effect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libmisc/libmisc_area.h"
#include "menu9/material_list.h"
#include "menu9/menu9_focus.h"
#include "menu9/shop_tables.h"
#include "menus/shop/shop_emblem.h"
#include "menus/shop/shop_panels.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"

namespace shop_panels_test {
namespace {

template <typename Node>
Node* Shown(Menu9Harness& h, Node* node) {
  Menu9AppendChild(h.system()->layers[1], node);
  node->slideDuration = 0.0f;
  node->OpenTree(true, true, true, 0);
  return node;
}

// The font lines drawn in a colour other than the shadows' black.
std::vector<const RecordingMenu9Canvas::Text*> Lit(const RecordingMenu9Canvas& c) {
  std::vector<const RecordingMenu9Canvas::Text*> out;
  for (const auto& t : c.texts)
    if ((t.argb & 0x00FFFFFFu) != 0) out.push_back(&t);
  return out;
}

const RecordingMenu9Canvas::Text* Find(const RecordingMenu9Canvas& c, const std::string& text) {
  for (const auto* t : Lit(c))
    if (t->text == text) return t;
  return nullptr;
}

TEST(ShopFeePanel, RelayoutSizesByShopTypeAndFlags) {
  const struct {
    int32_t type;
    uint8_t label, price, materials;
    float width, height;
  } cases[] = {
      {kShopBuy, 1, 1, 0, 300, 96},           // 32 + 32 + 32
      {kShopSell, 1, 1, 0, 300, 96},
      {kShopMixFree, 0, 0, 1, 416, 192},      // 32 + 160
      {kShopMix, 1, 1, 1, 416, 288},          // 32 + 32 + 32 + 32 + 160
      {kShopRankUp, 1, 0, 1, 416, 224},       // 32 + 32 + 32 + 128
      {kShopRankUpFree, 0, 0, 1, 416, 160},   // 32 + 128
  };
  Menu9Harness h;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto* fee = new CMenu9ShopTotalFeeObj();  // the layer's tree frees it with its material list
    Menu9AppendChild(h.system()->layers[1], fee);
    fee->shopType = c.type;
    fee->showLabel = c.label, fee->showPriceLine = c.price, fee->hasMaterials = c.materials;
    fee->Relayout();
    EXPECT_FLOAT_EQ(fee->width, c.width);
    EXPECT_FLOAT_EQ(fee->height, c.height);
    if (c.materials) {
      EXPECT_FLOAT_EQ(fee->materialList->width, 368.0f);
    }
  }
}

// 3 at 120: red above the money only, never in the sell shop.
TEST(ShopFeePanel, TotalTurnsRedOnlyAboveTheMoney) {
  const struct {
    int32_t type;
    uint32_t money;
    bool red;
  } cases[] = {{kShopBuy, 300, true}, {kShopBuy, 360, false}, {kShopSell, 0, false}, {kShopMix, 359, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.money);
    Menu9Harness h;
    LibmiscArea& texts = GetLibmiscArea();
    texts.literalTexts[1195] = "%d x %d";
    texts.literalTexts[1196] = "%d G";
    h.scene()->save.money = c.money;
    auto* fee = Shown(h, new CMenu9ShopTotalFeeObj());
    fee->shopType = c.type;
    fee->unitPrice = 120;
    fee->quantity = 3;
    h.Frame();
    ASSERT_NE(Find(h.canvas(), "120 x 3"), nullptr);
    const auto* total = Find(h.canvas(), "360 G");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->argb, c.red ? 0xFFFF7F7Fu : 0xFFFFFFFFu);
  }
}

TEST(ShopFeePanel, UnitPricesOfBuyingAndSelling) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  w.Item(10, 1, "ten", 10);
  w.Item(11, 1, "three", 3);
  w.Item(12, 1, "stray", 80).id = 5000;  // its alias lies outside the table
  CMenu9ShopTotalFeeObj& fee = *new CMenu9ShopTotalFeeObj();
  Menu9AppendChild(h.system()->layers[1], &fee);
  const struct {
    int32_t type, item, line, price;
  } cases[] = {
      {kShopSell, 10, -1, 2}, {kShopSell, 11, -1, 0}, {kShopSell, 12, -1, 0}, {kShopSell, 10, 99, 2},
      {kShopBuy, 10, -1, 10}, {kShopBuy, 10, 0, 0},   {kShopBuy, 10, 45, 45}, {kShopBuy, -1, 45, 0},
  };
  for (const auto& c : cases) {
    fee.shopType = c.type;
    fee.SetUnitPrice(c.item >= 0 ? &w.Entry(c.item) : nullptr, c.line);
    EXPECT_EQ(fee.unitPrice, c.price) << c.type << " " << c.item << " " << c.line;
  }
}

TEST(ShopPossessionPanel, NoEquipmentShowsItsTextInTheSecondRow) {
  Menu9Harness h;
  auto* poss = Shown(h, new CMenu9ShopPossStatusObj());
  poss->bagCount = 4;
  poss->money = 1234;
  h.Frame();
  const auto* second = Find(h.canvas(), "T1200");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(Find(h.canvas(), "4"), nullptr);
  EXPECT_NE(Find(h.canvas(), "1234"), nullptr);
  poss->equippedCount = 2;
  h.Frame();
  EXPECT_EQ(Find(h.canvas(), "T1200"), nullptr);
  EXPECT_NE(Find(h.canvas(), "2"), nullptr);
}

TEST(ShopEmblem, CellsOfTheThreeByThreeGrid) {
  const struct {
    int32_t kind;
    float u0, v0;
  } cases[] = {{0, 0.640625f, 0.75f},       {1, 0.75f, 0.75f},       {2, 0.859375f, 0.75f},
               {3, 0.640625f, 0.796875f},   {5, 0.859375f, 0.796875f}, {6, 0.640625f, 0.84375f},
               {8, 0.859375f, 0.84375f}};
  for (const auto& c : cases) {
    float uv[4];
    ASSERT_TRUE(ShopEmblemCell(c.kind, uv)) << c.kind;
    EXPECT_FLOAT_EQ(uv[0], c.u0) << c.kind;
    EXPECT_FLOAT_EQ(uv[1], c.v0) << c.kind;
    EXPECT_FLOAT_EQ(uv[2] - uv[0], 0.109375f) << c.kind;
    EXPECT_FLOAT_EQ(uv[3] - uv[1], 0.046875f) << c.kind;
  }
  Menu9Harness h;
  auto* emblem = Shown(h, new CMenu9ShopTypeIconObj());
  for (const int32_t kind : {9, -1, 4}) {
    emblem->emblemKind = kind;
    h.Frame();
    EXPECT_EQ(h.canvas().quads.size(), kind == 4 ? 1u : 0u) << kind;
  }
}

// Without a second text the name is one line centred in the content; with one, two lines and a
// rule between them.
TEST(ShopRankupResult, OneCentredLineWithoutASecondText) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  w.Item(30, 1, "Blade+1");
  w.Item(31, 1, "Blade+2").text2 = "keen";
  for (const int32_t item : {30, 31}) {
    SCOPED_TRACE(item);
    auto* result = Shown(h, new CMenu9ShopRankupResultObj());
    result->SetProduct(item);
    h.Frame();
    std::vector<const RecordingMenu9Canvas::Text*> lines;
    for (const auto& t : h.canvas().texts)
      if (t.kind == 'f') lines.push_back(&t);
    const float y0 = result->absY + 24.0f, x0 = result->absX + 48.0f;
    if (item == 30) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0]->text, "T630");
      EXPECT_FLOAT_EQ(lines[0]->y, y0 + (128.0f - 40.0f) / 2.0f);
    } else {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_FLOAT_EQ(lines[0]->y, y0 + 64.0f - 52.0f);
      EXPECT_FLOAT_EQ(lines[1]->y, y0 + 64.0f + 12.0f);
      EXPECT_EQ(lines[1]->size, 28.0f);
    }
    EXPECT_FLOAT_EQ(lines[0]->x, x0 + 136.0f);
    result->KillTree(true, 0);
    h.Frame();
  }
  auto* empty = Shown(h, new CMenu9ShopRankupResultObj());
  empty->SetProduct(1116);
  EXPECT_EQ(empty->itemEntry, nullptr);
}

// While it owns the input, decide and cancel reach its listener as messages 4 and 5.
TEST(ShopRankupResult, DecideAndCancelReachTheListener) {
  Menu9Harness h;
  auto* owner = new Menu9ProbeNode("owner");
  Menu9AppendChild(h.system()->layers[1], owner);
  owner->OpenTree(true, true, true, 0);
  auto* result = new CMenu9ShopRankupResultObj();
  Menu9AppendChild(owner, result);
  result->slideDuration = 0.0f;
  result->listener = owner;
  result->focusOwner = result;
  Menu9PushInputFocus(result, true);
  result->OpenTree(true, true, true, 0);
  h.Frames(2);
  for (const int32_t slot : {12, 13}) {
    owner->messages.clear();
    MenuInputFrame press;
    press.triggered = {slot};
    h.Frame(press);
    ASSERT_EQ(owner->messages.size(), 1u) << slot;
    EXPECT_EQ(owner->messages[0].code, slot == 12 ? kMenu9MsgDecide : kMenu9MsgCancel);
    EXPECT_EQ(owner->messages[0].sender, result);
    h.Frame();
  }
  // Without the input nothing is reported.
  Menu9PopInputFocus(result);
  owner->messages.clear();
  MenuInputFrame press;
  press.triggered = {12};
  h.Frame(press);
  EXPECT_TRUE(owner->messages.empty());
}

// The effect starts on the first frame the window is fully opaque and never again.
TEST(ShopRankupResult, EffectStartsOnceOnTheFirstOpaqueFrame) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  w.Item(30, 1, "Blade+1");
  auto* result = new CMenu9ShopRankupResultObj();
  result->fadeMode = 1;
  Menu9AppendChild(h.system()->layers[1], result);
  result->SetProduct(30);
  result->OpenTree(true, true, false, 0);
  int32_t effects = 0, firstOpaque = -1;
  for (int32_t frame = 0; frame < 10; ++frame) {
    h.Frame();
    for (const auto& c : h.canvas().calls)
      if (c.kind == 'e') ++effects;
    if (firstOpaque < 0 && result->finalColour[3] >= 1.0f) firstOpaque = frame;
    if (frame == firstOpaque) {
      EXPECT_EQ(effects, 1);
    }
    if (firstOpaque < 0) {
      EXPECT_EQ(effects, 0) << frame;
    }
  }
  ASSERT_GE(firstOpaque, 0);
  const float half[4] = {1.0f, 1.0f, 1.0f, 0.5f}, full[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  result->SetColor(half, true, 1, false, 0.0f);
  h.Frame();
  result->SetColor(full, true, 1, false, 0.0f);
  h.Frames(2);
  for (const auto& c : h.canvas().calls)
    if (c.kind == 'e') ++effects;
  EXPECT_EQ(effects, 1);
  EXPECT_EQ(result->effectPlayed, 1);
}

}  // namespace
}  // namespace shop_panels_test

namespace shop_panels_test {
namespace {

// The fee panel of each shop type with the flags the shop screen gives it, on a possession panel.
TEST(ShopFeePanel, EachShopTypeDrawList) {
  const struct {
    uint8_t label, price, materials;
  } flags[6] = {{1, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 0, 1}, {0, 0, 1}};
  for (int32_t type = 0; type < 6; ++type) {
    SCOPED_TRACE(type);
    Menu9Harness h;
    Menu9ItemWorld w(h);
    w.Item(5, 1, "ore");
    w.Bag(5) = 1;
    h.scene()->save.money = 200;
    auto* poss = Shown(h, new CMenu9ShopPossStatusObj());
    auto* fee = new CMenu9ShopTotalFeeObj();
    fee->shopType = type;
    fee->showLabel = flags[type].label, fee->showPriceLine = flags[type].price, fee->hasMaterials = flags[type].materials;
    fee->unitPrice = 120;
    fee->quantity = 2;
    Menu9AppendChild(poss, fee);
    fee->anchorX = 1, fee->anchorY = 0;
    fee->Relayout();
    fee->JumpPos(0.0f, -fee->height);
    MixRecipe recipe{};
    recipe.pairs[0] = MixPair{5, 2};
    recipe.pairCount = 1;
    if (fee->Materials()) fee->Materials()->AddRecipe(&recipe, false, -1);
    fee->slideDuration = 0.0f;
    fee->OpenTree(true, true, true, 0);
    h.Frames(2);
    EXPECT_TRUE(Menu9Harness::Golden("shop_fee_panel_type" + std::to_string(type), Menu9DrawCalls(h.canvas())));
  }
}

TEST(ShopRankupResult, WithAndWithoutTheSecondTextDrawList) {
  for (const bool second : {false, true}) {
    Menu9Harness h;
    Menu9ItemWorld w(h);
    w.Item(30, 1, "Blade+1").text2 = second ? "keen" : "";
    auto* result = Shown(h, new CMenu9ShopRankupResultObj());
    result->SetProduct(30);
    h.Frames(2);
    EXPECT_TRUE(Menu9Harness::Golden(second ? "shop_rankup_result_two_lines" : "shop_rankup_result_one_line",
                                     Menu9DrawCalls(h.canvas())));
  }
}

}  // namespace
}  // namespace shop_panels_test
