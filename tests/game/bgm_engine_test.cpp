// The game's music through the real engine: BgmPlay on the engine adapter, the BGM turn and the
// Sound pass run by the test, the mix read from the manual sink.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/bgm_player.h"
#include "sound/sound_engine.h"
#include "support/csv_text.h"
#include "support/fake_clock.h"
#include "support/sound_test_engine.h"
#include "support/temp_dir.h"
#include "table/table_file.h"

namespace {

std::string gDataRoot;

TEST(BgmEngine, BgmPlayIsHeardOnTheOtherBankAndFadesOutOnTheNextPiece) {
  TempDir dir;
  gDataRoot = dir.path();
  const std::vector<uint8_t> music = ReadWholeFile(std::string(VELMARCH_TEST_MEDIA) + "/bench_stereo_10s.ogg");
  ASSERT_FALSE(music.empty());
  dir.Write("bgm/low.ogg", music);
  dir.Write("bgm/high.ogg", music);

  FakeClock clock(5000000, 0);
  CSound sound;
  ConfigureTestSound(&sound, &clock);
  ASSERT_TRUE(sound.Init());
  hal::audio::ManualSink* sink = sound.ManualOutput();
  BgmWorld world;
  world.fileOpens = [](const char* path) { return std::string(path).find(".ogg") != std::string::npos; };
  world.dataRoot = gDataRoot.c_str();
  BgmPlayer player;
  uint8_t bank = 0;
  BindBgmEngine(&player, &sound, &bank, &world);
  CsvTextReader table = CsvFromText("//id\n5,1,0,0,low,100,high,50\n6,0,0,0,low,100\n");
  ASSERT_TRUE(LoadBgmTableFrom(&player, table, nullptr));
  TableFree(&table);

  auto tick = [&](int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      sound.BgmTurn();
      sound.SoundPass();
      sink->RenderPasses(1);
      clock.AdvanceMs(10);
    }
  };
  auto rms = [&] {
    const std::vector<float>& s = sink->Samples();
    double sum = 0.0;
    for (float x : s) sum += static_cast<double>(x) * x;
    return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
  };

  player.currentId = -1;
  BgmPlay(&player, 5, 0, nullptr);
  EXPECT_EQ(bank, 1);
  tick(30);
  EXPECT_TRUE(sound.IsStreamActive(8));
  EXPECT_TRUE(sound.IsStreamActive(9));
  EXPECT_EQ(sound.streams[9].group, 1008);
  EXPECT_FLOAT_EQ(sound.streams[9].volume, 0.5f);
  sink->ClearSamples();
  tick(10);
  EXPECT_GT(rms(), 0.05);

  // The next piece starts on bank 0 while the first fades out over 30 units (1 s) and stops.
  BgmPlay(&player, 6, 0, nullptr);
  EXPECT_EQ(bank, 0);
  tick(30);
  EXPECT_TRUE(sound.IsStreamActive(0));
  EXPECT_LT(sound.streams[8].volume, 1.0f);
  tick(100);
  EXPECT_FALSE(sound.IsStreamActive(8));
  EXPECT_FALSE(sound.IsStreamActive(9));
  EXPECT_TRUE(sound.IsStreamActive(0));
  FreeBgmTable(&player);
  sound.Shutdown();
}

}  // namespace
