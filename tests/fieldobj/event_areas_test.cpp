// Event areas: the touch test of each shape on a table of points, the item box's leader and
// item-use rules, its node space, and the enemy box that brings its character out once.
#include "fieldobj/event_areas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "chara/char_mgr.h"
#include "game/context_services.h"
#include "support/gimmick_world.h"

namespace event_areas_test {
namespace {

Vec4 V(float x, float y, float z) { return Vec4{x, y, z, 0.0f}; }

std::unique_ptr<CEventChrMgr> Make(int32_t kind, Vec4 pos, float a, float b, float c, float yaw, int32_t value = 0) {
  std::unique_ptr<CEventChrMgr> area;
  switch (kind) {
    case kEventAreaBox: area = std::make_unique<CEventBox>(); break;
    case kEventAreaBox2: area = std::make_unique<CEventBox2>(); break;
    case kEventAreaCircle: area = std::make_unique<CEventCircle>(); break;
    default: area = std::make_unique<CEventEnemyBox>(); break;
  }
  area->m_value = value;
  area->SetShape(pos, a, b, c, yaw);
  return area;
}

TEST(EventAreas, TouchTestsByShape) {
  struct Case {
    const char* what;
    int32_t kind;
    Vec4 pos;
    float a, b, c, yaw;
    Vec4 p;
    float r;
    int32_t inside;
  } const cases[] = {
      // Box (0,0,0)-(4,2,2), corners given in either order.
      {"box inside", kEventAreaBox, V(4, 2, 2), 0, 0, 0, 0, V(1, 1, 1), 0.5f, 1},
      {"box on a face", kEventAreaBox, V(0, 0, 0), 4, 2, 2, 0, V(4, 1, 1), 0.0f, 1},
      {"box on a corner", kEventAreaBox, V(0, 0, 0), 4, 2, 2, 0, V(4, 2, 2), 0.0f, 1},
      // A sphere touching a face away from its edges is not reported: the projection onto the
      // face's plane lies deep inside the face.
      {"box side face middle", kEventAreaBox, V(0, 0, 0), 4, 2, 2, 0, V(4.4f, 1, 1), 0.5f, 0},
      {"box side face near an edge", kEventAreaBox, V(0, 0, 0), 4, 2, 2, 0, V(4.4f, 0.2f, 1), 0.5f, 1},
      {"box side, sphere short", kEventAreaBox, V(0, 0, 0), 4, 2, 2, 0, V(4.6f, 1, 1), 0.5f, 0},
      {"box, over the top centre", kEventAreaBox, V(0, 0, 0), 4, 2, 2, 0, V(2, 1, 2.4f), 0.5f, 0},
      {"box, over the top edge", kEventAreaBox, V(0, 0, 0), 4, 2, 2, 0, V(3.8f, 1, 2.3f), 0.5f, 1},
      {"box, diagonal off a corner", kEventAreaBox, V(0, 0, 0), 4, 2, 2, 0, V(4.4f, 2.4f, 1), 0.5f, 0},
      // Turned box: half width 2 along its own x, half depth 1, height 3.
      {"box2 inside", kEventAreaBox2, V(10, 0, 0), 2, 1, 3, 0, V(11.9f, 0, 1), 0.0f, 1},
      {"box2 turned 90: x is depth", kEventAreaBox2, V(10, 0, 0), 2, 1, 3, 90, V(11.9f, 0, 1), 0.0f, 0},
      {"box2 turned 90: y is width", kEventAreaBox2, V(10, 0, 0), 2, 1, 3, 90, V(10, 1.9f, 1), 0.0f, 1},
      {"box2 540 is 180", kEventAreaBox2, V(10, 0, 0), 2, 1, 3, 540, V(11.9f, 0.9f, 1), 0.0f, 1},
      {"box2 180", kEventAreaBox2, V(10, 0, 0), 2, 1, 3, 180, V(11.9f, 0.9f, 1), 0.0f, 1},
      {"box2 below the base", kEventAreaBox2, V(10, 0, 0), 2, 1, 3, 0, V(10, 0, -0.1f), 0.5f, 0},
      {"box2 on the top", kEventAreaBox2, V(10, 0, 0), 2, 1, 3, 0, V(10, 0, 3), 0.5f, 1},
      // Cylinder: radius 2, height 3 at (0, 0, 5).
      {"circle inside", kEventAreaCircle, V(0, 0, 5), 2, 3, 0, 0, V(1, 1, 6), 0.5f, 1},
      {"circle rim is outside", kEventAreaCircle, V(0, 0, 5), 2, 3, 0, 0, V(2.5f, 0, 6), 0.5f, 0},
      {"circle sphere below reaches", kEventAreaCircle, V(0, 0, 5), 2, 3, 0, 0, V(0, 0, 4.5f), 0.5f, 1},
      {"circle below", kEventAreaCircle, V(0, 0, 5), 2, 3, 0, 0, V(0, 0, 4.4f), 0.5f, 0},
      {"circle above", kEventAreaCircle, V(0, 0, 5), 2, 3, 0, 0, V(0, 0, 8.6f), 0.5f, 0},
      {"circle sphere above reaches", kEventAreaCircle, V(0, 0, 5), 2, 3, 0, 0, V(0, 0, 8.5f), 0.5f, 1},
  };
  for (const Case& c : cases) {
    auto area = Make(c.kind, c.pos, c.a, c.b, c.c, c.yaw);
    EXPECT_EQ(area->Contains(&c.p, c.r, 1), c.inside) << c.what;
  }
}

// A script's geometry: a box takes two corners in either order, a circle a centre with radius and
// height; a turned box keeps the shape its placement gave it.
TEST(EventAreas, ScriptGeometryByShape) {
  const auto in = [](const std::unique_ptr<CEventChrMgr>& e, Vec4 p, float r) { return e->Contains(&p, r, 0); };
  const float a[3] = {4, 2, 2}, b[3] = {0, 0, 0};
  auto box = Make(kEventAreaBox, V(20, 20, 20), 1, 1, 1, 0);
  box->SetGeometry(a, b);
  EXPECT_EQ(in(box, V(1, 1, 1), 0.5f), 1);
  EXPECT_EQ(in(box, V(20, 20, 20), 0.5f), 0);
  EXPECT_FLOAT_EQ(box->GetPos()->x, 2.0f);
  EXPECT_FLOAT_EQ(box->GetPos()->z, 1.0f);
  auto circle = Make(kEventAreaCircle, V(50, 0, 0), 1, 1, 0, 0);
  const float centre[3] = {0, 0, 0}, size[3] = {3, 2, 99};
  circle->SetGeometry(centre, size);
  EXPECT_EQ(in(circle, V(2.9f, 0, 1), 0.0f), 1);
  EXPECT_EQ(in(circle, V(0, 0, 2.5f), 0.0f), 0);
  EXPECT_EQ(in(circle, V(50, 0, 0.5f), 0.0f), 0);
  auto turned = Make(kEventAreaBox2, V(10, 0, 0), 2, 1, 3, 0);
  turned->SetGeometry(a, b);
  EXPECT_EQ(in(turned, V(11.9f, 0, 1), 0.0f), 1);
}

TEST(EventAreas, PositionsMoveTheShape) {
  CEventBox box;
  box.SetShape(V(0, 0, 0), 4, 2, 2, 0);
  EXPECT_FLOAT_EQ(box.GetPos()->x, 2.0f);
  const Vec4 to = V(12, 1, 1);
  box.SetPosV(&to);
  const Vec4 p = V(13.9f, 0.1f, 0.1f);
  EXPECT_EQ(box.Contains(&p, 0.0f, 0), 1);
  EXPECT_FLOAT_EQ(box.m_min.x, 10.0f);
  CEventBox2 turned;
  turned.SetShape(V(0, 0, 0), 3, 4, 1, 0);
  EXPECT_FLOAT_EQ(turned.m_boundRadius, 5.0f);
  EXPECT_GT(turned.m_angle, -3.1416f);
  turned.SetShape(V(0, 0, 0), 3, 4, 1, -180);
  EXPECT_LE(turned.m_angle, 3.141593f);
  EXPECT_GT(turned.m_angle, -3.141593f);
}

class EventAreaWorld : public testing::Test {
 protected:
  void SetUp() override {
    if (!GamePool(kPoolArgBs).items) CreateGamePool(kPoolArgBs);
  }
  void TearDown() override { ReleaseAllArrangeObjects(); }
  gimmickworld::World g;
};

TEST_F(EventAreaWorld, ItemBoxAnswersOnlyTheLeaderWhileAnItemIsUsed) {
  CEventItemBox box;
  box.SetShape(V(-1, -1, -1), 1, 1, 1, 0);
  box.SetParam(1);
  const Vec4 p = V(0, 0, 0);
  EXPECT_EQ(box.Contains(&p, 0.5f, 0), 0);
  EXPECT_EQ(box.Contains(&p, 0.5f, 1), 0);
  EXPECT_EQ(g.scene()->charIcons.pairOwners[0], static_cast<const void*>(g.leader)) << "the prompt icons";
  g.scene()->party.itemUsed = 1;
  EXPECT_EQ(box.Contains(&p, 0.5f, 1), 1);
  EXPECT_EQ(box.Contains(&p, 0.5f, 0), 0) << "not the leader";
  const Vec4 far = V(5, 0, 0);
  EXPECT_EQ(box.Contains(&far, 0.5f, 1), 0);
  EXPECT_EQ(box.Reset(), 1);
  EXPECT_EQ(box.m_queryExclusion, 1) << "an item box stays out of position queries";
}

TEST_F(EventAreaWorld, ItemBoxWithoutItsNodeKeepsWorldCorners) {
  CEventItemBox box;
  std::strcpy(box.m_text, "no_such_node");
  box.SetShape(V(3, 4, 5), 1, 2, 3, 0);
  EXPECT_FLOAT_EQ(box.m_min.x, 1.0f);
  EXPECT_FLOAT_EQ(box.m_max.z, 5.0f);
  EXPECT_FLOAT_EQ(box.m_centre.y, 3.0f);
}

TEST_F(EventAreaWorld, EnemyBoxBringsItsCharacterOutOnceThenParks) {
  auto* enemy = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
  ASSERT_NE(enemy, nullptr);
  std::strcpy(enemy->m_name, "AMBUSH");
  enemy->m_registered = 1;
  enemy->m_baseHp = 0.0f;
  auto* box = static_cast<CEventEnemyBox*>(CreateEventAreaByKind(kEventAreaEnemyBox));
  ASSERT_NE(box, nullptr);
  box->SetSpawn("AMBUSH", V(7, 8, 9), "ANI_WAIT");
  box->SetShape(V(0, 0, 0), 2, 2, 3, 0);
  const Vec4 p = V(0.5f, 0.5f, 1);
  EXPECT_EQ(box->Contains(&p, 0.5f, 0), 0) << "only the leader sets it off";
  EXPECT_FLOAT_EQ(box->GetPos()->x, 0.0f);
  EXPECT_EQ(box->Contains(&p, 0.5f, 1), 0);
  EXPECT_FLOAT_EQ(enemy->GetPos()->x, 7.0f);
  EXPECT_FLOAT_EQ(enemy->GetPos()->z, 9.0f);
  EXPECT_FLOAT_EQ(enemy->m_baseHp, 10.0f);
  EXPECT_FLOAT_EQ(box->GetPos()->x, kEventAreaParkedX);
  EXPECT_TRUE(box->IsParked());
  // Parked: the leader at the old place touches nothing any more.
  enemy->SetPos(0, 0, 0);
  EXPECT_EQ(box->Contains(&p, 0.5f, 1), 0);
  EXPECT_FLOAT_EQ(enemy->GetPos()->x, 0.0f);

  // Circle mode, with a name that finds nobody: it still parks.
  auto* circle = static_cast<CEventEnemyBox*>(CreateEventAreaByKind(kEventAreaEnemyBox));
  ASSERT_NE(circle, nullptr);
  circle->m_value = 1;
  circle->SetSpawn("NOBODY", V(1, 1, 1), "ANI_WAIT");
  circle->SetShape(V(20, 0, 0), 1.0f, 2.0f, 0.0f, 0);
  const Vec4 out = V(21.6f, 0, 1);
  EXPECT_EQ(circle->Contains(&out, 0.5f, 1), 0);
  EXPECT_FLOAT_EQ(circle->GetPos()->x, 20.0f);
  const Vec4 in = V(21.4f, 0, 1);
  EXPECT_EQ(circle->Contains(&in, 0.5f, 1), 0);
  EXPECT_FLOAT_EQ(circle->GetPos()->x, kEventAreaParkedX);
}

TEST_F(EventAreaWorld, CreationByKind) {
  EXPECT_NE(dynamic_cast<CEventBox*>(CreateEventAreaByKind(kEventAreaBox)), nullptr);
  auto* item = dynamic_cast<CEventItemBox*>(CreateEventAreaByKind(kEventAreaItemBox));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->m_itemParam, 1);
  EXPECT_NE(dynamic_cast<CEventCircle*>(CreateEventAreaByKind(kEventAreaCircle)), nullptr);
  EXPECT_NE(dynamic_cast<CEventBox2*>(CreateEventAreaByKind(kEventAreaBox2)), nullptr);
  CArrangeBase* plain = CreateEventAreaByKind(0x1000);
  ASSERT_NE(AsEventArea(plain), nullptr);
  EXPECT_EQ(dynamic_cast<CEventBox*>(plain), nullptr);
}

}  // namespace
}  // namespace event_areas_test
