#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "script_test_support.h"
#include "support/capture.h"
#include "support/fake_calc_queries.h"
#include "table/calc_text.h"
#include "table/script_symbols.h"

namespace {

// A program written by hand, code by code.
struct Program {
  std::vector<uint8_t> bytes;
  Program& C(uint16_t code) {
    bytes.push_back(static_cast<uint8_t>(code & 0xFF));
    bytes.push_back(static_cast<uint8_t>(code >> 8));
    return *this;
  }
  Program& W(uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return *this;
  }
  Program& I(int32_t v) { return C(kCalcInt).W(static_cast<uint32_t>(v)); }
  Program& F(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return C(kCalcFloat).W(bits);
  }
  Program& T(uint16_t code, const std::string& text) {
    C(code).W(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  Program& End() { return C(kCalcEnd); }
};

// Symbols of the compile tests: whole and fractional floats, an int; everything else unknown.
int32_t TestSymbols(const char* name, ScriptValue* out, void*, int32_t) {
  if (std::strcmp(name, "SYM2") == 0) *out = ScriptValue{2.0f, 0, 1};
  else if (std::strcmp(name, "SYM25") == 0) *out = ScriptValue{2.5f, 0, 1};
  else if (std::strcmp(name, "SEVEN") == 0) *out = ScriptValue{0.0f, 7, 0};
  else return 0;
  return 1;
}

struct Expressions : ScriptTexts {
  CalcText calc;
  Expressions() {
    calc.manager = manager.get();
    calc.mode = FixtureMode("opepunc.txt", "OPEPUNC");
  }
  std::vector<uint8_t> Compile(const std::string& text, int32_t* consumed = nullptr) {
    std::vector<uint8_t> program(kCalcBufferSize);
    const int32_t n = calc.Compile(program.data(), text.c_str(), kCalcBufferSize, 1, consumed, TestSymbols, nullptr);
    if (n < 0) return {};
    program.resize(static_cast<size_t>(n));
    return program;
  }
  ScriptValue Eval(const std::string& text, CalcSubject* character = nullptr,
                   const CalcThreadRecord* thread = nullptr) {
    const std::vector<uint8_t> program = Compile(text);
    ScriptValue value{};
    CalcText::Exec(&value, program.empty() ? nullptr : program.data(), thread, nullptr, character, TestSymbols,
                   nullptr, static_cast<int32_t>(program.size()));
    return value;
  }
};

struct Expect {
  const char* text;
  double value;  // the float, or the integer
  bool isFloat;
  const char* log;  // a line the evaluation must print, or "" for none
};

void CheckAll(Expressions& e, const std::vector<Expect>& cases, CalcSubject* character = nullptr,
              const CalcThreadRecord* thread = nullptr) {
  for (const Expect& c : cases) {
    ScriptValue v{};
    const std::string log = CaptureStdout([&] { v = e.Eval(c.text, character, thread); });
    EXPECT_EQ(v.isFloat != 0, c.isFloat) << c.text;
    if (c.isFloat) EXPECT_FLOAT_EQ(v.f, static_cast<float>(c.value)) << c.text;
    else EXPECT_EQ(v.i, static_cast<int32_t>(c.value)) << c.text;
    if (c.log[0]) EXPECT_NE(log.find(c.log), std::string::npos) << c.text << ": " << log;
    else EXPECT_EQ(log, "") << c.text;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The compiler's programs

TEST(CalcCompile, ProgramsAreExact) {
  Expressions e;
  const struct {
    const char* text;
    Program program;
  } cases[] = {
      {"1 + 2 * 3", Program().I(1).I(2).I(3).C(kCalcMul).C(kCalcAdd).End()},
      {"(1 + 2) * 3", Program().I(1).I(2).C(kCalcAdd).I(3).C(kCalcMul).End()},
      {"10 - 4 - 3", Program().I(10).I(4).C(kCalcSub).I(3).C(kCalcSub).End()},
      {"- 5 + 2", Program().I(5).C(kCalcNegate).I(2).C(kCalcAdd).End()},
      {"1 | 2 ^ 3", Program().I(1).I(2).C(kCalcOr).I(3).C(kCalcXor).End()},
      {"1<<2>=3!=4", Program().I(1).I(2).C(kCalcShl).I(3).C(kCalcGreaterEqual).I(4).C(kCalcNotEqual).End()},
      {"a == 1 && b < 2 || c",
       Program().T(kCalcSymbol, "a").I(1).C(kCalcEqual).T(kCalcSymbol, "b").I(2).C(kCalcLess).C(kCalcAndAnd)
           .T(kCalcSymbol, "c").C(kCalcOrOr).End()},
      {"FLAG[5] == 1", Program().I(5).C(kCalcFlag).I(1).C(kCalcEqual).End()},
      {"FLAG[WORK[2]]", Program().I(2).C(kCalcWork).C(kCalcFlag).End()},
      {"PLAYER1.CHRWORK[3] * 2",
       Program().T(kCalcSelectChara, "PLAYER1").I(3).C(kCalcChrWork).C(kCalcDefaultChara).I(2).C(kCalcMul).End()},
      {"2.5 + 0x1F", Program().F(2.5f).I(31).C(kCalcAdd).End()},
      {"SYM2 + SYM25 + SEVEN", Program().I(2).F(2.5f).C(kCalcAdd).I(7).C(kCalcAdd).End()},
      {"abs(-3)", Program().I(3).C(kCalcNegate).C(kCalcAbs).End()},
      {"INT(2.5) + FLOAT(1)", Program().F(2.5f).C(kCalcToInt).I(1).C(kCalcToFloat).C(kCalcAdd).End()},
      {"CalcMotSpdMul(1, 2)", Program().I(1).I(2).C(kCalcMotSpdMul).End()},
      {"IsExistAnime(\"run\") && IsMapName(town)",
       Program().T(kCalcIsExistAnime, "run").T(kCalcIsMapName, "town").C(kCalcAndAnd).End()},
      {"GetMoveSpd() > 0.5", Program().C(kCalcGetMoveSpd).F(0.5f).C(kCalcGreater).End()},
      {"rand() % 3", Program().C(kCalcRand).I(3).C(kCalcMod).End()},
      {"sqrt(16) * sin(90)", Program().I(16).C(kCalcSqrt).I(90).C(kCalcSin).C(kCalcMul).End()},
      // Prefix operators nest: the second applies first.
      {"!!1", Program().I(1).C(kCalcNot).C(kCalcNot).End()},
      {"-~1", Program().I(1).C(kCalcBitNot).C(kCalcNegate).End()},
      {"", Program().End()},
  };
  for (const auto& c : cases) EXPECT_EQ(e.Compile(c.text), c.program.bytes) << c.text;
  int32_t consumed = 0;
  e.Compile("1 + 2", &consumed);
  EXPECT_EQ(consumed, 5);
}

TEST(CalcCompile, FailuresGiveMinusOneOrNothing) {
  Expressions e;
  const std::vector<uint8_t> none;
  EXPECT_EQ(e.Compile("()"), none);
  EXPECT_EQ(e.Compile("1 + ()"), none);
  EXPECT_EQ(e.Compile("FLAG[]"), none);
  std::string log = CaptureStdout([&] { EXPECT_EQ(e.Compile("IsMapName(town"), Program().End().bytes); });
  EXPECT_NE(log.find("IsMapName : paramater hen."), std::string::npos);
  log = CaptureStdout([&] { EXPECT_EQ(e.Compile("IsExistChara(x"), Program().End().bytes); });
  EXPECT_NE(log.find("IsExistChara : paramater hen."), std::string::npos);
}

// Counted texts are checked against the space left before they are written: a 16-byte budget
// holds neither the name nor the end code, and nothing is written past it.
TEST(CalcCompile, CountedTextsNeverRunPastTheBudget) {
  Expressions e;
  for (const char* text : {"IsMapName(abcdefghijklmnop)", "ab.CHRWORK[1]", "1 + 2 + 3 + 4"}) {
    std::vector<uint8_t> buffer(64, 0xAA);
    EXPECT_EQ(e.calc.Compile(buffer.data(), text, 12, 1, nullptr, TestSymbols, nullptr), -1) << text;
    for (size_t i = 12; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAA) << text << " byte " << i;
  }
  // Through Calc: 2049 short character names make far more than 4096 bytes of program.
  std::string names;
  for (int i = 0; i < 2049; ++i) names += "a.";
  ScriptValue v{1.0f, 1, 1};
  e.calc.Calc(&v, names.c_str(), nullptr, nullptr, nullptr);
  EXPECT_EQ(v.i, 0);
  EXPECT_EQ(v.isFloat, 0);
  e.calc.Calc(&v, (std::string(4099, ' ') + "1").c_str(), nullptr, nullptr, nullptr);
  EXPECT_EQ(v.i, 0);
}

TEST(CalcCompile, OperatorStackAndNestingAreBounded) {
  Expressions e;
  const std::vector<uint8_t> none;
  std::string log = CaptureStdout([&] { EXPECT_EQ(e.Compile(std::string(81, '!') + "1"), none); });
  EXPECT_NE(log.find("CalcText operator stack over"), std::string::npos);
  EXPECT_EQ(e.Compile(std::string(80, '!') + "1").size(), 6u + 160u + 2u);

  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "abs(";
  deep += "1" + std::string(100, ')');
  log = CaptureStdout([&] { EXPECT_EQ(e.Compile(deep), none); });
  EXPECT_NE(log.find("CalcText nest over"), std::string::npos);
  const std::string groups = std::string(100, '(') + "1" + std::string(100, ')');
  CaptureStdout([&] { EXPECT_EQ(e.Compile(groups), none); });
  EXPECT_EQ(e.Compile(std::string(20, '(') + "1" + std::string(20, ')')), Program().I(1).End().bytes);
}

// ---------------------------------------------------------------------------------------------
// The evaluator's arithmetic

TEST(CalcEval, NumberRules) {
  Expressions e;
  CheckAll(e, {
      {"1 + 2 * 3", 7, false, ""},
      {"(1 + 2) * 3", 9, false, ""},
      {"10 - 4 - 3", 3, false, ""},
      {"- 5 + 2", -3, false, ""},
      {"1 | 2 ^ 3", 0, false, ""},
      {"7 / 2", 3, false, ""},
      {"-7 / 2", -3, false, ""},
      {"7.0 / 2", 3.5f, true, ""},
      {"7 % 2.0", 0, false, "type float wa damezya---"},
      {"-7 % 3", -1, false, ""},
      {"2 < 2.5", 1, false, ""},
      {"5 == 5.0", 1, false, ""},
      {"1 && 2.0", 0, false, "type float wa damezya---"},
      {"0 || 3", 1, false, ""},
      {"6 & 3", 2, false, ""},
      {"1 << 33", 2, false, ""},  // counts use their low five bits
      {"-8 >> 1", -4, false, ""},
      {"~0", -1, false, ""},
      {"~1.5", 0, false, "type float wa damezya---"},
      {"!0.0", 1, false, ""},
      {"!3", 0, false, ""},
      {"!!5", 1, false, ""},
      {"- 2.5", -2.5f, true, ""},
      {"abs(-2.5)", 2.5f, true, ""},
      {"abs(-4)", 4, false, ""},
      {"INT(2.5)", 3, false, ""},
      {"INT(-2.5)", -3, false, ""},
      {"FLOAT(3)", 3.0f, true, ""},
      {"sin(90)", 1.0f, true, ""},
      {"cos(0)", 1.0f, true, ""},
      {"sqrt(16)", 4.0f, true, ""},
      {"TEMP[5]", 5, false, ""},
      {"SYM25 * 2", 5.0f, true, ""},
      {"0x7FFFFFFF + 1", static_cast<float>(INT32_MIN), false, ""},  // wraps
      {"", 0, false, ""},
  });
}

// Division by zero, the one quotient that overflows, stack overflow and missing operands all
// give a value and a log line, never a trap or a read outside the stack.
TEST(CalcEval, MalformedArithmeticIsBounded) {
  Expressions e;
  std::string values = "1";
  for (int i = 0; i < 64; ++i) values += ", 2";
  CheckAll(e, {
      {"7 / 0", 0, false, "CalcText div zero"},
      {"7 % 0", 0, false, "CalcText div zero"},
      {"0x80000000 / -1", 0, false, "CalcText div zero"},
      {"0x80000000 % -1", 0, false, "CalcText div zero"},
      {"-2147483647 - 1 * 1", static_cast<float>(INT32_MIN), false, ""},
      {"abs(0x80000000)", static_cast<float>(INT32_MIN), false, ""},
      {"1.0 / 0", INFINITY, true, ""},
      {values.c_str(), 2, false, "CalcText stack over"},
      {"3 -", -3, false, ""},  // the missing value below reads as zero
      {"*", 0, false, ""},
      {"FLAG[20000]", 0, false, "GetFlag flag_no over"},
      {"FLAG[-1]", 0, false, "GetFlag flag_no over"},
      {"FLAG[19999]", 0, false, ""},
      {"UNKNOWN", 0, false, "CalcText stack hen"},
  });
}

TEST(CalcEval, RawProgramsStopAtTheirEnd) {
  const struct {
    Program program;
    int32_t length;  // 0: the program's size
    int32_t value;
    const char* log;
  } cases[] = {
      {Program().End(), 0, 0, ""},
      {Program().I(5).End(), -1, 5, ""},
      {Program().I(5).I(6).End(), 6, 5, ""},  // the length ends the run
      {Program().C(kCalcInt).C(1), 0, 0, "CalcText stack hen"},  // operand cut short
      {Program().C(kCalcIsMapName).W(1000).W(0), 0, 0, "CalcText stack hen"},
      {Program().C(kCalcSymbol).W(0xFFFFFFF0u), 0, 0, "CalcText stack hen"},
      {Program().I(4).C(99).I(5), 0, 4, ""},  // a code never produced ends the run
      {Program().I(4).C(0).I(5), 0, 4, ""},
      {Program().C(kCalcAdd).End(), 0, 0, ""},
      {Program().I(1), 3, 0, "CalcText stack hen"},
  };
  for (const auto& c : cases) {
    ScriptValue v{9.0f, 9, 1};
    const int32_t length = c.length ? c.length : static_cast<int32_t>(c.program.bytes.size());
    const std::string log =
        CaptureStdout([&] { CalcText::Exec(&v, c.program.bytes.data(), nullptr, nullptr, nullptr, nullptr, nullptr, length); });
    EXPECT_EQ(v.i, c.value);
    EXPECT_EQ(v.isFloat, 0);
    if (c.log[0]) EXPECT_NE(log.find(c.log), std::string::npos) << log;
    else EXPECT_EQ(log, "");
  }
  ScriptValue v{};
  CalcText::Exec(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1);
  EXPECT_EQ(v.i, 0);
}

// ---------------------------------------------------------------------------------------------
// Queries, against the fake world

TEST(CalcEval, QueriesReadTheGameThroughTheHooks) {
  Expressions e;
  FakeCalcWorld w;
  FakeCharacter* hero = w.Add("HERO", true);
  FakeCharacter* npc = w.Add("NPC");
  FakeCharacter* guest = w.Add("GUEST");
  w.flags[7] = 3;
  w.systemValues[2] = ScriptValue{2.5f, 0, 1};
  w.bag[10] = 4;
  w.bag[11] = -2;
  w.itemCounts[10] = 6;
  w.equipBonus[4] = 12;
  w.game.tickCounter = 123;
  w.game.partySlots[0] = 11;
  w.game.alternateForm[1] = 1;
  w.game.partySlots[1] = 2;
  w.defeats[3] = 1;
  w.history[1] = 0x01;  // item 4
  w.history[1] |= 0x02 << 2;  // item 5: only the high bit of its field
  w.mapNames[1] = "town";
  w.objects[0] = guest;
  w.game.guestIndex = 0;
  w.partyEquip[(3 - 1) * 3 + 0] = 700;
  w.partyEquip[(3 - 1) * 3 + 1] = 701;
  hero->view.playerType = 3;
  hero->view.objectKind = 1;
  hero->view.moveSpeed = 1.25f;
  hero->view.velocity[0] = 3.0f;
  hero->view.velocity[1] = 4.0f;
  hero->view.speedScale = 657.8947f;
  hero->view.slotNumber = 7;
  hero->view.nextAnimation = 0;
  hero->view.prevAnimation = 12;
  hero->view.stepKey = 1;
  hero->view.process[1] = 9;
  hero->view.process[0] = 8;
  hero->view.status[2] = 0.75f;
  hero->view.stateFlags = 4;
  hero->view.equipment[2] = 501;
  hero->view.position[0] = 0.0f;
  hero->view.height = 2.0f;
  hero->view.radius = 1.0f;
  hero->view.yaw = 0.0f;
  hero->view.targetYaw = 0.5f;
  hero->actFlags = 0x6;
  hero->key = 1;
  hero->moving = 1;
  hero->walking = 1;
  hero->jumpKey = 1;
  hero->animeEnd = 1;
  hero->motions = {"idle", "run"};
  hero->work[3] = ScriptValue{0.0f, 30, 0};
  npc->work[3] = ScriptValue{0.0f, 40, 0};
  npc->view.nextAnimation = -1;
  guest->view.position[0] = 19.0f;  // 361 < 400
  w.ceiling[0] = 3.5f;              // rays of at least 3.5 above their start hit
  CalcThreadRecord thread{5, {}};
  thread.work[0] = ScriptValue{0.0f, 11, 0};
  thread.work[7] = ScriptValue{1.5f, 0, 1};
  CalcSubject* h = FakeCalcWorld::Handle(hero);
  CheckAll(e,
           {
               {"FLAG[7] + FLAG[8]", 3, false, ""},
               {"WORK[2]", 2.5f, true, ""},
               {"ITEMWORK[10] + ITEMWORK[11] + ITEMWORK[2000]", 4, false, ""},
               {"ALLITEMWORK[10]", 6, false, ""},
               {"ACTIONFLAG[0x4]", 4, false, ""},
               {"SETFLAG_TIME", 123, false, ""},
               {"GetPlayerType()", 3, false, ""},
               {"GetMoveSpd()", 1.25f, true, ""},
               {"GetNo()", 7, false, ""},
               {"IsChange() + IsKey() + IsMoving() + IsPlayer() + IsWalking()", 5, false, ""},
               {"IsJumpKey() + IsStepKey() + IsAnimeEnd() + IsTurning()", 4, false, ""},
               {"IsPartyIn(1) * 10 + IsPartyIn(2) + IsPartyIn(20)", 11, false, ""},
               {"IsGuestOK()", 1, false, ""},
               {"NextAnimation() + PrevAnimation()", 12, false, ""},
               {"IsEquip(501) + IsEquip(701) * 10 + IsEquip(700) * 100", 11, false, ""},
               {"GetSpdRatio()", 5, false, ""},
               {"CheckStatus(2)", 0.75f, true, ""},
               {"CheckStatus(15)", 0, false, ""},
               {"IsMagicItem(4)", 12, false, ""},
               {"GetProcess(1) * 10 + GetProcess(5)", 98, false, ""},
               {"IsDefeatEnemy(0x100003) + IsDefeatEnemy(0x100004) + IsDefeatEnemy(3)", 1, false, ""},
               {"GOTITEMWORK[4] * 10 + GOTITEMWORK[5] + GOTITEMWORK[1000]", 10, false, ""},
               {"CheckCeil(1.5) * 10 + CheckCeil(1.0)", 10, false, ""},
               {"GetRotSpd()", 0.5f * 28.647890f, true, ""},
               {"CalcMotSpdMul(2, 3)", 2.5f, true, ""},
               {"CalcMotSpdMul(0.01, 3)", 1.0f, true, ""},
               {"TWORK[0] + TWORK[1] + TWORK[9]", 25, false, ""},
               {"TWORK[8]", 1.5f, true, ""},
               {"IsExistAnime(\"run\") * 10 + IsExistAnime(walk)", 10, false, ""},
               {"IsMapName(town) * 10 + IsMapName(field)", 10, false, ""},
               {"IsExistChara(NPC) * 10 + IsExistChara(NOBODY)", 10, false, ""},
               {"NPC.CHRWORK[3] + CHRWORK[3]", 70, false, ""},
               {"CHRWORK[92]", 92, false, ""},  // a code the character does not know
               {"rand() >= 0 && rand() <= 32767", 1, false, ""},
               {"randf() >= 0 && randf() < 1", 1, false, ""},
           },
           h, &thread);

  // Without a character: work values keep their index, character queries give 0.
  CheckAll(e, {
                  {"CHRWORK[3]", 3, false, ""},
                  {"GetMoveSpd()", 0, false, ""},
                  {"ACTIONFLAG[6]", 6, false, "CalcText IFCL_ACTFLAG not set workchr"},
                  {"GetProcess(1)", 1, false, ""},
                  {"CheckCeil(5)", 0, false, ""},
                  {"IsEquip(501)", 0, false, ""},
                  {"CalcMotSpdMul(2, 3)", 0, false, ""},
                  {"TWORK[0]", -99999999, false, ""},
                  {"TWORK[3]", 0, false, ""},
                  {"GetPlayerType()", 3, false, ""},
              });
  // The guest too far away.
  guest->view.position[0] = 21.0f;
  CheckAll(e, {{"IsGuestOK()", 0, false, ""}}, h);
}

TEST(CalcEval, NoHooksInstalledGivesZeros) {
  Expressions e;
  CheckAll(e, {
                  {"FLAG[3] + WORK[2] + ALLITEMWORK[1] + SETFLAG_TIME + IsGuestOK()", 1, false, ""},
                  {"IsExistChara(A) + IsMapName(B) + GetPlayerType()", 0, false, ""},
              });
}

TEST(CalcEval, CalcAndCalcIntUseTheSymbolTextAndRound) {
  Expressions e;
  e.dir.Write("script/inccc.scp", ReadWholeFile(FixturePath("inccc.scp")));
  e.dir.Write("script/inccc3.scp", ReadWholeFile(FixturePath("inccc3.scp")));
  e.dir.Write("script/voicedef.scp", ReadWholeFile(FixturePath("voicedef.scp")));
  std::string root = e.dir.path() + "/";
  const int32_t key = e.manager->LoadText((root + "script/inccc.scp").c_str(), e.Normal());
  SetCalcSymbolText(e.manager.get(), key);
  // The symbol text's names are those of the files it includes.
  ScriptValue v{};
  e.calc.Calc(&v, "GRAVITY * 2", nullptr, nullptr, nullptr);
  EXPECT_EQ(v.isFloat, 1);
  EXPECT_FLOAT_EQ(v.f, 0.5f);
  e.calc.Calc(&v, "ITEM_HERB + NOT_A_SYMBOL + WALK_SPEED", nullptr, nullptr, nullptr);
  EXPECT_EQ(v.isFloat, 0);
  EXPECT_EQ(v.i, 32);
  e.calc.Calc(&v, "()", nullptr, nullptr, nullptr);
  EXPECT_EQ(v.i, 0);

  EXPECT_EQ(e.calc.CalcInt("2.5", nullptr, nullptr, nullptr, TestSymbols, nullptr, 1, 0), 3);
  EXPECT_EQ(e.calc.CalcInt("-2.5", nullptr, nullptr, nullptr, TestSymbols, nullptr, 1, 0), -3);
  EXPECT_EQ(e.calc.CalcInt("SEVEN * 2", nullptr, nullptr, nullptr, TestSymbols, nullptr, 1, 0), 14);
  const Program ready = Program().I(6).I(7).C(kCalcMul).End();
  EXPECT_EQ(e.calc.CalcInt(ready.bytes.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                           static_cast<int32_t>(ready.bytes.size())),
            42);
  SetCalcSymbolText(nullptr, -1);
}
