// The demo folder's sound tables and media read back through the engine's loaders: the
// sound-effect, voice and environment tables load without a complaint, every number the built
// screens play has an entry whose file decodes, the music table's tracks carry their loop, and
// the state table picks the field piece on the demo map and raises its layer in a fight.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/bgm_player.h"
#include "game/sound_tables.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "sound/sound_front_end.h"
#include "sound/stream_readers.h"
#include "support/capture.h"
#include "table/scene_voice.h"
#include "table/script_text.h"

namespace {

namespace fs = std::filesystem;

const std::string kDemo = VELMARCH_DEMO_DIR;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Channels and frames of an Opus file through the engine's reader; 0 channels when it does not open.
OpusStreamInfo OpusInfo(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  OpusReader reader = OpusReader::OpenBuffer(bytes.data(), bytes.size());
  return reader.HasValue() ? *reader.Info() : OpusStreamInfo{};
}

class DemoSoundFiles : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    PathStateSetAllFolders(GetPathState(), kDemo.c_str());
    scripts_->Init();
    (kDemo + "/").copy(scripts_->dataRoot, sizeof scripts_->dataRoot - 1);
  }
  void TearDown() override { scripts_->Shutdown(); }

  std::unique_ptr<ScrOperatorBase> scripts_ = std::make_unique<ScrOperatorBase>();
  std::unique_ptr<SoundFrontEnd> tables_ = std::make_unique<SoundFrontEnd>();
};

TEST_F(DemoSoundFiles, TheThreeTablesLoadWithoutALogLine) {
  ResetSoundFrontEnd(tables_.get(), nullptr, GetPathState());
  int32_t result = 0;
  const std::string log = CaptureStdout([&] { result = InitSoundFrontEnd(tables_.get(), scripts_.get()); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(log.find("SE Table Taju Teigi\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("SE Table Set No Okasi\n"), std::string::npos) << log;
  EXPECT_EQ(log, "");
  // The one environment row, through its symbol.
  EXPECT_EQ(tables_->soundEnvTable[0].alias, -1);
  EXPECT_FLOAT_EQ(tables_->soundEnvTable[0].params[3], 20000.0f);
  EXPECT_FLOAT_EQ(tables_->soundEnvTable[0].params[4], 0.1f);
}

// The numbers the title, the menus, the dialogs, the talk window, the demo fight, the walk on the
// demo ground and the map's ambient emitter play; each has an entry, and its file decodes as a
// mono 48 kHz Opus stream.
TEST_F(DemoSoundFiles, EveryNumberTheBuiltScreensPlayHasAnEntryWhoseFileDecodes) {
  ResetSoundFrontEnd(tables_.get(), nullptr, GetPathState());
  CaptureStdout([&] { ASSERT_EQ(InitSoundFrontEnd(tables_.get(), scripts_.get()), 1); });
  const int32_t played[] = {999,  1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1018, 1040, 1872,  // menus, talk
                            1100, 1853, 1859,                                                        // the fight
                            1200, 1201, 1202, 1203,                                                  // footsteps
                            1300};                                                                   // ambient
  for (int32_t number : played) {
    SCOPED_TRACE(number);
    const SETableEntry& e = tables_->seTable[number];
    ASSERT_NE(e.name[0], '\0');
    EXPECT_GT(e.volume, 0);
    const OpusStreamInfo info = OpusInfo(kDemo + "/se/" + e.name + ".opus");
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 48000u);
    EXPECT_GT(info.totalFrames, 480);  // at least 10 ms
  }
  // The ambient sound loops under its emitter and so must not be refused a restart.
  EXPECT_EQ(tables_->seTable[1300].retriggerInterval, 0);
  // The voice line of the start event, in both voice folders.
  const VoiceTableEntry& greeting = tables_->voiceTable[1];
  EXPECT_STREQ(greeting.name, "v0001");
  EXPECT_EQ(greeting.voiceNumber, 1);
  EXPECT_EQ(greeting.volume, 100);
  for (const char* folder : {"voice/", "voice_en/"}) {
    const OpusStreamInfo info = OpusInfo(kDemo + "/" + folder + greeting.name + ".opus");
    EXPECT_EQ(info.channels, 1) << folder;
    EXPECT_GT(info.seconds, 1.0f) << folder;  // a spoken sentence
  }
}

// The wave-defence battle's lines: every situation the battle asks for has a line of its speaker,
// every line names a voice of the voice table whose file is in both voice folders and whose
// length, by which the navigator waits out a pair of lines, covers both files.
TEST_F(DemoSoundFiles, TheBattlesLinesHaveTheirVoicesAndTheirLengths) {
  ResetSoundFrontEnd(tables_.get(), nullptr, GetPathState());
  CaptureStdout([&] { ASSERT_EQ(InitSoundFrontEnd(tables_.get(), scripts_.get()), 1); });
  SceneVoiceTable scenes{};
  SeInfoTable lengths{};
  std::string log = CaptureStdout([&] {
    ASSERT_TRUE(LoadSceneVoiceTable(&scenes, kDemo.c_str()));
    ASSERT_TRUE(LoadSeInfoTable(&lengths, kDemo.c_str()));
  });
  EXPECT_EQ(log, "");
  // (speaker, key): the navigator's later waves, clear and gauge lines, its second voice, the two
  // supporters' top-supporter, announcement and call lines.
  const std::pair<int32_t, int32_t> asked[] = {{149, 54}, {149, 55}, {149, 56}, {149, 57}, {149, 61},
                                               {149, 62}, {148, 71}, {148, 109}, {148, 72}, {129, 69}, {131, 69},
                                               {129, 83}, {131, 83}, {129, 84}, {131, 84}};
  for (const auto& [speaker, key] : asked) {
    int32_t found = 0;
    for (int32_t i = 0; i < scenes.count; ++i) found += scenes.records[i].speaker == speaker && scenes.records[i].key == key;
    EXPECT_EQ(found, 1) << speaker << " " << key;
  }
  for (int32_t i = 0; i < scenes.count; ++i) {
    const SceneVoiceRecord& r = scenes.records[i];
    SCOPED_TRACE(std::to_string(r.speaker) + " " + std::to_string(r.key));
    ASSERT_GT(r.voice, 0);
    ASSERT_LT(r.voice, kVoiceTableSize);
    const VoiceTableEntry& e = tables_->voiceTable[r.voice];
    ASSERT_NE(e.name[0], '\0');
    EXPECT_EQ(e.voiceNumber, r.voice);
    const int32_t ms = SeInfoFind(&lengths, e.name);
    for (const char* folder : {"voice/", "voice_en/"}) {
      const OpusStreamInfo info = OpusInfo(kDemo + "/" + folder + e.name + ".opus");
      EXPECT_EQ(info.channels, 1) << folder;
      EXPECT_GE(ms, static_cast<int32_t>(info.seconds * 1000.0f) - 1) << folder;
      EXPECT_LT(ms, static_cast<int32_t>(info.seconds * 1000.0f) + 2000) << folder;
    }
  }
  SceneVoiceTableFree(&scenes);
  SeInfoTableFree(&lengths);
}

// The Vorbis loop comments of a music file: LOOPSTART and the frame after the loop.
struct MusicFile {
  int32_t channels = 0, rate = 0;
  int64_t frames = 0;
  int32_t loopStart = 0, loopEnd = 0;
};

MusicFile ReadMusic(const std::string& path) {
  MusicFile m;
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return m;
  const vorbis_info* info = ov_info(&vf, -1);
  m.channels = info->channels;
  m.rate = static_cast<int32_t>(info->rate);
  m.frames = ov_pcm_total(&vf, -1);
  const vorbis_comment* c = ov_comment(&vf, -1);
  VorbisLoopFromComments(c->user_comments, c->comment_lengths, c->comments, &m.loopStart, &m.loopEnd);
  ov_clear(&vf);
  return m;
}

TEST_F(DemoSoundFiles, TheTitleAndFieldPiecesHaveTwoLoopingTracksEach) {
  BgmPlayer player;
  ASSERT_TRUE(LoadBgmTable(&player));
  struct Expected {
    int32_t id;
    const char* tracks[2];
  } pieces[] = {{2, {"title_melody", "title_bass"}}, {3, {"field_melody", "field_battle"}}};
  for (const Expected& want : pieces) {
    SCOPED_TRACE(want.id);
    const BgmTableEntry* row = nullptr;
    for (int32_t i = 0; i < player.rowCount; ++i)
      if (player.rows[i].id == want.id) row = &player.rows[i];
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->loop, 0);
    for (int32_t t = 0; t < kBgmTracks; ++t) {
      if (t >= 2) {
        EXPECT_STREQ(row->tracks[t], "") << t;
        continue;
      }
      EXPECT_STREQ(row->tracks[t], want.tracks[t]);
      const MusicFile m = ReadMusic(kDemo + "/bgm/" + row->tracks[t] + ".ogg");
      EXPECT_EQ(m.rate, 44100) << row->tracks[t];
      EXPECT_GE(m.channels, 1) << row->tracks[t];
      // The file's loop runs to its end, from where the table's loop starts; the tracks of a
      // piece are as long as each other so the layers stay together.
      EXPECT_EQ(m.loopStart, row->loopStart) << row->tracks[t];
      EXPECT_EQ(m.loopEnd, row->loopEnd) << row->tracks[t];
      EXPECT_EQ(m.frames, row->loopEnd) << row->tracks[t];
    }
  }
  FreeBgmTable(&player);
}

// The situation the state table reads, set by the test.
struct Situation {
  const char* map = "";
  bool scene = true;
  bool battle = false;
};
Situation& Now() {
  static Situation s;
  return s;
}

TEST_F(DemoSoundFiles, TheStateTablePicksTheFieldPieceOnTheDemoMapAndRaisesItsLayerInAFight) {
  BgmStateMachine machine;
  ASSERT_TRUE(LoadBgmStateTable(&machine));
  BgmWorld world;
  world.hasScene = [] { return Now().scene; };
  world.gameFlag = [](int32_t) { return 0; };
  world.mapName = [] { return Now().map; };
  world.stateActive = [](const char* name) { return Now().battle && std::strcmp(name, "STATE_GAME_BATTLE") == 0; };
  Now() = Situation{"demo01", true, false};
  const BgmStateEntry* walk = PickBgmState(&machine, &world);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->piece, 3);
  EXPECT_LT(walk->overrides[1], 0.0f);  // the layer keeps the table's silence
  Now().battle = true;
  const BgmStateEntry* fight = PickBgmState(&machine, &world);
  ASSERT_NE(fight, nullptr);
  EXPECT_EQ(fight->piece, 3);  // the same piece: only the layer changes
  EXPECT_FLOAT_EQ(fight->overrides[1], 100.0f);
  EXPECT_GT(fight->fade, 0.0f);
  // No row on another map or without a scene (the title plays its piece itself).
  Now() = Situation{"other", true, true};
  EXPECT_EQ(PickBgmState(&machine, &world), nullptr);
  Now() = Situation{"demo01", false, false};
  EXPECT_EQ(PickBgmState(&machine, &world), nullptr);
  FreeBgmStateTable(&machine);
}

// The logo movie the boot plays: VP9 pictures and a stereo Opus sound track, small enough to
// keep in the repository.
TEST_F(DemoSoundFiles, TheLogoMovieIsThere) {
  const std::string path = kDemo + "/movie/logo.webm";
  ASSERT_TRUE(fs::exists(path));
  EXPECT_GT(fs::file_size(path), 1000u);
  EXPECT_LT(fs::file_size(path), 200000u);
}

}  // namespace
