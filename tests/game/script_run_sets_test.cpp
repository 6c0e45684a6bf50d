#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/game_over.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "game/script_run_sets.h"
#include "libmisc/heap.h"
#include "script/script_machine.h"
#include "support/capture.h"
#include "support/fake_objects.h"
#include "support/fake_script_machine.h"

namespace {

using S = FakeStatement;

struct RunnerScene {
  FakeObjectWorld w;
  FakeScriptMachine m;
  RunnerScene() { m.Install(); }
  ~RunnerScene() {
    ObjectChannel& ch = *w.game->objects;
    if (ch.main.scriptId >= 0) ScriptCallStop(&ch.main);
    m.Uninstall();
  }
  ptrdiff_t Index(const std::string& line) const {
    return std::find(m.log.begin(), m.log.end(), line) - m.log.begin();
  }
};

}  // namespace

// Two queued calls: the first ends at its first statement, so the second starts in the same call.
TEST(EventScripts, TwoQueuedCallsRunInOneCall) {
  RunnerScene s;
  s.m.Add("ev", "a", {{S::kReturn}});
  s.m.Add("ev", "b", {{S::kNext}, {S::kWait}});
  PostObjectEvent(s.w.game, "ev:a", nullptr);
  PostObjectEvent(s.w.game, "ev:b", nullptr);
  EXPECT_EQ(RunEventScripts(s.w.game, 0, 0, 1.0f), 1);
  EXPECT_EQ(s.w.game->objects->ring.count, 0);
  EXPECT_EQ(s.m.textExecs, 3);
  EXPECT_TRUE(EventInProgress(s.w.game));  // b waits
  // With noStart nothing new starts; a busy scene runs nothing at all.
  PostObjectEvent(s.w.game, "ev:a", nullptr);
  s.w.game->objects->mainRun.cont = 1;
  s.m.files["ev"]["b"][1] = {S::kReturn};
  EXPECT_EQ(RunEventScripts(s.w.game, 0, 1, 1.0f), 1);
  EXPECT_FALSE(EventInProgress(s.w.game));
  EXPECT_EQ(s.w.game->objects->ring.count, 1);
}

TEST(EventScripts, BusySceneAndBadCalls) {
  RunnerScene s;
  GameScene* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  s.w.game->scene = scene;
  scene->byteFlags = 0x08;
  PostObjectEvent(s.w.game, "ev:a", nullptr);
  EXPECT_EQ(RunEventScripts(s.w.game, 0, 0, 1.0f), 0);
  EXPECT_EQ(s.w.game->objects->ring.count, 1);
  scene->byteFlags = 0;
  // A call naming no file, or without a label, is consumed without running: one per call.
  PostObjectEvent(s.w.game, "nolabel", nullptr);
  EXPECT_EQ(RunEventScripts(s.w.game, 0, 0, 1.0f), 1);
  EXPECT_EQ(s.w.game->objects->ring.count, 1);
  EXPECT_EQ(RunEventScripts(s.w.game, 0, 0, 1.0f), 1);
  EXPECT_EQ(s.w.game->objects->ring.count, 0);
  EXPECT_EQ(s.m.loaded, 0);
  s.w.game->scene = nullptr;
  MemFree(scene);
}

// Script-driven talk windows (mode 2) are dropped when a queued call starts and when the main
// script ends; the talk and message windows (modes 0 and 1) stay.
TEST(EventScripts, BusyTalkWindowsCloseAroundTheMainScript) {
  RunnerScene s;
  GameScene* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  s.w.game->scene = scene;
  auto open = [&](int32_t n, uint8_t mode) {
    TalkWindow& w = scene->talkWindows[n];
    w.mode = mode;
    w.active = 1;
    w.faceSlot = w.voiceNo = -1;
    std::snprintf(w.text, sizeof w.text, "window %d", n);
  };
  open(0, 0);
  open(1, 1);
  open(4, 2);
  open(9, 2);
  s.m.Add("ev", "b", {{S::kNext}, {S::kWait}});
  PostObjectEvent(s.w.game, "ev:b", nullptr);
  EXPECT_EQ(RunEventScripts(s.w.game, 0, 0, 1.0f), 1);
  ASSERT_TRUE(EventInProgress(s.w.game));
  for (int32_t n : {4, 9}) {
    EXPECT_EQ(scene->talkWindows[n].active, 0) << n;
    EXPECT_STREQ(scene->talkWindows[n].text, "") << n;
  }
  for (int32_t n : {0, 1}) {
    EXPECT_EQ(scene->talkWindows[n].active, 1) << n;
    EXPECT_STRNE(scene->talkWindows[n].text, "") << n;
  }
  // A window the script opened is left while it runs, and dropped when it ends.
  open(4, 2);
  EXPECT_EQ(RunEventScripts(s.w.game, 0, 1, 1.0f), 1);
  EXPECT_EQ(scene->talkWindows[4].active, 1);
  s.w.game->objects->mainRun.cont = 1;
  s.m.files["ev"]["b"][1] = {S::kReturn};
  EXPECT_EQ(RunEventScripts(s.w.game, 0, 1, 1.0f), 1);
  EXPECT_FALSE(EventInProgress(s.w.game));
  EXPECT_EQ(scene->talkWindows[4].active, 0);
  EXPECT_STREQ(scene->talkWindows[4].text, "");
  EXPECT_EQ(scene->talkWindows[1].active, 1);
  s.w.game->scene = nullptr;
  MemFree(scene);
}

// Game over stops every script: the running main script is released with its function, and the
// context's background threads are stopped.
TEST(EventScripts, GameOverReleasesTheMainScriptAndStopsTheThreads) {
  RunnerScene s;
  GameScene* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  s.w.game->scene = scene;
  scene->context = s.w.game;
  ObjectChannel& ch = *s.w.game->objects;
  s.m.Add("ev", "b", {{S::kNext}, {S::kWait}});
  PostObjectEvent(s.w.game, "ev:b", nullptr);
  RunEventScripts(s.w.game, 0, 0, 1.0f);
  ASSERT_TRUE(EventInProgress(s.w.game));
  const int32_t mainId = ch.main.scriptId;
  if (ch.threads.count == 0) InitScriptThreads(&ch.threads, 4);  // the channel frees them
  ASSERT_GE(StartScriptThread(&ch.threads, "ev:b", 7, 0, nullptr, nullptr, nullptr), 0);
  CaptureStdout([&] { StartGameOver(*s.w.game); });
  EXPECT_FALSE(EventInProgress(s.w.game));
  EXPECT_EQ(ch.main.scriptId, -1);
  EXPECT_EQ(ch.main.funcContext, nullptr);
  EXPECT_EQ(s.m.liveFunctions, 0);
  EXPECT_LT(s.Index("release " + std::to_string(mainId)), s.m.log.size());
  EXPECT_LT(s.Index("stop thread 7"), s.m.log.size());
  for (int32_t i = 0; i < ch.threads.count; ++i) EXPECT_LT(ch.threads.threads[i].state, 0) << i;
  s.w.game->scene = nullptr;
  MemFree(scene);
}

// The runner keeps at most 32 finished scripts for release at its end: the 33rd releases the
// first at once, before the next call loads.
TEST(EventScripts, TheThirtyThirdFinishedScriptReleasesTheFirstAtOnce) {
  RunnerScene s;
  s.m.Add("ev", "a", {{S::kReturn}});
  for (int i = 0; i < 34; ++i) PostObjectEvent(s.w.game, "ev:a", nullptr);
  RunEventScripts(s.w.game, 0, 0, 1.0f);
  std::vector<ptrdiff_t> loads;
  for (size_t i = 0; i < s.m.log.size(); ++i)
    if (s.m.log[i] == "load ev") loads.push_back(static_cast<ptrdiff_t>(i));
  ASSERT_EQ(loads.size(), 34u);
  EXPECT_LT(s.Index("release 0"), loads[33]);
  EXPECT_GT(s.Index("release 2"), loads[33]);
  EXPECT_EQ(s.m.loaded, 0);
  EXPECT_EQ(s.m.liveFunctions, 0);
}

TEST(EventScripts, PrepareWithoutAColonKeepsThePreparedCall) {
  RunnerScene s;
  s.m.Add("ev", "a", {{S::kWait}});
  EXPECT_EQ(PrepareEventCall(s.w.game, "ev:a", nullptr), 1);
  const void* prepared = s.w.game->objects->main.statement;
  EXPECT_EQ(PrepareEventCall(s.w.game, "ev-a", nullptr), 0);
  EXPECT_EQ(s.w.game->objects->main.statement, prepared);
  EXPECT_EQ(PrepareEventCall(s.w.game, "ev:missing", nullptr), 0);
  EXPECT_EQ(s.w.game->objects->main.scriptId, -1);
  EXPECT_EQ(s.m.loaded, 0);
  EXPECT_EQ(ResolveScriptLabel("ev:a"), 1);
  EXPECT_EQ(ResolveScriptLabel("ev:zz"), 0);
  EXPECT_EQ(ResolveScriptLabel("zz:a"), 0);
  EXPECT_EQ(s.m.loaded, 0);
}

TEST(ScriptRunSets, AFullSetRefusesAndAStoppedContextIsFreedAtTheNextStep) {
  RunnerScene s;
  s.m.Add("snd", "loop", {{S::kJump, 0}});
  s.m.Add("snd", "short", {{S::kReturn}});
  ScriptRunSet set{};
  SysLock lock{};
  ScriptRunSetInit(&set, 2, &lock);
  EXPECT_EQ(ScriptRunSetStart(&set, 11, "snd:loop", nullptr, nullptr), 0);
  EXPECT_EQ(ScriptRunSetStart(&set, 12, "snd:short", nullptr, nullptr), 1);
  EXPECT_EQ(ScriptRunSetStart(&set, 13, "snd:loop", nullptr, nullptr), -1);
  EXPECT_TRUE(ScriptRunSetIsRunning(&set, 12));
  StopScriptThread(&set.threads, 11);  // stopped between steps
  EXPECT_FALSE(ScriptRunSetIsRunning(&set, 11));
  EXPECT_EQ(set.contexts[0].threadId, 11u);  // freed only at the next step
  ScriptRunSetStep(&set, 0, 1.0f);  // "short" returns in this step and is freed with it
  EXPECT_EQ(set.contexts[0].threadId, kScriptThreadFree);
  EXPECT_EQ(set.contexts[1].threadId, kScriptThreadFree);
  EXPECT_EQ(ScriptRunSetStart(&set, 14, "snd:loop", nullptr, nullptr), 0);
  ScriptRunSetStopAll(&set);
  EXPECT_FALSE(ScriptRunSetAnyRunning(&set));
  ScriptRunSetDestroy(&set);
}

TEST(ScriptCallQueues, RunOneAfterAnotherAndResetStopsTheRunningCall) {
  RunnerScene s;
  s.m.Add("cue", "a", {{S::kNext}, {S::kReturn}});
  s.m.Add("cue", "b", {{S::kWait}});
  s.m.Add("cue", "bg", {{S::kWait}});
  ScriptCallQueue* q = static_cast<ScriptCallQueue*>(MemCalloc(1, sizeof(ScriptCallQueue)));
  ScriptCallQueueInit(q, &s.w.game->objects->runSet);
  ScriptCallQueuePush(q, "cue:a", nullptr);
  ScriptCallQueuePush(q, "cue:b", nullptr);
  ScriptCallQueuePush(q, "cue:b", nullptr);
  ScriptCallQueueProcess(q, 1.0f, false);
  EXPECT_EQ(q->count, 1);  // a finished, b waits, one b queued
  EXPECT_NE(q->call.statement, nullptr);
  ScriptCallQueueProcess(q, 1.0f, true);  // held back: nothing new starts
  EXPECT_EQ(q->count, 1);
  StartScriptThread(&q->threads, "cue:bg", 40, 0, nullptr, nullptr, nullptr);
  ScriptCallQueueReset(q);
  EXPECT_EQ(q->count, 0);
  EXPECT_EQ(q->call.scriptId, -1);
  EXPECT_EQ(q->call.statement, nullptr);
  EXPECT_FALSE(AnyScriptThreadRunning(&q->threads));
  EXPECT_EQ(s.m.Count("stop thread 40"), 1);
  EXPECT_EQ(s.m.loaded, 0);
  ScriptCallQueueDestroy(q);
  MemFree(q);
}

// The 129th queued call drops the oldest with a log line; the push still answers 1.
TEST(ScriptCallQueues, AFullQueueDropsTheOldest) {
  RunnerScene s;
  ScriptCallQueue* q = static_cast<ScriptCallQueue*>(MemCalloc(1, sizeof(ScriptCallQueue)));
  ScriptCallQueueInit(q, nullptr);
  const std::string out = CaptureStdout([&] {
    for (int i = 0; i < kScriptCallQueueSize + 1; ++i)
      EXPECT_EQ(ScriptCallQueuePush(q, ("q:" + std::to_string(i)).c_str(), nullptr), 1);
  });
  EXPECT_NE(out.find("!Err! "), std::string::npos);
  EXPECT_EQ(q->count, kScriptCallQueueSize);
  EXPECT_EQ(std::string(q->texts[q->read]), "q:1");
  ScriptCallQueueDestroy(q);
  MemFree(q);
}

TEST(SyncScripts, ANeverEndingCallStopsAndAnswersFalse) {
  RunnerScene s;
  s.m.Add("sys", "forever", {{S::kJump, 0}});
  s.m.Add("sys", "quick", {{S::kNext}, {S::kReturn}});
  ScriptRunSet set{};
  InitSyncRunSet(&set);
  EXPECT_TRUE(RunScriptCallSync(s.w.game, &set, "sys:quick", nullptr, nullptr));
  EXPECT_FALSE(RunScriptCallSync(s.w.game, &set, "sys:forever", nullptr, nullptr));
  EXPECT_FALSE(AnyScriptThreadRunning(&set.threads));
  for (int32_t i = 0; i < set.count; ++i) EXPECT_EQ(set.contexts[i].threadId, kScriptThreadFree);
  ScriptRunSetDestroy(&set);
}

// A menu screen's single call runs until it waits, then ends and is released on a later step.
TEST(ScriptCallOnceTest, RunsToTheWaitThenEnds) {
  RunnerScene s;
  s.m.Add("menu", "a", {{S::kNext}, {S::kWait}, {S::kReturn}});
  ScriptCallRecord* r = static_cast<ScriptCallRecord*>(MemCalloc(1, sizeof(ScriptCallRecord)));
  ASSERT_TRUE(ScriptCallLoad(&r->call, "menu", "a"));
  r->run.cont = 1;
  ScriptCallOnce(r, 1.0f);
  EXPECT_EQ(s.m.textExecs, 2);
  EXPECT_NE(r->call.statement, nullptr);
  EXPECT_EQ(r->run.cont, 1);  // set again for the next step
  s.m.files["menu"]["a"][1] = {S::kNext};
  ScriptCallOnce(r, 1.0f);
  EXPECT_EQ(r->call.scriptId, -1);
  EXPECT_EQ(s.m.loaded, 0);
  EXPECT_EQ(s.m.liveFunctions, 0);
  SysLockDelete(&r->lock);
  MemFree(r);
}

// The scene service on top: its own run set, the result both returned and stored.
TEST(SyncScripts, CallScriptSyncAnswersWhetherTheCallEnded) {
  RunnerScene s;
  s.m.Add("system", "GetGraffitiRate", {{S::kNext}, {S::kReturn}});
  s.m.Add("pc", "insight_on", {{S::kJump, 0}});
  int32_t out = -1;
  EXPECT_EQ(CallScriptSync(s.w.game, "system:GetGraffitiRate", nullptr, &out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(CallScriptSync(s.w.game, "pc:insight_on", nullptr, &out), 0);
  EXPECT_EQ(out, 0);
  // Nothing to run is nothing left running; an empty text is refused.
  for (const char* text : {"nofile:label", "system:missing"})
    EXPECT_EQ(CallScriptSync(s.w.game, text, nullptr, nullptr), 1) << text;
  EXPECT_EQ(CallScriptSync(s.w.game, "", nullptr, &out), 0);
  EXPECT_EQ(s.m.loaded, 0);
  EXPECT_EQ(s.m.liveFunctions, 0);
}
