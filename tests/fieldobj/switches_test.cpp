// Levers flip on each emptying of their HP and refill; floor switches: the standing edges, the
// two modes and the pressed state that waits for its pose.
#include "fieldobj/switches.h"

#include <gtest/gtest.h>

#include <cstring>

#include "chara/char_atari.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/event_layer.h"
#include "game/context_services.h"
#include "model/node.h"
#include "support/gimmick_world.h"

namespace switches_test {
namespace {

void ClearRing(gimmickworld::World& g) {
  ObjectEventRing& ring = g.context()->objects->ring;
  ring.count = 0;
  ring.read = ring.write;
}

TEST(Lever, FlipsOnEachEmptyingAndALockedLeverOnlyRefills) {
  gimmickworld::World g;
  CLever lever;
  lever.m_baseMaxHp = 5.0f;
  std::strcpy(lever.m_placeText2, "ev:lever");
  int32_t runs = 0;
  for (int32_t hit = 0; hit < 2; ++hit) {
    lever.m_baseHp = 0.0f;
    ClearRing(g);
    EXPECT_EQ(lever.Die(), 0);
    runs += g.Posted("ev:lever", &lever) ? 1 : 0;
    EXPECT_FLOAT_EQ(lever.m_baseHp, 5.0f) << hit;
    EXPECT_EQ(lever.m_words.state, hit == 0 ? 1 : 0) << hit;
  }
  EXPECT_EQ(runs, 2) << "two emptyings: off again, the script run twice";
  lever.m_words.noChange = 1;
  lever.m_baseHp = 0.0f;
  ClearRing(g);
  lever.Die();
  EXPECT_FLOAT_EQ(lever.m_baseHp, 5.0f);
  EXPECT_EQ(lever.m_words.state, 0);
  EXPECT_FALSE(g.Posted("ev:lever", &lever));
  // A later death step (timer running) does nothing.
  lever.m_words.noChange = 0;
  lever.m_dyingTime = 2.0f;
  lever.m_baseHp = 0.0f;
  lever.Die();
  EXPECT_EQ(lever.m_words.state, 0);
  EXPECT_EQ(lever.Reset(), 1);
  EXPECT_EQ(lever.m_words.noChange, 0);
}

TEST(FloorSwitch, StandingEdges) {
  const Vec4 at{10.0f, 20.0f, 0.0f, 0.0f};
  struct Case {
    float x, y, z;
    bool on;
  } const cases[] = {
      {10.0f, 20.0f, 1.0f, true},  {11.0f, 22.0f, 1.0f, true},   {9.0f, 18.0f, 1.0f, true},
      {11.01f, 20.0f, 1.0f, false}, {10.0f, 17.99f, 1.0f, false}, {10.0f, 20.0f, 1.49f, true},
      {10.0f, 20.0f, 1.5f, false}, {10.0f, 20.0f, 0.5f, false},   {10.0f, 20.0f, 0.51f, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StandsOnSwitch(Vec4{c.x, c.y, c.z, 0.0f}, at, 1.0f, 2.0f, 1.0f), c.on) << c.x << " " << c.y << " " << c.z;
}

class FloorSwitchTest : public testing::Test {
 protected:
  void SetUp() override {
    node.m_bboxmin = Vec4{-1.0f, -1.0f, 0.0f, 0.0f};
    node.m_bboxmax = Vec4{1.0f, 1.0f, 0.5f, 0.0f};
    std::memset(&node.m_worldmatrix, 0, sizeof node.m_worldmatrix);
    shape.node = &node;
    shapes[0] = &shape;
    sw.m_ownShapes = shapes;
    sw.m_ownShapeCount = 1;
    std::strcpy(sw.m_placeText2, "ev:floor");
  }
  void TearDown() override {
    sw.m_ownShapes = nullptr;
    sw.m_ownShapeCount = 0;
  }
  gimmickworld::World g;
  CNode node;
  CharAtariShape shape{};
  CharAtariShape* shapes[1] = {};
  CObjFSwitch sw;
};

TEST_F(FloorSwitchTest, ModeZeroIsPressedByTheLeaderAndWaitsForThePose) {
  g.leader->SetPos(5.0f, 0.0f, 0.5f);
  EXPECT_EQ(sw.Behave(), 0);
  EXPECT_EQ(sw.m_switchState, kFSwitchWaiting);
  g.leader->SetPos(0.5f, -1.0f, 0.6f);
  EXPECT_EQ(sw.Behave(), 1);
  EXPECT_EQ(sw.m_switchState, kFSwitchPressed);
  // The press motion never reaches its pose here: it stays pressed and runs nothing.
  for (int32_t i = 0; i < 5; ++i) {
    ClearRing(g);
    EXPECT_EQ(sw.Behave(), 0);
    EXPECT_FALSE(g.Posted("ev:floor", &sw));
  }
  EXPECT_EQ(sw.m_switchState, kFSwitchPressed);
  EXPECT_EQ(sw.Reset(), 1);
  EXPECT_EQ(sw.m_switchState, kFSwitchNew);
}

TEST_F(FloorSwitchTest, ModeOneNeedsThreeMembersAndOtherModesNever) {
  sw.m_charGroup = 1;
  g.leader->SetPos(0.0f, 0.0f, 0.5f);
  CCharMgr* second = g.w.Add(1, 2, 1, Vec4{0.2f, 0.0f, 0.5f, 0.0f});
  CCharMgr* third = g.w.Add(2, 2, 2, Vec4{9.0f, 0.0f, 0.5f, 0.0f});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(sw.Behave(), 0);
  EXPECT_EQ(sw.Behave(), 0) << "two on it";
  third->SetPos(-0.3f, 0.3f, 0.5f);
  EXPECT_EQ(sw.Behave(), 1) << "the third presses it";
  CObjFSwitch other;
  other.m_ownShapes = shapes;
  other.m_ownShapeCount = 1;
  other.m_charGroup = 2;
  EXPECT_EQ(other.Behave(), 0);
  EXPECT_EQ(other.Behave(), 0);
  EXPECT_EQ(other.m_switchState, kFSwitchWaiting);
  other.m_ownShapes = nullptr;
  other.m_ownShapeCount = 0;
}

TEST(Switches, HooksReachTheirWords) {
  gimmickworld::World g;
  EventLayerInstall();
  CLever lever;
  CObjFSwitch sw;
  CCharMgr plain;
  const MapGimmickHooks& h = GetMapGimmickHooks();
  EXPECT_EQ(h.leverWords(&lever), &lever.m_words);
  EXPECT_EQ(h.leverWords(&plain), nullptr);
  EXPECT_EQ(h.floorSwitchState(&sw), &sw.m_switchState);
  EXPECT_EQ(h.floorSwitchState(&plain), nullptr);
}

}  // namespace
}  // namespace switches_test
