#include "field/scene_sun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "chara/char_model_hooks.h"
#include "chara/chara_area.h"
#include "field/chara_lights.h"
#include "field/field_area.h"
#include "field/frame_draw3d.h"
#include "field_fixture.h"
#include "platform/settings.h"
#include "table/balance.h"

namespace {

using namespace fieldtest;

class SceneSun : public FieldWorld {
 protected:
  // A balance table holding only row 372 with the given values.
  void Balance(const std::vector<float>& values) {
    rows_.assign(kBalanceRowCount, BalanceRowHeader{});
    values_ = values;
    BalanceRowHeader& h = rows_[static_cast<size_t>(BalanceRowId::CHARA_LIGHT_OFFSET_ROT)];
    h.columns = static_cast<int32_t>(values_.size());
    h.values = values_.data();
    table_.block = rows_.data();
    context_->balance = &table_;
  }
  void TearDown() override {
    context_->balance = nullptr;
    FieldWorld::TearDown();
  }
  std::vector<BalanceRowHeader> rows_;
  std::vector<float> values_;
  BalanceTable table_{};
};

// A fade of 10 ticks ends on frame 10 with its end value shown that frame; a fade with no
// duration or no curve sets its target straight to the end value while enabled.
TEST_F(SceneSun, FadesEndOnTheirLastFrame) {
  SceneLight& l = scene_->light;
  l.fades[0] = {{0, 0, 0, 0}, {10, 20, 30, 40}, 10.0f, 0.0f, 1};
  l.fadeOn[0] = 1;
  for (int frame = 1; frame <= 10; ++frame) {
    UpdateSceneSun(scene_.get());
    EXPECT_FLOAT_EQ(l.mapColor.x, frame == 10 ? 10.0f : static_cast<float>(frame)) << frame;
  }
  EXPECT_EQ(l.fades[0].curve, 0);
  EXPECT_EQ(l.fades[0].duration, 0.0f);
  EXPECT_EQ(GetFieldArea().drawLight.lightColor.w, 40.0f);

  l.scalarFades[1] = {0, 5, 0.0005f, 0, 2};
  l.fadeOn[7] = 1;
  l.fades[3] = {{0, 0, 0, 0}, {1, 2, 3, 4}, 10.0f, 0.0f, 0};
  l.fadeOn[3] = 1;
  UpdateSceneSun(scene_.get());
  EXPECT_EQ(scene_->map.lensFlare[0], 5.0f);
  EXPECT_EQ(scene_->map.envColorTarget.w, 4.0f);
}

// The DLight node gives the direction (its y axis, normalised, w 1); without it the default.
TEST_F(SceneSun, LightDirection) {
  CNode* light = NewNode("DLight");
  MatrixIdentity(&light->m_worldmatrix);
  light->m_worldmatrix.m[4] = 0;
  light->m_worldmatrix.m[5] = 0;
  light->m_worldmatrix.m[6] = -2;
  scene_->map.dlight = light;
  UpdateSceneSun(scene_.get());
  EXPECT_EQ(scene_->light.direction.z, -1.0f);
  EXPECT_EQ(scene_->light.direction.w, 1.0f);
  EXPECT_EQ(scene_->light.draw2.z, -1.0f);
  EXPECT_EQ(scene_->light.viewDirection.z, 1.0f);
  EXPECT_EQ(scene_->light.viewDirection.w, -1.0f);
  scene_->map.dlight = nullptr;
  light->Release(0);
  light->~CNode();
  MemFree(light);
  UpdateSceneSun(scene_.get());
  EXPECT_FLOAT_EQ(scene_->light.direction.x, 0.541674f);
  EXPECT_EQ(scene_->light.direction.w, 0.0f);
  EXPECT_EQ(scene_->light.draw1.z, -1.0f);  // kept from the node
}

// A camera looking straight down turns its light about r2 = (0, 1, 0) and r1 = (1, 0, 0);
// one value in the row turns only about r1; no table turns nothing.
TEST_F(SceneSun, CameraLightStraightDown) {
  scene_->camera.viewDirection = {0, 0, -1, 0};
  UpdateSceneSun(scene_.get());
  EXPECT_EQ(scene_->light.cameraLight.z, -1.0f);

  Balance({0.0f, 90.0f});
  UpdateSceneSun(scene_.get());
  const Vec4& s = scene_->light.cameraLight;
  EXPECT_NEAR(std::fabs(s.x), 1.0f, 1e-4f);
  EXPECT_NEAR(s.y, 0.0f, 1e-4f);
  EXPECT_NEAR(s.z, 0.0f, 1e-4f);

  Balance({90.0f});
  UpdateSceneSun(scene_.get());
  EXPECT_NEAR(s.x, 0.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(s.y), 1.0f, 1e-4f);
}

// Every field of the draw-side record comes from the scene's field of the same role, in the
// record's order; the passes' own words are left as they were; the leader's light is the
// pulsing light while the scene lets it through and all zero while its off word is set.
TEST_F(SceneSun, SceneLightToDrawCopiesEveryFieldInItsOrder) {
  FieldScene& f = *scene_;
  f.light.draw2 = {0.1f, 0.2f, 0.3f, 0.0f};
  f.light.draw1 = {9.0f, 9.0f, 9.0f, 9.0f};  // the other copy is not the drawing's
  f.light.viewDirection = {-0.4f, -0.5f, -0.6f, -0.0f};
  f.light.shadowColor = {0.5f, 0.5f, 0.6f, 1.0f};
  f.light.mapColor = {1.0f, 0.9f, 0.8f, 1.0f};
  f.frame.drawMode = 0x100;
  f.frame.lightMode = 1;
  f.frame.minimapPass = 1;
  f.frame.shadowPass = 1;
  f.frame.shadowReceive = 0xFFFF;
  context_->brightness = -20;
  MatrixIdentity(&f.frame.shadowView);
  f.frame.shadowView.m[12] = 7.0f;
  MatrixIdentity(&f.frame.shadowProjection);
  f.frame.shadowProjection.m[0] = 0.25f;
  for (int32_t i = 0; i < 4; ++i) f.drawFog[i] = 10.0f + static_cast<float>(i);
  f.camera.inWater = 3;
  f.leader.present = 1;
  f.leaderLightSwitch = 1;
  f.leaderLightLevel = 5.0f;
  DrawLight& d = GetFieldArea().drawLight;
  d.passWords[0] = 11;
  d.passWords[1] = 12;
  d.passWords[2] = 13;

  SceneLightToDraw(&f);
  EXPECT_EQ(d.direction.z, 0.3f);
  EXPECT_EQ(d.viewDirection.y, -0.5f);
  EXPECT_EQ(d.shadowColor.z, 0.6f);
  EXPECT_EQ(d.lightColor.y, 0.9f);
  LeaderLight pulse{};
  GetLeaderLight(&f, &pulse);
  EXPECT_EQ(std::memcmp(&d.leaderLight, &pulse, sizeof pulse), 0);
  EXPECT_EQ(d.leaderLight.on, 1.0f);
  EXPECT_EQ(d.drawMode, 0x100);
  EXPECT_EQ(d.lightMode, 1);
  EXPECT_EQ(d.leaderLightOff, 0);
  EXPECT_EQ(d.minimapPass, 1);
  EXPECT_EQ(d.passWords[0], 11);
  EXPECT_EQ(d.passWords[1], 12);
  EXPECT_EQ(d.passWords[2], 13);
  EXPECT_EQ(d.shadowPass, 1);
  EXPECT_EQ(d.shadowReceive, 0xFFFF);
  EXPECT_EQ(d.brightness, -20.0f);
  EXPECT_EQ(d.shadowView.m[12], 7.0f);
  EXPECT_EQ(d.shadowProjection.m[0], 0.25f);
  EXPECT_EQ(d.fog[3], 13.0f);
  EXPECT_EQ(d.inWater, 1) << "flag bytes are stored as 0 or 1";
  EXPECT_EQ(d.drawingChr, 0) << "no game scene: no character draws";

  f.leaderLightOff = 1;
  SceneLightToDraw(&f);
  const LeaderLight zero{};
  EXPECT_EQ(std::memcmp(&d.leaderLight, &zero, sizeof zero), 0);
  EXPECT_EQ(d.leaderLightOff, 1);
}

// The light mode reaches the draw copy at once; without shadow casters (the setting, or game
// flag 724) nothing receives the shadow map and the mode is 0.
TEST_F(SceneSun, SceneLightModeFollowsTheShadowCasters) {
  FieldScene& f = *scene_;
  DrawLight& d = GetFieldArea().drawLight;
  const int32_t casters = GetSettings().shadowCasters;
  GetSettings().shadowCasters = 1;
  SetSceneLightMode(&f, 1);
  EXPECT_EQ(f.frame.lightMode, 1);
  EXPECT_EQ(d.lightMode, 1);
  context_->gameFlags[724] = 1;
  SetSceneLightMode(&f, 1);
  EXPECT_EQ(d.lightMode, 0);
  context_->gameFlags[724] = 0;
  GetSettings().shadowCasters = 0;
  SetSceneLightMode(&f, 1);
  EXPECT_EQ(f.frame.lightMode, 0);
  EXPECT_EQ(d.lightMode, 0);
  GetSettings().shadowCasters = casters;
}

// The characters' base light is the map light colour times the environment colour, with the map
// light's and the camera light's direction pairs; the installed sum adds a lamp in reach.
TEST_F(SceneSun, TheCharactersTakeTheSceneLightAndTheLampsInReach) {
  FieldScene& f = *scene_;
  f.light.mapColor = {1.0f, 0.8f, 0.6f, 1.0f};
  f.envColor = {0.5f, 0.5f, 0.5f, 0.75f};
  f.light.draw2 = {0.0f, 0.0f, -1.0f, 0.0f};
  f.light.cameraLight = {1.0f, 0.0f, 0.0f, 0.0f};
  SceneLightToChara(&f);
  CharModelHooks& h = GetCharaArea().modelHooks;
  EXPECT_FLOAT_EQ(h.sceneLightColour.x, 0.5f);
  EXPECT_FLOAT_EQ(h.sceneLightColour.z, 0.3f);
  EXPECT_FLOAT_EQ(h.sceneLightColour.w, 0.75f);
  EXPECT_EQ(h.sceneLightPairs[0][0].z, -1.0f);
  EXPECT_EQ(h.sceneLightPairs[1][0].x, 1.0f);

  const auto sum = h.sumCharaLights;
  InstallCharaLightHooks();
  static const Matrix44 kWorld = IdentityMatrix;
  CCharaLight* lamp = AddCharaLight("lamp", &kWorld, Vec4{2.0f, 0.0f, 0.0f, 0.0f}, Vec4{1.0f, 0.5f, 0.0f, 0.0f},
                                    1.0f, 1.0f, 3.0f);
  ASSERT_NE(lamp, nullptr);
  // Two units away, halfway through its range: half its strength.
  const Vec4 near{0.0f, 0.0f, 0.0f, 1.0f}, far{5.0f, 0.0f, 0.0f, 1.0f};
  Vec4 c = h.sceneLightColour;
  h.sumCharaLights(&near, &c);
  EXPECT_NEAR(c.x, 0.5f + 0.5f, 1e-5f);
  EXPECT_NEAR(c.y, 0.4f + 0.25f, 1e-5f);
  EXPECT_NEAR(c.z, 0.3f, 1e-5f);
  Vec4 d = h.sceneLightColour;
  h.sumCharaLights(&far, &d);
  EXPECT_EQ(d.x, 0.5f);
  RemoveCharaLight(lamp);
  h.sumCharaLights = sum;
}

}  // namespace
