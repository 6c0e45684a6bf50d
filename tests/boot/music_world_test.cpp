// The running game's music reads the game: the named states of the state-driven machines, the
// current map's name, the voice chatter and the scene's duck mode; so do the sound front end's
// questions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "boot/boot_area.h"
#include "boot/root_record.h"
#include "boot/wire_music.h"
#include "field/field_map.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/state_driven.h"
#include "game/bgm_player.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "sound/sound_area.h"
#include "sound/sound_files.h"
#include "sound/sound_front_end.h"
#include "support/csv_text.h"
#include "support/fake_csound.h"
#include "support/sound_trace.h"
#include "table/table_file.h"

namespace {

class MusicWorld : public testing::Test {
 protected:
  void SetUp() override {
    root_ = static_cast<RootRecord*>(MemCalloc(1, sizeof(RootRecord)));
    ASSERT_NE(root_, nullptr);
    root_->game = game_.get();
    game_->scene = scene_.get();
    scene_->field = field_.get();
    GetFieldObjArea().stateDriven = std::make_unique<StateDrivenSystem>();
    CsvTextReader csv = CsvFromText("STATE_GAME_BATTLE\nSTATE_GAME_PINCH\n");
    LoadStateListFrom(&GetFieldObjArea().stateDriven->states, csv);
    TableFree(&csv);
    PublishRootRecord(root_);
    BindGameMusic(root_);
  }
  void TearDown() override {
    BindBgmEngine(game_->bgmPlayer.get(), nullptr, nullptr, nullptr);
    PublishRootRecord(nullptr);
    GetFieldObjArea().stateDriven.reset();
    MemFree(root_);
  }
  const BgmWorld& World() const { return GetBootArea().musicWorld; }

  RootRecord* root_ = nullptr;
  std::unique_ptr<GameContext> game_ = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
  std::unique_ptr<FieldScene> field_ = std::make_unique<FieldScene>();
};

TEST_F(MusicWorld, TheWorldReadsTheGamesStatesMapChatterAndDuckMode) {
  const BgmWorld& w = World();
  ASSERT_NE(w.stateActive, nullptr);
  StateList* states = &GetFieldObjArea().stateDriven->states;
  SetState(states, FindStateIndex(states, "STATE_GAME_PINCH"), true);
  EXPECT_TRUE(w.stateActive("STATE_GAME_PINCH"));
  EXPECT_FALSE(w.stateActive("STATE_GAME_BATTLE"));  // a state that is off
  EXPECT_FALSE(w.stateActive("STATE_GAME_pinch"));   // names are exact
  EXPECT_FALSE(w.stateActive("STATE_BGM_BOSS"));     // no such state

  std::snprintf(field_->map.mapName, sizeof field_->map.mapName, "mp1101");
  EXPECT_STREQ(w.mapName(), "mp1101");

  // A chatter line plays while both hold counters run.
  const struct {
    int32_t active, duck;
    bool playing;
  } chatter[] = {{3, 3, true}, {1, 2, true}, {3, 0, false}, {0, 3, false}};
  for (const auto& c : chatter) {
    scene_->voiceChatter.active = c.active;
    scene_->voiceChatter.duck = c.duck;
    EXPECT_EQ(w.chatterPlaying(), c.playing) << c.active << " " << c.duck;
  }
  scene_->musicDuck = 3;
  EXPECT_EQ(w.duckMode(), 3);

  // Outside a scene: no map, no chatter, no ducking; the states stay the game's.
  game_->scene = nullptr;
  EXPECT_STREQ(w.mapName(), "");
  EXPECT_FALSE(w.chatterPlaying());
  EXPECT_EQ(w.duckMode(), 0);
  EXPECT_TRUE(w.stateActive("STATE_GAME_PINCH"));
  // Without the state-driven machines no state is active.
  GetFieldObjArea().stateDriven.reset();
  EXPECT_FALSE(w.stateActive("STATE_GAME_PINCH"));
}

// The table front end asks the running game for the voice language of the options (byte 108)
// and whether a chatter line plays; a sound started by file plays while the engine holds its id.
TEST_F(MusicWorld, TheSoundFrontEndReadsTheGamesVoiceLanguageChatterAndEngine) {
  BindGameSound();
  FakeCSound fake;
  auto paths = std::make_unique<PathState>();
  PathStateClear(paths.get());
  auto tables = std::make_unique<SoundFrontEnd>();
  ResetSoundFrontEnd(tables.get(), &fake, paths.get());
  std::strcpy(tables->voiceTable[10].name, "v10");
  tables->voiceTable[10].volume = 100;
  const struct {
    uint8_t language;
    int32_t active, duck;
    const char* folder;
    float volume;
  } cases[] = {{1, 0, 0, "/voice/v10.opus", 0.3334f}, {0, 0, 0, "/voice_en/v10.opus", 0.3334f},
               {2, 3, 3, "/voice_en/v10.opus", 0.1667f}, {1, 3, 0, "/voice/v10.opus", 0.3334f}};
  for (const auto& c : cases) {
    game_->gameOptions[108] = c.language;
    scene_->voiceChatter.active = c.active;
    scene_->voiceChatter.duck = c.duck;
    fake.Clear();
    ASSERT_EQ(PlaySE2D(tables.get(), 10, 100, false, 0x55, true, -1, nullptr), 1);
    ASSERT_EQ(fake.plays.size(), 1u);
    const std::string path = fake.plays[0].name;
    EXPECT_EQ(path.substr(path.size() - std::strlen(c.folder)), c.folder) << int{c.language};
    EXPECT_NEAR(fake.plays[0].volume, c.volume, 1e-4f) << c.active << " " << c.duck;
  }
  game_->gameOptions[108] = 0;
  scene_->voiceChatter = VoiceChatter{};

  SoundTraceEngine engine;
  SoundPlayParams play;
  std::strcpy(play.name, "effect/voice.opus");
  play.ids[0] = 0x1000012C;
  play.idCount = 1;
  ASSERT_NE(engine.sound.Play(play), 0u);
  EXPECT_NE(SoundFileIsPlaying(0x1000012C, "effect/voice.opus"), 0);
  EXPECT_EQ(SoundFileIsPlaying(0x1000012D, "effect/voice.opus"), 0);
  GetSoundArea().frontEndHooks = SoundFrontEndHooks{};
  GetSoundArea().filePlaying = nullptr;
}

}  // namespace
