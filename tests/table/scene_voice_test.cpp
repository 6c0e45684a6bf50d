#include "table/scene_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hal/crt_rand.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "support/capture.h"
#include "support/game_table_fakes.h"
#include "support/game_table_writers.h"
#include "support/temp_dir.h"

namespace scene_voice_test {
namespace {

using game_tables::VoiceRecord;

struct Voices {
  Voices() : dir("voices") {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
  }
  ~Voices() { SceneVoiceTableFree(&table); }
  bool Load(const game_tables::Bytes& file) {
    dir.Write("text/vo_scene.tbb", file);
    bool ok = false;
    CaptureStdout([&] { ok = LoadSceneVoiceTable(&table, dir.path().c_str()); });
    return ok;
  }
  int32_t Play(const int32_t* speaker, int32_t key, int32_t at = 0, int32_t delay = 0) {
    return PlaySceneVoice(&table, world.Access(), speaker, key, at, 1, 360, delay);
  }
  TempDir dir;
  SceneVoiceTable table{};
  FakeVoiceWorld world;
};

// The next value of the generator, left as it was.
uint16_t PeekRand(uint32_t seed) {
  hal::CrtSrand(seed);
  const auto r = static_cast<uint16_t>(hal::CrtRand());
  hal::CrtSrand(seed);
  return r;
}

}  // namespace

TEST(SceneVoices, TheFileLoadsOrLeavesTheTableEmpty) {
  const std::string texts = std::string("\0hello\0", 7);
  const std::vector<VoiceRecord> two = {{1, 5, 10}, {2, 5, 11, -1, 1}};
  struct Case {
    const char* what;
    game_tables::Bytes file;
    bool loaded;
    int32_t count;
  } cases[] = {
      {"two records", game_tables::SceneVoices(two, texts), true, 2},
      {"no records", game_tables::SceneVoices({}, ""), true, 0},
      {"version 2", game_tables::SceneVoices(two, texts, 2), false, 0},
      {"count beyond the file", game_tables::SceneVoices(two, texts, 1, 0x7FFFFFFF), false, 0},
      {"negative count", game_tables::SceneVoices(two, texts, 1, -3), false, 0},
      {"short header", game_tables::Bytes(12, 0), false, 0},
  };
  game_tables::Bytes cut = cases[0].file;
  cut.pop_back();
  for (Case& c : cases) {
    Voices v;
    EXPECT_EQ(v.Load(c.file), c.loaded) << c.what;
    EXPECT_EQ(v.table.count, c.count) << c.what;
    if (c.count == 0) {
      EXPECT_EQ(v.Play(nullptr, 5), -1) << c.what;
    }
  }
  Voices v;
  EXPECT_FALSE(v.Load(cut));
  EXPECT_EQ(v.table.count, 0);
}

// Candidates by key, flag and speaker; flag 748 silences everything before the generator runs.
TEST(SceneVoices, PickFollowsKeyFlagAndSpeaker) {
  Voices v;
  ASSERT_TRUE(v.Load(game_tables::SceneVoices(
      {{7, 1, 100, 12}, {8, 1, 101, 25000}, {9, 2, 102, -1}, {8, 1, 103, -5}}, std::string(1, '\0'))));
  struct Case {
    const char* what;
    std::vector<int32_t> setFlags;
    const int32_t* speaker;
    int32_t key;
    std::vector<int32_t> allowed;
  };
  const int32_t seven = 7, eight = 8, nine = 9;
  const Case cases[] = {
      {"flag 12 clear; an out-of-range flag reads as clear", {}, nullptr, 1, {3}},
      {"flag 12 set", {12}, nullptr, 1, {0, 3}},
      {"speaker 7", {12}, &seven, 1, {0}},
      {"speaker 8", {12}, &eight, 1, {3}},
      {"speaker 9 has another key", {12}, &nine, 1, {}},
      {"key 2", {}, nullptr, 2, {2}},
  };
  for (const Case& c : cases) {
    for (int32_t& f : v.world.flags) f = 0;
    for (int32_t f : c.setFlags) v.world.flags[static_cast<size_t>(f)] = 1;
    for (uint32_t seed = 1; seed < 6; ++seed) {
      hal::CrtSrand(seed);
      v.world.frameSerial = static_cast<int32_t>(seed * 7);
      const int32_t got = v.Play(c.speaker, c.key);
      if (c.allowed.empty()) {
        EXPECT_EQ(got, -1) << c.what;
      } else {
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), got), c.allowed.end()) << c.what << " " << got;
      }
    }
  }
  v.world.flags[748] = 1;
  hal::CrtSrand(33);
  EXPECT_EQ(v.Play(nullptr, 2), -1);
  EXPECT_EQ(hal::CrtRand(), PeekRand(33));  // untouched
}

// 130 candidates: beyond the fixed array, the last ones can still be picked.
TEST(SceneVoices, ManyCandidatesReachTheLastOnes) {
  Voices v;
  std::vector<VoiceRecord> records(130, VoiceRecord{1, 4, 50});
  ASSERT_TRUE(v.Load(game_tables::SceneVoices(records, std::string(1, '\0'))));
  for (int32_t wanted : {128, 129, 0}) {
    const uint16_t r = PeekRand(99);
    v.world.frameSerial = (wanted - r % 130 + 130) % 130;
    EXPECT_EQ(v.Play(nullptr, 4), wanted);
  }
}

TEST(SceneVoices, RecordsPlayAsCaptionsOrSoundsNowOrLater) {
  Voices v;
  std::vector<int32_t> off;
  std::string texts = game_tables::TextBlock({"Look out!", "Hero"}, &off);
  texts += "tail";  // no NUL before the block's end
  const int32_t unterminated = static_cast<int32_t>(texts.size()) - 4;
  ASSERT_TRUE(v.Load(game_tables::SceneVoices(
      {
          {3, 1, 200, -1, off[0], off[1], 4, 5, 1},  // a caption
          {3, 2, 201, -1, 9999},                      // offset outside the block: a sound
          {3, 3, 202, -1, unterminated},              // no NUL before the end: a sound
          {4, 4, -1, -1, 0},                          // no text, no voice: fails
      },
      texts)));
  v.world.characters[3] = {10.0f, 20.0f, 30.0f, 1.0f};
  EXPECT_EQ(v.Play(nullptr, 1), 0);
  EXPECT_EQ(v.world.captions, std::vector<std::string>{"Look out!|200|Hero|4|1|360|5|1"});
  EXPECT_EQ(v.Play(nullptr, 2, 1), 1);
  EXPECT_EQ(v.Play(nullptr, 3, 0), 2);
  EXPECT_EQ(v.world.sounds, (std::vector<std::string>{"sound 201 chara 3 at 10 0.25", "sound 202 chara 3 at - 0.00"}));
  EXPECT_EQ(v.Play(nullptr, 4), -1);
  v.world.refuseCaptions = true;
  EXPECT_EQ(v.Play(nullptr, 1), -1);
  v.world.refuseCaptions = false;

  // Delayed: 10 frames are 0.3 s; played once the delay has run out, and the page goes.
  v.world.sounds.clear();
  EXPECT_EQ(v.Play(nullptr, 2, 0, 10), 1);
  ASSERT_NE(v.table.pages[0], nullptr);
  TickSceneVoices(&v.table, v.world.Access(), 0.2f);
  EXPECT_TRUE(v.world.sounds.empty());
  TickSceneVoices(&v.table, v.world.Access(), 0.2f);
  EXPECT_EQ(v.world.sounds.size(), 1u);
  EXPECT_EQ(v.table.pages[0], nullptr);

  // Four pages of eight: the 33rd delayed voice is refused.
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(v.Play(nullptr, 2, 0, 5), 1) << i;
  EXPECT_EQ(v.Play(nullptr, 2, 0, 5), -1);
  TickSceneVoices(&v.table, v.world.Access(), 1.0f);
  EXPECT_EQ(v.world.sounds.size(), 33u);
  for (SceneVoicePage* page : v.table.pages) EXPECT_EQ(page, nullptr);
}

TEST(SeInfo, FindsByFoldedNameAndHash) {
  EXPECT_EQ(SeInfoHash("a"), (0x12345678u * 33u) ^ 0x61u);
  const std::string sjis = "\x83\x41x";  // a double-byte character whose second byte is 'A'
  Voices v;
  v.dir.Write("text/seinfo.dat", game_tables::SeInfo({{"bar", 5}, {"foo", 7}, {sjis, 9}, {"baz", 11, 1234}}));
  SeInfoTable table{};
  ASSERT_TRUE(LoadSeInfoTable(&table, v.dir.path().c_str()));
  struct Case {
    std::string name;
    int32_t value;
  } const cases[] = {{"SE/Foo.WAV", 7}, {"foo", 7},    {"se\\bar.ogg", 5}, {"Bar", 5},
                     {sjis, 9},         {"\x83\x61x", 0}, {"baz", 0},        {"nothing", 0}};
  for (const Case& c : cases) EXPECT_EQ(SeInfoFind(&table, c.name.c_str()), c.value) << c.name;
  SeInfoTableFree(&table);

  // A stored count beyond the entries is cut to those there; a bad version leaves nothing.
  v.dir.Write("text/seinfo.dat", game_tables::SeInfo({{"foo", 7}}, 1, 1000000));
  ASSERT_TRUE(LoadSeInfoTable(&table, v.dir.path().c_str()));
  EXPECT_EQ(table.count, 1);
  EXPECT_EQ(SeInfoFind(&table, "foo"), 7);
  v.dir.Write("text/seinfo.dat", game_tables::SeInfo({{"foo", 7}}, 2));
  CaptureStdout([&] { EXPECT_FALSE(LoadSeInfoTable(&table, v.dir.path().c_str())); });
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(SeInfoFind(&table, "foo"), 0);
}
}  // namespace scene_voice_test
