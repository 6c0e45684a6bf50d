#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
