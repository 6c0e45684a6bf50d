#include "field/map_frame.h"

#include <gtest/gtest.h>

#include <memory>

#include "field_fixture.h"
#include "game/game_context.h"
#include "sound/sound_front_end.h"
#include "support/sound_trace.h"

namespace {

using namespace fieldtest;

class MapFrame : public FieldWorld {
 protected:
  SoundTraceEngine sound_;
};

// A script-style fade of 10 ticks runs linearly and lands on its target on the tenth frame;
// the block stays in state 2 keeping its own values.
TEST_F(MapFrame, FogFadeLandsOnTheTenthTick) {
  FogBlock& f = scene_->fog[0];
  f.sourceValues[0] = 100.0f;
  f.source = 0xff0000ffu;
  f.timer = 10.0f;
  f.fading = 1;
  scene_->map.envState[0] = 2;
  for (int frame = 1; frame <= 10; ++frame) {
    MapModelsUpdate(scene_.get());
    EXPECT_NEAR(f.currentValues[0], 10.0f * static_cast<float>(frame), 1e-3f) << frame;
  }
  EXPECT_EQ(f.currentValues[0], 100.0f);
  EXPECT_FLOAT_EQ(f.color[2], 1.0f);
  // State 2 keeps fading toward the sources one tick at a time.
  EXPECT_EQ(f.timer, 1.0f);
  EXPECT_EQ(scene_->map.envState[0], 2);
  MapModelsUpdate(scene_.get());
  EXPECT_EQ(f.currentValues[0], 100.0f);
}

// A block in state 1 shows the map's values every frame, whatever its sources say, and fills
// the root that takes it.
TEST_F(MapFrame, StateOneFollowsTheMap) {
  scene_->map.mainModel = NewNode("Scene");
  std::snprintf(scene_->map.mapName, kMapNameBytes, "%s", "mp01");
  scene_->map.envState[0] = 1;
  scene_->map.envParams[0][0] = 7.0f;
  scene_->map.envParams[4][0] = 5.0f;  // value 5
  scene_->map.envParams[7][0] = 8.0f;  // value 7
  scene_->map.envColors[0] = {0.5f, 0.25f, 1.0f, 1.0f};
  scene_->fog[0].sourceValues[0] = 99.0f;
  MapModelsUpdate(scene_.get());
  MapModelsUpdate(scene_.get());
  const FogBlock& f = scene_->fog[0];
  EXPECT_EQ(f.currentValues[0], 7.0f);
  EXPECT_EQ(f.currentValues[2], 5.0f);
  EXPECT_EQ(f.value7[2], 8.0f);
  EXPECT_EQ(scene_->rootFog[0][1], 0.25f);
  EXPECT_EQ(scene_->rootFog[0][5], 5.0f);
  EXPECT_EQ(f.fading, 0);
}

// The alarm plays once per 30 ticks at 10 % HP or less, and at once when more than 30 ticks
// passed; not above 10 %, not while held.
TEST_F(MapFrame, LowHpAlarm) {
  scene_->leader = {1, 1, 0, 0, {}, 10, 0, 100};
  struct Step {
    float previous, current;
    bool plays;
  };
  for (const Step s : {Step{0, 1, false}, Step{28, 29, false}, Step{29, 30, true}, Step{30, 31, false},
                       Step{59.5f, 60.2f, true}, Step{61, 95, true}, Step{95, 95.5f, false}}) {
    ResetSoundCalls();
    scene_->tickPrevious = s.previous;
    scene_->tickCurrent = s.current;
    UpdateHpAlarmAndTint(scene_.get());
    EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlaySE3D).size(), s.plays ? 1u : 0u) << s.previous << " " << s.current;
  }
  ResetSoundCalls();
  scene_->tickPrevious = 29;
  scene_->tickCurrent = 30;
  scene_->leader.hp = 11;
  UpdateHpAlarmAndTint(scene_.get());
  scene_->leader.hp = 10;
  scene_->holdState = 1;
  UpdateHpAlarmAndTint(scene_.get());
  EXPECT_TRUE(SoundTraceEngine::Numbers(kSoundCallPlaySE3D).empty());
  scene_->leader.hp = 500;
  scene_->holdState = 0;
  UpdateHpAlarmAndTint(scene_.get());
  EXPECT_EQ(scene_->leader.hp, 100);
}

// The tint moves at most 10 a frame: 100 below its target takes 10 frames; the flash rises by 10.
TEST_F(MapFrame, TintSteps) {
  for (float& t : scene_->tintFactor) t = 1.0f;
  scene_->tint[0] = 155;
  scene_->dimByte = 1;
  scene_->tint[2] = 255;
  scene_->flash[0] = 250;
  for (int frame = 1; frame <= 10; ++frame) {
    UpdateHpAlarmAndTint(scene_.get());
    EXPECT_EQ(scene_->tint[3], std::min(10 * frame, 255)) << frame;
  }
  EXPECT_EQ(scene_->tint[0], 63);
  EXPECT_EQ(scene_->tint[2], 155);
  EXPECT_EQ(scene_->flash[0], 255);
}

// The environment colour approaches its target by 5 % a frame and snaps above 0.999; map time
// snaps to the half-way point of its rounding; a stop bit ends the update early.
TEST_F(MapFrame, EnvironmentColourAndMapTime) {
  scene_->map.envColorTarget = {1.0f, 0.0f, 0.0f, 0.0f};
  scene_->envColor = {0.98f, 0.0f, 0.0f, 0.001f};
  EXPECT_EQ(UpdateFieldMapFrame(scene_.get()), 1);
  EXPECT_FLOAT_EQ(scene_->envColor.x, 0.981f);
  EXPECT_EQ(scene_->envColor.w, 0.0f);
  for (int i = 0; i < 80; ++i) UpdateFieldMapFrame(scene_.get());
  EXPECT_EQ(scene_->envColor.x, 1.0f);

  scene_->mapTime = 0.4f;
  scene_->timeStep = 1.0f;
  scene_->tickMode = 0;
  UpdateFieldMapFrame(scene_.get());
  EXPECT_FLOAT_EQ(scene_->mapTime, 1.2f);
  scene_->tickMode = 3;
  scene_->frameTicks = 2;
  UpdateFieldMapFrame(scene_.get());
  EXPECT_FLOAT_EQ(scene_->mapTime, 2.2f);
  scene_->stopBits = 1;
  EXPECT_EQ(UpdateFieldMapFrame(scene_.get()), 0);
  EXPECT_FLOAT_EQ(scene_->mapTime, 2.2f);
}

TEST_F(MapFrame, AreaSoundKind) {
  struct Case {
    int32_t mapKind;
    bool leaderInWater;
    bool cameraInWater;
    int32_t expected;
  };
  for (const Case c : {Case{5, false, false, 5}, Case{5, true, false, 2}, Case{5, false, true, 1},
                       Case{40, false, false, 0}}) {
    scene_->map.soundKind = c.mapKind;
    scene_->leader.present = 1;
    scene_->leader.inWater = c.leaderInWater;
    scene_->leader.depth = 1.0f;
    scene_->camera.inWater = c.cameraInWater;
    scene_->soundEnvKind = -1;
    UpdateAreaSoundKind(scene_.get());
    EXPECT_EQ(scene_->soundEnvKind, c.expected) << c.mapKind;
  }
}

// With game flag 722 and the mode bits, a kind takes the sound environment table's alias; a
// kind without one, or an alias of 32 or more, keeps the kind, and 31 or more ends as 0.
TEST_F(MapFrame, AreaSoundKindTakesTheEnvironmentTablesAlias) {
  auto tables = std::make_unique<SoundFrontEnd>();
  ResetSoundFrontEnd(tables.get(), nullptr, nullptr);
  tables->soundEnvTable[5].alias = 12;
  tables->soundEnvTable[6].alias = 40;
  tables->soundEnvTable[7].alias = 31;
  tables->soundEnvTable[30].alias = 3;
  InstallSoundFrontEnd(tables.get());
  struct Case {
    int32_t mapKind;
    bool remap;
    int32_t expected;
  };
  for (const Case c : {Case{5, true, 12}, Case{5, false, 5}, Case{6, true, 6}, Case{8, true, 8}, Case{7, true, 0},
                       Case{30, true, 3}, Case{31, true, 0}, Case{40, true, 0}}) {
    scene_->map.soundKind = c.mapKind;
    scene_->leader.present = 0;
    scene_->camera.inWater = 0;
    scene_->context->gameFlags[722] = c.remap ? 1 : 0;
    scene_->contextBits = 0x401;
    scene_->soundEnvKind = -1;
    UpdateAreaSoundKind(scene_.get());
    EXPECT_EQ(scene_->soundEnvKind, c.expected) << c.mapKind << " " << c.remap;
  }
  InstallSoundFrontEnd(nullptr);
  scene_->context->gameFlags[722] = 0;
  scene_->contextBits = 0;
}

}  // namespace
