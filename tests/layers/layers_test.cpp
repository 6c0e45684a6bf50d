#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layercheck/layercheck.h"

namespace fs = std::filesystem;
using layercheck::AreaTable;
using layercheck::CheckTree;
using layercheck::ParseAreaTable;

namespace layers_test {
namespace {

AreaTable ProjectTable() {
  std::ifstream in(VELMARCH_AREA_TABLE);
  std::stringstream text;
  text << in.rdbuf();
  AreaTable table;
  std::string error;
  EXPECT_TRUE(ParseAreaTable(text.str(), &table, &error)) << error;
  return table;
}

std::vector<std::string> Texts(const std::vector<layercheck::Finding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(f.Text());
  return out;
}

// A scratch source tree that removes itself.
struct PlantedTree {
  fs::path root = fs::temp_directory_path() / ("layers_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  PlantedTree() { fs::remove_all(root); }
  ~PlantedTree() { fs::remove_all(root); }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  }
};

}  // namespace

TEST(Layers, EveryIncludeUnderSrcIsAllowedByTheAreaTable) {
  const AreaTable table = ProjectTable();
  const auto findings = CheckTree(table, std::string(VELMARCH_SOURCE_DIR) + "/src");
  EXPECT_TRUE(findings.empty()) << ::testing::PrintToString(Texts(findings));
}

TEST(Layers, TheTableIsInLayerOrderFromHalToBoot) {
  const AreaTable table = ProjectTable();
  ASSERT_FALSE(table.order.empty());
  EXPECT_EQ(table.order.front(), "hal");
  EXPECT_EQ(table.order.back(), "boot");
  // Every area's uses come before it (the parser refuses a later one).
  for (const char* area : {"libmisc", "platform", "render", "game", "field", "party", "sound", "defence"})
    EXPECT_TRUE(table.uses.count(area)) << area;
}

// The side modes stand above the gameplay areas they drive, and the menus above the side modes,
// in the order dialogs, UI framework, camp menu, the other menus.
TEST(Layers, TheSideModesAndTheMenusStandAboveWhatTheyUse) {
  const AreaTable table = ProjectTable();
  const auto at = [&](const std::string& area) {
    return std::find(table.order.begin(), table.order.end(), area) - table.order.begin();
  };
  const std::vector<std::string> upward = {"game",    "party", "chara", "field", "player", "monster", "fieldobj",
                                           "fishing", "defence", "ui",  "menu9", "camp",   "menus",   "boot"};
  for (size_t i = 1; i < upward.size(); ++i) EXPECT_LT(at(upward[i - 1]), at(upward[i])) << upward[i];
  const auto uses = [&](const std::string& area, const std::string& used) {
    const auto& list = table.uses.at(area);
    return std::find(list.begin(), list.end(), used) != list.end();
  };
  for (const char* mode : {"fishing", "defence"})
    for (const char* used : {"party", "chara", "field", "player", "monster", "fieldobj"}) {
      EXPECT_TRUE(uses(mode, used)) << mode << " " << used;
      EXPECT_FALSE(uses(used, mode)) << used << " " << mode;
    }
}

TEST(Layers, PlantedFaultsAreNamedWithTheirFileAndLine) {
  AreaTable table;
  std::string error;
  ASSERT_TRUE(ParseAreaTable("low:\nmid: low\ntop: low mid\ninternal: mid _internal.h\nsystem: SDL low\n", &table,
                             &error))
      << error;
  PlantedTree tree;
  tree.Write("low/a.h", "#pragma once\n#include <cstdint>\n#include \"low/b.h\"\n");
  tree.Write("low/b.cpp", "// comment\n\n#include \"mid/up.h\"\n");        // upward
  tree.Write("mid/c.cpp", "#include \"low/a.h\"\n  #  include <SDL2/SDL.h>\n");  // platform header
  tree.Write("mid/d_internal.h", "#pragma once\n");
  tree.Write("top/e.cpp", "#include \"mid/d_internal.h\"\n#include \"top/f.h\"\n#include \"other/x.h\"\n");
  tree.Write("stray/g.cpp", "\n");
  tree.Write("top/readme.txt", "#include \"mid/up.h\"\n");  // not a source file
  const std::vector<std::string> expected = {
      "low/b.cpp:3: low may not include mid (\"mid/up.h\")",
      "mid/c.cpp:2: mid may not include <SDL2/SDL.h>",
      "stray/g.cpp:0: area stray has no row in the area table",
      "top/e.cpp:1: top may not include mid's internal header \"mid/d_internal.h\"",
  };
  EXPECT_EQ(Texts(CheckTree(table, tree.root.string())), expected);
}

TEST(Layers, AForwardDeclarationOfAnotherAreasClassCountsAsAnIncludeOfIt) {
  AreaTable table;
  std::string error;
  ASSERT_TRUE(ParseAreaTable("low:\nmid: low\ntop: low mid\n", &table, &error)) << error;
  PlantedTree tree;
  tree.Write("top/thing.h",
             "#pragma once\n"
             "struct TopThing {\n  struct Inner {};\n};\n"
             "namespace n {\nclass TopNs final : public Base {};\n}  // namespace n\n"
             "template <typename T, int N = (1 > 0)>\nstruct alignas(8) TopTemplate {\n  T t[N];\n};\n");
  tree.Write("top/local.cpp", "struct TopLocal {};\n");  // not in a header: file-local
  tree.Write("mid/mid.h", "#pragma once\nclass MidThing : public Other {\n};\n");
  tree.Write("low/low.h",
             "#pragma once\n"
             "#include \"mid/mid.h\"\n"
             "struct TopThing;\n"                  // a higher area's struct
             "class LowThing;\nclass LowThing {};\n"  // its own
             "struct Inner;\n"                     // a nested class is not the area's
             "struct TopLocal;\n"                  // defined in no header
             "class Platform;\n"                   // defined nowhere
             "// struct TopThing;\n"
             "/* class MidThing; */\n"
             "namespace n {\nnamespace {}\nclass TopNs;\n}  // namespace n\n"
             "class TopNs;\n"                      // another TopNs than n's
             "template <typename T, int N>\nstruct TopTemplate;\n"
             "void F() { class MidThing; }\n");    // not at namespace scope
  tree.Write("low/low.cpp", "#include \"low/low.h\"\n\nnamespace a::b {}\nclass MidThing;\n");
  tree.Write("mid/uses.cpp", "struct TopThing;\nclass LowThing;\n");
  tree.Write("top/uses.cpp", "class MidThing;\nclass LowThing;\nnamespace n { class TopNs; }\n");
  const std::vector<std::string> expected = {
      "low/low.cpp:4: low may not forward-declare mid's class MidThing",
      "low/low.h:2: low may not include mid (\"mid/mid.h\")",
      "low/low.h:3: low may not forward-declare top's struct TopThing",
      "low/low.h:13: low may not forward-declare top's class n::TopNs",
      "low/low.h:17: low may not forward-declare top's struct TopTemplate",
      "mid/uses.cpp:1: mid may not forward-declare top's struct TopThing",
  };
  EXPECT_EQ(Texts(CheckTree(table, tree.root.string())), expected);
}

TEST(Layers, MalformedTablesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"low:\nmid: top\n", "line 2: mid uses top, which has no earlier row"},
      {"low:\nnonsense\n", "line 2: not a row: nonsense"},
      {"# only a comment\n", "the table has no area"},
  };
  for (const Case& c : cases) {
    AreaTable table;
    std::string error;
    EXPECT_FALSE(ParseAreaTable(c.text, &table, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}
}  // namespace layers_test
