#include <string>
#include <vector>

#include "script/script_commands.h"
#include "script/script_exec.h"
#include "script/script_files.h"
#include "script/script_machine.h"
#include "script/script_threads.h"
#include "script/text_decoder.h"
#include "script/text_exec.h"
#include "script_fixture.h"
#include "support/capture.h"

namespace {

constexpr int32_t kTextMessage = 0x8007, kTextTalkPopup = 0x8126;

class TextStatementTest : public ScriptMachineTest {
 protected:
  ScriptThreadMgr mgr{};
  std::vector<std::string> log;

  void SetUp() override {
    ScriptMachineTest::SetUp();
    InitScriptThreads(&mgr, 8);
    Current() = this;
    // Message writes its text into the log and goes on.
    GetScriptArea().handlers[kTextMessage - kScriptOpBase] = [](const uint8_t* next, int32_t* done, ScriptFuncContext*,
                                                            ScriptRunState* run, ScriptThread*, ScriptArg* args,
                                                            ScriptTarget*) {
      Current()->log.push_back(args[0].text);
      return ScriptFinish(done, run, next);
    };
  }
  void TearDown() override {
    FreeScriptThreads(&mgr);
    Current() = nullptr;
    ScriptMachineTest::TearDown();
  }
  static TextStatementTest*& Current() {
    static TextStatementTest* current = nullptr;  // test-only: the running fixture
    return current;
  }
  // Runs "t:main" over frames until it ends (at most 20), then unloads the text.
  void Run(const std::string& body, const std::string& more = "") {
    const int32_t id = LoadText("main {\r\n" + body + "\r\n}\r\n" + more);
    ASSERT_GT(id, 0) << body;
    EXPECT_EQ(StartScriptThread(&mgr, "t:main", 1, 0, nullptr, nullptr, nullptr), 0) << body;
    for (int32_t frame = 0; frame < 20 && AnyScriptThreadRunning(&mgr); ++frame) Frame();
    ended = !AnyScriptThreadRunning(&mgr);
    StopAllScriptThreads(&mgr);
    ReleaseScript(id);
  }
  void Frame() {
    for (int32_t i = 0; i < mgr.count; ++i) RunScriptThread(&mgr, i, 0, 1.0f);
    for (int32_t i = 0; i < mgr.count; ++i) mgr.threads[i].ran = 0;
  }
  bool ended = false;
  // The text of a function over a string, for the decoder alone.
  struct Function {
    std::string text;
    ScriptFuncContext f{};
    explicit Function(std::string t) : text(std::move(t)) {
      f.code = reinterpret_cast<const uint8_t*>(text.c_str());
      f.codeLength = text.size();
      std::snprintf(f.name, sizeof f.name, "fn");
    }
  };
};

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
  return out;
}

TEST_F(TextStatementTest, TheDecoderReadsCommandsLabelsAndTheirArguments) {
  struct Case {
    const char* text;
    int32_t op;
    std::vector<std::string> args;  // the texts expected, from text 0
    const char* rest;               // what follows the statement; null: no further statement
  } cases[] = {
      {"Wait(30) Next", 0x8008, {"30", ""}, " Next"},
      {"case 3: Next", 0x8088, {"3"}, ": Next"},
      {"cases 7: Next", 0x8088, {"7"}, ": Next"},
      {"default: Next", 0x8089, {}, ": Next"},
      {"if (a == 1) {x}", 0x8080, {"a == 1"}, " {x}"},
      {"else if (b) {x}", 0x8081, {"b"}, " {x}"},
      {"else {x}", 0x8082, {}, " {x}"},
      {"} Next", 0x8087, {}, " Next"},
      {"break Next", 0x8086, {}, " Next"},
      {"WaitFade() Next", 0x8009, {}, " Next"},
      {"Message(\"a, b\") Next", 0x8007, {"a, b"}, " Next"},
      {"SetFlag(5) Next", 0x802C, {"5", "$"}, " Next"},
      {"SetFlag(5, (FLAG[1] + 2))", 0x802C, {"5", "FLAG[1] + 2"}, ""},
      {"CallFunc(\"t:f\", 1, 2, $, 4)", 0x814F, {"t:f", "2", "1", "2", "$", "4", "$"}, ""},
      {"ExecuteFunc(5, \"t:f\", 7, (1 + 2))", 0x804F, {"5", "t:f", "2", "7", "1 + 2", "$"}, ""},
      {"SoundScript(1, \"s:f\")", 0x820D, {"1", "s:f", "0", "$"}, ""},
      {"   ", 0x8000, {}, nullptr},
  };
  for (const Case& c : cases) {
    Function fn(c.text);
    char args[kScriptArgCount][kScriptArgText] = {};
    char word[kTextWordBytes];
    const char* next = nullptr;
    ScriptRunState run{};
    EXPECT_EQ(DecodeTextStatement(textMode, fn.text.c_str(), &fn.f, &next, args[0], kScriptArgText, word, &run), c.op)
        << c.text;
    for (size_t i = 0; i < c.args.size(); ++i) EXPECT_STREQ(args[i], c.args[i].c_str()) << c.text << " " << i;
    if (c.rest) {
      ASSERT_NE(next, nullptr) << c.text;
      EXPECT_STREQ(next, c.rest) << c.text;
    } else {
      EXPECT_EQ(next, nullptr) << c.text;
    }
    EXPECT_EQ(run.opcode, c.op) << c.text;
  }
}

TEST_F(TextStatementTest, AnUnknownWordIsReportedAndEndsTheFunction) {
  ASSERT_GT(LoadText("main {\r\nwait(30)\r\nMessage(\"after\")\r\n}\r\n"), 0);
  const int32_t id = LoadScript("t");
  ScriptFuncContext* fc = GetScriptFunction(id, 0);
  ASSERT_NE(fc, nullptr);
  char args[kScriptArgCount][kScriptArgText] = {};
  char word[kTextWordBytes];
  const char* next = reinterpret_cast<const char*>(fc->code);
  ScriptRunState run{};
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(DecodeTextStatement(textMode, next, fc, &next, args[0], kScriptArgText, word, &run), 0x8000);
  });
  EXPECT_EQ(next, nullptr);
  EXPECT_STREQ(word, "wait");
  EXPECT_NE(out.find("file: t\n\nfunc: main\n\nwait is unknown command.\n"), std::string::npos) << out;
  FreeScriptFunction(fc);
  ReleaseScript(id);
  ReleaseScript(id);
}

// The same command again starts with a clear scratch once the first has finished.
TEST_F(TextStatementTest, TheDecoderClearsTheScratchOfANewStatement) {
  Function fn("Wait(1)");
  char args[kScriptArgCount][kScriptArgText] = {};
  char word[kTextWordBytes];
  const char* next = nullptr;
  ScriptRunState run{};
  run.opcode = 0x8008;
  run.scratch[5] = 7;
  run.timer = 3.0f;
  DecodeTextStatement(textMode, fn.text.c_str(), &fn.f, &next, args[0], kScriptArgText, word, &run);
  EXPECT_EQ(run.scratch[5], 7);
  EXPECT_EQ(run.timer, 3.0f);
  run.opcode = -1;
  DecodeTextStatement(textMode, fn.text.c_str(), &fn.f, &next, args[0], kScriptArgText, word, &run);
  EXPECT_EQ(run.scratch[5], 0);
  EXPECT_EQ(run.timer, 0.0f);
}

TEST_F(TextStatementTest, BlocksRunTheirStatementsInOrder) {
  struct Case {
    const char* body;
    const char* heard;
  } cases[] = {
      {"if (0) { Message(\"a\") } else { Message(\"b\") } Message(\"c\")", "b c"},
      {"if (1) { Message(\"a\") } else { Message(\"b\") } Message(\"c\")", "a c"},
      {"if (0) { Message(\"a\") } Message(\"x\") else { Message(\"b\") } Message(\"c\")", "x c"},
      {"if (1) { Message(\"a\") } else if (1) { Message(\"b\") } Message(\"c\")", "a c"},
      {"if (0) { Message(\"a\") } else if (1) { Message(\"b\") } else { Message(\"e\") } Message(\"c\")", "b c"},
      {"SetThreadWork(1, 0)\r\nwhile (TWORK[1] < 3) {\r\n  Message(\"w\")\r\n  SetThreadWork(1, (TWORK[1] + 1))\r\n}\r\n"
       "Message(\"end\")",
       "w w w end"},
      {"while (1) { Message(\"w\") if (1) { break } Message(\"no\") } Message(\"end\")", "w end"},
      {"switch (2) {\r\ncase 1:\r\n Message(\"1\")\r\ncase 2:\r\n Message(\"2\")\r\ndefault:\r\n Message(\"d\")\r\n}\r\n"
       "Message(\"end\")",
       "2 d end"},
      {"switch (2) { case 1: Message(\"1\") case 2: Message(\"2\") break default: Message(\"d\") } Message(\"end\")",
       "2 end"},
      {"switch (5) { case 1: Message(\"1\") }Message(\"end\")", "end"},
      {"switch (5) { case 1: Message(\"1\") default: Message(\"d\") } Message(\"end\")", "d end"},
      // The outer switch takes the nested label that comes first.
      {"switch (3) { case 1: switch (0) { case 3: Message(\"inner\") } Message(\"x\") } Message(\"end\")", "inner end"},
      // A block the text does not close ends with the function.
      {"if (1) { Message(\"a\")", "a"},
  };
  for (const Case& c : cases) {
    log.clear();
    Run(c.body);
    EXPECT_EQ(Join(log), c.heard) << c.body;
    EXPECT_TRUE(ended) << c.body;
    EXPECT_EQ(ScriptFilesCount(Files()), 0) << c.body;
  }
}

}  // namespace
