// Mini areas: ear clipping of clockwise and counter-clockwise polygons, the containment test
// with its height range and edges, the pool's bound and the collection order.
#include "fieldobj/mini_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"
#include "support/state_driven_world.h"

namespace mini_area_test {
namespace {

using statedriven::Area;

struct MiniAreas : testing::Test {
  statedriven::World world;
};

struct Probe {
  float x, y, z;
  bool inside;
};

struct Shape {
  const char* what;
  std::vector<float> xy;
  int32_t triangles;
  std::vector<Probe> probes;
};

// The square runs clockwise seen from above (x right, y up); its mirror runs the other way.
const std::vector<Shape> kShapes = {
    {"clockwise square", {0, 0, 0, 4, 4, 4, 4, 0}, 2,
     {{2, 2, 5, true}, {2, 2, 1, true}, {2, 2, 9, true}, {2, 2, 0.999f, false}, {2, 2, 9.001f, false},
      {1, 1, 5, true},     // on the diagonal both triangles share
      {0, 2, 5, true},     // on the outline
      {4.01f, 2, 5, false}}},
    {"counter-clockwise square", {0, 0, 4, 0, 4, 4, 0, 4}, 2, {{2, 2, 5, false}, {1, 3, 5, false}, {3, 1, 5, false}}},
    // An L: the left column and the bottom row, the top right quarter cut away.
    {"concave L", {0, 0, 0, 4, 2, 4, 2, 2, 4, 2, 4, 0}, 4,
     {{1, 3, 5, true}, {3, 1, 5, true}, {1, 1, 5, true}, {3, 3, 5, false}, {2.5f, 2.5f, 5, false}}},
    {"triangle", {0, 0, 0, 2, 2, 0}, 1, {{0.5f, 0.5f, 5, true}, {1.5f, 1.5f, 5, false}}},
    {"two points", {0, 0, 2, 2}, 0, {{1, 1, 5, false}}},
};

TEST_F(MiniAreas, PolygonsTriangulateAndContain) {
  for (const Shape& s : kShapes) {
    CMiniArea* a = AddMiniArea(s.what, 1.0f, 9.0f, false);
    ASSERT_NE(a, nullptr);
    SetMiniAreaVertexCapacity(a, 2);  // grows past its capacity
    for (size_t i = 0; i + 1 < s.xy.size(); i += 2) AddMiniAreaVertex(a, s.xy[i], s.xy[i + 1]);
    std::string log = CaptureStdout([&] { EXPECT_EQ(BuildMiniAreaMesh(a), s.triangles) << s.what; });
    EXPECT_EQ(log.find("sukunai"), std::string::npos) << s.what << ": " << log;
    EXPECT_EQ(a->triangleCount, s.triangles);
    for (const Probe& p : s.probes) {
      CMiniArea* found[4] = {};
      EXPECT_EQ(CollectMiniAreasAt(Vec4{p.x, p.y, p.z, 0}, found, 4), p.inside ? 1 : 0)
          << s.what << " at " << p.x << ", " << p.y << ", " << p.z;
    }
    RemoveMiniArea(a);
    EXPECT_EQ(MiniAreaCount(), 0);
  }
}

// A zero-area spike on the outline cannot be cut away: fewer than n - 2 triangles, and the log
// says so.
TEST_F(MiniAreas, PolygonThatIsNotSimpleLogsTooFewTriangles) {
  std::string log = CaptureStdout([] { Area("spike", {0, 0, 0, 4, 2, 4, 2, 6, 2, 4, 4, 4, 4, 0}); });
  ASSERT_EQ(MiniAreaCount(), 1);
  EXPECT_LT(MiniAreaAt(0)->triangleCount, 5);
  EXPECT_NE(log.find("CMiniArea::CreateMesh : Mesh sukunai."), std::string::npos) << log;
}

// The pool holds 256: the 257th is refused (and freed: the leak checker sees one that stays).
// Names keep 63 characters.
TEST_F(MiniAreas, PoolHolds256AndNamesKeep63Characters) {
  const std::string longName(80, 'n');
  for (int32_t i = 0; i < 256; ++i) ASSERT_NE(AddMiniArea(i == 0 ? longName.c_str() : "a", 0, 1, false), nullptr);
  std::string log = CaptureStdout([] { EXPECT_EQ(AddMiniArea("late", 0, 1, false), nullptr); });
  EXPECT_NE(log.find("yabeeee! CPUNEW Add(T*) OverNum 257."), std::string::npos) << log;
  EXPECT_EQ(MiniAreaCount(), 256);
  EXPECT_EQ(std::string(MiniAreaAt(0)->name), std::string(63, 'n'));
  DeleteAllMiniAreas();
  EXPECT_EQ(MiniAreaCount(), 0);
}

// Overlapping areas come back in pool order, each once, at most max of them; removal keeps the
// order of the others.
TEST_F(MiniAreas, CollectionInPoolOrderUpToMax) {
  CMiniArea* a = Area("a", {0, 0, 0, 4, 4, 4, 4, 0});
  CMiniArea* b = Area("b", {0, 0, 0, 2, 2, 2, 2, 0});  // inside a
  CMiniArea* c = Area("c", {1, 0, 1, 4, 4, 4, 4, 0});
  CMiniArea* found[3] = {};
  ASSERT_EQ(CollectMiniAreasAt(Vec4{1.5f, 1.5f, 5, 0}, found, 3), 3);
  EXPECT_EQ(found[0], a);
  EXPECT_EQ(found[1], b);
  EXPECT_EQ(found[2], c);
  EXPECT_EQ(CollectMiniAreasAt(Vec4{1.5f, 1.5f, 5, 0}, found, 2), 2);
  EXPECT_EQ(CollectMiniAreasAt(Vec4{1.5f, 1.5f, 5, 0}, nullptr, 3), 0);
  EXPECT_EQ(CollectMiniAreasAt(Vec4{1.5f, 1.5f, 5, 0}, found, 0), 0);
  RemoveMiniArea(b);
  ASSERT_EQ(CollectMiniAreasAt(Vec4{1.5f, 1.5f, 5, 0}, found, 3), 2);
  EXPECT_EQ(found[0], a);
  EXPECT_EQ(found[1], c);
  // An area without vertices or with its vertices but no mesh holds nothing.
  CMiniArea* bare = AddMiniArea("bare", 0, 10, false);
  SetMiniAreaVertexCapacity(bare, 4);
  EXPECT_EQ(CollectMiniAreasAt(Vec4{1.5f, 1.5f, 5, 0}, found, 3), 2);
  // A plain delete takes the area out of the pool too.
  delete bare;
  EXPECT_EQ(MiniAreaCount(), 2);
  EXPECT_EQ(MiniAreaAt(1), c);
}

}  // namespace
}  // namespace mini_area_test
