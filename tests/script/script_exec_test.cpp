#include <functional>

#include "libmisc/le_bytes.h"
#include "script/script_exec.h"
#include "script/script_machine.h"
#include "script_fixture.h"
#include "support/capture.h"

namespace {

using script_asm::Code;

// Every command records its call; by default it finishes at once, lets the next statement
// follow and goes on at the position it was given.
struct Recorder {
  struct Call {
    int32_t opcode;
    const uint8_t* nextPc;
    std::vector<ScriptArg> args;
    float timer;
    uint8_t scratch;  // first scratch byte as the command found it
    bool scratchClear;  // every scratch byte zero as the command found it
    std::vector<std::string> texts;  // a TalkPopup's list
    int32_t listCount;
  };
  std::vector<Call> calls;
  float finishAt = 0.0f;  // finished once the timer reaches it
  std::function<const uint8_t*(const uint8_t* nextPc, const ScriptArg* args)> jump;

  static Recorder*& Current() {
    static Recorder* current = nullptr;
    return current;
  }
  static const uint8_t* Handle(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
    Recorder* self = Current();
    bool clear = true;
    for (uint8_t b : run->scratch) clear = clear && b == 0;
    Call call{run->opcode, nextPc, std::vector<ScriptArg>(args, args + kScriptArgCount), run->timer, run->scratch[100],
              clear, {}, 0};
    if (run->opcode == kScriptOpTalkPopup) {
      ScriptTextList list;
      std::memcpy(&list, run->scratch, sizeof list);
      call.listCount = list.count;
      for (int32_t k = 0; k < list.count; ++k) call.texts.push_back(list.texts + list.offsets[k]);
    }
    self->calls.push_back(std::move(call));
    std::memset(run->scratch, 0x5A, sizeof run->scratch);
    run->cont = 1;
    if (run->timer < self->finishAt) return nullptr;
    *done = 1;
    return self->jump ? self->jump(nextPc, args) : nextPc;
  }
};

class ScriptExecTest : public ScriptMachineTest {
 protected:
  Recorder rec;
  ScriptRunState run{};
  ScriptFuncContext* fc = nullptr;
  int32_t id = -1;

  void SetUp() override {
    ScriptMachineTest::SetUp();
    Recorder::Current() = &rec;
    for (int32_t i = 0; i < kScriptCommandCount; ++i)
      if (i != kScriptSlotWhile) GetScriptArea().handlers[i] = Recorder::Handle;
    run.opcode = -1;
  }
  void TearDown() override {
    if (fc) FreeScriptFunction(fc);
    if (id > 0) ReleaseScript(id);
    Recorder::Current() = nullptr;
    ScriptMachineTest::TearDown();
  }
  // Loads the code as the one function of a file and returns its first statement.
  const uint8_t* Load(const Code& code, std::optional<uint32_t> length = std::nullopt) {
    script_asm::File file;
    script_asm::Function& f = file.Add("main");
    f.code = code;
    f.length = length;
    file.Write(root, "x");
    id = LoadScript("x");
    fc = GetScriptFunction(id, 0);
    EXPECT_NE(fc, nullptr);
    return fc ? fc->code : nullptr;
  }
  const uint8_t* Exec(const uint8_t* pc, int32_t hold = 0, float step = 1.0f) {
    return ExecBinaryStatement(pc, fc, &run, nullptr, step, nullptr, hold);
  }
};

TEST_F(ScriptExecTest, EndOfFunctionClosesTheInnermostOpenBlock) {
  const uint8_t* pc = Load(Code().Op(0x8000).Op(0x8008).Op(0x8007));
  EXPECT_EQ(Exec(pc), nullptr);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].nextPc, nullptr);
  EXPECT_EQ(run.opcode, -1);

  fc->depth = 2;
  fc->exits[0] = pc + 2;
  fc->exits[1] = pc + 4;
  EXPECT_EQ(Exec(pc), pc + 4);
  EXPECT_EQ(fc->depth, 1);
  EXPECT_EQ(Exec(pc), pc + 2);
  EXPECT_EQ(fc->depth, 0);
}

// An unfinished statement keeps its position and its scratch and adds the step to its timer;
// the next statement, even with the same opcode, starts from zero.
TEST_F(ScriptExecTest, AnUnfinishedStatementWaitsWithItsTimer) {
  const uint8_t* pc = Load(Code().Op(0x8008).Int(3).Op(0x8008).Int(3).Op(0x8000));
  rec.finishAt = 1.0f;
  EXPECT_EQ(Exec(pc, 0, 0.5f), pc);
  EXPECT_EQ(Exec(pc, 0, 0.5f), pc);
  const uint8_t* second = Exec(pc, 0, 0.5f);
  EXPECT_EQ(second, pc + 8);
  EXPECT_EQ(run.opcode, -1);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_FLOAT_EQ(rec.calls[1].timer, 0.5f);
  EXPECT_FLOAT_EQ(rec.calls[2].timer, 1.0f);
  EXPECT_EQ(rec.calls[0].scratch, 0);
  EXPECT_EQ(rec.calls[1].scratch, 0x5A);  // kept while the statement waits
  EXPECT_TRUE(rec.calls[0].scratchClear);
  EXPECT_FALSE(rec.calls[1].scratchClear);
  EXPECT_EQ(Exec(second, 0, 0.5f), second);
  EXPECT_FLOAT_EQ(rec.calls[3].timer, 0.0f);
  EXPECT_EQ(rec.calls[3].scratch, 0);
  EXPECT_TRUE(rec.calls[3].scratchClear);  // all of it, not only the byte above
}

// Under the hold flag exactly the listed commands run; any other statement keeps its place,
// its timer and a cleared continue flag.
TEST_F(ScriptExecTest, OnlyTheHoldSetRunsUnderTheHoldFlag) {
  static const char* const kHeld[] = {
      "LoadTex", "ChangeAnimation", "Wait", "WaitMenu", "SetChrPos", "Move", "MoveTo", "MoveToChr", "MoveEx",
      "MoveToEx", "MoveToEx2", "MoveToChrEx", "Turn", "Turn2", "TurnTo", "TurnToVec", "TurnToChr", "Jump", "Dash",
      "ForceDash", "MoveZ", "MoveRotate", "MoveCameraAt", "RotateCamera", "ChangeCameraZoom", "ChangeCameraPers",
      "ChangeCameraElevation", "ChangeCameraDistance", "MoveCamera", "SaveCamera", "RestoreCamera", "SetStopFlag",
      "SetChrInfoFlag", "ResetChrInfoFlag", "ExecuteCmd", "ExecuteFunc", "WaitThread", "WaitThread2",
      "SetCameraZPlane", "FreeMove", "WaitAnimation", "MoveToEx3", "RollCamera", "WaitAniProcess", "SetFogBack",
      "SetDoF", "SetDoFFocus", "SetGlare", "SetFogLightFade", "SetMapLightColor", "SetMapLightVec",
      "SetMapShadowColor", "SetMapChrColor", "KeyAnimeCamera", "KeyAnimeChara", "WaitAnimation2", "CallFunc",
      "SetSkipScript", "PitchChr", "RollChr", "SetChrInfoFlagStr", "WaitVoice", "SceneBlendCreate",
      "SceneBlendRelease", "SceneBlendPlay", "SceneBlendPause", "SceneBlendResume", "SceneBlendAttachChr",
      "SceneBlendAttachCamera", "SceneBlendDetachChr", "SceneBlendDetachCamera", "SceneBlendSetFrame",
      "SceneBlendWait", "SceneBlendAttachMot", "SceneBlendDetachMot", "SaveStopFlag", "RestoreStopFlag",
      "FreeCursor", "CancelFreeCursor", "TrapAction", "PostEvent", "GetNearChr", "GetNearWatchChr",
      "RunawayFromChr", "MoveToChrRoot", "MoveToRoot", "MoveToKey", "SetBossHPGauge", "ChangeChrScript",
      "GetNearMapKey", "CalcMapKeyDistance", "InstObjShowState", "InstObjSetPos", "InstObjSetRot", "InstObjSetScl",
      "IsCanWatchChr", "SetArrowTarget", "CountMonsBattleMode", "EnterMonsBattleMode", "WaitShopEnterMenuSelect",
      "WaitShopEnterMenuClose", "GetPowerUpItem", "WaitShopClose", "TalkAutoMes", "AutoBGM",
      "SetAutoChrTempNoRelease", "AddInfoText", "ShowPlaceName", "MoveForward", "WaitCamera", "WaitCameraEx",
      "StopCamera", "StopCameraEx", "TurnAsync", "Turn2Async", "TurnToAsync", "TurnToVecAsync", "TurnToChrAsync",
      "WaitTurn", "MoveToAsync", "MoveToExAsync", "MoveForwardAsync", "MoveZAsync", "WaitMove", "StopMove",
      "StopMoveTurnAll", "PlayerCamera", "SetNpcCamera", "SetNpcCamera2", "ResetNpcCamera", "PauseThread",
      "PauseThread2", "ResumeThread", "ResumeThread2", "HookShotTargetState", "NoAutoChangeBGM", "SetThreadWork",
      "SoundScript", "WaitSoundScript", "WaitSoundScriptAll", "StopSoundScript", "StopSoundScriptAll", "SetMapEnv",
      "ChrMonochrome", "CreateInstObj", "DeleteInstObj", "PlaySEContinueEX", "SceneBlendWaitFrame",
      "EnableCheckPointEfx", "CheckCheckPoint", "ChangeChrEventScript", "ChangeChrDeadScript", "MoveForwardEx",
      "MoveForwardExAsync", "SetNpcArgTempHideState", "CheckChrIt3Name", "DebugPrintFlag", "Effect2D",
      "UseInsight", "CheckSaveData", "ClearGuestMember", "AddGuestMember", "InstObjEnableInKessmoor",
      "MapEnableInKessmoor", "AddKillCountMonster", "InstObjExistStateByChr", "SetSubmapLevel",
      "ResetSubmapLevel", "ResetSubmapLevelAll"};
  auto opcodeOf = [](const char* name) {
    for (int32_t i = 0; i < kScriptCommandCount; ++i) {
      const char* n = ScriptCommandNameOf(i).name;
      if (n && std::strcmp(n, name) == 0) return kScriptOpBase + i;
    }
    return -1;
  };
  Code code;
  for (const char* name : kHeld) {
    ASSERT_GT(opcodeOf(name), 0) << name;
    code.Op(static_cast<uint16_t>(opcodeOf(name)));
  }
  code.Op(0x8007).Op(0x8000);  // Message, then the end
  const uint8_t* pc = Load(code);
  for (size_t k = 0; k < std::size(kHeld); ++k) {
    const char* name = kHeld[k];
    const uint8_t* next = Exec(pc, 1);
    ASSERT_EQ(rec.calls.size(), k + 1) << name << " did not run";
    EXPECT_EQ(rec.calls.back().opcode, opcodeOf(name));
    EXPECT_FALSE(IsHeldCommand(opcodeOf(name))) << name;
    pc = next;
  }
  run.timer = 0.0f;
  EXPECT_EQ(Exec(pc, 1), pc);
  EXPECT_EQ(Exec(pc, 1), pc);
  EXPECT_EQ(rec.calls.size(), std::size(kHeld));
  EXPECT_EQ(run.cont, 0);
  EXPECT_FLOAT_EQ(run.timer, 0.0f);
  // Exactly these: no other opcode is free of the hold.
  int32_t free = 0;
  for (int32_t op = 0x8000; op < 0x8000 + kScriptCommandCount; ++op) free += !IsHeldCommand(op);
  EXPECT_EQ(free, static_cast<int32_t>(std::size(kHeld)));
  // Once the flag is off the held statement runs.
  Exec(pc, 0);
  EXPECT_EQ(rec.calls.back().opcode, 0x8007);
}

TEST_F(ScriptExecTest, ArgumentsFillTheirSlots) {
  const std::string longText(300, 'x');
  Code code;
  code.Op(0x8040).Int(-7).Float(2.5f).Text("abc").Expr(Expr("2+3")).Expr(Expr("1.5*3")).Text(longText).Int(9);
  code.Op(0x8041).Op(0x8000);
  const uint8_t* pc = Load(code);
  const uint8_t* next = Exec(pc);
  ASSERT_EQ(rec.calls.size(), 1u);
  const std::vector<ScriptArg>& a = rec.calls[0].args;
  struct Case {
    int slot;
    float f;
    int32_t i;
    int32_t isFloat;
    const char* text;
  } cases[] = {
      {0, 0.0f, -7, 0, ""}, {1, 2.5f, 0, 1, ""}, {2, 0.0f, 0, 0, "abc"}, {3, 0.0f, 5, 0, ""},
      {4, 4.5f, 0, 1, ""},  {6, 0.0f, 9, 0, ""}, {7, 0.0f, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_FLOAT_EQ(a[c.slot].value.f, c.f);
    EXPECT_EQ(a[c.slot].value.i, c.i);
    EXPECT_EQ(a[c.slot].value.isFloat, c.isFloat);
    EXPECT_STREQ(a[c.slot].text, c.text);
  }
  // A long text keeps its first 255 bytes and the reading goes on behind all of it.
  EXPECT_EQ(std::string(a[5].text), longText.substr(0, 255));
  EXPECT_EQ(ReadLeU16(next), 0x8041);
  // A statement without arguments finds every slot zero and empty, whatever the one before left.
  Exec(next);
  ASSERT_EQ(rec.calls.size(), 2u);
  for (const ScriptArg& arg : rec.calls[1].args) {
    EXPECT_EQ(arg.value.f, 0.0f);
    EXPECT_EQ(arg.value.i, 0);
    EXPECT_EQ(arg.value.isFloat, 0);
    EXPECT_STREQ(arg.text, "");
  }
}

// Only sixteen arguments are read: the seventeenth tag is where the statement ends, and as
// the next opcode it ends the function.
TEST_F(ScriptExecTest, SeventeenArgumentsReadSixteen) {
  Code code;
  code.Op(0x8041);
  for (int32_t k = 0; k < 17; ++k) code.Int(k + 1);
  code.Op(0x8000);
  const uint8_t* pc = Load(code);
  const uint8_t* next = Exec(pc);
  EXPECT_EQ(next, pc + 2 + 16 * 6);
  EXPECT_EQ(rec.calls[0].args[15].value.i, 16);
  EXPECT_EQ(Exec(next), nullptr);
  EXPECT_EQ(rec.calls.size(), 1u);
}

TEST_F(ScriptExecTest, TalkPopupHandsOverItsTextList) {
  Code code;
  code.Op(0x8126).Int(1).TextList(3, 7, {0, 2, 5}, "aXbcXd?").Op(0x8000);
  const uint8_t* pc = Load(code);
  const uint8_t* next = Exec(pc);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].texts, (std::vector<std::string>{"a", "bc", "d"}));
  EXPECT_EQ(rec.calls[0].nextPc, pc + 2 + 6 + 10 + 12 + 7);
  EXPECT_EQ(ReadLeU16(next), 0x8000);
}

// A list the file gets wrong is handed over empty with a line in the log; one that runs past
// the code ends the function.
TEST_F(ScriptExecTest, BrokenTextListsAreEmpty) {
  struct Case {
    const char* what;
    int32_t n, length;
    std::vector<int32_t> offsets;
    std::string area;
    bool ends;
  } cases[] = {
      {"negative count", -1, 4, {}, "abc?", true},
      {"offsets not ascending", 3, 7, {0, 5, 2}, "aXbcXd?", false},
      {"equal offsets", 2, 4, {0, 0}, "abc?", false},
      {"offset past the area", 2, 4, {0, 4}, "abc?", false},
      {"negative offset", 2, 4, {-1, 2}, "abc?", false},
      {"area past the code", 1, 400, {0}, "abc?", true},
      {"offsets past the code", 1000, 4, {0}, "abc?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec.calls.clear();
    if (fc) FreeScriptFunction(fc);
    if (id > 0) ReleaseScript(id);
    Code code;
    code.Op(0x8126).TextList(c.n, c.length, c.offsets, c.area).Op(0x8008);
    const uint8_t* pc = Load(code);
    const uint8_t* next = nullptr;
    const std::string log = CaptureStdout([&] { next = Exec(pc); });
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].listCount, 0);
    EXPECT_NE(log.find("TalkPopup"), std::string::npos);
    if (c.ends) EXPECT_EQ(next, nullptr);
    else EXPECT_EQ(ReadLeU16(next), 0x8008);
  }
}

// Statements and positions are read only inside the function's code.
TEST_F(ScriptExecTest, ReadsStopAtTheEndOfTheCode) {
  struct Case {
    const char* what;
    Code code;
    uint32_t cut;  // bytes taken off the function's length
    int32_t runs = 1;  // statements run; all but the last reach their command
  } cases[] = {
      {"opcode cut", Code().Op(0x8008).Op(0x8000), 1, 2},
      {"int cut", Code().Op(0x8008).Int(5), 2},
      {"text cut", Code().Op(0x8007).Text("hello"), 1},
      {"text length past the end", Code().Op(0x8007).U16(0x82DF).U32(1000).U32(0), 0},
      {"negative text length", Code().Op(0x8007).U16(0x82DF).U32(0xFFFFFFFF).U32(0), 0},
      {"expression past the end", Code().Op(0x8007).U16(0x82E0).U32(64).U16(29), 0},
      {"opcode below the table", Code().U16(0x7FFF), 0},
      {"opcode past the table", Code().U16(0x823A), 0},
      {"while has no compiled form", Code().Op(0x8084).Op(0x8000), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec.calls.clear();
    if (fc) FreeScriptFunction(fc);
    if (id > 0) ReleaseScript(id);
    // The cut bytes stay in the file behind the function, so a read past the end would find them.
    const uint8_t* pc = Load(c.code, static_cast<uint32_t>(c.code.Size()) - c.cut);
    const uint8_t* next = pc;
    for (int32_t k = 0; k < c.runs; ++k) next = Exec(next);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(run.cont, 0);
    EXPECT_EQ(rec.calls.size(), static_cast<size_t>(c.runs - 1));
  }
}

// Where a command sends execution: targets before the code's start or at its end end the
// function, or leave the innermost open block at its exit.
TEST_F(ScriptExecTest, JumpTargetsOutsideTheCodeEndTheFunction) {
  Code code;
  code.Op(0x8080).Int(0).JumpTo("else").Op(0x8008).Int(1).Label("else").Op(0x8082).JumpTo("end").Op(0x8007)
      .Label("end").Op(0x8000);
  const uint8_t* pc = Load(code);
  // The offsets count from the end of the jumping statement.
  rec.jump = [](const uint8_t* nextPc, const ScriptArg* args) { return nextPc + args[1].value.i; };
  const uint8_t* elsePc = Exec(pc);
  EXPECT_EQ(elsePc, pc + code.At("else"));
  rec.jump = [](const uint8_t* nextPc, const ScriptArg* args) { return nextPc + args[0].value.i; };
  EXPECT_EQ(Exec(elsePc), pc + code.At("end"));

  const uint8_t* end = pc + fc->codeLength;
  struct Case {
    const char* what;
    const uint8_t* target;
    bool inside;
  } cases[] = {{"one before the start", pc - 1, false}, {"far before", pc - 4096, false},
               {"the start", pc, true},                 {"the end", end, false},
               {"the last byte", end - 1, true},        {"past the end", end + 64, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec.jump = [&](const uint8_t*, const ScriptArg*) { return c.target; };
    fc->depth = 0;
    EXPECT_EQ(Exec(pc), c.inside ? c.target : nullptr);
    fc->depth = 1;
    fc->exits[0] = pc + code.At("end");
    EXPECT_EQ(Exec(pc), c.inside ? c.target : pc + code.At("end"));
    EXPECT_EQ(fc->depth, c.inside ? 1 : 0);
  }
  // A statement that starts outside the code runs nothing.
  rec.calls.clear();
  EXPECT_EQ(Exec(pc - 2), nullptr);
  EXPECT_EQ(Exec(end), nullptr);
  EXPECT_TRUE(rec.calls.empty());
}

// A switch table's offsets count from each argument's own tag.
TEST_F(ScriptExecTest, TableOffsetsCountFromTheirTags) {
  Code code;
  code.Op(0x8083).Int(2).Int(3).Op(0x8085).TableTo("d").TableTo("a").TableTo("b");
  code.Label("a").Op(0x8088).Expr(Expr("1")).Label("b").Op(0x8088).Expr(Expr("2")).Label("d").Op(0x8000);
  const uint8_t* pc = Load(code);
  const uint8_t* table = Exec(pc);
  ASSERT_EQ(ReadLeU16(table), 0x8085);
  const char* labels[] = {"d", "a", "b"};
  for (int k = 0; k < 3; ++k) {
    const uint8_t* tag = table + 2 + 6 * k;
    EXPECT_EQ(tag + ReadLeS32(tag + 2), pc + code.At(labels[k]));
  }
}

TEST_F(ScriptExecTest, TheElseChainStepsAfterEveryStatement) {
  const uint8_t* pc = Load(Code().Op(0x8008).Op(0x8000));
  struct Case {
    int32_t before, after;
  } cases[] = {{0, 0}, {1, 2}, {2, 0}, {5, 0}};
  for (const Case& c : cases) {
    fc->elseChain = c.before;
    Exec(pc);
    EXPECT_EQ(fc->elseChain, c.after) << c.before;
  }
}

// The machine behind the game's hooks: the compiled form runs statements, until installed
// nothing loads.
TEST_F(ScriptExecTest, TheHooksRunTheCompiledForm) {
  const uint8_t* pc = Load(Code().Op(0x8008).Int(1).Op(0x8000));
  ScriptRunState state{};
  EXPECT_EQ(ExecScriptStatement(id, pc, fc, &state, 1.0f, nullptr, 0), pc + 8);
  EXPECT_EQ(state.cont, 1);
  EXPECT_EQ(rec.calls.size(), 1u);
  ScriptMachineUninstall();
  EXPECT_EQ(LoadScript("x"), -1);
  EXPECT_EQ(ExecScriptStatement(id, pc, fc, &state, 1.0f, nullptr, 0), nullptr);
  ScriptFilesFree(Files(), fc);  // the pool is gone; the context is plain memory
  fc = nullptr;
  id = -1;
}

}  // namespace
