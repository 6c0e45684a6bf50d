#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion_test_support.h"
#include "support/capture.h"
#include "table/motion_commands.h"

namespace {

using Bytes = std::vector<uint8_t>;
const Bytes kEndOnly = {0x1D, 0x00};  // a program of the end code alone
const Bytes kEmptyStream = {0xF9, 0xFF};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Count of a 16-bit word at even and odd positions alike.
int CountWord(const Bytes& s, uint16_t w) {
  int n = 0;
  for (size_t i = 0; i + 1 < s.size(); ++i) n += s[i] == (w & 0xFF) && s[i + 1] == (w >> 8);
  return n;
}

}  // namespace

TEST(MotionCommandTable, OpcodesNamesAndGaps) {
  EXPECT_EQ(MotionCommandFind("Animation"), 0xC000);
  EXPECT_EQ(MotionCommandFind("Jump"), 0xC020);
  EXPECT_EQ(MotionCommandFind("ForceJump"), 0xC021);
  EXPECT_EQ(MotionCommandFind("SetEfxFlag2"), 0xC0BA);
  EXPECT_EQ(MotionCommandFind("CallScript"), kMotCallScript);
  // Control words and markers are not plain commands; names compare with case.
  for (const char* word : {"if", "else if", "while", "break", "AO_CASE", "AO_GOTO", "wait", ""})
    EXPECT_EQ(MotionCommandFind(word), -1) << word;
  EXPECT_EQ(MotionCommandAt(kMotNoHandler), nullptr);
  EXPECT_EQ(MotionCommandAt(0xC0BB), nullptr);
  EXPECT_EQ(MotionCommandAt(0xBFFF), nullptr);
  EXPECT_STREQ(MotionCommandName(kMotElseIf), "else if");
  int commands = 0;
  for (uint32_t op = kMotionOpcodeFirst; op <= kMotionOpcodeLast; ++op) {
    const MotionCommandInfo* info = MotionCommandAt(op);
    if (info && info->kind == kMotionCommand) {
      ++commands;
      EXPECT_EQ(MotionCommandFind(info->name), static_cast<int32_t>(op)) << info->name;
    }
  }
  EXPECT_EQ(commands, 175);
}

TEST(MotionCompile, TheExampleStreamAndEmptyTexts) {
  MotionTexts t;
  const Bytes example = t.Compile("Wait(10);\r\nNext(idle);\r\n");
  EXPECT_EQ(example, Stream().W(0xC001).I(10).W(0xC00B).S("idle").End().bytes);
  EXPECT_EQ(example.size(), 23u);
  EXPECT_EQ(t.Compile(""), kEmptyStream);
  EXPECT_EQ(t.Compile("\r\n  \r\n"), kEmptyStream);
  uint8_t out[8] = {};
  EXPECT_EQ(MotionScriptCompile(t.table.get(), &t.reader, t.mtd, out, sizeof out, nullptr, 0), 2);
  EXPECT_EQ(Bytes(out, out + 2), kEmptyStream);
  // A last statement without its separator still counts.
  EXPECT_EQ(t.Compile("Wait 10"), Stream().W(0xC001).I(10).End().bytes);
}

// One statement each: how argument tokens become constant, expression and string elements.
TEST(MotionCompile, ArgumentGoldenTable) {
  MotionTexts t;
  const struct {
    const char* text;
    Stream expected;
  } cases[] = {
      {"Wait(0x10);", Stream().W(0xC001).I(16)},
      {"Wait(-3);", Stream().W(0xC001).I(-3)},
      {"Wait(1+2);", Stream().W(0xC001).I(1)},  // the conversion stops at the sign
      {"Wait((1+2));", Stream().W(0xC001).E(t.Program("(1+2)"))},
      {"Wait(SEVEN);", Stream().W(0xC001).I(7)},
      {"Wait(NOSUCH);", Stream().W(0xC001).E(t.Program("NOSUCH"))},
      {"Wait(FLAG[3]);", Stream().W(0xC001).E(t.Program("FLAG[3]"))},
      {"Wait(a|b);", Stream().W(0xC001).E(t.Program("a|b"))},
      {"Wait(IsKey(3) + 1);", Stream().W(0xC001).E(t.Program("IsKey(3) + 1"))},
      {"Wait(1 + 2);", Stream().W(0xC001).I(1)},
      {"StartAnimation(run, 2);", Stream().W(0xC00E).S("run").F(2.0f)},
      {"StartAnimation(\"run fast\", HALF);", Stream().W(0xC00E).S("run fast").F(0.5f)},
      {"WaitAnimation();", Stream().W(0xC002)},
      // Missing arguments: the first arrives empty, the rest as "$".
      {"Animation(idle, run);", Stream().W(0xC000).S("idle").S("run").E(kEndOnly).E(kEndOnly)},
      {"Next();", Stream().W(0xC00B).S("")},
      {"SetEventChangeAnime(1);", Stream().W(0xC061).I(1).E(kEndOnly).S("$")},
      // Variable values: counted up to the first "$".
      {"CallScript(1, fn, 5, 2.5, SEVEN);", Stream().W(0xC09B).I(1).S("fn").I(3).F(5.0f).F(2.5f).F(7.0f)},
      {"SoundScript(2, se, 5, $, 6);", Stream().W(0xC0B5).I(2).S("se").I(1).F(5.0f)},
      {"CallScript(0, fn);", Stream().W(0xC09B).I(0).S("fn").I(0)},
      // Names compare with case: these are skipped.
      {"wait(5);\r\nIf (1) Wait(2);\r\nWAIT(3);", Stream().W(0xC001).I(2)},
      {"Frobnicate(1, 2);", Stream()},
  };
  for (const auto& c : cases) {
    Stream expected = c.expected;
    EXPECT_EQ(t.Compile(c.text), expected.End().bytes) << c.text;
  }
  EXPECT_EQ(t.Program(""), kEndOnly);
  EXPECT_EQ(t.Program("$"), kEndOnly);
}

TEST(MotionCompile, IfElseBlocksLeadPastTheirClosingWord) {
  MotionTexts t;
  const Bytes c = t.Program("FLAG[1]");
  const Stream expected = Stream()
                              .W(0xC036).Cond(c).W(0xC059).U32(10)
                              .W(0xC001).I(1).W(0xC056)
                              .W(0xC038).W(0xC059).U32(10)
                              .W(0xC001).I(2).W(0xC056)
                              .End();
  EXPECT_EQ(t.Compile("if (FLAG[1]) {\r\n  Wait(1);\r\n} else {\r\n  Wait(2);\r\n}\r\n"), expected.bytes);
  EXPECT_EQ(t.Compile("if(FLAG[1]){Wait 1}else{Wait 2}"), expected.bytes);

  const Stream chain = Stream()
                           .W(0xC036).Cond(t.Program("1")).W(0xC059).U32(10).W(0xC001).I(1).W(0xC056)
                           .W(0xC037).Cond(t.Program("2")).W(0xC059).U32(2).W(0xC056)
                           .End();
  EXPECT_EQ(t.Compile("if (1) { Wait(1); } else if (2) { }"), chain.bytes);
}

TEST(MotionCompile, SwitchLabelsChainToTheClosingWord) {
  MotionTexts t;
  const Stream wait1 = Stream().W(0xC001).I(1);
  Stream body;
  body.W(0xC057).Cond(t.Program("1"), 4).U32(14).Raw(wait1).W(0xC055);
  body.W(0xC057).Cond(t.Program("2"), 4).U32(14).W(0xC001).I(2).W(0xC055);
  body.W(0xC058).U32(12).W(0xC001).I(3).W(0xC056);
  Stream expected;
  expected.W(0xC039).Cond(t.Program("SEVEN")).W(0xC059).U32(static_cast<uint32_t>(body.size())).Raw(body).End();
  EXPECT_EQ(t.Compile("switch (SEVEN) {\r\n"
                      "case 1: Wait(1), break;\r\n"
                      "case 2:\r\n  Wait(2);\r\n  break;\r\n"
                      "default: Wait(3)\r\n"
                      "}\r\n"),
            expected.bytes);
}

TEST(MotionCompile, OpenBlocksCloseInnermostFirst) {
  MotionTexts t;
  const Stream inner = Stream().W(0xC09E).Cond(t.Program("2")).W(0xC059).U32(10);
  const Stream expected = Stream()
                              .W(0xC036).Cond(t.Program("1")).W(0xC059)
                              .U32(static_cast<uint32_t>(inner.size() + 12))
                              .Raw(inner).W(0xC001).I(1).W(0xC056).W(0xC056)
                              .End();
  EXPECT_EQ(t.Compile("if (1) {\r\nwhile (2) {\r\nWait(1);\r\n"), expected.bytes);
  // No brace after the condition: the text ends there and the block is closed empty.
  EXPECT_EQ(t.Compile("if (1) Wait(1);"), Stream().W(0xC036).Cond(t.Program("1")).W(0xC059).U32(2).W(0xC056).End().bytes);
}

TEST(MotionCompile, SixtyThreeLevelsCompileAndTheSixtyFourthIsRefused) {
  MotionTexts t;
  Bytes deep;
  std::string log = CaptureStdout([&] {
    deep = t.Compile(Repeat("while (1) {\r\n", 63) + "Wait(1);\r\n" + Repeat("}\r\n", 63));
  });
  EXPECT_EQ(log, "");
  EXPECT_EQ(CountWord(deep, 0xC09E), 63);
  EXPECT_EQ(CountWord(deep, 0xC056), 63);
  EXPECT_EQ(MotionStreamValidate(deep.data(), static_cast<int32_t>(deep.size()), nullptr, nullptr), 1);

  Bytes over;
  log = CaptureStdout([&] { over = t.Compile(Repeat("while (1) {\r\n", 64) + "Wait(1);\r\n" + Repeat("}\r\n", 64)); });
  EXPECT_NE(log.find("ANISET:bracketcount Over.\n"), std::string::npos);
  EXPECT_EQ(over, kEmptyStream);
  // Any block opener counts, not only while.
  log = CaptureStdout([&] { over = t.Compile(Repeat("if (1) {\r\n", 70)); });
  EXPECT_NE(log.find("ANISET:bracketcount Over."), std::string::npos);
  EXPECT_EQ(over, kEmptyStream);
}

// Scripts that cannot be compiled safely are refused whole, with a line, and nothing is
// written past the output's capacity.
TEST(MotionCompile, UnsafeScriptsAreRefusedWithALog) {
  MotionTexts t;
  const struct {
    std::string text;
    int32_t capacity;
    const char* message;
  } cases[] = {
      {"}", 1 << 16, "ANISET:bracket close without open."},
      {"Wait(1);\r\n}\r\nWait(2);", 1 << 16, "ANISET:bracket close without open."},
      {"if (()) {\r\nWait(1);\r\n}", 1 << 16, "ANISET:condition over."},
      {"case (()): Wait(1);", 1 << 16, "ANISET:condition over."},
      {"Wait((1 + ()));", 1 << 16, "ANISET:expression over."},
      {"Wait(1);", 9, "ANISET:script over its buffer."},
      {"Color();", 64, "ANISET:script over its buffer."},
      {"Wait((1+2));", 12, "ANISET:script over its buffer."},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(static_cast<size_t>(c.capacity) + 16, 0xAA);
    int32_t n = 0;
    const std::string log = CaptureStdout([&] {
      n = MotionScriptCompile(t.table.get(), &t.reader, t.mtd, out.data(), c.capacity, c.text.c_str(),
                              static_cast<int32_t>(c.text.size()) + 1);
    });
    EXPECT_EQ(n, 2) << c.text;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), kEmptyStream) << c.text;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.text << " logged " << log;
    for (size_t i = static_cast<size_t>(c.capacity); i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA) << c.text;
  }
}

TEST(MotionCompile, ExpressionsArgumentsAndSymbols) {
  MotionTexts t;
  EXPECT_EQ(IsExpressionText("GOTITEMWORK[1]"), 1);
  EXPECT_EQ(IsExpressionText("MYWORK[2]"), 1);
  EXPECT_EQ(IsExpressionText("\"x\""), 1);
  EXPECT_EQ(IsExpressionText("1+2"), 0);
  EXPECT_EQ(IsExpressionText("FLAG"), 0);
  ScriptValue v{};
  EXPECT_EQ(MtdSymbolValue("3", &v, &t.reader, 2), 1);
  EXPECT_EQ(v.isFloat, 0);
  EXPECT_EQ(v.i, 3);
  EXPECT_EQ(MtdSymbolValue("2.5", &v, &t.reader, 4), 1);
  EXPECT_EQ(v.isFloat, 1);
  EXPECT_FLOAT_EQ(v.f, 2.5f);
  EXPECT_EQ(MtdSymbolValue("2.0", &v, &t.reader, 4), 1);
  EXPECT_EQ(v.isFloat, 0);
  EXPECT_EQ(MtdSymbolValue("HALF+1", &v, &t.reader, 5), 1);  // only the given length is read
  EXPECT_FLOAT_EQ(v.f, 0.5f);
  EXPECT_EQ(MtdSymbolValue("nothing", &v, &t.reader, 8), 0);
  EXPECT_EQ(MtdSymbolValue("3", &v, nullptr, 2), 0);

  // Texts without symbols, and no text at all: names are no constants, numbers still are.
  for (int32_t key : {t.Load("plain.txt", Crlf({"x"}), t.Normal()), -1}) {
    t.reader.textKey = key;
    EXPECT_EQ(t.Compile("Wait(-3);"), Stream().W(0xC001).I(-3).End().bytes) << key;
    EXPECT_EQ(t.Compile("StartAnimation(run, NOSUCH);"),
              Stream().W(0xC00E).S("run").E(t.Program("NOSUCH")).End().bytes) << key;
    EXPECT_EQ(t.Compile("StartAnimation(run, .5);"), Stream().W(0xC00E).S("run").F(0.5f).End().bytes) << key;
  }

  uint8_t out[64];
  const Bytes program = t.Program("SEVEN + 1");
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(EmitExpressionArg(out, sizeof out, "SEVEN + 1", &t.reader, &t.calc), static_cast<int32_t>(program.size()) + 6);
  EXPECT_EQ(Bytes(out, out + 6 + program.size()), Stream().E(program).bytes);
  EXPECT_EQ(EmitExpressionArg(out, 7, "SEVEN + 1", &t.reader, &t.calc), -1);
  EXPECT_EQ(EmitExpressionArg(out, sizeof out, "1", &t.reader, nullptr), -1);
}

// A motion-set reader takes an ANIMATION body as one token, which needs the braces as a
// bracket pair too; with the closing brace still a word, the compiler reads the same streams.
TEST(MotionCompile, BracesAsABracketPairCompileAlike) {
  MotionTexts t;
  const std::string path = t.dir.Write(
      "inc/mtdbody.txt", Crlf({"[SEPARATOR]", "\";\"", "\",\"", "[SEPARATOR_END]", "[IGNORE]", "\" \"", "\"\t\"",
                               "[IGNORE_END]", "[BRACKET]", "\"(\" \")\"", "\"{\" \"}\"", "[BRACKET_END]", "[WORD]",
                               "\"{\"", "\"}\"", "\"else if\"", "\":\"", "[WORD_END]"}));
  const int32_t body = t.manager->LoadModeFile(path.c_str(), "MTD_BODY");
  ASSERT_GE(body, 0);
  const char* texts[] = {
      "if (FLAG[1]) {\r\n  Wait(1);\r\n} else {\r\n  Wait(2);\r\n}\r\n",
      "switch (SEVEN) { case 1: Wait(1), break; case 2: default: Wait((3)) }",
      "while (1) { if (2) { Next(a); } else if (3) { } }\r\nWaitAnimation();",
  };
  for (const char* text : texts) {
    const Bytes words = t.Compile(text);
    const int32_t mtd = t.mtd;
    t.mtd = body;
    const Bytes bracket = t.Compile(text);
    t.mtd = mtd;
    EXPECT_EQ(bracket, words) << text;
    EXPECT_GT(words.size(), 2u) << text;
  }
}
