// The sndplay tool end to end: the half-second 440 Hz test tone played through the engine into a
// WAV capture, which must be a readable file holding the tone at its length and pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hal/audio/audio.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

#ifdef VELMARCH_SNDPLAY
namespace {

TEST(Sndplay, CapturesTheToneAtItsLengthAndPitch) {
  TempDir dir("sndplay");
  const std::string wav = dir.Join("out.wav");
  const std::string command =
      std::string(VELMARCH_SNDPLAY) + " " + TestMedia("tone_mono.opus") + " --capture " + wav + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ASSERT_EQ(pclose(pipe), 0) << out;
  EXPECT_NE(out.find("sndplay: playing tone_mono"), std::string::npos) << out;

  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(hal::audio::ReadCaptureFile(wav, &rate, &channels, &samples));
  ASSERT_EQ(rate, hal::audio::kMixRate);
  ASSERT_EQ(channels, hal::audio::kMixChannels);
  // The capture runs from the engine's start to the tool's end: silence, the tone, silence. The
  // tone's span is counted in mixed frames, so a slow machine only stretches the silences.
  const size_t frames = samples.size() / channels;
  constexpr int16_t kQuiet = 655;  // 2 % of full scale; the tone stands at about half
  size_t first = frames, last = 0;
  int16_t loudest = 0;
  size_t uneven = 0;
  for (size_t f = 0; f < frames; ++f) {
    const int16_t left = samples[f * channels], right = samples[f * channels + 1];
    uneven += left != right ? 1 : 0;
    if (std::abs(left) <= kQuiet) continue;
    first = std::min(first, f);
    last = f;
    loudest = std::max<int16_t>(loudest, static_cast<int16_t>(std::abs(left)));
  }
  ASSERT_LT(first, frames) << "the capture is silent";
  EXPECT_EQ(uneven, 0u) << "a mono sound without position plays on both sides alike";
  EXPECT_GT(loudest, 8000);
  const double seconds = static_cast<double>(last - first + 1) / rate;
  EXPECT_NEAR(seconds, 0.5, 0.02);
  EXPECT_LT(static_cast<double>(frames) / rate, 60.0);
  // 440 Hz: two sign changes a period.
  int32_t crossings = 0;
  for (size_t f = first + 1; f <= last; ++f)
    crossings += (samples[(f - 1) * channels] < 0) != (samples[f * channels] < 0) ? 1 : 0;
  EXPECT_NEAR(crossings / (2.0 * seconds), 440.0, 10.0);
}

}  // namespace
#endif
