#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/bgm_player.h"
#include "support/csv_text.h"
#include "support/fake_music_sound.h"
#include "table/table_file.h"

namespace {

// The game's situation as the tests set it.
struct Situation {
  bool scene = true;
  std::map<int32_t, int32_t> flags;
  std::string map;
  std::set<std::string> states;
  std::map<int32_t, float> params;
  std::map<int32_t, std::pair<float, float>> balance;  // row: low, high
  bool chatter = false;
  int32_t duck = 0;
  std::set<std::string> files;
};
Situation* now = nullptr;

BgmWorld MakeWorld() {
  BgmWorld w;
  w.hasScene = [] { return now->scene; };
  w.gameFlag = [](int32_t f) { return now->flags.count(f) ? now->flags[f] : 0; };
  w.mapName = [] { return now->map.c_str(); };
  w.stateActive = [](const char* name) { return now->states.count(name) != 0; };
  w.musicParameter = [](int32_t kind) { return now->params.count(kind) ? now->params[kind] : 0.0f; };
  w.balanceValue = [](int32_t row, int32_t column) {
    if (!now->balance.count(row)) return 0.0f;
    return column == 2 ? now->balance[row].first : now->balance[row].second;
  };
  w.chatterPlaying = [] { return now->chatter; };
  w.fileOpens = [](const char* path) { return now->files.count(path) != 0; };
  w.dataRoot = "/data";
  return w;
}

// 47 state columns: name, piece, priority, map, flag 633, state, required, forbidden, fade,
// eight overrides, then the modulations.
std::string StateRow(const std::string& name, int piece, int priority, const std::string& map = "", int f633 = 0,
                     const std::string& state = "", const std::string& req = "", const std::string& forb = "",
                     const std::string& rest = "") {
  return name + "," + std::to_string(piece) + "," + std::to_string(priority) + "," + map + "," +
         std::to_string(f633) + "," + state + "," + req + "," + forb + "," + rest + "\n";
}

class BgmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    now = &situation;
    world = MakeWorld();
    player.sound = &sound;
    player.world = &world;
  }
  void TearDown() override {
    FreeBgmTable(&player);
    FreeBgmStateTable(&machine);
    now = nullptr;
  }
  void Pieces(const std::string& csv) {
    CsvTextReader t = CsvFromText(csv);
    LoadBgmTableFrom(&player, t, nullptr);
    TableFree(&t);
  }
  void States(const std::string& csv) {
    CsvTextReader t = CsvFromText(csv);
    LoadBgmStateTableFrom(&machine, t, nullptr);
    TableFree(&t);
  }
  const char* Picked() {
    const BgmStateEntry* e = PickBgmState(&machine, &world);
    return e ? e->name : "none";
  }

  Situation situation;
  BgmWorld world;
  FakeMusicSound sound;
  BgmPlayer player;
  BgmStateMachine machine;
};

TEST_F(BgmTest, PickBgmStateTakesTheHighestMatchingRowAndTheEarlierOfATie) {
  States("//name,piece,prio\n" + StateRow("low", 1, 1) + StateRow("map", 2, 5, "m01") + StateRow("tie", 3, 5, "m01") +
         StateRow("flag633", 4, 6, "", 7) + StateRow("state", 5, 7, "", 0, "STATE_GAME_BATTLE") +
         StateRow("need", 6, 8, "", 0, "", "\"10\n11\"") + StateRow("forbid", 7, 9, "", 0, "", "", "12") +
         StateRow("never", 8, -999999) + StateRow("/skipped", 9, 100));
  struct Case {
    const char* what;
    void (*set)(Situation*);
    const char* want;
  } cases[] = {
      {"nothing else holds", [](Situation*) {}, "forbid"},
      {"forbidden flag set", [](Situation* s) { s->flags[12] = 1; }, "low"},
      {"map matches: earlier of the tie", [](Situation* s) { s->flags[12] = 1, s->map = "m01"; }, "map"},
      {"map compared case-sensitively", [](Situation* s) { s->flags[12] = 1, s->map = "M01"; }, "low"},
      {"map needs a scene", [](Situation* s) { s->flags[12] = 1, s->map = "m01", s->scene = false; }, "low"},
      {"flag 633 equal", [](Situation* s) { s->flags[12] = 1, s->flags[633] = 7; }, "flag633"},
      {"flag 633 other", [](Situation* s) { s->flags[12] = 1, s->flags[633] = 3; }, "low"},
      {"state active", [](Situation* s) { s->flags[12] = 1, s->states = {"STATE_GAME_BATTLE"}; }, "state"},
      {"one required flag", [](Situation* s) { s->flags[12] = 1, s->flags[10] = 1; }, "low"},
      {"both required flags", [](Situation* s) { s->flags[12] = 1, s->flags[10] = 1, s->flags[11] = 2; }, "need"},
  };
  for (const Case& c : cases) {
    situation = Situation();
    c.set(&situation);
    EXPECT_STREQ(Picked(), c.want) << c.what;
  }
  States(StateRow("never", 8, -999999) + StateRow("below", 8, -2000000));
  EXPECT_STREQ(Picked(), "none");
}

TEST_F(BgmTest, FlagListsHoldOneEntryPerLineHoweverLinesAreSeparated) {
  std::string cr = "\"20\r21\r22\r23\"";
  std::string crlf = "\"30\r\n31\r\n\r\n32\"";
  std::string odd = "\"4\x80" "1\n" + std::string(40, '9') + "\"";
  States(StateRow("cr", 1, 1, "", 0, "", cr, crlf) + StateRow("odd", 1, 1, "", 0, "", odd));
  ASSERT_EQ(machine.rowCount, 2);
  const BgmFlagList& a = machine.rows[0].required;
  ASSERT_EQ(a.count, 4);
  EXPECT_EQ(std::vector<int32_t>(a.flags, a.flags + a.count), (std::vector<int32_t>{20, 21, 22, 23}));
  const BgmFlagList& b = machine.rows[0].forbidden;
  EXPECT_EQ(std::vector<int32_t>(b.flags, b.flags + b.count), (std::vector<int32_t>{30, 31, 32}));
  // The stray continuation byte is skipped, the 40-digit entry cut to 31 digits (saturating).
  const BgmFlagList& c = machine.rows[1].required;
  ASSERT_EQ(c.count, 2);
  EXPECT_EQ(c.flags[0], 41);
  EXPECT_EQ(c.flags[1], INT32_MAX);
}

TEST_F(BgmTest, BgmPlayAlternatesBanksProbesOggThenOpusAndIgnores999AndTheCurrentPiece) {
  Pieces("//id\n5,1,100,900,a,80,b,120,,0\n6,0,0,0,c,50\n");
  situation.files = {"/data/bgm/a.ogg"};
  player.currentId = -1;
  BgmPlay(&player, 5, 0, nullptr);
  auto groups = sound.Of("group");
  ASSERT_EQ(groups.size(), 1u);
  const BgmGroupSetup& g = groups[0].group;
  ASSERT_EQ(g.itemCount, 2);
  EXPECT_EQ(g.loop, 1);
  EXPECT_EQ(g.loopStart, 100);
  EXPECT_EQ(g.loopEnd, 900);
  EXPECT_STREQ(g.items[0].path, "/data/bgm/a.ogg");
  EXPECT_STREQ(g.items[1].path, "/data/bgm/b.opus");
  EXPECT_EQ(g.items[0].channel, 8);
  EXPECT_EQ(g.items[1].channel, 9);
  EXPECT_EQ(g.items[1].sendIndex, 1);
  EXPECT_FLOAT_EQ(g.items[0].volume, 0.8f);
  EXPECT_FLOAT_EQ(g.items[1].volume, 1.2f);
  EXPECT_EQ(g.items[0].fadeInMs, 0);
  EXPECT_EQ(sound.Of("stop")[0].channel, 0);
  EXPECT_EQ(sound.Of("stop")[0].ms, 30 * 33 + 10);
  EXPECT_EQ(player.currentId, 5);

  const size_t before = sound.calls.size();
  BgmPlay(&player, 5, 0, nullptr);
  BgmPlay(&player, kBgmNoMusic, 0, nullptr);
  EXPECT_EQ(sound.calls.size(), before);

  const int32_t volumes[8] = {-1};
  player.holdPaused = 1;
  BgmPlay(&player, 6, 9, volumes);
  groups = sound.Of("group");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1].group.items[0].channel, 0);
  EXPECT_EQ(groups[1].group.items[0].fadeInMs, 9 * 33 + 3);
  EXPECT_FLOAT_EQ(groups[1].group.items[0].volume, 0.5f);
  EXPECT_EQ(sound.calls.back().kind, "pause");
  EXPECT_EQ(sound.calls.back().channel, 0);
  EXPECT_EQ(player.previousId, 5);

  // Id 0 stops the music and ends as the current id; an unknown id only stops the old piece.
  BgmPlay(&player, 0, 0, nullptr);
  EXPECT_EQ(player.currentId, 0);
  EXPECT_EQ(sound.Of("group").size(), 2u);
  EXPECT_EQ(player.previousId, 6);
}

TEST_F(BgmTest, DuckingFallsBySixteenthsAndReturnsByQuarters) {
  SetBgmVolumeOption(&player, 9);
  player.musicDuckMode = 1;
  std::vector<int32_t> path;
  for (int i = 0; i < 400; ++i) {
    BgmVolumeStep(&player);
    path.push_back(player.currentAttenuation);
  }
  EXPECT_EQ(path[0], 7500 >> 4);
  EXPECT_EQ(path.back(), 7500);  // 25 % of the option level
  situation.chatter = true;      // chatter: 50 %
  for (int i = 0; i < 400; ++i) BgmVolumeStep(&player);
  EXPECT_EQ(player.currentAttenuation, 5000);
  situation.chatter = false;
  player.musicDuckMode = 0;
  BgmVolumeStep(&player);
  EXPECT_EQ(player.currentAttenuation, 5000 - (5000 >> 2));
  for (int i = 0; i < 100; ++i) BgmVolumeStep(&player);
  EXPECT_EQ(player.currentAttenuation, 0);
  // Mode 3 leaves the level alone.
  player.musicDuckMode = 3;
  player.currentAttenuation = 300;
  BgmVolumeStep(&player);
  EXPECT_EQ(player.currentAttenuation, 300);
  // A script fade overrides the ducking for the frames it runs.
  player.musicDuckMode = 1;
  player.currentAttenuation = 0;
  player.entries[0] = {2000, 4, 0, player.frameCounter};
  player.entryStates[0] = kBgmEntryFade;
  for (int i = 0; i < 5; ++i) BgmVolumeStep(&player);  // t = 0, 1/4 .. 1
  EXPECT_EQ(player.currentAttenuation, 2000);
  EXPECT_EQ(player.entryStates[0], kBgmEntryFade);
  BgmVolumeStep(&player);
  EXPECT_EQ(player.entryStates[0], kBgmEntryIdle);
  // Where the world gives the scene's duck mode, it replaces the player's own each frame.
  situation.duck = 1;
  world.duckMode = [] { return now->duck; };
  player.musicDuckMode = 0;
  player.currentAttenuation = 0;
  BgmVolumeStep(&player);
  EXPECT_EQ(player.musicDuckMode, 1);
  EXPECT_EQ(player.currentAttenuation, 7500 >> 4);
}

TEST_F(BgmTest, TheVolumeOptionSetsTheMusicAndMovieBuses) {
  struct Case {
    int level;
    float bus, movie;
  } cases[] = {{9, 0.3334f, 0.3334f}, {0, 0.0f, 0.0f}, {5, 0.3334f * 5 / 9, 0.3334f * 5 / 9}};
  for (const Case& c : cases) {
    sound.calls.clear();
    SetBgmVolumeOption(&player, c.level);
    auto v = sound.Of("volume");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].channel, -1);
    EXPECT_NEAR(v[0].volume, c.bus, 2e-4) << c.level;
    EXPECT_NEAR(sound.Of("bus")[0].volume, c.movie, 2e-4) << c.level;
  }
  sound.running = false;
  sound.calls.clear();
  SetBgmVolumeOption(&player, 9);
  EXPECT_TRUE(sound.calls.empty());
}

TEST_F(BgmTest, BgmStateStepCrossFadesOnAChangeAndResendsTrackVolumesEachFrame) {
  Pieces("1,1,0,0,a,100,b,60\n2,1,0,0,c,100\n");
  // Row battle: fade 6, track 1 overridden to 40 and modulated by kind 2, +50 % at most.
  States(StateRow("calm", 1, 1) +
         StateRow("battle", 1, 5, "", 0, "STATE_GAME_BATTLE", "", "", "6,-1,40,-1,-1,-1,-1,-1,-1,2,1,50"));
  situation.balance[364] = {0.0f, 10.0f};
  situation.params[2] = 5.0f;
  player.currentId = -1;
  BgmStateStep(&machine, &player, 1.0f);
  EXPECT_STREQ(machine.current->name, "calm");
  ASSERT_EQ(sound.Of("group").size(), 1u);
  EXPECT_EQ(machine.holdValue, 1);

  // Same piece, new row: the track volumes go to the playing bank with the row's fade.
  situation.states = {"STATE_GAME_BATTLE"};
  sound.calls.clear();
  BgmStateStep(&machine, &player, 1.0f);
  auto v = sound.Of("volume");
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0].channel, 8);
  EXPECT_EQ(v[0].ms, 6 * 33 + 2);
  EXPECT_FLOAT_EQ(v[0].volume, 1.0f);
  EXPECT_FLOAT_EQ(v[1].volume, 0.65f);  // 40 + 0.5 x 50
  EXPECT_FLOAT_EQ(v[2].volume, 0.0f);
  sound.calls.clear();
  BgmStateStep(&machine, &player, 1.0f);
  v = sound.Of("volume");
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0].ms, 5 * 33 + 1);

  // Nothing matches: a second's fade-out and the hold value says nothing was found.
  FreeBgmStateTable(&machine);
  States(StateRow("never", 1, 1, "elsewhere"));
  machine.current = nullptr;
  machine.holdValue = 5;
  sound.calls.clear();
  player.currentId = 1;
  BgmStateStep(&machine, &player, 1.0f);
  EXPECT_TRUE(sound.Of("volume").empty());
  // No current row already: nothing changes and nothing is sent.
  EXPECT_TRUE(sound.calls.empty());
  machine.current = &machine.rows[0];
  BgmStateStep(&machine, &player, 1.0f);
  ASSERT_EQ(sound.Of("stop").size(), 1u);
  EXPECT_EQ(sound.Of("stop")[0].ms, 1000);
  EXPECT_EQ(machine.holdValue, kBgmNothingPicked);
  EXPECT_EQ(player.currentId, -1);
  // Held: no selection at all.
  machine.holdValue = kBgmHoldRow;
  sound.calls.clear();
  BgmStateStep(&machine, &player, 1.0f);
  EXPECT_TRUE(sound.calls.empty());
}

}  // namespace
