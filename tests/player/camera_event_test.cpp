// The event camera (timed moves, cuts, rails, pan decay, direction hold), the framing camera and
// the save block.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "game/screen_fade.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "support/camera_world.h"

namespace camera_event_test {
namespace {

using camworld::P;
using camworld::World;

constexpr float kPi = 3.141593f;

// The camera in event mode, looking from a pose set at once.
void EventStart(World& w) {
  w.Start();
  w.context()->sceneState |= 0x4u;
  CameraLookAtSetup(w.cam(), 0, 10.0f, 0.0f, 0.3f, 0.6f, 0.0f, 0.0f, nullptr, nullptr);
  w.Tick();
}

TEST(CameraEvent, TimedMovesInterpolateByKind) {
  const struct {
    int32_t kind;
    float quarter, half, threeQuarter;  // distance at 25, 50, 75 % of a 10 -> 20 move
  } cases[] = {
      {1, 12.5f, 15.0f, 17.5f},
      {2, 10.0f + 10.0f * (1 - std::cos(0.25f * kPi)) / 2, 15.0f, 10.0f + 10.0f * (1 - std::cos(0.75f * kPi)) / 2},
      {3, 10.0f, 20.0f, 20.0f},
      {5, 10.0f + 10.0f * std::sin(0.125f * kPi), 10.0f + 10.0f * std::sin(0.25f * kPi),
       10.0f + 10.0f * std::sin(0.375f * kPi)},
  };
  for (const auto& tc : cases) {
    World w;
    EventStart(w);
    CameraLookAtSetup(w.cam(), tc.kind, 20.0f, 0.0f, 0.3f, 0.6f, 20.0f, 0.0f, nullptr, nullptr);
    w.Tick(5);
    EXPECT_NEAR(w.cam()->pose.distance, tc.quarter, 1e-3f) << tc.kind;
    w.Tick(5);
    EXPECT_NEAR(w.cam()->pose.distance, tc.half, 1e-3f) << tc.kind;
    w.Tick(5);
    EXPECT_NEAR(w.cam()->pose.distance, tc.threeQuarter, 1e-3f) << tc.kind;
    w.Tick(5);
    EXPECT_EQ(w.cam()->moveKind, 0);
    EXPECT_EQ(w.cam()->pose.distance, 20.0f);
    EXPECT_NEAR(CameraDistance(w.cam()), 20.0f, 1e-5f);
  }
}

TEST(CameraEvent, YawMovesTheShorterWay) {
  World w;
  EventStart(w);
  w.cam()->pose.yaw = 3.0f;
  CameraLookAtSetup(w.cam(), 1, 10.0f, -3.0f, 0.3f, 0.6f, 10.0f, 0.0f, nullptr, nullptr);
  w.Tick(5);
  EXPECT_GT(std::fabs(w.cam()->pose.yaw), 3.0f);  // through pi, not through 0
}

TEST(CameraEvent, CutArmsTheDirectionHold) {
  World w;
  EventStart(w);
  // The cut starts a screen cross-fade over its duration.
  ScreenFade fade{};
  BindScreenFade(&fade);
  w.input.leftY = -127;  // stick forward
  CameraLookAtSetup(w.cam(), 4, 10.0f, 1.0f, 0.3f, 0.6f, 15.0f, 0.0f, nullptr, nullptr);
  BindScreenFade(nullptr);
  EXPECT_EQ(fade.kind, 4);
  EXPECT_EQ(fade.frames, 16);
  EXPECT_EQ(w.cam()->pose.yaw, 1.0f);  // a cut: set at once
  EXPECT_EQ(w.cam()->moveKind, 0);
  EXPECT_EQ(w.cam()->holdFrames, 15);
  // Held the same way, the old direction is kept; turned by more than ~37 degrees, it ends.
  float x = 0.0f, y = 1.0f;
  EXPECT_TRUE(CameraDirectionHold(w.cam(), &x, &y));
  EXPECT_NEAR(x, w.cam()->holdDirection[0], 1e-6f);
  x = std::sin(36.0f * 0.0174533f), y = std::cos(36.0f * 0.0174533f);
  EXPECT_TRUE(CameraDirectionHold(w.cam(), &x, &y));
  x = std::sin(38.0f * 0.0174533f), y = std::cos(38.0f * 0.0174533f);
  EXPECT_FALSE(CameraDirectionHold(w.cam(), &x, &y));
  EXPECT_EQ(w.cam()->holdFrames, 0);
  // It runs out after 15 updates.
  CameraLookAtSetup(w.cam(), 4, 10.0f, 1.0f, 0.3f, 0.6f, 15.0f, 0.0f, nullptr, nullptr);
  w.Tick(14);
  x = 0.0f, y = 1.0f;
  EXPECT_TRUE(CameraDirectionHold(w.cam(), &x, &y));
  w.Tick();
  EXPECT_FALSE(CameraDirectionHold(w.cam(), &x, &y));
}

TEST(CameraEvent, PanOffsetDecays) {
  World w;
  w.Start();
  w.cam()->panOffset.x = 1.0f;
  for (int32_t i = 0; i < 42; ++i) CameraPanStep(w.cam(), 0, 0, 1);
  EXPECT_GE(w.cam()->panOffset.x, 0.001f);
  CameraPanStep(w.cam(), 0, 0, 1);
  EXPECT_EQ(w.cam()->panOffset.x, 0.0f);
}

// A three-key position track on the target node: frames 0, 10, 30.
struct RailTrack {
  static void Install() {
    CameraHooks& h = GetCameraHooks();
    h.trackKeys = [](CNode*) { return 3; };
    h.trackKey = [](CNode*, int32_t i, float* frame, Vec4* pos) {
      const float frames[3] = {0, 10, 30};
      const Vec4 keys[3] = {P(0, 0, 0), P(10, 0, 0), P(10, 20, 0)};
      *frame = frames[i];
      *pos = keys[i];
      return true;
    };
  }
};

TEST(CameraEvent, RailTimeOnAThreeKeyTrack) {
  World w;
  w.Start();
  RailTrack::Install();
  CNode node;
  const struct {
    Vec4 point;
    float time;
  } cases[] = {{P(5, 1, 0), 5.0f}, {P(11, 10, 0), 20.0f}, {P(10, 40, 0), 30.0f}, {P(-5, 0, 0), 0.0f}};
  for (const auto& tc : cases) {
    w.cam()->eventMode = 0;
    w.cam()->finishedTarget = tc.point;
    EXPECT_NEAR(CameraRailTime(w.cam(), &node), tc.time, 1e-4f);
    EXPECT_EQ(w.cam()->eventMode, 3);
  }
  GetCameraHooks().trackKeys = [](CNode*) { return 1; };
  EXPECT_EQ(CameraRailTime(w.cam(), &node), 0.0f);
}

// The same rail drawn as the target node's own position track: the installed answers read its
// keys and evaluate it; a node without a track has no rail.
TEST(CameraEvent, RailTimeOnTheNodesOwnPositionTrack) {
  World w;
  w.Start();
  CNodeAnim anim;
  const int32_t frames[3] = {0, 10, 30};
  const Vec4 keys[3] = {P(0, 0, 0), P(10, 0, 0), P(10, 20, 0)};
  for (int32_t i = 0; i < 3; ++i) {
    KeyBuild key;
    KeyBuildInit(&key);
    KeyBuildSetValue(&key, keys[i].x, keys[i].y, keys[i].z, 0.0f);
    KeyBuildSetMode(&key, kKeyLinear);
    ASSERT_TRUE(anim.tracks[kTrackPos].InsertKey(frames[i], &key));
  }
  CNode node;
  EXPECT_EQ(CameraRailTime(w.cam(), &node), 0.0f);
  node.m_animat = &anim;
  w.cam()->eventMode = 0;
  w.cam()->finishedTarget = P(11, 10, 0);
  EXPECT_NEAR(CameraRailTime(w.cam(), &node), 20.0f, 1e-4f);
  Vec4 at{};
  ASSERT_TRUE(GetCameraHooks().trackAt(&node, 5.0f, &at));
  EXPECT_NEAR(at.x, 5.0f, 1e-4f);
  EXPECT_NEAR(at.y, 0.0f, 1e-4f);
  float frame = -1.0f;
  EXPECT_FALSE(GetCameraHooks().trackKey(&node, 3, &frame, &at));
  node.m_animat = nullptr;
  CNodeAnim::FreeTracks(&anim);
}

TEST(FramingCamera, YawRangeFoldsAndScreenFitRelaxes) {
  World w;
  w.Start();
  CameraStartFraming(w.cam(), 1);
  FramingParams f = w.cam()->framing;
  f.yawRange = 1;
  f.yawMin = 3.0f;
  f.yawMax = -3.0f;
  f.screenFit = 1;
  f.distanceScale = 1.5f;
  CameraSetFramingParams(w.cam(), &f);
  EXPECT_EQ(w.cam()->framing.yawMin, 3.0f);
  EXPECT_NEAR(w.cam()->framing.yawMax, -3.0f + 6.283186f, 1e-5f);
  float last = 1.5f;
  for (int32_t i = 0; i < 100; ++i) {
    w.Tick();
    const float s = w.cam()->framing.distanceScale;
    EXPECT_LE(s, last);
    last = s;
  }
  EXPECT_EQ(last, 1.0f);
  // Without a record the step ends framing.
  CameraEndFraming(w.cam());
  w.cam()->framingMode = 2;
  w.Tick();
  EXPECT_EQ(w.cam()->framingMode, 0);
  EXPECT_EQ(w.cam()->framingRecord, nullptr);
}

TEST(FramingCamera, FramesTheFollowedPointFromItsDistance) {
  World w;
  w.Start();
  CameraStartFraming(w.cam(), 1);
  FramingParams f = w.cam()->framing;
  f.distance = 8.0f;
  f.pitch = 0.5f;
  f.yaw = 1.0f;
  CameraSetFramingParams(w.cam(), &f);
  w.cam()->framingRecord->started = 0;
  w.Tick();
  EXPECT_NEAR(CameraDistance(w.cam()), 8.0f, 1e-3f);
  EXPECT_NEAR(CameraYaw(w.cam()), 1.0f, 1e-4f);
  EXPECT_NEAR(CameraPitch(w.cam()), 0.5f, 1e-4f);
  CameraClearTracking(w.cam());
}

// Map nodes by name for the save block.
struct Nodes {
  std::map<std::string, CNode*> byName;
  static Nodes*& Current() {
    static Nodes* n = nullptr;
    return n;
  }
  Nodes() {
    Current() = this;
    CameraHooks& h = GetCameraHooks();
    h.findMapNode = [](GameScene*, const char* name, bool prefix) -> CNode* {
      for (auto& [n, node] : Current()->byName)
        if (prefix ? n.rfind(name, 0) == 0 : n == name) return node;
      return nullptr;
    };
  }
  ~Nodes() { Current() = nullptr; }
};

TEST(CameraSave, BlockRoundTripsWithLongNamesAndTheEndPoseOfAMove) {
  World w;
  Nodes nodes;
  CNode eye, target;
  const std::string eyeName(63, 'e'), targetName = "camera_target";
  std::snprintf(eye.m_name, sizeof eye.m_name, "%s", eyeName.c_str());
  std::snprintf(target.m_name, sizeof target.m_name, "%s", targetName.c_str());
  nodes.byName[eyeName] = &eye;
  nodes.byName[targetName] = &target;
  EventStart(w);
  // A move toward distance 20 and yaw 1 between the nodes, saved half-way.
  GetCameraHooks().nodePosition = [](CNode*, Vec4*) { return false; };
  CameraLookAtSetup(w.cam(), 1, 20.0f, 1.0f, 0.3f, 0.6f, 40.0f, 0.0f, &eye, &target);
  w.Tick(5);
  uint8_t block[kCameraBlockBytes];
  CameraSaveBlock(w.cam(), block);
  EXPECT_EQ(std::memcmp(block + 72, eyeName.c_str(), 64), 0);
  EXPECT_EQ(block + 136 + targetName.size(), std::find(block + 136, block + 200, 0));

  World v;
  Nodes again;
  again.byName = nodes.byName;
  GetCameraHooks().nodePosition = [](CNode*, Vec4*) { return false; };
  v.Start();
  v.context()->sceneState |= 0x4u;
  CameraLoadState(v.cam(), block);
  EXPECT_EQ(v.cam()->pose.eyeNode, &eye);
  EXPECT_EQ(v.cam()->pose.targetNode, &target);
  EXPECT_NEAR(v.cam()->pose.distance, 20.0f, 1e-4f);
  EXPECT_NEAR(v.cam()->pose.yaw, 1.0f, 1e-4f);
  uint8_t again2[kCameraBlockBytes];
  CameraSaveBlock(v.cam(), again2);
  EXPECT_EQ(std::memcmp(again2 + 32, block + 32, 40), 0);
  EXPECT_EQ(std::memcmp(again2 + 72, block + 72, 128), 0);
}

TEST(CameraSave, DamagedBlockLoadsWithinItsBytes) {
  World w;
  Nodes nodes;
  CNode eye;
  const std::string name(63, 'A');
  nodes.byName[name] = &eye;
  w.Start();
  // Names without a terminator, NaN and huge numbers, an impossible mode.
  uint8_t* block = new uint8_t[kCameraBlockBytes];
  std::memset(block, 'A', kCameraBlockBytes);
  const float nan = std::nanf("");
  std::memcpy(block + 36, &nan, 4);
  std::memcpy(block + 0, &nan, 4);
  CameraLoadState(w.cam(), block);
  EXPECT_EQ(w.cam()->pose.eyeNode, &eye);  // 63 characters read, no more
  EXPECT_TRUE(std::isfinite(w.cam()->pose.distance));
  EXPECT_TRUE(std::isfinite(w.cam()->finishedEye.x));
  EXPECT_TRUE(std::isfinite(w.cam()->view.m[0]));
  EXPECT_EQ(w.cam()->eventMode, 0);
  // Yaws far beyond a turn fold in a bounded time (one turn less of 1e30 is 1e30 again).
  for (float yaw : {1e30f, -3e38f, 2.5e8f, -7.0f}) {
    std::memcpy(block + 40, &yaw, 4);
    CameraLoadState(w.cam(), block);
    EXPECT_GT(w.cam()->pose.yaw, -3.1416f) << yaw;
    EXPECT_LE(w.cam()->pose.yaw, 3.1416f) << yaw;
  }
  delete[] block;
}

}  // namespace

namespace {

TEST(FramingCamera, DriftKeepsTheFollowedPointOnScreenThenDecays) {
  World w;
  w.Start();
  const Vec4 second = P(0, 0, 0);
  w.leader()->m_pos = P(12, 0, 0);  // far to the side of a view centred on the second point
  CameraReset(w.cam(), 1);
  CameraStartFraming(w.cam(), 2);
  FramingParams f = w.cam()->framing;
  f.secondPoint = &second;
  f.distance = 10.0f;
  f.pitch = 0.3f;
  f.drift = 1;
  CameraSetFramingParams(w.cam(), &f);
  w.Tick();
  const Vec4 d = w.cam()->framingRecord->drift;
  EXPECT_GT(d.x, 1.0f);  // the view is pulled toward the followed point
  w.Tick(20);
  // The followed point now sits on the box's right edge (x 416 of 480).
  const ScreenRect rect{0, 0, 480, 272};
  Vec4 s;
  WorldToScreen(&s, &w.leader()->m_pos, &rect, &w.cam()->projection, &w.cam()->view, nullptr, 0);
  EXPECT_NEAR(s.x, 416.0f, 8.0f);
  f.drift = 0;
  CameraSetFramingParams(w.cam(), &f);
  w.Tick(200);
  EXPECT_EQ(w.cam()->framingRecord->drift.x, 0.0f);
  CameraClearTracking(w.cam());
}

}  // namespace
}  // namespace camera_event_test
