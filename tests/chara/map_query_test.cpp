#include "chara/map_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/node.h"
#include "support/capture.h"
#include "support/map_world.h"

namespace map_query_test {
namespace {

using mapworld::Floor;
using mapworld::P;
using mapworld::WallX;
using mapworld::World;

const Vec4 kDown = P(0, 0, -20);

void ExpectNear(const Vec4& v, float x, float y, float z, float eps = 1e-4f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST(MapQuery, EmptySetsAnswerNothingAndOutputsFollowEachQuery) {
  World world;
  const Vec4 start = P(0, 0, 5), end = P(0, 0, -5);
  const Vec4 sentinel = P(7, 7, 7);
  Vec4 pos = sentinel, normal = sentinel;
  CNode* mesh = reinterpret_cast<CNode*>(&world);
  EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &kDown, &pos, &normal, ~0u, &mesh), 0u);
  ExpectNear(pos, 7, 7, 7);  // the ray leaves its outputs as they were
  ExpectNear(normal, 7, 7, 7);
  EXPECT_EQ(mesh, nullptr);
  MapHitRecord hit{};
  EXPECT_EQ(MapSegmentTest(nullptr, nullptr, ~0u, &start, &end, &hit, 2, 0), 0u);
  EXPECT_EQ(MapSegmentTest(nullptr, nullptr, ~0u, &start, &end, nullptr, 0, 0), 0u);
  EXPECT_EQ(MapSphereTest(nullptr, nullptr, &start, 2.0f, &pos, ~0u, &normal), 0u);
  ExpectNear(normal, 0, 0, 0);  // the sphere writes a zero normal
  pos = normal = sentinel;
  EXPECT_EQ(MapCapsuleTest(nullptr, nullptr, &start, &end, 1.0f, nullptr, ~0u, &pos, &normal, 0, 0), 0u);
  ExpectNear(pos, 0, 0, 0);
  ExpectNear(normal, 0, 0, 0);
}

TEST(MapQuery, MaskPriorityAndReach) {
  struct Case {
    const char* what;
    const char* name;
    float floorZ;
    uint32_t mask;
    uint32_t expected;
  };
  const Case cases[] = {
      {"CI_ answers the floor mask", "CI_ice", 0.0f, 0x1, 0x1},
      {"CI_ answers its own mask", "CI_ice", 0.0f, 0x2000000, 0x2000000},
      {"both bits: the floor bit wins", "CI_ice", 0.0f, 0x2000001, 0x1},
      {"a tag without priority bit", "FN_fence", 0.0f, 0x400000, 0x40000000},
      {"mask without the tag", "FN_fence", 0.0f, 0x1, 0},
      {"a surface 10000 away is not found", "CA_deep", -9995.0f, 0x1, 0},
      {"just inside the reach", "CA_deep", -9994.0f, 0x1, 0x1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    world.AddMapMesh(c.name, Floor(0, 0, 5, c.floorZ));
    const Vec4 start = P(0, 0, 5), move = P(0, 0, -20000);
    Vec4 pos = P(9, 9, 9);
    EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &move, &pos, nullptr, c.mask, nullptr), c.expected);
    EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &move, nullptr, nullptr, c.mask, nullptr), c.expected);
    const Vec4 end = P(0, 0, 5 - 20000);
    EXPECT_EQ(MapSegmentTest(nullptr, nullptr, c.mask, &start, &end, nullptr, 0, 0), c.expected);
    if (c.expected) {
      EXPECT_NEAR(pos.z, c.floorZ, 1e-3f);
    }
  }
}

TEST(MapQuery, EqualDistancesKeepTheFirstMeshAndGroupsNeedHitMesh) {
  World world;
  CNode* first = world.AddMapMesh("CA_first", Floor(0, 0, 5, 0));
  world.AddMapMesh("CT_second", Floor(0, 0, 5, 0));
  const Vec4 start = P(1, 1, 3);
  Vec4 pos, normal;
  CNode* mesh = nullptr;
  // The second floor is no nearer, so it adds neither its bit nor its contact.
  EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &kDown, &pos, &normal, 0x3, &mesh), 0x1u);
  EXPECT_EQ(mesh, first);
  ExpectNear(pos, 1, 1, 0);
  ExpectNear(normal, 0, 0, 1);

  World grouped;
  CNode* g1 = grouped.AddMapMesh("CA_g1", Floor(0, 0, 5, 0), 1);
  EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &kDown, &pos, &normal, 0x1, nullptr), 0u);
  EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &kDown, &pos, &normal, 0x1, &mesh), 0x1u);
  EXPECT_EQ(mesh, g1);
  // The sphere takes group 0 only.
  const Vec4 centre = P(0, 0, 0.5f);
  EXPECT_EQ(MapSphereTest(nullptr, nullptr, &centre, 1.0f, &pos, 0x1, &normal), 0u);
}

TEST(MapQuery, NearestContactAcrossMeshesOrsTheImprovingBits) {
  World world;
  world.AddMapMesh("CA_low", Floor(0, 0, 5, -2));
  CNode* high = world.AddMapMesh("CT_high", Floor(0, 0, 5, 1));
  const Vec4 start = P(0, 0, 3);
  Vec4 pos;
  CNode* mesh = nullptr;
  // Both improve in turn: the far floor first, then the near one.
  EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &kDown, &pos, nullptr, 0x3, &mesh), 0x3u);
  EXPECT_EQ(mesh, high);
  ExpectNear(pos, 0, 0, 1);
  MapHitRecord hit{};
  const Vec4 end = P(0, 0, -10);
  EXPECT_EQ(MapSegmentTest(nullptr, nullptr, 0x3, &start, &end, &hit, 0, 0), 0x3u);
  EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
  EXPECT_EQ(hit.kind, kMapHitMesh);
  EXPECT_EQ(hit.owner, nullptr);
  // First-hit stops at the first mesh in list order, nearer or not.
  EXPECT_EQ(MapSegmentTest(nullptr, nullptr, 0x3, &start, &end, &hit, 0, 1), 0x1u);
  EXPECT_NEAR(hit.point.z, -2.0f, 1e-4f);
}

// Meshes whose attributes miss the mask are passed over in blocks: in scenes of many meshes where
// only a few, at and around block edges, carry the slide bit, the segment still finds exactly
// those (the nearest one, or in first-hit mode the first in list order).
TEST(MapQuery, SegmentFindsTheFewMatchingMeshesAmongMany) {
  struct Case {
    int meshes;
    std::vector<int> matching;
  };
  const Case cases[] = {
      {7, {6}}, {8, {7}}, {9, {8}}, {16, {0, 15}}, {17, {16}}, {25, {9, 23}}, {24, {}}, {41, {31, 32, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meshes);
    World world;
    std::vector<bool> slide(static_cast<size_t>(c.meshes), false);
    for (int k : c.matching) slide[static_cast<size_t>(k)] = true;
    // Floor k lies at k / 8 - 10: the later in the list, the nearer to the segment's start.
    for (int k = 0; k < c.meshes; ++k)
      world.AddMapMesh(slide[static_cast<size_t>(k)] ? "CI_slide" : "FN_fence",
                       Floor(0, 0, 5, static_cast<float>(k) / 8.0f - 10.0f));
    const Vec4 start = P(0.5f, 0.5f, 3), end = P(0.5f, 0.5f, -20);
    MapHitRecord hit{};
    const uint32_t nearest = MapSegmentTest(nullptr, nullptr, 0x2000000, &start, &end, &hit, 0, 0);
    const uint32_t any = MapSegmentTest(nullptr, nullptr, 0x2000000, &start, &end, nullptr, 0, 1);
    if (c.matching.empty()) {
      EXPECT_EQ(nearest, 0u);
      EXPECT_EQ(any, 0u);
      continue;
    }
    EXPECT_EQ(nearest, 0x2000000u);
    EXPECT_EQ(any, 0x2000000u);
    EXPECT_NEAR(hit.point.z, static_cast<float>(c.matching.back()) / 8.0f - 10.0f, 1e-5f);
    MapHitRecord first{};
    EXPECT_EQ(MapSegmentTest(nullptr, nullptr, 0x2000000, &start, &end, &first, 0, 1), 0x2000000u);
    EXPECT_NEAR(first.point.z, static_cast<float>(c.matching.front()) / 8.0f - 10.0f, 1e-5f);
  }
}

// Meshes far from a query are passed over before their own tests, and one whose box the query
// only touches still answers; a NaN centre is still reported however far the mesh lies.
TEST(MapQuery, MeshesAtTheEdgeOfTheQueryBox) {
  World world;
  world.AddMapMesh("CT_far", Floor(40, 40, 1, 3));
  world.AddMapMesh("CA_raised", Floor(0, 0, 5, 1));
  Vec4 pos = P(9, 9, 9), normal;
  const Vec4 start = P(1, 1, 3), move = P(0, 0, -2), end = P(1, 1, 1);
  EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &move, &pos, &normal, ~0u, nullptr), 0x1u);
  ExpectNear(pos, 1, 1, 1);
  MapHitRecord hit{};
  EXPECT_EQ(MapSegmentTest(nullptr, nullptr, ~0u, &start, &end, &hit, 0, 0), 0x1u);
  ExpectNear(hit.point, 1, 1, 1);
  const Vec4 up = P(1, 1, 1.5f);
  EXPECT_EQ(MapSphereTest(nullptr, nullptr, &up, 0.5f, nullptr, ~0u, nullptr), 0u);
  EXPECT_EQ(MapSphereTest(nullptr, nullptr, &up, 0.51f, nullptr, ~0u, nullptr), 0x1u);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec4 bad{nan, 500, 0, 0};
  uint32_t r = 9;
  const std::string out = CaptureStdout([&] { r = MapSphereTest(nullptr, nullptr, &bad, 0.5f, &pos, 0x1u, &normal); });
  EXPECT_EQ(r, 0u);
  EXPECT_NE(out.find("nan"), std::string::npos);
}

TEST(MapQuery, SphereAndCapsuleContacts) {
  World world;
  world.AddMapMesh("CA_floor", Floor(0, 0, 5, 0));
  world.AddMapMesh("WL_wall", WallX(3, -5, 5, 0, 4));
  Vec4 pos, normal;
  const Vec4 centre = P(0, 0, 0.5f);
  EXPECT_EQ(MapSphereTest(nullptr, nullptr, &centre, 1.0f, &pos, ~0u, &normal), 0x1u);
  ExpectNear(pos, 0, 0, 0);
  ExpectNear(normal, 0, 0, 1);
  EXPECT_EQ(MapSphereTest(nullptr, nullptr, &centre, 1.0f, nullptr, ~0u, nullptr), 0x1u);

  // A sweep down through the floor hits it; with wallsOnly it slides over.
  const Vec4 a = P(0, 0, 2), b = P(0, 0, -1);
  EXPECT_EQ(MapCapsuleTest(nullptr, nullptr, &a, &b, 0.5f, nullptr, ~0u, &pos, &normal, 0, 0), 0x1u);
  EXPECT_EQ(MapCapsuleTest(nullptr, nullptr, &a, &b, 0.5f, nullptr, ~0u, &pos, &normal, 1, 0), 0u);
  // Walls still count with wallsOnly.
  const Vec4 c = P(0, 0, 2), e = P(4, 0, 2);
  EXPECT_EQ(MapCapsuleTest(nullptr, nullptr, &c, &e, 0.5f, nullptr, ~0u, &pos, &normal, 1, 0), 0x200000u);
  ExpectNear(normal, -1, 0, 0);
  EXPECT_EQ(MapCapsuleTest(nullptr, nullptr, &c, &e, 0.5f, nullptr, ~0u, nullptr, nullptr, 1, 0), 0x200000u);
}

TEST(MapQuery, InstancesAreTestedInTheirOwnSpace) {
  World world;
  mapworld::TestSIObject* box = world.AddSIObject();
  box->AddMesh("CA_box", collfix::Cube(1.0f));
  // Stretched twice along x: the near face lies at x = 8, but distances are measured in
  // instance space and scaled by the mean scale 4/3.
  box->AddInstance(P(10, 0, 0), P(0, 0, 0), P(2, 1, 1));
  const Vec4 start = P(0, 0, 0), end = P(20, 0, 0), move = P(20, 0, 0);
  MapHitRecord hit{};
  ASSERT_EQ(MapSegmentTest(nullptr, nullptr, 0x1, &start, &end, &hit, 0, 0), 0x1u);
  ExpectNear(hit.point, 8, 0, 0);
  ExpectNear(hit.normal, -1, 0, 0);
  EXPECT_NEAR(hit.distance, 4.0f * 4.0f / 3.0f, 1e-4f);
  EXPECT_EQ(hit.kind, kMapHitInstance);
  EXPECT_EQ(hit.owner, &box->instances[0]);
  Vec4 pos, normal;
  EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &move, &pos, &normal, 0x1, nullptr), 0x1u);
  ExpectNear(pos, 8, 0, 0);

  // A map floor nearer than the instance keeps the contact: the instance's local bound
  // comes from the map contact.
  world.AddMapMesh("CT_screen", WallX(5, -5, 5, -5, 5));
  EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &move, &pos, &normal, 0x3, nullptr), 0x2u);
  ExpectNear(pos, 5, 0, 0);

  // Inactive, non-colliding or missing instances are skipped.
  for (uint8_t SIInstanceCollision::*field : {&SIInstanceCollision::active, &SIInstanceCollision::collision, &SIInstanceCollision::exists}) {
    box->instances[0].*field = 0;
    EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &move, &pos, &normal, 0x1, nullptr), 0u);
    box->instances[0].*field = 1;
  }
}

TEST(MapQuery, RotatedInstanceContactsLieOnItsSurface) {
  World world;
  mapworld::TestSIObject* box = world.AddSIObject();
  box->AddMesh("CA_box", collfix::Cube(1.0f));
  SIInstanceCollision* inst = box->AddInstance(P(0, 10, 0), P(0.3f, 0.2f, 0.7f), P(1.5f, 0.5f, 2.0f));
  const Vec4 start = P(0.1f, 0, 0.1f), move = P(0, 20, 0);
  Vec4 pos, normal;
  ASSERT_EQ(MapRayTest(nullptr, nullptr, &start, &move, &pos, &normal, 0x1, nullptr), 0x1u);
  Vec4 local;
  PlacementToLocal(&local, &pos, &inst->translation, &inst->rotation, &inst->scale);
  const float m = std::fmax(std::fabs(local.x), std::fmax(std::fabs(local.y), std::fabs(local.z)));
  EXPECT_NEAR(m, 1.0f, 1e-3f);
  EXPECT_NEAR(pos.x, 0.1f, 1e-3f);
  EXPECT_NEAR(pos.z, 0.1f, 1e-3f);
  EXPECT_NEAR(std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z), 1.0f, 1e-4f);
  EXPECT_LT(normal.y, 0.0f);  // facing back toward the ray
  // The sphere and the capsule find it too.
  const Vec4 a = P(0.1f, 0, 0.1f), b = P(0.1f, 20, 0.1f);
  EXPECT_EQ(MapCapsuleTest(nullptr, nullptr, &a, &b, 0.25f, nullptr, 0x1, nullptr, nullptr, 0, 0), 0x1u);
  const Vec4 onFace = pos;
  EXPECT_EQ(MapSphereTest(nullptr, nullptr, &onFace, 0.3f, nullptr, 0x1, nullptr), 0x1u);
  // Deep inside, no face within reach.
  EXPECT_EQ(MapSphereTest(nullptr, nullptr, &inst->translation, 0.25f, &pos, 0x1, &normal), 0u);
}

TEST(MapQuery, PlacementRoundTripAndDegenerateScale) {
  struct Placement {
    Vec4 t, r, s;
  };
  const Placement cases[] = {
      {P(0, 0, 0), P(0, 0, 0), P(1, 1, 1)},
      {P(3, -2, 1), P(0, 0, 1.2f), P(1, 1, 1)},
      {P(3, -2, 1), P(0.4f, -0.9f, 2.5f), P(2, 0.5f, 3)},
      {P(-7, 4, 0.5f), P(3.1f, 0, 0), P(1, 1, -2)},
  };
  const Vec4 points[] = {P(0, 0, 0), P(1, 2, 3), P(-4.5f, 0.25f, 9)};
  for (const Placement& c : cases)
    for (const Vec4& p : points) {
      Vec4 local, back;
      PlacementToLocal(&local, &p, &c.t, &c.r, &c.s);
      PlacementToWorld(&back, &local, &c.t, &c.r, &c.s);
      ExpectNear(back, p.x, p.y, p.z, 1e-4f);
    }
  // A scale below 0.0001 collapses the axis instead of dividing by it.
  const Vec4 p = P(1, 5, 2), t = P(0, 0, 0), r = P(0, 0, 0), s = P(1, 0.00005f, 2);
  Vec4 local;
  PlacementToLocal(&local, &p, &t, &r, &s);
  ExpectNear(local, 1, 0, 1);
}

}  // namespace
}  // namespace map_query_test
