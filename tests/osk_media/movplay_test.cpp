#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "hal/image.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

#ifdef VELMARCH_MOVPLAY
namespace {

// The tool's pictures are every picture of the 3 s movie at 30 a second, its sound the 2.5 s
// track with the player's 2 s of closing silence.
TEST(Movplay, WritesEveryPictureAndTheSound) {
  TempDir dir("movplay");
  const std::string command = std::string(VELMARCH_MOVPLAY) + " " + TestMedia("movie_short_audio.webm") + " " + dir.path();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ASSERT_EQ(pclose(pipe), 0) << out;
  int frames = -1;
  long long soundFrames = -1;
  ASSERT_EQ(std::sscanf(out.c_str(), "frames %d\nsound frames %lld", &frames, &soundFrames), 2) << out;
  EXPECT_EQ(frames, 90);
  EXPECT_NEAR(soundFrames / 48000.0, 4.5, 0.05);
  hal::image::Picture last;
  ASSERT_EQ(hal::image::DecodePngFile(dir.Join("frame_0089.png").c_str(), 4096, &last), hal::image::Status::kOk);
  EXPECT_EQ(last.width, 64);
  EXPECT_EQ(last.height, 36);
  std::ifstream wav(dir.Join("sound.wav"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<long long>(wav.tellg()), 44 + soundFrames * 4);
}

}  // namespace
#endif
