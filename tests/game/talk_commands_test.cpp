#include "game/talk_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/dialog_services.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "game/talk_window.h"
#include "libmisc/filesystem.h"
#include "script/script_area.h"
#include "script/script_exec.h"
#include "script/script_install.h"
#include "support/fake_objects.h"
#include "support/script_assembler.h"
#include "support/temp_dir.h"
#include "table/model_tables.h"

namespace {

constexpr uint16_t kMessage = 0x8007, kSetName = 0x803F, kTalkMes = 0x8040, kMessage2 = 0x8041,
                   kWaitPrompt = 0x8042, kClosePrompt = 0x8043, kSetPlaceName = 0x80D1,
                   kTalkPopup = 0x8126, kWaitCloseWindow = 0x8133, kSetName2 = 0x8139, kOpenMessage = 0x813A,
                   kCloseMessage = 0x813B, kWaitCloseMessage = 0x813C, kSetRealTimeHelp = 0x8168,
                   kAddInfoText = 0x81D0, kShowPlaceName = 0x81D1;

// One argument as a script gives it: a text, an integer or a float.
struct Arg {
  enum Kind { kText, kInt, kFloat } kind;
  std::string text;
  int32_t i = 0;
  float f = 0.0f;
};
Arg T(const std::string& s) { return Arg{Arg::kText, s}; }
Arg I(int32_t v) { return Arg{Arg::kInt, "", v}; }
Arg F(float v) { return Arg{Arg::kFloat, "", 0, v}; }

class TalkCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    game_ = world_.game;
    game_->scene = scene_.get();
    scene_->context = game_;
    SetSceneRequestContext(game_);
    for (int32_t i = 0; i < kTalkWindowCount; ++i) TalkWindowInit(&scene_->talkWindows[i], i < 2 ? i : 2);
    // Characters name themselves as the windows read speakers' names.
    GetDialogServices().speakerName = [](void* s) { return static_cast<SceneObject*>(s)->ObjectName(); };
    aria_ = world_.Add("Aria", 1);
    bran_ = world_.Add("Bran", 2);
    InstallTalkCommands(table_);
  }
  void TearDown() override {
    for (TalkWindow& w : scene_->talkWindows) TalkWindowClose(&w, 0);
    SetSceneRequestContext(nullptr);
    game_->scene = nullptr;
  }

  TalkWindow& Msg(int32_t n) { return scene_->talkWindows[n + 2]; }

  // Runs the statement once as the runner does: a new statement starts with zeroed scratch and
  // timer; a waiting one keeps them. The done flag.
  int32_t Run(uint16_t opcode, const std::vector<Arg>& args, bool fresh = true) {
    ScriptArg slots[kScriptArgCount] = {};
    for (size_t k = 0; k < args.size(); ++k) {
      const Arg& a = args[k];
      std::snprintf(slots[k].text, sizeof slots[k].text, "%s", a.text.c_str());
      slots[k].value.i = a.i;
      slots[k].value.f = a.f;
      slots[k].value.isFloat = a.kind == Arg::kFloat;
    }
    if (fresh) run_ = ScriptRunState{};
    // The runner lays a balloon's page list at the start of the scratch.
    if (opcode == kTalkPopup) std::memcpy(run_.scratch, &pages_, sizeof pages_);
    run_.cont = 0;
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run_, nullptr, slots, nullptr), next);
    return done;
  }
  void UpdateWindows() {
    for (TalkWindow& w : scene_->talkWindows) TalkWindowUpdate(&w, 1.0f);
  }
  // Frames the statement takes: it runs, and while it waits the windows go on a frame and the
  // timer grows. -1 when it has not finished within the limit.
  int32_t Frames(uint16_t opcode, const std::vector<Arg>& args, int32_t limit = 60) {
    for (int32_t frame = 1; frame <= limit; ++frame) {
      if (Run(opcode, args, frame == 1)) return frame;
      UpdateWindows();
      run_.timer += 1.0f;
    }
    return -1;
  }
  // Lets the windows run until every one is fully on screen.
  void Settle() {
    for (int32_t i = 0; i < 12; ++i) UpdateWindows();
  }

  FakeObjectWorld world_;
  GameContext* game_ = nullptr;
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
  FakeObject *aria_ = nullptr, *bran_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptRunState run_{};
  ScriptTextList pages_{};
};

// The same speaker goes on in the open window; another one waits until the window has faded
// out; a preset name keeps the window whoever speaks; a speaker without a name always closes.
TEST_F(TalkCommandTest, TalkMesReusesTheWindowOnlyForTheSameShownName) {
  // Party record 3: key "pc_ana", display name "Ana".
  std::strcpy(reinterpret_cast<char*>(game_->pcTable->entries[3].data), "pc_ana");
  std::strcpy(reinterpret_cast<char*>(game_->pcTable->entries[3].data) + 32, "Ana");
  const struct {
    const char* preset;
    const char* first;
    const char* second;
    bool reused;
    const char* shown;
  } cases[] = {
      {"", "Aria", "Aria", true, "Aria"},
      {"", "Aria", "Bran", false, "Bran"},
      {"", "pc_ana", "pc_ana", true, "Ana"},
      {"", "Aria", "pc_ana", false, "Ana"},
      {"Narrator", "Aria", "Bran", true, "Narrator"},
      {"", "nobody", "nobody", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second + " preset " + c.preset);
    TalkWindowClose(&Msg(0), 0);
    TalkWindowSetNameOverride(&Msg(0), c.preset);
    ASSERT_EQ(Frames(kTalkMes, {T(c.first), T("one"), T(""), T("three")}), 1);
    Settle();
    const int32_t frames = Frames(kTalkMes, {T(c.second), T("next"), T(""), T("")});
    TalkWindow& w = Msg(0);
    if (c.reused) {
      EXPECT_EQ(frames, 1);
    } else {
      // Nine frames of fade from a full window, then the statement runs again.
      EXPECT_EQ(frames, 10);
    }
    EXPECT_TRUE(w.active);
    EXPECT_STREQ(TalkWindowShownName(&w), c.shown);
    EXPECT_STREQ(w.text, "next\n\n");
    EXPECT_EQ(run_.cont, 1);
  }
  // The speaker is remembered for a character only.
  EXPECT_EQ(Msg(0).speaker, nullptr);
  Frames(kTalkMes, {T("Aria"), T("x"), T(""), T("")});
  EXPECT_EQ(Msg(0).speaker, static_cast<void*>(Handle(aria_)));
  EXPECT_STREQ(Msg(0).text, "x\n\n");
}

// A preset name outlives two speakers; an empty SetName removes it. A different preset on a
// shown window closes it first.
TEST_F(TalkCommandTest, PresetNameSurvivesSpeakersAndChangesOnlyOnAFreshWindow) {
  EXPECT_EQ(Frames(kSetName, {T("Guide")}), 1);
  EXPECT_EQ(Frames(kTalkMes, {T("Aria"), T("a"), T(""), T("")}), 1);
  Settle();
  EXPECT_EQ(Frames(kTalkMes, {T("Bran"), T("b"), T(""), T("")}), 1);
  EXPECT_STREQ(Msg(0).name, "Bran");
  EXPECT_STREQ(TalkWindowShownName(&Msg(0)), "Guide");
  Settle();
  // The same preset again: at once; another: the window fades out first.
  EXPECT_EQ(Frames(kSetName, {T("Guide")}), 1);
  EXPECT_TRUE(Msg(0).active);
  EXPECT_EQ(Frames(kSetName, {T("Other")}), 10);
  EXPECT_FALSE(Msg(0).active);
  EXPECT_STREQ(Msg(0).nameOverride, "Other");
  EXPECT_EQ(Frames(kSetName, {T("")}), 1);
  EXPECT_STREQ(Msg(0).nameOverride, "");

  // A name longer than the field is stored cut, and the same long name does not close.
  const std::string longName(100, 'n');
  EXPECT_EQ(Frames(kSetName2, {T(longName), I(3)}), 1);
  EXPECT_EQ(std::strlen(Msg(3).nameOverride), 63u);
  TalkWindowSetText(&Msg(3), "x", "hi", nullptr, nullptr, 1);
  Settle();
  EXPECT_EQ(Frames(kSetName2, {T(longName), I(3)}), 1);
  EXPECT_TRUE(Msg(3).active);
}

// Lines join with a line break only while a later line has text, cut at the window's text size.
TEST_F(TalkCommandTest, Message2JoinsTheLinesAndPlacesTheBox) {
  const std::string big(255, 'x');
  const struct {
    std::vector<std::string> lines;
    std::string text;
  } cases[] = {
      {{"one", "", "three"}, "one\n\nthree"},
      {{}, ""},
      {{"", "", "", "", "", "", "", "", "", "ten"}, std::string(9, '\n') + "ten"},
      {{"a", "", "", ""}, "a"},
      {{big, big, big, big}, (big + "\n" + big + "\n" + big).substr(0, 767)},
  };
  for (const auto& c : cases) {
    TalkWindowSetSpeakerText(&Msg(0), Handle(aria_), "old", "", "");
    TalkWindowSetNameOverride(&Msg(0), "Preset");
    std::vector<Arg> args = {I(0), F(100.0f), F(-1.0f)};
    for (const std::string& line : c.lines) args.push_back(T(line));
    EXPECT_EQ(Run(kMessage2, args), 1);
    EXPECT_EQ(run_.cont, 0);  // goes on next frame
    const TalkWindow& w = Msg(0);
    EXPECT_EQ(std::string(w.text), c.text);
    EXPECT_STREQ(w.name, "");
    EXPECT_STREQ(w.nameOverride, "");
    EXPECT_EQ(w.speaker, nullptr);
    EXPECT_TRUE(w.active);
    EXPECT_EQ(w.typedPos, 0);
    EXPECT_EQ(w.posX, 100.0f);
    EXPECT_EQ(w.posY, -1.0f);
    EXPECT_EQ(w.style, 2);
  }
  Run(kMessage2, {I(1), F(-1.0f), F(-1.0f), T("a")});
  EXPECT_EQ(Msg(0).style, 1);
}

TEST_F(TalkCommandTest, MessageShowsTheSystemWindowWithoutAName) {
  EXPECT_EQ(Run(kMessage, {T("Saved.")}), 1);
  EXPECT_EQ(run_.cont, 0);
  const TalkWindow& w = scene_->talkWindows[1];
  EXPECT_TRUE(w.active);
  EXPECT_STREQ(w.text, "Saved.");
  EXPECT_STREQ(w.name, "");
  EXPECT_EQ(w.style, 2);
}

// WaitPrompt hands the open windows to the player and goes on the frame after the last one has
// closed; with none open it goes on in the same frame. No-prompt boxes are not waited for.
TEST_F(TalkCommandTest, WaitPromptWaitsForThePlayerToCloseTheWindows) {
  EXPECT_EQ(Run(kWaitPrompt, {}), 1);
  EXPECT_EQ(run_.cont, 1);

  TalkWindowSetText(&Msg(0), "Aria", "hi", nullptr, nullptr, 1);
  TalkWindowSetText(&Msg(5), nullptr, "box", nullptr, nullptr, 1);
  Msg(5).fixedText = 1;
  EXPECT_EQ(Run(kWaitPrompt, {}), 0);
  EXPECT_EQ(Msg(0).prompt, 1);
  EXPECT_EQ(Msg(5).prompt, 0);
  run_.timer += 1.0f;
  EXPECT_EQ(Run(kWaitPrompt, {}, false), 0);
  TalkWindowClose(&Msg(0), 1);  // the player's confirm
  EXPECT_EQ(Run(kWaitPrompt, {}, false), 0);  // one more frame
  EXPECT_EQ(Run(kWaitPrompt, {}, false), 1);
  EXPECT_EQ(run_.cont, 1);
  // A fading window is not open: nothing to wait for.
  EXPECT_EQ(Run(kWaitPrompt, {}), 1);
}

// An open window fades out first; then the box shows its whole text with no prompt and stays
// through WaitPrompt and WaitCloseWindow until CloseMessage.
TEST_F(TalkCommandTest, OpenMessageReopensAsAFixedBox) {
  TalkWindowSetSpeakerText(&Msg(2), Handle(aria_), "before", "", "");
  TalkWindowSetNameOverride(&Msg(2), "Preset");
  Settle();
  EXPECT_EQ(Frames(kOpenMessage, {I(2), I(1), F(300.0f), F(200.0f), T("All of it at once")}), 10);
  const TalkWindow& w = Msg(2);
  EXPECT_TRUE(w.active);
  EXPECT_EQ(w.fixedText, 1);
  EXPECT_EQ(w.prompt, 0);
  EXPECT_EQ(w.typedPos, 99999);
  EXPECT_STREQ(w.text, "All of it at once");
  EXPECT_STREQ(TalkWindowShownName(&w), "");
  EXPECT_EQ(w.speaker, nullptr);
  EXPECT_EQ(w.style, 1);
  EXPECT_EQ(w.posX, 300.0f);
  EXPECT_EQ(w.posY, 200.0f);
  Settle();
  EXPECT_TRUE(w.active);  // the player cannot close it
  EXPECT_EQ(Frames(kWaitPrompt, {}), 1);
  EXPECT_EQ(Frames(kWaitCloseWindow, {}), 2);
  EXPECT_EQ(w.prompt, 0);

  // Fade-out keeps the text; the other mode drops it at once.
  EXPECT_EQ(Run(kCloseMessage, {I(2), I(0)}), 1);
  EXPECT_FALSE(w.active);
  EXPECT_STREQ(w.text, "All of it at once");
  EXPECT_GT(w.openTimer, 0.0f);
  EXPECT_EQ(Frames(kWaitCloseMessage, {I(2)}), 11);
  Frames(kOpenMessage, {I(2), I(2), F(-1.0f), F(-1.0f), T("again")});
  Settle();
  EXPECT_EQ(Run(kCloseMessage, {I(2), I(1)}), 1);
  EXPECT_FALSE(w.active);
  EXPECT_STREQ(w.text, "");
  EXPECT_EQ(w.openTimer, 0.0f);
  EXPECT_EQ(Frames(kWaitCloseMessage, {I(2)}), 2);
}

// The waits on a closed window take two frames; WaitCloseWindow waits for fading windows too.
TEST_F(TalkCommandTest, CloseWaitsTakeAtLeastTwoFrames) {
  const struct {
    uint16_t opcode;
    std::vector<Arg> args;
  } cases[] = {{kWaitCloseMessage, {I(0)}}, {kWaitCloseMessage, {I(8)}}, {kWaitCloseWindow, {}}};
  for (const auto& c : cases) EXPECT_EQ(Frames(c.opcode, c.args), 2) << c.opcode;

  TalkWindowSetText(&Msg(4), "Aria", "hi", nullptr, nullptr, 1);
  Settle();
  EXPECT_EQ(Run(kClosePrompt, {}), 1);
  EXPECT_FALSE(Msg(4).active);
  EXPECT_STREQ(Msg(4).text, "hi");
  // Nine frames of fade, then the extra frame.
  EXPECT_EQ(Frames(kWaitCloseWindow, {}), 11);

  // A zero frame step still ends the wait.
  EXPECT_EQ(Run(kWaitCloseMessage, {I(0)}), 0);
  EXPECT_EQ(Run(kWaitCloseMessage, {I(0)}, false), 1);

  // Without a scene the window waits finish at once.
  game_->scene = nullptr;
  EXPECT_EQ(Run(kWaitCloseMessage, {I(0)}), 1);
  EXPECT_EQ(Run(kWaitPrompt, {}), 1);
  game_->scene = scene_.get();
}

// Message-window numbers outside 0-7 (8, or a negative one read unsigned) touch no window.
TEST_F(TalkCommandTest, WindowNumbersOutsideTheRangeDoNothing) {
  TalkWindowSetText(&Msg(7), "Keep", "kept", nullptr, nullptr, 1);
  for (int32_t n : {8, -1, 1000}) {
    SCOPED_TRACE(n);
    const struct {
      uint16_t opcode;
      std::vector<Arg> args;
    } cases[] = {
        {kOpenMessage, {I(n), I(1), F(0.0f), F(0.0f), T("text")}},
        {kCloseMessage, {I(n), I(1)}},
        {kSetName2, {T("Name"), I(n)}},
        {kTalkPopup, {T("Aria"), I(n), I(2), F(0.0f), F(0.0f), I(0)}},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(Run(c.opcode, c.args), 1) << c.opcode;
      EXPECT_EQ(run_.cont, 1);
    }
    for (int32_t k = 0; k < kTalkWindowCount; ++k) {
      const TalkWindow& w = scene_->talkWindows[k];
      EXPECT_EQ(w.active, k == 9 ? 1 : 0) << k;
      EXPECT_STREQ(w.nameOverride, "") << k;
      EXPECT_STREQ(w.text, k == 9 ? "kept" : "") << k;
    }
  }
}

// The balloon's pages come from the runner's list; kind 0 stands free (7) outside stop mode 2.
TEST_F(TalkCommandTest, TalkPopupOpensTheBalloonWithTheStatementPages) {
  static const char pages[] = "first\\p\0second";  // outlives the fixture's view of it
  static const int32_t offsets[] = {0, 8};
  pages_ = ScriptTextList{2, offsets, pages};
  const struct {
    int32_t stopMode;
    int32_t kind;
    int32_t style;
  } cases[] = {{0, 0, 10}, {1, 0, 10}, {2, 0, 9}, {0, 7, 10}};
  for (const auto& c : cases) {
    scene_->stopMode = c.stopMode;
    EXPECT_EQ(Run(kTalkPopup, {T("Bran"), I(1), I(c.kind), F(0.0f), F(0.0f), I(0)}), 1);
    const TalkWindow& w = Msg(1);
    ASSERT_TRUE(w.active) << c.stopMode << " " << c.kind;
    EXPECT_EQ(w.style, c.style) << c.stopMode << " " << c.kind;
    EXPECT_EQ(w.speaker, static_cast<void*>(Handle(bran_)));
    EXPECT_STREQ(w.name, "Bran");
    ASSERT_EQ(w.popupLineCount, 2);
    EXPECT_STREQ(w.popupText + w.popupLines[1], "second");
  }
}

// A compiled statement through the runner: the pages written after the arguments reach the
// window, and the thread goes on after them.
TEST_F(TalkCommandTest, CompiledTalkPopupCarriesItsPagesToTheWindow) {
  TempDir root{"talk"};
  if (!FileSystemStarted()) FileSystemStart();
  ResetScriptArea();
  ScriptMachineInstall(root.path().c_str(), nullptr, -1, -1);
  InstallTalkCommands(GetScriptArea().handlers);
  script_asm::File file;
  file.Add("main").code = script_asm::Code()
                              .Op(kTalkPopup).Text("Aria").Int(6).Int(3).Float(0.0f).Float(0.0f).Int(0)
                              .TextList({"Look\\p", "there"})
                              .Op(0x8000);
  file.Write(root, "pop");
  const int32_t id = LoadScript("pop");
  ScriptFuncContext* fc = GetScriptFunction(id, 0);
  ASSERT_NE(fc, nullptr);
  ScriptRunState run{};
  run.opcode = -1;
  const uint8_t* next = ExecBinaryStatement(fc->code, fc, &run, nullptr, 1.0f, nullptr, 0);
  const TalkWindow& w = Msg(6);
  ASSERT_TRUE(w.active);
  EXPECT_EQ(w.speaker, static_cast<void*>(Handle(aria_)));
  ASSERT_EQ(w.popupLineCount, 2);
  EXPECT_STREQ(w.popupText + w.popupLines[0], "Look\\p");
  EXPECT_STREQ(w.popupText + w.popupLines[1], "there");
  EXPECT_EQ(run.cont, 1);
  // The next statement is the function's end.
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next[0] | next[1] << 8, 0x8000);
  FreeScriptFunction(fc);
  ReleaseScript(id);
  ScriptMachineUninstall();
  ResetScriptArea();
}

TEST_F(TalkCommandTest, RealTimeHelpEndsOnTheSceneClock) {
  const struct {
    int32_t id, duration;
    double clock;
    int32_t helpId, end;
  } cases[] = {
      {12, 300, 1000.75, 12, 1300},
      {12, 0, 1000.0, 12, -1},
      {12, -5, 1000.0, 12, -1},
      {-1, 300, 1000.0, -1, -1},
      {-7, 0, 0.0, -1, -1},
  };
  for (const auto& c : cases) {
    scene_->gameClock = c.clock;
    EXPECT_EQ(Run(kSetRealTimeHelp, {I(c.id), I(c.duration)}), 1);
    EXPECT_EQ(game_->helpId, c.helpId) << c.id << " " << c.duration;
    EXPECT_EQ(game_->helpEndTime, c.end) << c.id << " " << c.duration;
  }
}

// The place table gives names to the banner and the current place; unknown ids give none.
TEST_F(TalkCommandTest, PlaceNamesComeFromTheSealTable) {
  const std::string longName(80, 'p');
  const SealEntry seals[] = {{5, 0x100003, "Harbour"}, {6, 0x200000, nullptr}, {7, -1, longName.c_str()}};
  game_->seals = seals;
  game_->sealCount = 3;
  PlaceNameBanner& b = scene_->placeBanner;
  const struct {
    int32_t id;
    const char* name;
    bool shownBefore;
  } cases[] = {{5, "Harbour", false}, {6, "", false}, {-1, "", true}, {99, "", false}};
  for (const auto& c : cases) {
    b = PlaceNameBanner{};
    if (c.shownBefore) std::strcpy(b.current.text, "Old");
    EXPECT_EQ(Run(kShowPlaceName, {I(c.id)}), 1);
    EXPECT_STREQ(b.pending.text, c.name) << c.id;
    EXPECT_EQ(b.fast, c.shownBefore ? 1 : 0) << c.id;
  }
  // An active banner hurries out too; a long name keeps 62 bytes.
  b = PlaceNameBanner{};
  b.active = 1;
  Run(kShowPlaceName, {I(7)});
  EXPECT_EQ(std::strlen(b.pending.text), 62u);
  EXPECT_EQ(b.fast, 1);

  EXPECT_EQ(Run(kSetPlaceName, {I(5)}), 1);
  EXPECT_EQ(game_->seal.id, 5);
  EXPECT_STREQ(game_->seal.name, "Harbour");
  EXPECT_NE(game_->seal.monsterTypes[0] & (1u << 2), 0u);
  Run(kSetPlaceName, {I(-1)});
  EXPECT_EQ(game_->seal.id, -1);
  EXPECT_STREQ(game_->seal.name, "");
}

TEST_F(TalkCommandTest, InfoTextGoesToTheNoticePanel) {
  EXPECT_EQ(Run(kAddInfoText, {T("Found a key.")}), 1);
  EXPECT_EQ(run_.cont, 1);
  EXPECT_STREQ(scene_->notice.queue[0].text, "Found a key.");
}

// Closing a notice ends the music ducking it started, unless the message kept it; a script's
// fade (3) and the other windows leave the state alone.
TEST_F(TalkCommandTest, ClosingANoticeEndsItsMusicDucking) {
  const struct {
    int32_t window;
    uint8_t keep;
    int8_t before, after;
  } cases[] = {{0, 0, 1, 0}, {0, 1, 1, 1}, {0, 0, 3, 3}, {0, 0, 2, 2}, {2, 0, 1, 1}};
  for (const auto& c : cases) {
    TalkWindow& w = scene_->talkWindows[c.window];
    scene_->musicDuck = c.before;
    w.keepMusicDuck = c.keep;
    TalkWindowClose(&w, 0);
    EXPECT_EQ(scene_->musicDuck, c.after) << c.window << " " << int(c.keep) << " " << int(c.before);
  }
  // Closing with the text kept is not the end of the notice.
  scene_->musicDuck = 1;
  scene_->talkWindows[0].keepMusicDuck = 0;
  TalkWindowClose(&scene_->talkWindows[0], 1);
  EXPECT_EQ(scene_->musicDuck, 1);
}

}  // namespace
