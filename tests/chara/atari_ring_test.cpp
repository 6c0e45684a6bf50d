#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "chara/atari_query.h"
#include "chara/char_atari.h"
#include "support/chara_fixture.h"

using namespace chara_fixture;

namespace {

struct Ring {
  Vec4 p, n;
  float r, t;
  // Distance of a point to the torus surface (negative inside).
  float Sdf(float x, float y, float z) const {
    const float dx = x - p.x, dy = y - p.y, dz = z - p.z;
    const float dn = dx * n.x + dy * n.y + dz * n.z;
    const float qx = dx - dn * n.x, qy = dy - dn * n.y, qz = dz - dn * n.z;
    const float ql = std::sqrt(qx * qx + qy * qy + qz * qz);
    const float k = ql > 0 ? r / ql : 0.0f;
    return std::hypot(dx - qx * k, dy - qy * k, dz - qz * k) - t;
  }
};

Vec4 UnitAxis(float x, float y, float z) {
  const float l = std::sqrt(x * x + y * y + z * z);
  return Vec4{x / l, y / l, z / l, 0};
}

}  // namespace

TEST(CharAtariRing, SpheresAgreeWithTheTorusDistance) {
  std::mt19937 gen(5150u);
  auto rnd = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(gen() >> 8) / 16777216.0f; };
  for (int i = 0; i < 200; ++i) {
    PoolScope scope;
    Chara ch;
    CNode* node = ch.Add("s");
    const float h = rnd(0.3f, 1.5f);
    MakeSphere(node, h);
    const Vec4 w{rnd(-5, 5), rnd(-5, 5), rnd(-3, 3), 1};
    Place(node, w.x, w.y, w.z);
    CharAtariRebuild(&ch.c, 0x201);
    const Ring ring{Vec4{0, 0, 0, 1}, UnitAxis(rnd(-1, 1), rnd(-1, 1), rnd(0.1f, 1)), rnd(1, 4), rnd(0.2f, 1)};
    const float gap = ring.Sdf(w.x, w.y, w.z) - h;  // exact: sphere against torus
    if (std::fabs(gap) < 1e-3f) continue;
    EXPECT_EQ(CharAtariRingTest(ch.c.m_ownShapes[0], &ring.p, ring.r, &ring.n, ring.t), gap < 0) << "case " << i;
  }
}

TEST(CharAtariRing, LevelRingBandAndThinCylinders) {
  const Vec4 p{0, 0, 0, 1}, up{0, 0, 1, 0};
  const Vec4Box qb{Vec4{-20, -20, -20, 0}, Vec4{20, 20, 20, 0}};
  struct Case {
    const char* what;
    float x, z0, length, m;
    Vec4 n;
    bool hit;
  };
  const Vec4 tilted = UnitAxis(1, 0, 1);
  const Case cases[] = {
      // Ring radius 5, tube 1: a cylinder of radius 1 crossing the plane hits inside 3 < x < 7.
      {"level, on the core", 5, -1, 2, 1, up, true},
      {"level, inside the band", 3.2f, -1, 2, 1, up, true},
      {"level, at the inner edge", 3.0f, -1, 2, 1, up, false},
      {"level, outside", 7.5f, -1, 2, 1, up, false},
      {"level, below the tube", 5, -4, 2.5f, 1, up, false},
      // Tilted by 45 degrees about y: the core passes x = 5 cos 45 = 3.54 at z = -3.54.
      {"tilted, thin cylinder on the core", 3.54f, -5, 3, 0.5f, tilted, true},
      {"tilted, thin cylinder above the core", 3.54f, 0, 3, 0.5f, tilted, false},
      {"tilted, thick cylinder on the core", 3.54f, -6, 5, 3.5f, tilted, true},
      {"tilted, thick cylinder far off", 14, -6, 5, 3.5f, tilted, false},
      {"tilted, band misses the core", 0, -9, 3, 0.5f, tilted, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Vec4 b{k.x, 0, k.z0, 0};
    const Vec4Box cb{Vec4{k.x - k.m, -k.m, k.z0, 0}, Vec4{k.x + k.m, k.m, k.z0 + k.length, 0}};
    EXPECT_EQ(CharAtariRingCylinderTest(&p, &qb, &cb, &b, 5.0f, k.m, k.length, &k.n, 1.0f), k.hit);
  }
}

// A contact point lies on both: inside (or on) the cylinder and in (or near) the ring's tube;
// without a contact the answer is the cylinder's bottom centre relative to the ring's centre.
TEST(CharAtariRing, CylinderContactPointsLieOnBothShapes) {
  const Vec4 p{0, 0, 0, 1};
  const Vec4Box qb{Vec4{-20, -20, -20, 0}, Vec4{20, 20, 20, 0}};
  struct Case {
    const char* what;
    float x, z0, length, m;
    Vec4 n;
    bool hit;
  };
  const Vec4 up{0, 0, 1, 0};
  const Vec4 tilted = UnitAxis(1, 0, 1);
  const Case cases[] = {
      {"level, on the core", 5, -1, 2, 1, up, true},
      {"level, inside the band", 3.2f, -1, 2, 1, up, true},
      {"tilted, thin cylinder on the core", 3.54f, -5, 3, 0.5f, tilted, true},
      {"tilted, thick cylinder on the core", 3.54f, -6, 5, 3.5f, tilted, true},
      {"tilted, thick cylinder beside the core", 6.5f, -6, 5, 3.5f, tilted, true},
      {"level, outside", 7.5f, -1, 2, 1, up, false},
      {"tilted, thick cylinder far off", 14, -6, 5, 3.5f, tilted, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Vec4 b{k.x, 0, k.z0, 0};
    const Vec4Box cb{Vec4{k.x - k.m, -k.m, k.z0, 0}, Vec4{k.x + k.m, k.m, k.z0 + k.length, 0}};
    Vec4 x{99, 99, 99, 0};
    ASSERT_EQ(RingCylinderContactPoint(&p, &qb, &cb, &b, 5.0f, k.m, k.length, &k.n, 1.0f, &x), k.hit);
    ASSERT_EQ(CharAtariRingCylinderTest(&p, &qb, &cb, &b, 5.0f, k.m, k.length, &k.n, 1.0f), k.hit);
    if (!k.hit) {
      EXPECT_FLOAT_EQ(x.x, k.x);
      EXPECT_FLOAT_EQ(x.z, k.z0);
      continue;
    }
    const Ring ring{p, k.n, 5.0f, 1.0f};
    EXPECT_LE(std::hypot(x.x - k.x, x.y), k.m + 1e-3f);
    EXPECT_GE(x.z, k.z0 - 1e-3f);
    EXPECT_LE(x.z, k.z0 + k.length + 1e-3f);
    // An arc's contact is that of its covering capsule, which bulges past the tube by at most
    // (r - sqrt(r^2 - 4^2)) / 2 = 1 for a chord of 8 on this ring.
    EXPECT_LE(ring.Sdf(x.x, x.y, x.z), 1.0f);
  }
}

// A sector's contact on a cylinder: the cylinder's own ground point while it is within the radius,
// else the point at the radius toward it; outside the opening angle, the nearest edge point.
TEST(CharAtariSector, CylinderContactPoints) {
  const Vec4 p{0, 0, 0, 1};
  constexpr float kFull = 6.2831853f;
  struct Case {
    const char* what;
    float wx, angle;
    float x, y;
  } const cases[] = {
      {"inside the radius", 3, kFull, 3, 0},
      {"past the radius", 8, kFull, 5, 0},
      // Facing -y with a quarter-turn opening: +x lies outside; its nearest edge runs at 45
      // degrees, where the cylinder's offset projects to 3 cos 45.
      {"outside the angle", 3, 1.5707963f, 1.5f, -1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec4 w{c.wx, 0, 0, 0};
    Vec4 out{};
    SectorCylinderContactPoint(&p, 5.0f, 2.0f, &w, 0.0f, 2.0f, c.angle, 0.0f, &out);
    EXPECT_NEAR(out.x, c.x, 1e-4f);
    EXPECT_NEAR(out.y, c.y, 1e-4f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);  // the sector's span covers the cylinder's
    EXPECT_FLOAT_EQ(out.w, p.w);
  }
}
