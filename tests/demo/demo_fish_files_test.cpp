// fishwrite, the fish tables' writer: a faulty source line is named and nothing is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/files.h"
#include "support/temp_dir.h"

namespace {

TEST(DemoFishFiles, FishwriteNamesTheFaultyLineAndWritesNothing) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"fish id=1 kind=1\nboat id=2\n", "line 2: unknown table 'boat'"},
      {"fish id=1 colour=3\n", "line 1: colour: unknown field"},
      {"fish id=224\n", "line 1: id: out of range"},
      {"fish id=0\n", "line 1: id: out of range"},
      {"area id=1 size=1\n", "line 1: size: wrong number of values"},
      {"area id=1 spots=1,40\n", "line 1: spots: out of range"},
      {"area id=1 slot=1,100\n", "line 1: a slot needs FISH,CHANCE,FLAGS"},
      {"area id=1 slot=1,100,0 slot=1,100,0 slot=1,100,0 slot=1,100,0 slot=1,100,0 slot=1,100,0 slot=1,100,0 "
       "slot=1,100,0 slot=1,100,0 slot=1,100,0 slot=1,100,0 slot=1,100,0 slot=1,100,0 slot=1,100,0 slot=1,100,0 "
       "slot=1,100,0 slot=1,100,0\n",
       "at most 16 slots"},
      {"area id=1 centre=nan,0,0\n", "line 1: centre: out of range"},
      {"fish id=1 name=\"Carp\n", "line 1: unclosed quote"},
      {"fish id=1 kind\n", "line 1: 'kind' is not NAME=VALUE"},
      {"fish id=1 file=\"../save/slot0\"\n", "line 1: file: not a plain file name"},
      {"fish id=1 file=\"obj\\\\carp\"\n", "line 1: file: not a plain file name"},
      {"chara kind=0 curve=100\n", "line 1: curve: wrong number of values"},
      {"chara kind=0 curve=201,1\n", "line 1: curve: out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir dir("Fishwrite");
    const std::string in = dir.Write("in.txt", c.source), out = dir.Join("out"), err = dir.Join("err.txt");
    const std::string line =
        std::string("\"") + VELMARCH_PROGRAM_FISHWRITE + "\" \"" + in + "\" \"" + out + "\" 2>\"" + err + "\"";
    EXPECT_NE(std::system(line.c_str()), 0);
    std::string text;
    EXPECT_TRUE(tools::ReadFile(err, &text));
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
