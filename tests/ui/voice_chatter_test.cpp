#include "ui/popups/voice_chatter.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/backlog.h"
#include "sound/sound.h"
#include "support/popup_world.h"

namespace {

class VoiceChatterTest : public testing::Test {
 protected:
  VoiceChatterTest() {
    sound_.initialised = 1;
    SetSound(&sound_);
    ResetSoundCalls();
    VoiceChatterInit(&chatter_, nullptr);
  }
  ~VoiceChatterTest() override {
    VoiceChatterStop(&chatter_, 4);
    SetSound(nullptr);
  }
  void Push(const char* text, int32_t voice = -1, int32_t duration = 100) {
    VoiceChatterPush(&chatter_, text, voice, "BRENN", 0, duration, 1);
  }
  // Sound calls of one kind since the last reset.
  std::vector<SoundCall> Calls(int32_t kind) {
    std::vector<SoundCall> out;
    for (int32_t i = 0; i < SoundCallCount(); ++i) {
      SoundCall call;
      if (SoundCallAt(i, &call) && call.kind == kind) out.push_back(call);
    }
    return out;
  }

  PopupWorld world_;
  CSound sound_;
  VoiceChatter chatter_{};
  MessageLog* log_ = &world_.scene->messageLog;
};

TEST_F(VoiceChatterTest, AFourthCaptionFadesTheOldestVisibleAndTheNinthFreesTheOldest) {
  for (const char* t : {"one", "two", "three"}) Push(t);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(chatter_.slots[i].remaining, 100.0f);
  Push("four");
  EXPECT_STREQ(chatter_.slots[3].text, "one");
  EXPECT_FLOAT_EQ(chatter_.slots[3].remaining, 0.0f);
  EXPECT_FLOAT_EQ(chatter_.slots[2].remaining, 100.0f);
  for (const char* t : {"5", "6", "7", "8"}) Push(t);
  EXPECT_STREQ(chatter_.slots[7].text, "one");
  Push("9");
  EXPECT_STREQ(chatter_.slots[7].text, "two");
  EXPECT_STREQ(chatter_.slots[0].text, "9");
}

TEST_F(VoiceChatterTest, DurationWorkedOutFromTheVoice) {
  world_.VoiceLength(77, 3300);
  struct Case {
    int32_t voice, duration;
    float remaining;
  } cases[] = {{77, -30, 130.0f}, {-1, -30, 390.0f}, {10001, -5, 365.0f}, {77, 40, 40.0f}};
  for (const Case& c : cases) {
    Push("line", c.voice, c.duration);
    EXPECT_FLOAT_EQ(chatter_.slots[0].remaining, c.remaining) << c.voice << " " << c.duration;
  }
  // 130 ticks shown: still in at tick 129, fading from tick 130.
  Push("line", 77, -30);
  for (int32_t t = 0; t < 129; ++t) VoiceChatterUpdate(&chatter_, 1.0f);
  EXPECT_FLOAT_EQ(chatter_.slots[0].fade, 10.0f);
  VoiceChatterUpdate(&chatter_, 1.0f);
  EXPECT_FLOAT_EQ(chatter_.slots[0].fade, 9.0f);
}

TEST_F(VoiceChatterTest, VoicePlaysOnceFadedInAndTheFaceIsFoundInAnyCase) {
  world_.Face(10, 42);
  VoiceChatterPush(&chatter_, "Burning!", 12345, "brennt", 1, 100, 1);
  EXPECT_STREQ(chatter_.slots[0].speaker, "brennt");
  EXPECT_EQ(ChatterFaceIndex("BrennT"), 10);
  EXPECT_EQ(ChatterFaceIndex("nobody"), -1);
  for (int32_t t = 0; t < 9; ++t) VoiceChatterUpdate(&chatter_, 1.0f);
  EXPECT_TRUE(Calls(kSoundCallPlayGrouped).empty());
  EXPECT_EQ(chatter_.slots[0].face, 42);
  VoiceChatterUpdate(&chatter_, 1.0f);
  auto plays = Calls(kSoundCallPlayGrouped);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args[0], 12345);
  EXPECT_EQ(static_cast<uint32_t>(plays[0].args[2]), kVoiceGroup);
  EXPECT_EQ(plays[0].args[3], 1);
  EXPECT_EQ(chatter_.active, 3);
  EXPECT_EQ(chatter_.duck, 3);
  // The counters run down with the scene; the voices stop when the active one runs out.
  for (int32_t i = 0; i < 3; ++i) VoiceChatterTick(&chatter_);
  EXPECT_FALSE(VoiceChatterIsActive(&chatter_));
  EXPECT_EQ(chatter_.duck, 0);
  ASSERT_EQ(Calls(kSoundCallStopSE).size(), 1u);
  // Type 1 draws the face at the left and moves the text right.
  world_.draws.clear();
  VoiceChatterDraw(&chatter_, 100.0f, 200.0f, 1.0f);
  ASSERT_EQ(world_.draws.size(), 3u);
  EXPECT_EQ(world_.draws[1], "face 42 -479 217 a1.00");
  EXPECT_EQ(world_.draws[2], "text -369 228 'Burning!' 32 x1.00 FFFFFFFF a1.00");
}

TEST_F(VoiceChatterTest, EachCaptionIsLoggedAsAnActiveVoiceEntry) {
  VoiceChatterPush(&chatter_, "Over here", 501, "MAUVIN", 1, 60, 1);
  const MessageLogEntry& e = log_->entries[0];
  EXPECT_EQ(e.kind, 4);
  EXPECT_STREQ(e.speaker, "mauvin");
  EXPECT_STREQ(e.text, "Over here");
  EXPECT_EQ(e.voice, 501);
  EXPECT_EQ(e.chatterType, 1);
  EXPECT_EQ(e.textLength, 10);
  EXPECT_EQ(log_->count, 1);
  BacklogSetSuppress(log_, true);
  VoiceChatterPush(&chatter_, "Quiet", 502, "MAUVIN", 1, 60, 1);
  EXPECT_EQ(log_->count, 1);
}

TEST_F(VoiceChatterTest, StopModes) {
  struct Case {
    int32_t mode;
    size_t stops, plays;
    bool entriesKept;
    float remaining;  // of the entry still fading in
  } cases[] = {{0, 0, 0, true, 100}, {1, 1, 0, true, 100}, {2, 1, 0, true, 0}, {3, 0, 1, true, 0}, {4, 1, 0, false, 0}};
  for (const Case& c : cases) {
    Push("old", 300);
    for (int32_t t = 0; t < 10; ++t) VoiceChatterUpdate(&chatter_, 1.0f);  // in, voice played
    Push("new", 301);
    ResetSoundCalls();
    VoiceChatterStop(&chatter_, c.mode);
    EXPECT_EQ(Calls(kSoundCallStopSE).size(), c.stops) << c.mode;
    auto plays = Calls(kSoundCallPlayGrouped);
    ASSERT_EQ(plays.size(), c.plays) << c.mode;
    if (c.plays) {
      EXPECT_EQ(plays[0].args[0], 301);
    }
    EXPECT_EQ(chatter_.slots[0].text != nullptr, c.entriesKept) << c.mode;
    if (c.entriesKept) {
      EXPECT_FLOAT_EQ(chatter_.slots[0].remaining, c.remaining) << c.mode;
    }
    VoiceChatterStop(&chatter_, 4);
  }
}

}  // namespace
