// The table front end on the engine itself, without threads, mixing into the manual sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "libmisc/paths.h"
#include "sound/sound_engine.h"
#include "sound/sound_front_end.h"
#include "support/fake_assets.h"
#include "support/fake_clock.h"
#include "support/sound_test_engine.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace {

class FrontEndOnEngine : public testing::Test {
 protected:
  void SetUp() override {
    ConfigureTestSound(&sound_, &clock_, 8u << 20);
    ASSERT_TRUE(sound_.Init());
    sink_ = sound_.ManualOutput();
    ASSERT_NE(sink_, nullptr);
    PathStateClear(paths_.get());
    std::strcpy(paths_->dataFolder, "data");
    ResetSoundFrontEnd(f_.get(), &api_, paths_.get());
    std::strcpy(f_->seTable[5].name, "tone");
    f_->seTable[5].volume = 60;
    opus_ = ReadWholeFile(TestMedia("tone_mono.opus"));
    fake_assets::Install();
    fake_assets::AddMemory("data/se/tone.opus", opus_.data(), static_cast<int64_t>(opus_.size()));
  }
  void TearDown() override {
    fake_assets::Uninstall();
    sound_.Shutdown();
  }
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 10) {
      clock_.AdvanceMs(10);
      while (sound_.SeTurn()) {
      }
      sink_->RenderPasses(1);
    }
  }
  float Peak(int32_t ms) const {
    const std::vector<float>& s = sink_->Samples();
    const size_t frames = static_cast<size_t>(ms) * 48;
    const size_t total = s.size() / 2;
    float peak = 0.0f;
    for (size_t i = total > frames ? total - frames : 0; i < total; ++i) peak = std::max(peak, std::fabs(s[i * 2]));
    return peak;
  }

  FakeClock clock_{1000000, 0};
  CSound sound_;
  CSoundEngineApi api_{&sound_};
  hal::audio::ManualSink* sink_ = nullptr;
  std::unique_ptr<PathState> paths_{new PathState()};
  std::unique_ptr<SoundFrontEnd> f_{new SoundFrontEnd()};
  std::vector<uint8_t> opus_;
};

TEST_F(FrontEndOnEngine, ALoadTurnsAnAvailableFileIntoALoadedOne) {
  EXPECT_EQ(IsLoadedSE(f_.get(), 5), 3);
  EXPECT_EQ(IsLoadedSE(f_.get(), 6), 0);  // an empty entry names no file in memory
  LoadSE(f_.get(), 5);
  Run(30);
  EXPECT_EQ(IsLoadedSE(f_.get(), 5), 1);
}

TEST_F(FrontEndOnEngine, APlainPlaySoundsAtTheTableVolume) {
  // The same file at full volume through the engine gives the reference level.
  SoundPlayParams reference;
  std::strcpy(reference.name, "data/se/tone.opus");
  reference.ids[0] = 1;
  reference.idCount = 1;
  sound_.Play(reference);
  Run(100);
  const float full = Peak(50);
  ASSERT_GT(full, 0.1f);
  Run(600);  // the half-second tone has ended
  ASSERT_EQ(Peak(50), 0.0f);
  ASSERT_EQ(PlaySE2D(f_.get(), 5, 100, false, 0x55, false, -1, nullptr), 1);
  Run(100);
  EXPECT_NEAR(Peak(50) / full, 0.6f * 0.6f * 0.3334f, 0.005f);
}

}  // namespace
