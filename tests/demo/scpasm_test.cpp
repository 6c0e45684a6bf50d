// The script assembler: a listing gives the bytes the test assembler writes for the same
// statements, a faulty listing its line and no file; the demo's start event, named by the demo
// map's arguments, runs through the script machine as its listing says.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "script/script_area.h"
#include "script/script_commands.h"
#include "script/script_exec.h"
#include "script/script_install.h"
#include "script/script_machine.h"
#include "support/capture.h"
#include "support/script_assembler.h"
#include "support/temp_dir.h"
#include "table/calc_text.h"
#include "table/script_text.h"
#include "support/text_cat.h"
#include "writers/arb_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kArbHeader = 20;

struct AsmRun {
  int status = -1;
  std::string err;
};

// Assembles the listing written as "in.scpasm" in the folder into "out.bin"; with punc, the
// expressions follow the token rules of that folder.
AsmRun Assemble(const TempDir& dir, const std::string& listing, const std::string& punc = "") {
  const std::string in = dir.Write("in.scpasm", listing);
  const std::string err = dir.Join("stderr.txt");
  const std::string options = punc.empty() ? "" : Cat("--punc \"", punc, "\" ");
  const std::string command =
      Cat("\"", VELMARCH_PROGRAM_SCPASM, "\" ", options, "\"", in, "\" \"", dir.Join("out.bin"), "\" 2>\"", err, "\"");
  const int raw = std::system(command.c_str());
  AsmRun run;
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  EXPECT_TRUE(tools::ReadFile(err, &run.err));
  return run;
}

// Every argument form, forward and backward jumps, a jump table counted from its tags, raw
// opcodes, comments, CR LF line ends and a function without statements.
TEST(ScriptAssembler, WritesTheBytesOfTheTestAssembler) {
  TempDir dir("Scpasm");
  const std::string listing =
      "# two functions\n"
      "function first\r\n"
      "  SetFlag 100 -1   # a comment\r\n"
      "top:\n"
      "  0x8008 0x10\n"
      "  Wait 2.5\n"
      "  if 1 @skip\n"
      "  TalkMes \"a \\\"b\\\" \\\\ c\\nd\" \"Gr\xC3\xBC\xC3\x9F\x65 # kept\" \"\"\n"
      "skip:\n"
      "  SetFlag 0xFFFFFFFF -2e1\n"
      "  0x8085 @top @skip\n"
      "  else @top\n"
      "end\n"
      "\n"
      "function second\n"
      "end\n";
  const AsmRun run = Assemble(dir, listing);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  script_asm::File file;
  file.Add("first")
      .code.Op(0x802C).Int(100).Int(-1)
      .Label("top").Op(0x8008).Int(16)
      .Op(0x8008).Float(2.5f)
      .Op(0x8080).Int(1).JumpTo("skip")
      .Op(0x8040).Text("a \"b\" \\ c\nd").Text("Gr\xC3\xBC\xC3\x9F\x65 # kept").Text("")
      .Label("skip").Op(0x802C).Int(-1).Float(-20.0f)
      .Op(0x8085).TableTo("top").TableTo("skip")
      .Op(0x8082).JumpTo("top");
  file.Add("second");
  std::string got;
  ASSERT_TRUE(tools::ReadFile(dir.Join("out.bin"), &got));
  const std::vector<uint8_t> want = file.Build();
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want);
  EXPECT_FALSE(fs::exists(dir.Join("out.bin.part")));
}

TEST(ScriptAssembler, AFaultGivesItsLineAndWritesNothing) {
  struct Case {
    const char* what;
    std::string listing;
    const char* message;  // after "in.scpasm:"
  };
  const std::string f = "function f\n";
  const Case cases[] = {
      {"unknown command", f + "Wiat 1\nend\n", "2: unknown command Wiat"},
      {"opcode past the table", f + "0x823A\nend\n", "2: unknown command 0x823A"},
      {"bad number", f + "Wait 1x\nend\n", "2: \"1x\" is not a 32-bit number"},
      {"number too big", f + "Wait 0x100000000\nend\n", "2: \"0x100000000\" is not a 32-bit number"},
      {"bad float", f + "Wait 1.5.5\nend\n", "2: \"1.5.5\" is not a number"},
      {"unterminated text", f + "\nMessage \"hello\nend\n", "3: the quoted text is not closed"},
      {"unknown escape", f + "Message \"a\\tb\"\nend\n", "2: unknown escape"},
      {"text too long", f + "Message \"" + std::string(256, 'a') + "\"\nend\n", "2: a quoted text is longer than 255"},
      {"undefined label", f + "Wait 1\nif 1 @nowhere\nend\n", "3: label nowhere is not defined"},
      {"label of another function", f + "there:\nend\nfunction g\nelse @there\nend\n", "5: label there is not defined"},
      {"duplicate label", f + "a:\nWait 1\na:\nend\n", "4: label a is defined twice"},
      {"empty jump", f + "else @\nend\n", "2: \"@\" without a label name"},
      {"duplicate function", f + "end\n# again\nfunction f\nend\n", "4: function f is defined twice"},
      {"function inside a function", f + "function g\nend\n", "2: function f is still open"},
      {"statement outside a function", "Wait 1\n", "1: a statement or label outside a function"},
      {"end without function", "end\n", "1: \"end\" without a function"},
      {"no end", "# x\n" + f + "Wait 1\n", "2: function f has no \"end\""},
      {"name too long", "function " + std::string(32, 'n') + "\nend\n", "1: the function name"},
      {"too many arguments", f + "Wait" + [] {
         std::string a;
         for (int i = 0; i < 17; ++i) a += " 1";
         return a;
       }() + "\nend\n", "2: a statement takes at most 16 arguments"},
      {"text list statement", f + "0x8126 1\nend\n", "2: 0x8126 carries a text list"},
      {"no function", "# nothing\n", "1: the listing holds no function"},
      {"NUL byte", f + std::string("Wait 1\0\nend\n", 12), "2: the line holds a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("ScpasmFault");
    const AsmRun run = Assemble(dir, c.listing);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("in.scpasm:" + std::string(c.message)), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.Join("out.bin")));
    EXPECT_FALSE(fs::exists(dir.Join("out.bin.part")));
  }
  // A function name of 31 bytes fits the table's name field with its zero.
  TempDir dir("ScpasmName");
  EXPECT_EQ(Assemble(dir, "function " + std::string(31, 'n') + "\nend\n").status, 0);
}

// An (expression) argument is the program the machine's compiler makes of it, so a condition on
// a flag can branch; without the token rules, or unclosed, it is refused with its line.
TEST(ScriptAssembler, ExpressionsAreCompiledWithTheTokenRules) {
  const std::string punc = std::string(VELMARCH_SOURCE_DIR) + "/demo/inc";
  TempDir dir("ScpasmExpr");
  const std::string listing = "function f\n  if (FLAG[110]==2) @skip\n  Wait 1\nskip:\nend\n";
  const AsmRun run = Assemble(dir, listing, punc);
  ASSERT_EQ(run.status, 0) << run.err;

  MemInit();
  if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
  auto texts = std::make_unique<ScrOperatorBase>();  // too large for the stack
  texts->Init();
  CalcText calc;
  calc.manager = texts.get();
  calc.mode = texts->LoadModeFile((punc + "/opepunc.txt").c_str(), "OPEPUNC");
  ASSERT_GE(calc.mode, 0);
  const std::vector<uint8_t> program = script_asm::Compile(calc, "(FLAG[110]==2)");
  texts->Shutdown();
  script_asm::File file;
  file.Add("f").code.Op(0x8080).Expr(program).JumpTo("skip").Op(0x8008).Int(1).Label("skip");
  std::string got;
  ASSERT_TRUE(tools::ReadFile(dir.Join("out.bin"), &got));
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), file.Build());

  struct Case {
    const char* listing;
    const char* punc;
    const char* message;
  };
  const Case faults[] = {
      {"function f\n  if (FLAG[110]==2) @s\ns:\nend\n", "", "2: an (expression) needs --punc DIR"},
      {"function f\n\n  if (FLAG[110]==2 @s\ns:\nend\n", punc.c_str(), "3: an expression is written (without blanks)"},
      {"function f\n  if (FLAG[110]==2) @s\ns:\nend\n", "/nonexistent", "2: the expression token rules in /nonexistent"},
  };
  for (const Case& c : faults) {
    SCOPED_TRACE(c.listing);
    TempDir bad("ScpasmExprFault");
    const AsmRun r = Assemble(bad, c.listing, c.punc);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("in.scpasm:" + std::string(c.message)), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(bad.Join("out.bin")));
  }
}

// The payload of the first record with the tag in an arb file, or empty.
std::vector<uint8_t> ArbRecord(const std::string& arb, uint16_t tag) {
  size_t at = kArbHeader;
  while (at + 6 <= arb.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(arb.data()) + at;
    const uint16_t t = ReadLeU16(p);
    if (t == 0x7FFC) break;
    const uint32_t length = ReadLeU32(p + 2);
    if (length < 4 || length > arb.size() - at - 2) break;
    if (t == tag) return std::vector<uint8_t>(p + 6, p + 2 + length);
    at += 2 + length;
  }
  return {};
}

// Every statement the start event runs: opcode and arguments.
struct Statement {
  int32_t opcode;
  std::vector<ScriptArg> args;
};

struct StatementLog {
  std::vector<Statement> statements;
  static StatementLog*& Current() {
    static StatementLog* current = nullptr;  // test-only: the installed recorder
    return current;
  }
  static const uint8_t* Handle(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
    Current()->statements.push_back({run->opcode, std::vector<ScriptArg>(args, args + kScriptArgCount)});
    return ScriptFinish(done, run, nextPc);
  }
};

// The map's script record names a function of a file its keep list holds; that function
// decodes to the greeting: stop, the villager's two lines, the prompt, the flag, go on.
TEST(DemoScripts, TheMapsStartEventGreetsThePartyThroughTheVillager) {
  const std::string root = VELMARCH_DEMO_DIR;
  std::string arb;
  ASSERT_TRUE(tools::ReadFile(root + "/map/demo01/demo01.arb", &arb));
  arb::Writer script, keep;
  script.Text("demo01:EV_START");
  keep.I32(1).Text("demo01");
  const auto payload = [](const arb::Writer& w) { return std::vector<uint8_t>(w.Data().begin() + 20, w.Data().end()); };
  EXPECT_EQ(ArbRecord(arb, 0x4015), payload(script));
  EXPECT_EQ(ArbRecord(arb, 0x4021), payload(keep));

  MemInit();
  if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
  ResetScriptArea();
  ScriptMachineInstall(root.c_str(), nullptr, -1);
  StatementLog log;
  StatementLog::Current() = &log;
  for (int32_t i = 0; i < kScriptCommandCount; ++i)
    if (i != kScriptSlotWhile) GetScriptArea().handlers[i] = StatementLog::Handle;
  char file[32], label[32];
  ASSERT_TRUE(SplitScriptCall("demo01:EV_START", file, label));
  int32_t id = -1, index = -1;
  ScriptFuncContext* fc = OpenScriptFunction(file, label, &id, &index);
  ASSERT_NE(fc, nullptr);
  ScriptRunState run{};
  run.opcode = -1;
  const uint8_t* pc = fc->code;
  for (int i = 0; pc && i < 32; ++i) pc = ExecBinaryStatement(pc, fc, &run, nullptr, 1.0f, nullptr, 0);
  EXPECT_EQ(pc, nullptr);
  FreeScriptFunction(fc);
  ReleaseScript(id);
  ScriptMachineUninstall();
  ResetScriptArea();
  StatementLog::Current() = nullptr;

  const std::vector<Statement>& s = log.statements;
  ASSERT_EQ(s.size(), 24u);
  // On the battle map (flag 3130 set by the battle's start) the villager and the field monster
  // are put out of play and out of sight, and the flag is cleared.
  EXPECT_EQ(s[0].opcode, 0x8080);  // if
  for (int32_t i : {1, 2}) {
    EXPECT_EQ(s[i].opcode, 0x802A);  // SetChrInfoFlag
    EXPECT_EQ(ScriptArgInt(s[i].args[1]), 0x100044);
  }
  EXPECT_STREQ(s[1].args[0].text, "npc_demo");
  EXPECT_STREQ(s[2].args[0].text, "mons_demo");
  EXPECT_EQ(s[3].opcode, 0x802C);  // SetFlag
  EXPECT_EQ(ScriptArgInt(s[3].args[0]), 3130);
  EXPECT_EQ(ScriptArgInt(s[3].args[1]), 0);
  EXPECT_EQ(s[4].opcode, 0x81CB);  // AutoBGM: the map's own music
  // A portrait left from the map before goes first.
  EXPECT_EQ(s[5].opcode, 0x8047);  // Portrait_Close
  EXPECT_EQ(s[6].opcode, 0x8045);  // Portrait_Unload
  // The greeting only while flag 3100 (kept over area changes) is clear.
  EXPECT_EQ(s[7].opcode, 0x8080);  // if
  EXPECT_EQ(s[8].opcode, 0x8028);  // SetStopFlag
  EXPECT_EQ(ScriptArgInt(s[8].args[0]), 0x401);
  // Comic panel 1 opening over 10 frames, and the villager's portrait inside it: loaded, shown
  // at (120, 300) with its whole 256 x 256 picture, slid in from the left (kind 8, direction 6)
  // over 10 frames.
  EXPECT_EQ(s[9].opcode, 0x80DB);  // CreateKoma
  EXPECT_EQ(ScriptArgInt(s[9].args[0]), 1);
  EXPECT_EQ(ScriptArgInt(s[9].args[9]), 10);
  EXPECT_EQ(s[10].opcode, 0x8044);  // Portrait_Load
  EXPECT_EQ(ScriptArgInt(s[10].args[0]), 0);
  EXPECT_STREQ(s[10].args[1].text, "visual/portrait/villager.itp");
  EXPECT_EQ(s[11].opcode, 0x8046);  // Portrait_Create
  EXPECT_FLOAT_EQ(ScriptArgFloat(s[11].args[1]), 120.0f);
  EXPECT_FLOAT_EQ(ScriptArgFloat(s[11].args[6]), 256.0f);
  EXPECT_EQ(ScriptArgInt(s[11].args[8]), 0xFFFFFF);
  EXPECT_EQ(s[12].opcode, 0x80DD);  // Portrait_SetKoma
  EXPECT_EQ(ScriptArgInt(s[12].args[1]), 1);
  EXPECT_EQ(s[13].opcode, 0x8048);  // Portrait_Anime
  EXPECT_EQ(ScriptArgInt(s[13].args[1]), 8);
  EXPECT_EQ(ScriptArgInt(s[13].args[6]), 10);
  EXPECT_EQ(s[14].opcode, 0x8040);  // TalkMes
  EXPECT_STREQ(s[14].args[0].text, "npc_demo");
  EXPECT_GT(std::strlen(s[14].args[1].text), 0u);
  EXPECT_GT(std::strlen(s[14].args[2].text), 0u);
  EXPECT_STREQ(s[14].args[3].text, "");
  EXPECT_EQ(s[14].args[4].value.i, 0);  // four arguments, no more
  EXPECT_STREQ(s[14].args[4].text, "");
  EXPECT_EQ(s[15].opcode, 0x8042);  // WaitPrompt
  // Read: the portrait fades out (kind 10) and the panel closes, both over 20 frames.
  EXPECT_EQ(s[16].opcode, 0x8048);
  EXPECT_EQ(ScriptArgInt(s[16].args[1]), 10);
  EXPECT_FLOAT_EQ(ScriptArgFloat(s[16].args[2]), 0.0f);
  EXPECT_EQ(s[17].opcode, 0x80DC);  // CloseKoma
  EXPECT_EQ(ScriptArgInt(s[17].args[1]), 20);
  // The greeting is remembered for the rest of the game.
  EXPECT_EQ(s[18].opcode, 0x802C);  // SetFlag
  EXPECT_EQ(ScriptArgInt(s[18].args[0]), 3100);
  EXPECT_EQ(ScriptArgInt(s[18].args[1]), 1);
  EXPECT_FALSE(s[18].args[1].value.isFloat);
  // The guide arrow on the field's monster.
  EXPECT_EQ(s[19].opcode, 0x81B8);  // SetArrowTarget
  EXPECT_STREQ(s[19].args[0].text, "mons_demo");
  // The double jump's flag.
  EXPECT_EQ(s[20].opcode, 0x802C);  // SetFlag
  EXPECT_EQ(ScriptArgInt(s[20].args[0]), 539);
  EXPECT_EQ(ScriptArgInt(s[20].args[1]), 1);
  // The warp key's flag: the map menu opens without a warp item.
  EXPECT_EQ(s[21].opcode, 0x802C);  // SetFlag
  EXPECT_EQ(ScriptArgInt(s[21].args[0]), 716);
  EXPECT_EQ(ScriptArgInt(s[21].args[1]), 1);
  // The fountain square's warp point is open from the start.
  EXPECT_EQ(s[22].opcode, 0x8097);  // SetCheckPoint
  EXPECT_EQ(ScriptArgInt(s[22].args[0]), 0);
  EXPECT_EQ(s[23].opcode, 0x8029);  // ResetStopFlag
  // The field, and the game start's bits 0x02 (move motions), 0x10 (the HUD), 0x8000 (the fades
  // near the camera) and 0x40000 (characters' own scripts).
  EXPECT_EQ(ScriptArgInt(s[23].args[0]), 0x48413);
}

}  // namespace
