#include "table/lod_radius.h"

#include <gtest/gtest.h>

#include <string>

#include "table_fixture.h"

TEST(LodRadiusTable, NamesAreNormalised) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"rock_lv1", "rock"}, Case{"ab_lv1", "ab"}, Case{"_lv1", "_lv1"},
                        Case{"rock_lv10", "rock_lv10"}, Case{"rock.it3", "rock"}, Case{"tree01_lv2.it3", "tree01"},
                        Case{"a.b.c", "a"}, Case{"rock_Lv1", "rock_Lv1"}, Case{"rock_lvx", "rock_lvx"}, Case{"", ""}}) {
    std::string name = c.in;
    NormaliseLodModelName(name.data());
    EXPECT_STREQ(name.c_str(), c.out) << c.in;
  }
}

TEST(LodRadiusTable, LoadsRowsAndTheFirstMatchingRowWins) {
  TableWorld w;
  w.Table("lodradius", {{"//NAME", "RADIUS", "LOD"},
                        {"rock.it3", "2.5", "3"},
                        {"rock_lv3.it3", "9", "4"},
                        {"tree01_lv2.it3", "HALF", "1"},
                        {"a.b.c", "1", "0"}});
  LodRadiusTable table;
  LoadLodRadiusTable(&table, w.context);
  ASSERT_EQ(table.count, 4);
  EXPECT_EQ(static_cast<void*>(table.pool), static_cast<void*>(table.rows + table.count));
  const LodRadiusRow* rock = FindLodRadius(&table, "rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock, &table.rows[0]);
  EXPECT_FLOAT_EQ(rock->radius, 2.5f);
  EXPECT_EQ(rock->lodValue, 3);
  const LodRadiusRow* tree = FindLodRadius(&table, "tree01");
  ASSERT_NE(tree, nullptr);
  EXPECT_FLOAT_EQ(tree->radius, 0.5f);  // a symbol of the script definitions
  EXPECT_NE(FindLodRadius(&table, "a"), nullptr);
  EXPECT_EQ(FindLodRadius(&table, "Rock"), nullptr);
  EXPECT_EQ(FindLodRadius(&table, "rock.it3"), nullptr);
  LodRadiusTableFree(&table);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.rows, nullptr);
  EXPECT_EQ(table.pool, nullptr);
}

TEST(LodRadiusTable, AMissingTableIsEmpty) {
  TableWorld w;
  LodRadiusTable table;
  LoadLodRadiusTable(&table, w.context);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(FindLodRadius(&table, "rock"), nullptr);
  EXPECT_EQ(FindLodRadius(nullptr, "rock"), nullptr);
}
