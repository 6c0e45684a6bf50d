#include "menu9/material_list.h"

#include <gtest/gtest.h>

#include <string>

#include "menu9/shop_tables.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"

namespace {

// Lays the list out at (100, 200), 400 wide, and draws it alone.
std::string DrawAlone(Menu9Harness& h, CMenu9MaterialListObj& list) {
  list.absX = 100.0f;
  list.absY = 200.0f;
  list.finalWidth = 400.0f;
  list.finalColour[0] = list.finalColour[1] = list.finalColour[2] = list.finalColour[3] = 1.0f;
  h.canvas().Clear();
  list.OnDraw(1.0f);
  return Menu9DrawCalls(h.canvas());
}

const RecordingMenu9Canvas::Text* FindText(const RecordingMenu9Canvas& c, const std::string& text) {
  for (const RecordingMenu9Canvas::Text& t : c.texts)
    if (t.text == text) return &t;
  return nullptr;
}

TEST(Menu9MaterialList, ShortLinesTurnRedAndCountTheMultiplier) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  w.Item(5, 130, "herb").value7 = 17;
  w.Item(6, 130, "ore");
  w.Bag(5) = 5;
  w.Bag(6) = 9;
  CMenu9MaterialListObj list;
  EXPECT_EQ(list.classId, kMenu9ClassMaterialList);
  EXPECT_STREQ(list.name, "MaterialListObj");
  // An empty list draws only the header.
  DrawAlone(h, list);
  ASSERT_EQ(h.canvas().texts.size(), 3u);
  EXPECT_EQ(h.canvas().texts[0].text, "T1202");
  EXPECT_EQ(h.canvas().texts[2].text, "T1204");

  const MixRecipe recipe{1, 50, 0, 0, {{5, 2}, {6, 3}}, 2, nullptr};
  list.AddRecipe(&recipe, false, -1);
  list.multiplier = 3;
  DrawAlone(h, list);
  // Herb: need 2 x 3 = 6, have 5: red. Ore: need 9, have 9: plain.
  const RecordingMenu9Canvas::Text* six = FindText(h.canvas(), "6");
  const RecordingMenu9Canvas::Text* nine = FindText(h.canvas(), "9");
  const RecordingMenu9Canvas::Text* herb = FindText(h.canvas(), "herb");
  ASSERT_TRUE(six && nine && herb);
  EXPECT_EQ(six->argb & 0xFFFFFFu, 0xFF7F7Fu) << std::hex << six->argb;
  EXPECT_EQ(herb->argb & 0xFFFFFFu, 0xFF7F7Fu);
  EXPECT_EQ(nine->argb & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_NE(FindText(h.canvas(), "5"), nullptr);
  EXPECT_EQ(h.canvas().texts.size(), 3u + 2u * 5u);
}

TEST(Menu9MaterialList, RecipeLinesSkipTheSkippedItemAndNamelessItems) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  w.Item(5, 130, "herb");
  CMenu9MaterialListObj list;
  const MixRecipe only{1, 50, 0, 0, {{5, 2}}, 1, nullptr};
  list.AddRecipe(&only, false, 5);
  list.AddRecipe(nullptr, false, -1);
  EXPECT_EQ(list.first, nullptr);
  // An item outside the table gives an empty name and icon 0; a null name an empty one.
  const MixRecipe odd{2, 50, 0, 0, {{-4, 1}, {2000, 1}}, 2, nullptr};
  list.AddRecipe(&odd, true, -1);
  list.AddLine(nullptr, 3, 1, 1);
  int32_t lines = 0;
  for (const Menu9MaterialLine* l = list.first; l; l = l->next, ++lines) {
    EXPECT_STREQ(l->name, "");
    EXPECT_EQ(l->have, 0 + (lines == 2));
  }
  EXPECT_EQ(lines, 3);
  // A long name keeps 127 characters.
  const std::string longName(300, 'x');
  list.AddLine(longName.c_str(), 0, 1, 0);
  EXPECT_EQ(std::string(list.last->name).size(), 127u);
}

TEST(Menu9MaterialList, ANarrowListKeepsEightyForTheName) {
  Menu9Harness h;
  CMenu9MaterialListObj list;
  list.AddLine("a", 0, 1, 1);
  list.absX = 0.0f;
  list.finalWidth = 100.0f;  // less than 68 + 68 + 80
  list.finalColour[3] = 1.0f;
  h.canvas().Clear();
  list.OnDraw(1.0f);
  const RecordingMenu9Canvas::Text* need = FindText(h.canvas(), "T1203");
  ASSERT_NE(need, nullptr);
  EXPECT_GE(need->x, 80.0f);
  list.finalColour[3] = 0.0f;
  h.canvas().Clear();
  list.OnDraw(1.0f);
  EXPECT_TRUE(h.canvas().calls.empty());
}

}  // namespace
