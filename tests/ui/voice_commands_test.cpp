#include "ui/voice_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_area.h"
#include "game/pad_vibration.h"
#include "libmisc/tcmemmgr.h"
#include "sound/sound.h"
#include "support/capture.h"
#include "support/popup_world.h"
#include "support/script_command_args.h"
#include "support/sound_trace.h"
#include "support/vib_table_writer.h"
#include "ui/popups/act_voice.h"
#include "ui/ui_area.h"

namespace voice_commands_test {
namespace {

using script_args::Arg;

constexpr uint16_t kWaitVoice = 0x8192, kMovie = 0x80C2, kWaitMovie = 0x80C3, kPlayVoice = 0x8117,
                   kPlayVoice3D = 0x8118, kStopVoice = 0x8119, kActiveVoiceStart = 0x8145,
                   kActiveVoiceStop = 0x8146, kPlaySceneVoice = 0x816A, kVibrationPad = 0x818C,
                   kVibrationPadStop = 0x818D, kVibrationPadStopAll = 0x818E;

struct MovieCall {
  std::string name;
  int32_t flags, volumeKind, bgm, sound;
};

// What movie mode was asked for, and whether it reports a movie open.
struct MovieFake {
  std::vector<MovieCall> calls;
  bool open = false;
};
MovieFake& Movies() {
  static MovieFake fake;  // test-only: the start-up's movie mode as the commands reach it
  return fake;
}

// A party member that is not the leader.
// A party member faded out of sight.
struct FakeMember : FakePopupChr {
  int32_t IsPlayerClass() override { return 1; }
  float ModelAlpha() const override { return 0.0f; }
};

class VoiceCommandTest : public testing::Test {
 protected:
  VoiceCommandTest() {
    InstallVoiceCommands(table_);
    world_.SetLeader(leader_);
    GetGameArea().partyScene = world_.scene;
    Movies() = MovieFake{};
    GetMovieCommandHooks().playMovie = [](const char* name, int32_t flags, int32_t kind, int32_t bgm, int32_t sound) {
      Movies().calls.push_back({name, flags, kind, bgm, sound});
    };
    GetMovieCommandHooks().movieOpen = [] { return Movies().open; };
  }
  ~VoiceCommandTest() override {
    ActVoiceCueClearAll();
    GetGameArea().partyScene = nullptr;
  }

  // Runs one statement; its done flag. Every command here that finishes lets the thread go on.
  int32_t Run(uint16_t opcode, const std::vector<Arg>& given, ScriptTarget* owner = nullptr) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run, nullptr, args, owner), next);
    EXPECT_EQ(run.cont, done);
    return done;
  }
  // A registered placed character of that name.
  FakePopupChr* Placed(const char* name, FakePopupChr* c = nullptr) {
    if (!c) c = world_.Add(true);
    else AddArrangeObject(c);
    c->Name(name);
    c->m_registered = 1;
    return c;
  }
  static std::vector<SoundCall> Plays() { return SoundTraceEngine::Calls(kSoundCallPlayRanged); }

  PopupWorld world_;
  SoundTraceEngine sound_;
  FakePopupChr* leader_ = world_.Add();
  ScriptHandler table_[kScriptCommandCount] = {};
};

// Every skippable x mode x audio kind, with music or a sound of its own, and silent (both ids
// negative): the silent movie keeps only the skip bit and takes a volume kind.
TEST_F(VoiceCommandTest, MovieFlagsAndVolumeKindFollowTheArguments) {
  const struct {
    int32_t skippable, mode, audio;
    int32_t flags, silentFlags, silentKind;
  } cases[] = {
      {0, 0, 0, 0x00, 0, 0}, {0, 0, 1, 0x04, 0, 2}, {0, 0, 2, 0x10, 0, 2}, {0, 1, 0, 0x02, 0, 1},
      {0, 1, 1, 0x06, 0, 3}, {0, 1, 2, 0x12, 0, 3}, {0, 2, 0, 0x08, 0, 1}, {0, 2, 1, 0x0C, 0, 3},
      {0, 2, 2, 0x18, 0, 3}, {1, 0, 0, 0x01, 1, 0}, {1, 0, 1, 0x05, 1, 2}, {1, 0, 2, 0x11, 1, 2},
      {1, 1, 0, 0x03, 1, 1}, {1, 1, 1, 0x07, 1, 3}, {1, 1, 2, 0x13, 1, 3}, {1, 2, 0, 0x09, 1, 1},
      {1, 2, 1, 0x0D, 1, 3}, {1, 2, 2, 0x19, 1, 3},
      // Other values: mode and kind count as "other" for the flags, by sign for the volume kind.
      {5, 7, 3, 0x01, 1, 3}, {1, -1, -2, 0x01, 1, 0},
  };
  for (const auto& c : cases) {
    const std::string at = std::to_string(c.skippable) + "/" + std::to_string(c.mode) + "/" + std::to_string(c.audio);
    Movies().calls.clear();
    EXPECT_EQ(Run(kMovie, {"ev_open", c.skippable, c.mode, 12, c.audio, -1}), 1) << at;
    Run(kMovie, {"ev_open", c.skippable, c.mode, -1, c.audio, 40});
    Run(kMovie, {"ev_open", c.skippable, c.mode, -1, c.audio, -1});
    ASSERT_EQ(Movies().calls.size(), 3u) << at;
    const MovieCall& music = Movies().calls[0];
    EXPECT_EQ(music.name, "ev_open");
    EXPECT_EQ(music.flags, c.flags) << at;
    EXPECT_EQ(music.volumeKind, 0) << at;
    EXPECT_EQ(music.bgm, 12);
    EXPECT_EQ(music.sound, -1);
    const MovieCall& sound = Movies().calls[1];
    EXPECT_EQ(sound.flags, c.flags) << at;
    EXPECT_EQ(sound.volumeKind, 0) << at;
    EXPECT_EQ(sound.sound, 40);
    const MovieCall& silent = Movies().calls[2];
    EXPECT_EQ(silent.flags, c.silentFlags) << at;
    EXPECT_EQ(silent.volumeKind, c.silentKind) << at;
  }
}

// The waits hold the thread while a movie is open or a speaker's voice plays (the silent front
// end plays none), asking again each frame.
TEST_F(VoiceCommandTest, WaitMovieAndWaitVoiceHoldUntilNothingPlays) {
  Movies().open = true;
  EXPECT_EQ(Run(kWaitMovie, {}), 0);
  EXPECT_EQ(Run(kWaitMovie, {}), 0);
  Movies().open = false;
  EXPECT_EQ(Run(kWaitMovie, {}), 1);
  GetMovieCommandHooks() = MovieCommandHooks{};
  EXPECT_EQ(Run(kWaitMovie, {}), 1);
  EXPECT_EQ(Run(kMovie, {"ev_open", 1, 1, -1, 0, -1}), 1);

  EXPECT_EQ(Run(kWaitVoice, {}), 1);
  EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallIsPlaying), std::vector<int32_t>{kSpeakerVoiceKey});
}

// With a speaker the offset is turned by its facing and added to its position, under the
// speaker key; without one the offset is the position and the entry keeps its own key.
TEST_F(VoiceCommandTest, PlayVoice3DTurnsTheOffsetByTheSpeakersFacing) {
  FakePopupChr* brenn = Placed("Brenn");
  brenn->At(10.0f, 20.0f, 1.0f);
  brenn->m_yaw = 1.5707964f;
  EXPECT_EQ(Run(kPlayVoice3D, {4021, "Brenn", 1.0, 2.0, 0.5, 0.8, 90}), 1);
  EXPECT_EQ(Run(kPlayVoice3D, {4022, "nobody", 1.0, 2.0, 0.5, 0.8, 70}), 1);
  const std::vector<SoundCall> plays = Plays();
  ASSERT_EQ(plays.size(), 2u);
  const struct {
    int32_t id, key;
    float x, y, z, volume;
  } want[] = {{4021, kSpeakerVoiceKey, 8.0f, 21.0f, 1.5f, 90.0f}, {4022, 0, 1.0f, 2.0f, 0.5f, 70.0f}};
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(plays[i].args[0], want[i].id);
    EXPECT_EQ(plays[i].args[1], want[i].key) << i;
    EXPECT_EQ(plays[i].args[3], 1) << i;  // positioned
    EXPECT_NEAR(plays[i].request.x, want[i].x, 1e-4f) << i;
    EXPECT_NEAR(plays[i].request.y, want[i].y, 1e-4f) << i;
    EXPECT_NEAR(plays[i].request.z, want[i].z, 1e-4f) << i;
    EXPECT_FLOAT_EQ(plays[i].request.f, 0.8f);
    EXPECT_FLOAT_EQ(plays[i].step, want[i].volume);
  }
  // The last play had no speaker: the scene's current speaker is cleared.
  EXPECT_EQ(world_.scene->party.voiceSpeaker, nullptr);
}

// PlayVoice plays without position at distance scale 1 and records the speaker; a party
// member's script that is not the active member's plays nothing but still finishes.
TEST_F(VoiceCommandTest, PlayVoiceRecordsTheSpeakerAndObeysTheOwnerCheck) {
  FakePopupChr* brenn = Placed("Brenn");
  EXPECT_EQ(Run(kPlayVoice, {301, "Brenn", 80}), 1);
  std::vector<SoundCall> plays = Plays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args[0], 301);
  EXPECT_EQ(plays[0].args[1], 0);
  EXPECT_EQ(plays[0].args[3], 0);
  EXPECT_FLOAT_EQ(plays[0].request.f, 1.0f);
  EXPECT_FLOAT_EQ(plays[0].step, 80.0f);
  EXPECT_EQ(world_.scene->party.voiceSpeaker, brenn);

  FakeMember member;
  world_.flag(615) = 1;
  EXPECT_EQ(Run(kPlayVoice, {302, "Brenn", 80}, &member), 1);
  EXPECT_EQ(Run(kPlayVoice3D, {303, "Brenn", 0.0, 0.0, 0.0, 1.0, 100}, &member), 1);
  EXPECT_EQ(Plays().size(), 1u);
  // The leader's own script still speaks.
  world_.SetLeader(&member);
  EXPECT_EQ(Run(kPlayVoice, {304, "Brenn", 80}, &member), 1);
  EXPECT_EQ(Plays().size(), 2u);
  world_.SetLeader(leader_);
}

TEST_F(VoiceCommandTest, StopVoiceStopsOneSoundOfTheLinesNameAndRefusesIdsOutOfRange) {
  world_.VoiceLength(12, 500);
  EXPECT_EQ(Run(kStopVoice, {12, 30}), 1);
  for (int32_t id : {-1, 10001}) {
    const std::string out = CaptureStdout([&] { EXPECT_EQ(Run(kStopVoice, {id, 30}), 1); });
    EXPECT_NE(out.find("StopSE no over"), std::string::npos) << id;
  }
  // A number without a line has no name to stop.
  Run(kStopVoice, {13, 30});
  const std::vector<SoundCall> stops = SoundTraceEngine::Calls(kSoundCallStopByName);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_STREQ(stops[0].name, "vo_12");
  EXPECT_EQ(stops[0].args[0], 1);
  EXPECT_EQ(stops[0].args[1], 30);
}

// Battle voices queue unless the context's script-voice block is set; the stop clears the queue.
TEST_F(VoiceCommandTest, ActiveVoiceStartQueuesUnlessBlockedAndStopClears) {
  TCMemMgr& cues = GamePool(kPoolActVoiceCue);
  world_.game()->scriptVoiceBlock = 1;
  EXPECT_EQ(Run(kActiveVoiceStart, {7, 0, 30}), 1);
  EXPECT_EQ(cues.count, 0);
  world_.game()->scriptVoiceBlock = 0;
  Run(kActiveVoiceStart, {7, 1, 30});
  Run(kActiveVoiceStart, {7, 1, 30});  // unique: already queued
  Run(kActiveVoiceStart, {8, 0, 0});
  ASSERT_EQ(cues.count, 2);
  EXPECT_EQ(static_cast<ActVoiceCue*>(cues.items[0])->id, 7);
  EXPECT_FLOAT_EQ(static_cast<ActVoiceCue*>(cues.items[0])->time, -30.0f);
  EXPECT_FLOAT_EQ(static_cast<ActVoiceCue*>(cues.items[1])->time, 0.0f);
  EXPECT_EQ(Run(kActiveVoiceStop, {2}), 1);
  EXPECT_EQ(cues.count, 0);
}

// A situation line with only a voice plays for the first placed character of the speaker type,
// at its position with distance scale 0.25 when asked; a line with a text goes to the caption
// queue; game flag 748 silences them all.
TEST_F(VoiceCommandTest, PlaySceneVoicePlaysForTheFirstCharacterOfTheType) {
  FakePopupChr* other = Placed("Pell");
  other->m_typeId = 4;
  FakePopupChr* brenn = Placed("Brenn");
  brenn->m_typeId = 3;
  brenn->At(5.0f, 6.0f, 7.0f);
  static const char kTexts[] = "\0Look out!\0PC03";
  SceneVoiceRecord records[] = {{3, 7, 55, -1, 0, 0, 0, 0, 0}, {4, 7, 66, -1, 0, 0, 0, 0, 0},
                                {3, 9, 77, -1, 1, 11, 0, 0, 0}};
  SceneVoiceTable* table = world_.game()->sceneVoices.get();
  table->records = records;
  table->count = 3;
  table->texts = kTexts;
  table->textSize = sizeof kTexts;

  EXPECT_EQ(Run(kPlaySceneVoice, {3, 7, 1, -1, 0}), 1);
  Run(kPlaySceneVoice, {3, 7, 0, -1, 0});
  std::vector<SoundCall> plays = Plays();
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0].args[0], 55);
  EXPECT_EQ(plays[0].args[3], 1);
  EXPECT_FLOAT_EQ(plays[0].request.x, 5.0f);
  EXPECT_FLOAT_EQ(plays[0].request.z, 7.0f);
  EXPECT_FLOAT_EQ(plays[0].request.f, 0.25f);
  EXPECT_FLOAT_EQ(plays[0].step, 100.0f);
  EXPECT_EQ(plays[1].args[3], 0);
  EXPECT_FLOAT_EQ(plays[1].request.f, 1.0f);
  EXPECT_EQ(world_.scene->party.voiceSpeaker, brenn);

  Run(kPlaySceneVoice, {3, 9, 0, -1, 0});
  EXPECT_EQ(Plays().size(), 2u);
  EXPECT_EQ(GamePool(kPoolActVoiceCue).count, 1);

  world_.flag(748) = 1;
  Run(kPlaySceneVoice, {3, 7, 1, -1, 0});
  EXPECT_EQ(Plays().size(), 2u);
  table->records = nullptr;
  table->count = 0;
  table->texts = nullptr;
  table->textSize = 0;
}

constexpr int32_t kPattern = 21;

class VibrationCommandTest : public VoiceCommandTest {
 protected:
  VibrationCommandTest() {
    const std::vector<uint8_t> file = vib_table::Table({{kPattern, 1.0f, 0.5f, 0.0f, 100.0f, 0.0f}});
    record_ = std::make_unique<VibrationRecord>();
    EXPECT_TRUE(ParseVibrationTable(record_.get(), file.data(), static_cast<int64_t>(file.size())));
    record_->game = world_.game();
    record_->scale = 1.0f;
    record_->enabled = 1;
    record_->activeTag = kVibrationActiveTag;
    BoundVibration() = record_.get();
  }
  ~VibrationCommandTest() override {
    record_->activeTag = kVibrationActiveTag;
    DestroyPadVibration();
  }
  int32_t Active() const {
    int32_t n = 0;
    for (const VibrationSource& s : record_->sources) n += s.active;
    return n;
  }
  std::unique_ptr<VibrationRecord> record_;
};

TEST_F(VibrationCommandTest, VibrationPadStartsOneScriptSourceAndNothingWhileTheOptionIsOff) {
  record_->activeTag = 0;
  EXPECT_EQ(Run(kVibrationPad, {kPattern, 0.0}), 1);
  EXPECT_EQ(Active(), 0);
  record_->activeTag = kVibrationActiveTag;
  Run(kVibrationPad, {kPattern, 0.0});
  Run(kVibrationPad, {kPattern, 6.0});  // the script's source again, fading in
  ASSERT_EQ(Active(), 1);
  const VibrationSource& s = record_->sources[0];
  EXPECT_EQ(s.owner, nullptr);
  EXPECT_EQ(s.tag, kVibTagScript);
  EXPECT_FLOAT_EQ(s.crossLength, 6.0f);
}

// The stop fades only the script's own sources (negative: 0); StopAll reaches every source,
// at once or over its time.
TEST_F(VibrationCommandTest, StopFadesScriptSourcesOnlyAndStopAllReachesEvery) {
  int owner = 0;
  Run(kVibrationPad, {kPattern, 0.0});
  ASSERT_TRUE(PlayVibration(kPattern, 0.0f, &owner, nullptr, 0.0f));
  ASSERT_EQ(Active(), 2);
  VibrationSource& script = record_->sources[0];
  VibrationSource& character = record_->sources[1];
  ASSERT_EQ(script.tag, kVibTagScript);
  script.fadeTime = character.fadeTime = 3.0f;
  EXPECT_EQ(Run(kVibrationPadStop, {-4.0}), 1);
  EXPECT_FLOAT_EQ(script.fadeLength, 0.0f);
  EXPECT_FLOAT_EQ(script.fadeTime, 0.0f);
  EXPECT_LT(character.fadeLength, 0.0f);
  EXPECT_FLOAT_EQ(character.fadeTime, 3.0f);
  Run(kVibrationPadStop, {9.0});
  EXPECT_FLOAT_EQ(script.fadeLength, 9.0f);

  EXPECT_EQ(Run(kVibrationPadStopAll, {12.0}), 1);
  EXPECT_EQ(Active(), 2);
  EXPECT_FLOAT_EQ(script.fadeLength, 12.0f);
  EXPECT_FLOAT_EQ(character.fadeLength, 12.0f);
  Run(kVibrationPadStopAll, {0.0});
  EXPECT_EQ(Active(), 0);
}

}  // namespace
}  // namespace voice_commands_test
