// Which sound output a run asks for: the command line's word, else the SDL device in a window and
// the null sink without one; the capture file is kept for the sound engine.
#include <cstdio>
#include <string>

#include "boot/boot_area.h"
#include "boot_fixture.h"
#include "hal/audio/audio.h"
#include "support/capture.h"

namespace audio_choice_test {

using hal::audio::SinkChoice;

TEST(AudioChoice, TheCommandLineWinsOverTheRunsDefault) {
  struct Case {
    const char* commandLine;
    bool window;
    bool ok;
    SinkChoice chosen;
  } cases[] = {
      {nullptr, true, true, SinkChoice::kSdl},
      {nullptr, false, true, SinkChoice::kNull},
      {"null", true, true, SinkChoice::kNull},
      {"sdl", false, true, SinkChoice::kSdl},
      {"SDL", true, false, SinkChoice::kNull},
      {"", true, false, SinkChoice::kNull},
  };
  for (const Case& c : cases) {
    SinkChoice chosen = SinkChoice::kNull;
    const char* word = c.commandLine ? c.commandLine : "(none)";
    EXPECT_EQ(ChooseAudioSink(c.commandLine, c.window, &chosen), c.ok) << word;
    if (c.ok) { EXPECT_EQ(chosen, c.chosen) << word << " window " << c.window; }
  }
}

class AudioChoiceRun : public BootRun {};

TEST_F(AudioChoiceRun, TheSwitchesAreKeptAndBadOnesEndTheRunWithAMessage) {
  struct Bad {
    std::vector<std::string> extra;
    const char* message;
  } bad[] = {
      {{"--audio", "alsa"}, "--audio needs sdl or null"},
      {{"--audio"}, "--audio needs sdl or null"},
      {{"--audio-capture"}, "--audio-capture needs a file name"},
      {{"--audio-capture", "/nonexistent-folder/x.wav"}, "--audio-capture cannot write"},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> args = {"velmarch", "--headless"};
    args.insert(args.end(), b.extra.begin(), b.extra.end());
    int result = 0;
    const std::string out = CaptureStdout([&] { result = bootfix::Run(args); });
    EXPECT_EQ(result, 2) << b.message;
    EXPECT_NE(out.find(b.message), std::string::npos) << out;
    EXPECT_EQ(bootfix::IndexOf("InitRoot"), -1) << "nothing was started";
  }
  StateOnly();
  const std::string path = ::testing::TempDir() + "velmarch_audio_choice.wav";
  int result = -1;
  const std::string out = CaptureStdout(
      [&] { result = bootfix::Run({"velmarch", "--headless", "--frames", "1", "--audio", "sdl", "--audio-capture", path}); });
  EXPECT_EQ(result, 0) << out;
  EXPECT_EQ(GetBootArea().audioSink, static_cast<int32_t>(SinkChoice::kSdl));
  EXPECT_EQ(std::string(GetBootArea().audioCapturePath), path);
  CaptureStdout([&] { result = bootfix::Run({"velmarch", "--headless", "--frames", "1"}); });
  EXPECT_EQ(GetBootArea().audioSink, static_cast<int32_t>(SinkChoice::kNull));
  EXPECT_STREQ(GetBootArea().audioCapturePath, "");
  std::remove(path.c_str());
}

// A headless capture follows the frames, not the wall clock: a run as fast as the machine allows
// and one held at 30 frames a second both give 300 frames' worth of sound, five seconds.
class AudioCaptureRun : public BootRun, public testing::WithParamInterface<const char*> {};

TEST_P(AudioCaptureRun, AHeadlessCaptureLastsAsLongAsItsFrames) {
  StateOnly();
  const std::string path = Path("frames.wav");
  std::vector<std::string> args = {"velmarch", "--headless", "--frames", "300", "--audio-capture", path};
  if (*GetParam()) args.insert(args.end(), {"--fps", GetParam()});
  int result = -1;
  const std::string out = CaptureStdout([&] { result = bootfix::Run(args); });
  ASSERT_EQ(result, 0) << out;
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(hal::audio::ReadCaptureFile(path, &rate, &channels, &samples));
  ASSERT_GT(rate * channels, 0u);
  const double seconds = static_cast<double>(samples.size()) / (rate * channels);
  EXPECT_NEAR(seconds, 5.0, 0.05) << out;
}

INSTANTIATE_TEST_SUITE_P(FastAndPaced, AudioCaptureRun, testing::Values("", "30"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(*info.param ? "Fps" : "Unpaced") + info.param;
                         });

}  // namespace audio_choice_test
