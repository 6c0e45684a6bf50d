#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "chara/atari_pair.h"
#include "chara/char_atari.h"
#include "support/chara_fixture.h"

using namespace chara_fixture;

namespace atari_pair_test {
namespace {

// Unit volumes around their node: box [-1, 1]^3, sphere of radius 1, cylinder of radius 1
// from z -1 to 1.
void MakeKind(CNode* n, int32_t kind) {
  if (kind == kAtariBox) MakeBox(n, Vec4{-1, -1, -1, 1}, Vec4{1, 1, 1, 1});
  if (kind == kAtariSphere) MakeSphere(n, 1.0f);
  if (kind == kAtariCylinder) MakeCylinder(n, 1.0f, -1.0f, 1.0f);
}

constexpr float kNoPush = 12345.0f;

}  // namespace

TEST(AtariPairTests, GeometryTableInBothModes) {
  AtariPairTest table[9];
  AtariFillPairTests(table);
  struct Case {
    int32_t a, b;
    Vec4 posB;
    int32_t test, resolve;
    float pushX, pushY;  // push of A in resolve mode (kNoPush: not checked)
  };
  const int32_t X = kAtariBox, S = kAtariSphere, C = kAtariCylinder;
  const Case cases[] = {
      {X, X, {2, 0, 0, 0}, 0, 0, kNoPush, 0},        // faces only meet
      {X, X, {1.5f, 0, 0, 0}, 1, 1, -0.5f, 0},
      {X, X, {0.0005f, 0, 0, 0}, 1, 1, -0.0005f * 999999.0f, 0},  // centres within 0.001
      {X, X, {0, 0, 0, 0}, 1, 1, 0, 0},
      {S, S, {2, 0, 0, 0}, 0, 0, kNoPush, 0},        // exact touch
      {S, S, {1.5f, 0, 0, 0}, 1, 1, -0.5f, 0},
      {S, S, {0, 0, 0, 0}, 1, 1, 0, 0},              // coincident: zero push
      {S, S, {0, 0, 2.5f, 0}, 0, 0, kNoPush, 0},
      {C, C, {2, 0, 0, 0}, 0, 0, kNoPush, 0},
      {C, C, {0, 1.5f, 0, 0}, 1, 1, 0, -0.5f},
      {C, C, {0, 0, 0, 0}, 1, 0, kNoPush, 0},        // coincident axes: nothing to push along
      {C, C, {1, 0, 2, 0}, 0, 0, kNoPush, 0},        // height ranges only meet
      {S, C, {1.5f, 0, 0, 0}, 1, 1, -0.5f, 0},
      {C, S, {1.5f, 0, 0, 0}, 1, 1, -0.5f, 0},
      {X, S, {1.5f, 0, 0, 0}, 1, 1, -0.5f, 0},
      {S, X, {1.5f, 0, 0, 0}, 1, 1, -0.5f, 0},
      {X, S, {2, 0, 0, 0}, 0, 0, kNoPush, 0},
      {X, C, {0, -1.5f, 0, 0}, 1, 1, 0, 0.5f},
      {C, X, {0, -1.5f, 0, 0}, 1, 1, 0, 0.5f},
      {C, X, {0, 0, 2, 0}, 0, 0, kNoPush, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kinds " << k.a << "," << k.b << " at " << k.posB.x << "," << k.posB.y
                                    << "," << k.posB.z);
    CNode na, nb;
    MakeKind(&na, k.a);
    MakeKind(&nb, k.b);
    const Vec4 pa{0, 0, 0, 0};
    AtariPairTest f = table[k.a * 3 + k.b];
    Vec4 pushA{kNoPush, kNoPush, kNoPush, 0}, pushB = pushA;
    EXPECT_EQ(f(1, &na, &pa, &nb, &k.posB, &pushA, &pushB, 1.0f, 1.0f), k.test);
    EXPECT_EQ(pushA.x, kNoPush) << "test mode writes no push";
    EXPECT_EQ(f(0, &na, &pa, &nb, &k.posB, &pushA, &pushB, 1.0f, 1.0f), k.resolve);
    if (k.resolve && k.pushX != kNoPush) {
      EXPECT_NEAR(pushA.x, k.pushX, 1e-3f * std::fmax(1.0f, std::fabs(k.pushX)));
      EXPECT_NEAR(pushA.y, k.pushY, 1e-3f);
      EXPECT_EQ(pushA.z, 0.0f);
      EXPECT_EQ(pushB.x, -pushA.x);
      EXPECT_EQ(pushB.y, -pushA.y);
    }
    if (!k.resolve) {
      EXPECT_EQ(pushA.x, kNoPush) << "no contact writes no push";
    }
  }
}

TEST(AtariPairTests, BoxCornerBand) {
  // Box [0, 2]^2, ball of radius 1 off its lower-left corner.
  CNode box, ball;
  MakeBox(&box, Vec4{0, 0, -1, 1}, Vec4{2, 2, 1, 1});
  MakeSphere(&ball, 1.0f);
  const Vec4 pa{0, 0, 0, 0};
  struct Case {
    float x, y;
    int32_t hit;
  };
  const Case cases[] = {
      {-0.75f, -0.75f, 0},  // outside the band, 1.06 from the corner
      {-0.6f, -0.6f, 1},    // outside the band, 0.85 from the corner
      {-0.5f, -0.9f, 1},    // inside the band in x: the cube overlap decides
      {-1.2f, 0.5f, 0},     // beyond the side
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
    const Vec4 pb{k.x, k.y, 0, 0};
    EXPECT_EQ(AtariTestBoxSphere(1, &box, &pa, &ball, &pb, nullptr, nullptr, 1, 1), k.hit);
    EXPECT_EQ(AtariTestSphereBox(1, &ball, &pb, &box, &pa, nullptr, nullptr, 1, 1), k.hit);
  }
}

TEST(AtariPairTests, BoxSphereOrderGivesOppositePushes) {
  CNode box, ball;
  MakeBox(&box, Vec4{-1, -2, -1, 1}, Vec4{1, 2, 1, 1});
  MakeSphere(&ball, 1.0f);
  const Vec4 pa{0, 0, 0, 0};
  const Vec4 spots[] = {{1.5f, 0.3f, 0, 0}, {-0.2f, 2.6f, 0.5f, 0}, {1.4f, 2.4f, 0, 0}, {0.1f, 0.1f, 0, 0},
                        {-1.6f, -2.1f, 0, 0}};
  for (const Vec4& pb : spots) {
    SCOPED_TRACE(testing::Message() << pb.x << "," << pb.y);
    Vec4 a1{}, b1{}, a2{}, b2{};
    const int32_t first = AtariTestBoxSphere(0, &box, &pa, &ball, &pb, &a1, &b1, 1, 1);
    const int32_t second = AtariTestSphereBox(0, &ball, &pb, &box, &pa, &a2, &b2, 1, 1);
    ASSERT_EQ(first, second);
    if (!first) continue;
    EXPECT_EQ(a1.x, b2.x);
    EXPECT_EQ(a1.y, b2.y);
    EXPECT_EQ(b1.x, a2.x);
    EXPECT_EQ(b1.y, a2.y);
  }
}

namespace {

// Character A with a sphere at the origin; B with a sphere 1.5 away on x.
struct ContactScene {
  PoolScope scope;
  Chara a, b;
  CNode* na;
  CNode* nb;
  ContactScene() {
    na = a.Add("a");
    nb = b.Add("b");
    MakeSphere(na, 1.0f);
    MakeSphere(nb, 1.0f);
    Place(na, 0, 0, 0);
    Place(nb, 1.5f, 0, 0);
  }
  void Build() {
    CharAtariRebuild(&a.c, 0x11);
    CharAtariRebuild(&b.c, 0x11);
  }
  int32_t Test(uint32_t mask = 0x30, uint32_t category = 15) {
    const Vec4 pos{0, 0, 0, 0};
    int32_t resume = 0;
    return CharAtariShapeTest(a.c.m_ownShapes[0], mask, 1, &pos, nullptr, nullptr, nullptr, &resume, category, 0);
  }
};

}  // namespace

TEST(CharAtariShapeTest, Filters) {
  struct Case {
    const char* what;
    std::function<void(ContactScene&)> setUp;
    uint32_t mask;
    int32_t hit;
  };
  CCharMgr mainChar;
  const Case cases[] = {
      {"plain contact", [](ContactScene&) {}, 0x30, 1},
      {"mask misses the flags", [](ContactScene&) {}, 0x2000, 0},
      {"part never touches its main character", [](ContactScene& s) { s.b.c.m_owner = &s.a.c; }, 0x30, 0},
      {"main character never touches its part", [](ContactScene& s) { s.a.c.m_owner = &s.b.c; }, 0x30, 0},
      {"sibling parts", [&](ContactScene& s) { s.a.c.m_owner = s.b.c.m_owner = &mainChar; }, 0x30, 0},
      {"not yet up", [](ContactScene& s) { s.b.c.m_unseenTime = 0.0f; }, 0x30, 0},
      {"node not in contact", [](ContactScene& s) { s.nb->m_flags2 = 0; }, 0x30, 0},
      {"intangible", [](ContactScene& s) { s.a.c.m_flags = kCharFlagIntangible; }, 0x30, 0},
      {"no-contact shape", [](ContactScene& s) { s.b.c.m_ownShapes[0]->flags |= kAtariNoContact; }, 0x30, 0},
      {"exclusive A needs 0x2000", [](ContactScene& s) { s.a.c.m_flags2 = kCharFlag2ExclusiveContact; }, 0x30, 0},
      {"exclusive A with 0x2000",
       [](ContactScene& s) {
         s.a.c.m_flags2 = kCharFlag2ExclusiveContact;
         CharAtariSetFlags(&s.b.c, kAtariSolid);
       },
       0x30, 1},
      {"exclusive B needs solid T", [](ContactScene& s) { s.b.c.m_flags2 = kCharFlag2ExclusiveContact; }, 0x30, 0},
      {"exclusive B, S exclusive",
       [](ContactScene& s) {
         s.b.c.m_flags2 = kCharFlag2ExclusiveContact;
         s.a.c.m_ownShapes[0]->flags |= kAtariExclusive;
       },
       0x30, 1},
      {"category", [](ContactScene& s) { s.nb->m_markid = 0x10; }, 0x30, 0},
      {"mask byte", [](ContactScene& s) { s.na->m_markmask = 0; }, 0x30, 0},
      {"out of play", [](ContactScene& s) { s.b.c.m_flags = kCharFlagParked; }, 0x30, 0},
      {"cell codes differ",
       [](ContactScene& s) {
         s.a.c.m_cellCodes[1] = {0x12, 0};
         s.b.c.m_cellCodes[1] = {0x11, 0};
       },
       0x30, 0},
      {"cell codes differ below the level",
       [](ContactScene& s) {
         s.a.c.m_cellCodes[1] = {0x12, 0};
         s.b.c.m_cellCodes[1] = {0x11, 1};
       },
       0x30, 1},
      {"cell code without level",
       [](ContactScene& s) {
         s.a.c.m_cellCodes[2] = {0x12, 3};
         s.b.c.m_cellCodes[2] = {0x99, -1};
       },
       0x30, 1},
      {"huge level", [](ContactScene& s) {
         s.a.c.m_cellCodes[0] = {1, 40};
         s.b.c.m_cellCodes[0] = {2, 0};
       },
       0x30, 1},
      {"pinned rule: pushable, not pinned", [](ContactScene&) {}, 0x70, 0},
      {"pinned rule: pinned", [](ContactScene& s) { s.b.c.m_flags = kCharFlagPinned; }, 0x70, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContactScene s;
    s.Build();
    k.setUp(s);
    EXPECT_EQ(s.Test(k.mask), k.hit);
  }
  // The category mask of the caller.
  ContactScene s;
  s.Build();
  s.nb->m_markid = 4;
  EXPECT_EQ(s.Test(0x30, 4), 1);
  EXPECT_EQ(s.Test(0x30, 8), 0);
}

TEST(CharAtariShapeTest, ResumeIndexVisitsEachTouchOnce) {
  PoolScope scope;
  Chara a;
  CNode* na = a.Add("a");
  MakeSphere(na, 1.0f);
  Place(na, 0, 0, 0);
  CharAtariRebuild(&a.c, 0x11);
  // Six other characters, every second one touching.
  std::vector<std::unique_ptr<Chara>> others;
  std::vector<CharAtariShape*> touching;
  for (int i = 0; i < 6; ++i) {
    others.push_back(std::make_unique<Chara>());
    CNode* n = others.back()->Add("o");
    MakeSphere(n, 1.0f);
    Place(n, i % 2 ? 1.5f : 5.0f, static_cast<float>(i) * 0.01f, 0);
    CharAtariRebuild(&others.back()->c, 0x11);
    if (i % 2) touching.push_back(others.back()->c.m_ownShapes[0]);
  }
  const Vec4 pos{0, 0, 0, 0};
  std::vector<CharAtariShape*> seen;
  int32_t resume = 0;
  Vec4 pushA{}, pushB{};
  CharAtariShape* hit = nullptr;
  for (int guard = 0; guard < 10; ++guard) {
    if (!CharAtariShapeTest(a.c.m_ownShapes[0], 0x30, 0, &pos, &pushA, &pushB, &hit, &resume, 15, 0)) break;
    seen.push_back(hit);
    EXPECT_LT(pushA.x, 0.0f);
  }
  EXPECT_EQ(seen, touching);
  resume = 0;
  EXPECT_EQ(CharAtariShapeTest(a.c.m_ownShapes[0], 0x30, 1, &pos, nullptr, nullptr, &hit, &resume, 15, 0), 1);
  EXPECT_EQ(resume, 0) << "test mode leaves the index";
  EXPECT_EQ(hit, touching[0]);
}

TEST(CharAtariShapeTest, AddMotionMovesTheOtherShape) {
  ContactScene s;
  s.Build();
  s.b.c.m_frameMove = Vec4{2.0f, 0, 0, 0};
  const Vec4 pos{0, 0, 0, 0};
  int32_t resume = 0;
  EXPECT_EQ(CharAtariShapeTest(s.a.c.m_ownShapes[0], 0x30, 1, &pos, nullptr, nullptr, nullptr, &resume, 15, 1), 0);
  EXPECT_EQ(CharAtariShapeTest(s.a.c.m_ownShapes[0], 0x30, 1, &pos, nullptr, nullptr, nullptr, &resume, 15, 0), 1);
}
}  // namespace atari_pair_test
