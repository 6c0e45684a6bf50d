// The decide handlers of the shop main screen: buying, selling, mixing and ranking up. Each runs
// list -> drum roll -> confirmation -> list (rank-up: list -> confirmation -> result window), and
// every trade moves money and items only for the copies that really changed hands.
#include <algorithm>
#include <cstdint>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_state.h"
#include "game/member_records.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/run_trace.h"
#include "menu9/dialogs.h"
#include "menu9/drum_roll.h"
#include "menu9/item_list.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/plain_obj.h"
#include "menu9/shop_tables.h"
#include "menus/shop/shop_emblem.h"
#include "menus/shop/shop_panels.h"
#include "menus/shop/shop_screens.h"
#include "party/party_items.h"
#include "platform/click_regions.h"
#include "platform/platform_interface.h"
#include "sound/sound.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kMoneyCap = 9999999;
constexpr int32_t kGoodOnce = 8;
constexpr int32_t kStateMade = 2;
constexpr int32_t kKindUnsellable = 0x87;
constexpr int32_t kAchievementProduct = 259, kAchievementFirst = 18, kAchievementArms = 19;
constexpr int32_t kFinalArmsBuffer = 16;

enum ShopText : int32_t {
  kTextBuyConfirm = 603, kTextNoMoney = 604, kTextNoRoom = 605, kTextBought = 606, kTextSellConfirm = 608,
  kTextCannotSell = 609, kTextMissing = 617, kTextMixConfirm = 618, kTextMixFreeConfirm = 619,
  kTextMixConfirmAlt = 1208, kTextMixFreeConfirmAlt = 1209, kTextMadeOther = 1408, kTextMadeFree = 1409,
  kTextNotHere = 1414, kTextRankupConfirm = 628, kTextRankupFreeConfirm = 629,
};

void FlowSe(int32_t n) { PlaySE3D(n, 100); }

int32_t ShopMoney() {
  const GameScene* s = Menu9Scene();
  return s ? static_cast<int32_t>(s->save.money) : 0;
}

// Moves the money by a signed amount, kept within 0..9,999,999.
void ChangeMoney(int64_t amount) {
  GameScene* s = Menu9Scene();
  if (!s) return;
  const int64_t money = ShopMoney();
  const int64_t next = std::clamp<int64_t>(money + amount, 0, kMoneyCap);
  AddMoney(s, static_cast<int32_t>(next - money));
}

// One copy into the bag; false when none was added (the call also answers yes at the stack
// limit, where no copy goes in).
bool ObtainOne(int32_t item) {
  GameScene* s = Menu9Scene();
  if (!s) return false;
  const int32_t before = Menu9BagCount(item);
  return ItemObtain(s, item, true) != 0 && Menu9BagCount(item) > before;
}

int32_t Room(int32_t item) {
  GameScene* s = Menu9Scene();
  return std::max(ItemStackLimit(s, item) - GetItemCount(s, item), 0);
}

int32_t GoodState(const ShopGood& good) {
  const Menu9NibbleFlags* n = Menu9ShopStates();
  return n ? n->Get(good.stateId) : 0;
}

void MarkGoodMade(const ShopGood& good) {
  if (const Menu9NibbleFlags* n = Menu9ShopStates()) n->Set(good.stateId, n->Get(good.stateId) | kStateMade);
}

bool AlreadyMade(const ShopGood& good) { return (good.flags & kGoodOnce) && (GoodState(good) & kStateMade); }

int32_t DealCode(bool once, bool equipment) {
  if (once) return equipment ? kShopResultOnceEquipment : kShopResultOnce;
  return equipment ? kShopResultEquipment : kShopResultDeal;
}

// A literal text filled with the values (the text is data: a format that does not take them is
// shown as it stands).
struct ShopLine {
  char buffer[1024];
  ShopLine(int32_t n, std::initializer_list<FormatValue> values) { CheckedFormat(buffer, sizeof buffer, LiteralText(n), values); }
};

const char* NameOf(const ItemEntry* e) { return e && e->name ? e->name : ""; }
int32_t IconOf(const ItemEntry* e) { return e ? Menu9ItemIcon(*e) : 0; }

void Achieve(int32_t n) {
  GameContext* c = Menu9Game();
  if (!c || c->unlocked[n] || c->unlockBlocked) return;
  unlockAchievementID(GetPlatformInterface(), n);
  c->unlocked[n] = 1;
}

void CheckMixAchievements(int32_t product) {
  if (product == kAchievementProduct) {
    Achieve(kAchievementFirst);
    return;
  }
  int32_t arms[kFinalArmsBuffer] = {};
  int32_t count = Menu9DefaultKindList(nullptr);
  if (count > kFinalArmsBuffer) {
    ErrorLog("FinalArmsList buffer is not enough!\n");
    count = kFinalArmsBuffer;
  }
  if (count <= kFinalArmsBuffer) Menu9DefaultKindList(arms);
  if (std::find(arms, arms + count, product) == arms + count) return;
  GameScene* s = Menu9Scene();
  for (int32_t i = 0; i < count; ++i)
    if (arms[i] > 999 || !ItemIdObtained(s, arms[i])) return;
  Achieve(kAchievementArms);
}

}  // namespace

void CMenu9ShopMainNull::Refuse(const char* text) {
  PostMessage(text);
  FlowSe(1005);
}

void CMenu9ShopMainNull::FinishDeal(const ShopGood& good, int32_t item) {
  const bool equipment = Menu9IsEquipItem(item);
  DrawIdle();
  ResultCode(DealCode((good.flags & kGoodOnce) != 0, equipment));
  dealt = 1;
  if (equipment) OfferEquip(item);
}

// The quantity between 1 and n, or the no-room refusal for the item when n is 0 or less.
void CMenu9ShopMainNull::AskQuantity(int32_t n, const ItemEntry* entry) {
  if (n > 0) {
    FlowSe(999);
    OpenQuantity(1, n);
  } else {
    Refuse(ShopLine(kTextNoRoom, {IconOf(entry), NameOf(entry)}).buffer);
  }
}

// ---- Buying -----------------------------------------------------------------------------------

void CMenu9ShopMainNull::ShopBuyDecide(CMenu9BaseNode* sender, int32_t answer) {
  const Menu9ItemRow* row = itemList ? itemList->Row(itemList->cursor) : nullptr;
  const ShopGood* good = itemList && itemList->listMode == kItemListGoods && row ? row->good : nullptr;
  const ItemEntry* entry = good ? Menu9ItemRecord(good->itemId) : nullptr;
  if (!entry) good = nullptr;
  const int32_t price = good ? (good->price != -1 ? good->price : Menu9ItemPrice(*entry)) : 0;
  if (sender == itemList) {
    if (good) {
      const bool once = (good->flags & kGoodOnce) != 0;
      if (AlreadyMade(*good)) {
        Refuse(ShopLine(kTextBought, {IconOf(entry), NameOf(entry)}).buffer);
      } else if (price > ShopMoney()) {
        Refuse(LiteralText(kTextNoMoney));
      } else {
        const int32_t byMoney = price > 0 ? ShopMoney() / price : kMoneyCap;
        const int32_t room = once ? 1 : Room(good->itemId);
        AskQuantity(std::min(room, byMoney), entry);
      }
    }
    Refresh();
  } else if (sender == drumRoll && drumRoll) {
    FlowSe(999);
    quantity = drumRoll->value;
    ClickRegionDeactivateAll(true);
    ForgetDrumRoll();
    if (good) {
      const int64_t total = int64_t{quantity} * price;
      OpenConfirm(ShopLine(kTextBuyConfirm, {IconOf(entry), NameOf(entry), quantity,
                                         static_cast<int32_t>(std::min<int64_t>(total, kMoneyCap))}).buffer,
                  -1.0f, true);
    }
    Refresh();
  } else if (sender == confirm && confirm) {
    ForgetConfirm();
    if (answer == 0 && good) {
      int32_t got = 0;
      for (int32_t i = 0; i < quantity; ++i) {
        if (!ObtainOne(good->itemId)) continue;
        ChangeMoney(-int64_t{price});
        MarkGoodMade(*good);
        ++got;
      }
      if (got > 0) {
        FlowSe(1039);
        RUN_TRACE_EVENT("shop buy %d %d money %d", good->itemId, got, ShopMoney());
        FinishDeal(*good, good->itemId);
      }
    } else {
      FlowSe(999);
    }
    quantity = 1;
    Refresh();
  }
}

// ---- Selling ----------------------------------------------------------------------------------

void CMenu9ShopMainNull::ShopSellDecide(CMenu9BaseNode* sender, int32_t answer) {
  const Menu9ItemRow* row = itemList ? itemList->Row(itemList->cursor) : nullptr;
  const int32_t item = row ? (row->good ? row->good->itemId : row->item) : -1;
  const ItemEntry* entry = Menu9ItemRecord(item);
  // The sale is priced by the alias entry, as the panel shows it.
  const ItemEntry* alias = entry ? Menu9ItemRecord(entry->id) : nullptr;
  const int32_t price = alias ? Menu9ItemPrice(*alias) : 0;
  const int32_t unit = price >> 2;
  if (sender == itemList) {
    if (entry && price > 0 && (price & ~3) > 0 && entry->type != kKindUnsellable) {
      FlowSe(999);
      const int32_t bag = Menu9BagCount(item);
      OpenQuantity(std::min(bag, 1), bag);
    } else {
      Refuse(ShopLine(kTextCannotSell, {IconOf(entry), NameOf(entry)}).buffer);
    }
    Refresh();
  } else if (sender == drumRoll && drumRoll) {
    FlowSe(999);
    quantity = drumRoll->value;
    ForgetDrumRoll();
    if (entry) {
      const int64_t total = int64_t{quantity} * unit;
      OpenConfirm(ShopLine(kTextSellConfirm, {IconOf(entry), NameOf(entry), quantity,
                                          static_cast<int32_t>(std::min<int64_t>(total, kMoneyCap))}).buffer,
                  -1.0f, true);
    }
    Refresh();
  } else if (sender == confirm && confirm) {
    ForgetConfirm();
    if (answer == 0 && entry) {
      FlowSe(1041);
      const int32_t a = Menu9BagCount(item);
      const int32_t b = RemoveItem(Menu9Scene(), item, quantity);
      ChangeMoney(int64_t{unit} * (a - b));
      if (a != b) {
        RUN_TRACE_EVENT("shop sell %d %d money %d", item, a - b, ShopMoney());
        if (itemList) itemList->Refill();
        DrawIdle();
        ResultCode(kShopResultDeal);
        dealt = 1;
      }
    } else {
      FlowSe(999);
    }
    quantity = 1;
    Refresh();
  }
}

// ---- Mixing -----------------------------------------------------------------------------------

bool CMenu9ShopMainNull::ShopMix(const ShopGood* good, int32_t n, bool free) {
  const MixRecipe* recipe = good ? Menu9FindRecipe(good->itemId) : nullptr;
  if (!recipe || n <= 0) return false;
  for (int32_t p = 0; p < recipe->pairCount && p < kMixPairs; ++p)
    if (int64_t{Menu9BagCount(recipe->pairs[p].item)} < int64_t{n} * recipe->pairs[p].count) return false;
  GameScene* s = Menu9Scene();
  bool made = false;
  for (int32_t i = 0; i < n; ++i) {
    if (!ObtainOne(recipe->product)) continue;
    for (int32_t p = 0; p < recipe->pairCount && p < kMixPairs; ++p)
      RemoveItem(s, recipe->pairs[p].item, recipe->pairs[p].count);
    if (!free) ChangeMoney(-int64_t{recipe->fee});
    MarkGoodMade(*good);
    made = true;
  }
  return made;
}

void CMenu9ShopMainNull::ShopMixDecide(CMenu9BaseNode* sender, int32_t answer) {
  const Menu9ItemRow* row = itemList ? itemList->Row(itemList->cursor) : nullptr;
  const ShopGood* good = row ? row->good : nullptr;
  const MixRecipe* recipe = row ? row->recipe : nullptr;
  const ItemEntry* product = recipe ? Menu9ItemRecord(recipe->product) : nullptr;
  const bool free = shop && shop->type == kShopMixFree;
  const int32_t fee = free || !recipe ? 0 : recipe->fee;
  const bool altText = shop && shop->emblem == 6;
  if (sender == itemList) {
    if (good && product) {
      bool haveOne = true;
      for (int32_t p = 0; p < recipe->pairCount && p < kMixPairs; ++p)
        if (Menu9BagCount(recipe->pairs[p].item) < recipe->pairs[p].count) haveOne = false;
      const bool once = (good->flags & kGoodOnce) != 0;
      if (AlreadyMade(*good)) {
        Refuse(ShopLine(free ? kTextMadeFree : kTextMadeOther, {IconOf(product), NameOf(product)}).buffer);
      } else if (!haveOne) {
        Refuse(LiteralText(kTextMissing));
      } else if (fee > ShopMoney()) {
        Refuse(LiteralText(kTextNoMoney));
      } else {
        const int32_t byMoney = fee > 0 ? ShopMoney() / fee : kMoneyCap;
        int32_t byIngredients = ItemStackLimit(Menu9Scene(), recipe->product);
        for (int32_t p = 0; p < recipe->pairCount && p < kMixPairs; ++p)
          if (recipe->pairs[p].count >= 1)
            byIngredients = std::min(byIngredients, Menu9BagCount(recipe->pairs[p].item) / recipe->pairs[p].count);
        const int32_t room = once ? 1 : Room(recipe->product);
        AskQuantity(std::min({room, byMoney, byIngredients}), product);
      }
    }
    Refresh();
  } else if (sender == drumRoll && drumRoll) {
    FlowSe(999);
    quantity = drumRoll->value;
    ForgetDrumRoll();
    if (product) {
      if (free) {
        OpenConfirm(ShopLine(altText ? kTextMixFreeConfirmAlt : kTextMixFreeConfirm,
                         {IconOf(product), NameOf(product), quantity}).buffer,
                    -1.0f, true);
      } else {
        const int64_t total = int64_t{quantity} * fee;
        OpenConfirm(ShopLine(altText ? kTextMixConfirmAlt : kTextMixConfirm,
                         {IconOf(product), NameOf(product), quantity,
                          static_cast<int32_t>(std::min<int64_t>(total, kMoneyCap))}).buffer,
                    -1.0f, true);
      }
    }
    Refresh();
  } else if (sender == confirm && confirm) {
    ForgetConfirm();
    if (answer == 0) {
      if (product && good && ShopMix(good, quantity, free)) {
        FlowSe(free ? 1045 : 1042);
        RUN_TRACE_EVENT("shop mix %d money %d", recipe->product, ShopMoney());
        CheckMixAchievements(recipe->product);
        FinishDeal(*good, recipe->product);
      }
    } else {
      FlowSe(999);
    }
    quantity = 1;
    Refresh();
  }
}

// ---- Rank-up ----------------------------------------------------------------------------------

void CMenu9ShopMainNull::ShopRankupDecide(CMenu9BaseNode* sender, int32_t answer) {
  const Menu9ItemRow* row = itemList ? itemList->Row(itemList->cursor) : nullptr;
  const int32_t source = row ? row->item : -1;
  const ItemEntry* sourceEntry = Menu9ItemRecord(source);
  const MixRecipe* recipe = row ? row->recipe : nullptr;
  const ItemEntry* product = recipe ? Menu9ItemRecord(recipe->product) : nullptr;
  const int32_t member = row ? row->member : -1;
  const bool worn = member != -1;
  const bool free = itemList && itemList->freeUpgrade;
  if (sender == itemList) {
    if (!sourceEntry) return Refresh();
    bool refused = true;
    if (!recipe || !product) {
      PostMessage(LiteralText(kTextNotHere));
    } else {
      const bool have = Menu9HasMaterials(recipe, 1, worn ? source : -1);
      const int32_t room = Room(recipe->product) + (worn ? 1 : 0);
      const bool moneyOk = free || recipe->fee <= ShopMoney();
      if (!row->listed) PostMessage(LiteralText(kTextNotHere));
      else if (!have) PostMessage(LiteralText(kTextMissing));
      else if (!moneyOk) PostMessage(LiteralText(kTextNoMoney));
      else if (room <= 0) PostMessage(ShopLine(kTextNoRoom, {IconOf(product), NameOf(product)}).buffer);
      else refused = false;
    }
    if (refused) {
      messagePending = 1;
      FlowSe(1005);
    } else {
      const ShopLine text = free ? ShopLine(kTextRankupFreeConfirm, {IconOf(sourceEntry), NameOf(sourceEntry)})
                             : ShopLine(kTextRankupConfirm, {IconOf(sourceEntry), NameOf(sourceEntry), recipe->fee});
      quantity = 1;
      FlowSe(999);
      OpenConfirm(text.buffer, 192.0f, false);
      OpenDimmer();
      KillAllOfClass(kMenu9ClassShopBeforeAfter);
      beforeAfter = nullptr;
      if (auto* panel = new (std::nothrow) CMenu9ShopItemBeforeAfterObj()) {
        Menu9AppendChild(this, panel);
        panel->beforeItem = source;
        panel->afterItem = recipe->product;
        panel->anchorX = 4;
        panel->anchorY = 5;
        panel->fadeMode = 1;
        panel->priority = 2003;
        beforeAfter = panel;
        panel->OpenTree(true, true, false, 0);
      }
    }
    Refresh();
  } else if (sender == confirm && confirm) {
    if (beforeAfter) beforeAfter->CloseTree(kMenu9CloseDelete, true, false, 0);
    beforeAfter = nullptr;
    ForgetConfirm();
    if (answer == 0) {
      rankupProduct = recipe ? recipe->product : -1;
      FlowSe(1043);
      OpenRankupResult(rankupProduct);
      ResultCode(kShopResultDeal);
      if (idleTimer < 600.0f) idleTimer += 600.0f;
      dealt = 1;
    } else {
      FlowSe(999);
      if (dimmer) dimmer->CloseTree(kMenu9CloseDelete, true, false, 0);
      dimmer = nullptr;
    }
    quantity = 1;
    Refresh();
  } else if (sender == rankupResult && rankupResult) {
    FlowSe(1003);
    if (dimmer) dimmer->CloseTree(kMenu9CloseDelete, true, false, 0);
    dimmer = nullptr;
    if (recipe && Menu9HasMaterials(recipe, 1, worn ? source : -1)) {
      GameScene* s = Menu9Scene();
      bool done = false;
      if (!worn) {
        if (ObtainOne(recipe->product)) {
          for (int32_t p = 0; p < recipe->pairCount && p < kMixPairs; ++p)
            RemoveItem(s, recipe->pairs[p].item, recipe->pairs[p].count);
          done = true;
        }
      } else if (Menu9SwapEquip(member, source, recipe->product)) {
        // The worn copy was one of the source's copies: the bag gives the rest.
        for (int32_t p = 0; p < recipe->pairCount && p < kMixPairs; ++p) {
          const MixPair& pair = recipe->pairs[p];
          const int32_t count = pair.item == source ? pair.count - 1 : pair.count;
          if (count > 0) RemoveItem(s, pair.item, count);
        }
        done = true;
      }
      if (done) {
        if (!free) ChangeMoney(-int64_t{recipe->fee});
        if (itemList) itemList->Refill();
        DrawIdle();
      }
    }
    rankupResult->CloseTree(kMenu9CloseDelete, true, false, 0);
    rankupResult = nullptr;
    rankupProduct = -1;
    Refresh();
  }
}
