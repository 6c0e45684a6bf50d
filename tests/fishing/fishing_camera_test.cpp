#include "fishing/fishing_camera.h"

#include <cfloat>

#include "monster/family_c.h"

#include "present_fixture.h"

namespace {

class CameraTest : public PresentFixture {
 protected:
  CameraTest() { FishingCameraReset(system.get()); }
  FishingCameraTween& Tween() { return system->cameraTween; }
};

TEST_F(CameraTest, ApplyStates) {
  struct Case {
    int32_t state;
    float timer;
    bool applied;
    int32_t next;
    int32_t mode;  // -1 nothing handed over
    int32_t blend;
    float timerAfter;
  } const cases[] = {
      {0, 0.0f, true, 1, 0, 0, 0.0f},      // ends the override
      {1, 5.0f, false, 1, -1, 0, 5.0f},
      {2, 9.0f, true, 2, 2, 2, 8.0f},
      {2, 0.9f, true, 3, 2, 0, 0.0f},      // below 1: following in the same call
      {3, 3.0f, true, 3, 2, 0, 2.0f},
      {4, 7.5f, true, 5, 2, 7, 6.5f},
      {5, 2.0f, false, 5, -1, 0, 2.0f},
      {6, 0.5f, true, 6, 2, 0, 0.0f},      // like 3
  };
  for (const Case& c : cases) {
    Fakes().overrides.clear();
    Tween().applyState = c.state;
    Tween().applyTimer = c.timer;
    Tween().modeWord = 2;
    EXPECT_EQ(CameraTweenApply(system.get()), c.applied) << c.state;
    EXPECT_EQ(Tween().applyState, c.next) << c.state;
    EXPECT_FLOAT_EQ(Tween().applyTimer, c.timerAfter) << c.state;
    if (c.mode < 0) {
      EXPECT_TRUE(Fakes().overrides.empty()) << c.state;
      continue;
    }
    ASSERT_EQ(Fakes().overrides.size(), 1u) << c.state;
    EXPECT_EQ(Fakes().overrides[0].first, c.next == 1 ? 0 : c.mode) << c.state;
    if (c.next != 1) {
      EXPECT_EQ(Fakes().overrides[0].second.blendFrames, c.blend) << c.state;
    }
  }
}

TEST_F(CameraTest, TheRecordTakesTheChannelsInItsOrderAndTheFlags) {
  for (int32_t i = 0; i < kFishCameraChannels; ++i) Tween().channels[i] = UiTween{0, 10.0f + i, 10.0f + i, 10.0f + i, 1, 0};
  CameraTweenStep(&Tween(), 0.0f);
  Tween().overrideA = 1, Tween().overrideAValue = 3, Tween().overrideB = 1;
  FramingParams p;
  CameraTweenRecord(&Tween(), 4, &p);
  EXPECT_FLOAT_EQ(p.distance, 10.0f);
  EXPECT_FLOAT_EQ(p.fov, 11.0f);
  EXPECT_FLOAT_EQ(p.height, 12.0f);
  EXPECT_FLOAT_EQ(p.yaw, 13.0f);
  EXPECT_FLOAT_EQ(p.pitch, 14.0f);
  EXPECT_EQ(p.secondPoint, &Tween().lookAt);
  EXPECT_FLOAT_EQ(p.secondPoint->x, 15.0f);
  EXPECT_FLOAT_EQ(p.secondPoint->z, 17.0f);
  EXPECT_EQ(p.blendFrames, 4);
  EXPECT_EQ(p.yawRange, 1);
  EXPECT_EQ(p.yawFromPoints, 3);
  EXPECT_FLOAT_EQ(p.yawBlendDistance, 20.0f);
  EXPECT_FLOAT_EQ(p.maxDistanceScale, 1.5f);
  Tween().overrideA = Tween().overrideB = 0;
  CameraTweenRecord(&Tween(), 0, &p);
  EXPECT_EQ(p.yawRange, 0);
  EXPECT_FLOAT_EQ(p.maxDistanceScale, 0.0f);
}

TEST_F(CameraTest, ACutRateArrivesInOneTick) {
  Fakes().facing = 0.0f;
  Fakes().position = Vec4{10.0f, 20.0f, 3.0f, 0.0f};
  FishingCameraPreset(system.get(), 6, 0);
  Tween().applyState = 5;
  FishingCameraFollow(system.get());
  EXPECT_FLOAT_EQ(Tween().channels[0].current, 1.9f);
  EXPECT_FLOAT_EQ(Tween().channels[2].current, 1.2f);
  EXPECT_NEAR(Tween().channels[3].current, -0.26179948f, 1e-6f);
  // The look-at sits a quarter of the camera distance / 1.9 beside the character.
  EXPECT_NEAR(Tween().lookAt.x, 10.0f + 0.25f, 1e-5f);
  EXPECT_NEAR(Tween().lookAt.y, 20.0f, 1e-5f);
  // A slow rate only starts moving.
  FishingCameraPreset(system.get(), 6, 1);
  FishingCameraFollow(system.get());
  EXPECT_GT(Tween().channels[1].current, Tween().channels[1].to);
}

TEST_F(CameraTest, PresetsSetTheTargetsAndCrossFadeOnlyAwayFromAShownCatch) {
  struct Case {
    int32_t from, fromArg, to, toArg;
    std::vector<int32_t> fades;
  } const cases[] = {
      {6, 1, 1, 0, {10}}, {6, 2, 2, 0, {10}}, {5, 0, 3, 0, {10}}, {3, 0, 1, 0, {}},
      {4, 0, 2, 0, {}},   {1, 0, 6, 0, {15}}, {6, 0, 6, 1, {}},   {1, 0, 5, 0, {}},
      {2, 0, 2, 0, {}},   // the same preset again does nothing
      {6, 0, 0, 0, {10}},
  };
  for (const Case& c : cases) {
    system->cameraPreset = c.from;
    system->cameraPresetArg = c.fromArg;
    Tween().applyState = 3;
    Fakes().fades.clear();
    FishingCameraPreset(system.get(), c.to, c.toArg);
    EXPECT_EQ(Fakes().fades, c.fades) << c.from << " -> " << c.to;
    EXPECT_EQ(system->cameraPreset, c.to);
    if (c.from == c.to && c.fromArg == c.toArg) {
      EXPECT_EQ(Tween().applyState, 3);
    }
  }
  system->boutView.cameraAngle = 20.0f;
  Fakes().attached = true;
  Fakes().attachZ = 4.0f;
  Fakes().position.z = 1.0f;
  Fakes().facing = 1.0f;
  FishingCameraPreset(system.get(), 6, 0);
  EXPECT_EQ(Tween().modeWord, 2);
  EXPECT_EQ(Tween().applyState, 2);
  EXPECT_NEAR(Tween().targets[1], 20.0f * 0.0174533f + 0.0698132f, 1e-6f);
  EXPECT_NEAR(Tween().targets[2], (4.0f - 1.0f - 1.2f) * 0.5f + 1.2f, 1e-6f);
  EXPECT_NEAR(Tween().targets[3], -1.0f - 0.26179948f, 1e-6f);
  FishingCameraPreset(system.get(), 6, 1);
  EXPECT_NEAR(Tween().targets[1], 20.0f * 0.0174533f, 1e-6f);
  EXPECT_FLOAT_EQ(Tween().rate, 0.1f);
  EXPECT_EQ(Tween().channels[1].curve, 3);
  FishingCameraPreset(system.get(), 0, 0);
  EXPECT_EQ(Tween().modeWord, 1);
  EXPECT_EQ(Tween().applyState, 0);
}

TEST_F(CameraTest, TheSideLooksForTheOpenSideOfTheAim) {
  struct Case {
    bool hit[4];
    float distance[4];
    int32_t side;
  } const cases[] = {
      {{false, false, true, true}, {0, 0, 1, 1}, 1},
      {{true, false, false, false}, {2, 0, 0, 0}, 2},
      {{true, true, true, true}, {5, 5, 5, 5}, 1},  // all blocked equally: side 1
      {{true, true, true, true}, {2, 3, 9, 1}, 2},
      {{true, false, true, true}, {2, 0, 9, 1}, 1},  // a miss counts as the farthest
      {{false, false, false, false}, {0, 0, 0, 0}, 1},
  };
  Fakes().eye = Vec4{0.0f, -10.0f, 5.0f, 0.0f};
  for (const Case& c : cases) {
    for (int32_t i = 0; i < 4; ++i) Fakes().rayHit[i] = c.hit[i], Fakes().rayDistance[i] = c.distance[i];
    Fakes().rayCalls = 0;
    EXPECT_EQ(FishingCameraSide(system.get(), Vec4{}, 1), c.side) << c.distance[0] << c.distance[2];
    EXPECT_EQ(Fakes().rayCalls, 4);
  }
}

TEST_F(CameraTest, TheGameCameraMovesCloserForTheModeAndBack) {
  FishingCameraFramingEnter(system.get());
  ASSERT_NE(system->cameraSave, nullptr);
  FishingCameraFramingEnter(system.get());  // a second start replaces the framing
  ASSERT_EQ(Fakes().moves.size(), 2u);
  EXPECT_EQ(Fakes().moves[1], (std::vector<float>{15.0f, 1.0f, 3.2f, 0.0f, 10.0f, 0.0f}));
  system->cameraSave->heightAdd = 0.9f;
  CameraParamSnapshot* held = system->cameraSave;
  held->distance = 7.0f;  // without a scene the refresh keeps the values
  FishingCameraFramingLeave(system.get());
  EXPECT_EQ(system->cameraSave, nullptr);
  ASSERT_EQ(Fakes().moves.size(), 3u);
  EXPECT_EQ(Fakes().moves[2], (std::vector<float>{4.0f, 1.0f, 7.0f, 0.0f, 10.0f, 0.9f}));
  FishingCameraFramingLeave(system.get());
  EXPECT_EQ(Fakes().moves.size(), 3u);
}

}  // namespace
