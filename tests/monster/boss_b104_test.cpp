#include "monster/boss_b104.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "field/field_map.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "hal/crt_rand.h"
#include "support/multi_body_world.h"

namespace boss_b104_test {
namespace {

using multibody::Body;
using multibody::P;
using Bodies = Body<CMonsB104>;

struct Fixture {
  multibody::World w;
  std::vector<Bodies*> bodies;  // in list order
  CCharMgr* hero = nullptr;

  // The bodies in the list order of `names`; the main body, when placed, is "B104_1".
  explicit Fixture(std::vector<const char*> names = {"B104_1", "B104_2", "B104_3"}) {
    float x = 0.0f;
    for (const char* n : names) {
      Bodies* b = w.Place<CMonsB104>(n, kMonsB104TypeId, P(x, 0, 0), 3000.0f);
      b->m_mon.aiStarted = 1;
      bodies.push_back(b);
      x += 4.0f;
    }
    hero = w.AddMember(0, 0, P(0, -10, 0));
    GetCharaArea().moveHooks.leader = hero;
  }
  Bodies* Named(const char* n) {
    for (Bodies* b : bodies)
      if (std::string(b->m_name) == n) return b;
    return nullptr;
  }
  Bodies* Main() { return Named("B104_1"); }
  // Every body set up in list order, then the fight registered on the main body.
  void Setup() {
    for (Bodies* b : bodies) b->SetupAfterLoad();
    if (Main()) w.Register(Main());
  }
  static void Damage(CCharMgr* c, float total) { c->m_hit.stats.total.store(total); }
  // The target in front, at the distance and horizontal offset given.
  void Aim(Bodies* b, float dx, float dy) {
    b->m_target = hero;
    b->m_toRef = Vec4{dx, dy, 0.0f, 0.0f};
    b->m_refDistXY2 = dx * dx + dy * dy;
  }
};

// ---- Linking ----

TEST(B104, OnlyTheFirstBodyLinksAndOnlyInListOrder) {
  struct Case {
    std::vector<const char*> order;
    bool linksSecond, linksThird, main;
  };
  const Case cases[] = {
      {{"B104_1", "B104_2", "B104_3"}, true, true, true},
      {{"B104_2", "B104_1", "B104_3"}, true, true, true},  // the body itself does not count
      {{"B104_3", "B104_1", "B104_2"}, true, false, false},
      {{"B104_1", "B104_3", "B104_2"}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order[0]) + " " + c.order[1] + " " + c.order[2]);
    Fixture f(c.order);
    f.Setup();
    Bodies* main = f.Main();
    EXPECT_EQ(main->m_isMainBody, c.main ? 1 : 0);
    EXPECT_EQ(main->m_subBodies[0], c.linksSecond ? f.Named("B104_2") : nullptr);
    EXPECT_EQ(main->m_subBodies[1], c.linksThird ? f.Named("B104_3") : nullptr);
    EXPECT_EQ(f.Named("B104_2")->m_owner, c.linksSecond ? main : nullptr);
    EXPECT_EQ(f.Named("B104_3")->m_owner, c.linksThird ? main : nullptr);
    EXPECT_EQ(f.Named("B104_2")->m_isMainBody, 0);
  }
}

// ---- Shared HP ----

TEST(B104, SharedHpIsTheMaximumLessAThirdOfTheCappedDamage) {
  struct Case {
    const char* what;
    float own, second, third;
    bool thirdPresent;
    float hp;
  };
  const Case cases[] = {
      {"caps at the maximum", 600, 1500, 3600, true, 1300.0f},
      {"no damage", 0, 0, 0, true, 3000.0f},
      {"a missing body counts fully damaged", 0, 300, 0, false, 1900.0f},
      {"own damage at the maximum: 0", 3000, 0, 0, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Setup();
    Bodies* main = f.Main();
    if (!c.thirdPresent) main->m_subBodies[1] = nullptr;
    Fixture::Damage(main, c.own);
    Fixture::Damage(f.Named("B104_2"), c.second);
    Fixture::Damage(f.Named("B104_3"), c.third);
    main->AITick();
    EXPECT_NEAR(main->GetHP(), c.hp, 0.05f);
  }
}

TEST(B104, SharedHpWaitsForTheRegistrationAndCountsTheDefeatOnce) {
  Fixture f;
  f.Setup();
  Bodies* main = f.Main();
  f.w.context()->registeredBoss = nullptr;
  Fixture::Damage(main, 600);
  main->AITick();
  EXPECT_FLOAT_EQ(main->GetHP(), 3000.0f);
  f.w.Register(main);
  Fixture::Damage(main, 3000);
  const uint8_t before = SceneServices(f.w.scene()).meetCount[kMonsB104TypeId - 0x100000];
  for (int32_t i = 0; i < 3; ++i) main->AITick();
  EXPECT_FLOAT_EQ(main->GetHP(), 0.0f);
  EXPECT_EQ(SceneServices(f.w.scene()).meetCount[kMonsB104TypeId - 0x100000], before + 1);
}

TEST(B104, HitsOnTheMainBodyCountOnlyThroughTheSharedHp) {
  Fixture f;
  f.Setup();
  Bodies* main = f.Main();
  Bodies* second = f.Named("B104_2");
  Fixture::Damage(main, 600);
  main->AITick();
  ASSERT_NEAR(main->GetHP(), 2800.0f, 0.05f);
  // A hit larger than the third it will cost leaves the main body's HP where the shared HP puts it.
  AddHPFrom(main, -2900.0f, 0, nullptr);
  EXPECT_NEAR(main->GetHP(), 2800.0f, 0.05f);
  main->AddHP(-2900.0f, 0);
  EXPECT_NEAR(main->GetHP(), 2800.0f, 0.05f);
  // A sub-body's own HP moves, clamped at 0.
  second->AddHP(-500.0f, 0);
  EXPECT_FLOAT_EQ(second->GetHP(), 2500.0f);
  second->AddHP(-5000.0f, 0);
  EXPECT_FLOAT_EQ(second->GetHP(), 0.0f);
}

// ---- Registration, gauge and the death hand-over ----

TEST(B104, MainBodyTakesTheGaugeAndTheRegistration) {
  for (bool gauge : {true, false}) {
    SCOPED_TRACE(gauge ? "a gauge tracks the boss" : "no gauge tracks it");
    Fixture f;
    f.Setup();
    Bodies* main = f.Main();
    Bodies* other = f.Named("B104_2");
    f.w.Register(other);
    EnemyGaugeSlot* slot = gauge ? f.w.Gauge(other) : nullptr;
    main->AITick();
    EXPECT_EQ(f.w.Registered(), main);
    if (slot) { EXPECT_EQ(slot->character, main); }
  }
}

TEST(B104, DeathHandsTheMainRoleToTheNextBody) {
  Fixture f;
  f.Setup();
  Bodies* main = f.Main();
  Bodies* second = f.Named("B104_2");
  Bodies* third = f.Named("B104_3");
  EnemyGaugeSlot* slot = f.w.Gauge(main);
  main->m_baseHp = 0.0f;
  main->Die();
  EXPECT_EQ(second->m_owner, nullptr);
  EXPECT_EQ(second->m_isMainBody, 1);
  EXPECT_EQ(second->m_subBodies[0], third);
  EXPECT_EQ(third->m_owner, second);
  EXPECT_EQ(third->m_isMainBody, 0);
  EXPECT_EQ(main->m_isMainBody, 0);
  // The next step of the new main body registers it and moves the gauge over.
  Fixture::Damage(second, 300);
  second->AITick();
  EXPECT_EQ(f.w.Registered(), second);
  EXPECT_EQ(slot->character, second);
  // Its own damage and the lost third body's full share.
  EXPECT_NEAR(second->GetHP(), 3000.0f - (300.0f + 0.0f + 3000.0f) / 3.0f, 0.05f);
}

TEST(B104, DeadSubBodyLeavesTheSlotsAndRemovalClearsIt) {
  Fixture f;
  f.Setup();
  Bodies* main = f.Main();
  Bodies* third = f.Named("B104_3");
  third->m_baseHp = 0.0f;
  third->Showing("ANI_DEAD2");
  main->AITick();
  EXPECT_EQ(main->m_subBodies[1], nullptr);
  main->OnObjectRemoved(f.Named("B104_2"));
  EXPECT_EQ(main->m_subBodies[0], nullptr);
}

// ---- Sides ----

TEST(B104, SideAssignment) {
  Fixture f;
  f.Setup();
  Bodies* main = f.Main();
  Bodies* a = f.Named("B104_2");
  Bodies* b = f.Named("B104_3");
  main->m_radius = 2.0f;
  // Equal distances, offsets a unit or more apart: each pair circles opposite ways (offsets
  // closer than about 0.7 would stop the choice).
  const float x[3] = {0.0f, 1.0f, 2.0f};
  int32_t i = 0;
  for (Bodies* c : {main, a, b}) {
    c->m_toRef = Vec4{x[i++], 0.0f, 0.0f, 0.0f};
    c->m_refDistXY2 = 100.0f;
  }
  main->AITick();
  EXPECT_EQ(main->m_sideFlags, 0x2);
  EXPECT_EQ(a->m_sideFlags, 0x1 | 0x2);
  EXPECT_EQ(b->m_sideFlags, 0x1);
  // A body much nearer the target than the main body stops them choosing (the main body's word
  // starts each assignment at 0).
  a->m_sideFlags = b->m_sideFlags = 0;
  a->m_refDistXY2 = 10.0f;
  main->AITick();
  EXPECT_EQ(a->m_sideFlags, 0);
  // A sub-body assigns nothing.
  a->m_sideFlags = 5;
  a->AITick();
  EXPECT_EQ(a->m_sideFlags, 5);
}

// ---- View wedge ----

TEST(B104, ViewWedgeIsHalfTheFieldOfViewPlusFiveDegrees) {
  // Without a map camera the field of view is 0: a half angle of 5 degrees, 46 units deep.
  struct Case {
    float degrees, dist;
    bool in;
  };
  const Case cases[] = {{0, 20, true}, {4, 20, true}, {-4, 20, true}, {6, 20, false},
                        {-6, 20, false}, {0, 47, false}, {180, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees at " << c.dist);
    Fixture f;
    DrawViewRecord& v = f.w.context()->drawViews[0];
    v.eye = Vec4{100.0f, 100.0f, 5.0f, 0.0f};
    v.direction = Vec4{0.0f, 1.0f, 0.0f, 0.0f};
    Bodies* b = f.bodies[0];
    const float a = c.degrees * 0.017453292f;
    b->SetPos(100.0f + c.dist * std::sin(a), 100.0f + c.dist * std::cos(a), 0.0f);
    b->UpdateInView();
    EXPECT_EQ(b->m_inView, c.in ? 1 : 0);
  }
}

TEST(B104, ViewWedgeWidensWithTheMapCamerasFieldOfView) {
  // A map field of view of 50 degrees: half of it plus 5, 30 degrees.
  struct Case {
    float degrees;
    bool in;
  };
  for (const Case& c : {Case{29.0f, true}, Case{-29.0f, true}, Case{31.0f, false}, Case{-31.0f, false}}) {
    SCOPED_TRACE(c.degrees);
    Fixture f;
    FieldScene field{};
    field.context = f.w.context();
    field.camera.ideal[2] = 50.0f;
    field.map.hasCamera = 1;
    f.w.scene()->field = &field;
    f.w.scene()->sceneCamera.scene = f.w.scene();
    DrawViewRecord& v = f.w.context()->drawViews[0];
    v.eye = Vec4{0.0f, 0.0f, 5.0f, 0.0f};
    v.direction = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
    Bodies* b = f.bodies[0];
    const float a = c.degrees * 0.017453292f;
    b->SetPos(20.0f * std::cos(a), 20.0f * std::sin(a), 0.0f);
    b->UpdateInView();
    f.w.scene()->field = nullptr;
    f.w.scene()->sceneCamera.scene = nullptr;
    EXPECT_EQ(b->m_inView, c.in ? 1 : 0);
  }
}

// ---- Action choice ----

// The camera sees the first body (or not) from 10 units behind it along +y.
void SeeBody(Fixture& f, bool seen) {
  DrawViewRecord& v = f.w.context()->drawViews[0];
  const Vec4 p = f.bodies[0]->m_pos;
  v.eye = Vec4{p.x, p.y + 10.0f, 5.0f, 0.0f};
  v.direction = Vec4{0.0f, seen ? -1.0f : 1.0f, 0.0f, 0.0f};
}

TEST(B104, FacingTargetStraightAheadInViewMayAttack) {
  Fixture f;
  Bodies* b = f.bodies[0];
  SeeBody(f, true);
  f.Aim(b, 0.0f, -5.0f);  // straight ahead of facing 0
  b->Think();
  EXPECT_EQ(b->m_inView, 1);
  EXPECT_EQ(b->m_actions.enabled[4], 1);  // ATK1 within 6.5
  EXPECT_EQ(b->m_actions.enabled[5], 1);  // ATK2A within 12
  EXPECT_EQ(b->m_actions.enabled[6], 0);
  EXPECT_EQ(b->m_actions.enabled[1], 1);  // the dash close in
  // Behind it: no attack.
  Fixture g;
  SeeBody(g, true);
  g.Aim(g.bodies[0], 0.0f, 5.0f);
  g.bodies[0]->Think();
  EXPECT_EQ(g.bodies[0]->m_actions.enabled[4], 0);
  EXPECT_EQ(g.bodies[0]->m_actions.enabled[5], 0);
}

TEST(B104, OutOfViewEachAttackTestHasItsOwnDraw) {
  bool sawAttack = false, sawNone = false;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Fixture f;
    Bodies* b = f.bodies[0];
    SeeBody(f, false);
    f.Aim(b, 0.0f, -10.0f);
    hal::CrtSrand(seed);
    const bool d1 = hal::CrtRand() % 5 == 0, d2 = hal::CrtRand() % 5 == 0, d3 = hal::CrtRand() % 5 == 0;
    (void)d1;
    hal::CrtSrand(seed);
    b->Think();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    EXPECT_EQ(b->m_inView, 0);
    EXPECT_EQ(b->m_actions.enabled[4], 0);  // 10 units: beyond ATK1
    EXPECT_EQ(b->m_actions.enabled[5], d2 ? 1 : 0);
    EXPECT_EQ(b->m_actions.enabled[6], d3 ? 1 : 0);
    EXPECT_EQ(b->m_actions.enabled[2], 1);
    EXPECT_EQ(b->m_actions.enabled[1], 0);
    (d2 || d3 ? sawAttack : sawNone) = true;
  }
  EXPECT_TRUE(sawAttack && sawNone);
}

TEST(B104, ChoiceOverrides) {
  {
    SCOPED_TRACE("both side bits turn circling into standing");
    Fixture f;
    Bodies* b = f.bodies[0];
    f.Aim(b, 0.0f, -10.0f);
    b->m_sideFlags = 3;
    b->m_forcedAction = 2;
    b->Think();
    EXPECT_EQ(b->m_currentAction, 0);
    EXPECT_EQ(MGetWorkInt(b, 46), 0);
  }
  {
    SCOPED_TRACE("a leader on a ledge makes it approach");
    Fixture f;
    Bodies* b = f.bodies[0];
    f.Aim(b, 0.0f, -5.0f);
    f.hero->SetPos(0.0f, -5.0f, 4.0f);
    b->m_forcedAction = 4;
    b->Think();
    EXPECT_EQ(b->m_currentAction, 3);
    EXPECT_EQ(MGetWorkInt(b, 46), 1);
    EXPECT_TRUE(b->started.empty());
  }
  {
    SCOPED_TRACE("an attack starts its motion with its move time");
    Fixture f;
    Bodies* b = f.bodies[0];
    f.Aim(b, 0.0f, -5.0f);
    b->m_forcedAction = 5;
    b->Think();
    EXPECT_EQ(b->m_currentAction, 5);
    EXPECT_EQ(b->started, std::vector<std::string>{"ANI_ATK2A"});
    EXPECT_EQ(MoveCommandOf(b), 1);
    EXPECT_FLOAT_EQ(MoveTimeOf(b), 120.0f);
  }
}

TEST(B104, LookModeFollowsTheMotion) {
  Fixture f;
  Bodies* b = f.bodies[0];
  for (const char* m : {"ANI_WAIT", "ANI_RUN", "ANI_WALK", "ANI_ATK1"}) {
    b->Showing(m);
    b->AITick();
    EXPECT_EQ(MGetWorkInt(b, kMLookModeWork), std::string(m) == "ANI_ATK1" ? 2 : 0) << m;
  }
}

}  // namespace
}  // namespace boss_b104_test
