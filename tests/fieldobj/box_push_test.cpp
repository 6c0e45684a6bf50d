// Pushable boxes: the 25-mark neighbour map and the support rules as tables, the lean that
// starts a push on its 31st frame, the corner, the grid snap and the follow-on push.
#include "fieldobj/box_push.h"

#include <gtest/gtest.h>

#include <string>

#include "support/gimmick_world.h"

namespace box_push_test {
namespace {

TEST(BoxPush, NeighbourMarks) {
  struct Case {
    Vec4 d;
    int32_t mark;
  } const cases[] = {
      {{-2.0f, -2.0f, 0.0f, 0.0f}, 0},  {{0.0f, -2.0f, 0.0f, 0.0f}, 2},   {{2.0f, -2.0f, 0.0f, 0.0f}, 4},
      {{-2.0f, 2.0f, 0.0f, 0.0f}, 11},  {{0.0f, 2.0f, 0.0f, 0.0f}, 13},   {{2.0f, 2.0f, 0.0f, 0.0f}, 15},
      {{-2.0f, -1.0f, 0.0f, 0.0f}, 5},  {{2.0f, -1.0f, 0.0f, 0.0f}, 6},   {{-2.0f, 0.0f, 0.0f, 0.0f}, 7},
      {{2.0f, 0.0f, 0.0f, 0.0f}, 8},    {{-2.0f, 1.0f, 0.0f, 0.0f}, 9},   {{2.0f, 1.0f, 0.0f, 0.0f}, 10},
      {{-1.0f, 0.0f, 0.0f, 0.0f}, 7},   {{1.0f, 0.0f, 0.0f, 0.0f}, 7},    // inner columns count as -x
      {{-1.5f, -2.4f, 0.0f, 0.0f}, 0},  // -1.5 rounds away from zero: ix 0
      {{1.5f, 2.4f, 0.0f, 0.0f}, 15},   // 2.4 rounds to 2
      {{2.5f, 0.0f, 0.0f, 0.0f}, -1},   {{0.0f, 0.0f, 0.5f, 0.0f}, -1},   // 0.5 up: neither level
      {{0.0f, 0.0f, 2.0f, 0.0f}, 20},   {{-0.5f, -0.5f, 2.0f, 0.0f}, 16}, {{0.5f, -0.5f, 2.0f, 0.0f}, 18},
      {{-0.5f, 0.0f, 2.0f, 0.0f}, 19},  {{0.5f, 0.0f, 2.0f, 0.0f}, 21},   {{-0.5f, 0.5f, 2.0f, 0.0f}, 22},
      {{0.5f, 0.5f, 2.0f, 0.0f}, 24},   {{0.0f, -0.5f, 2.0f, 0.0f}, 17},  {{0.0f, 0.5f, 2.0f, 0.0f}, 23},
      {{1.4f, 0.0f, 2.0f, 0.0f}, 21},   // 2.8 rounds to 3, kept within 0..2
      {{1.5f, 0.0f, 2.0f, 0.0f}, -1},   {{0.0f, 0.0f, 2.5f, 0.0f}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoxNeighbourMark(c.d), c.mark) << c.d.x << " " << c.d.y << " " << c.d.z;
}

uint32_t Marks(std::initializer_list<int32_t> ks) {
  uint32_t m = 0;
  for (int32_t k : ks) m |= 1u << k;
  return m;
}

TEST(BoxPush, SupportRules) {
  struct Case {
    uint32_t marks;
    bool refused;
    const char* what;
  } const cases[] = {
      {Marks({}), false, "alone"},
      {Marks({0, 2, 7}), true, "rule 1"},       {Marks({0, 2}), false, "rule 1 needs all three"},
      {Marks({2, 4, 8}), true, "rule 2"},       {Marks({7, 11, 13}), true, "rule 3"},
      {Marks({8, 13, 15}), true, "rule 4"},
      {Marks({20}), true, "a box on top"},      {Marks({20, 7, 8}), true, "a box on top, whatever stands beside"},
      {Marks({17}), true, "17 alone"},          {Marks({17, 2}), false, "17 held by 2"},
      {Marks({19}), true, "19 alone"},          {Marks({19, 5}), false, "19 held by 5"},
      {Marks({19, 7}), false, "19 held by 7"},  {Marks({19, 9}), false, "19 held by 9"},
      {Marks({19, 6}), true, "19 not held from the +x side"},
      {Marks({21}), true, "21 alone"},          {Marks({21, 10}), false, "21 held by 10"},
      {Marks({23}), true, "23 alone"},          {Marks({23, 12}), false, "23 held by 12"},
      {Marks({16}), true, "16 alone"},          {Marks({16, 0}), false, "16 held by 0"},
      {Marks({16, 5}), false, "16 held by 5"},  {Marks({16, 9}), true, "16 not held by 9"},
      {Marks({18}), true, "18 alone"},          {Marks({18, 6}), false, "18 held by 6"},
      {Marks({18, 10}), true, "18 not held by 10"},
      {Marks({22}), true, "22 alone"},          {Marks({22, 11}), false, "22 held by 11"},
      {Marks({22, 9}), false, "22 held by 9"},  {Marks({22, 5}), true, "22 not held by 5"},
      {Marks({22, 8}), true, "22 not held from the +x side"},
      {Marks({24}), true, "24 alone"},          {Marks({24, 15}), false, "24 held by 15"},
      {Marks({24, 10}), false, "24 held by 10"}, {Marks({24, 6}), true, "24 not held by 6"},
  };
  for (const Case& c : cases) EXPECT_EQ(BoxPushRefused(c.marks), c.refused) << c.what;
}

TEST(BoxPush, DirectionFromThePusher) {
  const Vec4 box{10.0f, 10.0f, 0.0f, 0.0f};
  struct Case {
    Vec4 p;
    int32_t direction;
  } const cases[] = {
      {{10.5f, 8.5f, 0.0f, 0.0f}, kBoxToPlusY}, {{9.5f, 11.5f, 0.0f, 0.0f}, kBoxToMinusY},
      {{8.5f, 10.9f, 0.0f, 0.0f}, kBoxToPlusX}, {{11.5f, 9.1f, 0.0f, 0.0f}, kBoxToMinusX},
      {{11.5f, 11.5f, 0.0f, 0.0f}, -1},         {{11.0f, 9.0f, 0.0f, 0.0f}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(BoxPushDirection(c.p, box), c.direction) << c.p.x << " " << c.p.y;
}

// A box whose contact test reports the leader while it leans and whose path tests say what
// the test wants.
struct TestBox : CBoxP {
  CCharMgr* touching = nullptr;
  bool blocked = false;
  int32_t pathTests = 0;
  CCharMgr* TouchingChr() override { return touching; }
  bool PathBlocked(CCharMgr*, int32_t) override {
    ++pathTests;
    return blocked;
  }
};

struct Rig {
  gimmickworld::World g;
  TestBox box;
  Rig() {
    box.SetPos(10.3f, 10.0f, 0.0f);
    g.leader->SetPos(10.2f, 8.6f, 0.0f);  // on the -y side: pushes toward +y
    g.leader->m_moveSpeed = 1.0f;
  }
  void Lean(bool on) { box.touching = on ? g.leader : nullptr; }
  int32_t LeanFrames(int32_t n) {
    Lean(true);
    for (int32_t i = 0; i < n; ++i) box.Behave();
    return box.m_pushState;
  }
};

TEST(BoxPush, ThirtyLeanFramesDoNothingTheThirtyFirstPushes) {
  Rig r;
  EXPECT_EQ(r.LeanFrames(30), 0);
  EXPECT_EQ(r.box.pathTests, 0);
  EXPECT_EQ(r.LeanFrames(1), 1);
  EXPECT_EQ(r.box.m_direction, kBoxToPlusY);
}

TEST(BoxPush, LettingGoResetsTheLean) {
  Rig r;
  r.LeanFrames(30);
  r.Lean(false);
  r.box.Behave();
  EXPECT_EQ(r.box.m_leanCount, 0);
  EXPECT_EQ(r.LeanFrames(30), 0);
  EXPECT_EQ(r.LeanFrames(1), 1);
}

TEST(BoxPush, NoPushWithoutWalkingFromACornerOrWhenBlocked) {
  {
    Rig r;
    r.g.leader->m_moveSpeed = 0.0f;
    EXPECT_EQ(r.LeanFrames(40), 0) << "standing still";
  }
  {
    Rig r;
    r.g.leader->SetPos(11.5f, 8.5f, 0.0f);
    EXPECT_EQ(r.LeanFrames(40), 0) << "a corner";
    EXPECT_EQ(r.box.pathTests, 0);
  }
  {
    Rig r;
    r.g.leader->SetPos(10.2f, 8.6f, 1.0f);
    EXPECT_EQ(r.LeanFrames(40), 0) << "a level apart";
  }
  {
    Rig r;
    r.box.blocked = true;
    EXPECT_EQ(r.LeanFrames(40), 0) << "something in the way";
    EXPECT_GT(r.box.pathTests, 0);
  }
}

TEST(BoxPush, PushMovesOneUnitOntoTheGridAndCarriesThePusher) {
  Rig r;
  r.LeanFrames(31);
  r.Lean(false);
  for (int32_t i = 0; i < kBoxPushFrames; ++i) {
    ASSERT_EQ(r.box.m_pushState, 1) << i;
    r.box.Behave();
  }
  EXPECT_EQ(r.box.m_pushState, 0);
  EXPECT_EQ(r.box.m_pos.x, 10.0f) << "snapped to the grid";
  EXPECT_EQ(r.box.m_pos.y, 11.0f);
  EXPECT_NEAR(r.g.leader->m_pos.y, 9.6f, 1e-4f) << "the pusher moved with the box";
  EXPECT_NEAR(r.g.leader->m_pos.x, 10.2f, 1e-5f);
  // Leaning again at once pushes without the wait.
  r.LeanFrames(1);
  EXPECT_EQ(r.box.m_pushState, 1);
}

TEST(BoxPush, FollowOnWindowCloses) {
  Rig r;
  r.LeanFrames(31);
  r.Lean(false);
  for (int32_t i = 0; i < kBoxPushFrames + 2; ++i) r.box.Behave();
  EXPECT_EQ(r.LeanFrames(1), 0) << "two frames after the push the lean wait is back";
}

}  // namespace
}  // namespace box_push_test
