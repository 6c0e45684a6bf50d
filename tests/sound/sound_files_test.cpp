// Sounds by file: the path from a name, and what a play and a load hand to the engine.
#include "sound/sound_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libmisc/paths.h"
#include "sound/sound.h"
#include "sound/sound_area.h"

namespace {

std::string Root() { return std::string(DataPath(GetPathState(), "se")) + "/"; }

TEST(SoundFilePath, TheSoundRootAndTheNameWithoutItsExtension) {
  char out[kSoundPathSize];
  const std::pair<const char*, std::string> cases[] = {
      {"se_water.wav", "se_water"},
      {"se_water", "se_water"},
      {"amb/rain.ogg", "amb/rain"},
      {"v1.2/drip", "v1.2/drip"},  // a point in a folder is not an extension
      {"a.b.opus", "a.b"},
  };
  for (const auto& [name, tail] : cases) {
    ASSERT_TRUE(SoundFilePath(name, out)) << name;
    EXPECT_EQ(std::string(out), Root() + tail);
  }
  // No name, and a name that does not fit, give an empty path.
  EXPECT_FALSE(SoundFilePath(nullptr, out));
  EXPECT_FALSE(SoundFilePath("", out));
  EXPECT_EQ(out[0], 0);
  const std::string longName(300, 'x');
  EXPECT_FALSE(SoundFilePath(longName.c_str(), out));
  EXPECT_EQ(out[0], 0);
  char small[8];
  EXPECT_FALSE(SoundFilePath("se_water", small, sizeof small));
}

TEST(SoundFiles, PlaysAndLoadsReachARunningEngineOnly) {
  CSound sound;
  SetSound(&sound);
  ResetSoundCalls();
  SoundFilePlay play{};
  play.path = "/data/se/se_water";
  play.volume = 90.0f;
  play.soundId = 0x10000004;
  EXPECT_EQ(PlaySoundFile(play), 0);  // not started
  EXPECT_EQ(SoundFileLoad(play.path), -1);
  sound.Init(nullptr);
  EXPECT_EQ(PlaySoundFile(play), 1);
  EXPECT_EQ(SoundFileLoad(play.path), 1);
  play.path = "";
  EXPECT_EQ(PlaySoundFile(play), 0);
  ASSERT_EQ(SoundCallCount(), 2);
  SoundCall call{};
  ASSERT_TRUE(SoundCallAt(0, &call));
  EXPECT_EQ(call.kind, kSoundCallPlayFile);
  EXPECT_STREQ(call.name, "/data/se/se_water");
  EXPECT_EQ(call.args[0], 0x10000004);
  EXPECT_EQ(call.request.volume, 90);
  ASSERT_TRUE(SoundCallAt(1, &call));
  EXPECT_EQ(call.kind, kSoundCallLoadFile);
  // A path longer than the log's field keeps its end, where the name is.
  sound.Shutdown();
  sound.Init(nullptr);
  const std::string longPath = std::string(100, 'd') + "/se_end";
  SoundFileLoad(longPath.c_str());
  ASSERT_TRUE(SoundCallAt(SoundCallCount() - 1, &call));
  EXPECT_EQ(std::string(call.name), longPath.substr(longPath.size() - 63));
  // Nothing plays yet, so no voice is ever reported playing.
  EXPECT_EQ(SoundFileIsPlaying(0x10000004, "/data/se/se_water"), 0);
  sound.Shutdown();
  SetSound(nullptr);
}

}  // namespace
