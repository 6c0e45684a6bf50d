#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "model/node.h"
#include "motion/motion_install.h"
#include "script/script_area.h"
#include "support/capture.h"
#include "support/fake_script_machine.h"
#include "support/motion_player.h"
#include "support/status_world.h"
#include "support/temp_dir.h"

namespace motion_script_calls_test {
namespace {

using S = FakeStatement;

constexpr uint32_t kCallScript = 0xC09B;
constexpr uint32_t kWaitScript = 0xC09C;
constexpr uint32_t kSoundScript = 0xC0B5;
constexpr uint32_t kWaitSoundScript = 0xC0B6;
constexpr uint32_t kWaitSoundScriptAll = 0xC0B7;
constexpr uint32_t kStopSoundScript = 0xC0B8;
constexpr uint32_t kStopSoundScriptAll = 0xC0B9;

struct Arg {
  ScriptValue v;
  const char* text;
};
Arg F(float f) { return Arg{ScriptValue{f, 0, 1}, ""}; }
Arg I(int32_t i) { return Arg{ScriptValue{0.0f, i, 0}, ""}; }
Arg T(const char* t) { return Arg{ScriptValue{}, t}; }

// The fake machine stays installed until the characters that hold its scripts are gone. Every
// thread start records the value list it was given, read up to its null entry.
struct Machine {
  FakeScriptMachine fake;
  Machine() {
    fake.Install();
    Lists().clear();
    FakeStart() = GetScriptArea().machine.startThread;
    GetScriptArea().machine.startThread = [](ScriptThreadMgr* threads, const char* text, uint32_t id, int32_t flags,
                                             const void* arguments, ScriptTarget* target,
                                             const ScriptRunState* parent) {
      std::vector<ScriptValue> values;
      const auto* list = static_cast<const ScriptValue* const*>(arguments);
      for (int32_t k = 0; list && k < 16 && list[k]; ++k) values.push_back(*list[k]);
      Lists().push_back(values);
      return FakeStart()(threads, text, id, flags, arguments, target, parent);
    };
  }
  ~Machine() { fake.Uninstall(); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  static std::vector<std::vector<ScriptValue>>& Lists() {
    static std::vector<std::vector<ScriptValue>> lists;  // test-only: the lists of the starts
    return lists;
  }
  static decltype(ScriptMachine::startThread)& FakeStart() {
    static decltype(ScriptMachine::startThread) start = nullptr;  // test-only: the fake's own start
    return start;
  }
};

struct Calls {
  Machine machine;
  statusworld::World world;
  statusworld::TestChr* c = nullptr;

  Calls() {
    MotionInstall();
    c = world.Add(2, 100.0f, 100.0f);
    machine.fake.Add("npc", "talk", {{S::kWait}});
    machine.fake.Add("npc", "other", {{S::kWait}});
    machine.fake.Add("npc", "bg", {{S::kWait}});
  }
  FakeScriptMachine& Fake() { return machine.fake; }

  int32_t Run(uint32_t op, const std::vector<Arg>& args, int32_t slotIndex = 0) {
    ScriptArg a[kScriptArgSlots]{};
    int32_t i = 0;
    for (const Arg& x : args) {
      a[i].value = x.v;
      std::snprintf(a[i].text, sizeof a[i].text, "%s", x.text);
      ++i;
    }
    const uint8_t* next = nullptr;
    MotionCommandContext ctx{a, c->m_anim, 2, slotIndex, 1 - slotIndex, 0, 0, 1.0f, 1.0f, 0, &next};
    return GetCharaArea().motion.handlers[op - 0xC000](c, ctx);
  }
  // The count argument, then thirteen values 10, 11, ... in slots 3 to 15.
  int32_t RunCounted(uint32_t op, int32_t keyOrFilter, Arg count) {
    std::vector<Arg> args{I(keyOrFilter), T("npc:talk"), count};
    for (int32_t k = 0; k < 13; ++k) args.push_back(F(10.0f + static_cast<float>(k)));
    return Run(op, args);
  }
};

}  // namespace

// A new call ends the running one first: its file and function context go back and the threads
// it started stop before the new file loads; the new call starts with a fresh run.
TEST(MotionScriptCalls, CallScriptEndsTheRunningCallAndItsThreadsFirst) {
  Calls t;
  CharScriptSlot& own = t.c->m_scriptB;
  EXPECT_EQ(t.Run(kCallScript, {I(-1), T("npc:talk"), I(0)}), kMotionGoOn);
  ASSERT_GE(own.scriptId, 0);
  ASSERT_GE(StartScriptThread(&own.threads, "npc:bg", 5, 0, nullptr, t.c, nullptr), 0);
  EXPECT_EQ(t.Run(kWaitScript, {}), kMotionWait);
  own.run.timer = 30.0f;  // the old call was waiting in a statement
  own.run.opcode = 0x8001;
  own.run.taskSet = &own.tasks;

  t.Fake().log.clear();
  EXPECT_EQ(t.Run(kCallScript, {I(-1), T("npc:other"), I(0)}), kMotionGoOn);
  EXPECT_EQ(t.Fake().log, (std::vector<std::string>{"release 0", "stop thread 5", "load npc"}));
  EXPECT_EQ(t.Fake().loaded, 1);
  EXPECT_EQ(t.Fake().liveFunctions, 1);
  EXPECT_FALSE(AnyScriptThreadRunning(&own.threads));
  ASSERT_NE(own.funcContext, nullptr);
  EXPECT_EQ(own.statement, own.funcContext->code);
  EXPECT_EQ(own.run.timer, 0.0f);
  EXPECT_EQ(own.run.opcode, 0);
  EXPECT_EQ(own.run.taskSet, &own.tasks);
  EXPECT_EQ(t.Run(kWaitScript, {}), kMotionWait);
}

// A text without ':', a missing file or a missing function ends the running call and starts
// nothing: WaitScript right after it does not wait.
TEST(MotionScriptCalls, NothingStartedLeavesNothingToWaitFor) {
  Calls t;
  for (const char* text : {"npc", "", "npc:nothing", "gone:talk"}) {
    t.Run(kCallScript, {I(-1), T("npc:talk"), I(0)});
    ASSERT_GE(t.c->m_scriptB.scriptId, 0) << text;
    t.Run(kCallScript, {I(-1), T(text), I(0)});
    EXPECT_EQ(t.c->m_scriptB.scriptId, -1) << text;
    EXPECT_EQ(t.Fake().loaded, 0) << text;
    EXPECT_EQ(t.Fake().liveFunctions, 0) << text;
    EXPECT_EQ(t.Run(kWaitScript, {}), kMotionGoOn) << text;
  }
}

// During a layered motion only -1 or the running slot's index lets CallScript act.
TEST(MotionScriptCalls, CallScriptSlotFilterDuringALayeredMotion) {
  Calls t;
  CNode layer;
  layer.Init();
  t.c->m_anim[1].subMotionNode = &layer;
  t.Run(kCallScript, {I(1), T("npc:talk"), I(0)}, 0);
  EXPECT_EQ(t.c->m_scriptB.scriptId, -1);
  t.Run(kCallScript, {I(1), T("npc:talk"), I(0)}, 1);
  EXPECT_GE(t.c->m_scriptB.scriptId, 0);
  t.c->m_anim[1].subMotionNode = nullptr;
  t.Run(kCallScript, {I(7), T("npc:other"), I(0)}, 0);  // no layered motion: the filter is ignored
  EXPECT_EQ(t.Fake().Count("load npc"), 2);
  EXPECT_EQ(t.Fake().loaded, 1);
}

// The count may come from an expression: it is rounded, and held to 0 ... 8 before any slot is
// read, so a count of 12 (or 100, past the sixteen slots) passes the first eight values.
TEST(MotionScriptCalls, TheCountIsHeldToEightValues) {
  const struct {
    Arg count;
    size_t passed;
  } cases[] = {{I(2), 2}, {I(12), 8}, {F(12.4f), 8}, {I(100), 8}, {I(-3), 0}, {F(2.5f), 3}};
  for (uint32_t op : {kCallScript, kSoundScript}) {
    Calls t;
    int32_t key = 1;
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << op << std::dec << " count " << c.passed);
      Machine::Lists().clear();
      EXPECT_EQ(t.RunCounted(op, op == kCallScript ? -1 : key++, c.count), kMotionGoOn);
      std::vector<ScriptValue> got;
      if (op == kCallScript) {
        // The slot's values, and the same values as the function's work values.
        for (int32_t k = 0; k < kCharScriptArgs; ++k) {
          EXPECT_EQ(t.c->m_scriptB.run.work[k].f, t.c->m_scriptB.args[k].f);
          EXPECT_EQ(t.c->m_scriptB.run.work[k].isFloat, t.c->m_scriptB.args[k].isFloat);
          if (t.c->m_scriptB.args[k].isFloat) got.push_back(t.c->m_scriptB.args[k]);
        }
      } else {
        ASSERT_EQ(Machine::Lists().size(), 1u);
        got = Machine::Lists()[0];
      }
      ASSERT_EQ(got.size(), c.passed);
      for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].f, 10.0f + static_cast<float>(k));
    }
  }
}

// A held character (script hold byte, event state, or the game's script hold) starts no keyed
// thread; once free, it does.
TEST(MotionScriptCalls, SoundScriptOnAHeldCharacterStartsNothing) {
  Calls t;
  const auto holds = {
      +[](Calls& s, bool on) { s.c->m_scriptHold = on ? 1 : 0; },
      +[](Calls& s, bool on) {
        s.c->m_wanderMode = on ? 6 : 0;
        s.c->m_aiState = 0;
      },
      +[](Calls& s, bool on) {
        if (on) s.world.context->sceneState |= 0x40000u;
        else s.world.context->sceneState &= ~0x40000u;
      },
  };
  for (auto hold : holds) {
    hold(t, true);
    EXPECT_EQ(t.Run(kSoundScript, {I(3), T("npc:bg"), I(0)}), kMotionGoOn);
    EXPECT_EQ(t.Fake().Count("start thread"), 0);
    EXPECT_EQ(t.Run(kWaitSoundScriptAll, {}), kMotionGoOn);
    hold(t, false);
  }
  t.Run(kSoundScript, {I(3), T("npc:bg"), I(0)});
  EXPECT_EQ(t.Fake().Count("start thread 3"), 1);
  EXPECT_EQ(t.Run(kWaitSoundScript, {I(3)}), kMotionWait);
}

// The waits finish at once on an unused key and an idle set; the stops end the threads of one
// key or all of them, and the waits on them then finish.
TEST(MotionScriptCalls, KeyedThreadsWaitAndStop) {
  Calls t;
  EXPECT_EQ(t.Run(kWaitSoundScript, {I(77)}), kMotionGoOn);
  EXPECT_EQ(t.Run(kWaitSoundScriptAll, {}), kMotionGoOn);

  t.Run(kSoundScript, {I(1), T("npc:bg"), I(0)});
  t.Run(kSoundScript, {F(2.4f), T("npc:bg"), I(0)});  // the key rounds to 2
  EXPECT_EQ(t.Run(kWaitSoundScript, {I(1)}), kMotionWait);
  EXPECT_EQ(t.Run(kWaitSoundScript, {I(2)}), kMotionWait);
  EXPECT_EQ(t.Run(kWaitSoundScript, {I(77)}), kMotionGoOn);
  EXPECT_EQ(t.Run(kWaitSoundScriptAll, {}), kMotionWait);

  EXPECT_EQ(t.Run(kStopSoundScript, {I(1)}), kMotionGoOn);
  EXPECT_EQ(t.Fake().Count("stop thread"), 1);
  EXPECT_EQ(t.Run(kWaitSoundScript, {I(1)}), kMotionGoOn);
  EXPECT_EQ(t.Run(kWaitSoundScript, {I(2)}), kMotionWait);

  EXPECT_EQ(t.Run(kStopSoundScriptAll, {}), kMotionGoOn);
  EXPECT_EQ(t.Fake().Count("stop thread 2"), 1);
  EXPECT_EQ(t.Run(kWaitSoundScriptAll, {}), kMotionGoOn);
}

// In a running motion: CallScript hands its compiled values over, WaitScript holds the motion
// until the character's own script returns, and the motion then goes on.
TEST(MotionScriptCalls, AMotionWaitsForItsCallToReturn) {
  Machine machine;
  machine.fake.Add("npc", "talk", {{S::kNext}, {S::kReturn}});
  TempDir dir("motcall");
  MotionPlayer p(VELMARCH_DEMO_SOURCE);
  const std::string text =
      "[MOTIONSET]\r\nNAME \"hero\"\r\nSET (walk, 0, 10)\r\n"
      "ANIMATION a 1 { CallScript(-1, npc:talk, 1.5, 7); WaitScript(); Next(done); }\r\n"
      "ANIMATION done 1 { Wait(100); }\r\n[MOTIONSET_END]\r\n";
  int32_t row = -1;
  CaptureStdout([&] { row = p.Load(dir.Write("hero.mtd", text), "hero"); });
  ASSERT_GE(row, 0);
  CCharMgr* c = p.Character();
  ASSERT_TRUE(c->SetMainMotionByName("a", 0, 1));

  p.Step(1.0f);
  p.Step(1.0f);
  EXPECT_EQ(c->m_anim[0].currentMotion, p.Motion("a"));
  ASSERT_GE(c->m_scriptB.scriptId, 0);
  const ScriptValue* work = c->m_scriptB.run.work;
  EXPECT_EQ(work[0].isFloat, 1);
  EXPECT_EQ(work[0].f, 1.5f);
  EXPECT_EQ(work[1].f, 7.0f);
  EXPECT_EQ(work[2].isFloat, 0);

  c->RunCharScripts(1.0f);
  EXPECT_EQ(c->m_scriptB.scriptId, -1);
  p.Step(1.0f);
  EXPECT_EQ(c->m_anim[0].currentMotion, p.Motion("done"));
}

}  // namespace motion_script_calls_test
