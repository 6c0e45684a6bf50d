// The running battle's main step through the scene's call order: the interval timeline, the
// waves with enemies that the test brings in and kills, the supporters' rotation, the wave-end
// scripts, the fallen party, the end fade into the tally; and the boss of boss stages.
#include "defence/intercept_update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "defence/intercept_lifecycle.h"
#include "defence/intercept_scene.h"
#include "defence/intercept_tally.h"
#include "field/async_load.h"
#include "game/object_refs.h"
#include "defence/intercept_internal.h"
#include "game/screen_fade.h"
#include "support/intercept_world.h"
#include "support/scripted_input.h"

namespace intercept_update_test {
namespace {

constexpr int32_t kFailedEffect = 3060, kClearEffect = 3070;

std::vector<int32_t>& PlayedEffects() {
  static std::vector<int32_t> played;  // test-only: what the battle's effect hook was asked to play
  return played;
}

// A battle as the set-up leaves it (state 4, wave -1, the one-frame timer) on a stage of that kind
// with two waves of one enemy each, a bound screen fade and recorded screen effects.
struct BattleWorld : InterceptWorld {
  explicit BattleWorld(int32_t kind = 0, int32_t waves = 2) {
    Kind(kind);
    const int32_t define = AddDefine(1);
    for (int32_t w = 0; w < waves; ++w) {
      AddWave(0, 600, 1);
      Wave(w).enemyCap = 5;
      Wave(w).cell5 = 1;
      Group(w, 0) = WaveGroupRow{0, define, 0, 0.0f};
    }
    battle->waveTimer = 1.0f;
    battle->supportTimerA = 300.0f;
    battle->supportTimerB = 450.0f;
    battle->supportBanner = -1;
    battle->hintTime = -1.0f;
    InterceptEventsInit(&battle->events);
    InterceptTallyReset(battle.get());
    scene->frameStep = 1.0f;
    scene->timeScale = 1.0f;
    InitScreenFade(&game->fade, nullptr, -1);
    BindScreenFade(&game->fade);
    balance.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_INT_FAILED), {kFailedEffect});
    balance.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_INT_STAGECLEAR), {kClearEffect});
    PlayedEffects().clear();
    GetInterceptWorldHooks().playEffect = [](InterceptBattle*, int32_t id, const float*, float, bool) -> EffectHandle {
      PlayedEffects().push_back(id);
      return 0;
    };
  }
  ~BattleWorld() {
    AsyncLoadCancelAll();
    GetInterceptWorldHooks() = InterceptWorldHooks{};
    BindScreenFade(nullptr);
  }
  InterceptBattle* b() { return battle.get(); }
  // One scene tick: the battle's steps, then the fade as the scene's tail moves it.
  void Tick(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) {
      RunInterceptBattleSteps(scene, 1.0f, 1.0f, false, true);
      ScreenFadeUpdate(1.0f);
    }
  }
  // Ticks until the condition holds; the ticks taken (the limit when it never did).
  template <typename F>
  int32_t TickUntil(F done, int32_t limit = 2000) {
    int32_t n = 0;
    while (!done() && n < limit) {
      Tick();
      ++n;
    }
    return n;
  }
  // The queued creations enter the field as standing monsters.
  std::vector<CCharMgr*> Arrive(float life = 100.0f) {
    std::vector<CCharMgr*> out;
    for (int32_t i = 0; i < AsyncLoadCount(); ++i) out.push_back(Add(AsyncLoadAt(i)->Text(kAtName), 4, life, life));
    AsyncLoadCancelAll();
    return out;
  }
  static void Kill(const std::vector<CCharMgr*>& list) {
    for (CCharMgr* c : list) c->m_baseHp = 0.0f;
  }
  // Runs a wave from its start to its clearing: one enemy comes, is killed, the wave clears.
  void FightWave() {
    ASSERT_LT(TickUntil([&] { return AsyncLoadCount() > 0; }, 10), 10);
    const auto enemies = Arrive();
    Tick(5);
    EXPECT_EQ(b()->waveTimer, 0.0f) << "a standing enemy holds the wave";
    Kill(enemies);
    const int32_t wave = b()->waveNumber;
    Tick();
    EXPECT_EQ(b()->waveNumber, wave + 1);
  }
};

// The whole of a two-wave stage: the one-frame timer, the 90-frame interval, the announcements,
// both waves, the supporter notice and jump of the second interval, the clear effect, the
// covering fade, the settlement into state 6, the tally into state 11.
TEST(BattleRun, ATwoWaveStageRunsFromItsBuildThroughTheTally) {
  BattleWorld w;
  w.Supporter(3, -1, 0);
  w.Tick();
  EXPECT_EQ(w.b()->waveNumber, -1);
  EXPECT_EQ(w.b()->waveTimer, 0.0f) << "the first tick runs the one-frame timer down";
  w.Tick();
  EXPECT_EQ(w.b()->waveNumber, 0);
  EXPECT_EQ(w.b()->waveTimer, 90.0f) << "the second tick opens the 90-frame interval";
  w.Tick(29);
  EXPECT_EQ(w.b()->waveStartClock, 999999.0f);
  w.Tick();
  EXPECT_EQ(w.b()->waveTimer, 60.0f);
  EXPECT_EQ(w.b()->waveStartClock, 0.0f) << "wave 0 announced after 30 counted frames";
  EXPECT_EQ(w.Keys(), (std::vector<std::pair<int32_t, int32_t>>{{149, 53}})) << "the first wave's notice";
  w.Tick(59);
  EXPECT_EQ(w.b()->waveTimer, 1.0f);
  w.Tick();
  EXPECT_EQ(w.b()->waveTimer, 0.0f) << "wave 0 starts 60 frames later";
  EXPECT_TRUE(IsInterceptPhase(w.scene, 1, false)) << "the game's rules see a running battle";
  w.FightWave();
  EXPECT_EQ(w.b()->waveTimer, 240.0f);

  // The second interval: the supporter notice at 170, the jump below 92, the last wave at 60.
  w.Tick(70);
  EXPECT_EQ(w.b()->waveTimer, 170.0f);
  w.Tick(78);
  EXPECT_EQ(w.b()->waveTimer, 92.0f);
  w.Tick();
  EXPECT_FLOAT_EQ(w.b()->waveTimer, 91.999f);
  w.TickUntil([&] { return w.b()->waveTimer == 0.0f; });
  w.FightWave();
  EXPECT_EQ(w.b()->waveNumber, 2);
  EXPECT_TRUE(IsWavesExhausted(w.b(), 2));

  // No wave left: the crossing of 0 plays the stage-clear effect and fades the screen out.
  EXPECT_TRUE(PlayedEffects().empty());
  w.TickUntil([&] { return w.game->fade.kind == 2; });
  EXPECT_EQ(PlayedEffects(), std::vector<int32_t>{kClearEffect});
  EXPECT_EQ(w.game->fade.frames, 31);
  EXPECT_EQ(w.b()->state, kInterceptFighting) << "the battle waits for the fade to cover";
  const int32_t covered = w.TickUntil([&] { return w.b()->state != kInterceptFighting; });
  EXPECT_GE(covered, 29);
  EXPECT_LE(covered, 32);
  EXPECT_EQ(w.b()->state, kInterceptOver);
  EXPECT_TRUE(w.scene->sceneState & 0x10u);
  EXPECT_FALSE(IsInterceptPhase(w.scene, 1, false)) << "over: no longer a fighting phase";
  EXPECT_TRUE(IsInterceptEnding(w.scene));
  EXPECT_EQ(PlayedEffects(), std::vector<int32_t>{kClearEffect}) << "settled once, nothing played again";

  // In state 6 the battle's steps stand still; the tally takes over and ends the battle.
  const float timer = w.b()->waveTimer;
  w.Tick(10);
  EXPECT_EQ(w.b()->waveTimer, timer);
  // The tally under confirm presses now and then, with an empty reward block.
  w.Stage().tiers[0] = StageRewardTier{0, {-1, -1, -1}, {0, 0, 0}};
  for (int32_t t = 1; t < 4; ++t) w.Stage().tiers[t].threshold = 1000000;
  ScriptedInput input(w.game);
  for (int32_t n = 0; w.b()->state == kInterceptOver && n < 3000; ++n) {
    if (n % 50 == 49) input.Set({{}, {{kBtnEast, 1}}});
    else input.Idle();
    UpdateInterceptTally(w.b(), 1.0f);
  }
  EXPECT_TRUE(w.b()->state == kInterceptFinished || w.b()->state == kInterceptResult) << w.b()->state;
  EXPECT_FALSE(w.scene->sceneState & 0x10u);
  // The stage's record: a new one, of the only reachable tier (tier 0, rank code 2), with this
  // run's score (nothing scored: the enemies fell without a blow).
  const InterceptStageRecord* record = nullptr;
  for (const InterceptStageRecord& r : w.scene->services.stageRecords)
    if (r.stage == 1) record = &r;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->bits, 0x12);
  EXPECT_EQ(record->bestScore, w.b()->events.total);
}

// Frames of the interval count only while the navigator is silent below the jump threshold;
// above it they count regardless.
TEST(BattleRun, TheNavigatorHoldsTheIntervalBelowItsJumpOnly) {
  struct Case {
    const char* what;
    int32_t kind;
    float start, busy;
    int32_t ticks;
    float expected;
  } const cases[] = {
      {"below 92, silent", 0, 90.0f, 0.0f, 10, 80.0f},
      {"below 92, speaking 5.5 frames", 0, 90.0f, 5.5f, 10, 85.0f},
      {"kind 0 from 240: the jump at 92", 0, 240.0f, 0.0f, 149, 91.999f},
      {"kind 0 from 240 while speaking: the jump still comes", 0, 240.0f, 500.0f, 149, 91.999f},
      {"kind 7 from 240: below its 310, no jump", 7, 240.0f, 0.0f, 149, 91.0f},
      {"kind 7 from 240 while speaking: it waits", 7, 240.0f, 500.0f, 149, 240.0f},
      {"kind 6 resumed at 310: the first tick jumps", 6, 310.0f, 500.0f, 1, 91.999f},
      {"kind 5 from 630: the jump at 92", 5, 630.0f, 0.0f, 539, 91.999f},
  };
  for (const Case& c : cases) {
    BattleWorld w(c.kind);
    w.b()->waveNumber = 1;
    w.b()->waveTimer = c.start;
    w.b()->navigatorBusy = c.busy;
    w.Tick(c.ticks);
    EXPECT_FLOAT_EQ(w.b()->waveTimer, c.expected) << c.what;
  }
}

// The sound cue and the supporter notice by stage kind: kind 5 notices at 170 from 630; kinds 6
// and 7 give none from 240; the other kinds from 240 but not after a wave of kind 6 (150).
TEST(BattleRun, TheSupporterNoticeComesOnlyWhereTheIntervalReachesIt) {
  struct Case {
    int32_t kind;
    int32_t waveKind;
    float start;
    bool notice;
  } const cases[] = {{0, 0, 240.0f, true}, {0, 6, 150.0f, false}, {7, 0, 240.0f, false}, {5, 0, 630.0f, true}};
  for (const Case& c : cases) {
    BattleWorld w(c.kind);
    w.Supporter(4, -1, 0);
    const int32_t line = w.Line(129 + 4, 69, -1);
    (void)line;
    w.b()->waveNumber = 1;
    w.b()->waveTimer = c.start;
    w.Tick(static_cast<int32_t>(c.start) - 100);
    bool noticed = false;
    for (const auto& k : w.Keys()) noticed = noticed || (k.first == 133 && k.second == 69);
    EXPECT_EQ(noticed, c.notice) << "kind " << c.kind << " from " << c.start;
  }
}

// The rotation: an available supporter is called at both timers' end and restarts them at 300
// and 450 with points and momentum; an unavailable one only moves the deck and restarts them at
// 90 and 135.
TEST(SupportRotation, AnUnavailableSupporterOnlyMovesTheDeck) {
  BattleWorld w;
  w.Supporter(2, -1, 0);
  w.b()->supportDeck[0] = 5;  // never joined
  w.b()->supportDeck[1] = 2;
  w.b()->supportDeckCount = 2;
  w.b()->waveNumber = 0;
  w.b()->waveTimer = 0.0f;
  w.b()->supportTimerA = 0.5f;
  w.b()->supportTimerB = 0.5f;
  w.b()->momentum = 100.0f;
  w.Add("Wv_000_000", 4, 100.0f, 100.0f);  // keeps the wave running
  w.b()->waveCursor = 1;
  w.Tick();
  EXPECT_EQ(w.b()->supportTimerB, 90.0f);
  EXPECT_EQ(w.b()->supportTimerA, 135.0f);
  EXPECT_EQ(w.b()->supportDeckPos, 1);
  EXPECT_EQ(w.b()->supportPoints[5], 0);
  EXPECT_EQ(w.b()->supportCalls[0].supporter, -1);

  const int32_t ticks = w.TickUntil([&] { return w.b()->supportDeckPos == 0; }, 200);
  EXPECT_LT(ticks, 200);
  EXPECT_EQ(w.b()->supportTimerB, 300.0f);
  EXPECT_EQ(w.b()->supportTimerA, 450.0f);
  EXPECT_GT(w.b()->supportPoints[2], 0);
  EXPECT_EQ(w.b()->supportBanner, 2);
}

// The scene's call order: nothing in a result state; the preparation fade while prepared (state
// 10 back to 1 with a prepare value); the gauges beside the main step except on kind-9 stages.
TEST(BattleSteps, WhichStepsRunFollowsTheStateAndTheStageKind) {
  struct Case {
    const char* what;
    int32_t kind, state, prepare;
    bool timerRuns, gaugeMoves;
    int32_t stateAfter;
  } const cases[] = {
      {"fighting", 0, kInterceptFighting, 0, true, true, kInterceptFighting},
      {"kind 9: no gauges", 9, kInterceptFighting, 0, true, false, kInterceptFighting},
      {"over", 0, kInterceptOver, 0, false, false, kInterceptOver},
      {"finished", 0, kInterceptFinished, 0, false, false, kInterceptFinished},
      {"defeated with a prepare value", 0, kInterceptDefeated, 1, false, false, kInterceptPrepared},
      {"defeated without one", 0, kInterceptDefeated, 0, false, false, kInterceptDefeated},
  };
  for (const Case& c : cases) {
    BattleWorld w(c.kind);
    w.b()->state = c.state;
    w.b()->prepareValue = c.prepare;
    w.b()->waveNumber = 0;
    w.b()->waveTimer = 50.0f;
    w.b()->momentum = 400.0f;
    w.b()->momentumShown = 0.0f;
    w.Tick();
    EXPECT_EQ(w.b()->waveTimer != 50.0f, c.timerRuns) << c.what;
    EXPECT_EQ(w.b()->momentumShown != 0.0f, c.gaugeMoves) << c.what;
    EXPECT_EQ(w.b()->state, c.stateAfter) << c.what;
  }
}

// The coming call is announced once, when the larger timer falls below 150: the supporter at the
// announcement position speaks its line 83.
TEST(SupportRotation, TheNextCallIsAnnouncedWhenItsTimerPassesOneHundredFifty) {
  BattleWorld w;
  w.Supporter(2, -1, 0);
  w.b()->supportDeck[0] = 2;
  w.b()->supportDeck[1] = 5;
  w.b()->supportDeckCount = 2;
  w.b()->waveNumber = 0;
  w.b()->waveTimer = 0.0f;
  w.b()->waveCursor = 1;
  w.Add("Wv_000_000", 4, 100.0f, 100.0f);
  w.b()->supportTimerA = 160.0f;  // loses 1.5 a tick
  w.b()->supportTimerB = 100.0f;
  auto announced = [&] {
    int32_t n = 0;
    for (const auto& k : w.Keys()) n += k == std::pair<int32_t, int32_t>{131, 83} ? 1 : 0;
    return n;
  };
  w.Tick(6);
  EXPECT_EQ(announced(), 0);
  w.Tick();  // 151 -> 149.5
  EXPECT_EQ(announced(), 1);
  w.Tick(20);
  EXPECT_EQ(announced(), 1) << "once";
}

// Enemies of a define with a life value leave once the battle clock passes it, and are taken
// off the field (a miss) once out of play; a define without one never expires.
TEST(WaveEnemies, OnlyEnemiesWithALifeValueExpire) {
  for (const int32_t duration : {100, 0}) {
    BattleWorld w(0, 1);
    w.AddDefine(1, duration);
    w.Group(0, 0).define = 1;
    w.Group(0, 0).spawnTime = 45.0f;
    w.b()->waveNumber = 0;
    w.b()->waveTimer = 0.0f;
    w.b()->waveCursor = 1;
    w.b()->battleClock = 140.0f;
    w.b()->enemyHpLeft = 100.0f;
    CCharMgr* enemy = w.Add("Wv_000_000", 4, 100.0f, 100.0f);
    w.Tick(10);
    EXPECT_EQ(enemy->m_aiState == 13, duration > 0) << duration;
    enemy->SetPos(-200000.0f, 0.0f, 0.0f);  // it walked off
    w.Tick();
    EXPECT_EQ(w.b()->waveMissed, duration > 0 ? 1 : 0) << duration;
    EXPECT_EQ(w.b()->enemyHpLeft, duration > 0 ? 0.0f : 100.0f) << duration;
    EXPECT_EQ((enemy->m_flags & 0x100004u) == 0x100004u, duration > 0) << duration;
  }
}

// A hostile wave (rows due on every pass, no alive limit to speak of) cannot hold the step: the
// loader refuses what it has no room for, and the step returns.
TEST(WaveEnemies, AWaveWithoutALimitCannotHoldTheStep) {
  BattleWorld w(0, 1);
  w.Wave(0).kind = 5;
  w.Wave(0).enemyCap = 2000000000;
  w.b()->waveNumber = 0;
  w.b()->waveTimer = 0.0f;
  w.b()->waveClock = 0.5f;
  w.Tick();
  EXPECT_GT(AsyncLoadCount(), 0);
  EXPECT_EQ(w.b()->state, kInterceptFighting);
}

// A wave-end label runs once and suspends the battle; "/" labels are ignored; the resumed battle
// jumps from its threshold and announces the next wave at 60.
TEST(WaveEndLabel, RunsOnceSuspendsAndResumesAtTheThreshold) {
  struct Case {
    const char* label;
    bool runs;
  } const cases[] = {{"ev01:WAVE_END", true}, {"/ev01:WAVE_END", false}};
  for (const Case& c : cases) {
    BattleWorld w(0, 3);
    std::vector<char> strings(64, '\0');
    std::snprintf(strings.data() + 1, 60, "%s", c.label);
    w.b()->waveScript.strings = strings.data();
    w.Wave(0).endCall = 1;
    w.b()->eventsEnabled = 1;
    w.b()->waveNumber = 1;
    w.b()->waveTimer = 61.0f;
    w.Tick();
    EXPECT_EQ(FindPostedEvent(w.game, c.label, nullptr), c.runs) << c.label;
    if (!c.runs) {
      EXPECT_EQ(w.b()->state, kInterceptFighting);
      EXPECT_EQ(w.b()->waveStartClock, 0.0f) << "the wave is announced instead";
      w.b()->waveScript.strings = nullptr;
      continue;
    }
    EXPECT_EQ(w.b()->state, kInterceptSuspended);
    EXPECT_EQ(w.b()->waveTimer, 92.0f);
    EXPECT_EQ(w.Wave(0).endCall, 0) << "the label is erased";
    w.Tick(5);
    EXPECT_EQ(w.b()->waveTimer, 92.0f) << "a suspended battle does not run";
    SetInterceptState(w.b(), kInterceptFighting);  // as InterceptResume does on the battle map
    w.Tick();
    EXPECT_FLOAT_EQ(w.b()->waveTimer, 91.999f);
    w.TickUntil([&] { return w.b()->waveStartClock == 0.0f; }, 40);
    EXPECT_NEAR(w.b()->waveTimer, 60.0f, 0.01f);
    EXPECT_EQ(w.b()->state, kInterceptFighting) << "the label does not run again";
    w.b()->waveScript.strings = nullptr;
  }
}

// The party falling starts the countdown from 150 (from above 150 or from 0), plays the failed
// effect at 60 and covers the screen after 150 frames into state 6.
TEST(PartyFallen, TheCountdownStartsFromOneHundredFiftyAndEndsInTheResult) {
  for (const float start : {240.0f, 0.0f, 100.0f}) {
    BattleWorld w;
    w.b()->waveNumber = 0;
    w.b()->waveTimer = start;
    w.scene->gameOverStage = 2;
    w.Tick();
    EXPECT_EQ(w.b()->waveTimer, (start == 100.0f ? 100.0f : 150.0f) - 1.0f) << start;
    w.TickUntil([&] { return !PlayedEffects().empty(); });
    EXPECT_EQ(PlayedEffects(), std::vector<int32_t>{kFailedEffect});
    EXPECT_EQ(w.b()->waveTimer, 60.0f);
    w.TickUntil([&] { return w.game->fade.kind == 2; });
    EXPECT_EQ(w.game->fade.frames, 46);
    w.TickUntil([&] { return w.b()->state != kInterceptFighting; });
    EXPECT_EQ(w.b()->state, kInterceptOver) << start;
  }
}

// A resumed battle whose waves are over ends at once under the covering screen InterceptResume
// leaves.
TEST(BattleRun, AResumeWithNoWaveLeftEndsAtOnce) {
  BattleWorld w;
  w.b()->waveNumber = 2;
  w.b()->resumeFinish = 1;
  w.game->fade.kind = 2;
  w.game->fade.frames = 2;
  w.game->fade.level = 2.0f;
  w.Tick();
  EXPECT_EQ(w.b()->state, kInterceptOver);
}

// ---- The boss ---------------------------------------------------------------------------------

struct BossRun : BattleWorld {
  BossRun() : BattleWorld(5, 3) {
    b()->waveScript.waveTotal = 3;
    b()->waveScript.boss.wave = 1;
    b()->waveNumber = 0;
    b()->waveTimer = 0.0f;
  }
  CCharMgr* Boss(float life = 100.0f) { return Add("IBoss", 4, life, life); }
};

TEST(StageBoss, AMapPlacedBossIsAdoptedOnceWithFiveTimesItsLife) {
  BossRun w;
  CCharMgr* boss = w.Boss(200.0f);
  w.Tick();
  EXPECT_EQ(w.b()->objects[kInterceptBossSlot], boss);
  EXPECT_EQ(boss->m_baseMaxHp, 1000.0f);
  EXPECT_EQ(boss->m_baseHp, 1000.0f);
  w.Tick(3);
  EXPECT_EQ(boss->m_baseMaxHp, 1000.0f) << "adopted once";
  EXPECT_EQ(AsyncLoadCount(), 0) << "a placed boss is not called in";
}

TEST(StageBoss, TheBossIsCalledInOnceWhenTheAppearanceFlagRises) {
  BossRun w;
  w.b()->waveTimer = 1.0f;  // the wave 0 start: boss wave 1 - 1
  w.Tick();
  ASSERT_EQ(AsyncLoadCount(), 1);
  EXPECT_STREQ(AsyncLoadAt(0)->Text(kAtName), "IBoss");
  EXPECT_EQ(w.b()->hintKind, 1);
  w.b()->waveTimer = 1.0f;
  w.Tick();
  EXPECT_EQ(AsyncLoadCount(), 1) << "no second request while one is pending";
}

// One warp per quarter crossed, even from 80 % to 20 % in one tick; the warp waits for the
// sight byte; the boss returns after 210 frames.
TEST(StageBoss, OneWarpPerTickOfQuartersAndItWaitsForTheSightByte) {
  BossRun w;
  CCharMgr* boss = w.Boss(100.0f);
  w.Tick(2);
  ASSERT_EQ(w.b()->bossEngaged, 1);
  w.b()->bossSight = 1;
  boss->m_baseHp = 350.0f;  // 100 % -> 70 %
  w.Tick(3);
  EXPECT_EQ(w.b()->bossWarpPending, 1) << "75 % crossed";
  EXPECT_TRUE(InPlay(boss)) << "on screen: it waits";
  w.b()->bossSight = 0;
  w.Tick();
  EXPECT_FALSE(InPlay(boss));
  EXPECT_EQ(w.b()->bossWarpPending, 0);
  EXPECT_EQ(w.b()->bossWarpTimer, 210.0f);
  EXPECT_EQ(w.TickUntil([&] { return InPlay(boss); }, 400), 210) << "back after 210 frames";

  // 80 % to 20 % in one tick: three marks, one warp.
  w.b()->bossLifeMark = 400.0f;
  boss->m_baseHp = 100.0f;
  w.Tick();
  EXPECT_FALSE(InPlay(boss));
  w.Tick();
  EXPECT_EQ(w.b()->bossWarpPending, 0) << "no second warp queued";
  EXPECT_EQ(w.b()->bossWarpTimer, 209.0f);
}

TEST(StageBoss, AnIntervalRaisesARunningWarpTimerToThirtyOrWarpsAtOnce) {
  for (const float timer : {10.0f, 0.0f}) {
    BossRun w;
    CCharMgr* boss = w.Boss(100.0f);
    w.Tick(2);
    w.b()->bossWarpTimer = timer;
    w.b()->waveTimer = 400.0f;
    w.Tick();
    if (timer > 0.0f) {
      EXPECT_EQ(w.b()->bossWarpTimer, 29.0f);
      EXPECT_TRUE(InPlay(boss));
    } else {
      EXPECT_FALSE(InPlay(boss)) << "without a running timer it warps as soon as it may";
    }
  }
}

TEST(StageBoss, AfterTheDefeatEveryNonGeneratorMonsterFallsEachTick) {
  BossRun w;
  CCharMgr* boss = w.Boss(100.0f);
  CCharMgr* generator = w.Add("generator", 4, 50.0f, 50.0f);
  w.b()->objects[kInterceptGeneratorFirst] = generator;
  CCharMgr* early = w.Add("Gen_00_00_00000000", 4, 30.0f, 30.0f);
  w.Tick();
  boss->m_baseHp = 0.0f;
  w.Tick();
  EXPECT_LT(early->m_baseHp, 1.0f);
  EXPECT_EQ(generator->m_baseHp, 50.0f) << "generators keep standing";
  CCharMgr* late = w.Add("Wv_000_000", 4, 30.0f, 30.0f);
  w.Tick();
  EXPECT_LT(late->m_baseHp, 1.0f) << "a later arrival falls too";
}

}  // namespace
}  // namespace intercept_update_test
