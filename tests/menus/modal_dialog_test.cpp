// The modal yes/no question on fake frame steps over the headless menu harness: the answers,
// cancel allowed or refused, a quit or a failed frame start during the loop, a screen that cannot
// open, a call inside an open frame, and the question's length limit; whatever the exit, the
// modal byte comes back and the modal flag is cleared.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "menu9/dialogs.h"
#include "menu9/menu9_system.h"
#include "menus/menus_area.h"
#include "menus/modal_dialog.h"
#include "sound/sound.h"
#include "support/menu9_harness.h"
#include "support/sound_trace.h"

namespace {

// The frames the dialog runs: each begins with this frame's scripted input.
struct FakeFrames {
  Menu9Harness h;
  SoundTraceEngine sound;
  uint8_t modalByte = 7;
  std::map<int32_t, MenuInputFrame> script;  // by frame, from 1
  int32_t frames = 0, draws = 0, ticks = 0, ends = 0, outerEnds = 0;
  int32_t quitAt = 400;                       // a loop that never ends fails here
  int32_t failBeginAt = -1;
  bool frameOpen = false;
  bool flagSeenInLoop = false;
  size_t questionLength = 0;
  std::function<void()> onTick;

  FakeFrames() {
    Current() = this;
    Menu9RegisterYesNoScreen();
    ModalFrameSteps s;
    s.modalByte = &modalByte;
    s.quitRequested = [] { return Current()->frames >= Current()->quitAt; };
    s.windowReady = [] { return true; };
    s.frameOpen = [] { return Current()->frameOpen; };
    s.endOuterFrame = [] {
      ++Current()->outerEnds;
      Current()->frameOpen = false;
    };
    s.beginFrame = [] {
      FakeFrames* f = Current();
      if (++f->frames == f->failBeginAt) return false;
      f->h.canvas().frame++;
      auto it = f->script.find(f->frames);
      f->h.Input(it != f->script.end() ? it->second : MenuInputFrame{});
      return true;
    };
    s.frameTicks = [] { return 1; };
    s.frameStep = [] { return 1.0f; };
    s.draw = [] { ++Current()->draws; };
    s.tick = [](bool, bool) {
      FakeFrames* f = Current();
      ++f->ticks;
      if (f->h.game()->sceneState & kSceneStateModalDialog) f->flagSeenInLoop = true;
      Menu9System* system = f->h.system();
      for (CMenu9BaseNode* n = system->layers[3]->firstChild; n; n = n->next)
        if (n->classId == kMenu9ClassYesNo) f->questionLength = std::strlen(static_cast<CMenu9YesNoNull*>(n)->question);
      if (f->onTick) f->onTick();
      return true;
    };
    s.endFrame = [] { ++Current()->ends; };
    SetModalFrameSteps(s);
  }
  ~FakeFrames() {
    SetModalFrameSteps(ModalFrameSteps{});
    Current() = nullptr;
  }
  static FakeFrames*& Current() {
    static FakeFrames* current = nullptr;
    return current;
  }
  void At(int32_t frame, MenuInputFrame input) { script[frame] = std::move(input); }
  int32_t Run(int32_t defaultAnswer, int32_t allowCancel, const char* text = "Go on?") {
    return RunModalDialog(h.scene(), text, defaultAnswer, allowCancel, 5, 3);
  }
  void ExpectRestored() const {
    EXPECT_EQ(modalByte, 7);
    EXPECT_EQ(h.game()->sceneState & kSceneStateModalDialog, 0u);
    EXPECT_EQ(h.system()->layers[3]->firstChild, nullptr);
  }
  std::vector<int32_t> Played() const { return SoundTraceEngine::Numbers(kSoundCallPlaySE3D); }
};


}  // namespace

// Decide, cancel and the cursor: 1 only for a decided yes.
TEST(ModalDialog, AnswersFromTheYesNoScreen) {
  struct Case {
    const char* name;
    int32_t defaultAnswer, allowCancel;
    std::vector<std::pair<int32_t, MenuInputFrame>> presses;
    int32_t answer;
  };
  const Case cases[] = {
      {"yes decided", 1, 0, {{3, MenuAct(100)}}, 1},
      {"default no starts on no", 0, 0, {{3, MenuAct(100)}}, 0},
      {"down then decide", 1, 0, {{3, MenuDown()}, {5, MenuAct(100)}}, 0},
      {"allowed cancel", 1, 1, {{3, MenuAct(101)}}, 0},
  };
  for (const Case& c : cases) {
    FakeFrames f;
    for (const auto& [frame, input] : c.presses) f.At(frame, input);
    EXPECT_EQ(f.Run(c.defaultAnswer, c.allowCancel), c.answer) << c.name;
    EXPECT_LT(f.frames, f.quitAt) << c.name;
    EXPECT_TRUE(f.flagSeenInLoop) << c.name;
    EXPECT_GT(f.draws, 0) << c.name;
    f.ExpectRestored();
  }
}

// A cancel that is not allowed buzzes and keeps the question up; a decide answers it.
TEST(ModalDialog, ARefusedCancelKeepsTheQuestion) {
  FakeFrames f;
  f.At(3, MenuAct(101));
  f.At(8, MenuAct(100));
  EXPECT_EQ(f.Run(1, 0), 1);
  const auto played = f.Played();
  ASSERT_GE(played.size(), 2u);
  EXPECT_EQ(played[0], 1005);
  EXPECT_EQ(played[1], 999);
  EXPECT_GT(f.frames, 8);
  f.ExpectRestored();
}

// A quit, a frame that cannot start and a screen that cannot open all give the default, and the
// byte and flag come back.
TEST(ModalDialog, EveryEarlyExitGivesTheDefaultAndRestores) {
  {
    FakeFrames f;
    f.quitAt = 4;
    EXPECT_EQ(f.Run(1, 1), 1);
    EXPECT_EQ(f.frames, 4);
    f.ExpectRestored();
  }
  {
    FakeFrames f;
    f.quitAt = 4;
    EXPECT_EQ(f.Run(0, 1), 0);
    f.ExpectRestored();
  }
  {
    FakeFrames f;
    f.failBeginAt = 3;
    EXPECT_EQ(f.Run(1, 1), 1);
    EXPECT_EQ(f.frames, 3);
    f.ExpectRestored();
  }
  {
    FakeFrames f;
    Menu9RegisterScreen(kMenu9ScreenYesNo, Menu9ScreenClass{});
    EXPECT_EQ(f.Run(0, 1), 0);
    EXPECT_EQ(f.frames, 0);
    f.ExpectRestored();
  }
}

// Called inside a frame, the dialog ends that frame first and returns with its last frame open.
TEST(ModalDialog, InsideAnOpenFrameItEndsItFirstAndLeavesTheLastOpen) {
  FakeFrames f;
  f.frameOpen = true;
  f.At(3, MenuAct(100));
  EXPECT_EQ(f.Run(1, 0), 1);
  EXPECT_EQ(f.outerEnds, 1);
  EXPECT_EQ(f.ends, f.frames - 1);
  f.ExpectRestored();
  FakeFrames g;
  g.At(3, MenuAct(100));
  EXPECT_EQ(g.Run(1, 0), 1);
  EXPECT_EQ(g.outerEnds, 0);
  EXPECT_EQ(g.ends, g.frames);
}

// A 2000-byte question is cut to 1023 bytes.
TEST(ModalDialog, ALongQuestionIsCut) {
  FakeFrames f;
  f.quitAt = 3;
  const std::string text(2000, 'q');
  f.Run(1, 1, text.c_str());
  EXPECT_EQ(f.questionLength, 1023u);
  f.ExpectRestored();
}
