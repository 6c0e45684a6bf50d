#include <gtest/gtest.h>

#include <string>

#include "table/free_cursor.h"
#include "table_fixture.h"

TEST(FreeCursor, GroupsBoxesAndPairs) {
  TableWorld w;
  w.Table("freecursor_evbox", {{"before", "any group"},  // belongs to no group
                               {"[A]"},
                               {"[AB]"},
                               {"box1", "t1", "t2", "t3", "FIVE", "p1", "0x10", ""},
                               {"//", "not a box"},
                               {"", "not a box"},
                               {"/one", "", "", "", "THREE"},  // one slash: still a box
                               {"box2", "", "", "", "//", "ends at once"},
                               {"box3", "", "", "", "//x", "read as a value"},
                               {"[]"},
                               {"box4"}});
  FreeCursorTable table{};
  LoadFreeCursorBoxes(&table, w.context);
  ASSERT_EQ(table.groupCount, 3u);

  const FreeCursorGroup* a = FindFreeCursorGroup(&table, "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->boxCount, 0);
  const FreeCursorGroup* ab = FindFreeCursorGroup(&table, "AB");
  ASSERT_NE(ab, nullptr);
  EXPECT_NE(ab, a);
  ASSERT_EQ(ab->boxCount, 4);
  EXPECT_EQ(FindFreeCursorGroup(&table, "B"), nullptr);
  EXPECT_EQ(FindFreeCursorGroup(&table, "ab"), nullptr);
  EXPECT_EQ(FindFreeCursorGroup(&table, "ABC"), nullptr);

  const FreeCursorBox& box1 = ab->boxes[0];
  EXPECT_STREQ(box1.texts[0], "box1");
  EXPECT_STREQ(box1.texts[3], "t3");
  // Columns 4, 5, 6 and an empty 7: two pairs, the second without its text.
  ASSERT_EQ(box1.pairCount, 2);
  EXPECT_EQ(box1.pairs[0].value, 5);
  EXPECT_STREQ(box1.pairs[0].text, "p1");
  EXPECT_EQ(box1.pairs[1].value, 16);
  EXPECT_STREQ(box1.pairs[1].text, "");

  EXPECT_STREQ(ab->boxes[1].texts[0], "/one");
  ASSERT_EQ(ab->boxes[1].pairCount, 1);
  EXPECT_EQ(ab->boxes[1].pairs[0].value, 3);
  EXPECT_STREQ(ab->boxes[1].pairs[0].text, "");
  EXPECT_EQ(ab->boxes[2].pairCount, 0);
  ASSERT_EQ(ab->boxes[3].pairCount, 1);
  EXPECT_STREQ(ab->boxes[3].pairs[0].text, "read as a value");

  // "[]" names the empty group.
  const FreeCursorGroup* empty = FindFreeCursorGroup(&table, "");
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->boxCount, 1);
  EXPECT_STREQ(empty->boxes[0].texts[1], "");
  EXPECT_EQ(empty->boxes[0].pairCount, 0);
  FreeCursorTableFree(&table);
  EXPECT_EQ(FindFreeCursorGroup(&table, "A"), nullptr);
}

TEST(FreeCursor, MissingTablesAndLoneBracketsStayInBounds) {
  TableWorld w;
  FreeCursorTable table{};
  LoadFreeCursorBoxes(&table, w.context);
  EXPECT_EQ(table.groupCount, 0u);
  EXPECT_EQ(FindFreeCursorGroup(&table, ""), nullptr);
  // "[" alone would give a name length of -1.
  w.Table("freecursor_evbox", {{"["}, {"box"}});
  LoadFreeCursorBoxes(&table, w.context);
  ASSERT_EQ(table.groupCount, 1u);
  EXPECT_EQ(table.groups[0].nameLength, 0);
  EXPECT_EQ(FindFreeCursorGroup(&table, ""), &table.groups[0]);
  FreeCursorTableFree(&table);
}
