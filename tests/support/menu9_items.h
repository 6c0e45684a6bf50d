// The menus' item world on the headless menu harness: an in-memory item table of 1116 entries
// (absent until a test adds one), an inventory category table, the recipes and the shop state
// nibbles of the Menu9 system, and the scene the party code reads as its party scene.
#pragma once
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/heap.h"
#include "menu9/shop_tables.h"
#include "support/menu9_harness.h"
#include "table/calc_text.h"
#include "table/item_table.h"
#include "table/item_tables.h"

class Menu9ItemWorld {
 public:
  explicit Menu9ItemWorld(Menu9Harness& h) : h_(h) {
    entries_.assign(kItemCount, ItemEntry{});
    for (int32_t i = 0; i < kItemCount; ++i) entries_[static_cast<size_t>(i)].id = i;
    h.game()->items->entries = entries_.data();
    h.game()->inventory->entries = nullptr;
    savedPartyScene_ = GetGameArea().partyScene;
    GetGameArea().partyScene = h.scene();
    for (int32_t& e : h.scene()->party.bonusItems) e = -1;
    for (auto& m : h.scene()->save.members)
      for (int16_t& e : m.equipment) e = -1;
  }
  ~Menu9ItemWorld() {
    Menu9System* s = h_.system();
    // Only our own records leave the slots; loaded tables stay for Menu9FreeTables.
    if (s->shopTables[kMenu9ShopStates] == &states_) s->shopTables[kMenu9ShopStates] = nullptr;
    if (s->shopTables[kMenu9MixRecords] == &mix_) s->shopTables[kMenu9MixRecords] = nullptr;
    h_.game()->items->entries = nullptr;
    h_.game()->inventory->entries = nullptr;
    h_.game()->inventory->count = 0;
    GetGameArea().partyScene = savedPartyScene_;
  }
  Menu9ItemWorld(const Menu9ItemWorld&) = delete;
  Menu9ItemWorld& operator=(const Menu9ItemWorld&) = delete;

  // An item that exists: type, name, price (column 4) and group (column 5).
  ItemEntry& Item(int32_t index, int32_t type, const char* name = nullptr, int32_t price = 0, int32_t group = 0) {
    ItemEntry& e = entries_[static_cast<size_t>(index)];
    e.type = static_cast<uint8_t>(type);
    e.detailKind = 1;
    e.name = name ? Keep(name) : Keep(std::string("item") + std::to_string(index));
    e.text2 = "";
    e.value4 = price;
    e.value5 = group;
    return e;
  }
  // An item with a script name in its detail record.
  ItemEntry& ScriptItem(int32_t index, int32_t type, const char* script) {
    ItemEntry& e = Item(index, type);
    details_.push_back(ItemDetailC{});
    details_.back().eventName = Keep(script);
    e.detailKind = 8;
    e.detail = &details_.back();
    return e;
  }
  // An item with a content-pack code.
  ItemEntry& CodedItem(int32_t index, int32_t type) {
    ItemEntry& e = Item(index, type);
    e.code = "AB123";
    e.flags |= 4u;
    return e;
  }
  ItemEntry& Entry(int32_t index) { return entries_[static_cast<size_t>(index)]; }
  int16_t& Bag(int32_t item) { return h_.scene()->save.bag.count[item]; }
  void Obtain(int32_t id, bool seen = false) {
    h_.scene()->save.obtainedA.bits[id / 4] |= static_cast<uint8_t>((seen ? 3u : 1u) << (2 * (id % 4)));
  }

  // An inventory category of a type number over its kinds.
  void Category(int32_t type, std::vector<int32_t> kinds, const char* name = "") {
    categoryKinds_.push_back(std::move(kinds));
    categories_.push_back(InvEntry{});
    InvEntry& e = categories_.back();
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.first = static_cast<int16_t>(type);
    categoryView_.clear();
    for (size_t i = 0; i < categories_.size(); ++i) {
      categories_[i].values = categoryKinds_[i].data();
      categories_[i].valueCount = static_cast<int32_t>(categoryKinds_[i].size());
      categoryView_.push_back(categories_[i]);
    }
    h_.game()->inventory->entries = categoryView_.data();
    h_.game()->inventory->count = static_cast<int32_t>(categoryView_.size());
  }

  // A recipe of the system's mix table.
  MixRecipe& Recipe(int32_t id, int32_t product, int32_t fee, std::vector<MixPair> pairs, int32_t flags = 0) {
    MixRecipe r{};
    r.id = id;
    r.product = product;
    r.fee = fee;
    r.flags = flags;
    for (const MixPair& p : pairs)
      if (r.pairCount < kMixPairs) r.pairs[r.pairCount++] = p;
    recipes_.push_back(r);
    mix_.count = static_cast<int32_t>(recipes_.size());
    mix_.recipes = recipes_.data();
    Replace(kMenu9MixRecords, &mix_);
    return recipes_.back();
  }
  // The shop state nibbles over the listed flags.
  void StateFlags(std::vector<int32_t> flags) {
    stateFlags_ = std::move(flags);
    states_.flags = stateFlags_.data();
    states_.flagCount = static_cast<int32_t>(stateFlags_.size());
    states_.nibbles.list = stateFlags_.data();
    states_.nibbles.count = states_.flagCount * 8;
    Replace(kMenu9ShopStates, &states_);
  }

  const char* Keep(const std::string& text) { return texts_.emplace_back(text).c_str(); }

 private:
  // The loaded table in the slot goes (it is the system's block) before ours takes its place.
  void Replace(Menu9ShopTableSlot slot, void* ours) {
    void*& held = h_.system()->shopTables[slot];
    if (held != ours) MemFree(held);
    held = ours;
  }

  Menu9Harness& h_;
  std::vector<ItemEntry> entries_;
  std::deque<ItemDetailC> details_;
  std::deque<std::string> texts_;
  std::deque<InvEntry> categories_;
  std::deque<std::vector<int32_t>> categoryKinds_;
  std::vector<InvEntry> categoryView_;
  std::vector<MixRecipe> recipes_;
  MixTable mix_{};
  std::vector<int32_t> stateFlags_;
  Menu9ShopStateBlock states_{};
  GameScene* savedPartyScene_ = nullptr;
};

// The shop of a test: tabs over goods kept in one array so each tab's goods follow each other; a
// tab that does not hold carries a condition that is never met.
struct Menu9TestShop {
  static constexpr uint8_t kNever[8] = {kCalcInt, 0, 0, 0, 0, 0, kCalcEnd, 0};
  std::vector<ShopGood> goods;
  std::vector<ShopTab> tabs;
  ShopRecord record{};
  struct TabSpec {
    int32_t kind;
    bool holds;
    std::vector<ShopGood> goods;
  };
  Menu9TestShop(int32_t type, std::vector<TabSpec> specs) {
    size_t total = 0;
    for (const TabSpec& s : specs) total += s.goods.size();
    goods.reserve(total);
    for (const TabSpec& s : specs) {
      ShopTab tab{};
      tab.kind = s.kind;
      if (!s.holds) {
        tab.program = kNever;
        tab.programSize = sizeof kNever;
      }
      tab.goodsCount = static_cast<int32_t>(s.goods.size());
      for (const ShopGood& g : s.goods) goods.push_back(g);
      tabs.push_back(tab);
    }
    size_t at = 0;
    for (size_t t = 0; t < tabs.size(); ++t) {
      tabs[t].goods = goods.data() + at;
      at += static_cast<size_t>(tabs[t].goodsCount);
    }
    record.id = 1;
    record.type = type;
    record.name = "shop";
    record.tabCount = static_cast<int32_t>(tabs.size());
    record.tabs = tabs.data();
  }
  Menu9TestShop(const Menu9TestShop&) = delete;
  Menu9TestShop& operator=(const Menu9TestShop&) = delete;
};

namespace Menu9Items {
inline ShopGood Good(int32_t item, int32_t price = -1, int32_t stateId = -1, int32_t flags = 0) {
  ShopGood g{};
  g.itemId = item;
  g.price = price;
  g.stateId = stateId;
  g.flags = flags;
  return g;
}
}  // namespace Menu9Items

// The recorded draws as text lines: texts with their place, size, colour and alpha; quads with
// their slot, bounds and multiply colour.
inline std::string Menu9DrawCalls(const RecordingMenu9Canvas& c) {
  std::string out;
  char line[512];
  for (const RecordingMenu9Canvas::Call& call : c.calls) {
    if (call.kind == 't') {
      const RecordingMenu9Canvas::Text& t = c.texts[call.index];
      std::snprintf(line, sizeof line, "text %.1f %.1f s%.1f %08x a%.3f \"%s\"\n", t.x, t.y, t.size, t.argb, t.alpha,
                    t.text.c_str());
    } else if (call.kind == 'q') {
      const RecordingMenu9Canvas::Quad& q = c.quads[call.index];
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      for (const Menu9Vertex& v : q.vertices) {
        x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
      }
      std::snprintf(line, sizeof line, "quad slot%d n%zu %.1f %.1f %.1f %.1f m%.3f,%.3f,%.3f,%.3f\n", q.slot,
                    q.vertices.size(), x0, y0, x1, y1, q.multiply[0], q.multiply[1], q.multiply[2], q.multiply[3]);
    } else {
      std::snprintf(line, sizeof line, "%c %d %d %.1f %.1f\n", call.kind, call.a, call.b, call.x, call.y);
    }
    out += line;
  }
  return out;
}
