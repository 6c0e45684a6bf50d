#include <gtest/gtest.h>

#include <string>

#include "chara/char_mgr.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/fake_script_machine.h"

namespace {

using S = FakeStatement;

struct ScriptScene {
  CharaWorld world;
  FakeScriptMachine machine;
  CCharMgr* c = nullptr;
  ScriptScene() {
    machine.Install();
    c = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
    SetCharName(c, "npc", nullptr, 2);
  }
  ~ScriptScene() {
    ReleaseAllArrangeObjects();
    machine.Uninstall();
  }
  // Loads file:label into a slot as the script commands would.
  void Load(CharScriptSlot* slot, const char* file, const char* label) {
    slot->scriptId = LoadScript(file);
    slot->funcContext = GetScriptFunction(slot->scriptId, FindScriptFunction(slot->scriptId, label));
    slot->contextIndex = 0;
    slot->statement = slot->funcContext->code;
  }
};

}  // namespace

// A statement that jumps to itself: the guard ends the frame with one line, every frame, and
// the slot keeps its script.
TEST(CharScript, SelfJumpEndsTheFrameWithOneLine) {
  ScriptScene s;
  s.machine.Add("npc", "loop", {{S::kJump, 0}});
  s.Load(&s.c->m_scriptA, "npc", "loop");
  for (int frame = 0; frame < 2; ++frame) {
    const std::string out = CaptureStdout([&] { EXPECT_FALSE(s.c->RunCharScripts(1.0f)); });
    EXPECT_EQ(out, "!Err! NPC Script Mugen Loop!?\n\n") << frame;
  }
  EXPECT_GE(s.c->m_scriptA.scriptId, 0);
  EXPECT_NE(s.c->m_scriptA.statement, nullptr);
}

// While the hold byte is set nothing runs: slots, their threads, their tasks and the run set.
TEST(CharScript, HoldStopsEverything) {
  ScriptScene s;
  s.machine.Add("npc", "walk", {{S::kNext}, {S::kWait}});
  s.machine.Add("npc", "bg", {{S::kNext}, {S::kNext}, {S::kReturn}});
  s.Load(&s.c->m_scriptA, "npc", "walk");
  StartScriptThread(&s.c->m_scriptA.threads, "npc:bg", 5, 0, nullptr, s.c, nullptr);
  ScriptRunSetStart(&s.c->m_scriptRunSet, 9, "npc:bg", s.c, nullptr);
  s.c->m_scriptHold = 1;
  EXPECT_TRUE(s.c->RunCharScripts(1.0f));
  EXPECT_EQ(s.machine.textExecs, 0);
  EXPECT_EQ(s.machine.taskSteps, 0);
  EXPECT_EQ(s.c->m_scriptA.threads.threads[0].ran, 0);
  EXPECT_EQ(s.c->m_scriptRunSet.threads.threads[0].ran, 0);
  EXPECT_EQ(s.c->m_prevScriptHold, 1);

  s.c->m_scriptHold = 0;
  EXPECT_FALSE(s.c->RunCharScripts(1.0f));
  EXPECT_EQ(s.machine.textExecs, 2);  // runs on to the wait
  EXPECT_GT(s.machine.taskSteps, 0);
}

// A function that returns is released in the same frame and its threads stop; the compiled
// form runs through the compiled interpreter.
TEST(CharScript, AReturningFunctionIsReleasedAtOnce) {
  ScriptScene s;
  s.machine.Add("obj", "once", {{S::kNext}, {S::kReturn}});
  s.machine.Add("obj", "bg", {{S::kWait}});
  s.machine.compiled.insert("obj");
  s.Load(&s.c->m_scriptB, "obj", "once");
  StartScriptThread(&s.c->m_scriptB.threads, "obj:bg", 3, 0, nullptr, s.c, nullptr);
  s.c->RunCharScripts(1.0f);
  EXPECT_EQ(s.machine.binaryExecs, 2);
  EXPECT_EQ(s.c->m_scriptB.scriptId, -1);
  EXPECT_EQ(s.c->m_scriptB.funcContext, nullptr);
  EXPECT_EQ(s.machine.Count("stop thread 3"), 1);
  EXPECT_EQ(s.machine.loaded, 0);
  EXPECT_EQ(s.machine.liveFunctions, 0);
}

// A statement that lets go of its own slot (an event start releases the scripts objects have
// called, the caller's among them) ends the slot's pass: nothing runs on with the released
// function.
TEST(CharScript, AStatementThatReleasesItsOwnSlotEndsThePass) {
  ScriptScene s;
  s.machine.Add("obj", "call", {{S::kNext}, {S::kNext}, {S::kReturn}});
  s.Load(&s.c->m_scriptB, "obj", "call");
  static CCharMgr* owner = nullptr;  // test-only: the character whose statement runs
  static int32_t execs = 0;
  owner = s.c;
  execs = 0;
  GetScriptArea().machine.execText = [](const void* statement, ScriptFuncContext*, ScriptRunState* run, float,
                                        ScriptTarget*, int32_t) -> const void* {
    execs += 1;
    owner->ReleaseScriptCall(&owner->m_scriptB);
    run->cont = 1;
    return execs < 3 ? static_cast<const FakeStatement*>(statement) + 1 : nullptr;
  };
  s.c->RunCharScripts(1.0f);
  EXPECT_EQ(execs, 1);
  EXPECT_EQ(s.c->m_scriptB.scriptId, -1);
  EXPECT_EQ(s.c->m_scriptB.statement, nullptr);
  EXPECT_EQ(s.machine.liveFunctions, 0);
  // The next frame leaves the empty slot alone.
  s.c->RunCharScripts(1.0f);
  EXPECT_EQ(execs, 1);
}
