#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "game/game_scene.h"
#include "support/capture.h"
#include "support/motion_player.h"
#include "support/temp_dir.h"

namespace {

// A motion set with three ranges (walk 0-10, run 20-30 and the one-frame pose 5-5) and the
// given ANIMATION lines, built into a row and played by one code-built character.
struct MotionPlayPlay {
  TempDir dir{"motion"};
  MotionPlayer p{VELMARCH_DEMO_SOURCE};
  int32_t row = -1;

  explicit MotionPlayPlay(const std::vector<std::string>& animations) {
    std::string text = "[MOTIONSET]\r\nNAME \"hero\"\r\nSET (walk, 0, 10)\r\nSET (run, 20, 30)\r\nSET (pose, 5, 5)\r\n";
    for (const std::string& a : animations) text += a + "\r\n";
    text += "[MOTIONSET_END]\r\n";
    CaptureStdout([&] { row = p.Load(dir.Write("hero.mtd", text), "hero"); });
  }
  CCharMgr* C() { return p.Character(); }
  AnimSlot& S(int i = 0) { return C()->m_anim[i]; }
  int32_t M(const char* name) { return p.Motion(name); }
  const char* Name(int32_t motion) {
    return motion >= 0 && motion < p.Row()->animationCount ? p.Row()->animations[motion].name : "-";
  }
  const char* Range(const AnimSlot& s) {
    return s.rangeIndex >= 0 && s.rangeIndex < p.Row()->motionSetCount ? p.Row()->motionSets[s.rangeIndex].name : "-";
  }
  // "motion range runFrame/outputFrame/commandTime" of slot 0.
  std::string Frame() {
    const AnimSlot& s = S();
    char line[128];
    std::snprintf(line, sizeof line, "%s %s %g/%g/%g", Name(s.currentMotion), Range(s), static_cast<double>(s.runFrame),
                  static_cast<double>(s.outputFrame), static_cast<double>(s.script.commandTime));
    return line;
  }
  std::vector<std::string> Run(int frames, float t = 1.0f) {
    std::vector<std::string> out;
    for (int i = 0; i < frames; ++i) {
      p.Step(t);
      out.push_back(Frame());
    }
    return out;
  }
  // The first frame (from 1) whose slot-0 motion is `name`, -1 within the limit.
  int FrameOf(const char* name, int limit = 20) {
    for (int f = 1; f <= limit; ++f) {
      p.Step(1.0f);
      if (S().currentMotion == M(name)) return f;
    }
    return -1;
  }
};

using Trace = std::vector<std::string>;

}  // namespace

TEST(MotionPlay, RowBuiltAndScriptsCompiled) {
  MotionPlayPlay play({"ANIMATION a 1 { Wait(1); }"});
  ASSERT_GE(play.row, 0);
  EXPECT_EQ(play.p.Row()->motionSetCount, 3);
  EXPECT_EQ(play.M("a"), 0);
  EXPECT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
  EXPECT_FALSE(play.C()->SetMainMotionByName("missing", 0, 1));
  EXPECT_EQ(play.S().currentMotion, 0);
}

// Per-frame traces of the playback commands (time step 1 unless given).
TEST(MotionPlay, AnimationTraces) {
  const struct {
    const char* what;
    std::vector<std::string> animations;
    int frames;
    Trace expected;
  } cases[] = {
      {"forward to the end, then Next",
       {"ANIMATION a 1 { Animation(walk, x, 2, 0); WaitAnimation(); Next(b); }", "ANIMATION b 1 { Wait(100); }"},
       7,
       {"a walk 0/0/1", "a walk 2/2/2", "a walk 4/4/3", "a walk 6/6/4", "a walk 8/8/5", "a walk 10/10/0",
        "b walk 12/10/1"}},
      {"reverse from the end",
       {"ANIMATION a 1 { Animation(walk, reverse, 2, 0); WaitAnimation(); Wait(100); }"},
       7,
       {"a walk 10/10/1", "a walk 8/8/2", "a walk 6/6/3", "a walk 4/4/4", "a walk 2/2/5", "a walk 0/0/0",
        "a walk -2/0/1"}},
      {"speed 0 stands and counts as ended",
       {"ANIMATION a 1 { Animation(walk, x, 0, 0); WaitAnimation(); Wait(2); Wait(100); }"},
       4,
       {"a walk 0/0/0", "a walk 0/0/1", "a walk 0/0/2", "a walk 0/0/0"}},
      {"one-frame range waits for elapsed and command time above 1",
       {"ANIMATION a 1 { Animation(pose, x, 1, 0); WaitAnimation(); Wait(100); }"},
       3,
       {"a pose 5/5/1", "a pose 6/5/2", "a pose 7/5/0"}},
      {"blend into a new range, then play on from the blend frame",
       {"ANIMATION a 1 { Animation(walk, x, 1, 0); Wait(2); Animation(run, x, 1, 4); Wait(100); }"},
       7,
       {"a walk 0/0/1", "a walk 1/1/2", "a walk 2/2/0", "a run -1/-1/1", "a run -0.001/-0.001/2",
        "a run -0.001/-0.001/3", "a run 24/24/4"}},
      {"StopAnimation and StartAnimation",
       {"ANIMATION a 1 { Animation(walk, x, 1, 0); Wait(2); StopAnimation(); Wait(2); StartAnimation(reverse, 2); "
        "Wait(100); }"},
       8,
       {"a walk 0/0/1", "a walk 1/1/2", "a walk 2/2/0", "a walk 3/3/1", "a walk 3/3/2", "a walk 3/3/0",
        "a walk 3/3/1", "a walk 1/1/2"}},
  };
  for (const auto& c : cases) {
    MotionPlayPlay play(c.animations);
    ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1)) << c.what;
    EXPECT_EQ(play.Run(c.frames), c.expected) << c.what;
  }
}

TEST(MotionPlay, LoopWrapsTheShownFrameAndKeepsThePhase) {
  MotionPlayPlay play({"ANIMATION a 1 { Animation(walk, x, 4, 0); Wait(3); Animation(walk, x, 4, 4); Wait(100); }"});
  ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
  EXPECT_EQ(play.Run(1), Trace({"a walk 0/0/1"}));
  play.S().loop = 1;
  // runFrame grows on; the shown frame wraps. The second Animation on the same range keeps the
  // phase (16 -> 6), starts no blend and clears loop.
  EXPECT_EQ(play.Run(4), Trace({"a walk 4/4/2", "a walk 8/8/3", "a walk 12/2/0", "a walk 6/6/1"}));
  EXPECT_EQ(play.S().loop, 0);
  EXPECT_EQ(play.S().blendLeft, 0.0f);
}

// A zero-length range and far-off frames wrap at once (they looped without end before).
TEST(MotionPlay, WrapLoopFrameTable) {
  const struct {
    float frame;
    int32_t start, end;
    float expected;
  } cases[] = {
      {12.0f, 0, 10, 2.0f},  {20.0f, 0, 10, 10.0f}, {24.0f, 0, 10, 4.0f},   {-3.0f, 0, 10, 7.0f},
      {5.0f, 0, 10, 5.0f},   {6.0f, 5, 5, 5.0f},    {-100.0f, 5, 5, 5.0f},  {1e9f, 0, 10, -1.0f},
      {-1e9f, 20, 30, -1.0f},
  };
  for (const auto& c : cases) {
    const float f = WrapLoopFrame(c.frame, c.start, c.end);
    if (c.expected >= 0.0f) {
      EXPECT_FLOAT_EQ(f, c.expected) << c.frame;
    }
    EXPECT_GE(f, static_cast<float>(c.start)) << c.frame;
    EXPECT_LE(f, static_cast<float>(c.end)) << c.frame;
  }
  // A looping slot on the one-frame range shows its frame with phase 0.
  MotionPlayPlay play({"ANIMATION a 1 { Animation(pose, x, 1, 0); Wait(100); }"});
  ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
  play.Run(1);
  play.S().loop = 1;
  play.S().runFrame = 1e9f;
  EXPECT_EQ(play.Run(1), Trace({"a pose 1e+09/5/2"}));
}

// The frame on which the chained motion "done" starts: the wait finished on the frame before.
TEST(MotionPlay, WaitFamily) {
  const struct {
    const char* script;
    int doneAt;
  } cases[] = {
      {"Animation(walk, x, 1, 0); Wait(3);", 5},
      {"Animation(walk, x, 1, 0); Wait2(4);", 6},
      {"Animation(walk, x, 1, 0); Wait3(50);", 7},
      {"Animation(walk, x, 1, 0); Wait4(3);", 5},
      {"Animation(walk, x, 1, 0); Wait5(3);", 9},
      {"Animation(walk, reverse, 1, 0); Wait2(4);", 8},
      {"Animation(walk, reverse, 1, 0); Wait4(3);", 5},
      {"Animation(walk, reverse, 1, 0); Wait5(3);", 9},
      {"Animation(walk, x, 0, 0); Wait4(3);", -1},  // paused before the target: never
      {"Animation(walk, x, 0, 0); Wait2(4);", 2},   // paused: ended
      {"Wait2(4);", 2},                              // no range: finished at once
      {"WaitProcess(-1, 5, 1);", 1},                 // process -1 < 5 goes on at once
      {"WaitProcess(-1, 5, 0);", -1},
      {"WaitProcess(-1, 5, 9);", -1},                // an unknown mode never holds
      {"WaitJumping();", 92},                        // gives up after 90 time units
  };
  for (const auto& c : cases) {
    MotionPlayPlay play({std::string("ANIMATION a 1 { ") + c.script + " Next(done); }", "ANIMATION done 1 { Wait(1000); }"});
    ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1)) << c.script;
    EXPECT_EQ(play.FrameOf("done", 100), c.doneAt) << c.script;
  }
}

TEST(MotionPlay, WaitKeyLatchesAndConsumes) {
  MotionPlayPlay play({"ANIMATION a 1 { Animation(walk, x, 1, 0); WaitKey(-1); Next(done); }", "ANIMATION done 1 { Wait(100); }"});
  struct Input {
    static bool& Pressed() {
      static bool pressed = false;  // test-only: the scripted key
      return pressed;
    }
  };
  MotionRuntime& rt = GetCharaArea().motion;
  rt.isLeader = [](CCharMgr*) { return true; };
  rt.actionPressed = [](int32_t action) { return action == 132 && Input::Pressed(); };
  ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
  Input::Pressed() = false;
  play.Run(3);
  EXPECT_EQ(play.S().currentMotion, play.M("a"));
  EXPECT_EQ(play.S().keyAccepted, 0);
  // The input window latches the key during the frame advance; WaitKey consumes it.
  play.S().set.inputOpen = 1;
  Input::Pressed() = true;
  play.p.Step(1.0f);
  EXPECT_EQ(play.S().currentMotion, play.M("done"));
  EXPECT_EQ(IsKeyLatched(play.C(), 0), 1);
  Input::Pressed() = false;
  rt.isLeader = nullptr;
  rt.actionPressed = nullptr;
}

TEST(MotionPlay, NextAndNext2Chains) {
  {
    MotionPlayPlay play({"ANIMATION a 1 { Next(b); }", "ANIMATION b 1 { Next(missing); Wait(100); }"});
    ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
    std::string log = CaptureStdout([&] { play.p.Step(1.0f); });
    EXPECT_EQ(play.S().currentMotion, play.M("b"));
    EXPECT_EQ(play.S().previousMotion, play.M("a"));
    EXPECT_EQ(play.S().pendingMotion, -1);
    EXPECT_NE(log.find("Not Defined AnimationName in Next\n"), std::string::npos);
    EXPECT_EQ(play.S().script.commandTime, 1.0f);  // went on to Wait in the same frame
  }
  {
    // A layered pair: Next2 in slot 0 restarts slot 1 too while both play the same motion.
    MotionPlayPlay play({"ANIMATION a 1 { Wait(1); Next2(b); }", "ANIMATION b 1 { Wait(100); }"});
    play.S(1).subMotionNode = play.p.Model()->m_children[0];
    ASSERT_TRUE(play.C()->SetMainMotionByName("a", -1, 1));
    play.Run(3);
    EXPECT_EQ(play.S(0).currentMotion, play.M("b"));
    EXPECT_EQ(play.S(1).currentMotion, play.M("b"));
    play.S(1).subMotionNode = nullptr;
  }
}

TEST(MotionPlay, RequestsHeldAndStartedWhenOfferedAgain) {
  MotionPlayPlay play({"ANIMATION idle 1 { Wait(100); }", "ANIMATION low 0 { Wait(100); }", "ANIMATION high 5 { Wait(1); Wait(100); }",
             "ANIMATION other 1 { Wait(100); }"});
  CCharMgr* c = play.C();
  ASSERT_TRUE(c->SetMainMotionByName("idle", 0, 1));
  play.Run(2);
  // The same motion: only pending; the script does not restart.
  const uint8_t* at = play.S().script.position;
  EXPECT_EQ(c->RequestMainMotionByName("idle", 0, 1), 0);
  EXPECT_EQ(play.S().script.position, at);
  // Held by the change lock, started once the lock goes and the executor offers it again.
  play.S().changeLocked = 1;
  EXPECT_EQ(c->RequestMainMotionByName("other", 0, 1), 0);
  EXPECT_EQ(play.S().pendingMotion, play.M("other"));
  play.Run(1);
  EXPECT_EQ(play.S().currentMotion, play.M("idle"));
  play.S().changeLocked = 0;
  play.Run(1);
  EXPECT_EQ(play.S().currentMotion, play.M("other"));
  // A higher slot priority holds a lower request until the slot runs something lower.
  ASSERT_TRUE(c->SetMainMotionByName("high", 0, 1));
  EXPECT_EQ(c->RequestMainMotionByName("low", 0, 1), 0);
  play.Run(3);
  EXPECT_EQ(play.S().currentMotion, play.M("high"));
  EXPECT_EQ(play.S().pendingMotion, play.M("low"));
  // Equal priority replaces.
  ASSERT_TRUE(c->SetMainMotionByName("idle", 0, 1));
  EXPECT_EQ(c->RequestMainMotionByName("other", 0, 1), 1);
  EXPECT_EQ(play.S().currentMotion, play.M("other"));
  // Index -1 with one slot above the request: both pending, nothing started.
  play.S(1).subMotionNode = play.p.Model()->m_children[0];
  ASSERT_TRUE(c->SetMainMotionByName("high", 1, 1));
  EXPECT_EQ(c->RequestMainMotionByName("idle", -1, 1), 0);
  EXPECT_EQ(play.S(0).pendingMotion, play.M("idle"));
  EXPECT_EQ(play.S(1).pendingMotion, play.M("idle"));
  EXPECT_EQ(play.S(0).currentMotion, play.M("other"));
  play.S(1).subMotionNode = nullptr;
  // Invalid motions change nothing.
  EXPECT_EQ(c->RequestMainMotion(99, 0, 1), 0);
  EXPECT_EQ(c->SetMainMotion(-1, 0, 1), 0);
}

TEST(MotionPlay, SlotOneMirrorsSlotZero) {
  MotionPlayPlay play({"ANIMATION a 1 { Animation(walk, x, 1, 0); Wait(100); }"});
  ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
  EXPECT_EQ(play.S(1).currentMotion, play.M("a"));
  EXPECT_EQ(play.S(1).script.scriptBase, play.S(0).script.scriptBase);
  play.S(1).move.moveWord = 77;
  play.Run(3);
  EXPECT_EQ(play.S(1).runFrame, play.S(0).runFrame);
  EXPECT_EQ(play.S(1).script.commandTime, play.S(0).script.commandTime);
  EXPECT_EQ(play.S(1).move.moveWord, 77u);
  EXPECT_EQ(play.S(1).subMotionNode, nullptr);
}

// A copy carries every field from the first movement word to the loop byte, the atomic ones
// included, and keeps the target's node; the fields at the ends of each copied stretch are set.
TEST(MotionPlay, SlotCopyCarriesEveryFieldButTheNode) {
  auto from = std::make_unique<AnimSlot>();
  auto to = std::make_unique<AnimSlot>();
  AnimSlotClear(from.get());
  AnimSlotClear(to.get());
  static const uint8_t stream[4] = {};
  CNode* node = reinterpret_cast<CNode*>(static_cast<uintptr_t>(0x1000));
  to->subMotionNode = node;
  from->subMotionNode = nullptr;
  from->move.pushSpeed = 1.5f;
  from->move.moveWordFlag = 1;
  from->blendCurve = 3;
  from->startedMotion = 4;
  from->currentMotion = 5;
  from->previousMotion = 6;
  from->stepKeyAccepted = 1;
  from->script.scriptBase = from->script.position = stream;
  from->script.scriptLength = 4;
  from->blocks.blockDepth = 1;
  from->blocks.blockExit[0] = stream + 2;
  from->actFlags.store(0x801u);
  from->actFlags2.store(0x10u);
  from->mutekiTime = 2.5f;
  from->set.changeTarget[kSlotChangeEntries - 1] = 9;
  from->noBlend = 1;
  from->loop = 1;
  AnimSlotCopy(to.get(), from.get());
  EXPECT_EQ(to->move.pushSpeed, 1.5f);
  EXPECT_EQ(to->move.moveWordFlag, 1);
  EXPECT_EQ(to->blendCurve, 3);
  EXPECT_EQ(to->startedMotion, 4);
  EXPECT_EQ(to->currentMotion, 5);
  EXPECT_EQ(to->previousMotion, 6);
  EXPECT_EQ(to->stepKeyAccepted, 1);
  EXPECT_EQ(to->script.position, stream);
  EXPECT_EQ(to->script.scriptLength, 4);
  EXPECT_EQ(to->blocks.blockDepth, 1);
  EXPECT_EQ(to->blocks.blockExit[0], stream + 2);
  EXPECT_EQ(to->actFlags.load(), 0x801u);
  EXPECT_EQ(to->actFlags2.load(), 0x10u);
  EXPECT_EQ(to->mutekiTime, 2.5f);
  EXPECT_EQ(to->set.changeTarget[kSlotChangeEntries - 1], 9);
  EXPECT_EQ(to->noBlend, 1);
  EXPECT_EQ(to->loop, 1);
  EXPECT_EQ(to->subMotionNode, node);
}

// A main motion start puts back the nodes a script hid and empties the record; with an empty
// record a start touches no node.
TEST(MotionPlay, MotionStartRestoresHiddenNodes) {
  MotionPlayPlay play({"ANIMATION a 1 { Animation(walk, x, 1, 0); NodeHide(n9, 1); Wait(100); }",
             "ANIMATION b 1 { Animation(run, x, 1, 0); Wait(100); }"});
  CCharMgr* c = play.C();
  int32_t found = 0;
  CNode* n9 = c->m_model->FindNode("n9", &found);
  ASSERT_NE(n9, nullptr);
  ASSERT_TRUE(c->SetMainMotionByName("a", 0, 1));
  play.Run(1);
  EXPECT_TRUE(n9->m_flags & 0x20u);
  ASSERT_TRUE(c->SetMainMotionByName("b", 0, 1));
  EXPECT_FALSE(n9->m_flags & 0x20u);
  for (const auto& e : c->m_nodeHides) EXPECT_EQ(e.node, nullptr);
  n9->m_flags |= 0x20u;  // hidden by other means: not the record's to undo
  ASSERT_TRUE(c->SetMainMotionByName("a", 0, 1));
  EXPECT_TRUE(n9->m_flags & 0x20u);
}

// The mirror carries the open block levels: the paired slot resumes the same loop.
TEST(MotionPlay, SlotOneMirrorCarriesOpenBlocks) {
  MotionPlayPlay play({"ANIMATION a 1 { Animation(walk, x, 1, 0); while (1) { if (1) { Wait(100); } } }"});
  ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
  play.Run(3);
  const SlotBlockStack& b0 = play.S(0).blocks;
  const SlotBlockStack& b1 = play.S(1).blocks;
  ASSERT_EQ(b0.blockDepth, 2);
  EXPECT_EQ(b1.blockDepth, 2);
  for (int l = 0; l < 2; ++l) {
    EXPECT_EQ(b1.blockIsCall[l], b0.blockIsCall[l]) << l;
    EXPECT_EQ(b1.blockResume[l].position, b0.blockResume[l].position) << l;
    EXPECT_EQ(b1.blockExit[l], b0.blockExit[l]) << l;
  }
  EXPECT_EQ(play.S(1).script.position, play.S(0).script.position);
}

// The timed entries count down by the scene's frame time once per game frame: running ones to
// no lower than 0, the rest (0, below 0, NaN) untouched; a record with none running stays 0.
TEST(MotionPlay, TimedEntriesCountDownOncePerFrame) {
  MotionPlayPlay play({"ANIMATION a 1 { Animation(walk, x, 1, 0); Wait(100); }"});
  auto scene = std::make_unique<GameScene>();
  scene->frameTime = 1.5f;
  play.p.Game()->scene = scene.get();
  CCharMgr* c = play.C();
  ASSERT_TRUE(c->SetMainMotionByName("a", 0, 1));
  struct Case {
    int index;
    float before, after;
  };
  const Case cases[] = {{0, 10.0f, 8.5f}, {1, 1.0f, 0.0f}, {2, 1.5f, 0.0f}, {3, 0.0f, 0.0f},
                        {4, -2.0f, -2.0f}, {157, 4.0f, 2.5f}, {319, 0.25f, 0.0f}};
  play.p.Step(1.0f);
  for (int32_t i = 0; i < CCharMgr::kTimedEntries; ++i) EXPECT_EQ(c->TimedEntryTime(i), 0.0f);
  for (const Case& k : cases) c->SetTimedEntryTime(k.index, k.before);
  c->SetTimedEntryTime(5, std::nanf(""));
  play.p.Step(1.0f);
  for (const Case& k : cases) EXPECT_EQ(c->TimedEntryTime(k.index), k.after) << k.index;
  EXPECT_TRUE(std::isnan(c->TimedEntryTime(5)));
  c->TickTimedEntries();  // the same frame again: nothing moves
  EXPECT_EQ(c->TimedEntryTime(0), 8.5f);
  // Only a NaN left besides idle entries: nothing changes.
  for (const Case& k : cases) c->SetTimedEntryTime(k.index, 0.0f);
  play.p.Step(1.0f);
  EXPECT_TRUE(std::isnan(c->TimedEntryTime(5)));
  EXPECT_EQ(c->TimedEntryTime(0), 0.0f);
  // The last entry alone running is found.
  c->SetTimedEntryTime(319, 3.0f);
  play.p.Step(1.0f);
  EXPECT_EQ(c->TimedEntryTime(319), 1.5f);
  // It keeps running over frames until it reaches 0; an entry written after all had stopped
  // runs again, and a clear stops every one.
  play.p.Step(1.0f);
  EXPECT_EQ(c->TimedEntryTime(319), 0.0f);
  play.p.Step(1.0f);
  c->SetTimedEntryTime(2, 5.0f);
  c->SetTimedEntryTime(320, 5.0f);  // outside the array: ignored
  EXPECT_EQ(c->TimedEntryTime(320), 0.0f);
  play.p.Step(1.0f);
  play.p.Step(1.0f);
  EXPECT_EQ(c->TimedEntryTime(2), 2.0f);
  c->ClearTimedEntries();
  play.p.Step(1.0f);
  EXPECT_EQ(c->TimedEntryTime(2), 0.0f);
  EXPECT_EQ(c->TimedEntryTime(5), 0.0f);
  play.p.Game()->scene = nullptr;
}

// Bits 1 to 3 survive a motion that was started and replaced in the same instant.
TEST(MotionPlay, ActFlagMasksAtAStart) {
  const struct {
    float elapsed;
    uint32_t flags, flags2;
  } cases[] = {
      {0.0f, 0x8000080Fu, 0xFF0u},
      {0.0009f, 0x8000080Fu, 0xFF0u},
      {0.001f, 0x80000801u, 0xFF0u},
      {5.0f, 0x80000801u, 0xFF0u},
  };
  for (const auto& c : cases) {
    MotionPlayPlay play({"ANIMATION a 1 { Wait(100); }"});
    play.S().actFlags = 0xFFFFFFFFu;
    play.S().actFlags2 = 0xFFFFFFFFu;
    play.S().elapsed = c.elapsed;
    ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
    EXPECT_EQ(play.S().actFlags.load(), c.flags) << c.elapsed;
    EXPECT_EQ(play.S().actFlags2.load(), c.flags2) << c.elapsed;
    EXPECT_EQ(play.C()->m_actFlagsAll.load() & c.flags, c.flags);
    // A second start in the same instant, as Next makes, finds the first word as it leaves it;
    // a stray bit set on the second in between is still cleared.
    play.S().actFlags2.fetch_or(0x1u);
    ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 0));
    EXPECT_EQ(play.S().actFlags.load(), c.flags) << c.elapsed;
    EXPECT_EQ(play.S().actFlags2.load(), 0xFF0u) << c.elapsed;
    EXPECT_EQ(play.C()->m_actFlags2All.load() & 0x1u, 0u);
    // The frame advance clears the start bit.
    play.Run(1);
    EXPECT_EQ(play.S().actFlags.load() & kActMotionStarted, 0u);
  }
}

TEST(MotionPlay, ActFlagBitsAndQueries) {
  MotionPlayPlay play({"ANIMATION a 1 { Animation(walk, x, 1, 0); Wait(100); }", "ANIMATION b 1 { Wait(100); }"});
  CCharMgr* c = play.C();
  ASSERT_TRUE(c->SetMainMotionByName("a", 0, 1));
  AnimSlot* main = c->m_anim;
  // -1 on the main pair skips slot 1 while it plays no layered motion; reset clears it anyway.
  play.S(1).actFlags = 0x40u;
  SetActFlagBits(c, main, 2, -1, 0x100u);
  EXPECT_EQ(play.S(0).actFlags.load() & 0x100u, 0x100u);
  EXPECT_EQ(play.S(1).actFlags.load() & 0x100u, 0u);
  EXPECT_EQ(c->m_actFlagsAll.load() & 0x100u, 0x100u);
  EXPECT_EQ(ResetActFlagBits(c, main, 2, 1, 0x40u), 0x40u);
  EXPECT_EQ(play.S(1).actFlags.load() & 0x40u, 0u);
  EXPECT_EQ(ResetActFlagBits(c, main, 2, -1, 0x100u), 0u);
  EXPECT_EQ(c->m_actFlagsAll.load() & 0x100u, 0u);
  EXPECT_EQ(SetActFlag2Bits(c, main, 2, 0, 0x3u), 0u);
  EXPECT_EQ(c->m_actFlags2All.load() & 0x3u, 0x3u);

  EXPECT_EQ(GetMainMotionIndex(c, -1), play.M("a"));
  EXPECT_STREQ(GetMainMotionEntry(c, 0)->name, "a");
  EXPECT_TRUE(IsMainMotionNamed(c, "a"));
  EXPECT_FALSE(IsMainMotionNamed(c, nullptr));
  // A layered slot 1 playing another motion: the name no longer matches.
  play.S(1).subMotionNode = play.p.Model()->m_children[0];
  ASSERT_TRUE(c->SetMainMotionByName("b", 1, 1));
  EXPECT_FALSE(IsMainMotionNamed(c, "a"));
  EXPECT_EQ(GetMainMotionIndex(c, 1), play.M("b"));
  EXPECT_EQ(GetMainMotionIndex(c, 0), play.M("a"));
  play.S(1).subMotionNode = nullptr;
  play.S().speed = 0.0f;
  EXPECT_TRUE(IsSlotAnimationEnd(c, main, 0));
}

TEST(MotionPlay, FastForwardHoldsAndPasses) {
  const struct {
    const char* script;
    bool fastForward;
    int doneAt;
  } cases[] = {
      {"WaitFling();", false, -1},  // waits for a landing
      {"WaitFling();", true, 1},    // not on the held list: passed
      {"WaitJumping();", true, -1}, // held
      {"Wait(50);", true, -1},      // timed waits still wait
  };
  for (const auto& c : cases) {
    MotionPlayPlay play({std::string("ANIMATION a 1 { ") + c.script + " Next(done); }", "ANIMATION done 1 { Wait(1000); }"});
    ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
    if (c.fastForward) play.S().script.skipToProcess = 5;
    EXPECT_EQ(play.FrameOf("done", 20), c.doneAt) << c.script << c.fastForward;
  }
}

TEST(MotionPlay, ConditionTwelveFreezesTimeAndTheBossStops) {
  MotionPlayPlay play({"ANIMATION a 1 { Animation(walk, x, 1, 0); Wait(2); Next(done); }", "ANIMATION done 1 { Wait(1000); }"});
  CCharMgr* c = play.C();
  ASSERT_TRUE(c->SetMainMotionByName("a", 0, 1));
  c->m_conditions.condTime[12] = 5.0f;
  // Scripts run (Animation chose its range) but frames and command time stand.
  EXPECT_EQ(play.Run(3), Trace({"a walk 0/0/0", "a walk 0/0/0", "a walk 0/0/0"}));
  c->m_conditions.condTime[12] = 0.0f;
  EXPECT_EQ(play.Run(3), Trace({"a walk 1/1/1", "a walk 2/2/2", "a walk 3/3/0"}));

  // The registered boss below 1 HP while the scene word is set: nothing advances.
  c->m_baseHp = 0.5f;
  ASSERT_LT(ShownHp(c), 1.0f);
  play.p.Game()->registeredBoss = c;
  GetCharaArea().motion.bossSceneState = [](CCharMgr*) { return 1; };
  SetActFlagBits(c, c->m_anim, 2, 0, kActMotionStarted);
  EXPECT_EQ(play.Run(2), Trace({"a walk 3/3/0", "a walk 3/3/0"}));
  EXPECT_EQ(play.S().actFlags.load() & kActMotionStarted, 0u);
  GetCharaArea().motion.bossSceneState = nullptr;
  play.p.Game()->registeredBoss = nullptr;
  EXPECT_EQ(play.FrameOf("done"), 1);
}

TEST(MotionPlay, ScriptEndAndNoAnimationWithoutASet) {
  MotionPlayPlay play({"ANIMATION a 1 { }"});
  ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
  play.p.Step(1.0f);
  EXPECT_EQ(play.S().script.scriptBase, nullptr);
  play.p.Step(1.0f);
  EXPECT_EQ(play.S().script.scriptBase, nullptr);
  play.C()->m_motionSetLoaded = 0;
  EXPECT_EQ(play.p.Step(1.0f), 0);
}

// A script whose statements keep going on: the guard stops it while the start bit is set, and
// the statement cap stops it when the slot holds no node (the bit is not set then).
TEST(MotionPlay, RunawayScriptsStop) {
  MotionPlayPlay play({"ANIMATION spin 1 { Next(spin); }"});
  MotionRecorder recorder(&GetCharaArea().motion);
  ASSERT_TRUE(play.C()->SetMainMotionByName("spin", 0, 1));
  play.p.Step(1.0f);
  EXPECT_LE(recorder.calls.size(), 3u);
  recorder.calls.clear();
  play.S().subMotionNode = nullptr;
  std::string log = CaptureStdout([&] { play.p.Step(1.0f); });
  EXPECT_EQ(recorder.calls.size(), static_cast<size_t>(kMotionStatementCap));
  EXPECT_NE(log.find("statements in one frame"), std::string::npos);
}

// Statements read straight from hand-made streams: texts cut at 255 bytes, elements past the
// end end the script with a log, and nothing is read outside the stream.
TEST(MotionPlay, StatementReaderBounds) {
  auto u16 = [](std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](std::vector<uint8_t>& b, uint32_t v) {
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
  };
  std::vector<uint8_t> longText;
  u16(longText, 0xC00B);
  u16(longText, 0xFFFF);
  u32(longText, 300);
  longText.insert(longText.end(), 300, 'x');
  longText.push_back(0);
  u16(longText, 0xFFF9);
  std::vector<uint8_t> shortInt = {0x01, 0xC0, 0xFE, 0xFF, 0x01, 0x00};
  std::vector<uint8_t> hugeText = {0x0B, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0, 0xF9, 0xFF};
  std::vector<uint8_t> longExpr = {0x01, 0xC0, 0xFC, 0xFF, 0x40, 0x00, 0x00, 0x00, 0x1D, 0x00};
  std::vector<uint8_t> oddByte = {0x01};
  std::vector<uint8_t> zeroWord = {0x00, 0x00, 0xF9, 0xFF};

  const struct {
    const char* what;
    const std::vector<uint8_t>* bytes;
    uint16_t op;
    long next;  // -1: none
    size_t textLength;
    bool logged;
  } cases[] = {
      {"a 300-byte text is cut to 255", &longText, 0xC00B, 309, 255, false},
      {"an integer past the end", &shortInt, 0xFFF9, -1, 0, true},
      {"a text longer than the stream", &hugeText, 0xFFF9, -1, 0, true},
      {"an expression longer than the stream", &longExpr, 0xFFF9, -1, 0, true},
      {"one byte: no word", &oddByte, 0xFFF9, -1, 0, true},
      {"a zero word is no statement", &zeroWord, 0, 2, 0, false},
  };
  MotionPlayPlay play({"ANIMATION a 1 { }"});
  CCharMgr* c = play.C();
  for (const auto& k : cases) {
    AnimSlot& s = play.S(2);
    s.script.scriptBase = s.script.position = k.bytes->data();
    s.script.scriptLength = static_cast<int32_t>(k.bytes->size());
    ScriptArg args[kScriptArgSlots] = {};
    const uint8_t* next = nullptr;
    uint16_t op = 0;
    const std::string log = CaptureStdout([&] { op = c->ReadMotionStatement(-1, &s, &next, args); });
    EXPECT_EQ(op, k.op) << k.what;
    EXPECT_EQ(next ? static_cast<long>(next - k.bytes->data()) : -1L, k.next) << k.what;
    EXPECT_EQ(std::strlen(args[0].text), k.textLength) << k.what;
    EXPECT_EQ(!log.empty(), k.logged) << k.what << log;
  }
  // Run as a sub slot, a broken stream ends its script.
  AnimSlot& s = play.S(2);
  s.script.scriptBase = s.script.position = shortInt.data();
  s.script.scriptLength = static_cast<int32_t>(shortInt.size());
  s.currentMotion = 0;
  CaptureStdout([&] { c->RunMotionScript(&s, 1, 0, -1, 0, 0, 1.0f, 1.0f); });
  EXPECT_EQ(s.script.scriptBase, nullptr);
  AnimSlotClear(&s);
}

// Every command of the table has its handler in the running game, the commands installed last
// among them: none of them is passed over as not available. The empty entry has none.
TEST(MotionPlay, EveryCommandHasItsHandler) {
  MotionPlayPlay play({"ANIMATION a 1 { StopSoundScriptAll(); WaitSoundScriptAll(); WaitScript(); DarkAura(1); "
                       "if (1) { Wait(1); } Next(done); }",
                       "ANIMATION done 1 { Wait(100); }"});
  ASSERT_TRUE(play.C()->SetMainMotionByName("a", 0, 1));
  const std::string log = CaptureStdout([&] { play.Run(3); });
  EXPECT_EQ(play.S().currentMotion, play.M("done"));
  EXPECT_EQ(log.find("is not available"), std::string::npos) << log;
  const MotionRuntime& rt = GetCharaArea().motion;
  for (uint32_t op = kMotionOpcodeFirst; op <= kMotionOpcodeLast; ++op)
    EXPECT_EQ(rt.handlers[op - kMotionOpcodeFirst] != nullptr, op != kMotNoHandler) << std::hex << op;
}

TEST(MotionPlay, MotplayPrintsTheTrace) {
  TempDir dir("motplay");
  const std::string text = dir.Write(
      "demo.mtd", std::string("[MOTIONSET]\r\nNAME \"demo\"\r\nSET (walk, 0, 4)\r\n") +
                      "ANIMATION a 1 { Animation(walk, x, 2, 0); WaitAnimation(); Next(b); }\r\n" +
                      "ANIMATION b 1 { Wait(5); }\r\n[MOTIONSET_END]\r\n");
  const std::string command = std::string(VELMARCH_MOTPLAY) + " --data " + VELMARCH_DEMO_SOURCE + " " + text + " a 4";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe))
    if (std::strncmp(buffer, "//", 2) != 0) out += buffer;  // the file system's banner
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out,
            "1 a walk run=0 out=0 cmd=1 pos=33 | Animation=2 WaitAnimation=0\n"
            "2 a walk run=2 out=2 cmd=2 pos=33 | WaitAnimation=0\n"
            "3 a walk run=4 out=4 cmd=0 pos=35 | WaitAnimation=1\n"
            "4 b walk run=6 out=4 cmd=1 pos=0 | Next=2 Wait=0\n");
}
