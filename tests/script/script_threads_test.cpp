#include <atomic>
#include <thread>
#include <vector>

#include "script/script_commands.h"
#include "script/script_machine.h"
#include "script/script_target.h"
#include "script/script_threads.h"
#include "script_fixture.h"
#include "support/capture.h"

namespace {

using script_asm::Code;

constexpr uint16_t kWait = 0x8008, kMessage = 0x8007, kEnd = 0x8000;

class ScriptThreadTest : public ScriptMachineTest {
 protected:
  ScriptThreadMgr mgr{};

  void SetUp() override {
    ScriptMachineTest::SetUp();
    InitScriptThreads(&mgr, 8);
  }
  void TearDown() override {
    FreeScriptThreads(&mgr);
    ScriptMachineTest::TearDown();
  }
  // Writes "t" with main and returns nothing; threads load it by name.
  void Write(const Code& main) {
    script_asm::File file;
    file.Add("main").code = main;
    file.Write(root, "t");
  }
  int32_t Start(uint32_t id, ScriptTarget* owner = nullptr, const char* text = "t:main") {
    return StartScriptThread(&mgr, text, id, kScriptThreadFunction, nullptr, owner, nullptr);
  }
  // One frame of the owner: every thread runs once, then the marks are cleared.
  void Frame(float step = 1.0f) {
    for (int32_t i = 0; i < mgr.count; ++i) RunScriptThread(&mgr, i, 0, step);
    for (int32_t i = 0; i < mgr.count; ++i) mgr.threads[i].ran = 0;
  }
  int32_t Refs() {
    const int32_t id = LoadScript("t");
    ScriptFuncContext* fc = GetScriptFunction(id, 0);
    const int32_t refs = fc ? fc->owner->refs.load() - 1 : -1;
    FreeScriptFunction(fc);
    ReleaseScript(id);
    return refs;
  }
};

Code WaitThenEnd(int32_t frames) {
  Code c;
  c.Op(kWait).Int(frames).Op(kEnd);
  return c;
}

TEST_F(ScriptThreadTest, TheNinthStartFailsAndLeavesNoReference) {
  Write(WaitThenEnd(5));
  for (int32_t i = 0; i < 8; ++i) ASSERT_EQ(Start(static_cast<uint32_t>(i + 1)), i);
  EXPECT_EQ(Start(9), -1);
  EXPECT_EQ(Refs(), 8);
  // The lowest free record is taken again.
  StopScriptThread(&mgr, 3);
  EXPECT_EQ(Start(30), 2);
  EXPECT_EQ(mgr.threads[2].id, 30u);
  StopAllScriptThreads(&mgr);
  EXPECT_EQ(ScriptFilesCount(Files()), 0);
}

TEST_F(ScriptThreadTest, FailedStartsLeaveTheRecordFreeAndNoFileLoaded) {
  Write(WaitThenEnd(5));
  const struct {
    const char* text;
    int32_t kind;
  } cases[] = {{"t-main", 0}, {"missing:main", 0}, {"t:absent", 0}, {"t:main", 7}, {"Message(1)", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(StartScriptThread(&mgr, c.text, 4, c.kind, nullptr, nullptr, nullptr), -1) << c.text;
    EXPECT_FALSE(AnyScriptThreadRunning(&mgr)) << c.text;
    EXPECT_EQ(ScriptFilesCount(Files()), 0) << c.text;
  }
}

TEST_F(ScriptThreadTest, AutomaticAndCallIdsWrapAtTheEndOfTheirRange) {
  Write(WaitThenEnd(5));
  const struct {
    uint32_t requested;
    int32_t ScriptThreadMgr::*next;
    int32_t last;
    uint32_t first;
  } cases[] = {{kScriptThreadAutoId, &ScriptThreadMgr::nextAutoId, 0x5FFFFFFE, 0x40000000u},
               {kScriptThreadCallId, &ScriptThreadMgr::nextCallId, 0x7FFFFFFE, 0x60000000u}};
  for (const auto& c : cases) {
    mgr.*c.next = c.last - 1;
    const uint32_t ids[] = {static_cast<uint32_t>(c.last) - 1, static_cast<uint32_t>(c.last), c.first, c.first + 1};
    for (uint32_t expected : ids) {
      const int32_t index = Start(c.requested);
      ASSERT_GE(index, 0);
      EXPECT_EQ(mgr.threads[index].id, expected);
    }
    StopAllScriptThreads(&mgr);
  }
  // Other ids are kept as given, shared ones too.
  EXPECT_EQ(mgr.threads[Start(0x40000000u)].id, 0x40000000u);
  EXPECT_EQ(mgr.threads[Start(0x40000000u)].id, 0x40000000u);
}

TEST_F(ScriptThreadTest, AThreadWaitsOverThreeFramesThenEndsAndReleasesItsFile) {
  Write(WaitThenEnd(2));
  const ScriptValue values[10] = {{0.0f, 11, 0}, {0.0f, 12, 0}, {0.0f, 13, 0}, {0.0f, 14, 0}, {0.0f, 15, 0},
                                  {0.0f, 16, 0}, {0.0f, 17, 0}, {0.0f, 18, 0}, {0.0f, 19, 0}, {0.0f, 20, 0}};
  const ScriptValue* list[11] = {};
  for (int32_t k = 0; k < 10; ++k) list[k] = &values[k];
  ASSERT_EQ(StartScriptThread(&mgr, "t:main", 3, kScriptThreadFunction, list, nullptr, nullptr), 0);
  ScriptThreadData* d = ScriptThreadDataOf(&mgr, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "t:main");
  EXPECT_EQ(d->run.work[0].i, 11);
  EXPECT_EQ(d->run.work[7].i, 18);
  EXPECT_EQ(d->run.threadMgr, &mgr);

  // A second run in the same frame and a paused frame change nothing.
  RunScriptThread(&mgr, 0, 0, 1.0f);
  RunScriptThread(&mgr, 0, 0, 1.0f);
  mgr.threads[0].ran = 0;
  EXPECT_EQ(mgr.threads[0].state, 1);
  d->paused = 1;
  Frame();
  EXPECT_EQ(mgr.threads[0].state, 1);
  EXPECT_FLOAT_EQ(d->run.timer, 1.0f);
  d->paused = 0;
  Frame();
  EXPECT_EQ(mgr.threads[0].state, 2);
  EXPECT_EQ(ScriptFilesCount(Files()), 1);
  Frame();
  EXPECT_EQ(mgr.threads[0].state, -1);
  EXPECT_EQ(ScriptThreadDataOf(&mgr, 0), nullptr);
  EXPECT_EQ(ScriptFilesCount(Files()), 0);
}

TEST_F(ScriptThreadTest, StopByIdStopsEveryThreadWithThatIdOnly) {
  Write(WaitThenEnd(5));
  Start(5);
  Start(6);
  Start(5);
  StopScriptThread(&mgr, 77);
  EXPECT_EQ(Refs(), 3);
  StopScriptThread(&mgr, 5);
  EXPECT_EQ(mgr.threads[0].state, -1);
  EXPECT_EQ(mgr.threads[1].state, 0);
  EXPECT_EQ(mgr.threads[2].state, -1);
  EXPECT_EQ(Refs(), 1);
  EXPECT_TRUE(HasThreadNotNamed(&mgr, "t:other"));
  EXPECT_FALSE(HasThreadNotNamed(&mgr, "t:main"));
}

TEST_F(ScriptThreadTest, ForgettingAnObjectClearsOnlyItsThreads) {
  Write(WaitThenEnd(5));
  auto* a = reinterpret_cast<ScriptTarget*>(0x1000);
  auto* b = reinterpret_cast<ScriptTarget*>(0x2000);
  Start(1, a);
  Start(2, b);
  Start(3, a);
  ForgetThreadObject(&mgr, a);
  EXPECT_EQ(ScriptThreadDataOf(&mgr, 0)->owner, nullptr);
  EXPECT_EQ(ScriptThreadDataOf(&mgr, 1)->owner, b);
  EXPECT_EQ(ScriptThreadDataOf(&mgr, 2)->owner, nullptr);
}

// Counts its runs in the kept value and jumps back to the start of the function at once.
const uint8_t* JumpToStart(const uint8_t*, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                           ScriptThread*, ScriptArg*, ScriptTarget*) {
  run->keptValue += 1;
  run->cont = 1;
  *done = 1;
  return context->code;
}

TEST_F(ScriptThreadTest, AStatementThatReturnsToItselfEndsTheTurnAfterElevenRuns) {
  constexpr uint16_t kLoop = 0x8100;
  GetScriptArea().handlers[kLoop - kScriptOpBase] = JumpToStart;
  Code c;
  c.Op(kLoop).Op(kEnd);
  Write(c);
  ASSERT_EQ(Start(1), 0);
  ScriptThreadData* d = ScriptThreadDataOf(&mgr, 0);
  std::string log = CaptureStdout([&] { Frame(); });
  EXPECT_EQ(d->run.keptValue, 11);
  size_t lines = 0;
  for (size_t at = log.find("keeps returning"); at != std::string::npos; at = log.find("keeps returning", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
  log = CaptureStdout([&] { Frame(); });
  EXPECT_EQ(d->run.keptValue, 22);
  EXPECT_EQ(mgr.threads[0].state, 2);
}

// Inline bytecode runs one statement per frame, whatever the statement says, and holds a
// reference to the file it came from until it ends.
TEST_F(ScriptThreadTest, InlineCodeAdvancesOneStatementPerFrame) {
  Code main;
  main.Op(kMessage).Text("a").Op(kMessage).Text("b").Op(kEnd);
  Write(main);
  const int32_t id = LoadScript("t");
  ScriptFuncContext* fc = GetScriptFunction(id, 0);
  ASSERT_NE(fc, nullptr);
  const int32_t index = StartScriptThreadRecord(&mgr, reinterpret_cast<const char*>(fc->code), 9, kScriptThreadCode,
                                                fc->owner, static_cast<int32_t>(fc->codeLength), nullptr, nullptr);
  ASSERT_EQ(index, 0);
  EXPECT_STREQ(ScriptThreadDataOf(&mgr, 0)->function->name, "thread_tmp");
  FreeScriptFunction(fc);
  ReleaseScript(id);
  EXPECT_EQ(ScriptFilesCount(Files()), 1);
  for (int32_t frame = 1; frame <= 2; ++frame) {
    Frame();
    EXPECT_EQ(mgr.threads[0].state, frame);
  }
  Frame();
  EXPECT_EQ(mgr.threads[0].state, -1);
  EXPECT_EQ(ScriptFilesCount(Files()), 0);
}

// Workers load a shared file, start inline threads from it, release their own reference and
// stop the threads at once; the file is unloaded by whichever user is last, exactly once.
TEST_F(ScriptThreadTest, WorkersStartAndStopInlineThreadsOfOneFile) {
  Code main;
  main.Op(kMessage).Text("a").Op(kEnd);
  Write(main);
  std::atomic<int32_t> failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      MemInit();
      ScriptThreadMgr own{};
      InitScriptThreads(&own, 2);
      for (int i = 0; i < 200; ++i) {
        const int32_t id = LoadScript("t");
        ScriptFuncContext* fc = GetScriptFunction(id, FindScriptFunction(id, "main"));
        if (!fc) {
          failures.fetch_add(1);
          ReleaseScript(id);
          continue;
        }
        const int32_t index = StartScriptThreadRecord(&own, reinterpret_cast<const char*>(fc->code), 1,
                                                      kScriptThreadCode, fc->owner,
                                                      static_cast<int32_t>(fc->codeLength), nullptr, nullptr);
        FreeScriptFunction(fc);
        if (i % 2) ReleaseScript(id);
        if (index != 0) failures.fetch_add(1);
        RunScriptThread(&own, 0, 0, 1.0f);
        own.threads[0].ran = 0;
        StopScriptThread(&own, 1);
        if (i % 2 == 0) ReleaseScript(id);
      }
      FreeScriptThreads(&own);
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ScriptFilesCount(Files()), 0);
}

// ---- Thread commands -------------------------------------------------------------------------

constexpr uint16_t kExecuteFunc = 0x804F, kWaitThread2 = 0x8051, kStopThread = 0x8052, kCallFunc = 0x814F,
                   kStopEvThread = 0x8200, kPauseThread2 = 0x8207;

class ThreadCommandTest : public ScriptThreadTest {
 protected:
  // "t" with main and "idle", a function that waits long.
  void WriteMain(const Code& main, const Code& sub = WaitThenEnd(99)) {
    script_asm::File file;
    file.Add("main").code = main;
    file.Add("idle").code = WaitThenEnd(99);
    file.Add("sub").code = sub;
    file.Write(root, "t");
  }
  int32_t Opcode(int32_t index) { return ScriptThreadDataOf(&mgr, index)->run.opcode; }
};

TEST_F(ThreadCommandTest, ExecuteCmdStartsItsBlockAndGoesOnBehindIt) {
  Code block;
  block.Op(kMessage).Text("a").Op(kMessage).Text("b");
  Code main;
  main.ExecuteCmd(0, block).Op(kWait).Int(9).Op(kEnd);
  WriteMain(main);
  ASSERT_EQ(Start(1), 0);
  Frame();
  EXPECT_EQ(Opcode(0), kWait);
  ASSERT_NE(ScriptThreadDataOf(&mgr, 1), nullptr);
  EXPECT_EQ(mgr.threads[1].id, 0x40000000u);
  EXPECT_EQ(mgr.threads[1].state, 1);
  Frame();
  EXPECT_EQ(ScriptThreadDataOf(&mgr, 1), nullptr);
  EXPECT_EQ(mgr.threads[0].state, 2);
}

// The called function runs inside the caller's turn, once per frame; the caller goes on in the
// frame in which it ends.
TEST_F(ThreadCommandTest, CallFuncWaitsForTheCalledFunction) {
  const struct {
    int32_t subWait;  // -1: the function ends at once
    int32_t framesAtCall;
  } cases[] = {{-1, 1}, {1, 2}, {3, 4}};
  for (const auto& c : cases) {
    Code sub;
    if (c.subWait >= 0) sub.Op(kWait).Int(c.subWait);
    sub.Op(kEnd);
    Code main;
    main.Op(kCallFunc).Text("t:sub").Int(0).Op(kWait).Int(99).Op(kEnd);
    WriteMain(main, sub);
    ASSERT_EQ(Start(1), 0);
    int32_t frames = 0;
    while (Opcode(0) != kWait && frames < 10) {
      Frame();
      ++frames;
      // The called thread never runs ahead of the caller.
      if (ScriptThreadDataOf(&mgr, 1)) {
        EXPECT_EQ(mgr.threads[1].state, frames) << c.subWait;
      }
    }
    EXPECT_EQ(frames, c.framesAtCall) << c.subWait;
    EXPECT_EQ(ScriptThreadDataOf(&mgr, 1), nullptr) << c.subWait;
    EXPECT_EQ(static_cast<uint32_t>(ScriptThreadDataOf(&mgr, 0)->run.keptValue), 0x60000000u) << c.subWait;
    FreeScriptThreads(&mgr);
    InitScriptThreads(&mgr, 8);  // the call ids start again
  }
}

TEST_F(ThreadCommandTest, ExecuteFuncKeepsAtMostEightWorkValuesFromSlotsThatExist) {
  const struct {
    int32_t count;
    int32_t given;
    int32_t kept;
  } cases[] = {{10, 10, 8}, {3, 10, 3}, {20, 12, 8}, {-4, 5, 0}};
  for (const auto& c : cases) {
    Code main;
    main.Op(kExecuteFunc).Int(5).Text("t:idle").Int(c.count);
    for (int32_t v = 1; v <= c.given; ++v) main.Int(v);
    main.Op(kEnd);
    WriteMain(main);
    ASSERT_EQ(Start(1), 0);
    Frame();
    const ScriptThreadData* d = ScriptThreadDataOf(&mgr, 1);
    ASSERT_NE(d, nullptr) << c.count;
    EXPECT_EQ(mgr.threads[1].id, 5u);
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(d->run.work[k].i, k < c.kept ? k + 1 : 0) << c.count << " " << k;
    StopAllScriptThreads(&mgr);
  }
}

TEST_F(ThreadCommandTest, StopEvThreadEndsTheEventIdsOnly) {
  Code main;
  main.Op(kStopEvThread).Op(kWait).Int(99).Op(kEnd);
  WriteMain(main);
  Start(7, nullptr, "t:idle");
  Start(1005, nullptr, "t:idle");
  Start(16, nullptr, "t:idle");
  Start(1008, nullptr, "t:idle");
  Start(40, nullptr, "t:main");
  Frame();
  const bool running[] = {false, false, true, true, true};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(mgr.threads[i].state >= 0, running[i]) << i;
}

// A thread that stops itself finishes its statement, and its record and file go back.
TEST_F(ThreadCommandTest, AThreadMayStopItself) {
  Code main;
  main.Op(kStopThread).Int(3).Op(kMessage).Text("after").Op(kEnd);
  WriteMain(main);
  Start(3);
  Start(4, nullptr, "t:idle");
  Frame();
  EXPECT_EQ(mgr.threads[0].state, -1);
  EXPECT_EQ(mgr.threads[0].machine, nullptr);
  EXPECT_EQ(mgr.threads[1].state, 1);
  EXPECT_EQ(Refs(), 1);
}

// The name commands act on the threads that do not bear the name.
TEST_F(ThreadCommandTest, WaitThread2AndPauseThread2ActOnThreadsNotNamed) {
  Code main;
  main.Op(kPauseThread2).Text("t:main").Op(kWaitThread2).Text("t:main").Op(kEnd);
  WriteMain(main);
  Start(1);
  Start(2, nullptr, "t:idle");
  Start(3);
  Frame();
  EXPECT_FALSE(ScriptThreadDataOf(&mgr, 0)->paused);
  EXPECT_TRUE(ScriptThreadDataOf(&mgr, 1)->paused);
  EXPECT_EQ(mgr.threads[1].state, 0);  // paused before its first run
  EXPECT_EQ(Opcode(0), kWaitThread2);
  StopScriptThread(&mgr, 2);
  Frame();
  EXPECT_FALSE(AnyScriptThreadRunning(&mgr));
}

// ---- Walks interrupted by a stop ---------------------------------------------------------------

constexpr uint16_t kMove = 0x800C, kMoveRotate = 0x801C, kRunaway = 0x81AA, kMoveForwardEx = 0x821D,
                   kStopThread2 = 0x8053;

// A character whose move speed a walk raised; its partner is the one its walk drives.
struct Walker : ScriptTarget {
  float speed = 0.45f;
  float standard = 0.05f;
  Walker* partner = nullptr;
  void RestoreMoveSpeed() override { speed = standard; }
};

// A walk that never arrives: it keeps the owner's partner in the scratch as the character it
// drives.
const uint8_t* EndlessWalk(const uint8_t* nextPc, int32_t*, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                           ScriptArg*, ScriptTarget* owner) {
  const int32_t slot = run->opcode == kMoveRotate ? kScratchRotateMover : kScratchMover;
  SetScratchTarget(run, slot, static_cast<Walker*>(owner)->partner);
  run->cont = 0;
  return nextPc;
}

// A stop by id gives the driven character back its standard move speed; a stop by name gives
// it to the thread's owner instead. Each has its own list of walks.
TEST_F(ThreadCommandTest, AStopInTheMiddleOfAWalkRestoresTheMoveSpeed) {
  const struct {
    uint16_t walk;
    bool byName;
    bool driven;  // the driven character gets its standard speed back
    bool owner;   // the owner does
  } cases[] = {
      {kMove, false, true, false},          {kMoveRotate, false, true, false},
      {kRunaway, false, true, false},       {kMoveForwardEx, false, false, false},
      {kMove, true, false, true},           {kMoveForwardEx, true, false, true},
      {kRunaway, true, false, false},       {kWait, false, false, false},
  };
  for (const auto& c : cases) {
    ScriptArea& area = GetScriptArea();
    const ScriptHandler saved = area.handlers[c.walk - kScriptOpBase];
    if (c.walk != kWait) area.handlers[c.walk - kScriptOpBase] = EndlessWalk;
    Code walk;
    if (c.walk == kWait) {
      walk.Op(kWait).Int(99);
    } else {
      walk.Op(c.walk);
    }
    walk.Op(kEnd);
    Code stopper;
    stopper.Op(kStopThread2).Text("t:main").Op(kEnd);
    WriteMain(walk, stopper);
    Walker owner, driven;
    owner.partner = &driven;
    ASSERT_EQ(Start(1, &owner), 0);
    Frame();
    ASSERT_EQ(Opcode(0), c.walk);
    if (c.walk != kWait) {
      const int32_t slot = c.walk == kMoveRotate ? kScratchRotateMover : kScratchMover;
      EXPECT_EQ(ScratchTarget(ScriptThreadDataOf(&mgr, 0)->run, slot), &driven);
    }
    if (c.byName) {
      ASSERT_EQ(Start(2, nullptr, "t:sub"), 1);
      Frame();
    } else {
      StopScriptThread(&mgr, 1);
    }
    EXPECT_EQ(mgr.threads[0].state, -1) << c.walk;
    EXPECT_EQ(driven.speed, c.driven ? 0.05f : 0.45f) << c.walk << " " << c.byName;
    EXPECT_EQ(owner.speed, c.owner ? 0.05f : 0.45f) << c.walk << " " << c.byName;
    StopAllScriptThreads(&mgr);
    area.handlers[c.walk - kScriptOpBase] = saved;
  }
}

// A removed character is taken out of the walks that drive it, so a later stop does not reach it.
TEST_F(ThreadCommandTest, ForgettingTheDrivenCharacterClearsItFromTheScratch) {
  GetScriptArea().handlers[kMove - kScriptOpBase] = EndlessWalk;
  Code walk;
  walk.Op(kMove).Op(kEnd);
  WriteMain(walk);
  Walker owner, driven;
  owner.partner = &driven;
  Start(1, &owner);
  Frame();
  ForgetThreadObject(&mgr, &driven);
  EXPECT_EQ(ScratchTarget(ScriptThreadDataOf(&mgr, 0)->run, kScratchMover), nullptr);
  EXPECT_EQ(ScriptThreadDataOf(&mgr, 0)->owner, &owner);
  StopScriptThread(&mgr, 1);
  EXPECT_EQ(driven.speed, 0.45f);
}

// Threads started by a statement take the starting run state's task and run sets.
TEST_F(ThreadCommandTest, StartedThreadsInheritTheTaskAndRunSets) {
  Code block;
  block.Op(kWait).Int(9);
  Code main;
  main.Op(kExecuteFunc).Int(5).Text("t:idle").Int(0).ExecuteCmd(6, block).Op(kWait).Int(9).Op(kEnd);
  WriteMain(main);
  ScriptTaskSet tasks{};
  int32_t runSet = 0;
  ScriptRunState parent{};
  parent.taskSet = &tasks;
  parent.runSet = &runSet;
  ASSERT_EQ(StartScriptThread(&mgr, "t:main", 1, kScriptThreadFunction, nullptr, nullptr, &parent), 0);
  Frame();
  for (int32_t i = 0; i < 3; ++i) {
    const ScriptThreadData* d = ScriptThreadDataOf(&mgr, i);
    ASSERT_NE(d, nullptr) << i;
    EXPECT_EQ(d->run.taskSet, &tasks) << i;
    EXPECT_EQ(d->run.runSet, &runSet) << i;
  }
  // Without a parent, neither.
  ASSERT_EQ(Start(2, nullptr, "t:idle"), 3);
  EXPECT_EQ(ScriptThreadDataOf(&mgr, 3)->run.taskSet, nullptr);
  EXPECT_EQ(ScriptThreadDataOf(&mgr, 3)->run.runSet, nullptr);
}

}  // namespace
