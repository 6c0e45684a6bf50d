#include "game/talk_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/backlog.h"
#include "game/dialog_services.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "support/capture.h"
#include "support/dialog_pictures.h"
#include "support/fake_dialog_services.h"

namespace {

class TalkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<MessageLog>();
    BacklogClear(log_.get());
    GetDialogServices().log = log_.get();
    pictures_.Write("system/if_win.itp");
    for (const char* face : {"f_00003.itp", "f_00004.itp"}) pictures_.Write(std::string("visual/talkface/") + face);
    w_ = std::make_unique<TalkWindow>();
    TalkWindowInit(w_.get(), 2);
  }
  void TearDown() override { TalkWindowClose(w_.get(), 0); }

  int32_t FaceRefs() const { return pictures_.Refs("f_"); }
  int32_t TypeSounds() const {
    int32_t n = 0;
    for (int32_t s : world_.Sounds()) n += s == kTalkTypeSe;
    return n;
  }

  FakeDialogWorld world_;
  DialogPictures pictures_{world_};
  std::unique_ptr<MessageLog> log_;
  std::unique_ptr<TalkWindow> w_;
};

// Frame by frame: after frame f, typedPos and the typing sounds so far.
TEST_F(TalkWindowTest, TypingTable) {
  struct Step {
    int32_t frame;
    int32_t typedPos;
    int32_t sounds;
  };
  struct Case {
    const char* text;
    int32_t speed;
    std::vector<Step> steps;
  } cases[] = {
      // W5: each following character costs 6.
      {"#5Wabc", 0, {{1, 3, 0}, {5, 3, 0}, {6, 4, 1}, {11, 4, 1}, {12, 5, 2}, {18, 6, 3}}},
      // Between two R codes characters appear at once and silently.
      {"a#Rxyz#Rb", 0, {{1, 1, 1}, {2, 9, 2}}},
      // Slow: half a character a frame.
      {"ab", -1, {{1, 0, 0}, {2, 1, 1}, {4, 2, 2}}},
      // Instant: the whole page in one update, line feeds skipped.
      {"abc\xE3\x81\x82", 2, {{1, 6, 4}}},
  };
  for (const Case& c : cases) {
    ResetSoundCalls();
    GetDialogServices().messageSpeed = c.speed;
    TalkWindowSetText(w_.get(), "Ana", c.text, nullptr, nullptr, 1);
    int32_t frame = 0;
    for (const Step& s : c.steps) {
      while (frame < s.frame) {
        TalkWindowUpdate(w_.get(), 1.0f);
        ++frame;
      }
      EXPECT_EQ(w_->typedPos, s.typedPos) << c.text << " frame " << s.frame;
      EXPECT_EQ(TypeSounds(), s.sounds) << c.text << " frame " << s.frame;
    }
  }
}

TEST_F(TalkWindowTest, LinesPerModeAndBacklog) {
  TalkWindowSetText(w_.get(), "Ana", "hello", nullptr, nullptr, 0);
  EXPECT_STREQ(w_->text, "hello\n\n");  // a talk window keeps three lines
  EXPECT_EQ(log_->count, 1);
  EXPECT_STREQ(log_->entries[0].text, "#874chello");
  EXPECT_STREQ(log_->entries[0].speaker, "Ana");
  TalkWindow notice{};
  TalkWindowInit(&notice, 0);
  TalkWindowSetText(&notice, nullptr, "got it", nullptr, nullptr, 0);
  EXPECT_STREQ(notice.text, "got it");
  TalkWindowClose(&notice, 0);
}

TEST_F(TalkWindowTest, AutoAdvanceWaitFollowsSpeedAndVoice) {
  DialogServices& s = GetDialogServices();
  s.contextFlags = 0x2000000;
  s.autoMode = 1;
  for (int32_t speed : {0, 1, -1}) {
    s.autoSpeed = speed;
    TalkWindowSetText(w_.get(), "Ana", "ab1d", nullptr, nullptr, 1);
    const float sp = static_cast<float>(speed);
    EXPECT_NEAR(w_->autoWait, 0.75f * 4 * (2.66667f - sp) + 60 - 30 * sp, 1e-3) << speed;
  }
  // With a voice: each frame asks the engine whether the talk voice still plays (nothing plays
  // before the mixer exists), then waits 1 + 15 (1 - s) frames.
  s.autoSpeed = 0;
  s.messageSpeed = 2;
  TalkWindowSetText(w_.get(), "Ana", "#7Vhi", nullptr, nullptr, 1);
  TalkWindowUpdate(w_.get(), 1.0f);
  ASSERT_EQ(world_.Voices(), std::vector<int32_t>{7});
  EXPECT_EQ(SoundTraceEngine::Calls(kSoundCallPlayVoice)[0].args[1], 257);
  EXPECT_EQ(w_->voiceNo, 7);
  ResetSoundCalls();
  int32_t frames = 0;
  while (w_->active && frames < 100) {
    TalkWindowUpdate(w_.get(), 1.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 15);
  EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallIsPlaying), std::vector<int32_t>(static_cast<size_t>(frames), 257));
}

TEST_F(TalkWindowTest, AdvanceInputCompletesThenClosesAndCommits) {
  GetDialogServices().messageSpeed = 0;
  TalkWindowSetText(w_.get(), "Ana", "abcdef", nullptr, nullptr, 1);
  w_->prompt = 1;
  world_.advance_input = 1;
  TalkWindowUpdate(w_.get(), 1.0f);  // page not complete: the rest comes next update
  EXPECT_TRUE(w_->active);
  TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_EQ(w_->typedPos, 6);
  TalkWindowUpdate(w_.get(), 1.0f);  // complete: advance closes
  EXPECT_FALSE(w_->active);
  EXPECT_EQ(world_.Sounds().back(), kTalkPageSe);
  world_.advance_input = 0;
  for (int32_t i = 0; i < 20; ++i) TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_EQ(w_->openTimer, 0.0f);
  EXPECT_EQ(w_->text[0], '\0');
}

// A new speaker closes the open window first; the text goes on once it has closed.
TEST_F(TalkWindowTest, NewSpeakerWaitsForTheClose) {
  TalkWindowSetText(w_.get(), "Ana", "hi", nullptr, nullptr, 0);
  for (int32_t i = 0; i < 9; ++i) TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_TRUE(TalkWindowReadyForSpeaker(w_.get(), "Ana"));
  int32_t frames = 0;
  while (!TalkWindowReadyForSpeaker(w_.get(), "Bo") && frames < 50) {
    TalkWindowUpdate(w_.get(), 1.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 9);
  EXPECT_EQ(w_->openTimer, 0.0f);
}

// Cuts on sequence boundaries; typing and '#' codes stop at the terminator.
TEST_F(TalkWindowTest, LongTextsAndCodesNeverPassTheTerminator) {
  GetDialogServices().messageSpeed = 2;
  std::string text(765, 'a');
  text += "\xE3\x81\x82\xE3\x81\x82";
  TalkWindowSetText(w_.get(), std::string(62, 'n').append("\xC3\xA9").c_str(), text.c_str(), nullptr, nullptr, 1);
  EXPECT_EQ(std::strlen(w_->text), 765u);
  EXPECT_EQ(std::strlen(w_->name), 62u);
  TalkWindowUpdate(w_.get(), 1.0f);
  TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_EQ(w_->typedPos, 765);
  // A code cut off at the end, a lone lead byte at the end.
  for (const char* t : {"ab#12", "ab#", "ab\xE3", "\x80\x80"}) {
    TalkWindowSetText(w_.get(), "Ana", t, nullptr, nullptr, 1);
    TalkWindowUpdate(w_.get(), 1.0f);
    EXPECT_LE(w_->typedPos, static_cast<int32_t>(std::strlen(t))) << t;
    EXPECT_TRUE(TalkWindowIsTextDone(w_.get())) << t;
  }
}

TEST_F(TalkWindowTest, FaceChangesReleaseTheHeldFace) {
  GetDialogServices().messageSpeed = 2;
  TalkWindowSetText(w_.get(), "Ana", "#3Fhello #4Fthere #4Fagain", nullptr, nullptr, 1);
  TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_EQ(FaceRefs(), 1);
  EXPECT_EQ(pictures_.Name(w_->faceSlot).rfind("f_00004", 0), 0u);
  EXPECT_EQ(w_->faceWidth, 256);
  EXPECT_EQ(w_->faceHeight, 256);
  EXPECT_EQ(w_->faceColour, 0xFFFFFFFFu);
  // A protected face released with one reference left logs and is still released.
  pictures_.manager()->keep[w_->faceSlot] = 2;
  const std::string out = CaptureStdout([&] { TalkWindowClose(w_.get(), 0); });
  EXPECT_NE(out.find("tex_ProtectErr33!!"), std::string::npos);
  EXPECT_EQ(FaceRefs(), 0);
  EXPECT_EQ(w_->faceSlot, -1);
  // A face path past 259 bytes is refused with a log.
  const std::string root(300, 'r');
  const char* dataRoot = GetDialogServices().dataRoot;
  GetDialogServices().dataRoot = root.c_str();
  const std::string refused = CaptureStdout([&] {
    TalkWindowSetText(w_.get(), "Ana", "#5Fhi", nullptr, nullptr, 1);
    TalkWindowUpdate(w_.get(), 1.0f);
  });
  EXPECT_NE(refused.find("path too long"), std::string::npos);
  EXPECT_EQ(w_->faceSlot, -1);
  GetDialogServices().dataRoot = dataRoot;
}

TEST_F(TalkWindowTest, CodesPlaceAndAnimate) {
  FakeDialogWorld::Speaker speaker;
  speaker.name = "Bo";
  speaker.anchorX = 1700;
  world_.eventRows = {5, 11, -1, 12, -1, -1, 1005, 21, -1, -1, -1, 22};
  GetDialogServices().messageSpeed = 2;
  TalkWindowSetSpeakerText(w_.get(), &speaker, "#5a#5ehi", nullptr, nullptr);
  EXPECT_EQ(w_->posX, 960.0f);  // projected x - 480, limited to 960
  EXPECT_EQ(w_->posY, 880.0f);
  TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_EQ(world_.bodyMotions.size(), 2u);
  EXPECT_EQ(world_.slotMotions, (std::vector<std::pair<int32_t, int32_t>>{{1, 12}, {3, 22}}));
  TalkWindowClose(w_.get(), 0);
  TalkWindowSetSpeakerText(w_.get(), &speaker, "#3Mwide", nullptr, nullptr);
  EXPECT_EQ(w_->style, 1);
  TalkWindowSetSpeakerText(w_.get(), &speaker, "#1Mright", nullptr, nullptr);
  EXPECT_EQ(w_->posX, 960.0f);
  speaker.objectSet = 200;
  const std::string out = CaptureStdout([&] {
    TalkWindowSetSpeakerText(w_.get(), &speaker, "#1ax", nullptr, nullptr);
    TalkWindowUpdate(w_.get(), 1.0f);
  });
  EXPECT_NE(out.find("GetEvAniSet id hen"), std::string::npos);
}

}  // namespace

// The inputs that only talk windows take advance a talk window (mode 2) and leave a notice
// window (mode 0) waiting.
TEST_F(TalkWindowTest, TalkOnlyInputsAdvanceOnlyTalkWindows) {
  auto notice = std::make_unique<TalkWindow>();
  TalkWindowInit(notice.get(), 0);
  world_.advance_input = kAdvanceTalkOnly;
  for (TalkWindow* w : {w_.get(), notice.get()}) {
    TalkWindowSetText(w, "A", "hi", nullptr, nullptr, 0);
    for (int32_t f = 0; f < 8; ++f) TalkWindowUpdate(w, 1.0f);
  }
  EXPECT_FALSE(w_->active);
  EXPECT_TRUE(notice->active);
  world_.advance_input = kAdvanceAny;
  TalkWindowUpdate(notice.get(), 1.0f);
  EXPECT_FALSE(notice->active);
  TalkWindowClose(notice.get(), 0);
}

// Space advances as it goes down, not while it is held, and not when it is the first key of
// the action that owns it.
TEST(DialogAdvanceInput, SpaceUnlessItBelongsToItsAction) {
  constexpr int32_t kSpace = 0x20;
  KeyboardInput* keys = GetKeyboardInput();
  const ActionKeys owner = ActionBindingsAt(159);
  const struct {
    int32_t held, heldPrev;
    bool ownedBySpace;
    int32_t want;
  } cases[] = {{1, 0, false, kAdvanceAny}, {2, 1, false, 0}, {0, 0, false, 0}, {1, 0, true, 0}};
  for (const auto& c : cases) {
    ActionBindingsSet(159, c.ownedBySpace ? ActionKeys{kSpace, -1, owner.padSlot} : owner, 1);
    keys->held[kSpace] = c.held;
    keys->heldPrev[kSpace] = c.heldPrev;
    EXPECT_EQ(DialogAdvanceInput(), c.want) << c.held << " " << c.heldPrev << " " << c.ownedBySpace;
  }
  ActionBindingsSet(159, owner, 1);
  keys->held[kSpace] = keys->heldPrev[kSpace] = 0;
}
