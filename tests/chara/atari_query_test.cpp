#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "chara/atari_query.h"
#include "chara/capsule_hit.h"
#include "chara/char_atari.h"
#include "support/capture.h"
#include "support/chara_fixture.h"

using namespace chara_fixture;

namespace {

// Signed distances of the volumes, for the sampling oracle.
using Sdf = std::function<float(float, float, float)>;

Sdf SphereSdf(Vec4 c, float r) {
  return [=](float x, float y, float z) { return std::hypot(x - c.x, y - c.y, z - c.z) - r; };
}

Sdf CylinderSdf(Vec4 base, float r, float zlo, float zhi) {
  return [=](float x, float y, float z) {
    const float dr = std::hypot(x - base.x, y - base.y) - r;
    const float dz = std::max(zlo - z, z - zhi);
    const float ox = std::max(dr, 0.0f), oz = std::max(dz, 0.0f);
    return std::hypot(ox, oz) + std::min(std::max(dr, dz), 0.0f);
  };
}

// Box [lo, hi] around w, turned by yaw about z.
Sdf BoxSdf(Vec4 w, Vec4 lo, Vec4 hi, float yaw) {
  return [=](float x, float y, float z) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    const float dx = x - w.x, dy = y - w.y;
    const float l[3] = {dx * c + dy * s, -dx * s + dy * c, z - w.z};
    const float mid[3] = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    const float half[3] = {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
    float out = 0.0f, in = -1e9f;
    for (int i = 0; i < 3; ++i) {
      const float d = std::fabs(l[i] - mid[i]) - half[i];
      out += std::max(d, 0.0f) * std::max(d, 0.0f);
      in = std::max(in, d);
    }
    return std::sqrt(out) + std::min(in, 0.0f);
  };
}

Sdf CapsuleSdf(Vec4 p, Vec4 q, float r) {
  return [=](float x, float y, float z) {
    const float ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
    const float ll = ux * ux + uy * uy + uz * uz;
    float t = ll > 0 ? ((x - p.x) * ux + (y - p.y) * uy + (z - p.z) * uz) / ll : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(x - p.x - ux * t, y - p.y - uy * t, z - p.z - uz * t) - r;
  };
}

// Sector prism: base P, radius r, height hgt, full angle f, yaw.
Sdf SectorSdf(Vec4 p, float r, float hgt, float f, float yaw) {
  return [=](float x, float y, float z) {
    const float dx = x - p.x, dy = y - p.y, d = std::hypot(dx, dy);
    const float ax = -std::sin(yaw), ay = -std::cos(yaw);
    float planar;
    if (d < 1e-6f || (ax * dx + ay * dy) / d >= std::cos(f / 2)) {
      planar = d - r;
    } else {
      float best = 1e9f;
      for (float g : {f / 2, -f / 2}) {
        const float ex = ax * std::cos(g) - ay * std::sin(g), ey = ax * std::sin(g) + ay * std::cos(g);
        const float k = std::clamp(ex * dx + ey * dy, 0.0f, r);
        best = std::min(best, std::hypot(dx - ex * k, dy - ey * k));
      }
      planar = best;
    }
    const float dz = std::max(p.z - z, z - (p.z + hgt));
    const float ox = std::max(planar, 0.0f), oz = std::max(dz, 0.0f);
    return std::hypot(ox, oz) + std::min(std::max(planar, dz), 0.0f);
  };
}

enum class Truth { kHit, kMiss, kUnsure };

// Samples the common bounding box on a grid: a point inside both is a sure hit; a minimum of
// max(a, b) above the grid's reach is a sure miss.
Truth Oracle(const Sdf& a, const Sdf& b, Vec4 lo, Vec4 hi) {
  constexpr int kSteps = 28;
  const float sx = (hi.x - lo.x) / kSteps, sy = (hi.y - lo.y) / kSteps, sz = (hi.z - lo.z) / kSteps;
  float best = 1e9f;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j)
      for (int k = 0; k <= kSteps; ++k) {
        const float x = lo.x + sx * i, y = lo.y + sy * j, z = lo.z + sz * k;
        const float v = std::max(a(x, y, z), b(x, y, z));
        if (v < 0.0f) return Truth::kHit;
        best = std::min(best, v);
      }
  const float reach = 0.5f * std::sqrt(sx * sx + sy * sy + sz * sz) + 1e-3f;
  return best > reach ? Truth::kMiss : Truth::kUnsure;
}

struct Rng {
  std::mt19937 gen{20261214u};
  float operator()(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(gen() >> 8) / 16777216.0f; }
};

// One shape of one character in a bound pool.
struct ShapeScene {
  PoolScope scope;
  Chara owner;
  CNode* node;
  CharAtariShape* shape = nullptr;
  ShapeScene() { node = owner.Add("v"); }
  void Build() {
    CharAtariRebuild(&owner.c, 0x0201);
    shape = owner.c.m_ownShapes[0];
  }
};

// Counts decisive cases and checks the query against them.
struct Tally {
  int hits = 0, misses = 0;
  void Check(Truth t, bool got, const char* what, int index) {
    if (t == Truth::kUnsure) return;
    (t == Truth::kHit ? hits : misses) += 1;
    EXPECT_EQ(got, t == Truth::kHit) << what << " case " << index;
  }
};

}  // namespace

TEST(CharAtariQuery, SphereAndCylinderQueriesAgreeWithSampling) {
  Rng rng;
  Tally sphereSphere, sphereCyl, cylSphere, cylCyl, cylBox;
  for (int i = 0; i < 120; ++i) {
    const float s = i % 3 == 0 ? 1.5f : 1.0f;  // size factor scales the volumes
    const Vec4 w{rng(-2, 2), rng(-2, 2), rng(-2, 2), 1};
    const Vec4 p{rng(-2, 2), rng(-2, 2), rng(-2, 2), 1};
    const float r = rng(0.3f, 2.0f), h = rng(0.5f, 3.0f);
    const Vec4 lo{-6, -6, -6, 0}, hi{6, 6, 6, 0};
    {
      ShapeScene sc;
      const float radius = rng(0.3f, 1.5f);
      MakeSphere(sc.node, radius);
      Place(sc.node, w.x, w.y, w.z);
      sc.owner.c.m_sizeFactor = s;
      sc.Build();
      const Sdf shape = SphereSdf(w, radius * s);
      sphereSphere.Check(Oracle(shape, SphereSdf(p, r), lo, hi), CharAtariSphereTest(sc.shape, &p, r), "ss", i);
      cylSphere.Check(Oracle(shape, CylinderSdf(p, r, p.z, p.z + h), lo, hi),
                      CharAtariCylinderTest(sc.shape, &p, r, h), "cs", i);
    }
    {
      ShapeScene sc;
      const float radius = rng(0.3f, 1.5f), zb = rng(-1.5f, 0), zt = rng(0.1f, 1.5f);
      MakeCylinder(sc.node, radius, zb, zt);
      Place(sc.node, w.x, w.y, w.z);
      sc.owner.c.m_sizeFactor = s;
      sc.Build();
      // The radius and the height range scale; the range about its middle.
      const float mid = (zb + zt) / 2;
      const Sdf shape = CylinderSdf(w, radius * s, w.z + (zb - mid) * s + mid, w.z + (zt - mid) * s + mid);
      sphereCyl.Check(Oracle(shape, SphereSdf(p, r), lo, hi), CharAtariSphereTest(sc.shape, &p, r), "sc", i);
      if (s == 1.0f) {  // the ground square is not scaled: keep the cylinder inside it
        cylCyl.Check(Oracle(shape, CylinderSdf(p, r, p.z, p.z + h), lo, hi),
                     CharAtariCylinderTest(sc.shape, &p, r, h), "cc", i);
      }
    }
    {
      ShapeScene sc;
      const Vec4 blo{rng(-1.5f, -0.2f), rng(-1.5f, -0.2f), rng(-1.5f, -0.2f), 1};
      const Vec4 bhi{rng(0.2f, 1.5f), rng(0.2f, 1.5f), rng(0.2f, 1.5f), 1};
      const float yaw = rng(-3, 3);
      MakeBox(sc.node, blo, bhi);
      Place(sc.node, w.x, w.y, w.z, yaw);
      sc.Build();
      cylBox.Check(Oracle(BoxSdf(w, blo, bhi, yaw), CylinderSdf(p, r, p.z, p.z + h), lo, hi),
                   CharAtariCylinderTest(sc.shape, &p, r, h), "cb", i);
      // The sphere query's three-plane test never misses a true contact.
      const Truth t = Oracle(BoxSdf(w, blo, bhi, yaw), SphereSdf(p, r), lo, hi);
      if (t == Truth::kHit) {
        EXPECT_TRUE(CharAtariSphereTest(sc.shape, &p, r)) << "sb case " << i;
      }
    }
  }
  for (const Tally* t : {&sphereSphere, &sphereCyl, &cylSphere, &cylCyl, &cylBox}) {
    EXPECT_GT(t->hits, 5);
    EXPECT_GT(t->misses, 5);
  }
}

TEST(CharAtariQuery, CapsuleQueryAgreesWithSamplingOnSpheres) {
  Rng rng;
  Tally tally;
  for (int i = 0; i < 150; ++i) {
    ShapeScene sc;
    const float radius = rng(0.3f, 1.5f);
    const Vec4 w{rng(-2, 2), rng(-2, 2), rng(-2, 2), 1};
    MakeSphere(sc.node, radius);
    Place(sc.node, w.x, w.y, w.z);
    sc.Build();
    const Vec4 p{rng(-3, 3), rng(-3, 3), rng(-3, 3), 1};
    const Vec4 q = i % 10 == 0 ? p : Vec4{rng(-3, 3), rng(-3, 3), rng(-3, 3), 1};
    const float r = rng(0.2f, 1.0f);
    tally.Check(Oracle(SphereSdf(w, radius), CapsuleSdf(p, q, r), Vec4{-6, -6, -6, 0}, Vec4{6, 6, 6, 0}),
                CharAtariCapsuleTest(sc.shape, &p, &q, r), "capsule", i);
    if (i % 10 == 0) {
      EXPECT_EQ(CharAtariCapsuleTest(sc.shape, &p, &q, r), CharAtariSphereTest(sc.shape, &p, r))
          << "zero-length capsule is a sphere, case " << i;
    }
  }
  EXPECT_GT(tally.hits, 5);
  EXPECT_GT(tally.misses, 5);
}

TEST(CharAtariQuery, EdgeCases) {
  {
    SCOPED_TRACE("exact touch of spheres");
    ShapeScene sc;
    MakeSphere(sc.node, 1.0f);
    Place(sc.node, 0, 0, 0);
    sc.Build();
    const Vec4 p{3, 0, 0, 1};
    EXPECT_FALSE(CharAtariSphereTest(sc.shape, &p, 2.0f));
    EXPECT_TRUE(CharAtariSphereTest(sc.shape, &p, 2.01f));
  }
  {
    SCOPED_TRACE("capsules never hit boxes");
    ShapeScene sc;
    MakeBox(sc.node, Vec4{-1, -1, -1, 1}, Vec4{1, 1, 1, 1});
    Place(sc.node, 0, 0, 0);
    sc.Build();
    const Vec4 p{-2, 0, 0, 1}, q{2, 0, 0, 1};
    EXPECT_FALSE(CharAtariCapsuleTest(sc.shape, &p, &q, 1.0f));
    Vec4 out{7, 7, 7, 7};
    CharAtariCapsulePoint(sc.shape, &p, &q, 1.0f, &out);
    EXPECT_EQ(out.x, 7.0f);
    EXPECT_EQ(out.w, 7.0f);
  }
  {
    SCOPED_TRACE("box yaw kept, pitch dropped");
    ShapeScene sc;
    MakeBox(sc.node, Vec4{-3, -0.5f, -0.5f, 1}, Vec4{3, 0.5f, 0.5f, 1});  // long along local x
    Place(sc.node, 0, 0, 0, 1.5707963f);                                   // now long along y
    sc.Build();
    const Vec4 alongY{0, 2.5f, 0, 1}, alongX{2.5f, 0, 0, 1};
    EXPECT_TRUE(CharAtariSphereTest(sc.shape, &alongY, 0.3f));
    EXPECT_FALSE(CharAtariSphereTest(sc.shape, &alongX, 0.3f));
    // Pitch the node by 40 degrees about its own x axis: the query still sees the level box.
    float* m = sc.node->m_worldmatrix.m;
    const float c = std::cos(0.7f), sn = std::sin(0.7f);
    for (int i = 0; i < 3; ++i) {
      const float y = m[4 + i], z = m[8 + i];
      m[4 + i] = c * y + sn * z;
      m[8 + i] = -sn * y + c * z;
    }
    EXPECT_TRUE(CharAtariSphereTest(sc.shape, &alongY, 0.3f));
    EXPECT_FALSE(CharAtariSphereTest(sc.shape, &alongX, 0.3f));
  }
  {
    SCOPED_TRACE("explicit cylinder radius, else the diagonal");
    ShapeScene sc;
    MakeCylinder(sc.node, 0.5f, 0, 2);
    sc.node->m_bboxmin.x = sc.node->m_bboxmin.y = -2;  // a wide box that the radius overrides
    sc.node->m_bboxmax.x = sc.node->m_bboxmax.y = 2;
    Place(sc.node, 0, 0, 0);
    sc.Build();
    const Vec4 p{1.2f, 0, 1, 1};
    EXPECT_FALSE(CharAtariSphereTest(sc.shape, &p, 0.5f));
    sc.node->m_bboxmax.w = 1.0f;  // radius from the diagonal: 0.3536 x 5.657 = 2
    EXPECT_TRUE(CharAtariSphereTest(sc.shape, &p, 0.5f));
  }
  {
    SCOPED_TRACE("a node without a volume kind, a shape without a node");
    ShapeScene sc;
    MakeSphere(sc.node, 1.0f);
    Place(sc.node, 0, 0, 0);
    sc.Build();
    sc.node->m_flags &= ~kNodeVolumeKinds;
    const Vec4 p{0, 0, 0, 1};
    EXPECT_FALSE(CharAtariSphereTest(sc.shape, &p, 1.0f));
    CharAtariShape bare{};
    const std::string log = CaptureStdout([&] { EXPECT_FALSE(CharAtariCylinderTest(&bare, &p, 1, 1)); });
    EXPECT_NE(log.find("arien"), std::string::npos);
  }
}

TEST(CharAtariQuery, ContactPointsLieOnBothVolumes) {
  // Sphere query against a sphere shape: the point is on the query sphere toward the shape.
  ShapeScene sc;
  MakeSphere(sc.node, 1.0f);
  Place(sc.node, 3, 0, 0);
  sc.Build();
  const Vec4 p{0, 0, 0, 1};
  Vec4 out{};
  CharAtariHitPoint(sc.shape, &p, 2.5f, &out);
  EXPECT_NEAR(out.x, 2.5f, 1e-5f);
  EXPECT_NEAR(out.y, 0.0f, 1e-5f);
  // Capsule axis along x, sphere above its middle: the axis point moved toward it by r.
  const Vec4 a{0, 0, 0, 0}, b{6, 0, 0, 0}, c{3, 0, 3, 0};
  SegmentSphereContactPoint(&a, &b, &c, 0.5f, &out);
  EXPECT_NEAR(out.x, 3.0f, 1e-5f);
  EXPECT_NEAR(out.z, 0.5f, 1e-5f);
  // Sphere against a cylinder from 0 to 2 at the origin, coming from the side.
  const Vec4 base{0, 0, 0, 1}, side{2, 0, 1, 1};
  SphereCylinderContactPoint(&side, 1.5f, &base, 0.0f, 2.0f, &out);
  EXPECT_NEAR(out.z, 1.0f, 1e-5f);
  EXPECT_NEAR(out.x, 0.5f, 1e-5f);
}

TEST(CapsuleHitTest, Table) {
  struct Case {
    const char* what;
    Vec4 a0, a1;
    float ra;
    Vec4 b0, b1;
    float rb;
    bool hit;
  };
  const Case cases[] = {
      {"upright, B below with a gap", {0, 0, 0, 0}, {0, 0, 4, 0}, 1, {0.5f, 0, -5, 0}, {0.5f, 0, -2, 0}, 1, false},
      {"upright, B just below", {0, 0, 0, 0}, {0, 0, 4, 0}, 1, {0.5f, 0, -5, 0}, {0.5f, 0, -0.2f, 0}, 1, true},
      {"upright, overlapping", {0, 0, 0, 0}, {0, 0, 4, 0}, 1, {1.9f, 0, 1, 0}, {1.9f, 0, 6, 0}, 1, true},
      {"upright, side by side apart", {0, 0, 0, 0}, {0, 0, 4, 0}, 1, {2.0f, 0, 1, 0}, {2.0f, 0, 6, 0}, 1, false},
      {"upright, B above", {0, 0, 0, 0}, {0, 0, 4, 0}, 1, {0, 0.2f, 4.5f, 0}, {0, 0.2f, 8, 0}, 1, true},
      {"upright, B far above", {0, 0, 0, 0}, {0, 0, 4, 0}, 1, {0, 0, 6, 0}, {0, 0, 8, 0}, 1, false},
      {"skew, crossing", {-3, 0, 0, 0}, {3, 0, 1, 0}, 0.5f, {0, -3, 0.5f, 0}, {0, 3, 0.5f, 0}, 0.5f, true},
      {"skew, lines apart", {-3, 0, 0, 0}, {3, 0, 1, 0}, 0.5f, {0, -3, 2.5f, 0}, {0, 3, 2.5f, 0}, 0.5f, false},
      {"skew, lines near but segments apart", {-3, 0, 0, 0}, {3, 0, 0, 0}, 0.5f, {5, -3, 0.2f, 0},
       {5, 3, 0.2f, 0}, 0.5f, false},
      {"parallel level, overlapping", {0, 0, 0, 0}, {4, 0, 0, 0}, 0.5f, {2, 0.8f, 0, 0}, {6, 0.8f, 0, 0}, 0.5f,
       true},
      {"parallel level, apart", {0, 0, 0, 0}, {4, 0, 0, 0}, 0.5f, {2, 1.2f, 0, 0}, {6, 1.2f, 0, 0}, 0.5f, false},
      {"parallel level, end to end", {0, 0, 0, 0}, {4, 0, 0, 0}, 0.5f, {4.5f, 0, 0, 0}, {8, 0, 0, 0}, 0.5f,
       true},
      {"parallel level, in line apart", {0, 0, 0, 0}, {4, 0, 0, 0}, 0.5f, {5.5f, 0, 0, 0}, {8, 0, 0, 0}, 0.5f,
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Vec4 ca{NAN, NAN, NAN, NAN}, cb = ca;
    EXPECT_EQ(CapsuleHitTest(&k.a0, &k.a1, k.ra, &k.b0, &k.b1, k.rb, &ca, &cb), k.hit);
    if (k.hit) {
      EXPECT_FALSE(std::isnan(ca.x) || std::isnan(ca.z) || std::isnan(cb.x) || std::isnan(cb.z));
    }
  }
  // Side by side just under the sum of the radii: contact at the middle of the common height.
  const Vec4 a0{0, 0, 0, 0}, a1{0, 0, 4, 0}, b0{1.99f, 0, 2, 0}, b1{1.99f, 0, 8, 0};
  Vec4 ca{}, cb{};
  ASSERT_TRUE(CapsuleHitTest(&a0, &a1, 1, &b0, &b1, 1, &ca, &cb));
  EXPECT_FLOAT_EQ(ca.z, 3.0f);
  EXPECT_FLOAT_EQ(cb.z, 3.0f);
}

TEST(CharAtariQuery, SectorAgreesWithSampling) {
  Rng rng;
  Tally onCylinders, onSpheres;
  for (int i = 0; i < 150; ++i) {
    const Vec4 p{rng(-2, 2), rng(-2, 2), rng(-2, 1), 1};
    const float r = rng(1, 4), h = rng(1, 3), f = rng(0.3f, 6.283185f), yaw = rng(-3.1f, 3.1f);
    const Vec4 w{rng(-5, 5), rng(-5, 5), p.z + rng(0, h), 1};  // shape centre inside the height span
    const Vec4 lo{-10, -10, -6, 0}, hi{10, 10, 6, 0};
    const Sdf sector = SectorSdf(p, r, h, f, yaw);
    {
      ShapeScene sc;
      const float radius = rng(0.3f, 1.5f);
      MakeCylinder(sc.node, radius, -1, 1);
      Place(sc.node, w.x, w.y, w.z);
      sc.Build();
      onCylinders.Check(Oracle(sector, CylinderSdf(w, radius, w.z - 1, w.z + 1), lo, hi),
                        CharAtariSectorTest(sc.shape, &p, r, h, f, yaw), "cyl", i);
    }
    {
      ShapeScene sc;
      const float radius = rng(0.3f, 1.5f);
      MakeSphere(sc.node, radius);
      Place(sc.node, w.x, w.y, w.z);
      sc.Build();
      onSpheres.Check(Oracle(sector, SphereSdf(w, radius), lo, hi), CharAtariSectorTest(sc.shape, &p, r, h, f, yaw),
                      "sphere", i);
    }
  }
  for (const Tally* t : {&onCylinders, &onSpheres}) {
    EXPECT_GT(t->hits, 5);
    EXPECT_GT(t->misses, 5);
  }
}

TEST(CharAtariQuery, SectorEdgeCases) {
  ShapeScene sc;
  MakeSphere(sc.node, 0.5f);
  sc.Build();
  const Vec4 p{0, 0, 0, 1};
  // A full turn: every direction is inside.
  for (float a = -3.0f; a < 3.2f; a += 0.5f) {
    Place(sc.node, 2.0f * std::cos(a), 2.0f * std::sin(a), 0.5f);
    EXPECT_TRUE(CharAtariSectorTest(sc.shape, &p, 2.0f, 1.0f, 6.283186f, 0.0f)) << a;
  }
  // A shape at the centre is hit whatever the angle.
  Place(sc.node, 0, 0, 0.5f);
  EXPECT_TRUE(CharAtariSectorTest(sc.shape, &p, 2.0f, 1.0f, 0.01f, 1.0f));
  // Behind a narrow sector: missed; its contact point lies on the nearer edge.
  Place(sc.node, 0, 3, 0.5f);  // yaw 0 faces -y
  EXPECT_FALSE(CharAtariSectorTest(sc.shape, &p, 4.0f, 1.0f, 0.5f, 0.0f));
  EXPECT_TRUE(CharAtariSectorTest(sc.shape, &p, 4.0f, 1.0f, 0.5f, 3.141593f));
}
