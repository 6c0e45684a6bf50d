#include "table/npc_param_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_fixture.h"

namespace {

// A row of 66 cells: id, name, level flag; every group's word and its four levels.
std::vector<std::string> NpcRow(const std::string& id, const std::string& name, const std::string& flag) {
  std::vector<std::string> row = {id, name, flag};
  for (int32_t g = 0; g < 3; ++g) {
    row.push_back(std::to_string(100 + g));
    for (int32_t level = 0; level < 4; ++level) {
      const std::string e = std::to_string(g) + std::to_string(level);
      row.insert(row.end(), {level == 1 ? "" : "t" + e, std::to_string(g * 10 + level), "1" + e, "2" + e, "s" + e});
    }
  }
  return row;
}

}  // namespace

TEST(NpcParamTable, RowsAreGroupMajorAndLevelsClamp) {
  TableWorld w;
  w.Table("npcparam", {{"//ID", "NAME"}, NpcRow("FIVE", "mender", "10"), NpcRow("7", "smith", "99999")});
  NpcParamTable table;
  LoadNpcParamTable(&table, w.context, "text/npcparam.csv");
  ASSERT_EQ(table.count, 2);
  const NpcParamRow* mender = FindNpcParam(&table, 5);  // the id cell's symbol
  ASSERT_NE(mender, nullptr);
  EXPECT_STREQ(NpcParamText(&table, mender->name), "mender");
  EXPECT_EQ(mender->groupWords[2], 102);
  const int32_t e = NpcParamEntry(1, 2);
  EXPECT_EQ(e, 6);
  EXPECT_EQ(mender->values[e], 12);
  EXPECT_EQ(mender->numbers[e][0], 112);
  EXPECT_EQ(mender->numbers[e][1], 212);
  EXPECT_STREQ(NpcParamText(&table, mender->texts[e]), "t12");
  EXPECT_STREQ(NpcParamText(&table, mender->secondTexts[e]), "s12");
  EXPECT_EQ(mender->texts[NpcParamEntry(2, 1)], 0);  // an empty text cell
  EXPECT_STREQ(NpcParamText(&table, -3), "");
  EXPECT_EQ(NpcParamEntry(2, 9), 11);

  std::vector<int32_t> flags(20000, 0);
  struct Case {
    int32_t value, level;
  };
  for (const Case& c : {Case{5, 3}, Case{-2, 0}, Case{2, 2}}) {
    flags[10] = c.value;
    EXPECT_EQ(NpcParamLevel(mender, flags.data()), c.level) << c.value;
  }
  // A level flag beyond the game flags reads level 0.
  EXPECT_EQ(NpcParamLevel(FindNpcParam(&table, 7), flags.data()), 0);
  EXPECT_EQ(FindNpcParam(&table, 6), nullptr);
  NpcParamTableFree(&table);
  EXPECT_EQ(table.count, 0);
}

TEST(NpcParamTable, MissingFileLeavesTheTableEmpty) {
  TableWorld w;
  NpcParamTable table;
  LoadNpcParamTable(&table, w.context, "text/npcparam.csv");
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(FindNpcParam(&table, 0), nullptr);
}
