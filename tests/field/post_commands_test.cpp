// The post-processing and map render commands on a real field scene and game scene: the DoF and
// glare transitions they start, the light fades the sun update then runs, and the reset to the
// values a map argument file gave.
#include "field/post_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "field/map_arg.h"
#include "field/scene_sun.h"
#include "field_fixture.h"
#include "game/blur_overlay.h"
#include "game/dof_glare.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "script/script_area.h"
#include "support/script_command_args.h"

namespace post_commands_test {
namespace {

using script_args::Arg;

constexpr int32_t kMapColor = 0x80AF, kChangeHDRBaseLum = 0x80E7, kResetHDRParam = 0x80EA, kSetDoF = 0x8129,
                  kSetDoFFocus = 0x812A, kSetGlare = 0x812B, kSetMapLightColor = 0x812D, kSetMapLightVec = 0x812E,
                  kSetMapShadowColor = 0x812F, kSetMapChrColor = 0x8130, kResetMapParam = 0x8138,
                  kSetGradationColor = 0x8179, kSetLensFlare = 0x817A, kSetShadowSoft = 0x8189,
                  kSetSSAOParam = 0x818A, kSetVolumeParam = 0x818B, kSetMapEnv = 0x8212, kBlur = 0x80B2;

constexpr float kCameraDistance = 12.0f;

class PostCommandTest : public fieldtest::FieldWorld {
 protected:
  void SetUp() override {
    FieldWorld::SetUp();
    ResetScriptArea();
    InstallPostCommands(GetScriptArea().handlers);
    game_ = std::make_unique<GameScene>();
    game_->field = scene_.get();
    DofParamsReset(&game_->dof);
    GlareParamsReset(&game_->glare);
    context_->scene = game_.get();
    SetSceneRequestContext(context_.get());
    CameraDistanceHook() = [] { return kCameraDistance; };
  }
  void TearDown() override {
    CameraDistanceHook() = nullptr;
    SetSceneRequestContext(nullptr);
    context_->scene = nullptr;
    ResetScriptArea();
    FieldWorld::TearDown();
  }
  // Every one of these commands finishes on its first run and lets the thread go on.
  void Run(int32_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    ScriptFuncContext context{};
    int32_t done = 0;
    const uint8_t* next = GetScriptArea().handlers[opcode - kScriptOpBase](next_, &done, &context, &run, nullptr,
                                                                          args, nullptr);
    EXPECT_EQ(done, 1) << std::hex << opcode;
    EXPECT_EQ(run.cont, 1) << std::hex << opcode;
    EXPECT_EQ(next, next_) << std::hex << opcode;
  }
  void Sun(int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) UpdateSceneSun(scene_.get());
  }

  std::unique_ptr<GameScene> game_;
  const uint8_t next_[4] = {};
};

TEST_F(PostCommandTest, DofZeroFramesEndsARunningFadeButGlareZeroFramesDoesNot) {
  DofParams& d = game_->dof;
  GlareParams& g = game_->glare;
  Run(kSetDoF, {10, 2, 10.0, 20.0, 30.0, 40.0, 50.0});
  EXPECT_EQ(d.ease, 2);
  EXPECT_EQ(d.length, 10.0f);
  EXPECT_EQ(d.start[0], 2.0f);  // from the scene start's values
  EXPECT_EQ(d.target[4], 50.0f);
  Run(kSetGlare, {10, 7, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0});
  EXPECT_EQ(g.ease, 1);  // an unknown mode is linear
  DofParamsStep(&d, 5.0f);
  GlareParamsStep(&g, 5.0f);
  EXPECT_EQ(g.current[0], 5.25f);  // halfway from 0.5 to 10

  Run(kSetDoF, {0, 2, 1.0, 2.0, 3.0, 4.0, 5.0});
  Run(kSetGlare, {0, 2, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0});
  EXPECT_EQ(d.ease, 0);
  EXPECT_EQ(g.current[6], 7.0f);
  DofParamsStep(&d, 1.0f);
  GlareParamsStep(&g, 1.0f);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(d.current[i], static_cast<float>(i + 1)) << i;
  // The glare transition goes on from its own start toward its own target.
  EXPECT_FLOAT_EQ(g.current[0], 0.5f + (10.0f - 0.5f) * 0.6f);
  GlareParamsStep(&g, 10.0f);
  EXPECT_EQ(g.current[6], 70.0f);
  EXPECT_EQ(g.ease, 0);
}

// Focus 0 fades toward the camera distance; once the fade ends the focus is automatic again, so
// the pass follows the camera. A positive focus is fixed and stays after its fade.
TEST_F(PostCommandTest, FocusZeroFollowsTheCameraDistance) {
  DofParams& d = game_->dof;
  Run(kSetDoFFocus, {0, 0, 30.0});
  EXPECT_EQ(d.focusMode, 1);
  EXPECT_EQ(d.focus, 30.0f);
  EXPECT_EQ(d.focusEase, 0);

  Run(kSetDoFFocus, {10, 3, 0.0});
  EXPECT_EQ(d.focusMode, 0);
  EXPECT_EQ(d.focusStart, 30.0f);  // a fixed focus was set: the fade starts from it
  EXPECT_EQ(d.focusTarget, kCameraDistance);
  EXPECT_EQ(d.focusEase, 3);
  for (int32_t i = 0; i < 10; ++i) DofParamsStep(&d, 1.0f);
  EXPECT_EQ(d.focus, kCameraDistance);
  EXPECT_EQ(d.focusLength, 0.0f);  // with mode 0: the pass takes the live camera distance
  EXPECT_EQ(d.focusMode, 0);

  // From automatic focus a fade starts at the camera distance.
  Run(kSetDoFFocus, {4, 2, 50.0});
  EXPECT_EQ(d.focusStart, kCameraDistance);
  EXPECT_EQ(d.focusTarget, 50.0f);
  for (int32_t i = 0; i < 4; ++i) DofParamsStep(&d, 1.0f);
  EXPECT_EQ(d.focus, 50.0f);
  EXPECT_EQ(d.focusMode, 1);
}

// Each fade command aims its own slot; the sun update writes the slot's value into the light
// or the map record. Frames 0 shows the target at the next update.
TEST_F(PostCommandTest, FadeCommandsDriveTheirSlots) {
  FieldMap& m = scene_->map;
  SceneLight& l = scene_->light;
  m.colorHold = 1;  // keep the map from overwriting the light colours each frame
  l.mapColor = {0.0f, 0.0f, 0.0f, 0.0f};
  Run(kSetMapLightColor, {4, 0.4, 0.8, 1.2, 1.6});
  Sun(2);
  EXPECT_FLOAT_EQ(l.mapColor.x, 0.2f);
  EXPECT_FLOAT_EQ(l.mapColor.w, 0.8f);

  l.shadowColor = {1.0f, 1.0f, 1.0f, 1.0f};
  Run(kSetMapShadowColor, {0, 0.25, 0.5, 0.75});
  Sun(1);
  EXPECT_EQ(l.shadowColor.z, 0.75f);
  EXPECT_EQ(l.shadowColor.w, 0.0f);

  m.envColorTarget = {1.0f, 1.0f, 1.0f, 1.0f};
  Run(kSetMapChrColor, {2, 0.0, 0.5, 0.0});
  Sun(1);
  EXPECT_FLOAT_EQ(m.envColorTarget.y, 0.75f);
  EXPECT_FLOAT_EQ(m.envColorTarget.w, 0.5f);

  for (int32_t i = 0; i < 9; ++i) m.gradation[i] = 0.0f;
  m.lensFlare[0] = 1.0f;
  Run(kSetGradationColor, {2, 1.0, 2.0, 3.0, 4.0, 8.0, 5.0, 6.0, 7.0, 9.0});
  Run(kSetLensFlare, {0, 3.0});
  Sun(1);
  EXPECT_FLOAT_EQ(m.gradation[3], 2.0f);
  EXPECT_FLOAT_EQ(m.gradation[7], 4.5f);
  EXPECT_FLOAT_EQ(m.gradation[8], 4.0f);
  EXPECT_EQ(m.lensFlare[0], 3.0f);
  Sun(1);
  const float wanted[9] = {1, 2, 3, 4, 5, 6, 7, 9, 8};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(m.gradation[i], wanted[i]) << i;
  // A finished slot keeps holding its target.
  m.lensFlare[0] = 0.0f;
  Sun(1);
  EXPECT_EQ(m.lensFlare[0], 3.0f);
}

// The light turns between unit vectors; an unnormalised argument is normalised and a zero one
// gives zeros.
TEST_F(PostCommandTest, LightVectorIsNormalised) {
  SceneLight& l = scene_->light;
  Run(kSetMapLightVec, {0, 0.0, 0.0, -3.0});
  Sun(1);
  EXPECT_EQ(l.direction.z, -1.0f);
  EXPECT_EQ(l.draw1.z, -1.0f);
  EXPECT_EQ(l.direction.w, 0.0f);

  l.direction = {0.0f, 2.0f, 0.0f, 1.0f};  // as the sun update leaves a DLight's direction
  Run(kSetMapLightVec, {10, 0.0, 0.0, 0.0});
  EXPECT_EQ(l.fades[1].from.y, 1.0f);
  EXPECT_EQ(l.fades[1].from.w, 1.0f);
  EXPECT_EQ(l.fades[1].to.x, 0.0f);
  EXPECT_EQ(l.fades[1].to.y, 0.0f);
  EXPECT_EQ(l.fades[1].to.z, 0.0f);
}

TEST_F(PostCommandTest, ImmediateMapValuesAndMapColour) {
  FieldMap& m = scene_->map;
  const float mapAo = m.ao[5];
  const Vec4 mapVolume = m.volumeSecondCopy;
  Run(kSetShadowSoft, {3.5});
  Run(kSetSSAOParam, {1.0, 2.0, 3.0});
  Run(kSetVolumeParam, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
  Run(kMapColor, {0x1FF, 0x80, -1});  // low eight bits of each
  EXPECT_EQ(m.ao[6], 3.5f);
  EXPECT_EQ(m.ao[2], 3.0f);
  EXPECT_EQ(m.ao[5], mapAo);  // the map's own values stay
  EXPECT_EQ(m.volumeFirst.z, 3.0f);
  EXPECT_EQ(m.volumeFirst.w, 0.0f);
  EXPECT_EQ(m.volumeSecond.x, 4.0f);
  EXPECT_EQ(m.volumeSecondCopy.x, mapVolume.x);
  EXPECT_EQ(m.envColorTarget.x, 1.0f);
  EXPECT_FLOAT_EQ(m.envColorTarget.y, 128.0f / 255.0f);
  EXPECT_EQ(m.envColorTarget.z, 1.0f);
  EXPECT_EQ(m.envColorTarget.w, 1.0f);
}

// The HDR commands and an unknown preset change nothing; no scene at all is no fault either.
TEST_F(PostCommandTest, CommandsWithoutEffect) {
  const GlareParams glare = game_->glare;
  const SceneLight light = scene_->light;
  Run(kChangeHDRBaseLum, {1, 2.0, 3});
  Run(kResetHDRParam, {1, 2});
  Run(kSetMapEnv, {"nothing", 0});
  EXPECT_EQ(std::memcmp(&glare, &game_->glare, sizeof glare), 0);
  EXPECT_EQ(std::memcmp(&light, &scene_->light, sizeof light), 0);

  context_->scene = nullptr;
  for (int32_t op : {kMapColor, kSetDoF, kSetDoFFocus, kSetGlare, kSetMapLightColor, kSetMapLightVec,
                     kSetMapShadowColor, kSetMapChrColor, kResetMapParam, kSetGradationColor, kSetLensFlare,
                     kSetShadowSoft, kSetSSAOParam, kSetVolumeParam, kSetMapEnv})
    Run(op, {1, 1, 1.0, 1.0, 1.0, 1.0, 1.0});
  EXPECT_EQ(std::memcmp(&light, &scene_->light, sizeof light), 0);
}

// A map file's values, then every command changing them, then the reset brings back what the
// map gave: DoF, glare, light, shadow and character colours, shadow values, occlusion, volume,
// the fog layers' states and the camera's clip pair.
TEST_F(PostCommandTest, ResetMapParamRestoresTheMapsValues) {
  arb::EnvEntry entry;
  for (int32_t i = 0; i < 11; ++i) entry.push_back(static_cast<float>(i));
  arb::Writer w;
  w.Open(0x4003).I32(0).I32(0).I32(0).I32(0).Floats({0.1f, 0.2f, 0.3f, 1, 1, 1, 1, 0.3f, 0.4f, 0.5f}).Close();
  w.Open(0x4008);
  arb::EnvBlock(w, true, entry, entry);
  w.Close();
  w.Open(0x4004).I32(5).Floats({1, 2, 3, 4, 5, 6, 7}).Close();
  w.Open(0x4007).Floats({1, 16, 3, 4, 5}).Close();
  w.Open(0x4017).Floats({1, 2, 3, 4, 5}).Close();
  w.Open(0x401E).F32(0.25f).Close();
  w.Open(0x401F).Floats({7, 8, 9}).Close();
  w.Open(0x4020).Floats({1, 2, 3, 4, 5, 6}).Close();
  w.End();
  ASSERT_EQ(Load("mp0001", w), 1) << log_;
  FieldMap& m = scene_->map;
  SceneLight& l = scene_->light;
  ASSERT_EQ(m.envState[0], 1);
  ASSERT_EQ(m.envState[1], 0);

  game_->sceneCamera.defaultNear = 0.05f;
  game_->sceneCamera.defaultFar = 700.0f;
  game_->sceneCamera.pose.nearZ = 3.0f;
  m.envState[0] = 2;
  m.envState[1] = 2;
  scene_->shadowWork[3] = 99.0f;
  Run(kSetDoF, {10, 2, 9.0, 9.0, 9.0, 9.0, 9.0});
  Run(kSetDoFFocus, {0, 0, 7.0});
  Run(kSetGlare, {0, 0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0});
  Run(kSetMapLightVec, {0, 1.0, 0.0, 0.0});
  Run(kSetMapLightColor, {0, 0.0, 0.0, 0.0, 0.0});
  Run(kSetMapShadowColor, {0, 0.0, 0.0, 0.0});
  Run(kSetMapChrColor, {0, 0.0, 0.0, 0.0});
  Run(kSetLensFlare, {0, 9.0});
  Run(kSetShadowSoft, {9.0});
  Run(kSetSSAOParam, {9.0, 9.0, 9.0});
  Run(kSetVolumeParam, {9.0, 9.0, 9.0, 9.0, 9.0, 9.0});
  Sun(1);

  Run(kResetMapParam, {});
  EXPECT_EQ(l.direction.x, 0.541674f);
  EXPECT_EQ(l.draw2.y, -0.454519f);
  EXPECT_EQ(l.shadowColor.y, 0.4f);
  EXPECT_EQ(l.shadowColor.w, 1.0f);
  Sun(1);
  EXPECT_EQ(l.direction.x, 0.541674f);
  EXPECT_EQ(l.direction.y, -0.454519f);
  EXPECT_EQ(l.direction.z, -0.707106f);
  EXPECT_EQ(l.direction.w, 0.0f);
  for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(l.fadeOn[s], 0) << s;
  EXPECT_EQ(l.fadeOn[7], 1);  // lens flare keeps its slot
  EXPECT_EQ(l.mapColor.x, 1.0f);  // the map's scene colour is taken again
  EXPECT_EQ(l.shadowColor.z, 0.5f);
  EXPECT_EQ(m.envColorTarget.x, 0.1f);
  EXPECT_EQ(m.envColorTarget.w, 1.0f);

  const DofParams& d = game_->dof;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(d.current[i], static_cast<float>(i + 1)) << i;
  EXPECT_EQ(d.ease, 0);
  EXPECT_EQ(d.focusMode, 0);
  EXPECT_EQ(d.focus, -1.0f);
  const float glare[7] = {5, 1, 2, 4, 5, 6, 7};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(game_->glare.current[i], glare[i]) << i;

  EXPECT_EQ(game_->sceneCamera.pose.nearZ, 0.1f);
  EXPECT_EQ(game_->sceneCamera.pose.farZ, 700.0f);
  const float shadow[6] = {1, 16, 2, 3, 4, 5};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(scene_->shadowWork[i], shadow[i]) << i;
  EXPECT_EQ(m.envState[0], 1);
  EXPECT_EQ(m.envState[1], 0);
  EXPECT_EQ(m.ao[6], 0.25f);
  EXPECT_EQ(m.ao[0], 7.0f);
  EXPECT_EQ(m.ao[2], 9.0f);
  EXPECT_EQ(m.volumeFirst.x, 1.0f);
  EXPECT_EQ(m.volumeFirst.w, 1.0f);
  EXPECT_EQ(m.volumeSecond.z, 6.0f);
}

// The event's Blur sets the screen's after-image: its kind, the strength it eases to and its
// frames (0 runs for one, a negative count until changed); the tint starts white only while no
// blur runs.
TEST_F(PostCommandTest, BlurStartsTheScreenAfterImage) {
  BlurOverlay& b = context_->blurOverlay;
  Run(kBlur, {2, 0.6, 30});
  EXPECT_EQ(b.type, 2);
  EXPECT_FLOAT_EQ(b.targetStrength, 0.6f);
  EXPECT_EQ(b.framesLeft, 30.0f);
  EXPECT_EQ(b.framesTotal, 30);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(b.targetTint[i], 0.999998f) << i;
    EXPECT_FLOAT_EQ(b.tint[i], 0.999998f) << i;
  }
  struct {
    int32_t frames, left;
  } const cases[] = {{0, 1}, {-5, 0}, {7, 7}};
  for (const auto& c : cases) {
    Run(kBlur, {0, 0.5, c.frames});
    EXPECT_EQ(b.framesLeft, static_cast<float>(c.left)) << c.frames;
    EXPECT_EQ(b.framesTotal, c.left) << c.frames;
  }
  // A running blur keeps its tint; only the target moves.
  b.strength = 0.4f;
  b.tint[0] = 0.25f;
  Run(kBlur, {1, 0.0, 3});
  EXPECT_EQ(b.tint[0], 0.25f);
  EXPECT_FLOAT_EQ(b.targetTint[0], 0.999998f);
  EXPECT_EQ(b.targetStrength, 0.0f);
}

}  // namespace
}  // namespace post_commands_test
