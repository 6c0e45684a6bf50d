// The defence items on the menu harness: items 932-968 are defence items (sub-kind 8) whose
// detail gives the built level, growth id = the item, model "model/defN.it3" and a target
// offset of 15 tenths; each item below a kind's top has a recipe whose product is the next item
// and which takes one material 800 ("ore"); game flags 9850-9851 hold the packed state.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "game/game_context.h"
#include "game/member_records.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "table/item_table.h"

class DefenceItemWorld {
 public:
  Menu9Harness h;
  Menu9ItemWorld w{h};
  static constexpr int32_t kOre = 800;

  DefenceItemWorld() {
    struct Kind {
      int32_t base, first, minimum, maximum;
    };
    const Kind kinds[] = {{932, -1, 0, 8}, {942, 0, 1, 8}, {951, -1, 0, 4}, {957, -1, 0, 4}, {963, -1, 0, 4}};
    w.Item(kOre, 130, "ore");
    int32_t recipe = 1;
    for (const Kind& k : kinds) {
      for (int32_t level = k.first; level <= k.maximum; ++level) {
        const int32_t item = k.base + 1 + level - k.minimum;
        ItemEntry& e = w.ScriptItem(item, 130, w.Keep("model/def" + std::to_string(item) + ".it3"));
        e.name = w.Keep("def" + std::to_string(item));
        e.text3 = "";
        Detail(item)->values[0] = level;
        Detail(item)->values[1] = item;
        Detail(item)->values[8] = 15;
        if (level < k.maximum) w.Recipe(recipe++, item + 1, 0, {{kOre, 1}});
      }
    }
    w.Bag(kOre) = 5;
  }

  ItemDetailC* Detail(int32_t item) { return static_cast<ItemDetailC*>(w.Entry(item).detail); }
  void Keywords(int32_t item, const char* text) { w.Entry(item).text3 = w.Keep(text); }
  // A growth row for an id: (value, ability type) pairs in the row's leading values.
  void Growth(int32_t id, const std::vector<std::pair<float, int32_t>>& pairs) {
    GrowthRow row{};
    row.key = id;
    float* values[12] = {&row.hpLow, &row.hpHigh, &row.atkLow, &row.atkHigh, &row.defLow, &row.defHigh,
                         &row.expA,  &row.expB,   &row.extra1, &row.extra2,  &row.extra3, nullptr};
    for (size_t i = 0; i < pairs.size() && i < 6; ++i) {
      *values[2 * i] = pairs[i].first;
      if (values[2 * i + 1]) *values[2 * i + 1] = static_cast<float>(pairs[i].second);
      else row.extra4 = pairs[i].second;
    }
    growth_.push_back(row);
    h.game()->party->growth = GrowthTable{&growth_.back(), 1};
  }
  // Kind k's 12 bits start at bit 12k of flags 9850-9851.
  int32_t Nibble(int32_t kind, int32_t shift) {
    const int32_t bit = 12 * kind + shift;
    return static_cast<int32_t>((static_cast<uint32_t>(h.Flag(9850 + bit / 32)) >> (bit % 32)) & 0xFu);
  }
  void SetNibble(int32_t kind, int32_t shift, int32_t value) {
    const int32_t bit = 12 * kind + shift;
    auto word = static_cast<uint32_t>(h.Flag(9850 + bit / 32));
    word = (word & ~(0xFu << (bit % 32))) | (static_cast<uint32_t>(value & 0xF) << (bit % 32));
    h.Flag(9850 + bit / 32) = static_cast<int32_t>(word);
  }
  void SetState(int32_t kind, int32_t owned, int32_t level) {
    SetNibble(kind, 0, owned);
    SetNibble(kind, 4, level);
  }

 private:
  std::deque<GrowthRow> growth_;
};
