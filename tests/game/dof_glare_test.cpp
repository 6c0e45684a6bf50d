#include "game/dof_glare.h"

#include <gtest/gtest.h>

#include <string>

#include "game/game_area_reset.h"
#include "game/scene_state.h"

namespace {

class DofGlareTest : public testing::Test {
 protected:
  void SetUp() override { ResetGameArea(); }
  void TearDown() override { ResetGameArea(); }
};

float g_cameraDistance = 0.0f;

TEST_F(DofGlareTest, TransitionsHitTheirTargetOnTheFirstStepNotBelowTheLength) {
  DofParams dof;
  DofParamsReset(&dof);
  EXPECT_EQ(dof.current[1], 64.0f);
  GlareParams glare;
  GlareParamsReset(&glare);
  EXPECT_EQ(glare.current[4], 1.1f);
  for (int32_t i = 0; i < 5; ++i) {
    dof.start[i] = 0.0f;
    dof.target[i] = 10.0f;
  }
  dof.length = 4.0f;
  dof.ease = 1;  // linear
  for (int32_t i = 0; i < 7; ++i) {
    glare.start[i] = 2.0f;
    glare.target[i] = 6.0f;
  }
  glare.length = 2.0f;
  glare.ease = 1;
  // Steps of 1.5: elapsed 1.5, 3.0 (both below 4), then 4.5 ends exactly on the target.
  DofParamsStep(&dof, 1.5f);
  GlareParamsStep(&glare, 1.5f);
  EXPECT_FLOAT_EQ(dof.current[0], 3.75f);
  EXPECT_FLOAT_EQ(glare.current[6], 5.0f);
  DofParamsStep(&dof, 1.5f);
  GlareParamsStep(&glare, 1.5f);
  EXPECT_FLOAT_EQ(dof.current[4], 7.5f);
  EXPECT_EQ(glare.current[6], 6.0f);
  EXPECT_EQ(glare.ease, 0);
  EXPECT_EQ(glare.length, 0.0f);
  DofParamsStep(&dof, 1.5f);
  EXPECT_EQ(dof.current[2], 10.0f);
  EXPECT_EQ(dof.ease, 0);
  EXPECT_EQ(dof.elapsed, 0.0f);
  dof.current[2] = 1.0f;  // stopped: later steps leave it alone
  DofParamsStep(&dof, 1.5f);
  EXPECT_EQ(dof.current[2], 1.0f);
}

TEST_F(DofGlareTest, FocusStartsFromTheCameraDistanceAndAnInstantSetLeavesATransitionRunning) {
  CameraDistanceHook() = [] { return g_cameraDistance; };
  g_cameraDistance = 12.0f;
  DofParams dof;
  DofParamsReset(&dof);
  // No focus transition in mode 0: a timed focus starts from the camera distance.
  SetDofFocus(&dof, 1, 4.0f, 8.0f, 1);
  EXPECT_EQ(dof.focus, 12.0f);
  EXPECT_EQ(dof.focusTarget, 4.0f);
  DofParamsStep(&dof, 2.0f);
  EXPECT_FLOAT_EQ(dof.focus, 10.0f);
  // Length 0: set at once, but the running transition overwrites it on its next step.
  SetDofFocus(&dof, 1, 99.0f, 0.0f, 1);
  EXPECT_EQ(dof.focus, 99.0f);
  DofParamsStep(&dof, 2.0f);
  EXPECT_FLOAT_EQ(dof.focus, 8.0f);
  // While one runs, a new timed focus starts from the current focus; mode 0 aims at the camera.
  SetDofFocus(&dof, 0, 1.0f, 4.0f, 1);
  EXPECT_FLOAT_EQ(dof.focusStart, 8.0f);
  EXPECT_EQ(dof.focusTarget, 12.0f);
  for (int32_t i = 0; i < 2; ++i) DofParamsStep(&dof, 2.0f);
  EXPECT_EQ(dof.focus, 12.0f);
  EXPECT_EQ(dof.focusEase, 0);
}

TEST_F(DofGlareTest, WithoutASceneTheFocusStartsFromTheCameraBalanceRow) {
  BalanceRowHook() = [](const char* name, float* values, int32_t) {
    if (std::string(name) != "CAMERA_DEFAULT_PARAM") return -1;
    values[0] = 7.0f;
    return 1;
  };
  DofParams dof;
  DofParamsReset(&dof);
  SetDofFocus(&dof, 1, 2.0f, 1.0f, 1);
  EXPECT_EQ(dof.focusStart, 7.0f);
  BalanceRowHook() = nullptr;  // the row missing: 0
  DofParamsReset(&dof);
  SetDofFocus(&dof, 1, 2.0f, 1.0f, 1);
  EXPECT_EQ(dof.focusStart, 0.0f);
}

TEST_F(DofGlareTest, ZoomTargetChangesOnlyTheTarget) {
  CameraZoomState camera{1.0f, 1.0f};
  CameraSetZoomTarget(&camera, 1.6f);
  EXPECT_EQ(camera.zoomTarget, 1.6f);
  EXPECT_EQ(camera.zoom, 1.0f);
}

}  // namespace
