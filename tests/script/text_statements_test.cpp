#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "script/script_commands.h"
#include "script/script_exec.h"
#include "script/script_files.h"
#include "script/script_machine.h"
#include "script/script_threads.h"
#include "script/text_decoder.h"
#include "script/text_exec.h"
#include "script/text_forms.h"
#include "script_fixture.h"
#include "support/capture.h"

namespace {

constexpr int32_t kTextMessage = 0x8007, kTextTalkPopup = 0x8126;

class TextStatementTest : public ScriptMachineTest {
 public:
  ScriptThreadMgr mgr{};
  std::vector<std::string> log;
  std::vector<ScriptArg> spied;  // the slots the spy handler received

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

TEST_F(TextStatementTest, TheHoldFlagHoldsABlockStatement) {
  ASSERT_GT(LoadText("main {\r\nif (1) { Message(\"a\") }\r\n}\r\n"), 0);
  const int32_t id = LoadScript("t");
  ScriptFuncContext* fc = GetScriptFunction(id, 0);
  ASSERT_NE(fc, nullptr);
  const char* pc = reinterpret_cast<const char*>(fc->code);
  ScriptRunState run{};
  run.opcode = -1;
  EXPECT_EQ(ExecTextStatement(pc, fc, &run, nullptr, 1.0f, nullptr, 1), pc);
  EXPECT_EQ(run.cont, 0);
  EXPECT_EQ(fc->depth, 0);
  // Without the hold the block is entered.
  EXPECT_NE(ExecTextStatement(pc, fc, &run, nullptr, 1.0f, nullptr, 0), pc);
  EXPECT_EQ(fc->depth, 1);
  FreeScriptFunction(fc);
  ReleaseScript(id);
  ReleaseScript(id);
}

// ExecuteCmd builds the command word and its arguments into one statement with twelve commas
// and runs it as a thread of its own; ExecuteFunc hands its values to the new thread.
TEST_F(TextStatementTest, ExecuteCmdAndExecuteFuncStartThreads) {
  const int32_t id = LoadText(
      "main {\r\nExecuteCmd(0, Wait, 30)\r\nExecuteFunc(5, \"t:sub\", 1, (2 + 0.5))\r\nWait(99)\r\n}\r\n"
      "sub {\r\nWait(99)\r\n}\r\n");
  ASSERT_GT(id, 0);
  ASSERT_EQ(StartScriptThread(&mgr, "t:main", 1, 0, nullptr, nullptr, nullptr), 0);
  Frame();
  const ScriptThreadData* cmd = ScriptThreadDataOf(&mgr, 1);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(mgr.threads[1].id, 0x40000000u);
  EXPECT_STREQ(cmd->name, "Wait");
  EXPECT_STREQ(reinterpret_cast<const char*>(cmd->copy), "Wait(30,$,$,$,$,$,$,$,$,$,$,$,$)");
  const ScriptThreadData* func = ScriptThreadDataOf(&mgr, 2);
  ASSERT_NE(func, nullptr);
  EXPECT_EQ(mgr.threads[2].id, 5u);
  EXPECT_EQ(func->run.work[0].isFloat, 0);
  EXPECT_EQ(func->run.work[0].i, 1);
  EXPECT_EQ(func->run.work[1].isFloat, 1);
  EXPECT_FLOAT_EQ(func->run.work[1].f, 2.5f);
  EXPECT_EQ(func->run.work[2].i, 0);
  // The Wait fragment waits its 30 frames, then ends.
  for (int32_t frame = 0; frame < 31; ++frame) Frame();
  EXPECT_EQ(ScriptThreadDataOf(&mgr, 1), nullptr);
  StopAllScriptThreads(&mgr);
  ReleaseScript(id);
}

TEST_F(TextStatementTest, AnOverlongExecuteCmdIsCutAndLogged) {
  const std::string word(300, 'W');
  const int32_t id = LoadText("main {\r\nExecuteCmd(0, Wait, \"" + word + "\", \"" + word + "\", \"" + word +
                              "\", \"" + word + "\", \"" + word + "\")\r\nWait(99)\r\n}\r\n");
  ASSERT_GT(id, 0);
  ASSERT_EQ(StartScriptThread(&mgr, "t:main", 1, 0, nullptr, nullptr, nullptr), 0);
  const std::string out = CaptureStdout([&] { Frame(); });
  EXPECT_NE(out.find("longer than 1023 characters"), std::string::npos) << out;
  const ScriptThreadData* cmd = ScriptThreadDataOf(&mgr, 1);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(cmd->copy)), 1023u);
  StopAllScriptThreads(&mgr);
  ReleaseScript(id);
}

// A ninth open block is refused and ends the function; a loop that never waits ends its
// thread's turn instead of the frame never ending.
TEST_F(TextStatementTest, RunawayScriptsEndTheirFunctionOrTurn) {
  std::string deep;
  for (int32_t i = 0; i < 9; ++i) deep += "if (1) { Message(\"" + std::to_string(i + 1) + "\")\r\n";
  deep += "Message(\"deep\")";
  for (int32_t i = 0; i < 9; ++i) deep += " }";
  std::string out = CaptureStdout([&] { Run(deep); });
  EXPECT_EQ(Join(log), "1 2 3 4 5 6 7 8");
  EXPECT_TRUE(ended);
  EXPECT_NE(out.find("more than 8 open blocks"), std::string::npos) << out;

  // An entered block without its brace ends the function instead of resuming the loop around it.
  log.clear();
  out = CaptureStdout([&] { Run("while (1) { if (1) Message(\"a\") }\r\nMessage(\"after\")"); });
  EXPECT_NE(out.find("SCR If henda"), std::string::npos) << out;
  EXPECT_TRUE(ended);
  EXPECT_TRUE(log.empty()) << Join(log);

  log.clear();
  const int32_t id = LoadText("main {\r\nMessage(\"x\")\r\nwhile (1) { SetThreadWork(1, 0) }\r\n}\r\n");
  ASSERT_GT(id, 0);
  ASSERT_EQ(StartScriptThread(&mgr, "t:main", 1, 0, nullptr, nullptr, nullptr), 0);
  out = CaptureStdout([&] { Frame(); });
  EXPECT_NE(out.find("without waiting"), std::string::npos) << out;
  EXPECT_TRUE(AnyScriptThreadRunning(&mgr));
  StopAllScriptThreads(&mgr);
  ReleaseScript(id);
}

// SPMax_Recover, carried out by the text interpreter itself, goes on to the next statement and
// says once that it does nothing, however often it runs.
TEST_F(TextStatementTest, SpMaxRecoverGoesOnAndSaysOnceThatItDoesNothing) {
  const std::string out = CaptureStdout([&] {
    Run("SPMax_Recover()\r\nMessage(\"a\")\r\nSPMax_Recover()\r\nMessage(\"b\")");
  });
  EXPECT_EQ(Join(log), "a b");
  EXPECT_TRUE(ended);
  const std::string line = "script command SPMax_Recover does nothing\n";
  const size_t at = out.find(line);
  EXPECT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(line, at + 1), std::string::npos) << out;
}

// TalkPopup's list is the first brace group after the statement, wherever it stands.
TEST_F(TextStatementTest, TalkPopupReadsTheBraceGroupThatFollows) {
  GetScriptArea().handlers[kTextTalkPopup - kScriptOpBase] = [](const uint8_t* next, int32_t* done,
                                                                ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                                                                ScriptArg* args, ScriptTarget*) {
    ScriptTextList list;
    std::memcpy(&list, run->scratch, sizeof list);
    std::string heard = std::string("popup ") + args[0].text + " " + std::to_string(args[1].value.i) + " [";
    for (int32_t i = 0; i < list.count; ++i) heard += (i ? "," : "") + std::string(list.texts + list.offsets[i]);
    Current()->log.push_back(heard + "]");
    return ScriptFinish(done, run, next);
  };
  struct Case {
    const char* body;
    const char* heard;
  } cases[] = {
      {"TalkPopup(\"npc\", 2, 0, 0.5, 0.5, 1)\r\n{ \"Yes\", \"No\" }\r\nMessage(\"after\")", "popup npc 2 [Yes,No] after"},
      {"TalkPopup(\"npc\", 3, 0, 0, 0, 0)\r\n// the choices\r\n\r\n{\"a\",\"b\",\"c\"} Message(\"after\")",
       "popup npc 3 [a,b,c] after"},
      {"TalkPopup(\"npc\", 4, 0, 0, 0, 0) {} Message(\"after\")", "popup npc 4 [] after"},
      {"TalkPopup(\"npc\", 5, 0, 0, 0, 0)", ""},
  };
  for (const Case& c : cases) {
    log.clear();
    const std::string out = CaptureStdout([&] { Run(c.body); });
    EXPECT_EQ(Join(log), c.heard) << c.body;
    EXPECT_TRUE(ended) << c.body;
    EXPECT_EQ(out.find("SCR TALKPOPUP henda") != std::string::npos, c.heard[0] == '\0') << out;
  }
}

TEST_F(TextStatementTest, EveryCommandNameGivesItsNumber) {
  int32_t named = 0;
  for (int32_t slot = 0; slot < kScriptCommandCount; ++slot) {
    const char* name = ScriptCommandNameOf(slot).name;
    if (!name) continue;
    ++named;
    EXPECT_EQ(ScriptCommandSlotOf(name), slot) << name;
  }
  EXPECT_EQ(named, 567);
  for (const char* unknown : {"wait", "WAIT", "Wait ", "", "Waitt"}) EXPECT_EQ(ScriptCommandSlotOf(unknown), -1) << unknown;
}

// A statement written as bytecode and the same statement written as text reach the handler
// with the same slots: one command of every form, and the counted lists.
TEST_F(TextStatementTest, TextAndBytecodeFillTheSameSlots) {
  struct Sample {
    int32_t op;
    std::string form;
  };
  std::vector<Sample> samples;
  std::set<std::string> forms;
  for (int32_t op = kScriptOpBase; op < kScriptOpBase + kScriptCommandCount; ++op) {
    const char* form = TextFormOf(op);
    if (!form || op == kTextTalkPopup || !forms.insert(form).second) continue;
    samples.push_back({op, form});
  }
  ASSERT_EQ(forms.size(), 155u);  // every form but TalkPopup's
  static constexpr float kFloats[] = {2.5f, 1.5f};
  ScriptArea& area = GetScriptArea();
  for (const Sample& sample : samples) {
    const ScriptHandler saved = area.handlers[sample.op - kScriptOpBase];
    area.handlers[sample.op - kScriptOpBase] = [](const uint8_t* next, int32_t* done, ScriptFuncContext*,
                                                  ScriptRunState* run, ScriptThread*, ScriptArg* args, ScriptTarget*) {
      Current()->spied.assign(args, args + kScriptArgCount);
      return ScriptFinish(done, run, next);
    };
    // The arguments: a text, small ints and floats, and for counted lists a count of 2.
    script_asm::Code code;
    code.Op(static_cast<uint16_t>(sample.op));
    std::string text = std::string(ScriptCommandNameOf(sample.op - kScriptOpBase).name) + "(";
    int32_t listed = 0;
    for (size_t k = 0; k < sample.form.size(); ++k) {
      const char kind = sample.form[k];
      std::string arg;
      if (kind == 'T') {
        code.Text("abc");
        arg = "\"abc\"";
      } else if (kind == 'F' || kind == 'f') {
        code.Float(kFloats[kind == 'f']);
        arg = kind == 'f' ? "1.5" : "2.5";
      } else if (kind == 'w') {
        if (listed++ < 2) {
          code.Int(10 + listed);
          arg = std::to_string(10 + listed);
        } else {
          code.Int(0);
        }
      } else if (k + 1 < sample.form.size() && sample.form[k + 1] == 'w') {
        code.Int(2);  // the count, which the text form writes by giving two values
        continue;
      } else {
        code.Int(static_cast<int32_t>(k) + 3);
        arg = std::to_string(k + 3);
      }
      if (!arg.empty()) text += (text.back() == '(' ? "" : ", ") + arg;
    }
    text += ")";
    code.Op(0x8000);
    // Bytecode.
    spied.clear();
    const int32_t id = LoadCode(code);
    ASSERT_GT(id, 0) << text;
    ScriptFuncContext* fc = GetScriptFunction(id, 0);
    ScriptRunState run{};
    ExecBinaryStatement(fc->code, fc, &run, nullptr, 1.0f, nullptr, 0);
    const std::vector<ScriptArg> compiled = spied;
    FreeScriptFunction(fc);
    ReleaseScript(id);
    // Text.
    spied.clear();
    Function fn(text);
    run = ScriptRunState{};
    ExecTextStatement(fn.text.c_str(), &fn.f, &run, nullptr, 1.0f, nullptr, 0);
    area.handlers[sample.op - kScriptOpBase] = saved;
    ASSERT_EQ(compiled.size(), static_cast<size_t>(kScriptArgCount)) << text;
    ASSERT_EQ(spied.size(), static_cast<size_t>(kScriptArgCount)) << text;
    for (int32_t k = 0; k < kScriptArgCount; ++k) {
      const ScriptArg& a = compiled[k];
      const ScriptArg& b = spied[k];
      EXPECT_EQ(a.value.isFloat, b.value.isFloat) << text << " slot " << k;
      if (a.value.isFloat) {
        EXPECT_EQ(a.value.f, b.value.f) << text << " slot " << k;
      } else {
        EXPECT_EQ(a.value.i, b.value.i) << text << " slot " << k;
      }
      EXPECT_STREQ(a.text, b.text) << text << " slot " << k;
    }
  }
}

}  // namespace
