#include "field/scene_sun.h"

#include <gtest/gtest.h>

#include <cmath>

#include "field_fixture.h"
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

}  // namespace
