#include "libmisc/le_bytes.h"
#include "script/script_exec.h"
#include "script/script_machine.h"
#include "script_fixture.h"

namespace {

using script_asm::Code;

// The installed commands; statements after the flow under test are Message (0x8007), whose
// command finishes at once.
class ScriptFlowTest : public ScriptMachineTest {
 protected:
  ScriptRunState run{};
  ScriptFuncContext* fc = nullptr;
  int32_t id = -1;
  Code code;

  void SetUp() override {
    ScriptMachineTest::SetUp();
    run.opcode = -1;
  }
  void TearDown() override {
    if (fc) FreeScriptFunction(fc);
    if (id > 0) ReleaseScript(id);
    ScriptMachineTest::TearDown();
  }
  const uint8_t* Load() {
    if (fc) FreeScriptFunction(fc);
    if (id > 0) ReleaseScript(id);
    id = LoadCode(code);
    fc = GetScriptFunction(id, 0);
    return fc ? fc->code : nullptr;
  }
  const uint8_t* At(const char* label) const { return fc->code + code.At(label); }
  const uint8_t* Exec(const uint8_t* pc, float step = 1.0f) {
    return ExecBinaryStatement(pc, fc, &run, nullptr, step, nullptr, 0);
  }
  // The labels the function passes through, one statement at a time, until it ends.
  std::vector<std::string> Trace(const std::vector<std::string>& labels) {
    std::vector<std::string> seen;
    const uint8_t* pc = fc->code;
    for (int k = 0; pc && k < 64; ++k) {
      for (const std::string& l : labels)
        if (pc == At(l.c_str())) seen.push_back(l);
      pc = Exec(pc);
    }
    return seen;
  }
};

// Wait n finishes on the first run whose timer is at least n, never on its first.
TEST_F(ScriptFlowTest, WaitCountsFrameSteps) {
  struct Case {
    int32_t n;
    float step;
    int32_t runs;
  } cases[] = {{3, 1.0f, 4}, {0, 1.0f, 2}, {1, 0.5f, 3}, {0, 0.0f, 2}, {-5, 1.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    code = Code().Op(0x8008).Int(c.n).Op(0x8008).Int(c.n).Op(0x8000);
    const uint8_t* pc = Load();
    run = ScriptRunState{};
    run.opcode = -1;
    // The second of two Waits counts from zero again.
    for (const uint8_t* start : {pc, pc + 8}) {
      const uint8_t* next = start;
      int32_t runs = 0;
      while (next == start && runs < 20) {
        next = Exec(start, c.step);
        ++runs;
        EXPECT_EQ(run.cont, next == start ? 0 : 1);
      }
      EXPECT_EQ(runs, c.runs);
      EXPECT_EQ(next, start + 8);
    }
  }
}

TEST_F(ScriptFlowTest, IfAndElseFollowTheElseChain) {
  auto build = [&](int32_t first, int32_t second) {
    code = Code()
               .Op(0x8080).Int(first).JumpTo("elif")
               .Label("then").Op(0x8007).Op(0x8082).JumpTo("end")
               .Label("elif").Op(0x8081).Int(second).JumpTo("else")
               .Label("then2").Op(0x8007).Op(0x8082).JumpTo("end")
               .Label("else").Op(0x8082).JumpTo("end")
               .Label("other").Op(0x8007)
               .Label("end").Op(0x8000);
    Load();
  };
  const std::vector<std::string> labels = {"then", "elif", "then2", "else", "other", "end"};
  struct Case {
    int32_t first, second;
    std::vector<std::string> path;
  } cases[] = {
      {1, 0, {"then", "end"}},
      {1, 1, {"then", "end"}},
      {0, 1, {"elif", "then2", "end"}},
      {0, 0, {"elif", "else", "other", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.second));
    build(c.first, c.second);
    EXPECT_EQ(Trace(labels), c.path);
  }
  // if 0 with offset 24 lands 24 bytes past its own end.
  code = Code().Op(0x8080).Int(0).Int(24).Op(0x8007).Text(std::string(16, 'x')).Label("t").Op(0x8082).Int(6)
             .Op(0x8000);
  const uint8_t* pc = Load();
  EXPECT_EQ(Exec(pc), pc + 14 + 24);
  EXPECT_EQ(At("t"), pc + 14 + 24);
}

TEST_F(ScriptFlowTest, SwitchTakesTheFirstEqualCaseOrTheDefault) {
  auto build = [&](int32_t value, int32_t n, const char* secondCase) {
    code = Code();
    code.Op(0x8083).Int(value).Int(n).Op(0x8085).TableTo("default").TableTo("a").TableTo("b").TableTo("c");
    code.Label("a").Op(0x8088).Expr(Expr("1")).Op(0x8007);
    code.Label("b").Op(0x8088).Expr(Expr(secondCase)).Op(0x8007);
    code.Label("c").Op(0x8088).Expr(Expr("2")).Op(0x8007);
    code.Label("default").Op(0x8089).Op(0x8000);
    return Load();
  };
  struct Case {
    int32_t value, n;
    const char* second;
    const char* to;
  } cases[] = {
      {1, 4, "2", "a"},     {2, 4, "2", "b"},       {2, 4, "1 + 1", "b"},  {3, 4, "2", "default"},
      {1, 1, "2", "default"}, {1, 0, "2", "default"}, {2, 2, "2", "default"}, {2, 3, "2", "b"},
      {3, 4, "2.5", "b"},   {-3, 4, "-2.5", "b"},  {2, 40, "9", "c"},  // N past the table reads what is there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " N=" + std::to_string(c.n) + " " + c.second);
    const uint8_t* pc = build(c.value, c.n, c.second);
    EXPECT_EQ(Exec(pc), At(c.to));
  }
}

// A table entry that does not point at a case statement inside the code is passed over
// without reading there.
TEST_F(ScriptFlowTest, SwitchReadsOnlyCaseStatementsInsideTheCode) {
  code = Code();
  code.Op(0x8083).Int(0).Int(4).Op(0x8085).TableTo("default").TableTo("notcase").U16(0x82DD).U32(0x7FFFFF00)
      .TableTo("zero");
  code.Label("notcase").Op(0x8007).Expr(Expr("0"));
  code.Label("zero").Op(0x8088).Expr(Expr("0")).Label("default").Op(0x8000);
  const uint8_t* pc = Load();
  EXPECT_EQ(Exec(pc), At("zero"));
  // A case whose expression runs past the code is no case.
  code = Code();
  code.Op(0x8083).Int(0).Int(2).Op(0x8085).TableTo("default").TableTo("cut");
  code.Label("default").Op(0x8000).Label("cut").Op(0x8088).U16(0x82E0).U32(100).U16(29);
  pc = Load();
  EXPECT_EQ(Exec(pc), At("default"));
}

TEST_F(ScriptFlowTest, BreakAndTheBlockCloseUseTheLoopBack) {
  code = Code().Label("top").Op(0x8087).Op(0x8086).JumpTo("end").Op(0x8007).Label("end").Op(0x8087).Op(0x8000);
  const uint8_t* pc = Load();
  // Without a pending loop-back the close does nothing.
  EXPECT_EQ(Exec(pc), pc + 2);
  fc->loopBackPending = 1;
  fc->loopBack = pc + 2;
  EXPECT_EQ(Exec(At("end")), pc + 2);
  EXPECT_EQ(fc->loopBackPending, 0);
  EXPECT_EQ(fc->loopBack, nullptr);
  fc->loopBackPending = 1;
  fc->loopBack = pc;
  EXPECT_EQ(Exec(pc + 2), At("end"));
  EXPECT_EQ(fc->loopBackPending, 0);
  EXPECT_EQ(fc->loopBack, nullptr);
}

// Offsets that leave the code end the function, before the start as past the end.
TEST_F(ScriptFlowTest, JumpsOutsideTheCodeEndTheFunction) {
  struct Case {
    Code code;
  } cases[] = {
      {Code().Op(0x8080).Int(0).Int(-15).Op(0x8000)},
      {Code().Op(0x8080).Int(0).Int(-100000).Op(0x8000)},
      {Code().Op(0x8080).Int(0).Int(2).Op(0x8000)},
      {Code().Op(0x8080).Int(0).Int(INT32_MAX).Op(0x8000)},
      {Code().Op(0x8080).Int(0).Int(INT32_MIN).Op(0x8000)},
      {Code().Op(0x8086).Int(-9).Op(0x8000)},
      {Code().Op(0x8082).Int(-9).Op(0x8000)},
  };
  for (Case& c : cases) {
    code = c.code;
    const uint8_t* pc = Load();
    EXPECT_EQ(Exec(pc), nullptr);
  }
  // A jump back to the start is inside.
  code = Code().Op(0x8080).Int(0).Int(-14).Op(0x8000);
  const uint8_t* pc = Load();
  EXPECT_EQ(Exec(pc), pc);
}

// Execution goes on behind the inline code; a length that leaves the code ends the function.
TEST_F(ScriptFlowTest, ExecuteCmdStepsOverItsInlineCode) {
  code = Code().ExecuteCmd(0, Code().Op(0x8008).Int(1).Op(0x8007)).Label("after").Op(0x8000);
  const uint8_t* pc = Load();
  EXPECT_EQ(Exec(pc), At("after"));
  struct Case {
    int32_t length;
    bool ends;
  } cases[] = {{10, false}, {0, true}, {-4, true}, {12, true}, {1000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    code = Code().Op(0x804E).Int(0).Int(c.length).Op(0x8008).Int(1).Op(0x8007).Op(0x8000);
    pc = Load();
    EXPECT_EQ(Exec(pc), c.ends ? nullptr : pc + 14 + c.length);
  }
}

}  // namespace
