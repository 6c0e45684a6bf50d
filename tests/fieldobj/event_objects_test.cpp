// The event-check object's period and the event-collision object's damage by distance, its
// event once per emptying of its HP, its refill and its gauge.
#include "fieldobj/event_objects.h"

#include <gtest/gtest.h>

#include <cstring>

#include "chara/char_status.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/event_layer.h"
#include "game/context_services.h"
#include "support/gimmick_world.h"

namespace event_objects_test {
namespace {

void Ready(CCharMgr* c, const char* event) {
  c->m_baseMaxHp = 3.0f;
  c->m_baseHp = 3.0f;
  std::strcpy(c->m_placeText2, event);
}

void ClearRing(gimmickworld::World& g) {
  ObjectEventRing& ring = g.context()->objects->ring;
  ring.count = 0;
  ring.read = ring.write;
}

TEST(EventAtariObj, DamageByAttackerDistance) {
  gimmickworld::World g;
  CEventAtariObj obj;
  CCharMgr attacker;
  struct Case {
    float distance, damage;
  } const cases[] = {{0.0f, 1.0f}, {3.0f, 1.0f}, {4.5f, 0.5f}, {5.925f, 0.025f}, {10.0f, 0.025f}};
  for (const Case& c : cases) {
    attacker.SetPos(0.0f, c.distance, 7.0f);  // height does not count
    EXPECT_NEAR(EventAtariDamage(&obj, &attacker), -c.damage, 1e-5f) << c.distance;
  }
  EXPECT_FLOAT_EQ(EventAtariDamage(&obj, nullptr), -1.0f);
}

TEST(EventAtariObj, HitsHealsAndTheGauge) {
  gimmickworld::World g;
  CEventAtariObj obj;
  Ready(&obj, "ev:switch");
  CCharMgr attacker;
  attacker.SetPos(4.5f, 0.0f, 0.0f);
  AddHPFrom(&obj, -50.0f, 0, &attacker);
  EXPECT_FLOAT_EQ(obj.m_baseHp, 2.5f) << "a hit from 4.5 units takes half a point";
  EXPECT_FLOAT_EQ(obj.m_gaugeTimer, kEventAtariGaugeFrames);
  obj.m_gaugeTimer = 7.0f;
  AddHPFrom(&obj, 0.25f, 0, nullptr);
  EXPECT_FLOAT_EQ(obj.m_baseHp, 2.75f) << "healing goes through the base";
  EXPECT_FLOAT_EQ(obj.m_gaugeTimer, 7.0f) << "and leaves the gauge as it was";
  AddHPFrom(&obj, 5.0f, 0, nullptr);
  AddHPFrom(&obj, -0.0f, 0, nullptr);
  EXPECT_FLOAT_EQ(obj.m_gaugeTimer, 0.0f) << "a zero change clears the gauge";
  obj.m_baseHp = 10.0f;  // above the maximum
  AddHPFrom(&obj, -1.0f, 0, nullptr);
  EXPECT_FLOAT_EQ(obj.m_baseHp, 2.0f);
  EXPECT_FLOAT_EQ(obj.m_gaugeTimer, kEventAtariGaugeFrames);
}

TEST(EventAtariObj, EachEmptyingRunsTheEventOnceAndRefills) {
  gimmickworld::World g;
  CEventAtariObj obj;
  Ready(&obj, "ev:switch");
  int32_t runs = 0;
  for (int32_t round = 0; round < 2; ++round) {
    for (int32_t i = 0; i < 3; ++i) AddHPFrom(&obj, -9.0f, 0, nullptr);
    EXPECT_LT(obj.m_baseHp, 1.0f) << round;
    EXPECT_FLOAT_EQ(obj.m_gaugeTimer, 0.0f) << round;
    ClearRing(g);
    EXPECT_EQ(obj.Die(), 0);
    runs += g.Posted("ev:switch", &obj) ? 1 : 0;
    EXPECT_FLOAT_EQ(obj.m_deathFade, 1.0f);
    ClearRing(g);
    EXPECT_EQ(obj.Die(), 0);
    EXPECT_FALSE(g.Posted("ev:switch", &obj)) << "the second death step only refills";
    EXPECT_FLOAT_EQ(obj.m_baseHp, 3.0f) << round;
    EXPECT_FLOAT_EQ(obj.m_dyingTime, 0.0f) << round;
  }
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(obj.IsTargetObject(), 1);
}

TEST(EventCheckObj, RunsOnEvery30thGameFrameAndNeverDies) {
  gimmickworld::World g;
  CEventCheckObj obj;
  Ready(&obj, "ev:check");
  int32_t runs = 0;
  for (uint32_t frame = 1; frame <= 91; ++frame) {
    g.context()->frameCounter = frame;
    ClearRing(g);
    EXPECT_EQ(obj.Behave(), 0);
    if (g.Posted("ev:check", &obj)) {
      EXPECT_EQ(frame % 30, 0u) << frame;
      ++runs;
    }
  }
  EXPECT_EQ(runs, 3);
  std::strcpy(obj.m_placeText2, "-none");
  g.context()->frameCounter = 120;
  ClearRing(g);
  obj.Behave();
  EXPECT_FALSE(g.Posted("-none", &obj));
  obj.m_baseHp = 0.0f;
  EXPECT_EQ(obj.Die(), 0);
  EXPECT_FLOAT_EQ(obj.m_baseHp, 3.0f);
}

TEST(EventObjects, FactoryBuildsTheirClasses) {
  gimmickworld::World g;
  if (!GamePool(kPoolArgBs).items) CreateGamePool(kPoolArgBs);
  EventLayerInstall();
  EXPECT_NE(dynamic_cast<CEventAtariObj*>(CreateCharacterByType(kTypeEventAtariObj)), nullptr);
  EXPECT_NE(dynamic_cast<CEventCheckObj*>(CreateCharacterByType(kTypeEventCheckObj)), nullptr);
  ReleaseAllArrangeObjects();
}

}  // namespace
}  // namespace event_objects_test
