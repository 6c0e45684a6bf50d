// The fog and light commands on a real field scene: the fog layers they aim, the fade the map's
// frame step then runs, and the fog lights and map lights they fade by name.
#include "field/fog_light_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "field/fog_lights.h"
#include "field/map_frame.h"
#include "field/map_lights.h"
#include "field_fixture.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "script/script_area.h"
#include "support/script_command_args.h"

namespace fog_light_commands_test {
namespace {

using script_args::Arg;

constexpr int32_t kSetFog = 0x80C8, kSetFogBack = 0x8128, kSetFogWater = 0x814E, kSetFogLightFade = 0x812C,
                  kPointLightEnable = 0x8186;

class FogCommandTest : public fieldtest::FieldWorld {
 protected:
  void SetUp() override {
    FieldWorld::SetUp();
    ResetScriptArea();
    InstallFogLightCommands(GetScriptArea().handlers);
    game_.field = scene_.get();
    context_->scene = &game_;
    SetSceneRequestContext(context_.get());
  }
  void TearDown() override {
    SetSceneRequestContext(nullptr);
    context_->scene = nullptr;
    ResetScriptArea();
    FieldWorld::TearDown();
  }
  // Every one of these commands finishes on its first run.
  void Run(int32_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    ScriptFuncContext context{};
    int32_t done = 0;
    GetScriptArea().handlers[opcode - kScriptOpBase](next_, &done, &context, &run, nullptr, args, nullptr);
    EXPECT_EQ(done, 1) << std::hex << opcode;
    EXPECT_EQ(run.cont, 1) << std::hex << opcode;
  }
  void Touched(std::vector<int32_t>* out) {
    out->clear();
    for (int32_t b = 0; b < kFogBlocks; ++b)
      if (scene_->fog[b].fading) out->push_back(b);
  }

  GameScene game_{};
  const uint8_t next_[4] = {};
};

TEST_F(FogCommandTest, BothLayersTakeTheSameArgumentsButTheirOwnDefaults) {
  scene_->map.envColors[0] = Vec4{1.0f, 0.5f, 0.0f, 1.0f};
  scene_->map.envColors[3] = Vec4{0.0f, 0.0f, 1.0f, 1.0f};
  scene_->map.envParams[0][0] = 10.0f;  // value 1
  scene_->map.envParams[0][3] = 20.0f;
  scene_->map.envParams[3][0] = 0.3f;  // value 4: a default is taken as stored
  scene_->map.envParams[3][3] = 0.6f;
  Run(kSetFog, {-1, -9999, -9999.0, 5.0, 0.25, -9998.5, 7.0, 8.0, 9.0, 0});
  const FogBlock& a = scene_->fog[0];
  const FogBlock& b = scene_->fog[3];
  EXPECT_EQ(a.source, 0xFFFF7F00u);
  EXPECT_EQ(b.source, 0xFF0000FFu);
  EXPECT_EQ(a.sourceValues[0], 10.0f);
  EXPECT_EQ(b.sourceValues[0], 20.0f);
  EXPECT_EQ(a.sourceValues[2], 0.75f);  // value 3 as 1 - v
  EXPECT_EQ(a.sourceValues[3], 0.3f);
  EXPECT_EQ(b.sourceValues[3], 0.6f);
  EXPECT_EQ(a.sourceValues[4], 7.0f);
  EXPECT_EQ(a.value6[1], 8.0f);
  EXPECT_EQ(b.value7[1], 9.0f);
  for (const FogBlock* f : {&a, &b}) {
    EXPECT_EQ(f->timer, 1.0f);  // frames 0 fade over one frame
    EXPECT_EQ(f->fading, 1);
  }
  EXPECT_EQ(scene_->map.envState[0], 2);
  EXPECT_EQ(scene_->map.envState[3], 2);
  EXPECT_EQ(scene_->map.envState[1], 0);
}

TEST_F(FogCommandTest, TheSelectorAndTheCommandChooseTheLayers) {
  const struct {
    int32_t opcode, selector;
    std::vector<int32_t> layers;
  } cases[] = {
      {kSetFog, 0, {3}},      {kSetFog, 5, {0}},       {kSetFog, -2, {0}},
      {kSetFogBack, -1, {1, 4}}, {kSetFogWater, 0, {5}}, {kSetFogWater, 1, {2}},
  };
  std::vector<int32_t> touched;
  for (const auto& tc : cases) {
    for (FogBlock& f : scene_->fog) f.fading = 0;
    Run(tc.opcode, {tc.selector, 0x102030, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 5});
    Touched(&touched);
    EXPECT_EQ(touched, tc.layers) << std::hex << tc.opcode << std::dec << " " << tc.selector;
  }
}

TEST_F(FogCommandTest, TheFrameStepFadesFromWhereTheLayerIsToTheTargets) {
  FogBlock& f = scene_->fog[0];
  f.currentValues[0] = 40.0f;
  f.color[0] = 1.0f;
  // Value 3 out of range clamps to 1 and is stored as 0.
  Run(kSetFog, {1, 0x0000FF, 100.0, 1.0, 7.0, 0.5, 1.0, 1.0, 1.0, 4});
  EXPECT_EQ(f.sourceValues[2], 0.0f);
  EXPECT_EQ(f.targetValues[0], 40.0f);
  EXPECT_EQ(f.target[0], 255);
  for (int32_t frame = 1; frame <= 4; ++frame) {
    MapModelsUpdate(scene_.get());
    EXPECT_NEAR(f.currentValues[0], 40.0f + 15.0f * static_cast<float>(frame), 1e-3f) << frame;
  }
  EXPECT_FLOAT_EQ(f.color[0], 0.0f);
  EXPECT_FLOAT_EQ(f.color[2], 1.0f);
}

TEST_F(FogCommandTest, FogLightsFadeByNameAndKeepTheFractionReached) {
  FogLightParams on{};
  on.kind = 1;
  on.onAtStart = 1;
  FogLightSet& set = scene_->fogLights;
  const int32_t l1 = AddFogLight(&set, Vec4{}, "lamp", on);
  const int32_t l2 = AddFogLight(&set, Vec4{}, "lamp", on);
  const int32_t other = AddFogLight(&set, Vec4{}, "other", on);
  ASSERT_GE(l1, 0);
  ASSERT_GE(l2, 0);
  Run(kSetFogLightFade, {"lamp", 0, 10});
  for (int32_t i : {l1, l2}) {
    EXPECT_EQ(set.slots[i].target, 0.0f);
    EXPECT_EQ(set.slots[i].level, 10.0f);  // fully on: the whole new length
    EXPECT_EQ(set.slots[i].levelMax, 10.0f);
  }
  EXPECT_EQ(set.slots[other].target, 1.0f);
  Run(kSetFogLightFade, {"lamp", 1, 0});
  EXPECT_EQ(set.slots[l1].level, 1.0f);
  EXPECT_EQ(set.slots[l1].target, 1.0f);
  const FogLight before = set.slots[other];
  Run(kSetFogLightFade, {"nobody", 0, 0});
  EXPECT_EQ(set.slots[other].level, before.level);
  EXPECT_EQ(set.slots[other].target, before.target);
}

TEST_F(FogCommandTest, PointLightEnableFadesTheFirstMapLightOfTheName) {
  MapLightManager* lights = FieldSceneMapLights(scene_.get());
  ASSERT_NE(lights, nullptr);
  const int32_t torch = AddMapLight(lights, "torch", Vec4{}, Vec4{1, 1, 1, 1}, 2.0f, 1.0f, 1.0f);
  const int32_t second = AddMapLight(lights, "torch", Vec4{}, Vec4{1, 1, 1, 1}, 2.0f, 1.0f, 1.0f);
  ASSERT_GE(torch, 0);
  Run(kPointLightEnable, {"torch", 30.0, 0});
  const MapLight* l = GetMapLightById(lights, torch);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->fadeOn, 0);
  EXPECT_EQ(l->fadeTime, 30.0f);
  EXPECT_EQ(GetMapLightById(lights, second)->fadeOn, 1);
  Run(kPointLightEnable, {"torch", 0.0, 1});
  EXPECT_EQ(l->fadeOn, 1);
  EXPECT_EQ(l->level, 1.0f);
  Run(kPointLightEnable, {"nobody", 5.0, 0});
}

TEST_F(FogCommandTest, OldLightCommandsAndAMissingSceneFinishWithoutEffect) {
  for (int32_t opcode : {0x8108, 0x8109, 0x810A, 0x810B}) Run(opcode, {1, 2, 3});
  context_->scene = nullptr;
  Run(kSetFog, {-1, 0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1});
  EXPECT_EQ(scene_->fog[0].fading, 0);
}

}  // namespace
}  // namespace fog_light_commands_test
