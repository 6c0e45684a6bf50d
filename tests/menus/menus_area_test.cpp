// The area of the shops, the map menu, the backlog and the side-mode menus: where its row stands
// in the area table, which those menus rely on.
#include "menus/menus_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "layercheck/layercheck.h"

namespace menus_area_test {
namespace {

bool Uses(const layercheck::AreaTable& table, const std::string& area, const std::string& used) {
  const auto it = table.uses.find(area);
  return it != table.uses.end() && std::count(it->second.begin(), it->second.end(), used) != 0;
}

// The menus open the camp and the side modes' screens and build on the UI framework; nothing
// below them but the boot reaches into them.
TEST(MenusArea, StandsAboveTheCampAndTheSideModes) {
  std::ifstream in(VELMARCH_AREA_TABLE);
  std::stringstream text;
  text << in.rdbuf();
  layercheck::AreaTable table;
  std::string error;
  ASSERT_TRUE(layercheck::ParseAreaTable(text.str(), &table, &error)) << error;
  for (const char* used : {"camp", "menu9", "ui", "defence", "fishing", "fieldobj", "game"})
    EXPECT_TRUE(Uses(table, "menus", used)) << used;
  for (const auto& [area, uses] : table.uses)
    if (area != "menus" && area != "boot") {
      EXPECT_FALSE(Uses(table, area, "menus")) << area;
    }
}

}  // namespace
}  // namespace menus_area_test
