// The running game's music reads the game: the named states of the state-driven machines, the
// current map's name, the voice chatter and the scene's duck mode.
#include <gtest/gtest.h>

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
#include "support/csv_text.h"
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

}  // namespace
