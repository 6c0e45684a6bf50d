// The placeholder of a command without its handler, and the handler of a command that has no
// effect: both finish at once and let the thread go on, and each logs its command once.
#include <gtest/gtest.h>

#include <string>

#include "script/script_area.h"
#include "script/script_commands.h"
#include "script/script_machine.h"
#include "support/capture.h"

namespace script_placeholder_test {
namespace {

constexpr int32_t kAutoSave = 0x80BB, kTopicMenu = 0x809A, kGameOver = 0x80B3;

int32_t Count(const std::string& text, const std::string& line) {
  int32_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

class ScriptPlaceholderTest : public testing::Test {
 protected:
  void SetUp() override { ResetScriptArea(); }
  void TearDown() override { ResetScriptArea(); }
  // Runs the handler as the statement of the opcode; it must finish and go on.
  void Run(ScriptHandler handler, int32_t opcode) {
    ScriptRunState run{};
    run.opcode = opcode;
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(handler(next, &done, nullptr, &run, nullptr, nullptr, nullptr), next);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(run.cont, 1);
  }
};

TEST_F(ScriptPlaceholderTest, EachCommandIsLoggedOnce) {
  const std::string out = CaptureStdout([&] {
    for (int32_t i = 0; i < 3; ++i) {
      Run(ScriptFinishAtOnce, kGameOver);
      Run(ScriptNoEffect, kAutoSave);
      Run(ScriptNoEffect, kTopicMenu);
    }
  });
  EXPECT_EQ(Count(out, "!Err! script command GameOver is not carried out\n"), 1) << out;
  EXPECT_EQ(Count(out, "!Err! script command AutoSave does nothing\n"), 1) << out;
  EXPECT_EQ(Count(out, "!Err! script command TopicMenu does nothing\n"), 1) << out;
  EXPECT_EQ(Count(out, "!Err!"), 3) << out;
}

TEST_F(ScriptPlaceholderTest, AStatementOutsideTheTableLogsNothing) {
  const std::string out = CaptureStdout([&] {
    Run(ScriptFinishAtOnce, 0x7FFF);
    Run(ScriptNoEffect, kScriptOpBase + kScriptCommandCount);
  });
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace script_placeholder_test
