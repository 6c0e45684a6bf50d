// The battle's numbers: the value kinds, enemy names, the supporters' factor and the party
// strength.
#include "defence/intercept_params.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/capture.h"
#include "support/intercept_world.h"

namespace {

using Row = BalanceRowId;

TEST(InterceptValue, RowsAndTheValuesPastTheScriptedWaves) {
  InterceptWorld w;
  for (int32_t i = 0; i < 3; ++i) w.AddWave(0, 600);
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNSW_NODAMAGE), {1234.6f});
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNS_BREAK), {-2.5f});
  InterceptBattle* b = w.battle.get();
  struct Case {
    int32_t wave, kind, value;
  } const cases[] = {
      {0, 12, 5000}, {3, 12, 5000}, {4, 12, 50},    // past the wave total of 3
      {0, 10, 1235}, {4, 10, 12},                   // 1234.6 rounded, then a hundredth
      {0, 0, -3},                                   // halves go away from zero
      {0, 1, 0},                                    // a row without values
      {0, 5, 5000},  {0, 25, 0},    {0, 30, 50},  {0, 31, 0}, {0, -1, 0},
  };
  for (const Case& c : cases) {
    b->waveNumber = c.wave;
    EXPECT_EQ(GetInterceptValue(b, c.kind), c.value) << "kind " << c.kind << " wave " << c.wave;
  }
  w.balance.Unpublish();
  b->waveNumber = 0;
  EXPECT_EQ(GetInterceptValue(b, 10), 0) << "no balance table";
}

TEST(InterceptValue, WaveSpeedFallsFromHalfTheLengthToTheLimit) {
  InterceptWorld w;
  w.AddWave(0, 3000);    // 100 seconds
  w.AddWave(0, 900000);  // 30000 seconds
  w.AddWave(0, 600);
  InterceptBattle* b = w.battle.get();
  struct Case {
    int32_t wave;
    float elapsed;
    int32_t value;
  } const cases[] = {
      {1, 1200.0f, 3000},    // 40 s of 100
      {1, 1500.0f, 3000},    // half
      {1, 2250.0f, 1500},    // three quarters
      {1, 3000.0f, 0},       // at the limit
      {2, 899970.0f, 1},     // just before a long limit: raised from 0 to 1
      {0, 100.0f, 0},        // no previous wave
  };
  for (const Case& c : cases) {
    b->waveNumber = c.wave;
    b->waveElapsed = c.elapsed;
    EXPECT_EQ(GetInterceptValue(b, 13), c.value) << c.wave << " " << c.elapsed;
  }
}

TEST(InterceptValue, PowerfulEnemiesThatHaveComeAndAreDown) {
  InterceptWorld w;
  const int32_t d = w.AddDefine(100);
  w.AddPowerful(0, d);
  w.AddPowerful(0, d);
  w.AddPowerful(5, d);  // not come yet
  InterceptBattle* b = w.battle.get();
  b->waveNumber = 1;
  EXPECT_EQ(GetInterceptValue(b, 24), 20000) << "none placed: every one that has come is down";
  w.Add("Pen_00", 4, 100.0f, 100.0f);
  w.Add("Pen_01", 4, 0.0f, 100.0f);
  w.Add("Pen_02", 4, 100.0f, 100.0f);
  w.Add("Pen_07", 4, 100.0f, 100.0f);  // no such row
  EXPECT_EQ(GetInterceptValue(b, 24), 10000);
  w.battle->waveScript.powerfulCount = 0;
  EXPECT_EQ(GetInterceptValue(b, 24), 0);
}

TEST(InterceptValue, TimeBonusesAreAllOrNothing) {
  InterceptWorld w;
  w.AddWave(0, 1800);  // 60 s + 8 s of par: 68 s
  InterceptBattle* b = w.battle.get();
  struct Case {
    float clock;
    int32_t k26, k27, k28, k29;
  } const cases[] = {{0.0f, 10000, 10000, 0, 0}, {240.0f, 10000, 10000, 0, 0}, {270.0f, 10000, 0, 0, 0},
                     {1200.0f, 0, 0, 0, 0}, {99999.0f, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    b->battleClock = c.clock;
    EXPECT_EQ(GetInterceptValue(b, 26), c.k26) << c.clock;
    EXPECT_EQ(GetInterceptValue(b, 27), c.k27) << c.clock;
    EXPECT_EQ(GetInterceptValue(b, 28), c.k28) << c.clock;
    EXPECT_EQ(GetInterceptValue(b, 29), c.k29) << c.clock;
  }
}

TEST(EnemyScore, NamesOfEachSourceAndTheirLimits) {
  InterceptWorld w;
  const int32_t plain = w.AddDefine(7);
  const int32_t strong = w.AddDefine(40);
  for (int32_t i = 0; i < 3; ++i) w.AddWave(0, 0, 1);
  w.AddWave(0, 0, 3);
  w.Group(3, 2).define = strong;
  w.Group(3, 2).spawnTime = 123.0f;
  w.Group(3, 0).define = 9;  // no such define
  w.AddPowerful(0, plain);
  w.AddGeneratorRow(1, 55);
  w.battle->waveScript.boss.score = 900;
  struct Case {
    const char* name;
    bool ok;
    int32_t score;
    float spawn;
  } const cases[] = {
      {"Wv_003_002", true, 40, 123.0f}, {"Wv_3", false, 0, 0.0f},      {"Wv_003_003", false, 0, 0.0f},
      {"Wv_004_000", false, 0, 0.0f},   {"Wv_003_000", false, 0, 0.0f}, {"Gen_01_00_000003e8", true, 55, 1000.0f},
      {"Gen_01_00", false, 0, 0.0f},    {"Gen_02_00_00000000", false, 0, 0.0f}, {"Gen_09_00_0", false, 0, 0.0f},
      {"Pen_00", true, 7, 0.0f},        {"Pen_01", false, 0, 0.0f},    {"Pen_", false, 0, 0.0f},
      {"IBoss", true, 900, 0.0f},       {"IBoss2", false, 0, 0.0f},    {"Villager", false, 0, 0.0f},
  };
  for (const Case& c : cases) {
    int32_t score = -5;
    float spawn = -5.0f;
    EXPECT_EQ(GetInterceptEnemyScore(w.battle.get(), c.name, &score, &spawn), c.ok) << c.name;
    EXPECT_EQ(score, c.ok ? c.score : -5) << c.name;
    EXPECT_FLOAT_EQ(spawn, c.ok ? c.spawn : -5.0f) << c.name;
  }
}

TEST(Supporters, PointFactorLevelsAndPartyStrength) {
  InterceptWorld w;
  for (int32_t i = 0; i < 10; ++i) w.AddWave(0, 600);
  InterceptBattle* b = w.battle.get();
  EXPECT_NEAR(SupporterPointFactor(b, 1), 0.0027f, 1e-6f);
  EXPECT_NEAR(SupporterPointFactor(b, 0), 0.01f, 1e-6f);
  EXPECT_NEAR(SupporterPointFactor(b, 15), 0.009f, 1e-6f);
  w.battle->waveScript.waveCount = 2;
  EXPECT_NEAR(SupporterPointFactor(b, 0), 0.47f, 1e-6f);
  w.Kind(7);
  EXPECT_NEAR(SupporterPointFactor(b, 0), 0.235f, 1e-6f);

  EXPECT_EQ(ComputePartyStrength(w.game), 36) << "all upgrade nibbles 0: 25 + 11.2";
  w.Supporter(3, 9803, 3);
  EXPECT_EQ(ComputePartyStrength(w.game), 56);
  w.Supporter(4, 9804, 0);
  w.Supporter(5, -1, 0);
  EXPECT_EQ(ComputePartyStrength(w.game), 76) << "level 0 and no flag count 10 each";
  w.Supporter(6, 20000, 0);
  const std::string log = CaptureStdout([&] { EXPECT_EQ(ComputePartyStrength(w.game), 86); });
  EXPECT_NE(log.find("GetFlag flag_no over"), std::string::npos) << log;
  // A musket of level 1: l = 1.2, 1.44 x 22.4 = 32.256 more.
  w.Flag(9851) = 0x10 | 0x100;
  EXPECT_EQ(ComputePartyStrength(w.game), 86 + 32);
}

TEST(Supporters, CutInEffects) {
  ScopedBalanceRows rows;
  rows.Set(static_cast<int32_t>(Row::SYSEFX_INT_CUTIN_HULVER) + 2, {3401.9f});
  EXPECT_EQ(GetSupportCutInEffect(2), 3401);
  EXPECT_EQ(GetSupportCutInEffect(3), 0);
  EXPECT_EQ(GetSupportCutInEffect(19), -1);
  EXPECT_EQ(GetSupportCutInEffect(-1), -1);
}

}  // namespace
