#include "fishing/fishing_companion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fishing/fishing_field.h"
#include "fishing/fishing_line.h"
#include "fishing/fishing_system.h"
#include "game/scene_object.h"
#include "support/capture.h"

namespace fishing_companion_test {
namespace {

constexpr float kDeg = 3.141593f / 180.0f;

class FakeChar : public SceneObject {
 public:
  FishingCompanionView view{};
  float facing = 0.0f;
  uint8_t fadeOut = 0;
};

// The leader stands at the origin and the camera looks along -y, so the base direction behind
// the leader is +y (angle 0). Flat ground at z = 0; a wall in a direction when one is set for
// it; entry boxes above a y value.
struct CompanionWorld {
  Vec4 leader{0.0f, 0.0f, 0.0f, 0.0f};
  float cameraYaw = 3.141593f;
  // Horizontal rays: the wall distance by direction (degrees from the base, rounded), 0 none.
  float wallAt[13] = {};  // index (angle + 90) / 15
  float allWalls = 0.0f;  // a wall at this distance in every direction when above 0
  float groundZ = 0.0f;
  bool ground = true;
  float entryFromY = 1e9f;
  int32_t leashResets = 0;
  std::vector<int32_t> directions;  // degrees from the base, in order
};
CompanionWorld* g_world = nullptr;

float DirectionDegrees(const Vec4& move) {
  // D = (-sin u, cos u): u = atan2(-x, y).
  return std::round(std::atan2(-move.x, move.y) / kDeg);
}

void InstallFakes(CompanionWorld* world) {
  g_world = world;
  FishingWorldHooks& h = GetFishingWorldHooks();
  h = FishingWorldHooks{};
  h.actor = [](SceneObject* object, FishingActorView* out) {
    *out = FishingActorView{};
    out->yaw = static_cast<FakeChar*>(object)->facing;
    return true;
  };
  h.rayTest = [](GameScene*, const Vec4* start, const Vec4* move, uint32_t, Vec4* hit, Vec4* normal) {
    *normal = Vec4{0.0f, 0.0f, 1.0f, 0.0f};
    if (move->z == 0.0f) {
      const int32_t deg = static_cast<int32_t>(DirectionDegrees(*move));
      g_world->directions.push_back(deg);
      float wall = g_world->allWalls;
      if (deg >= -90 && deg <= 90 && deg % 15 == 0 && g_world->wallAt[(deg + 90) / 15] > 0.0f)
        wall = g_world->wallAt[(deg + 90) / 15];
      const float length = std::sqrt(move->x * move->x + move->y * move->y);
      if (wall <= 0.0f || wall > length) return false;
      *hit = Vec4{start->x + move->x / length * wall, start->y + move->y / length * wall, start->z, 0.0f};
      return true;
    }
    if (!g_world->ground || start->z + move->z > g_world->groundZ || start->z < g_world->groundZ) return false;
    *hit = Vec4{start->x, start->y, g_world->groundZ, 0.0f};
    return true;
  };
  FishingLineServices& line = GetFishingLineServices();
  line = FishingLineServices{};
  line.cameraYaw = [](FishingSystem*) { return g_world->cameraYaw; };
  FishingCompanionServices& s = GetFishingCompanionServices();
  s = FishingCompanionServices{};
  s.leaderPosition = [](SceneObject*, Vec4* out) {
    *out = g_world->leader;
    return true;
  };
  s.companion = [](FishingSystem*, SceneObject* c, FishingCompanionView* out) {
    *out = static_cast<FakeChar*>(c)->view;
    return true;
  };
  s.inEntryBox = [](FishingSystem*, const Vec4& point, float) { return point.y > g_world->entryFromY; };
  s.resetFollowLeash = [](FishingSystem*) { ++g_world->leashResets; };
  s.fadeOut = [](SceneObject* c) { return static_cast<FakeChar*>(c)->fadeOut; };
  s.setFadeOut = [](SceneObject* c, uint8_t v) { static_cast<FakeChar*>(c)->fadeOut = v; };
}

class FishingCompanion : public testing::Test {
 protected:
  FishingCompanion() : system_(std::make_unique<FishingSystem>()) {
    InstallFakes(&world_);
    FishingLineReset(system_.get());
    member_.view = FishingCompanionView{Vec4{0.0f, 1.0f, 0.0f, 0.0f}, 0.5f, 0, false};
  }
  ~FishingCompanion() override {
    GetFishingWorldHooks() = FishingWorldHooks{};
    ResetFishingLineServices();
    ResetFishingCompanionServices();
    g_world = nullptr;
  }
  Vec4 Spot(FakeChar* c) {
    Vec4 out{-1.0f, -1.0f, -1.0f, -1.0f};
    FishingCompanionSpot(system_.get(), &out, &leader_, c);
    return out;
  }

  CompanionWorld world_;
  std::unique_ptr<FishingSystem> system_;
  FakeChar leader_, member_;
};

// The try order by party place; when every direction is walled the member stays and fades out.
TEST_F(FishingCompanion, TryOrderByPartyPlace) {
  world_.allWalls = 1.0f;
  struct Case {
    int32_t place;
    std::vector<int32_t> order;
  } cases[] = {{0, {0, -30, 30}}, {1, {30, 0, 60}}, {2, {-30, -60, 0}}, {3, {0, -30, 30}}};
  for (const Case& c : cases) {
    FakeChar m;
    m.view = member_.view;
    m.view.partyPlace = c.place;
    world_.directions.clear();
    const Vec4 out = Spot(&m);
    EXPECT_EQ(world_.directions, c.order) << "place " << c.place;
    EXPECT_EQ(out.y, 1.0f);
    EXPECT_EQ(m.fadeOut, 1);
    system_->hiddenPartyCount.store(0);
  }
}

// A free direction: the member walks towards the ground found there in steps of twice its
// radius and takes the last free point; a wall nearer than r + 4.6 past the radius turns it to
// the next direction, a farther one shortens the reach.
TEST_F(FishingCompanion, WallsShortenOrRejectADirection) {
  struct Case {
    float wall0, wallMinus30;
    float x, y;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 5.5f},   // reach 6: ground at y 6, walk points 1.5 .. 5.5
      {5.8f, 0.0f, 0.0f, 4.5f},   // reach 5.2: ground at y 5.2, walk points up to 4.5
      {5.6f, 0.0f, -1.0f, 0.0f},  // rejected: the -30 degree direction
  };
  for (const Case& c : cases) {
    world_.wallAt[6] = c.wall0;
    world_.wallAt[4] = c.wallMinus30;
    world_.leashResets = 0;
    const Vec4 out = Spot(&member_);
    if (c.x < 0.0f) {
      // Towards -30 degrees (to +x): the last point lies towards that ground.
      EXPECT_GT(out.x, 0.0f);
      EXPECT_GT(out.y, 1.0f);
    } else {
      EXPECT_NEAR(out.x, c.x, 1e-4f);
      EXPECT_NEAR(out.y, c.y, 1e-4f);
    }
    EXPECT_EQ(world_.leashResets, 1);
    EXPECT_EQ(system_->hiddenPartyCount.load(), 0);
  }
}

// No ground, ground too far below the member, ground within its radius, or an entry box at the
// first walk point: no spot in any direction, so the member stays (and fades out).
TEST_F(FishingCompanion, NoGroundOrNoWalkPointHides) {
  struct Case {
    const char* what;
    bool ground;
    float groundZ;
    Vec4 member;
    float entryFromY;
  } cases[] = {
      {"no ground", false, 0.0f, {0, 1, 0, 0}, 1e9f},
      {"ground below", true, -3.0f, {0, 1, 0, 0}, 1e9f},
      {"at the spot", true, 0.0f, {0, 6, 0, 0}, 1e9f},
      {"entry box", true, 0.0f, {0, 1, 0, 0}, -100.0f},
  };
  for (const Case& c : cases) {
    world_.ground = c.ground;
    world_.groundZ = c.groundZ;
    world_.entryFromY = c.entryFromY;
    FakeChar m;
    m.view = member_.view;
    m.view.position = c.member;
    // Walls at the sides keep the other directions from finding room.
    for (int32_t i : {2, 4, 8, 10}) world_.wallAt[i] = 1.0f;
    const Vec4 out = Spot(&m);
    EXPECT_EQ(out.y, c.member.y) << c.what;
    EXPECT_EQ(world_.leashResets, 0) << c.what;
    EXPECT_TRUE(FishingPartyHidden(system_.get(), &m)) << c.what;
    system_->hiddenPartyCount.store(0);
  }
}

// The hidden list keeps the fade-out bytes it replaced, takes each member once and at most four.
TEST_F(FishingCompanion, HiddenListIsBoundedAndKeepsFadeBytes) {
  world_.allWalls = 1.0f;
  FakeChar members[5];
  for (int32_t i = 0; i < 5; ++i) {
    members[i].view = member_.view;
    members[i].fadeOut = static_cast<uint8_t>(i == 2 ? 1 : 0);
  }
  for (FakeChar& m : members) Spot(&m);
  Spot(&members[0]);
  EXPECT_EQ(system_->hiddenPartyCount.load(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(system_->hiddenParty[i], &members[i]);
  EXPECT_EQ(system_->hiddenPartySaved[2], 1);
  EXPECT_EQ(system_->hiddenPartySaved[1], 0);
  EXPECT_EQ(members[4].fadeOut, 0) << "no room: stays visible";
  EXPECT_FALSE(FishingPartyHidden(system_.get(), &members[4]));
}

// The camera leans from the aim (or the lure once it is out) towards the target, turned a
// quarter for presets 1 to 4, faded in over 15 ticks; preset 5 points along the facing at once.
TEST_F(FishingCompanion, CameraOffsetByPreset) {
  leader_.facing = 0.0f;
  system_->aimPoint = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  system_->lurePoint = Vec4{10.0f, 0.0f, 0.0f, 0.0f};
  const Vec4 target{0.0f, 3.0f, 0.0f, 0.0f};
  struct Case {
    int32_t preset, lureState;
    float castTime, modeTime;
    Vec4 expected;
  } cases[] = {
      {0, kLureNone, 0.0f, 15.0f, {0.0f, 1.2f, 0.0f, 0.0f}},
      {0, kLureNone, 0.0f, 7.5f, {0.0f, 1.2f * 0.70710677f, 0.0f, 0.0f}},
      {0, kLureNone, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
      {0, kLureFlying, 4.0f, 15.0f, {0.0f, 1.2f, 0.0f, 0.0f}},                       // still from the aim
      {0, kLureFlying, 5.0f, 15.0f, {-1.2f * 0.9578263f, 1.2f * 0.2873479f, 0.0f, 0.0f}},  // from the lure
      {0, kLureFloating, 0.0f, 15.0f, {-1.2f * 0.9578263f, 1.2f * 0.2873479f, 0.0f, 0.0f}},
      {1, kLureNone, 0.0f, 15.0f, {-1.2f, 0.0f, 0.0f, 0.0f}},
      {2, kLureNone, 0.0f, 15.0f, {1.2f, 0.0f, 0.0f, 0.0f}},
      {5, kLureNone, 0.0f, 0.0f, {0.0f, -1.2f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    system_->cameraPreset = c.preset;
    system_->lureState = c.lureState;
    system_->castTime = c.castTime;
    system_->modeTime = c.modeTime;
    Vec4 out{9.0f, 9.0f, 9.0f, 9.0f};
    FishingCameraOffset(system_.get(), &out, target, Vec4{}, &leader_);
    EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << "preset " << c.preset << " lure " << c.lureState;
    EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << "preset " << c.preset << " lure " << c.lureState;
    EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
    EXPECT_EQ(out.w, 0.0f);
  }
  // Presets 3 and 4 lean by the camera's distance from the aim and drop by 0.25.
  system_->lureState = kLureNone;
  system_->modeTime = 30.0f;
  system_->cameraPreset = 4;
  Vec4 out{};
  FishingCameraOffset(system_.get(), &out, target, Vec4{0.0f, 0.0f, 100.0f, 0.0f}, &leader_);
  EXPECT_NEAR(out.x, 1.2f * 0.6f, 1e-5f);
  EXPECT_NEAR(out.y, 1.2f * -1.15f, 1e-5f);
  EXPECT_NEAR(out.z, -0.3f, 1e-6f);
  system_->cameraPreset = 3;
  FishingCameraOffset(system_.get(), &out, target, Vec4{0.0f, 0.0f, 10.0f, 0.0f}, &leader_);
  EXPECT_NEAR(out.x, 1.2f * -(10.0f * 0.03478261f + 0.2f), 1e-5f);
  // A target that is not a number is reported and passed on.
  const float nan = std::nanf("");
  const std::string log = CaptureStdout([&] {
    FishingCameraOffset(system_.get(), &out, Vec4{nan, 0.0f, 0.0f, 0.0f}, Vec4{}, &leader_);
  });
  EXPECT_NE(log.find("nan"), std::string::npos);
  EXPECT_TRUE(std::isnan(out.x));
}

}  // namespace
}  // namespace fishing_companion_test
