// The supporters' calls: their slots, the kinds carried out and the factor queries.
#include "defence/intercept_support.h"

#include <gtest/gtest.h>

#include "support/intercept_world.h"

namespace {

TEST(SupportFactors, TheStageOwnFactorsAndTheCallsOnTop) {
  struct Case {
    int32_t stage;
    std::vector<int32_t> calls;  // b of each kind-4 and kind-5 call
    float dealt, taken;
    bool found;
  } const cases[] = {
      {0, {}, 1.15f, 0.85f, true},
      {9, {}, 1.0f, 1.0f, false},
      {0, {10, 20}, 1.45f, 0.55f, true},
      {9, {10, 20}, 1.30f, 0.70f, true},
      {0, {60, 50}, 2.25f, 0.01f, true},  // taken never below 0.01
  };
  for (const Case& c : cases) {
    InterceptWorld w;
    w.Kind(c.stage);
    InterceptBattle* b = w.battle.get();
    int32_t supporter = 0;
    for (int32_t strength : c.calls) {
      ActivateSupportCall(b, supporter++, 4, 300, strength);
      ActivateSupportCall(b, supporter++, 5, 300, strength);
    }
    float dealt = 0.0f, taken = 0.0f;
    EXPECT_EQ(GetSupportAttackFactor(b, &dealt), c.found) << c.stage;
    EXPECT_EQ(GetSupportDamageFactor(b, &taken), c.found) << c.stage;
    EXPECT_NEAR(dealt, c.dealt, 1e-5f) << c.stage;
    EXPECT_NEAR(taken, c.taken, 1e-5f) << c.stage;
  }
}

TEST(SupportFactors, TimedKindsRatesAndEnemyFactors) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  float x = -1.0f, y = -1.0f;
  EXPECT_FALSE(HasSupportKind2(b));
  EXPECT_FALSE(GetSupportKind6Sum(b, &x));
  EXPECT_FALSE(GetSupportKind9Factors(b, &x, &y));
  EXPECT_EQ(x, 1.0f);
  ActivateSupportCall(b, 0, 2, 200, 0);
  ActivateSupportCall(b, 1, 6, 200, 40);
  ActivateSupportCall(b, 2, 7, 300, 30);
  ActivateSupportCall(b, 3, 9, 300, 20);
  ActivateSupportCall(b, 4, 9, 300, -10);
  EXPECT_TRUE(HasSupportKind2(b));
  EXPECT_TRUE(GetSupportKind6Sum(b, &x));
  EXPECT_FLOAT_EQ(x, 0.4f);
  EXPECT_TRUE(GetSupportKind7Rate(b, &x));
  EXPECT_FLOAT_EQ(x, 0.001f);  // 30 % over 300 frames
  EXPECT_FALSE(GetSupportKind8Rate(b, &x));
  EXPECT_TRUE(GetSupportKind9Factors(b, &x, &y));
  EXPECT_FLOAT_EQ(x, 0.9f);  // over every kind-9 call
  EXPECT_FLOAT_EQ(y, 0.8f);  // over those of a strength 0 or more
  EXPECT_TRUE(GetSupportKind9Factors(b, nullptr, &y));
}

TEST(SupportCalls, SlotsBannerAndRefusals) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  EXPECT_EQ(ActivateSupportCall(b, 20, 4, 300, 10), -1);
  EXPECT_EQ(ActivateSupportCall(b, -1, 4, 300, 10), -1);
  EXPECT_EQ(b->supportBanner, -1) << "a refused call changes nothing";
  EXPECT_EQ(b->supportCalls[0].supporter, -1);
  // A kind outside 0-16 only shows the banner.
  EXPECT_EQ(ActivateSupportCall(b, 6, -1, 300, 10), -1);
  EXPECT_EQ(b->supportBanner, 6);
  EXPECT_EQ(b->supportBannerTime, 70.0f);
  EXPECT_EQ(b->supportCalls[0].supporter, -1);
  // A call without a duration records no slot.
  EXPECT_EQ(ActivateSupportCall(b, 2, 4, 0, 10), 4);
  EXPECT_EQ(b->supportCalls[0].supporter, -1);

  ActivateSupportCall(b, 2, 4, 300, 10);
  ActivateSupportCall(b, 3, 5, 240, 10);
  const SupportCall& second = b->supportCalls[1];
  EXPECT_EQ(second.supporter, 3);
  EXPECT_EQ(second.remaining, 240.0f);
  EXPECT_EQ(second.duration, 240.0f);
  EXPECT_EQ(second.rowOffset, -32.0f);
  // The same supporter refreshes its own slot.
  b->supportCalls[1].remaining = 10.0f;
  ActivateSupportCall(b, 3, 5, 200, 15);
  EXPECT_EQ(second.remaining, 200.0f);
  EXPECT_EQ(second.b, 15);
  EXPECT_EQ(b->supportCalls[2].supporter, -1);

  // A full list reuses slot 0.
  for (SupportCall& call : b->supportCalls) call = SupportCall{7, 0, 100, 0, 0, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f};
  ActivateSupportCall(b, 9, 4, 300, 25);
  EXPECT_EQ(b->supportCalls[0].supporter, 9);
  EXPECT_EQ(b->supportCalls[0].kind, 4);
  EXPECT_EQ(b->supportCalls[0].rowOffset, 0.0f);
}

TEST(SupportCalls, ARandomCallBecomesOneOfFourKinds) {
  struct Case {
    int32_t draw, kind, strength;
  } const cases[] = {{0, 4, 10}, {1, 5, 20}, {2, 6, 15}, {3, 0, 10}};
  for (const Case& c : cases) {
    InterceptWorld w;
    InterceptBattle* b = w.battle.get();
    w.Draws({c.draw, c.draw});
    EXPECT_EQ(ActivateSupportCall(b, 4, 3, 300, 10), c.kind) << c.draw;
    EXPECT_EQ(b->supportCalls[0].kind, c.kind) << c.draw;
    EXPECT_EQ(b->supportCalls[0].b, c.strength) << c.draw;
    // Again for the same supporter: the same slot.
    ActivateSupportCall(b, 4, 3, 300, 10);
    EXPECT_EQ(b->supportCalls[1].supporter, -1) << c.draw;
  }
}

TEST(SupportCalls, ARevivalBringsBackTheFallenWithATenthOfTheirLife) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  CCharMgr* standing = w.AddMember(0, 0, 300.0f, 500.0f);
  CCharMgr* fallen = w.AddMember(1, 1, 0.0f, 400.0f);
  EXPECT_EQ(ActivateSupportCall(b, 1, 13, 200, 0), 13);
  EXPECT_EQ(fallen->m_baseHp, 0.0f) << "an all-heal call revives nobody";
  EXPECT_EQ(ActivateSupportCall(b, 1, 12, 200, 0), 12);
  // The revival stands it at 1 and adds the tenth of its maximum.
  EXPECT_FLOAT_EQ(fallen->m_baseHp, 41.0f);
  EXPECT_EQ(standing->m_baseHp, 300.0f) << "nobody standing is healed";
  EXPECT_EQ(b->supportCalls[0].kind, 12);
}

}  // namespace
