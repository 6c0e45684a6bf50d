// The leader's placement on the scene's start point: the drop onto the ground below it, the
// facing, the camera settled behind the leader, and the two callers it is installed into.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chara/map_query.h"
#include "field/field_area.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "player/leader_start.h"
#include "player/player_area.h"
#include "support/camera_world.h"

namespace leader_start_test {
namespace {

using camworld::P;
using camworld::World;

float Fold(float a) {
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}

// A start point and a follower (slot 1, party position 1) far from it; the field control's
// and the area change's hooks put back after.
class Fixture {
 public:
  Fixture() : savedField_(GetFieldControlHooks()), savedArea_(GetFieldArea().areaChange.placeLeaderAtStart) {
    world.scene()->fieldControl.warpTarget = &target;
    ObjectChannel& ch = *world.context()->objects;
    ch.partySlots[0].character = world.leader();
    ch.partySlots[1].character = &follower;
    world.scene()->save.partyOrder = PartyOrder{{0, 1, -1, -1}};
    world.leader()->m_kind = follower.m_kind = 1;
    follower.m_pos = P(50, 50, 50);
    world.Start();
  }
  ~Fixture() {
    world.scene()->fieldControl.warpTarget = nullptr;
    for (PartySlotRef& slot : world.context()->objects->partySlots) slot.character = nullptr;
    GetFieldControlHooks() = savedField_;
    GetFieldArea().areaChange.placeLeaderAtStart = savedArea_;
  }
  void Point(float x, float y, float z, float angle) {
    target.point[0] = x, target.point[1] = y, target.point[2] = z, target.point[3] = angle;
  }
  // The follower stands behind the leader, within the placement's 1.5 units.
  bool FollowerBesideLeader() {
    const Vec4& a = world.leader()->m_pos;
    const Vec4& b = follower.m_pos;
    return std::hypot(a.x - b.x, a.y - b.y) <= 1.5f + 1e-4f;
  }

  World world;
  CCharMgr follower;
  WarpTarget target{};

 private:
  FieldControlHooks savedField_;
  void (*savedArea_)(GameScene*);
};

TEST(LeaderStart, DropsOntoTheFloorWithinReachAndFacesTheCameraBehind) {
  struct Case {
    const char* name;
    bool floor;
    float floorZ;
    Vec4 start;
    float angle;
    Vec4 expected;
  };
  const Case cases[] = {
      {"floor below", true, 9.0f, P(3, 4, 10), 0.0f, P(3, 4, 9)},
      {"floor at the reach", true, 8.6f, P(-2, 7, 10), 1.0f, P(-2, 7, 8.6f)},
      {"floor out of reach", true, 8.0f, P(3, 4, 10), -2.5f, P(3, 4, 10)},
      {"no floor", false, 0.0f, P(5, -6, 2), 2.8f, P(5, -6, 2)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fixture f;
    if (k.floor) f.world.AddFloor(k.floorZ, kMapAttrFloor);
    f.Point(k.start.x, k.start.y, k.start.z, k.angle);
    PlaceLeaderAtStart(f.world.scene());
    CCharMgr* leader = f.world.leader();
    EXPECT_NEAR(leader->m_pos.x, k.expected.x, 1e-4f);
    EXPECT_NEAR(leader->m_pos.y, k.expected.y, 1e-4f);
    EXPECT_NEAR(leader->m_pos.z, k.expected.z, 1e-4f);
    EXPECT_FLOAT_EQ(leader->m_yaw, k.angle + kTwoPi);
    EXPECT_FLOAT_EQ(leader->m_yawGoal, k.angle + kTwoPi);
    // The camera looks along the leader's facing from behind it, at the leader.
    const SceneCamera* cam = f.world.cam();
    EXPECT_NEAR(Fold(CameraYaw(cam) - Fold(-(k.angle + kPi))), 0.0f, 1e-4f);
    const Vec4* t = CameraTargetPoint(cam);
    EXPECT_NEAR(t->x, k.expected.x, 1e-3f);
    EXPECT_NEAR(t->y, k.expected.y, 1e-3f);
    EXPECT_EQ(cam->followedChr, leader);
    EXPECT_EQ(cam->play.followed, leader);
    EXPECT_TRUE(f.FollowerBesideLeader());
  }
}

TEST(LeaderStart, WithoutAStartPointNothingMoves) {
  Fixture f;
  f.world.AddFloor(0.0f, kMapAttrFloor);
  f.world.scene()->fieldControl.warpTarget = nullptr;
  f.world.leader()->m_pos = P(1, 2, 3);
  f.world.leader()->m_yaw = 0.5f;
  const float yaw = CameraYaw(f.world.cam());
  const int32_t rays = f.world.rayCalls;
  PlaceLeaderAtStart(f.world.scene());
  EXPECT_FLOAT_EQ(f.world.leader()->m_pos.z, 3.0f);
  EXPECT_FLOAT_EQ(f.world.leader()->m_yaw, 0.5f);
  EXPECT_FLOAT_EQ(CameraYaw(f.world.cam()), yaw);
  EXPECT_EQ(f.world.rayCalls, rays);
  EXPECT_FALSE(f.FollowerBesideLeader());
}

TEST(LeaderStart, FollowChangeRestartsTheBlendOnceAndModeFiveKeepsItsTarget) {
  World w;
  w.Start();
  SceneCamera* cam = w.cam();
  CCharMgr other;
  struct Case {
    const char* name;
    int32_t eventMode;
    CCharMgr* recorded;   // the camera's recorded leader before the call
    float blendAfter;
    CCharMgr* followedAfter;
  };
  const Case cases[] = {
      {"new leader", 0, &other, 10.0f, w.leader()},
      {"same leader", 0, w.leader(), 3.0f, w.leader()},
      {"mode 5, new leader", 5, &other, 10.0f, &other},
      {"mode 5, same leader", 5, w.leader(), 3.0f, &other},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cam->eventMode = k.eventMode;
    cam->followedChr = &other;
    cam->play.followed = k.recorded;
    cam->play.snapBlend = 3.0f;
    CameraFollowCharacter(cam, w.leader());
    EXPECT_FLOAT_EQ(cam->play.snapBlend, k.blendAfter);
    EXPECT_EQ(cam->followedChr, k.followedAfter);
    EXPECT_EQ(cam->play.followed, w.leader());
  }
  cam->eventMode = 0;
}

TEST(LeaderStart, ModeFiveCameraKeepsItsTargetThroughThePlacement) {
  Fixture f;
  CCharMgr other;
  other.m_pos = P(20, 20, 0);
  SceneCamera* cam = f.world.cam();
  cam->eventMode = 5;
  cam->followedChr = &other;
  f.Point(1, 1, 0, 0.0f);
  PlaceLeaderAtStart(f.world.scene());
  EXPECT_EQ(cam->followedChr, &other);
  EXPECT_EQ(cam->play.followed, f.world.leader());
  EXPECT_FLOAT_EQ(f.world.leader()->m_pos.x, 1.0f);
  cam->eventMode = 0;
  cam->followedChr = nullptr;
}

TEST(LeaderStart, InstalledIntoTheAreaChangeAndTheFieldStepOfItsName) {
  Fixture f;
  LeaderStartInstall();
  EXPECT_EQ(GetFieldArea().areaChange.placeLeaderAtStart, &PlaceLeaderAtStart);

  f.Point(7, 8, 9, 0.0f);
  GetFieldControlHooks().step(f.world.scene(), "PlaceLeaderAtStart", 0.0f);
  EXPECT_FLOAT_EQ(f.world.leader()->m_pos.x, 7.0f);
  // Another step's name leaves the leader where it stands.
  f.Point(1, 1, 1, 0.0f);
  GetFieldControlHooks().step(f.world.scene(), "UpdateWarpPoint", 0.0f);
  EXPECT_FLOAT_EQ(f.world.leader()->m_pos.x, 7.0f);

  f.Point(-3, 2, 1, 0.0f);
  GetFieldArea().areaChange.placeLeaderAtStart(f.world.scene());
  EXPECT_FLOAT_EQ(f.world.leader()->m_pos.x, -3.0f);
  EXPECT_TRUE(f.FollowerBesideLeader());
}

}  // namespace
}  // namespace leader_start_test
