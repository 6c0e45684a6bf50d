#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "field/field_area.h"
#include "field/field_queries.h"
#include "support/map_state_world.h"
#include "support/map_world.h"

namespace {

using mapworld::P;

// A leader, and the map the chara area's segment test meets: a flat floor at height 0 named
// `floorName` ("CA_": ground of mask 1) unless `floorEverywhere` is off, and a wall across x = 5
// when `wall` is on. BuildMap() puts a change of those in place.
struct FakeField {
  static FakeField*& Current() {
    static FakeField* current = nullptr;  // test-only: the installed field
    return current;
  }
  LeaderView leader{};
  bool present = true;
  std::string floorName = "CA_ground";
  bool floorEverywhere = true;
  bool wall = false;
  std::unique_ptr<mapworld::World> map;
  bool fell = false;
  int32_t regroups = 0;
  Vec4 putAt{};
  int32_t puts = 0;

  FakeField() {
    Current() = this;
    leader.onGround = true;
    FieldQueryHooks& h = GetFieldQueryHooks();
    h = FieldQueryHooks{};
    h.leader = [](GameScene*, LeaderView* out) {
      *out = Current()->leader;
      return Current()->present;
    };
    h.fellFrom = [](GameScene*, const Vec4&) { return Current()->fell; };
    h.putLeader = [](GameScene*, const Vec4& at) {
      Current()->putAt = at;
      ++Current()->puts;
    };
    h.regroup = [](GameScene*) { ++Current()->regroups; };
    BuildMap();
  }
  void BuildMap() {
    map.reset();
    map = std::make_unique<mapworld::World>();
    if (floorEverywhere) map->AddMapMesh(floorName.c_str(), mapworld::Floor(0, 0, 1000, 0));
    if (wall) map->AddMapMesh("CA_wall", mapworld::Box(P(4.5f, -50, 0), P(5.5f, 50, 10)));
  }
  ~FakeField() {
    GetFieldQueryHooks() = FieldQueryHooks{};
    Current() = nullptr;
  }
};

TEST(SafePositions, RecordsOnFirmGroundOnlyAfterAMoveOfMoreThanOneUnit) {
  MapStateWorld world;
  FakeField field;
  SafePositions& safe = world.scene()->safe;
  field.leader.position = Vec4{5, 5, 0, 0};
  RecordSafePosition(world.scene());
  EXPECT_FLOAT_EQ(safe.current.x, 5.0f);
  EXPECT_FLOAT_EQ(safe.previous.x, 5.0f);  // the first record sets both
  field.leader.position = Vec4{5.9f, 5, 0, 0};
  RecordSafePosition(world.scene());
  EXPECT_FLOAT_EQ(safe.current.x, 5.0f);
  field.leader.position = Vec4{6.1f, 5, 0, 0};
  RecordSafePosition(world.scene());
  EXPECT_FLOAT_EQ(safe.current.x, 6.1f);
  EXPECT_FLOAT_EQ(safe.previous.x, 5.0f);
  // A plate, a blocked or airborne leader, or a long recovery: nothing.
  struct Case {
    const char* what;
    const char* floor;
    bool blocked, onGround;
    float recovery;
  };
  const Case cases[] = {{"plate", "easy_plate_CA_03", false, true, 0}, {"blocked", "CA_ground", true, true, 0},
                        {"airborne", "CA_ground", false, false, 0}, {"recovering", "CA_ground", false, true, 120}};
  for (const Case& c : cases) {
    field.floorName = c.floor;
    field.BuildMap();
    field.leader.blocked = c.blocked;
    field.leader.onGround = c.onGround;
    safe.recoveryTimer = c.recovery;
    field.leader.position = Vec4{20, 20, 0, 0};
    RecordSafePosition(world.scene());
    EXPECT_FLOAT_EQ(safe.current.x, 6.1f) << c.what;
  }
}

TEST(FallRecovery, GoesToTheNearestReturnPointOrTheSafePosition) {
  for (const bool withPoints : {true, false}) {
    MapStateWorld world;
    FakeField field;
    GameScene* s = world.scene();
    s->frameStep = 1.0f;
    for (auto& p : s->map.returnPoints) p[0] = -100000.0f;
    if (withPoints) {
      const float points[2][4] = {{100, 0, 3, 0}, {30, 40, 2, 0}};
      std::memcpy(s->map.returnPoints, points, sizeof points);
    }
    s->safe.current = s->safe.previous = Vec4{10, 10, 0, 0};
    field.floorEverywhere = false;  // far from any ground
    field.BuildMap();
    field.fell = true;
    FallRecovery(s);
    EXPECT_EQ(s->safe.falling, 1);
    for (int32_t i = 0; i < 60 && field.puts == 0; ++i) FallRecovery(s);
    ASSERT_EQ(field.puts, 1);
    if (withPoints) {
      EXPECT_FLOAT_EQ(field.putAt.x, 30.0f);
      EXPECT_FLOAT_EQ(field.putAt.y, 40.0f);
    } else {
      EXPECT_FLOAT_EQ(field.putAt.x, 10.0f);
      EXPECT_FLOAT_EQ(field.putAt.y, 10.0f);
    }
    EXPECT_EQ(s->safe.falling, 0);
    EXPECT_EQ(field.regroups, 1);
    EXPECT_GT(s->safe.fadeLevel, 0.0f);
  }
}

TEST(FallRecovery, FirmGroundNearTheSafePositionWins) {
  MapStateWorld world;
  FakeField field;
  world.scene()->safe.previous = Vec4{3, 4, 0, 0};
  const Vec4 at = FindRecoveryPoint(world.scene(), world.scene()->safe.previous);
  EXPECT_FLOAT_EQ(at.x, 3.0f);
  EXPECT_FLOAT_EQ(at.z, 0.0f);
}

TEST(LeaderReach, DistanceHeightAndTheLineOfSight) {
  MapStateWorld world;
  FakeField field;
  field.floorEverywhere = false;
  field.BuildMap();
  field.leader.position = Vec4{0, 0, 0, 0};
  EXPECT_TRUE(LeaderInReach(world.scene(), Vec4{10, 0, 8, 0}));
  EXPECT_FALSE(LeaderInReach(world.scene(), Vec4{10, 0, 9, 0}));
  EXPECT_FALSE(LeaderInReach(world.scene(), Vec4{15.5f, 0, 0, 0}));
  EXPECT_FALSE(LeaderInReach(world.scene(), Vec4{11, 11, 0, 0}));  // 242 >= 225
  field.wall = true;
  field.BuildMap();
  EXPECT_FALSE(LeaderInReach(world.scene(), Vec4{10, 0, 2, 0}));
  EXPECT_TRUE(LeaderInReach(world.scene(), Vec4{3, 0, 2, 0}));  // on the leader's side of the wall
  field.present = false;
  EXPECT_FALSE(LeaderInReach(world.scene(), Vec4{1, 0, 0, 0}));
}

TEST(Boost, WithoutTheBalanceRowTheLeaderStateDecides) {
  MapStateWorld world;
  FakeField field;
  field.leader.boostState = 1;
  EXPECT_TRUE(BoostReady(world.scene()));
  field.leader.boostState = 2;
  EXPECT_FALSE(BoostReady(world.scene()));
  field.present = false;
  EXPECT_TRUE(BoostReady(world.scene()));
}

}  // namespace

TEST(GroundKind, IsTheNumberAfterTheFloorAttributeTagOfTheSurfaceUnderfoot) {
  struct Case {
    const char* floor;
    float height;  // of the point tested, over the floor at 0
    int32_t kind;
  };
  const Case cases[] = {
      {"FA_07_gravel", 0.5f, 7}, {"CA_FA_12", 0.0f, 12}, {"FA_3", -0.9f, 3},
      {"FA_grass", 0.0f, -1},     // no number: the map's default kind
      {"CA_ground", 0.0f, -1},    // no floor attribute
      {"FA_07_gravel", 1.5f, -1},  // the floor is more than 1 below
  };
  for (const Case& c : cases) {
    MapStateWorld world;
    FakeField field;
    field.floorName = c.floor;
    field.BuildMap();
    const float at[4] = {5, 5, c.height, 1};
    EXPECT_EQ(GroundKindAt(world.scene(), at), c.kind) << c.floor << " at " << c.height;
  }
  MapStateWorld world;
  EXPECT_EQ(GroundKindAt(world.scene(), nullptr), -1);
}
