// The music and sound-effect commands against the traced sound engine and the front end's
// tables, and the sound scripts on the run sets of a character and of the game context.
#include "field/music_commands.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "chara/chara_area.h"
#include "field/chr_load_commands.h"
#include "field/field_map.h"
#include "game/bgm_player.h"
#include "game/env_se.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "game/script_run_sets.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "sound/sound_front_end.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/csv_text.h"
#include "support/fake_csound.h"
#include "support/fake_music_sound.h"
#include "support/fake_objects.h"
#include "support/fake_script_machine.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"
#include "support/sound_trace.h"
#include "table/table_file.h"

namespace music_commands_test {
namespace {

using script_args::Arg;
using S = FakeStatement;

constexpr uint16_t kPlayBGM = 0x803B, kStopBGM = 0x803C, kPlaySE = 0x803D, kPlaySE3D = 0x803E, kStopSE = 0x80C6,
                   kSetEnvSEPlayState = 0x80C7, kPlayBGMB = 0x80CE, kPlaySELabel = 0x810E, kPlaySE3DLabel = 0x810F,
                   kStopSELabel = 0x8110, kFadeSELabel = 0x8111, kFadeBGM = 0x8112, kSoundEfx = 0x8158,
                   kNoAutoChangeBGM = 0x820B, kSoundScript = 0x820D, kWaitSoundScript = 0x820E,
                   kWaitSoundScriptAll = 0x820F, kStopSoundScript = 0x8210, kStopSoundScriptAll = 0x8211,
                   kAutoBGM = 0x81CB;

// The values the last thread start was handed, read from its null-terminated list.
struct StartSpy {
  static std::vector<int32_t>& Values() {
    static std::vector<int32_t> values;  // test-only
    return values;
  }
  static decltype(ScriptMachine::startThread)& Inner() {
    static decltype(ScriptMachine::startThread) inner = nullptr;  // test-only
    return inner;
  }
  static int32_t Start(ScriptThreadMgr* threads, const char* text, uint32_t id, int32_t flags, const void* arguments,
                       ScriptTarget* target, const ScriptRunState* parent) {
    Values().clear();
    const auto* list = static_cast<const ScriptValue* const*>(arguments);
    for (int32_t k = 0; list && list[k]; ++k) Values().push_back(list[k]->i);
    return Inner()(threads, text, id, flags, arguments, target, parent);
  }
};

class MusicCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    machine_.Install();
    StartSpy::Inner() = GetScriptArea().machine.startThread;
    GetScriptArea().machine.startThread = StartSpy::Start;
    InstallMusicCommands(table_);
    scene_->context = world_.game;
    scene_->field = field_.get();
    world_.game->scene = scene_.get();
    SetSceneRequestContext(world_.game);
    ScriptRunSetInit(&chrSet_, kCharRunSetThreads, nullptr);
  }
  void TearDown() override {
    ScriptRunSetStopAll(&chrSet_);
    ScriptRunSetStopAll(&ContextSet());
    ScriptRunSetDestroy(&chrSet_);
    SetSceneRequestContext(nullptr);
    world_.game->scene = nullptr;
    machine_.Uninstall();
  }

  // Runs a command; returns whether the thread may go on in this frame. Every command finishes.
  bool Run(uint16_t opcode, const std::vector<Arg>& given, ScriptRunSet* set = nullptr, ScriptTarget* owner = nullptr) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    return RunSlots(opcode, args, set, owner);
  }
  bool RunSlots(uint16_t opcode, ScriptArg* args, ScriptRunSet* set, ScriptTarget* owner = nullptr) {
    ScriptFuncContext context{};
    ScriptRunState run{};
    run.runSet = set;
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, &context, &run, nullptr, args, owner), next);
    EXPECT_EQ(done, 1) << std::hex << opcode;
    return run.cont == 1;
  }

  ScriptRunSet& ContextSet() { return world_.game->objects->runSet; }
  static MusicFrontEnd FrontEnd() {
    MusicFrontEnd f;
    ReadSoundFrontEnd(&f);
    return f;
  }
  static std::vector<SoundCall> Plays() { return SoundTraceEngine::Calls(kSoundCallPlayRequest); }

  FakeObjectWorld world_;
  FakeScriptMachine machine_;
  SoundTraceEngine engine_;
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
  std::unique_ptr<FieldScene> field_ = std::make_unique<FieldScene>();
  ScriptRunSet chrSet_{};
  ScriptHandler table_[kScriptCommandCount] = {};
};

// ---- Music ------------------------------------------------------------------------------------

// The music table pieces 3, 5 to 8 and 12 come from (one track each); the state rows
// "town" and "forest".
class MusicBgmTest : public MusicCommandTest {
 protected:
  void SetUp() override {
    MusicCommandTest::SetUp();
    bgmWorld_.dataRoot = "/data";
    bgmWorld_.hasScene = [] { return true; };
    BgmPlayer* p = Player();
    p->sound = &music_;
    p->world = &bgmWorld_;
    p->currentId = p->previousId = 0;
    std::string pieces;
    for (int id : {3, 5, 6, 7, 8, 12}) pieces += std::to_string(id) + ",0,0,0,t" + std::to_string(id) + ",100\n";
    CsvTextReader table = CsvFromText(pieces);
    LoadBgmTableFrom(p, table, nullptr);
    TableFree(&table);
    CsvTextReader states = CsvFromText("town,3,4\nforest,5,9\nforest,6,2\n");
    LoadBgmStateTableFrom(Machine(), states, nullptr);
    TableFree(&states);
  }
  void TearDown() override {
    FreeBgmTable(Player());
    FreeBgmStateTable(Machine());
    Player()->sound = nullptr;
    Player()->world = nullptr;
    MusicCommandTest::TearDown();
  }
  BgmPlayer* Player() { return world_.game->bgmPlayer.get(); }
  BgmStateMachine* Machine() { return world_.game->bgmStates.get(); }
  const BgmStateEntry* Row(const char* name) {
    for (int32_t i = 0; i < Machine()->rowCount; ++i)
      if (std::strcmp(Machine()->rows[i].name, name) == 0) return &Machine()->rows[i];
    return nullptr;
  }

  FakeMusicSound music_;
  BgmWorld bgmWorld_;
};

// Each play holds the automatic selection with no row, stops the old bank over the fade and
// starts the piece's tracks on the other bank with the fade as their fade-in.
TEST_F(MusicBgmTest, MusicPlaysHoldTheSelectionAndStartThePieceOnTheOtherBank) {
  const struct {
    uint16_t op;
    int32_t id, frames, ms, channel;
  } cases[] = {{kPlayBGM, 5, 0, 1000, 8}, {kPlayBGMB, 6, 1, 33, 0}, {kPlayBGM, 7, 3, 100, 8}, {kPlayBGMB, 8, 60, 2000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Machine()->current = Row("town");
    Machine()->holdValue = 4;
    music_.calls.clear();
    EXPECT_TRUE(Run(c.op, {c.id, c.frames}));
    EXPECT_EQ(Machine()->holdValue, kBgmHoldRow);
    EXPECT_EQ(Machine()->current, nullptr);
    ASSERT_EQ(music_.calls.size(), 2u);
    EXPECT_EQ(music_.calls[0].kind, "stop");
    EXPECT_EQ(music_.calls[0].channel, 8 - c.channel);
    EXPECT_EQ(music_.calls[0].ms, c.ms);
    EXPECT_EQ(music_.calls[1].kind, "group");
    EXPECT_EQ(music_.calls[1].channel, c.channel);
    EXPECT_EQ(music_.calls[1].group.items[0].fadeInMs, c.frames == 0 ? 0 : c.ms);
    EXPECT_EQ(std::string(music_.calls[1].group.items[0].path), "/data/bgm/t" + std::to_string(c.id) + ".opus");
    EXPECT_EQ(Player()->currentId, c.id);
  }
  EXPECT_EQ(Player()->previousId, 7);
  // The piece playing and 999 leave the music alone; the selection is held all the same.
  music_.calls.clear();
  Machine()->holdValue = kBgmNothingPicked;
  Run(kPlayBGM, {8, 0});
  Run(kPlayBGM, {999, 0});
  EXPECT_TRUE(music_.calls.empty());
  EXPECT_EQ(Machine()->holdValue, kBgmHoldRow);
  // Piece 0 stops the bank over the fade and remembers the piece.
  Run(kPlayBGM, {0, 2});
  ASSERT_FALSE(music_.Of("stop").empty());
  EXPECT_EQ(music_.Of("stop")[0].ms, 66);
  EXPECT_TRUE(music_.Of("group").empty());
  EXPECT_EQ(Player()->previousId, 8);
  // The held selection leaves the music alone on the next frame.
  music_.calls.clear();
  BgmStateStep(Machine(), Player(), 1.0f);
  EXPECT_TRUE(music_.calls.empty());
}

TEST_F(MusicBgmTest, StopBGMStopsTheBankAndRemembersThePiece) {
  Run(kPlayBGM, {12, 0});  // on the second bank
  Machine()->current = Row("town");
  music_.calls.clear();
  Run(kStopBGM, {0});
  ASSERT_EQ(music_.calls.size(), 1u);
  EXPECT_EQ(music_.calls[0].kind, "stop");
  EXPECT_EQ(music_.calls[0].channel, 8);  // the second bank's first channel
  EXPECT_EQ(music_.calls[0].ms, 0);       // no fade at all
  EXPECT_EQ(Player()->currentId, -1);
  EXPECT_EQ(Player()->previousId, 12);
  EXPECT_EQ(Machine()->current, nullptr);
  EXPECT_EQ(Machine()->holdValue, kBgmHoldRow);
  // Nothing playing: the last piece stays.
  Run(kStopBGM, {30});
  EXPECT_EQ(Player()->previousId, 12);
  EXPECT_EQ(music_.calls.back().ms, 1000);
}

// The row named like the current one is held (the first of that name); the music goes on.
// Without a current row the selection is held on nothing and the music fades out over a second.
TEST_F(MusicBgmTest, NoAutoChangeBGMHoldsTheNamedRowOrStopsTheMusic) {
  Run(kPlayBGM, {3, 0});
  Machine()->current = &Machine()->rows[2];  // the second "forest"
  Machine()->holdValue = 2;
  music_.calls.clear();
  Run(kNoAutoChangeBGM, {});
  EXPECT_EQ(Machine()->current, &Machine()->rows[1]);
  EXPECT_EQ(Machine()->holdValue, kBgmHoldRow);
  EXPECT_EQ(Player()->currentId, 3);
  EXPECT_TRUE(music_.calls.empty());
  // Held, the selection no longer changes the row; the held row's piece plays.
  BgmStateStep(Machine(), Player(), 1.0f);
  EXPECT_EQ(Machine()->current, &Machine()->rows[1]);
  EXPECT_EQ(Player()->currentId, 5);

  Machine()->current = nullptr;
  music_.calls.clear();
  Run(kNoAutoChangeBGM, {});
  EXPECT_EQ(Machine()->current, nullptr);
  EXPECT_EQ(Machine()->holdValue, kBgmHoldRow);
  EXPECT_EQ(Player()->currentId, -1);
  EXPECT_EQ(Player()->previousId, 5);
  ASSERT_EQ(music_.Of("stop").size(), 1u);
  EXPECT_EQ(music_.Of("stop")[0].ms, 1000);
}

// AutoBGM hands the music back: the next frame's selection picks the best row and plays it.
TEST_F(MusicBgmTest, AutoBGMHandsTheMusicBackToTheSelection) {
  ScriptHandler all[kScriptCommandCount] = {};
  InstallChrLoadCommands(all);
  Run(kPlayBGM, {12, 0});
  BgmStateStep(Machine(), Player(), 1.0f);
  EXPECT_EQ(Player()->currentId, 12);
  table_[kAutoBGM - kScriptOpBase] = all[kAutoBGM - kScriptOpBase];
  Run(kAutoBGM, {});
  EXPECT_EQ(Machine()->holdValue, kBgmNothingPicked);
  BgmStateStep(Machine(), Player(), 1.0f);
  EXPECT_EQ(Machine()->current, Row("forest"));
  EXPECT_EQ(Player()->currentId, 5);
}

// The level fades from where it stands to a percent of the option level; a new script fade
// replaces the running one, a delayed start keeps its entry, and ducking is left to the fade.
TEST_F(MusicBgmTest, FadeBGMFadesTheLevelToAPercentOfTheOptionLevel) {
  BgmPlayer* p = Player();
  p->optionAttenuation = 2000;
  const struct {
    int32_t percent, frames, target, length;
  } cases[] = {{100, 30, 2000, 30}, {50, 0, 6000, 1}, {0, -5, 10000, 1}, {25, 12, 8000, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    p->currentAttenuation = 4000;
    Run(kFadeBGM, {c.percent, c.frames});
    EXPECT_EQ(p->entryStates[0], kBgmEntryFade);
    EXPECT_EQ(p->entries[0].value, c.target);
    EXPECT_EQ(p->entries[0].duration, c.length);
    EXPECT_EQ(p->entries[0].start, 4000);
    EXPECT_EQ(p->entries[0].startFrame, p->frameCounter);
    for (int32_t i = 1; i < kBgmVolumeEntries; ++i) EXPECT_EQ(p->entryStates[i], kBgmEntryIdle);
  }
  EXPECT_EQ(scene_->musicDuck, 3);
  EXPECT_EQ(p->musicDuckMode, 3);
  // Run to the end: the level arrives at the target and stays there.
  for (int32_t f = 0; f < 14; ++f) BgmVolumeStep(p);
  EXPECT_EQ(p->currentAttenuation, 8000);
  EXPECT_EQ(p->entryStates[0], kBgmEntryIdle);
  BgmVolumeStep(p);
  EXPECT_EQ(p->currentAttenuation, 8000);
  // Every entry busy with a delayed start: nothing is started.
  for (uint8_t& state : p->entryStates) state = kBgmEntryDelayed;
  Run(kFadeBGM, {50, 10});
  for (uint8_t state : p->entryStates) EXPECT_EQ(state, kBgmEntryDelayed);
  // Outside a scene the fade still starts.
  world_.game->scene = nullptr;
  p->entryStates[3] = kBgmEntryIdle;
  Run(kFadeBGM, {100, 10});
  EXPECT_EQ(p->entryStates[3], kBgmEntryFade);
}

// ---- Sound effects ------------------------------------------------------------------------

TEST_F(MusicCommandTest, PlaysSendTheExtraBlockOnlyWhenSomethingDiffers) {
  Run(kPlaySE, {40, 80, 1, 0, 0, 1.0, 0});
  Run(kPlaySE, {41, 80, 0, 0, 0, 0.0, 0});
  Run(kPlaySELabel, {42, 70, 0, 55, 3, 4, 1.5, 6});
  Run(kPlaySE3D, {43, 1.0, 2.0, 3.0, 0.5, 90, 1, 0, 0, 1.0, 0});
  Run(kPlaySE3DLabel, {44, 1.0, 2.0, 3.0, 2.0, 60, 0, 77, 0, 9, 1.0, 0});
  const auto plays = Plays();
  ASSERT_EQ(plays.size(), 5u);
  const struct {
    int32_t id, positioned, volume, loop, key;
    float scale;
    bool block;
  } expected[] = {{40, 0, 80, 1, 0, 1.0f, false},
                  {41, 0, 80, 0, 0, 1.0f, true},
                  {42, 0, 70, 0, 55, 1.0f, true},
                  {43, 1, 90, 1, 0, 0.5f, false},
                  {44, 1, 60, 0, 77, 2.0f, true}};
  for (size_t i = 0; i < plays.size(); ++i) {
    const SePlayRequest& r = plays[i].request;
    EXPECT_EQ(r.id, expected[i].id);
    EXPECT_EQ(r.positioned, expected[i].positioned) << i;
    EXPECT_EQ(r.volume, expected[i].volume) << i;
    EXPECT_EQ(r.a, expected[i].loop) << i;
    EXPECT_EQ(r.b, expected[i].key) << i;
    EXPECT_EQ(r.f, expected[i].scale) << i;
    EXPECT_EQ(r.voice, 0);
    EXPECT_EQ(plays[i].hasOptions, expected[i].block) << i;
  }
  EXPECT_EQ(plays[3].request.x, 1.0f);
  EXPECT_EQ(plays[3].request.z, 3.0f);
  // The block's layout: extra 1, 1, extra 2, rate, -1, rate, extra 3, 0.
  const uint32_t* o = plays[2].options;
  EXPECT_EQ(o[0], 3u);
  EXPECT_EQ(o[2], 4u);
  EXPECT_EQ(std::bit_cast<float>(o[3]), 1.5f);
  EXPECT_EQ(o[4], 0xFFFFFFFFu);
  EXPECT_EQ(std::bit_cast<float>(o[5]), 1.5f);
  EXPECT_EQ(o[6], 6u);
  EXPECT_EQ(o[7], 0u);
  EXPECT_EQ(std::bit_cast<float>(plays[1].options[3]), 0.0f);
}

// A party member other than the leader plays nothing while the game holds the party back; the
// statement finishes all the same.
TEST_F(MusicCommandTest, PlaysOfARefusedPartyMemberAreDropped) {
  FakeObject* leader = world_.Add("LEADER");
  FakeObject* member = world_.Add("MEMBER");
  leader->player = member->player = 1;
  member->alpha = 0.0f;
  world_.game->objects->leader = leader;
  GetGameArea().partyScene = scene_.get();
  world_.game->gameFlags[615] = 1;
  for (uint16_t op : {kPlaySE, kPlaySELabel}) Run(op, {40, 100, 0, 0, 0, 1.0, 0}, nullptr, member);
  Run(kPlaySE3D, {40, 1.0, 2.0, 3.0, 1.0, 100, 0, 0, 0, 1.0, 0}, nullptr, member);
  EXPECT_TRUE(Plays().empty());
  Run(kPlaySE, {41, 100, 0, 0, 0, 1.0, 0}, nullptr, leader);
  world_.game->gameFlags[615] = 0;
  Run(kPlaySE, {42, 100, 0, 0, 0, 1.0, 0}, nullptr, member);
  EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlayRequest), (std::vector<int32_t>{41, 42}));
  GetGameArea().partyScene = nullptr;
}

// The game's table front end on a recording engine, installed while the test runs: entry 2999
// is "bell", voice 10000 "vlast", entry 5 has no file.
struct InstalledTables {
  InstalledTables() : paths(new PathState()), f(new SoundFrontEnd()) {
    PathStateClear(paths.get());
    ResetSoundFrontEnd(f.get(), &engine, paths.get());
    std::strcpy(f->seTable[2999].name, "bell");
    std::strcpy(f->seTable[0].name, "first");
    std::strcpy(f->voiceTable[10000].name, "vlast");
    InstallSoundFrontEnd(f.get());
  }
  ~InstalledTables() { InstallSoundFrontEnd(nullptr); }
  std::vector<SoundRequest> Stops() {
    std::vector<SoundRequest> out;
    for (const SoundRequest& r : engine.requests)
      if (r.type == kSoundReqStop) out.push_back(r);
    return out;
  }
  FakeCSound engine;
  std::unique_ptr<PathState> paths;
  std::unique_ptr<SoundFrontEnd> f;
};

// -1 stops everything; an entry stops up to 32 sounds of its file by name; a label stops the
// sounds carrying it as their id; other ids are refused with the message and stop nothing.
TEST_F(MusicCommandTest, StopSEReachesTheEngineByAllNameOrLabel) {
  InstalledTables tables;
  tables.f->fadeSlots[3].soundId = 77;
  Run(kStopSE, {-1, 300});
  Run(kStopSE, {2999, 200});
  Run(kStopSE, {0, 0});
  Run(kStopSE, {5, 100});  // no file: nothing of it plays
  Run(kStopSELabel, {55, 100});
  for (int32_t id : {3000, -2}) {
    const std::string out = CaptureStdout([&] { Run(kStopSE, {id, 0}); });
    EXPECT_NE(out.find("StopSE no over"), std::string::npos) << id;
  }
  EXPECT_EQ(tables.f->fadeSlots[3].soundId, 0) << "stopping everything clears the fades";
  ASSERT_EQ(tables.engine.stopsByName.size(), 2u);
  EXPECT_EQ(tables.engine.stopsByName[0].name, "bell");
  EXPECT_EQ(tables.engine.stopsByName[0].count, 32);
  EXPECT_EQ(tables.engine.stopsByName[0].fadeMs, 200);
  EXPECT_EQ(tables.engine.stopsByName[1].name, "first");
  const auto stops = tables.Stops();
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].p1, 0);  // all
  EXPECT_EQ(stops[0].p5, 300);
  EXPECT_EQ(stops[1].p1, 2);  // by ids
  EXPECT_EQ(stops[1].idCount, 1);
  EXPECT_EQ(stops[1].ids[0], 55);
  EXPECT_EQ(stops[1].p5, 100);
}

// The voice stop of the motion scripts goes by the voice table's name; a number past either
// table stops nothing.
TEST_F(MusicCommandTest, StopsByNumberReadTheirOwnTable) {
  InstalledTables tables;
  StopSENumber(10000, 1, 1, 150);
  StopSENumber(10000, 0, 32, 0);   // the sound-effect table ends at 2999
  StopSENumber(10001, 1, 1, 0);
  StopSENumber(-1, 1, 1, 0);
  ASSERT_EQ(tables.engine.stopsByName.size(), 1u);
  EXPECT_EQ(tables.engine.stopsByName[0].name, "vlast");
  EXPECT_EQ(tables.engine.stopsByName[0].count, 1);
  EXPECT_EQ(tables.engine.stopsByName[0].fadeMs, 150);
}

TEST_F(MusicCommandTest, FadeSELabelReplacesTheFadeOfItsLabel) {
  Run(kFadeSELabel, {10, 5, 100, 0, 30});
  Run(kFadeSELabel, {11, 6, 100, 50, 0});
  Run(kFadeSELabel, {12, 5, 40, 90, 20});  // label 5 again: its slot
  MusicFrontEnd f = FrontEnd();
  EXPECT_EQ(f.seFades[0].id, 12);
  EXPECT_EQ(f.seFades[0].start, 40);
  EXPECT_EQ(f.seFades[0].target, 90);
  EXPECT_EQ(f.seFades[0].frames, 20);
  EXPECT_EQ(f.seFades[1].label, 6);
  EXPECT_EQ(f.seFades[1].frames, 1);
  EXPECT_EQ(f.seFades[2].frames, 0);
  // The slots run out at 32; a running label is still found.
  for (int32_t label = 100; label < 130; ++label) Run(kFadeSELabel, {1, label, 0, 100, 10});
  Run(kFadeSELabel, {1, 999, 0, 100, 10});
  f = FrontEnd();
  for (const SeFadeSlot& slot : f.seFades) EXPECT_NE(slot.label, 999);
  Run(kFadeSELabel, {13, 6, 0, 100, 10});
  EXPECT_EQ(FrontEnd().seFades[1].id, 13);
  // The front end's step frees a slot once its fade has run.
  UpdateSEFades(1.0f);
  EXPECT_EQ(FrontEnd().seFades[0].elapsed, 1.0f);
  for (int32_t i = 0; i < 9; ++i) UpdateSEFades(1.0f);
  f = FrontEnd();
  EXPECT_EQ(f.seFades[0].label, 5);  // 20 frames: half way
  EXPECT_EQ(f.seFades[2].label, 0);  // 10 frames: done
  EXPECT_EQ(f.seFades[2].frames, 0);
  for (int32_t i = 0; i < 10; ++i) UpdateSEFades(1.0f);
  EXPECT_EQ(FrontEnd().seFades[0].label, 0);
}

TEST_F(MusicCommandTest, SoundEfxKeepsTheRawValueInTheMap) {
  const struct {
    int32_t value, preset;
  } cases[] = {{0, 0}, {12, 12}, {30, 30}, {31, 0}, {-1, 0}};
  for (const auto& c : cases) {
    Run(kSoundEfx, {c.value});
    EXPECT_EQ(FrontEnd().effectPreset, c.preset) << c.value;
    EXPECT_EQ(field_->map.soundKind, c.value);
  }
}

// The command switches the game's emitters by sound id (-1: all); one switched off while heard
// starts its fade-out from where it stands; one that was off keeps its state when switched on.
TEST_F(MusicCommandTest, SetEnvSEPlayStateSwitchesTheGamesEmitters) {
  EnvSEManager* m = world_.game->envSe.get();
  InitEnvSEManager(m, nullptr, 4, 30, 100, 1.0f);
  const float at[3] = {0, 0, 0};
  const struct {
    int32_t soundId, enabled, state;
  } slots[] = {{7, 1, -4}, {7, 1, 0}, {8, 0, 5}, {7, 0, -4}};
  EnvSESlot* s[4];
  for (int32_t i = 0; i < 4; ++i) {
    s[i] = AddEnvSE(m, 100 + i, kEnvSEPoint, slots[i].soundId, 100, slots[i].enabled, 1.0f, at, nullptr, -1);
    ASSERT_NE(s[i], nullptr);
    s[i]->state = slots[i].state;
  }
  Run(kSetEnvSEPlayState, {7, 0});
  EXPECT_EQ(s[0]->state, 4);
  EXPECT_EQ(s[0]->enabled, 0);
  EXPECT_EQ(s[1]->state, 1);
  EXPECT_EQ(s[2]->enabled, 0);
  EXPECT_EQ(s[3]->state, -4);  // already off: left alone
  Run(kSetEnvSEPlayState, {-1, 1});
  for (EnvSESlot* slot : s) EXPECT_EQ(slot->enabled, 1);
  EXPECT_EQ(s[2]->state, 5);
  StopAllEnvSE(m);
}

// ---- Sound scripts ----------------------------------------------------------------------

TEST_F(MusicCommandTest, SoundScriptsRunInTheRunnersSetOrTheContexts) {
  machine_.Add("snd", "long", {{S::kWait}});
  machine_.Add("snd", "short", {{S::kNext}, {S::kReturn}});
  Run(kSoundScript, {4, "snd:long", 2, 10, 20}, &chrSet_);
  Run(kSoundScript, {5, "snd:long", 0});
  EXPECT_EQ(StartSpy::Values(), std::vector<int32_t>{});
  EXPECT_TRUE(ScriptRunSetIsRunning(&chrSet_, 4));
  EXPECT_FALSE(ScriptRunSetIsRunning(&chrSet_, 5));
  EXPECT_TRUE(ScriptRunSetIsRunning(&ContextSet(), 5));
  // A wait ends its statement at once and holds the thread for the frame while the key runs.
  EXPECT_FALSE(Run(kWaitSoundScript, {4}, &chrSet_));
  EXPECT_TRUE(Run(kWaitSoundScript, {9}, &chrSet_));  // never started
  EXPECT_FALSE(Run(kWaitSoundScriptAll, {}, &chrSet_));
  EXPECT_TRUE(Run(kWaitSoundScript, {4}));             // the context's set has no key 4
  // Stops by key, then all.
  Run(kStopSoundScript, {4}, &chrSet_);
  EXPECT_FALSE(ScriptRunSetIsRunning(&chrSet_, 4));
  EXPECT_TRUE(Run(kWaitSoundScriptAll, {}, &chrSet_));
  Run(kSoundScript, {6, "snd:short", 0});
  Run(kStopSoundScriptAll, {});
  EXPECT_FALSE(ScriptRunSetAnyRunning(&ContextSet()));
  // A script that ends frees its key for the wait.
  Run(kSoundScript, {7, "snd:short", 0}, &chrSet_);
  EXPECT_FALSE(Run(kWaitSoundScript, {7}, &chrSet_));
  ScriptRunSetStep(&chrSet_, 0, 1.0f);
  ScriptRunSetStep(&chrSet_, 0, 1.0f);
  EXPECT_TRUE(Run(kWaitSoundScript, {7}, &chrSet_));
  // Without a game context nothing starts.
  SetSceneRequestContext(nullptr);
  Run(kSoundScript, {8, "snd:long", 0}, &chrSet_);
  EXPECT_FALSE(ScriptRunSetIsRunning(&chrSet_, 8));
}

// The values follow the count in the slots: a count beyond the slots reads up to the last slot
// only, and the thread is handed eight values at most. The slots lie on the heap so that a read
// past them is caught.
TEST_F(MusicCommandTest, SoundScriptValuesStayInsideTheSlots) {
  machine_.Add("snd", "long", {{S::kWait}});
  const struct {
    int32_t count;
    size_t handed;
  } cases[] = {{0, 0}, {-3, 0}, {5, 5}, {8, 8}, {13, 8}, {14, 8}, {200, 8}};
  uint32_t key = 20;
  for (const auto& c : cases) {
    auto args = std::make_unique<ScriptArg[]>(kScriptArgCount);
    args[0].value.i = static_cast<int32_t>(key);
    std::snprintf(args[1].text, sizeof args[1].text, "snd:long");
    args[2].value.i = c.count;
    for (int32_t k = 3; k < kScriptArgCount; ++k) args[k].value.i = 100 + k;
    RunSlots(kSoundScript, args.get(), &chrSet_);
    ASSERT_TRUE(ScriptRunSetIsRunning(&chrSet_, key)) << c.count;
    ASSERT_EQ(StartSpy::Values().size(), c.handed) << c.count;
    for (size_t k = 0; k < c.handed; ++k) EXPECT_EQ(StartSpy::Values()[k], 103 + static_cast<int32_t>(k));
    ++key;
  }
}

// The continuous sound goes to the character the reference names, its values in order.
TEST(MusicContinueTest, PlaySEContinueEXBindsTheSoundToTheNamedCharacter) {
  CharaWorld world;
  auto* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  scene->context = world.game;
  world.game->scene = scene;
  SetSceneRequestContext(world.game);
  ScriptWalker* walker = ScriptWalker::Place("WALKER", 0.0f, 0.0f, 0.0f);
  struct Seen {
    static std::vector<std::pair<CCharMgr*, MotionSeContinue>>& Adds() {
      static std::vector<std::pair<CCharMgr*, MotionSeContinue>> adds;  // test-only
      return adds;
    }
  };
  Seen::Adds().clear();
  GetCharaArea().motion.present.addSEContinue = [](CCharMgr* c, const MotionSeContinue* e) {
    Seen::Adds().push_back({c, *e});
  };
  ScriptHandler table[kScriptCommandCount] = {};
  InstallMusicCommands(table);
  auto run = [&](const char* name) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill({name, 77, 1.5, 2.5, 3.5, 4.5, 5, 6, 7, 8, 9, 10, 11, 12}, args);
    ScriptFuncContext context{};
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    table[0x8217 - kScriptOpBase](next, &done, &context, &run, nullptr, args, nullptr);
    EXPECT_EQ(done, 1);
  };
  run("WALKER");
  run("NOBODY");
  ASSERT_EQ(Seen::Adds().size(), 1u);
  const MotionSeContinue& e = Seen::Adds()[0].second;
  EXPECT_EQ(Seen::Adds()[0].first, walker);
  EXPECT_EQ(e.id, 77);
  EXPECT_EQ(e.x, 1.5f);
  EXPECT_EQ(e.y, 2.5f);
  EXPECT_EQ(e.z, 3.5f);
  EXPECT_EQ(e.f, 4.5f);
  EXPECT_EQ(e.ints[0], 5);
  EXPECT_EQ(e.ints[5], 10);
  EXPECT_EQ(e.slotSelector, -1);
  EXPECT_EQ(e.extraA, 11.0f);
  EXPECT_EQ(e.extraB, 12.0f);
  GetCharaArea().motion.present.addSEContinue = nullptr;
  SetSceneRequestContext(nullptr);
  world.game->scene = nullptr;
  MemFree(scene);
}

}  // namespace
}  // namespace music_commands_test
