#include "sound/sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/sound_area.h"
#include "support/capture.h"
#include "support/sound_test_engine.h"

namespace {

class Sound : public testing::Test {
 protected:
  void SetUp() override {
    ConfigureTestSound(&sound_);
    SetSound(&sound_);
    ResetSoundCalls();
  }
  void TearDown() override {
    sound_.Shutdown();
    SetSound(nullptr);
  }
  static std::vector<SoundCall> Calls() {
    std::vector<SoundCall> out;
    for (int32_t i = 0; i < SoundCallCount(); ++i) {
      SoundCall call{};
      if (SoundCallAt(i, &call)) out.push_back(call);
    }
    return out;
  }
  CSound sound_;
};

TEST_F(Sound, BeforeInitAndAfterShutdownNothingReachesTheEngine) {
  auto refusedAll = [this] {
    EXPECT_EQ(sound_.StopBgm(0, 1000), 0);
    EXPECT_EQ(sound_.StopByName("se001", 1, 1000), 0);
    EXPECT_EQ(LoadSE(3), 0);
    EXPECT_EQ(IsLoadedSE(3), -1);
    EXPECT_EQ(PlaySE3D(3, 100), 1);  // handed over; the stopped engine drops it
    EXPECT_EQ(SoundCallCount(), 0);
  };
  EXPECT_EQ(sound_.initialised.load(), 0);
  refusedAll();

  EXPECT_TRUE(sound_.Init());
  EXPECT_EQ(sound_.initialised.load(), 1);
  EXPECT_EQ(LoadSE(3), 1);
  EXPECT_EQ(IsLoadedSE(3), 1);
  EXPECT_EQ(sound_.Shutdown(), 1);
  EXPECT_EQ(sound_.initialised.load(), 0);
  EXPECT_EQ(sound_.Shutdown(), 1);  // always 1, also when nothing runs
  ResetSoundCalls();
  refusedAll();

  // A new start has nothing loaded from the last run.
  sound_.Init();
  EXPECT_EQ(IsLoadedSE(3), 0);
}

TEST_F(Sound, StopBgmTakesChannelsZeroToSixteen) {
  sound_.Init();
  const struct {
    int32_t channel, result;
  } cases[] = {{-1, 0}, {0, 1}, {8, 1}, {16, 1}, {17, 0}};
  for (const auto& c : cases) EXPECT_EQ(sound_.StopBgm(c.channel, 1000), c.result) << c.channel;
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, kSoundCallStopBgm);
  EXPECT_EQ(calls[0].args[0], 0);
  EXPECT_EQ(calls[0].args[1], 1000);
  EXPECT_EQ(calls[2].args[0], 16);
}

TEST_F(Sound, RequestsAreRecordedWithTheirArguments) {
  sound_.Init();
  EXPECT_EQ(sound_.StopByName("se/se0012", 2, 1000), 0);  // 0 either way
  EXPECT_EQ(PlaySE3D(7, 100), 1);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, kSoundCallStopByName);
  EXPECT_STREQ(calls[0].name, "se/se0012");
  EXPECT_EQ(calls[0].args[0], 2);
  EXPECT_EQ(calls[0].args[1], 1000);
  EXPECT_EQ(calls[1].kind, kSoundCallPlaySE3D);
  EXPECT_EQ(calls[1].args[0], 7);
  EXPECT_EQ(calls[1].args[1], 100);
}

// The requests the mixer will answer: each is recorded with its arguments while the engine
// runs and answers the empty value; a stopped engine records none.
TEST_F(Sound, TheMixersRequestsAnswerTheirEmptyValues) {
  auto requests = [] {
    EXPECT_EQ(PlayVoice(7, 257, 1, 2), 1);
    EXPECT_FALSE(IsSoundPlaying(257));
    EXPECT_EQ(StopAllSE(1200), 1);
    EXPECT_EQ(StopSENumber(40, 1, 32, 300), 1);
    EXPECT_EQ(StopSELabel(9, 150), 1);
    EXPECT_EQ(SoundEnvRemap(5), -1);
  };
  requests();
  EXPECT_EQ(SoundCallCount(), 0);
  sound_.Init();
  requests();
  struct Expected {
    int32_t kind;
    int32_t args[4];
  } const expected[] = {
      {kSoundCallPlayVoice, {7, 257, 1, 2}}, {kSoundCallIsPlaying, {257}},   {kSoundCallStopAllSE, {1200}},
      {kSoundCallStopSENumber, {40, 1, 32, 300}}, {kSoundCallStopSELabel, {9, 150}}, {kSoundCallEnvRemap, {5}},
  };
  const std::vector<SoundCall> calls = Calls();
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, expected[i].kind) << i;
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(calls[i].args[k], expected[i].args[k]) << i << " " << k;
  }
}

TEST_F(Sound, SoundEffectNumbersOutsideTheTable) {
  sound_.Init();
  EXPECT_NE(CaptureStdout([] { EXPECT_EQ(LoadSE(3000), 0); }).find("LoadSE no over"), std::string::npos);
  EXPECT_NE(CaptureStdout([] { EXPECT_EQ(IsLoadedSE(3000), 0); }).find("IsLoadedSE no over"), std::string::npos);
  EXPECT_NE(CaptureStdout([] { EXPECT_EQ(PlaySE3D(3000, 100), 0); }).find("PlaySE3D no over"), std::string::npos);
  EXPECT_NE(CaptureStdout([] { EXPECT_EQ(PlaySE3D(-1, 100), 0); }).find("PlaySE3D no over"), std::string::npos);
  EXPECT_EQ(SoundCallCount(), 0);
  // The last number of the table is an ordinary one.
  EXPECT_EQ(IsLoadedSE(2999), 0);
  EXPECT_EQ(LoadSE(2999), 1);
  EXPECT_EQ(IsLoadedSE(2999), 1);
  EXPECT_EQ(IsLoadedSE(2998), 0);
}

TEST_F(Sound, TheFadeStepIsRecordedWithoutAnEngine) {
  SetSound(nullptr);
  UpdateSEFades(0.5f);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, kSoundCallUpdateSEFades);
  EXPECT_FLOAT_EQ(calls[0].step, 0.5f);
}

// The area's reset forgets the engine, the call log and the loaded sound effects.
TEST_F(Sound, TheAreaResetForgetsTheEngineAndTheLog) {
  sound_.Init();
  LoadSE(7);
  ASSERT_GT(SoundCallCount(), 0);
  ResetSoundArea();
  EXPECT_EQ(GetSound(), nullptr);
  EXPECT_EQ(SoundCallCount(), 0);
  EXPECT_NE(IsLoadedSE(7), 1);
}

TEST_F(Sound, OnlyTheNewestCallsAreKept) {
  for (int32_t i = 0; i < kSoundCallsKept + 2; ++i) UpdateSEFades(static_cast<float>(i));
  EXPECT_EQ(SoundCallCount(), kSoundCallsKept + 2);
  SoundCall call{};
  EXPECT_FALSE(SoundCallAt(1, &call));
  ASSERT_TRUE(SoundCallAt(2, &call));
  EXPECT_FLOAT_EQ(call.step, 2.0f);
  ASSERT_TRUE(SoundCallAt(kSoundCallsKept + 1, &call));
  EXPECT_FLOAT_EQ(call.step, static_cast<float>(kSoundCallsKept + 1));
  EXPECT_FALSE(SoundCallAt(kSoundCallsKept + 2, &call));
}

}  // namespace
