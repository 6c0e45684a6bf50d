// The momentum and tide gauges and the base alerts.
#include "defence/intercept_gauges.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/intercept_world.h"
#include "support/sound_trace.h"

namespace {

TEST(Momentum, AKillSharesTheRestOfTheWaveOutsideLeaderWaves) {
  InterceptWorld w;
  w.AddWave(0, 600, 2);
  w.AddWave(0, 600, 2);
  w.AddWave(0, 600, 2);
  InterceptBattle* b = w.battle.get();
  b->waveNumber = 1;  // 2 waves left, 2 + 2 enemies to come
  b->momentum = 0.0f;
  b->tidePending = 0.0f;
  CCharMgr* enemy = w.Add("Wv_001_000", 4, 0.0f, 100.0f);
  AdjustMomentum(b, 0, 0.0f, enemy);
  EXPECT_FLOAT_EQ(b->momentum, 125.0f);
  EXPECT_FLOAT_EQ(b->tidePending, 62.5f);
  // The wave's last enemy: nothing left to come carries both gauges to the top.
  b->waveCursor = 0;
  b->waveNumber = 2;
  w.Wave(2).groupCount = 0;
  AdjustMomentum(b, 0, 0.0f, enemy);
  EXPECT_FLOAT_EQ(b->momentum, 1000.0f);
  EXPECT_TRUE(std::isinf(b->tidePending) && b->tidePending > 0.0f);
}

TEST(Momentum, ALeaderWaveCountsItsLeaderAndStunsOfIt) {
  InterceptWorld w;
  for (int32_t i = 0; i < 3; ++i) w.AddWave(1, 600, 1);
  InterceptBattle* b = w.battle.get();
  b->waveNumber = 2;
  CCharMgr* leader = w.Add("Wv_002_000", 4, 100.0f, 100.0f);
  CCharMgr* other = w.Add("Wv_002_001", 4, 100.0f, 100.0f);
  struct Case {
    int32_t event;
    CCharMgr* who;
    float from, to, pending;
  } const cases[] = {
      {0, other, 100.0f, 110.0f, 0.01f},   // another kill
      {0, leader, 100.0f, 1000.0f, -1.0f},  // the leader (the share of the rest on top)
      {3, leader, 100.0f, 225.0f, 0.0f},   // a stun of the leader
      {3, other, 100.0f, 101.0f, 0.0f},
  };
  for (const Case& c : cases) {
    b->momentum = c.from;
    b->tidePending = 0.0f;
    AdjustMomentum(b, c.event, 0.0f, c.who);
    EXPECT_FLOAT_EQ(b->momentum, c.to) << c.event << " " << c.who->m_name;
    if (c.pending >= 0.0f) {
      EXPECT_FLOAT_EQ(b->tidePending, c.pending) << c.event;
    }
  }
}

TEST(Momentum, PartyDamageFallsTheGongAndTheKindNineStage) {
  InterceptWorld w;
  w.AddWave(0, 600);
  InterceptBattle* b = w.battle.get();
  b->waveNumber = 0;
  CCharMgr* controlled = w.AddMember(0, 0, 500.0f, 500.0f);
  CCharMgr* second = w.AddMember(1, 1, 500.0f, 500.0f);
  b->momentum = 500.0f;
  AdjustMomentum(b, 11, 200.0f, controlled);  // 40 % of its maximum
  EXPECT_FLOAT_EQ(b->momentum, 400.0f);
  AdjustMomentum(b, 11, 200.0f, second);
  EXPECT_FLOAT_EQ(b->momentum, 380.0f);
  b->tide = 400.0f;
  b->tidePending = 0.0f;
  AdjustMomentum(b, 12, 0.0f, second);
  EXPECT_FLOAT_EQ(b->momentum, 130.0f);
  EXPECT_FLOAT_EQ(b->tidePending, -100.0f);
  AdjustMomentum(b, 12, 0.0f, second);
  EXPECT_FLOAT_EQ(b->momentum, 0.0f) << "kept within 0..1000";
  TideOnGong(b, 3.0f);
  EXPECT_NEAR(b->tide, 562.0f, 1e-3f);
  TideOnGong(b, 0.4f);
  EXPECT_NEAR(b->tide, 562.0f, 1e-3f) << "no strike";
  b->tide = 0.0f;
  TideOnGong(b, 12.0f);
  EXPECT_NEAR(b->tide, 1000.0f * (0.54f + 0.03f), 1e-2f) << "0.10 .. 0.02, then 0.01 per strike";
  w.Kind(9);
  b->momentum = 500.0f;
  AdjustMomentum(b, 13, 0.0f, nullptr);
  EXPECT_FLOAT_EQ(b->momentum, 500.0f) << "nothing on a kind-9 stage";
  w.Kind(0);
  AdjustMomentum(b, 13, 0.0f, nullptr);
  AdjustMomentum(b, 14, 0.0f, nullptr);
  EXPECT_FLOAT_EQ(b->momentum, 600.0f);
}

TEST(Momentum, BasesOfAKindEightStageScaleTheGauge) {
  InterceptWorld w;
  SoundTraceEngine sounds;
  w.Kind(8);
  for (int32_t i = 0; i < 12; ++i) w.AddWave(0, 600);
  InterceptBattle* b = w.battle.get();
  b->waveNumber = 0;
  CCharMgr* base = w.Add("base", 2, 100.0f, 100.0f, 3.0f, 4.0f);
  CCharMgr* decoy = w.Add("decoy", 2, 100.0f, 100.0f);
  b->objects[1] = base;
  b->objects[10] = decoy;
  b->objects[11] = decoy;
  b->momentum = 800.0f;
  AdjustMomentum(b, 8, 50.0f, base);
  EXPECT_FLOAT_EQ(b->momentum, 400.0f);
  ASSERT_EQ(CountBaseAlerts(b), 1);
  EXPECT_EQ(GetBaseAlerts(b)[0].kind, 3);
  EXPECT_FLOAT_EQ(GetBaseAlerts(b)[0].x, 3.0f);
  EXPECT_FLOAT_EQ(GetBaseAlerts(b)[0].y, 4.0f);
  EXPECT_EQ(SoundTraceEngine::Calls(kSoundCallPlaySE3D).size(), 1u);
  EXPECT_FLOAT_EQ(b->baseAlertCooldown, 90.0f);
  AdjustMomentum(b, 8, 50.0f, base);
  EXPECT_EQ(SoundTraceEngine::Calls(kSoundCallPlaySE3D).size(), 1u) << "the sound waits its cool-down";
  // Past the ten bases the slots hold decoys: a decoy is no base of a wave.
  b->momentum = 800.0f;
  AdjustMomentum(b, 8, 50.0f, decoy);
  EXPECT_FLOAT_EQ(b->momentum, 800.0f);
  AdjustMomentum(b, 9, 0.0f, base);
  EXPECT_FLOAT_EQ(b->momentum, 0.0f);
  EXPECT_FLOAT_EQ(b->tidePending, -1000.0f);
  EXPECT_EQ(GetBaseAlerts(b)[CountBaseAlerts(b) - 1].kind, 4);
}

TEST(Momentum, OtherStagesTellTheCurrentBaseApart) {
  InterceptWorld w;
  for (int32_t i = 0; i < 3; ++i) w.AddWave(0, 600);
  InterceptBattle* b = w.battle.get();
  b->waveNumber = 0;
  CCharMgr* current = w.Add("base0", 2, 100.0f, 100.0f);
  CCharMgr* other = w.Add("base1", 2, 100.0f, 100.0f);
  b->objects[0] = current;
  b->objects[1] = other;
  b->momentum = 800.0f;
  AdjustMomentum(b, 8, 25.0f, current);
  EXPECT_FLOAT_EQ(b->momentum, 600.0f);
  EXPECT_EQ(CountBaseAlerts(b), 0) << "the current wave's base raises no alert";
  AdjustMomentum(b, 8, 10.0f, other);
  EXPECT_FLOAT_EQ(b->momentum, 595.0f);
  EXPECT_EQ(CountBaseAlerts(b), 1);
  b->tidePending = 0.0f;
  AdjustMomentum(b, 9, 0.0f, other);
  EXPECT_FLOAT_EQ(b->momentum, 545.0f);
  EXPECT_FLOAT_EQ(b->tidePending, -250.0f);
}

TEST(BaseAlerts, AnAlertExpiresAtNinetyAndItsSlotIsTakenWithoutAGap) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  RaiseBaseAlert(b, 3, 1.0f, 1.0f);
  StepBaseAlerts(b, 45.0f);
  RaiseBaseAlert(b, 4, 2.0f, 2.0f);
  EXPECT_EQ(CountBaseAlerts(b), 2);
  EXPECT_NEAR(GetBaseAlerts(b)[0].size, std::pow(0.5f, 0.25f) * 48.0f, 1e-3f);
  EXPECT_NEAR(GetBaseAlerts(b)[0].alpha, 1.0f, 1e-4f);  // raised at age 0.0001
  StepBaseAlerts(b, 46.0f);  // the first passes 90
  const BaseAlert& first = GetBaseAlerts(b)[0];
  EXPECT_FLOAT_EQ(first.age, -1.0f);
  EXPECT_FLOAT_EQ(first.size, 48.0f);
  EXPECT_FLOAT_EQ(first.alpha, 0.0f);
  StepBaseAlerts(b, 1.0f);
  EXPECT_EQ(CountBaseAlerts(b), 1) << "freed and closed up in the same step";
  EXPECT_EQ(GetBaseAlerts(b)[0].kind, 4);
  EXPECT_FLOAT_EQ(GetBaseAlerts(b)[0].x, 2.0f);
  EXPECT_FLOAT_EQ(GetBaseAlerts(b)[1].age, 0.0f);
  for (int32_t i = 0; i < 20; ++i) RaiseBaseAlert(b, 3, 0.0f, 0.0f);
  EXPECT_EQ(CountBaseAlerts(b), kBaseAlerts) << "a full list drops the rest";
}

TEST(Momentum, WaveStartsBoostsAndTheDrift) {
  InterceptWorld w;
  for (int32_t i = 0; i < 4; ++i) w.AddWave(0, 600);
  InterceptBattle* b = w.battle.get();
  b->waveNumber = 2;  // 2 of 4 left
  b->partyStrength = 40.0f;
  b->expectedStrength = 20.0f;
  b->momentum = 800.0f;
  b->tidePending = 0.0f;
  AdjustMomentum(b, 7, 0.0f, nullptr);
  EXPECT_FLOAT_EQ(b->momentum, 600.0f);  // 0.5 x 800 x 0.5
  EXPECT_FLOAT_EQ(b->tidePending, -200.0f);
  EXPECT_FLOAT_EQ(b->tideTimer, 30.0f);
  AdjustMomentum(b, 4, 0.0f, nullptr);
  EXPECT_FLOAT_EQ(b->momentum, 620.0f);  // (1000 - 600) / 2 x 0.1
  b->waveNumber = 4;
  b->momentum = 500.0f;
  b->tide = 300.0f;
  AdjustMomentum(b, 5, 0.0f, nullptr);
  EXPECT_FLOAT_EQ(b->tide, 1000.0f) << "no wave left: the tide is full";
  EXPECT_FLOAT_EQ(b->tidePending, 0.0f);
  EXPECT_NEAR(b->momentum, 500.005f, 1e-4f);
  AdjustMomentum(b, 7, 0.0f, nullptr);
  EXPECT_NEAR(b->momentum, 500.005f, 1e-4f) << "no wave left: no loss";
}

// A party without supporters or upgrades has strength 0: a wave start takes the whole gauge (or
// nothing from an empty one) and never leaves a NaN behind.
TEST(Momentum, AWaveStartOfAPartyWithoutStrengthStaysANumber) {
  for (const float momentum : {0.0f, 300.0f}) {
    InterceptWorld w;
    for (int32_t i = 0; i < 2; ++i) w.AddWave(0, 600);
    InterceptBattle* b = w.battle.get();
    b->waveNumber = 0;
    b->partyStrength = 0.0f;
    b->expectedStrength = 1.0f;
    b->momentum = momentum;
    AdjustMomentum(b, 7, 0.0f, nullptr);
    EXPECT_EQ(b->momentum, 0.0f) << momentum;
    EXPECT_EQ(b->tidePending, -momentum) << momentum;
  }
}

}  // namespace
