#include <set>
#include <string>
#include <vector>

#include "script/script_machine.h"
#include "script/script_names.h"
#include "script_fixture.h"

namespace {

// A party of one (member 5 first) led by character type 7, while a scene runs.
struct FakeParty {
  static bool& Running() {
    static bool running = true;
    return running;
  }
  static void Install() {
    ScriptPartyView& party = GetScriptArea().party;
    party.sceneRunning = [] { return Running(); };
    party.partyMember = [](int32_t place) { return place == 1 ? 5 : -1; };
    party.leaderValue = [] { return 7 - 1; };
  }
};

TEST_F(ScriptMachineTest, PartyNamesReadTheSceneOrNumbers) {
  FakeParty::Install();
  struct Case {
    const char* text;
    bool running;
    int32_t value;
  } cases[] = {
      {"PLAYER1", true, 5},   {"PLAYER1abc", true, 5}, {"PLAYER2", true, -1}, {"PLAYER4", true, -1},
      {"PLAYER5", true, 0},   {"PLAYER0", true, 0},    {"LEADER", true, 6},   {"LEADERS", true, 0},
      {"PLAYER1", false, 0},  {"LEADER", false, 0},    {"12", true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.running ? " in a scene" : " without a scene"));
    FakeParty::Running() = c.running;
    EXPECT_EQ(EvalScriptInt(nullptr, c.text, nullptr), c.value);
    EXPECT_FLOAT_EQ(EvalScriptFloat(nullptr, c.text, nullptr), static_cast<float>(c.value));
  }
  FakeParty::Running() = true;
}

// The evaluator's name callback resolves every name: the float when it is not a whole number.
TEST_F(ScriptMachineTest, TheNameResolverPrefersTheIntegerReading) {
  struct Case {
    const char* name;
    int32_t size;
    ScriptValue value;
  } cases[] = {
      {"2.5", 4, {2.5f, 0, 1}},  {"3", 2, {0.0f, 3, 0}},      {"-2.5", 5, {-2.5f, 0, 1}},
      {"3.00001", 8, {0.0f, 3, 0}}, {"NOSUCH", 7, {0.0f, 0, 0}}, {"2.5", 2, {0.0f, 2, 0}},  // size cuts the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptValue v{9.0f, 9, 9};
    EXPECT_EQ(ResolveScriptName(c.name, &v, nullptr, c.size), 1);
    EXPECT_EQ(v.isFloat, c.value.isFloat);
    if (c.value.isFloat) {
      EXPECT_FLOAT_EQ(v.f, c.value.f);
    } else {
      EXPECT_EQ(v.i, c.value.i);
    }
  }
}

TEST_F(ScriptMachineTest, IntegerArgumentsRoundHalfAwayFromZero) {
  struct Case {
    ScriptValue value;
    int32_t i;
    float f;
  } cases[] = {{{-2.5f, 0, 1}, -3, -2.5f}, {{2.5f, 0, 1}, 3, 2.5f}, {{-2.4f, 0, 1}, -2, -2.4f},
               {{0.0f, 7, 0}, 7, 7.0f},    {{0.49f, 0, 1}, 0, 0.49f}};
  for (const Case& c : cases) {
    ScriptArg arg{c.value, ""};
    EXPECT_EQ(ScriptArgInt(arg), c.i) << c.value.f;
    EXPECT_FLOAT_EQ(ScriptArgFloat(arg), c.f);
  }
}

TEST_F(ScriptMachineTest, ExpressionsReadTheRunsWorkValues) {
  ScriptRunState run{};
  run.work[0] = ScriptValue{0.0f, 4, 0};
  run.work[1] = ScriptValue{1.5f, 0, 1};
  ScriptValue v;
  EvalScriptExpr(nullptr, &v, "TWORK[1] + 1", &run, nullptr, nullptr);
  EXPECT_EQ(v.isFloat, 0);
  EXPECT_EQ(v.i, 5);
  EvalScriptExpr(nullptr, &v, "TWORK[2] * 2", &run, nullptr, nullptr);
  EXPECT_FLOAT_EQ(v.f, 3.0f);
  EvalScriptExpr(nullptr, &v, "2.5 + 3", nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(v.f, 5.5f);
  EvalScriptExpr(nullptr, &v, "(", nullptr, nullptr, nullptr);
  EXPECT_EQ(v.i, 0);
  EXPECT_EQ(v.isFloat, 0);
}

// The name table: every number named once, the control words, and the numbers without a name.
TEST_F(ScriptMachineTest, TheCommandTableNamesEveryNumber) {
  struct Case {
    int32_t opcode;
    const char* name;
    int32_t argTexts;
  } cases[] = {
      {0x8000, nullptr, 0},   {0x8008, "Wait", 1},          {0x804E, "ExecuteCmd", 15},
      {0x807F, nullptr, 0},   {0x8081, "else if", -1},      {0x8085, nullptr, 0},
      {0x8087, "}", 0},       {0x8088, "case", -1},         {0x8126, "TalkPopup", 6},
      {0x814F, "CallFunc", 9}, {0x81A7, "CreateRandomDungeonSeed", 16}, {0x8239, "ResetSubmapLevelAll", 0},
  };
  for (const Case& c : cases) {
    const ScriptCommandName& n = ScriptCommandNameOf(c.opcode - kScriptOpBase);
    EXPECT_STREQ(n.name, c.name) << std::hex << c.opcode;
    EXPECT_EQ(n.argTexts, c.argTexts) << std::hex << c.opcode;
  }
  std::set<std::string> seen;
  for (int32_t i = 0; i < kScriptCommandCount; ++i) {
    if (const char* name = ScriptCommandNameOf(i).name) {
      EXPECT_TRUE(seen.insert(name).second) << name;
    }
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kScriptCommandCount - 3));
  // Installed, every slot but while has a command.
  for (int32_t i = 0; i < kScriptCommandCount; ++i)
    EXPECT_EQ(GetScriptArea().handlers[i] == nullptr, i == kScriptSlotWhile) << i;
}

// A text mode of blanks, commas and the two bracket pairs (read without their delimiters); a
// text function over the text.
struct BraceText {
  int32_t mode = -1;
  std::string text;
  ScriptFuncContext function{};
  BraceText(ScrOperatorBase* texts, std::string t) : text(std::move(t)) {
    static constexpr char kBlank[][4] = {" ", "\t"};
    static constexpr char kComma[][4] = {","};
    static constexpr char kOpen[][4] = {"{", "("};
    static constexpr char kClose[][4] = {"}", ")"};
    texts->OpenMode("BRACE", &mode);
    texts->SetIgnored(mode, kBlank[0], 4, 2);
    texts->SetSeparators(mode, kComma[0], 4, 1);
    texts->SetBrackets(mode, kOpen[0], kClose[0], 4, 2, 0);
    function.code = reinterpret_cast<const uint8_t*>(text.c_str());
    function.codeLength = text.size() + 1;
  }
};

TEST_F(ScriptMachineTest, BraceListsReadTheFirstBlockAfterThePosition) {
  const std::string longItem(300, 'x');
  struct Case {
    std::string text;
    size_t from;                     // where reading starts
    std::vector<std::string> items;  // expected, in order
    const char* rest;                // what follows the list; null: no list
  } cases[] = {
      {"TalkPopup(1) {\"a\", \"b\"} Next", 12, {"a", "b"}, " Next"},
      {"TalkPopup(1)\r\nskipped words\r\n{ one , two,three }\r\n", 12, {"one", "two", "three"}, "\r\n"},
      {"TalkPopup(1) {} Next", 12, {}, " Next"},
      {"TalkPopup(1) {\"a, b\" (c, d)} x", 12, {"a, b", "c, d"}, " x"},
      {"TalkPopup(1) {" + longItem + "}", 12, {longItem.substr(0, 255)}, ""},
      {"Message(\"no list\")\r\n", 0, {}, nullptr},
  };
  for (const Case& c : cases) {
    BraceText t(texts.get(), c.text);
    int32_t total = -1, count = -1;
    const char* first = nullptr;
    int32_t* block = nullptr;
    const char* rest = ReadBraceList(t.mode, t.text.c_str() + c.from, &t.function, &total, &count, &first, &block);
    if (!c.rest) {
      EXPECT_EQ(rest, nullptr) << c.text;
    } else {
      ASSERT_NE(rest, nullptr) << c.text;
      EXPECT_STREQ(rest, c.rest) << c.text;
    }
    ASSERT_EQ(count, static_cast<int32_t>(c.items.size())) << c.text;
    EXPECT_EQ(block == nullptr, c.items.empty()) << c.text;
    int32_t bytes = 0;
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(block[i], bytes) << c.text;
      EXPECT_STREQ(first + block[i], c.items[i].c_str()) << c.text;
      bytes += static_cast<int32_t>(c.items[i].size()) + 1;
    }
    EXPECT_EQ(total, bytes) << c.text;
    if (block) {
      EXPECT_EQ(first, reinterpret_cast<const char*>(block + count)) << c.text;
    }
    MemFree(block);
  }
  // A position outside the function reads nothing.
  BraceText t(texts.get(), "{a}");
  int32_t total = -1, count = -1;
  const char* first = nullptr;
  int32_t* block = nullptr;
  EXPECT_EQ(ReadBraceList(t.mode, nullptr, &t.function, &total, &count, &first, &block), nullptr);
  EXPECT_EQ(ReadBraceList(t.mode, t.text.c_str() + 4, &t.function, &total, &count, &first, &block), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(block, nullptr);
}

}  // namespace
