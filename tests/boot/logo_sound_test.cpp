// The logo movie's sound, captured headless twice: a run clocked by frames mixes the movie's
// sound as the decoder delivers it, never silence for a decoder thread that is late, so the two
// captures are the same sample for sample.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "hal/audio/audio.h"

namespace logo_sound_test {
namespace {

constexpr int32_t kLogoFrames = 180;

class LogoSound : public BootRun {
 protected:
  std::vector<int16_t> CaptureTheLogo(const std::string& wav) {
    // Each run starts as the first did: no settings, devices or headless state kept.
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    PlayTheLogo();
    StateOnly();
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", std::to_string(kLogoFrames), "--audio-capture", wav}),
                0);
    });
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<int16_t> pcm;
    EXPECT_TRUE(hal::audio::ReadCaptureFile(wav, &rate, &channels, &pcm)) << out;
    if (!std::getenv("KEEP_LOGO_WAV")) std::remove(wav.c_str());
    return pcm;
  }
};

TEST_F(LogoSound, TheLogosSoundIsTheSameOnEveryRun) {
  const std::vector<int16_t> a = CaptureTheLogo(::testing::TempDir() + "velmarch_logo_a.wav");
  const std::vector<int16_t> b = CaptureTheLogo(::testing::TempDir() + "velmarch_logo_b.wav");
  ASSERT_FALSE(a.empty());
  int64_t loud = 0;
  for (int16_t s : a) loud += s > 256 || s < -256;
  EXPECT_GT(loud, 1000);  // the movie's sound was heard
  ASSERT_EQ(a.size(), b.size());
  size_t first = a.size();
  for (size_t i = 0; i < a.size() && first == a.size(); ++i)
    if (a[i] != b[i]) first = i;
  EXPECT_EQ(first, a.size()) << "the captures part at sample " << first;
}

}  // namespace
}  // namespace logo_sound_test
