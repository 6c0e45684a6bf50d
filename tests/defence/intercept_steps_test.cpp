// The battle's side steps: the momentum and tide gauges, the support-call slots, the HUD's
// pop-ups and fades and the preparation panel.
#include "defence/intercept_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "support/fake_intercept_chars.h"
#include "support/intercept_world.h"

namespace {

// A battle in its first of two waves on a stage of that kind.
struct Steps : InterceptWorld {
  explicit Steps(int32_t kind = 0) {
    Kind(kind);
    AddWave(0, 600);
    AddWave(0, 600);
    battle->waveNumber = 0;
    scene->timeScale = 1.0f;
    scene->frameStep = 1.0f;
  }
  InterceptBattle* b() { return battle.get(); }
  void Call(int32_t slot, int32_t supporter, int32_t kind, int32_t a, int32_t strength, float remaining) {
    battle->supportCalls[slot] = SupportCall{supporter, kind, a, strength, 0, remaining, static_cast<float>(a),
                                             static_cast<float>(slot % 15) * -32.0f, 0.0f, 0.0f};
  }
  void ClearCalls() {
    for (SupportCall& c : battle->supportCalls) c = SupportCall{-1, -1, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  }
};

TEST(MomentumGauge, ShowsTheFullGaugeOnlyWhenEarnedAndNothingWhileThePartyIsDown) {
  struct Case {
    const char* what;
    int32_t waveNumber;
    float momentum;
    int32_t activeKind;  // a listed call of this kind, -1 none
    uint8_t gameOver;
    float shown, kept;
  } const cases[] = {
      {"waves left: 1000 shows 999", 0, 1000.0f, -1, 0, 999.0f, 999.0f},
      {"a kind-0 call fills it", 0, 300.0f, 0, 0, 1000.0f, 300.0f},
      {"another kind does not", 0, 300.0f, 8, 0, 300.0f, 300.0f},
      {"no wave left", 2, 200.0f, -1, 0, 1000.0f, 1000.0f},
      {"the party is down", 0, 700.0f, 0, 2, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Steps w;
    w.ClearCalls();
    if (c.activeKind >= 0) w.Call(0, 3, c.activeKind, 100, 10, 1000.0f);
    w.b()->waveNumber = c.waveNumber;
    w.b()->momentum = c.momentum;
    w.b()->momentumShown = 500.0f;
    w.scene->gameOverStage = c.gameOver;
    for (int32_t t = 0; t < 300; ++t) UpdateMomentumGauge(w.b(), 1.0f);
    EXPECT_EQ(w.b()->momentumShown, c.shown) << c.what;
    EXPECT_EQ(w.b()->momentum, c.kept) << c.what;
  }
}

TEST(MomentumGauge, ALevelChangeNotifiesOnlyWhileThePartyStands) {
  for (const uint8_t gameOver : {uint8_t{0}, uint8_t{1}}) {
    Steps w;
    w.ClearCalls();
    w.b()->momentumShown = 399.0f;
    w.b()->momentum = 600.0f;
    w.scene->gameOverStage = gameOver;
    UpdateMomentumGauge(w.b(), 1.0f);  // 399 -> 419.1: level 1 -> 2
    EXPECT_EQ(w.b()->momentumNoticeCooldown, gameOver ? 0.0f : 150.0f) << int{gameOver};
  }
}

TEST(MomentumGauge, PeriodicEffectsRunOnCrystalAndGaugeStagesOnly) {
  for (const int32_t kind : {0, 5, 6, 7, 8, 9}) {
    Steps w(kind);
    w.ClearCalls();
    CCharMgr* base = w.Add("base", 2, 500.0f, 1000.0f);
    w.b()->objects[0] = base;
    w.b()->momentum = w.b()->momentumShown = 999.0f;  // the shortest intervals
    w.Flag(551) = 150;
    const int32_t pool = w.scene->save.skillPoints;
    for (int32_t t = 0; t < 4; ++t) UpdateMomentumGauge(w.b(), 1.0f);
    const float healed = base->m_baseHp - 500.0f;
    const int32_t points = w.scene->save.skillPoints - pool;
    if (kind == 8) {
      EXPECT_GT(healed, 0.0f);  // a thousandth of the maximum per interval
      EXPECT_LE(healed, 5.0f);
    } else {
      EXPECT_EQ(healed, 0.0f) << kind;
    }
    EXPECT_EQ(points > 0, kind == 7) << kind;
  }
}

TEST(MomentumGauge, AnEndlessClockDoesNotHang) {
  Steps w(8);
  w.ClearCalls();
  w.scene->timeScale = std::numeric_limits<float>::infinity();
  UpdateMomentumGauge(w.b(), 1.0f);
  EXPECT_EQ(w.b()->momentumTick, 0.0f);
}

TEST(MomentumGauge, GuardedObjectsAndCrystalsSetTheGoal) {
  Steps w(6);
  FakeInterceptChar full{}, locked{}, unlocked{};
  full.holdValue = 1.0f;
  locked.holdValue = 0.25f;
  locked.flags = 0x100000;
  unlocked.holdValue = 0.5f;
  unlocked.rate = 1.0f;
  w.b()->objects[kInterceptGuardedFirst] = AsChar(&full);
  w.b()->momentum = 123.0f;
  SetMomentumFromStageGoal(w.b());
  EXPECT_FLOAT_EQ(w.b()->momentum, 1000.0f);  // unlocked rate 0: f = 1, g
  w.b()->objects[kInterceptGuardedFirst + 1] = AsChar(&locked);
  w.b()->objects[kInterceptGuardedFirst + 2] = AsChar(&unlocked);
  SetMomentumFromStageGoal(w.b());
  // (1 + 0.125 + 0.75) / 3 x 1000, times 2 x 0.25 for the locked one below half.
  EXPECT_NEAR(w.b()->momentum, 312.5f, 0.01f);

  // A crystal stage without a target count leaves the gauge; with one, no crystal is down yet.
  Steps c(7);
  c.b()->momentum = 77.0f;
  SetMomentumFromStageGoal(c.b());
  EXPECT_EQ(c.b()->momentum, 77.0f);
  c.Stage().crystalTarget = 10;
  SetMomentumFromStageGoal(c.b());
  EXPECT_EQ(c.b()->momentum, 0.0f);
}

TEST(TideGauge, SwingsEveryFewFramesWhateverTheStrengths) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float party, expected;
  } const cases[] = {
      {100.0f, 100.0f}, {800.0f, 0.0f},  {1e30f, 0.0f}, {100.0f, -1.0f},
      {100.0f, -1.005f}, {-50.0f, 10.0f}, {inf, 0.0f},  {0.0f, 0.0f},
  };
  const std::set<float> timers{180.0f, 126.0f, 84.0f, 54.0f, 36.0f};
  for (const Case& c : cases) {
    Steps w;
    w.b()->partyStrength = c.party;
    w.b()->expectedStrength = c.expected;
    w.b()->tide = w.b()->tideShown = 500.0f;
    std::set<float> seen;
    for (int32_t swing = 0; swing < 40; ++swing) {
      w.b()->tideTimer = 0.5f;
      UpdateTideGauge(w.b(), 1.0f);
      seen.insert(w.b()->tideTimer);
      EXPECT_GE(w.b()->tide, 0.0f);
      EXPECT_LE(w.b()->tide, 1000.0f);
    }
    for (const float t : seen) {
      bool listed = false;
      for (const float timer : timers) listed = listed || std::fabs(t - timer) < 0.001f;
      EXPECT_TRUE(listed) << c.party << " " << c.expected << " " << t;
    }
    EXPECT_GT(seen.size(), 2u) << c.party << " " << c.expected;
  }
}

TEST(TideGauge, BossStagesRiseWithTheMomentumAndTheEndFillsIt) {
  Steps boss(5);
  boss.b()->waveScript.waveTotal = 3;
  boss.b()->tide = 100.0f;
  boss.b()->momentumShown = 500.0f;
  boss.scene->frameStep = 2.0f;
  UpdateTideGauge(boss.b(), 1.0f);
  EXPECT_FLOAT_EQ(boss.b()->tide, 102.0f);

  Steps done;
  done.b()->waveNumber = 2;
  done.b()->tide = 100.0f;
  done.b()->tideTimer = 50.0f;
  UpdateTideGauge(done.b(), 1.0f);
  EXPECT_EQ(done.b()->tide, 1000.0f);
  // A level change of the shown tide gives its notice.
  EXPECT_EQ(done.b()->tideNoticeCooldown, 0.0f);
  done.b()->tideShown = 395.0f;
  done.b()->tide = 1000.0f;
  UpdateTideGauge(done.b(), 1.0f);
  EXPECT_EQ(done.b()->tideNoticeCooldown, 240.0f);
}

TEST(SupportCalls, AnEndedCallLeavesItsSlotAndTheRestMoveUp) {
  Steps w;
  w.ClearCalls();
  w.Call(0, 3, 4, 100, 10, 0.5f);
  w.Call(1, 5, 4, 100, 10, 50.0f);
  StepSupportCalls(w.b(), 1.0f);
  const SupportCall* calls = w.b()->supportCalls;
  EXPECT_EQ(calls[0].supporter, 5);
  EXPECT_FLOAT_EQ(calls[0].remaining, 49.0f);
  EXPECT_FLOAT_EQ(calls[0].fade, 0.05f);
  EXPECT_FLOAT_EQ(calls[0].rowOffset, -24.0f);  // a quarter of the way to its new row
  EXPECT_EQ(calls[1].supporter, -1);
  EXPECT_EQ(calls[19].supporter, -1);
  EXPECT_EQ(calls[19].kind, -1);

  // A full list: the last slot frees when the first ends.
  for (int32_t i = 0; i < kSupportCalls; ++i) w.Call(i, i, 4, 100, 10, i == 0 ? 0.5f : 100.0f);
  StepSupportCalls(w.b(), 1.0f);
  EXPECT_EQ(calls[0].supporter, 1);
  EXPECT_EQ(calls[18].supporter, 19);
  EXPECT_EQ(calls[19].supporter, -1);
}

TEST(SupportCalls, HealingCallsMendBasesTrapsAndTheParty) {
  struct Case {
    int32_t kind;
    uint8_t gameOver;
    float base, trap, member;
  } const cases[] = {
      {8, 0, 501.0f, 501.5f, 500.0f},
      {12, 0, 500.0f, 500.0f, 501.0f},
      {8, 2, 500.0f, 500.0f, 500.0f},  // nothing while the party is down
  };
  for (const Case& c : cases) {
    Steps w;
    w.ClearCalls();
    CCharMgr* base = w.Add("base", 2, 500.0f, 1000.0f);
    CCharMgr* trap = w.Add("trap", 2, 500.0f, 1000.0f);
    CCharMgr* fallen = w.Add("fallen", 2, 0.0f, 1000.0f);
    CCharMgr* member = w.AddMember(0, 0, 500.0f, 1000.0f);
    w.b()->objects[0] = base;
    w.b()->objects[1] = fallen;
    w.b()->objects[kInterceptDecoyFirst] = trap;
    w.Call(0, 2, c.kind, 100, 10, 50.0f);  // 0.1 % of the maximum per frame
    w.scene->gameOverStage = c.gameOver;
    StepSupportCalls(w.b(), 1.0f);
    EXPECT_FLOAT_EQ(base->m_baseHp, c.base) << c.kind;
    EXPECT_FLOAT_EQ(trap->m_baseHp, c.trap) << c.kind;
    EXPECT_FLOAT_EQ(member->m_baseHp, c.member) << c.kind;
    EXPECT_EQ(fallen->m_baseHp, 0.0f) << c.kind;
    EXPECT_EQ(w.b()->supportCalls[0].remaining, c.gameOver ? 50.0f : 49.0f) << c.kind;
  }
}

TEST(InterceptHud, ResultPanelOpensWithinTheIntervalByStageKind) {
  struct Case {
    int32_t kind;
    float timer;
    float open;
  } const cases[] = {
      {0, 370.0f, 0.0f}, {0, 364.0f, 0.5f}, {0, 200.0f, 1.0f}, {0, 96.0f, 0.5f}, {0, 91.0f, 0.0f},
      {5, 584.0f, 0.5f}, {5, 100.0f, 1.0f}, {6, 314.0f, 0.5f}, {7, 300.0f, 0.0f}, {0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Steps w(c.kind);
    w.b()->waveNumber = 1;
    w.b()->waveTimer = c.timer;
    UpdateResultPanelOpen(w.b());
    EXPECT_FLOAT_EQ(w.b()->resultPanelOpen, c.open) << c.kind << " " << c.timer;
  }
  Steps first;
  first.b()->waveTimer = 200.0f;
  UpdateResultPanelOpen(first.b());  // before the first wave has run there is no result
  EXPECT_EQ(first.b()->resultPanelOpen, 0.0f);
}

TEST(InterceptHud, OnlyTheNewestTwoPopUpsPlayTheirWholeTime) {
  Steps w;
  InterceptEventsInit(&w.b()->events);
  for (int32_t i = 0; i < 3; ++i) w.b()->popups[i] = PointPopup{0, 0.0f, 0.0f, 1, 100, 1};
  StepInterceptHud(w.b(), 1.0f);
  EXPECT_EQ(w.b()->popups[0].timer, 1);
  EXPECT_FLOAT_EQ(w.b()->popups[0].slide, 0.125f);
  EXPECT_FLOAT_EQ(w.b()->popups[1].offset, 9.3f);
  EXPECT_EQ(w.b()->popups[2].timer, 172);
  EXPECT_FLOAT_EQ(w.b()->popups[2].slide, 1.0f);
  for (int32_t t = 0; t < 8; ++t) StepInterceptHud(w.b(), 1.0f);
  EXPECT_EQ(w.b()->popups[2].shown, 0);  // cleared at 180
  EXPECT_EQ(w.b()->popups[0].timer, 9);
  EXPECT_FLOAT_EQ(w.b()->popups[0].slide, 1.0f);
  for (int32_t t = 0; t < 171; ++t) StepInterceptHud(w.b(), 1.0f);
  EXPECT_EQ(w.b()->popups[0].shown, 0);
}

TEST(InterceptHud, TheWaveInformationFadesInWhileAWaveRuns) {
  Steps w;
  InterceptEventsInit(&w.b()->events);
  w.b()->waveTimer = 0.0f;
  for (int32_t t = 0; t < 4; ++t) StepInterceptHud(w.b(), 1.0f);
  EXPECT_FLOAT_EQ(w.b()->waveInfoFade, 0.6f);
  for (int32_t t = 0; t < 4; ++t) StepInterceptHud(w.b(), 1.0f);
  EXPECT_EQ(w.b()->waveInfoFade, 1.0f);
  w.b()->waveTimer = 100.0f;
  StepInterceptHud(w.b(), 1.0f);
  EXPECT_FLOAT_EQ(w.b()->waveInfoFade, 0.85f);
  w.b()->waveNumber = -1;
  StepInterceptHud(w.b(), 1.0f);
  EXPECT_EQ(w.b()->waveInfoFade, 0.0f);
}

TEST(PrepareFade, StateTenGoesBackToPreparedAndTheAnswerIsThePrepareValue) {
  struct Case {
    int32_t state, prepare;
    bool show;
    float fadeFrom, fade;
    int32_t stateAfter;
    bool answer;
  } const cases[] = {
      {kInterceptDefeated, 0, true, 0.0f, 0.15f, kInterceptPrepared, false},
      {kInterceptDefeated, 3, false, 0.1f, 0.0f, kInterceptPrepared, true},
      {kInterceptPrepared, 1, true, 0.95f, 1.0f, kInterceptPrepared, true},
      {kInterceptConstructed, -2, false, 1.0f, 0.85f, kInterceptConstructed, false},
  };
  for (const Case& c : cases) {
    Steps w;
    w.b()->state = c.state;
    w.b()->prepareValue = c.prepare;
    w.b()->prepareFade = c.fadeFrom;
    EXPECT_EQ(StepPrepareFade(w.b(), 1.0f, c.show), c.answer) << c.state << " " << c.prepare;
    EXPECT_FLOAT_EQ(w.b()->prepareFade, c.fade) << c.state;
    EXPECT_EQ(w.b()->state, c.stateAfter);
  }
}

}  // namespace
