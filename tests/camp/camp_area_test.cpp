// The camp menu's area: where its row stands in the area table, which the camp screens rely on.
#include "camp/camp_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "layercheck/layercheck.h"

namespace camp_area_test {
namespace {

bool Uses(const layercheck::AreaTable& table, const std::string& area, const std::string& used) {
  const auto it = table.uses.find(area);
  return it != table.uses.end() && std::count(it->second.begin(), it->second.end(), used) != 0;
}

// The camp pages are built on the UI framework, its dialogs and the gameplay areas below; the
// shops and the map menu above may open the camp, never the other way round.
TEST(CampArea, StandsOnTheUiFrameworkAndBelowTheOtherMenus) {
  std::ifstream in(VELMARCH_AREA_TABLE);
  std::stringstream text;
  text << in.rdbuf();
  layercheck::AreaTable table;
  std::string error;
  ASSERT_TRUE(layercheck::ParseAreaTable(text.str(), &table, &error)) << error;
  for (const char* used : {"menu9", "ui", "defence", "fishing", "fieldobj", "party", "game"})
    EXPECT_TRUE(Uses(table, "camp", used)) << used;
  EXPECT_FALSE(Uses(table, "camp", "menus"));
  EXPECT_FALSE(Uses(table, "menu9", "camp"));
  EXPECT_TRUE(Uses(table, "menus", "camp"));
}

}  // namespace
}  // namespace camp_area_test
