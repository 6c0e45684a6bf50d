// The defence item table over fixture items 932-968 (each a defence item whose detail names its
// level, a growth row and a model, with one recipe per rank): which records exist by the three
// kind flags, which record each position shows from the packed state, the next rank, the state
// written by a rank-up, and the node keyword parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/member_records.h"
#include "menus/defence_items.h"
#include "support/defence_item_world.h"

namespace defence_items_test {
namespace {

TEST(DefenceItemTable, NewGameShowsKindZeroAtLevelZeroAndTheUnobtainedKindsAtMinusOne) {
  DefenceItemWorld w;
  DefenceItemTable table;
  BuildDefenceItemTable(&table);
  EXPECT_EQ(table.count, 37);
  struct Case {
    int32_t position, level, item;
  };
  // Kind 1 (position 1) has no record below its minimum, so it shows nothing.
  for (const Case& c : {Case{0, 0, 933}, Case{3, -1, 951}, Case{4, -1, 957}, Case{2, -1, 963}}) {
    const DefenceItemRecord* r = DefenceCurrentRecord(table, c.position);
    ASSERT_NE(r, nullptr) << c.position;
    EXPECT_EQ(r->level, c.level) << c.position;
    EXPECT_EQ(r->item, c.item) << c.position;
  }
  EXPECT_EQ(DefenceCurrentRecord(table, 1), nullptr);
  FreeDefenceItemTable(&table);
}

TEST(DefenceItemTable, TheThreeFlagsLeaveOnlyTheFirstTwoPositions) {
  DefenceItemWorld w;
  for (int32_t f : {749, 750, 751}) w.h.Flag(f) = 1;
  DefenceItemTable table;
  BuildDefenceItemTable(&table);
  ASSERT_EQ(table.count, 19);
  for (int32_t i = 0; i < table.count; ++i) EXPECT_LE(table.records[i].position, 1) << i;
  FreeDefenceItemTable(&table);
}

TEST(DefenceItemTable, RecordCarriesDetailGrowthKeywordsAndTheRecipeOfTheNextItem) {
  DefenceItemWorld w;
  // Pairs (5, type 30), (2, type 35: ignored), (3, type 37), (4, type 30).
  w.Growth(934, {{5, 30}, {2, 35}, {3, 37}, {4, 30}});
  w.Keywords(934, "Bone_a #hide Mesh_b #efxnode Null_fx");
  DefenceItemRecord r{};
  BuildDefenceItemRecord(&r, 0, 0, 1, 0, 8, 1, 932);
  EXPECT_EQ(r.item, 934);
  EXPECT_EQ(r.level, 1);
  EXPECT_EQ(r.isFirstLevel, 0);
  EXPECT_EQ(r.bonuses[0], 9);
  EXPECT_EQ(r.bonuses[6], 3);
  EXPECT_EQ(r.bonuses[4], 0);
  EXPECT_STREQ(r.model, "model/def934.it3");
  EXPECT_FLOAT_EQ(r.targetOffset[0], 1.5f);
  EXPECT_FLOAT_EQ(r.targetOffset[3], 1.0f);
  ASSERT_EQ(r.timerNodeCount, 1);
  EXPECT_STREQ(r.timerNodes[0], "Bone_a");
  ASSERT_EQ(r.hiddenNodeCount, 1);
  EXPECT_STREQ(r.hiddenNodes[0], "Mesh_b");
  EXPECT_STREQ(r.effectNode, "Null_fx");
  ASSERT_NE(r.recipe, nullptr);
  EXPECT_EQ(r.recipe->product, 935);
}

TEST(DefenceItemTable, EntriesThatAreNoDefenceItemGiveBlankRecords) {
  DefenceItemWorld w;
  w.w.Item(940, 130, "plain");  // a filled entry of another sub-kind
  struct Case {
    int32_t level, baseItem;
  };
  // Another sub-kind; an index past the table; a negative index.
  for (const Case& c : {Case{7, 932}, Case{0, 1200}, Case{-1, -5}}) {
    DefenceItemRecord r{};
    r.level = 99;
    BuildDefenceItemRecord(&r, 3, 2, c.level, 0, 8, 1, c.baseItem);
    EXPECT_EQ(r.item, -1);
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.position, 0);
    EXPECT_FLOAT_EQ(r.rankupEffectScale[1], 1.0f);
    EXPECT_EQ(r.recipe, nullptr);
  }
}

TEST(DefenceItemTable, NextRankIsTheLowestHigherLevelOfThePositionAndNoneAtTheTop) {
  DefenceItemWorld w;
  DefenceItemTable table;
  BuildDefenceItemTable(&table);
  const DefenceItemRecord* start = DefenceCurrentRecord(table, 3);
  ASSERT_NE(start, nullptr);
  const DefenceItemRecord* next = FindNextDefenceRank(table, start);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->level, 0);
  EXPECT_EQ(next->item, 952);
  const DefenceItemRecord* top = nullptr;
  for (int32_t i = 0; i < table.count; ++i)
    if (table.records[i].position == 0 && table.records[i].level == 8) top = &table.records[i];
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(FindNextDefenceRank(table, top), nullptr);
  EXPECT_EQ(top->recipe, nullptr);
  EXPECT_FALSE(ApplyDefenceItemRank(top, next));
  EXPECT_FALSE(ApplyDefenceItemRank(nullptr, next));
  FreeDefenceItemTable(&table);
}

TEST(DefenceItemTable, RankUpsWriteTheOwnedAndLevelNibbles) {
  struct Case {
    const char* name;
    int32_t kind, position, ownedBefore, levelBefore, recordLevel, nextLevel;
    int32_t owned, level;
  };
  const Case cases[] = {
      // Obtaining kind 2: owned becomes its one mark, the level nibble stays.
      {"obtain kind 2", 2, 3, 0, 0, -1, 0, 1, 0},
      {"kind 1 from 3 to 4", 1, 1, 3, 3, 3, 4, 4, 4},
      {"kind 0 level 9 kept at 8", 0, 0, 1, 7, 7, 9, 1, 8},
      {"kind 3 from 2 to 3", 3, 4, 1, 2, 2, 3, 1, 3},
  };
  for (const Case& c : cases) {
    DefenceItemWorld w;
    w.SetState(c.kind, c.ownedBefore, c.levelBefore);
    const int32_t minimum = c.kind == 1 ? 1 : 0, maximum = c.kind <= 1 ? 8 : 4;
    DefenceItemRecord record{}, next{};
    record.kind = next.kind = c.kind;
    record.position = next.position = c.position;
    record.isKind1 = next.isKind1 = c.position == 1 ? 1 : 0;
    record.minimum = next.minimum = minimum;
    record.maximum = next.maximum = maximum;
    record.markCount = next.markCount = c.kind == 1 ? 8 : 1;
    record.level = c.recordLevel;
    next.level = c.nextLevel;
    EXPECT_TRUE(ApplyDefenceItemRank(&record, &next)) << c.name;
    EXPECT_EQ(w.Nibble(c.kind, 0), c.owned) << c.name;
    EXPECT_EQ(w.Nibble(c.kind, 4), c.level) << c.name;
    EXPECT_EQ(DefenceCurrentLevel(c.kind), c.level) << c.name;
  }
}

TEST(DefenceNodeKeywords, TokensSwitchListsEmptyThemAndKeepTheLimits) {
  const std::string longName(70, 'n');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> timers, hidden;
    std::string effect;
  };
  const Case cases[] = {
      {"names go to the timer list first", "Bone_a\tBone_b\r\nBone_c", {"Bone_a", "Bone_b", "Bone_c"}, {}, ""},
      {"hide and efxnode switch", "#hide Mesh_x;Mesh_y #efxnode Null_a Null_b #gtimer Bone_t",
       {"Bone_t"}, {"Mesh_x", "Mesh_y"}, "Null_b"},
      {"= empties the current list", "a b = c #hide h1 = h2", {"c"}, {"h2"}, ""},
      {"= and ; stand alone", "a=b;c", {"b", "c"}, {}, ""},
      {"four names at most", "a b c d e f", {"a", "b", "c", "d"}, {}, ""},
      {"63 characters kept", longName + " z", {std::string(63, 'n'), "z"}, {}, ""},
      {"nothing", "   \r\n ", {}, {}, ""},
  };
  for (const Case& c : cases) {
    DefenceItemRecord r{};
    ParseDefenceNodeKeywords(&r, c.text.c_str());
    ASSERT_EQ(r.timerNodeCount, static_cast<int32_t>(c.timers.size())) << c.name;
    for (size_t i = 0; i < c.timers.size(); ++i) EXPECT_EQ(r.timerNodes[i], c.timers[i]) << c.name;
    ASSERT_EQ(r.hiddenNodeCount, static_cast<int32_t>(c.hidden.size())) << c.name;
    for (size_t i = 0; i < c.hidden.size(); ++i) EXPECT_EQ(r.hiddenNodes[i], c.hidden[i]) << c.name;
    EXPECT_EQ(r.effectNode, c.effect) << c.name;
  }
}

}  // namespace
}  // namespace defence_items_test
