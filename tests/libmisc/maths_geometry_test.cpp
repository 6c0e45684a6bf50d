// Point and segment distances, triangle and box tests, quadtree cells and sphere strips.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "libmisc/maths_expect.h"

namespace {

// Squared distance between p0 + (p1 - p0) s and q0 + (q1 - q0) t in double precision.
double PairDistSq(const Vec4& p0, const Vec4& p1, const Vec4& q0, const Vec4& q1, double s,
                  double t) {
  double x = p0.x + (double(p1.x) - p0.x) * s - (q0.x + (double(q1.x) - q0.x) * t);
  double y = p0.y + (double(p1.y) - p0.y) * s - (q0.y + (double(q1.y) - q0.y) * t);
  double z = p0.z + (double(p1.z) - p0.z) * s - (q0.z + (double(q1.z) - q0.z) * t);
  return x * x + y * y + z * z;
}

// Minimum of a convex function of one parameter in [0, 1].
template <typename F>
double MinOnUnit(F f) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 80; ++i) {
    double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
    if (f(a) < f(b))
      hi = b;
    else
      lo = a;
  }
  return std::fmin(f((lo + hi) / 2), std::fmin(f(0.0), f(1.0)));
}

double BruteSegmentSegment(const Vec4& p0, const Vec4& p1, const Vec4& q0, const Vec4& q1) {
  return MinOnUnit([&](double s) {
    return MinOnUnit([&](double t) { return PairDistSq(p0, p1, q0, q1, s, t); });
  });
}

double BrutePointSegment(const Vec4& p, const Vec4& a, const Vec4& b) {
  return MinOnUnit([&](double t) { return PairDistSq(p, p, a, b, 0, t); });
}

float DirectionCosine(const Vec4& p0, const Vec4& p1, const Vec4& q0, const Vec4& q1) {
  Vec4 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z, 0}, v{q1.x - q0.x, q1.y - q0.y, q1.z - q0.z, 0};
  Vec3Normalize(&u);
  Vec3Normalize(&v);
  return Vec3Dot(&u, &v);
}

}  // namespace

TEST(DistPointSegment, EndsInsideAndDegenerateSegments) {
  const Vec4 a{0, 0, 0, 0}, b{10, 0, 0, 0};
  struct Case {
    Vec4 p;
    float distSq;
  } cases[] = {
      {{5, 3, 4, 0}, 25}, {{-3, 4, 0, 0}, 25}, {{13, 0, 4, 0}, 25}, {{0, 0, 0, 0}, 0}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(DistSqPointSegment(&c.p, &a, &b), c.distSq);
    EXPECT_FLOAT_EQ(DistPointSegment(&c.p, &a, &b), std::sqrt(c.distSq));
  }
  const Vec4 d{1, 1, 1, 0}, p{1, 1, 4, 0};
  EXPECT_EQ(DistSqPointSegment(&p, &d, &d), 9.0f);

  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-50, 50);
  for (int i = 0; i < 500; ++i) {
    Vec4 q{u(rng), u(rng), u(rng), 0}, s0{u(rng), u(rng), u(rng), 0}, s1{u(rng), u(rng), u(rng), 0};
    EXPECT_NEAR(DistPointSegment(&q, &s0, &s1), std::sqrt(BrutePointSegment(q, s0, s1)), 1e-3);
  }
}

TEST(DistPointSegment, PlaneVariantsIgnoreHeight) {
  const Vec4 a{0, 0, 50, 0}, b{10, 0, -50, 0}, p{5, 3, 100, 0};
  EXPECT_EQ(DistSqPointSegment2D(&p, &a, &b), 9.0f);
  EXPECT_EQ(DistSqPointSegmentXY(&p, 0, 0, 10, 0), 9.0f);
  const Vec4 before{-4, 3, 0, 0};
  EXPECT_EQ(DistSqPointSegmentXY(&before, 0, 0, 10, 0), 25.0f);
  const Vec4 q{3, 4, 100, 0}, c{0, 0, 7, 0}, c2{0, 0, -7, 0};
  EXPECT_EQ(DistSqPointSegment2D(&q, &c, &c2), 25.0f);  // ends equal in x and y
}

TEST(ClosestPointOnSegment, InterpolatesWAndCopiesEnds) {
  const Vec4 a{0, 0, 0, 1}, b{10, 0, 0, 3};
  Vec4 out;
  const Vec4 mid{2.5f, 1, 0, 0};
  EXPECT_EQ(ClosestPointOnSegment(&mid, &a, &b, &out), 1.0f);
  ExpectVec4Near(out, {2.5f, 0, 0, 1.5f}, 0);
  const Vec4 before{-2, 0, 0, 0};
  EXPECT_EQ(ClosestPointOnSegment(&before, &a, &b, &out), 2.0f);
  ExpectVec4Near(out, a, 0);
  const Vec4 beyond{10, 0, 3, 0};
  EXPECT_EQ(ClosestPointOnSegment(&beyond, &a, &b, &out), 3.0f);
  ExpectVec4Near(out, b, 0);
  const Vec4 same{0, 0, 0, 9};
  EXPECT_EQ(ClosestPointOnSegment(&beyond, &a, &same, &out), std::sqrt(109.0f));
  ExpectVec4Near(out, a, 0);
}

TEST(DistSqSegmentSegment, MatchesBruteForceForCrossingDirections) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-10, 10);
  int tested = 0;
  for (int i = 0; i < 1500; ++i) {
    Vec4 p0{u(rng), u(rng), u(rng), 0}, p1{u(rng), u(rng), u(rng), 0};
    Vec4 q0{u(rng), u(rng), u(rng), 0}, q1{u(rng), u(rng), u(rng), 0};
    if (i % 3 == 0) q0 = Vec4{p0.x + 1, p0.y - 2, p0.z, 0};  // near ends, close segments
    if (std::fabs(DirectionCosine(p0, p1, q0, q1)) > 0.999f) continue;
    ++tested;
    float got = DistSqSegmentSegment(&p0, &p1, &q0, &q1);
    ASSERT_NEAR(std::sqrt(got), std::sqrt(BruteSegmentSegment(p0, p1, q0, q1)), 2e-3)
        << i;
  }
  EXPECT_GT(tested, 1400);
}

TEST(DistSqSegmentSegment, MatchesBruteForceForParallelSegments) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-10, 10);
  for (int i = 0; i < 600; ++i) {
    Vec4 dir{u(rng), u(rng), u(rng), 0};
    Vec4 p0{u(rng), u(rng), u(rng), 0};
    Vec4 off{u(rng) * 0.3f, u(rng) * 0.3f, u(rng) * 0.3f, 0};
    float a = u(rng) * 0.1f, b = u(rng) * 0.2f, c = u(rng) * 0.1f;
    Vec4 p1{p0.x + dir.x * a, p0.y + dir.y * a, p0.z + dir.z * a, 0};
    Vec4 q0{p0.x + off.x + dir.x * b, p0.y + off.y + dir.y * b, p0.z + off.z + dir.z * b, 0};
    Vec4 q1{q0.x + dir.x * c, q0.y + dir.y * c, q0.z + dir.z * c, 0};
    float got = DistSqSegmentSegment(&p0, &p1, &q0, &q1);
    ASSERT_NEAR(std::sqrt(got), std::sqrt(BruteSegmentSegment(p0, p1, q0, q1)), 2e-3) << i;
  }
}

TEST(DistSqSegmentSegment, DegenerateAndNearlyParallelSegments) {
  const Vec4 a{1, 2, 3, 0}, b{4, 6, 3, 0}, s0{0, 0, 0, 0}, s1{10, 0, 0, 0};
  EXPECT_FLOAT_EQ(DistSqSegmentSegment(&a, &a, &b, &b), 25.0f);  // two points
  const Vec4 p{5, 3, 4, 0};
  EXPECT_FLOAT_EQ(DistSqSegmentSegment(&p, &p, &s0, &s1), 25.0f);
  EXPECT_FLOAT_EQ(DistSqSegmentSegment(&s0, &s1, &p, &p), 25.0f);

  // Within 2.6 degrees of parallel the segments are measured as if parallel: here the distance
  // from p0 to q's line (0.9992) rather than the true 0.6 at the far ends.
  const Vec4 q0{0, 1, 0, 0}, q1{10, 0.6f, 0, 0};
  ASSERT_GT(DirectionCosine(s0, s1, q0, q1), 0.999f);
  EXPECT_NEAR(DistSqSegmentSegment(&s0, &s1, &q0, &q1), 100.0f / 100.16f, 1e-5f);
}

TEST(PointInTriangle, InsideEdgesAndOutside) {
  const Vec4 a{0, 0, 0, 0}, b{4, 0, 0, 0}, d{0, 4, 0, 0};
  struct Case {
    Vec4 p;
    bool inside;
  } cases[] = {{{1, 1, 0, 0}, true},   {{2, 2, 0, 0}, true},  {{0, 0, 0, 0}, true},
               {{4, 0, 0, 0}, true},   {{3, 3, 0, 0}, false}, {{-0.1f, 1, 0, 0}, false},
               {{1, -0.1f, 0, 0}, false}};
  for (const Case& c : cases)
    EXPECT_EQ(PointInTriangle(&c.p, &a, &b, &d), c.inside) << c.p.x << "," << c.p.y;
}

TEST(RayHitsBox, SlabCases) {
  struct Case {
    Vec4 origin, dir;
    bool hit;
  } cases[] = {
      {{-1, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, true},    // two parallel axes inside their slabs
      {{-1, 1.5f, 0.5f, 0}, {1, 0, 0, 0}, false},   // parallel, outside the y slab
      {{-1, -1, 0.5f, 0}, {1, 1, 0, 0}, true},      // through the edge region
      {{-1, -2.5f, 0.5f, 0}, {1, 1, 0, 0}, false},  // passes beside the box
      {{2, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, false},    // the box is behind
      {{2, 0.5f, 0.5f, 0}, {-1, 0, 0, 0}, true},    // negative direction
      {{0.5f, 0.5f, 0.5f, 0}, {1, 1, 1, 0}, true},  // starts inside
      {{0.5f, 0.5f, 5, 0}, {0, 0, -1, 0}, true},    // only the last axis moves
  };
  for (const Case& c : cases) {
    Vec4 inv{c.dir.x != 0 ? 1 / c.dir.x : 0, c.dir.y != 0 ? 1 / c.dir.y : 0,
             c.dir.z != 0 ? 1 / c.dir.z : 0, 0};
    EXPECT_EQ(RayHitsBox(0, 0, 0, 1, 1, 1, &inv, &c.origin), c.hit)
        << c.origin.x << "," << c.origin.y << "," << c.origin.z;
  }
}

// Both ends of the segment matter: a ray test alone would also report the boxes beyond its far
// end and behind its start.
TEST(SegmentHitsAxisBox, SegmentEndsAndParallelAxes) {
  const Vec4 lo{-1, -1, 0, 0}, hi{1, 1, 2, 0};
  struct Case {
    Vec4 from, to;
    bool hit;
  } cases[] = {
      {{-5, 0, 1, 1}, {5, 0, 1, 1}, true},
      {{-5, 0, 1, 1}, {-2, 0, 1, 1}, false},     // ends before the box
      {{2, 0, 1, 1}, {5, 0, 1, 1}, false},       // starts past it
      {{5, 0, 1, 1}, {-5, 0, 1, 1}, true},       // either direction
      {{-5, 0, 1, 1}, {-1, 0, 1, 1}, true},      // ends on a face
      {{-5, 3, 1, 1}, {5, 3, 1, 1}, false},      // parallel, outside the y slab
      {{0, 0, 5, 1}, {0, 0, 2.5f, 1}, false},    // straight down, short of the top
      {{0, 0, 5, 1}, {0, 0, -5, 1}, true},
      {{0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 1, 1}, true},  // a point inside
      {{0.5f, 0.5f, 3, 1}, {0.5f, 0.5f, 3, 1}, false},
      {{-3, 0.5f, 1, 1}, {0.5f, -3, 1, 1}, false},     // passes the corner
      {{-2, 0.5f, 1, 1}, {0.5f, -2, 1, 1}, true},
  };
  for (const Case& k : cases)
    EXPECT_EQ(SegmentHitsAxisBox(lo, hi, k.from, k.to), k.hit)
        << k.from.x << "," << k.from.y << "," << k.from.z << " -> " << k.to.x << "," << k.to.y << "," << k.to.z;
}

// The turned box agrees with the oriented-box test on random segments around it, and turning
// matters: a corner of the unturned box is outside the box turned by 45 degrees.
TEST(SegmentHitsTurnedBox, AgreesWithTheOrientedBoxTest) {
  const Vec4 base{3, -2, 1, 0};
  const float halfX = 2.0f, halfY = 0.5f, height = 1.5f, angle = 0.7f;
  const Vec4 centre{base.x, base.y, base.z + height * 0.5f, 0};
  const Vec4 ax{std::cos(angle), std::sin(angle), 0, 0}, ay{-std::sin(angle), std::cos(angle), 0, 0}, az{0, 0, 1, 0};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> spread(-4.0f, 4.0f);
  int32_t hits = 0;
  for (int32_t i = 0; i < 4000; ++i) {
    const Vec4 from{base.x + spread(random), base.y + spread(random), base.z + spread(random), 1};
    const Vec4 to{base.x + spread(random), base.y + spread(random), base.z + spread(random), 1};
    const bool want = SegmentHitsBox(&centre, &ax, &ay, &az, 2 * halfX, 2 * halfY, height, &from, &to);
    ASSERT_EQ(SegmentHitsTurnedBox(base, halfX, halfY, height, angle, from, to), want) << i;
    hits += want ? 1 : 0;
  }
  EXPECT_GT(hits, 400);
  EXPECT_LT(hits, 3600);

  const Vec4 o{0, 0, 0, 0};
  const Vec4 down{0.9f, 0.9f, 5, 1}, up{0.9f, 0.9f, -5, 1};
  EXPECT_TRUE(SegmentHitsTurnedBox(o, 1, 1, 1, 0.0f, down, up));
  EXPECT_FALSE(SegmentHitsTurnedBox(o, 1, 1, 1, 0.7853982f, down, up));
  // Along the turned long side, beyond where the unturned box ends.
  const Vec4 a{1.2f, 1.2f, 5, 1}, b{1.2f, 1.2f, -5, 1};
  EXPECT_FALSE(SegmentHitsTurnedBox(o, 2, 0.2f, 1, 0.0f, a, b));
  EXPECT_TRUE(SegmentHitsTurnedBox(o, 2, 0.2f, 1, 0.7853982f, a, b));
}

TEST(SegmentHitsBox, OrientedBoxCases) {
  const Vec4 centre{0, 0, 0, 0}, x{1, 0, 0, 0}, y{0, 1, 0, 0}, z{0, 0, 1, 0};
  const float c = std::sqrt(0.5f);
  const Vec4 rx{c, c, 0, 0}, ry{-c, c, 0, 0};  // turned 45 degrees about z
  struct Case {
    bool turned;
    Vec4 from, to;
    bool hit;
  } cases[] = {
      {false, {-3, 0, 0, 0}, {3, 0, 0, 0}, true},
      {false, {-3, 0, 0, 0}, {-2, 0, 0, 0}, false},         // stops short
      {false, {-0.5f, 0, 0, 0}, {0.5f, 0.2f, 0, 0}, true},  // wholly inside
      {false, {-3, 2, 0, 0}, {3, 2, 0, 0}, false},          // parallel, outside
      {false, {-3, 0.5f, 0, 0}, {0.5f, -3, 0, 0}, false},   // cuts past a corner
      {false, {-3, 1.5f, 0, 0}, {1.5f, -3, 0, 0}, true},
      {false, {0.2f, 0.2f, 0.2f, 0}, {0.2f, 0.2f, 0.2f, 0}, true},  // a point inside
      {false, {2, 0, 0, 0}, {2, 0, 0, 0}, false},
      {true, {1.2f, 1.2f, -3, 0}, {1.2f, 1.2f, 3, 0}, false},  // inside the axis box only
      {true, {0.6f, 0.6f, -3, 0}, {0.6f, 0.6f, 3, 0}, true},
  };
  for (const Case& k : cases) {
    bool hit = k.turned ? SegmentHitsBox(&centre, &rx, &ry, &z, 2, 2, 2, &k.from, &k.to)
                        : SegmentHitsBox(&centre, &x, &y, &z, 2, 2, 2, &k.from, &k.to);
    EXPECT_EQ(hit, k.hit) << k.from.x << "," << k.from.y << " -> " << k.to.x << "," << k.to.y;
  }
  const Vec4 off{10, 0, 0, 0}, from{0, 0, 0, 0}, to{20, 0, 0, 0};
  EXPECT_TRUE(SegmentHitsBox(&off, &x, &y, &z, 1, 4, 4, &from, &to));
}

namespace {

struct FakeNode {
  bool present;
  HitBoxNode node;
};

bool ReadFakeNode(const void* model, int32_t index, HitBoxNode* out) {
  const auto* nodes = static_cast<const std::vector<FakeNode>*>(model);
  const FakeNode& n = (*nodes)[static_cast<size_t>(index)];
  if (!n.present) return false;
  *out = n.node;
  return true;
}

Matrix44 Placed(float x, float scale) {
  return MakeMatrix({scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, 0, 0, 1});
}

}  // namespace

TEST(SegmentHitsNodeBoxes, SkipsFlaggedNodesAndReportsTheFirstHit) {
  const Matrix44 at10 = Placed(10, 1), at20 = Placed(20, 1), at25 = Placed(25, 1);
  const Matrix44 at30 = Placed(30, 2), at40 = Placed(40, 1);
  auto box = [](const Matrix44* w, uint32_t flags, uint8_t hidden, bool hiddenNode) {
    return FakeNode{true, HitBoxNode{w, {-1, -1, -1}, {1, 1, 1}, flags, hidden, hiddenNode}};
  };
  std::vector<FakeNode> nodes = {
      FakeNode{false, {}},
      box(&at10, 0x24, 0, false),   // both 0x04 and 0x20
      box(&at20, 0, 1, false),      // hidden byte set
      box(&at25, 0x400, 0, false),  // a bit of 0xE00
      box(&at30, 0xE24, 1, true),   // hidden nodes are always tested
      box(&at40, 0x04, 0, false),
  };
  const HitBoxModel model{&nodes, static_cast<int32_t>(nodes.size()), ReadFakeNode};
  const Vec4 from{0, 0, 0, 0}, to{50, 0, 0, 0};
  Vec4 out{};
  EXPECT_TRUE(SegmentHitsNodeBoxes(&IdentityMatrix, &model, &from, &to, &out));
  ExpectVec4Near(out, {30, 0, 0, 1}, 0);
  EXPECT_TRUE(SegmentHitsNodeBoxes(nullptr, &model, &from, &to, nullptr));

  // The box is scaled with its node: half size 2 at x = 30.
  const Vec4 up{29, 1.5f, -10, 0}, down{29, 1.5f, 10, 0};
  EXPECT_TRUE(SegmentHitsNodeBoxes(&IdentityMatrix, &model, &up, &down, &out));
  const Vec4 up2{35, 1.5f, -10, 0}, down2{35, 1.5f, 10, 0};
  EXPECT_FALSE(SegmentHitsNodeBoxes(&IdentityMatrix, &model, &up2, &down2, &out));

  // The given matrix places the model.
  Matrix44 lift = IdentityMatrix;
  lift.m[13] = 5;
  EXPECT_FALSE(SegmentHitsNodeBoxes(&lift, &model, &from, &to, &out));
  const Vec4 from5{0, 5, 0, 0}, to5{50, 5, 0, 0};
  EXPECT_TRUE(SegmentHitsNodeBoxes(&lift, &model, &from5, &to5, &out));
  ExpectVec4Near(out, {30, 5, 0, 1}, 0);
}

TEST(CalcQuadTreeCells, CellsLevelsAndTheTreeEdge) {
  Vec4Box box{{0, 0, 0, 0}, {10, 10, 0, 0}};
  const Vec4 shift{100, 0, 0, 0};
  int32_t cell[3] = {0, 0, 0}, level[3] = {0, 0, 0};
  QuadTreeQuery q{&box, {nullptr, &shift, nullptr}, {&cell[0], &cell[1], &cell[2]},
                  {&level[0], &level[1], &level[2]}};
  // Cells (64, 64) to (65, 65).
  EXPECT_TRUE(CalcQuadTreeCells(&q));
  EXPECT_EQ(cell[0], 7);
  EXPECT_EQ(level[0], 2);

  box = Vec4Box{{-1024, -1024, 0, 0}, {-768, -1024, 0, 0}};  // cells (0, 0) to (17, 1)
  CalcQuadTreeCells(&q);
  EXPECT_EQ(cell[0], 0x307);
  EXPECT_EQ(level[0], 5);
  EXPECT_EQ(cell[1], -1);  // min.x - 100 leaves the tree
  EXPECT_EQ(level[1], -1);

  box = Vec4Box{{0, 0, 0, 0}, {1009, 10, 0, 0}};
  CalcQuadTreeCells(&q);
  EXPECT_EQ(cell[0], -1);
  EXPECT_EQ(level[0], -1);
  EXPECT_NE(cell[1], -1);  // 909 after the offset
  EXPECT_GE(level[1], 1);
  box.max.x = 1008.9f;
  CalcQuadTreeCells(&q);
  EXPECT_NE(cell[0], -1);

  box = Vec4Box{{NAN, 0, 0, 0}, {10, 10, 0, 0}};
  CalcQuadTreeCells(&q);
  EXPECT_EQ(cell[0], -1);
  EXPECT_EQ(level[2], -1);

  // Results without a place to go are skipped.
  QuadTreeQuery partial{&box, {nullptr, nullptr, nullptr}, {&cell[0], nullptr, nullptr},
                        {nullptr, nullptr, nullptr}};
  EXPECT_TRUE(CalcQuadTreeCells(&partial));
}

TEST(BuildSphereStrips, PolesSeamAndCount) {
  const Vec4 centre{1, 2, 3, 0};
  StripVertex* v = nullptr;
  ASSERT_EQ(BuildSphereStrips(&v, 4, 2, &centre, 2, 0.5f), 20);
  ASSERT_NE(v, nullptr);
  // Ring 0 runs from the top pole to the equator.
  EXPECT_EQ(v[0].x, 1.0f);
  EXPECT_EQ(v[0].y, 2.0f);
  EXPECT_EQ(v[0].z, 4.0f);  // 3 + 2 x 0.5
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(v[0].u, 0.0f);
  EXPECT_NEAR(v[1].x, 3.0f, 1e-6f);
  EXPECT_NEAR(v[1].z, 3.0f, 1e-6f);
  EXPECT_NEAR(v[3].y, 4.0f, 1e-6f);  // a quarter turn: y + radius
  // The seam repeats the first pair exactly.
  EXPECT_EQ(v[8].x, v[0].x);
  EXPECT_EQ(v[9].x, 3.0f);
  EXPECT_EQ(v[9].y, 2.0f);
  // The last ring closes on the bottom pole.
  for (int j = 0; j <= 4; ++j) {
    EXPECT_EQ(v[10 + 2 * j + 1].x, 1.0f);
    EXPECT_EQ(v[10 + 2 * j + 1].y, 2.0f);
    EXPECT_NEAR(v[10 + 2 * j + 1].z, 2.0f, 1e-6f);
  }
  MemFree(v);

  StripVertex* none = reinterpret_cast<StripVertex*>(&v);
  EXPECT_EQ(BuildSphereStrips(&none, 0, 2, &centre, 1, 1), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(BuildSphereStrips(&none, 3, -1, &centre, 1, 1), 0);
}
