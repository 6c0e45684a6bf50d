#include "chara/map_probe.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/map_world.h"

namespace map_probe_test {
namespace {

using mapworld::Box;
using mapworld::Floor;
using mapworld::P;
using mapworld::Quad;
using mapworld::WallX;
using mapworld::World;

TEST(MapProbe, VerticalRaysStepPastSurfacesFacingTheWrongWay) {
  struct Case {
    const char* what;
    float length;
    uint32_t expected;
  };
  // An upward-facing floor at z 1 lies in the way of a ceiling at z 2: the probe steps past
  // the floor by 1.01 and shortens the rest by that plus 0.01 (2.05 - 1.02 reaches 2.04).
  const Case cases[] = {
      {"reaches the ceiling", 2.05f, 0x2},
      {"the shortened rest falls short", 2.0f, 0},
      {"nothing but the floor", 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    world.AddMapMesh("CA_floor", Floor(0, 0, 5, 1, true));
    world.AddMapMesh("CT_ceiling", Floor(0, 0, 5, 2, false));
    const Vec4 point = P(0, 0, 0);
    Vec4 pos{}, normal{};
    EXPECT_EQ(MapVerticalRayTest(nullptr, nullptr, &point, c.length, &pos, &normal, 0x3), c.expected);
    if (c.expected) {
      EXPECT_NEAR(pos.z, 2.0f, 1e-4f);
      EXPECT_NEAR(normal.z, -1.0f, 1e-4f);
    }
  }
  // The floor probe mirrors it: a downward-facing surface at z 3 is passed, the floor at 0 found.
  World world;
  world.AddMapMesh("CT_underside", Floor(0, 0, 5, 3, false));
  world.AddMapMesh("CA_floor", Floor(0, 0, 5, 0, true));
  const Vec4 point = P(0, 0, 5);
  Vec4 pos{};
  EXPECT_EQ(MapVerticalRayTestDown(nullptr, &point, -10.0f, &pos, nullptr, 0x3), 0x1u);
  EXPECT_NEAR(pos.z, 0.0f, 1e-4f);
  EXPECT_EQ(MapVerticalRayTestDown(nullptr, &point, -2.5f, &pos, nullptr, 0x3), 0u);
}

TEST(MapProbe, FanReportsTheNearestRay) {
  // Offset up, move along +x: the rays start at z 1 and at (+-0.866, z -0.5). The first ray
  // meets the far wall; the second the near one, which shortens the third so it finds nothing.
  World world;
  world.AddMapMesh("CT_far", WallX(8, -5, 5, 0.5f, 1.5f));
  world.AddMapMesh("CA_near", WallX(5, -5, 5, -1.0f, 0.0f));
  const Vec4 centre = P(0, 0, 0), move = P(10, 0, 0), offset = P(0, 0, 1);
  Vec4 pos{}, normal{};
  EXPECT_EQ(MapRayFan(nullptr, &centre, &move, &offset, &pos, &normal, 0x3), 0x1u);
  EXPECT_NEAR(pos.x, 5.0f, 1e-4f);
  EXPECT_NEAR(pos.z, -0.5f, 1e-4f);
  EXPECT_NEAR(normal.x, -1.0f, 1e-4f);
  // Any-hit: the first ray to touch answers, with a zero normal.
  normal = P(1, 1, 1);
  EXPECT_EQ(MapRayFan(nullptr, &centre, &move, &offset, nullptr, &normal, 0x3), 0x2u);
  EXPECT_EQ(normal.x, 0.0f);
  EXPECT_EQ(MapRayFan(nullptr, &centre, &move, &offset, &pos, &normal, 0x4), 0u);
}

TEST(MapProbe, CharProbeAnswersFreeWallStepAndDrop) {
  using Build = std::function<void(World&)>;
  struct Case {
    const char* what;
    Build build;
    uint8_t skipDrop;
    int32_t expected;
  };
  const Build ground = [](World& w) { w.AddMapMesh("CA_ground", Floor(0, 0, 20, 0)); };
  const Case cases[] = {
      {"open ground", ground, 0, kProbeFree},
      {"a 45 degree slope",
       [&](World& w) {
         ground(w);
         w.AddMapMesh("CA_slope", Quad(P(0.5f, -5, 0), P(6, -5, 5.5f), P(6, 5, 5.5f), P(0.5f, 5, 0), P(-1, 0, 1)));
       },
       0, kProbeFree},
      {"a tall thin wall",
       [&](World& w) {
         ground(w);
         w.AddMapMesh("CA_wall", WallX(0.8f, -5, 5, 0, 5));
       },
       0, kProbeWall},
      {"a low ledge",
       [&](World& w) {
         ground(w);
         w.AddMapMesh("CA_ledge", Box(P(0.8f, -5, 0), P(6, 5, 0.8f)));
       },
       0, kProbeStep},
      {"an ice-tagged ledge top is a wall",
       [&](World& w) {
         ground(w);
         w.AddMapMesh("CA_ledge", Box(P(0.8f, -5, 0), P(6, 5, 0.8f)));
         w.AddMapMesh("CI_topice", Floor(3, 0, 5, 0.8f));
       },
       0, kProbeWall},
      {"an edge deeper than the step", [](World& w) { w.AddMapMesh("CA_shelf", Floor(-5, 0, 5.5f, 0)); }, 0,
       kProbeDrop},
      {"the same edge without the drop check", [](World& w) { w.AddMapMesh("CA_shelf", Floor(-5, 0, 5.5f, 0)); },
       1, kProbeFree},
      {"ice underfoot counts as a drop", [](World& w) { w.AddMapMesh("CI_ice", Floor(0, 0, 20, 0)); }, 0,
       kProbeDrop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    c.build(world);
    const Vec4 position = P(0, 0, 0), move = P(1, 0, 0);
    EXPECT_EQ(MapCharProbe(nullptr, &position, &move, 1.0f, 0, c.skipDrop), c.expected);
  }
}

TEST(MapProbe, RayHeightNeedsAClearSpanBelowTheWallSurface) {
  const Vec4 point = P(0, 0, 0);
  {
    World world;
    world.AddMapMesh("WL_low", Floor(0, 0, 5, 4));
    world.AddMapMesh("WL_high", Floor(0, 0, 5, 10));
    EXPECT_NEAR(MapRayHeight(nullptr, nullptr, &point), 10.0f, 1e-3f);  // the highest surface
  }
  {
    World world;
    world.AddMapMesh("WL_roof", Floor(0, 0, 5, 10));
    world.AddMapMesh("CA_between", Floor(0, 0, 5, 5));
    EXPECT_EQ(MapRayHeight(nullptr, nullptr, &point), kMapNoHeight);
  }
  {
    World world;
    world.AddMapMesh("CA_only", Floor(0, 0, 5, 5));
    EXPECT_EQ(MapRayHeight(nullptr, nullptr, &point), kMapNoHeight);
  }
}

}  // namespace
}  // namespace map_probe_test
