// Playback of script key animations on the scene camera and on a character.
#include <gtest/gtest.h>

#include <cmath>

#include "game/context_services.h"
#include "game/key_anime_commands.h"
#include "game/key_animes.h"
#include "game/scene_requests.h"
#include "model/node_anim.h"
#include "player/key_anime_play.h"
#include "script/script_machine.h"
#include "support/camera_world.h"

namespace key_anime_play_test {
namespace {

constexpr float kDeg = 0.0174533f;

ScriptValue Int(int32_t v) { return ScriptValue{0.0f, v, 0}; }
ScriptValue Float(float v) { return ScriptValue{v, 0, 1}; }

class KeyAnimePlayTest : public testing::Test {
 protected:
  camworld::World w;
  void SetUp() override {
    CreateGamePool(kPoolScrKeyAni);
    SetSceneRequestContext(w.context());
    w.Start();
    w.context()->sceneState |= 0x4u;  // the event camera, as during an event
  }
  void TearDown() override {
    SetSceneRequestContext(nullptr);
    ClearAllKeyAnimes();
    TCMemMgr::Release(&GamePool(kPoolScrKeyAni));
  }
  // A key animation with keys (frame, x, y, z, w) and linear interpolation.
  void Make(int32_t key, std::initializer_list<std::array<float, 5>> keys) {
    CreateKeyAnime(key);
    CKeyTrack* track = FindKeyAnime(key);
    for (const auto& k : keys) {
      KeyBuild b;
      KeyBuildInit(&b);
      KeyBuildSetValue(&b, k[1], k[2], k[3], k[4]);
      track->InsertKey(static_cast<int32_t>(k[0]), &b);
    }
  }
  // One run of a playback statement, as the runner does it: a run that does not finish adds
  // the frame step to the timer.
  int32_t Run(bool camera, ScriptRunState* run, float speed, int32_t posKey, int32_t angKey, int32_t mode) {
    ScriptArg args[16]{};
    int32_t i = 0;
    if (!camera) SafeText(args[i++].text, "LEADER");
    args[i++].value = Float(speed);
    args[i++].value = Int(posKey);
    args[i++].value = Int(angKey);
    args[i++].value = Int(mode);
    int32_t done = 0;
    (camera ? KeyAnimeCamera : KeyAnimeChara)(nullptr, &done, nullptr, run, nullptr, args, nullptr);
    if (!done) run->timer += w.scene()->frameStep;
    return done;
  }
  static void SafeText(char* out, const char* text) { std::snprintf(out, kScriptArgText, "%s", text); }
};

TEST_F(KeyAnimePlayTest, PlaysUntilThePlayTimeHasPassedTheLastKey) {
  Make(1, {{0, 0, 0, 0, 10}, {60, 6, 0, 0, 10}});
  for (const bool camera : {true, false}) {
    ScriptRunState run{};
    int32_t runs = 0;
    while (!Run(camera, &run, 1.0f, 1, 99, 0) && runs < 100) ++runs;
    EXPECT_EQ(runs, 61) << camera;
    if (!camera) {
      EXPECT_NEAR(w.leader()->m_pos.x, 6.0f, 1e-4f);
    }
  }
  // Neither track: done at once; no scene: done at once.
  ScriptRunState run{};
  EXPECT_EQ(Run(true, &run, 1.0f, 50, 51, 0), 1);
  EXPECT_EQ(Run(false, &run, 1.0f, 50, 51, 0), 1);
  w.context()->scene = nullptr;
  run = ScriptRunState{};
  EXPECT_EQ(Run(true, &run, 1.0f, 1, 0, 0), 1);
  EXPECT_EQ(Run(false, &run, 1.0f, 1, 0, 0), 1);
  w.context()->scene = w.scene();
}

TEST_F(KeyAnimePlayTest, AMissingPositionTrackPlaysTheAnglesAtTheBasePosition) {
  w.leader()->m_pos = camworld::P(3, 4, 5);
  Make(2, {{0, 0, 0, 0, 0}, {10, 0, 0, 90, 0}});
  ScriptRunState run{};
  int32_t runs = 0;
  while (!Run(false, &run, 1.0f, 77, 2, 0) && runs < 100) ++runs;
  EXPECT_EQ(runs, 11);
  EXPECT_EQ(w.leader()->m_pos.x, 3.0f);
  EXPECT_EQ(w.leader()->m_pos.y, 4.0f);
  EXPECT_NEAR(w.leader()->m_yaw, 90.0f * kDeg, 1e-5f);
  EXPECT_EQ(w.leader()->m_yawTarget, w.leader()->m_yaw);
  EXPECT_EQ(w.leader()->m_yawGoal, w.leader()->m_yaw);
}

// Mode 1 turns a key position by the base yaw: the camera's yaw one way, a facing the other.
TEST_F(KeyAnimePlayTest, RelativeModeTurnsPositionsByTheBaseYaw) {
  Make(3, {{0, 1, 0, 0, 8}, {30, 1, 0, 0, 8}});
  w.leader()->m_pos = camworld::P(10, 20, 30);
  w.leader()->m_yaw = w.leader()->m_yawTarget = 90.0f * kDeg;
  ScriptRunState run{};
  Run(false, &run, 1.0f, 3, 0, 1);
  EXPECT_NEAR(w.leader()->m_pos.x, 10.0f, 1e-4f);
  EXPECT_NEAR(w.leader()->m_pos.y, 19.0f, 1e-4f);
  EXPECT_NEAR(w.leader()->m_pos.z, 30.0f, 1e-4f);

  SceneCamera* cam = w.cam();
  cam->target = camworld::P(10, 20, 30);
  cam->pose.yaw = 90.0f * kDeg;
  run = ScriptRunState{};
  Run(true, &run, 1.0f, 3, 0, 1);
  EXPECT_NEAR(cam->storedTarget.x, 10.0f, 1e-4f);
  EXPECT_NEAR(cam->storedTarget.y, 21.0f, 1e-4f);
  EXPECT_NEAR(cam->storedTarget.z, 30.0f, 1e-4f);
  EXPECT_NEAR(cam->pose.distance, 8.0f, 1e-3f);
  EXPECT_NEAR(cam->target.y, 21.0f, 1e-3f);
  EXPECT_NEAR(std::hypot(cam->eye.x - cam->target.x, cam->eye.y - cam->target.y, cam->eye.z - cam->target.z), 8.0f,
              1e-3f);
}

// Mode 2 on the camera: relative to the party leader, its facing turned to a camera yaw.
TEST_F(KeyAnimePlayTest, CameraModeTwoIsRelativeToTheLeader) {
  Make(6, {{0, 1, 0, 0, 8}, {30, 1, 0, 0, 8}});
  Make(7, {{0, 20, 0, 10, 0}, {30, 20, 0, 10, 0}});
  w.leader()->m_pos = camworld::P(5, 6, 7);
  w.leader()->m_yaw = 0.0f;
  w.cam()->target = camworld::P(50, 50, 50);
  ScriptRunState run{};
  Run(true, &run, 1.0f, 6, 7, 2);
  EXPECT_NEAR(w.cam()->storedTarget.x, 4.0f, 1e-4f);
  EXPECT_NEAR(w.cam()->storedTarget.y, 6.0f, 1e-4f);
  EXPECT_NEAR(w.cam()->storedTarget.z, 7.0f, 1e-4f);
  // The camera keeps its yaw folded into one turn.
  EXPECT_NEAR(std::remainder(w.cam()->pose.yaw - 190.0f * kDeg, 6.283185f), 0.0f, 1e-4f);
  EXPECT_NEAR(w.cam()->pose.pitch, 20.0f * kDeg, 1e-4f);
}

TEST_F(KeyAnimePlayTest, AFieldOfViewBelowOneLeavesTheCamerasAlone) {
  Make(4, {{0, 10, 0, 45, 0.5f}, {30, 10, 0, 45, 0.5f}});
  Make(5, {{0, 10, 0, 45, 50}, {30, 10, 0, 45, 50}});
  SceneCamera* cam = w.cam();
  cam->pose.fov = 40.0f * kDeg;
  ScriptRunState run{};
  Run(true, &run, 1.0f, 0, 4, 0);
  EXPECT_NEAR(cam->pose.fov, 40.0f * kDeg, 1e-5f);
  EXPECT_NEAR(cam->pose.yaw, 45.0f * kDeg, 1e-4f);
  run = ScriptRunState{};
  Run(true, &run, 1.0f, 0, 5, 0);
  EXPECT_NEAR(cam->pose.fov, 50.0f * kDeg, 1e-5f);
}

}  // namespace
}  // namespace key_anime_play_test
