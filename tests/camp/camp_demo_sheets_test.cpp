// The demo's menu sheets against the rectangles the camp menu and its widgets draw from them:
// each sheet has the size the code divides by, every rectangle lies inside it, and the window
// styles' cells each have a colour of their own so a screenshot tells them apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "camp/camp_root.h"
#include "common/files.h"
#include "common/pictures.h"
#include "menu9/draw_prims.h"

namespace camp_demo_sheets_test {
namespace {

std::vector<pictures::Spec> Recipe() {
  std::string text;
  EXPECT_TRUE(tools::ReadFile(std::string(VELMARCH_SOURCE_DIR) + "/demo/pictures.txt", &text));
  std::vector<pictures::Spec> specs;
  std::string error;
  EXPECT_TRUE(pictures::ParseRecipe(text, &specs, &error)) << error;
  return specs;
}

const pictures::Spec* Find(const std::vector<pictures::Spec>& specs, const std::string& name) {
  for (const pictures::Spec& s : specs)
    if (s.name == name) return &s;
  return nullptr;
}

struct Rect {
  const char* sheet;
  float u0, v0, u1, v1;  // texels
  const char* what;
};

TEST(CampDemoSheets, SheetsHaveTheDrawnSizesAndHoldEveryRectangle) {
  const std::vector<pictures::Spec> specs = Recipe();
  const std::map<std::string, std::pair<float, float>> sizes = {
      {"system/menu9_00.itp", {kCampSheet, kCampSheet}},         {"system_en/menu9_00.itp", {kCampSheet, kCampSheet}},
      {"system_fr/menu9_00.itp", {kCampSheet, kCampSheet}},      {"system/menu9_01.itp", {kCampSheet, kCampSheet}},
      {"system/ui_win.itp", {kMenu9UiWinWidth, kMenu9UiWinHeight}}, {"system/system01.itp", {1024.0f, 1024.0f}},
      {"system/if_win.itp", {1024.0f, 512.0f}}};
  for (const auto& [name, size] : sizes) {
    const pictures::Spec* s = Find(specs, name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(static_cast<float>(s->width), size.first) << name;
    EXPECT_EQ(static_cast<float>(s->height), size.second) << name;
  }
  std::vector<Rect> rects = {
      {"system/menu9_00.itp", 0, 0, 1920, 1080, "background"},
      {"system/menu9_00.itp", 0, 1088, 800, 1216, "band design"},
      {"system/menu9_00.itp", 0, 1224, 800, 1632, "caption plate"},
      {"system/menu9_00.itp", 960, 1088, 1728, 1216, "main-row plates"},
      {"system/menu9_00.itp", 800, 1216, 1312, 1216 + 48 * 8, "main-row labels"},
      {"system/menu9_00.itp", 1921, 0, 2048, 64 * 9, "page icons"},
      {"system/menu9_00.itp", 1320, 1224, 1832, 1288, "members bars"},
      {"system/menu9_00.itp", 1320, 1296, 1716, 1360, "bust plates"},
      {"system/menu9_01.itp", 0, 968, 1920, 2048, "quest board"},
      {"system/menu9_01.itp", 0, 0, 1256, 1024, "notes paper"},
      {"system/menu9_01.itp", 1840, 0, 1888, 96, "notes level pips"},
      {"system/menu9_01.itp", 1712, 0, 1840, 48, "notes level plate"},
      {"system/menu9_01.itp", 1712, 96, 1776, 288, "notes badges"},
      {"system/menu9_01.itp", 1896, 0, 2048, 152, "notes item card"},
      {"system/ui_win.itp", 320, 304, 448, 368, "money plate"},
      {"system/ui_win.itp", 480, 224, 512, 256, "coin"},
      {"system/ui_win.itp", 320, 248, 448, 296, "status band and rules"},
      {"system/ui_win.itp", 333, 164, 339, 220, "gauge columns"},
      {"system/ui_win.itp", 0, 112, 448, 144, "plate"},
      {"system/ui_win.itp", 192, 160, 256, 192, "cursor glint"},
      {"system/ui_win.itp", 432, 512, 464, 544, "bobbing arrow"},
      {"system/ui_win.itp", 448, 160, 480, 192, "small bar"},
      {"system/ui_win.itp", 0, 752, 128, 784, "wide bar"},
      {"system/ui_win.itp", 384, 72, 512, 80, "underline"},
      {"system/ui_win.itp", 0, 320, 192, 384, "marks 64"},
      {"system/ui_win.itp", 472, 512, 512, 752, "marks 40"},
      {"system/ui_win.itp", 0, 160, 64, 256, "scroll bar 2"},
      {"system/if_win.itp", 968, 416, 1016, 512, "scroll bar 1"},
      {"system/system01.itp", 256, 360, 408, 480, "arrow 1"},
      {"system/system01.itp", 448, 384, 704, 512, "arrow 2"},
      {"system/system01.itp", 480, 160, 864, 192, "digits"},
  };
  for (int32_t style = 0; style < kMenu9WindowStyles; ++style) {
    Menu9WindowStyle w{};
    Menu9GetWindowStyle(&w, style);
    EXPECT_STREQ(w.texture, "system/ui_win.itp");
    EXPECT_EQ(w.textureWidth, kMenu9UiWinWidth);
    EXPECT_EQ(w.textureHeight, kMenu9UiWinHeight);
    rects.push_back({"system/ui_win.itp", std::min(w.u[0], w.u[5]), std::min(w.v[0], w.v[5]),
                     std::max(w.u[0], w.u[5]), std::max(w.v[0], w.v[5]), "window style"});
  }
  for (const Rect& r : rects) {
    const pictures::Spec* s = Find(specs, r.sheet);
    ASSERT_NE(s, nullptr) << r.sheet;
    EXPECT_TRUE(r.u0 >= 0 && r.v0 >= 0 && r.u0 < r.u1 && r.v0 < r.v1 && r.u1 <= s->width && r.v1 <= s->height)
        << r.what << " on " << r.sheet;
  }
}

// Each of the twelve cells the styles use is filled with a colour no other style shares, and
// the camp's main rows have a label for every row.
TEST(CampDemoSheets, WindowStylesAreToldApart) {
  const std::vector<pictures::Spec> specs = Recipe();
  const pictures::Spec* ui = Find(specs, "system/ui_win.itp");
  ASSERT_NE(ui, nullptr);
  std::set<uint32_t> colours;
  for (int32_t style = 0; style < 12; ++style) {
    Menu9WindowStyle w{};
    Menu9GetWindowStyle(&w, style);
    const float cx = (w.u[0] + w.u[5]) / 2.0f, cy = (w.v[0] + w.v[5]) / 2.0f;
    uint32_t colour = 0;
    for (const pictures::Cell& c : ui->cells)
      if (c.kind == pictures::Cell::Kind::Solid && cx >= c.x && cx < c.x + c.width && cy >= c.y &&
          cy < c.y + c.height)
        colour = c.rgba;
    EXPECT_NE(colour, 0u) << "style " << style;
    colours.insert(colour);
  }
  EXPECT_EQ(colours.size(), 12u);
  const pictures::Spec* menu = Find(specs, "system/menu9_00.itp");
  ASSERT_NE(menu, nullptr);
  for (int32_t row = 0; row < 8; ++row) {
    int32_t labelled = 0;
    for (const pictures::Cell& c : menu->cells)
      if (c.kind == pictures::Cell::Kind::Word && c.y == 1216 + 48 * row && (c.x == 800 || c.x == 1056) && !c.text.empty())
        ++labelled;
    EXPECT_EQ(labelled, 2) << "row " << row;
  }
}

}  // namespace
}  // namespace camp_demo_sheets_test
