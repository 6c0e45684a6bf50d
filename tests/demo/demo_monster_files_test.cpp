// The demo monster's action table as sabwrite wrote it from demo/src/mons_demo.sab.txt, and
// sabwrite's refusal of a faulty source with its line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/files.h"
#include "support/temp_dir.h"
#include "writers/sab_writer.h"

namespace {

template <class T>
T At(const std::string& f, size_t at) {
  T v;
  std::memcpy(&v, f.data() + at, sizeof v);
  return v;
}

size_t Root(int32_t i) { return static_cast<size_t>(sab::kEntriesAt + i * sab::kEntrySize); }

TEST(DemoMonsterFiles, ActionTableHoldsTheSwingTheApproachAndTheTurn) {
  std::string f;
  ASSERT_TRUE(tools::ReadFile(std::string(VELMARCH_DEMO_DIR) + "/text/mons_demo.sab", &f));
  ASSERT_EQ(f.size(), static_cast<size_t>(sab::kFileSize));
  EXPECT_EQ(f[24], 0) << "the table AI is on";
  struct Want {
    int32_t actKind;
    float minDist, maxDist;
    bool expression;
  };
  const Want want[] = {{1, 0.0f, 2.2f, false}, {168, 1.8f, 30.0f, false}, {133, 1.8f, 30.0f, true},
                       {135, 0.0f, 1.8f, false}, {0, 0.0f, 1000.0f, false}};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(At<int32_t>(f, Root(i) + 40), want[i].actKind);
    EXPECT_FLOAT_EQ(At<float>(f, Root(i) + 8), want[i].minDist);
    EXPECT_FLOAT_EQ(At<float>(f, Root(i) + 12), want[i].maxDist);
    EXPECT_EQ(f[Root(i) + 48] != 0, want[i].expression);
  }
  EXPECT_FLOAT_EQ(At<float>(f, Root(0) + 0), 40.0f);  // the swing's facing limit
  EXPECT_EQ(At<int32_t>(f, Root(0) + 28), 45);        // and its cooldown
}

TEST(DemoMonsterFiles, SabwriteNamesTheFaultyLineAndWritesNothing) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"settings ownAi 0\nroot 8 act 1\n", "2: root 8 out of range"},
      {"cell 3 act\n", "1: a key without its value"},
      {"root 0 speed 2\n", "1: unknown entry key speed"},
      {"root 0 expr1 \"(\"\n", "1: does not compile: ("},
      {"root 0 onSuccess cell64\n", "1: no cell cell64"},
      {"table 1\n", "1: unknown record table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir dir("Sabwrite");
    const std::string in = dir.Write("in.txt", c.source), out = dir.Join("out.sab"), err = dir.Join("err.txt");
    const std::string line = std::string("\"") + VELMARCH_PROGRAM_SABWRITE + "\" \"" + in + "\" \"" + out + "\" 2>\"" + err + "\"";
    EXPECT_NE(std::system(line.c_str()), 0);
    std::string text;
    EXPECT_TRUE(tools::ReadFile(err, &text));
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_FALSE(tools::ReadFile(out, &text));
  }
}

}  // namespace
