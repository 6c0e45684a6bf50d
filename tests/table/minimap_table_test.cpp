#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"
#include "support/text_cat.h"
#include "table/minimap_table.h"
#include "table_fixture.h"

TEST(MinimapTable, ScaleRotationTextsAndAccessors) {
  TableWorld w;
  std::vector<std::string> full = {"MAP_TOWN", "7", "3", "2", "180", "1", "six"};
  for (int32_t c = 7; c <= 23; ++c) full.push_back(Cat("n", c));
  w.Table("minimap", {{"// id", "number"},
                                               full,
                                               {"1", "0", "0", "0", "-90", "0"},
                                               {"2", "0", "0", "0.00005"},
                                               {"3", "0", "-4", "-2"}});
  MinimapTable table{};
  LoadMinimapTable(&table, w.context, DataPath(w.paths(), "text/minimap.csv"));
  ASSERT_EQ(table.count, 4);
  const MinimapEntry& e = table.entries[0];
  EXPECT_EQ(e.mapId, 12);
  EXPECT_EQ(e.number, 7);
  EXPECT_EQ(e.textCount, 3);
  EXPECT_FLOAT_EQ(e.invScale, 0.5f);
  EXPECT_NEAR(e.rotation, 3.14159f, 1e-4f);
  EXPECT_STREQ(e.text6, "six");
  EXPECT_STREQ(e.texts[0], "n7");
  EXPECT_STREQ(e.texts[16], "n23");
  // The texts are copies: they outlive the table file's cells.
  EXPECT_TRUE(e.texts[0] > reinterpret_cast<const char*>(table.entries + table.count));

  // A row of six columns gets 18 empty texts; scales of 0, 0.00005 and below give 1.0.
  const MinimapEntry& six = table.entries[1];
  EXPECT_STREQ(six.text6, "");
  for (const char* text : six.texts) EXPECT_STREQ(text, "");
  EXPECT_NEAR(six.rotation, -1.5708f, 1e-4f);
  const float scales[] = {0.5f, 1.0f, 1.0f, 1.0f};
  const bool flags[] = {true, false, false, false};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(MinimapInvScale(&table, i), scales[i]) << i;
    EXPECT_EQ(MinimapEntryFlag(&table, i), flags[i]) << i;
  }
  for (int32_t outside : {-1, table.count}) {
    EXPECT_FLOAT_EQ(MinimapInvScale(&table, outside), 1.0f);
    EXPECT_FALSE(MinimapEntryFlag(&table, outside));
  }
  EXPECT_EQ(table.entries[3].textCount, 0);  // a negative count reads as none
  MinimapTableFree(&table);
  EXPECT_EQ(table.count, 0);
  EXPECT_FLOAT_EQ(MinimapInvScale(&table, 0), 1.0f);

  LoadMinimapTable(&table, w.context, DataPath(w.paths(), "text/none.csv"));
  EXPECT_EQ(table.count, 0);
}

TEST(MinimapTable, TextCountIsClampedToTheNamesAnEntryHolds) {
  TableWorld w;
  w.Table("minimap", {{"1", "0", "32", "1"}, {"2", "0", "15", "1"}}, /*packed=*/true);
  MinimapTable table{};
  const std::string log =
      CaptureStdout([&] { LoadMinimapTable(&table, w.context, DataPath(w.paths(), "text/minimap.csv")); });
  ASSERT_EQ(table.count, 2);
  EXPECT_EQ(table.entries[0].textCount, kMinimapAreaNames);
  EXPECT_EQ(table.entries[1].textCount, kMinimapAreaNames);
  EXPECT_NE(log.find("minimap.csv text count 32 over"), std::string::npos) << log;
  // Every name the count allows lies inside the entry.
  const MinimapEntry& e = table.entries[0];
  for (int32_t i = 0; i < e.textCount; ++i) EXPECT_STREQ(e.texts[2 + i], "");
  MinimapTableFree(&table);
}
