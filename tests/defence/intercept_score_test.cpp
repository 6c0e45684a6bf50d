// The score-event list, the shown score and the bonus checks.
#include "defence/intercept_score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fieldobj/defence_objects.h"
#include "support/intercept_world.h"

namespace {

using Row = BalanceRowId;

std::vector<ScoreEvent> Records(const InterceptEventList& events) {
  std::vector<ScoreEvent> out;
  for (const ScoreEventChunk* c = events.first; c; c = c->next)
    for (int32_t i = 0; i < c->used; ++i) out.push_back(c->records[i]);
  return out;
}

TEST(ScoreEvents, ChunksOfSixtyFourLinkedBothWays) {
  InterceptEventList events{};
  InterceptEventsInit(&events);
  ScoreEventChunk* first = events.first;
  ASSERT_NE(first, nullptr);
  for (int32_t i = 0; i < 64; ++i) AddInterceptEvent(&events, i, 1, 0);
  EXPECT_EQ(events.last, first);
  EXPECT_EQ(first->next, nullptr);
  AddInterceptEvent(&events, -10, 7, 3);
  ScoreEventChunk* second = events.last;
  ASSERT_NE(second, first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->prev, first);
  EXPECT_EQ(second->used, 1);
  EXPECT_EQ(events.count, 65);
  EXPECT_EQ(events.total, 64 * 63 / 2 - 10);
  const std::vector<ScoreEvent> records = Records(events);
  ASSERT_EQ(records.size(), 65u);
  EXPECT_EQ(records[64].kind, 7);
  EXPECT_EQ(records[64].detail, 3);
  InterceptEventsFree(&events);
  EXPECT_EQ(events.first, nullptr);
  EXPECT_EQ(events.count, 0);
  // A list that never got its chunk makes one for its first record.
  AddInterceptEvent(&events, 5, 1, 0);
  EXPECT_EQ(events.total, 5);
  EXPECT_EQ(events.first, events.last);
  InterceptEventsFree(&events);
}

TEST(ScoreEvents, TheShownScoreEasesAndSnapsAndReadsZeroWhileThePartyIsDown) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  InterceptEventsInit(&b->events);
  AddInterceptEvent(&b->events, 105, 1, 0);
  b->events.shown = 100.0f;
  AdvanceScoreDisplay(b, 1.0f);
  EXPECT_NEAR(b->events.shown, 100.0f + 5.0f * std::sin(0.1f * 1.5707964f), 1e-4f);
  AdvanceScoreDisplay(b, 0.0f);
  EXPECT_NEAR(b->events.shown, 100.0f + 5.0f * std::sin(0.1f * 1.5707964f), 1e-4f) << "no step, no move";
  b->events.shown = 104.5f;
  AdvanceScoreDisplay(b, 1.0f);
  EXPECT_EQ(b->events.shown, 105.0f) << "a gap below 1 snaps";
  // A penalty lowers the total; the shown score follows down with the same easing.
  AddInterceptEvent(&b->events, -100, 7, 0);
  AdvanceScoreDisplay(b, 1.0f);
  EXPECT_NEAR(b->events.shown, 105.0f - 100.0f * std::sin(0.1f * 1.5707964f), 1e-3f);
  w.scene->gameOverStage = 2;
  AdvanceScoreDisplay(b, 1.0f);
  EXPECT_EQ(b->events.shown, 0.0f);
  EXPECT_EQ(b->events.total, 0);
  InterceptEventsFree(&b->events);
}

// Each check adds its event the first time it finds a result; later calls give the same answer
// and no event.
TEST(BonusChecks, EachAwardsOnce) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  for (int32_t i = 0; i < 3; ++i) w.AddWave(0, 600);
  b->waveNumber = 1;
  for (Row r : {Row::INTBTL_BNSW_FLASHMOVE, Row::INTBTL_BNSW_FLASHGUARD, Row::INTBTL_BNSW_EXTRASKILL,
                Row::INTBTL_BNSW_ALLKILL, Row::INTBTL_BNSW_NODAMAGE})
    w.balance.Set(static_cast<int32_t>(r), {static_cast<float>(100 + static_cast<int32_t>(r))});
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNSS_LEFTWAVE), {700.0f});
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNSS_SAVETRAP), {40.0f});
  InterceptEventsInit(&b->events);
  struct Case {
    const char* what;
    std::function<int32_t()> check;
    std::function<void()> meet;  // makes the condition hold
    int32_t kind;
    int32_t points;
  };
  const auto value = [](Row r) { return 100 + static_cast<int32_t>(r); };
  CCharMgr* trap = nullptr;
  const Case cases[] = {
      {"flash move", [&] { return CheckBonusFlashMove(b) ? 1 : 0; }, [&] { b->bonus.flashMoveDone = 1; }, 5,
       value(Row::INTBTL_BNSW_FLASHMOVE)},
      {"flash guard", [&] { return CheckBonusFlashGuard(b) ? 1 : 0; }, [&] { b->bonus.flashGuardDone = 1; }, 5,
       value(Row::INTBTL_BNSW_FLASHGUARD)},
      {"extra skill", [&] { return CheckBonusExtraSkill(b) ? 1 : 0; }, [&] { b->bonus.extraSkillDone = 1; }, 5,
       value(Row::INTBTL_BNSW_EXTRASKILL)},
      {"all kill", [&] { return CheckBonusAllKill(b) ? 1 : 0; }, [&] { b->waveMissed = 0; }, 5,
       value(Row::INTBTL_BNSW_ALLKILL)},
      {"no damage", [&] { return CheckBonusNoDamage(b) ? 1 : 0; }, [&] { b->damageTaken[1] = 0.5f; }, 5,
       value(Row::INTBTL_BNSW_NODAMAGE)},
      {"save trap", [&] { return CheckBonusSaveTrap(b); },
       [&] { b->objects[12] = trap = w.Add("decoy", 2, 10.0f, 10.0f); }, 6, 40},
      {"left waves", [&] { return CheckBonusLeftWave(b); }, [] {}, 6, 2 * 700},
  };
  b->waveMissed = 1;
  b->damageTaken[1] = 1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t before = b->events.count;
    if (c.kind == 5 || c.kind == 6) {
      if (std::string(c.what) != "left waves") {
        EXPECT_EQ(c.check(), 0) << "before the condition holds";
        EXPECT_EQ(b->events.count, before);
      }
    }
    c.meet();
    const int32_t first = c.check();
    EXPECT_EQ(c.check(), first);
    EXPECT_EQ(b->events.count, before + 1);
    const ScoreEvent last = Records(b->events).back();
    EXPECT_EQ(last.kind, c.kind);
    EXPECT_EQ(last.points, c.points);
  }
  (void)trap;
  InterceptEventsFree(&b->events);
}

TEST(BonusChecks, TimeSpeedFallsFromTheParToHalfAgainAsLong) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNSS_TIMESPD), {3000.0f});
  InterceptEventsInit(&b->events);
  EXPECT_EQ(CheckBonusTimeSpeed(b), 0) << "no waves: nothing to beat";
  EXPECT_EQ(b->events.count, 0);
  w.AddWave(0, 760);  // S = 1000
  struct Case {
    float clock;
    int32_t points;
  } const cases[] = {{0.0f, 3000}, {1000.0f, 3000}, {1250.0f, 1500}, {1500.0f, 0}, {4000.0f, 0}};
  for (const Case& c : cases) {
    b->battleClock = c.clock;
    b->bonus.timeSpeedAwarded = 0;
    EXPECT_EQ(CheckBonusTimeSpeed(b), c.points) << c.clock;
  }
  w.scene->gameOverStage = 2;
  b->battleClock = 0.0f;
  b->bonus.timeSpeedAwarded = 0;
  EXPECT_EQ(CheckBonusTimeSpeed(b), 0) << "nothing while the party is down";
  InterceptEventsFree(&b->events);
}

// Twelve waves name twelve base slots, but slots 10 and 11 hold decoys: only the ten bases
// count, the last standing one giving the level.
TEST(BonusChecks, SaveBaseReadsOnlyTheBaseSlots) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  for (int32_t i = 0; i < 12; ++i) w.AddWave(0, 600);
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNSS_SAVEBASE), {100.0f});
  InterceptEventsInit(&b->events);
  EXPECT_EQ(CheckBonusSaveBase(b), 0) << "no base";
  auto* base = w.AddAs<CItcObj_Base>("base", 2, 50.0f, 100.0f);
  base->m_stage = 1;
  auto* dormant = w.AddAs<CItcObj_Base>("dormant", 2, 100.0f, 100.0f);
  dormant->m_flags |= kCharFlagParked;
  b->objects[9] = base;
  b->objects[8] = dormant;
  b->objects[10] = w.AddAs<CItcObj_Decoy>("decoy", 2, 100.0f, 100.0f);
  b->objects[11] = w.AddAs<CItcObj_Decoy>("decoy", 2, 100.0f, 100.0f);
  EXPECT_EQ(CheckBonusSaveBase(b), 200);
  EXPECT_EQ(Records(b->events).back().points, 200);
  InterceptEventsFree(&b->events);
}

TEST(BonusChecks, KillRateDamageRateGeneratorsAndPerfect) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNSS_KILLRATE), {1000.0f});
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNSS_DAMAGERATE), {1000.0f});
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNSS_GENERATOR), {300.0f});
  w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNSS_PERFECT), {5000.0f});
  InterceptEventsInit(&b->events);
  b->battleKills = 3;
  b->battleMissed = 1;
  EXPECT_EQ(CheckBonusKillRate(b), 500);
  EXPECT_EQ(CheckBonusDamageRate(b), 0) << "no party";
  w.AddMember(0, 0, 100.0f, 100.0f);
  w.AddMember(1, 1, 300.0f, 300.0f);
  b->damageTaken[0] = 50.0f;
  EXPECT_EQ(CheckBonusDamageRate(b), 750);  // 1 - 2 x 50 / 400
  b->objects[kInterceptGeneratorFirst] = w.Add("gen", 4, 0.0f, 100.0f);
  b->objects[kInterceptGeneratorFirst + 3] = w.Add("gen", 4, 10.0f, 100.0f);
  EXPECT_EQ(CheckBonusGenerator(b), 300);
  EXPECT_EQ(CheckBonusPerfect(b), 0) << "a generator stands";
  const int32_t before = b->events.count;
  EXPECT_EQ(CheckBonusPerfect(b), 0);
  EXPECT_EQ(b->events.count, before);
  InterceptEventsFree(&b->events);
}

TEST(BonusChecks, TheBossEscapePenaltyTakesHalfTheScoreOnce) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  InterceptEventsInit(&b->events);
  AddInterceptEvent(&b->events, 1001, 0, 0);
  EXPECT_EQ(CheckBossEscapePenalty(b), 50);
  EXPECT_EQ(b->events.total, 1001 - 500);
  EXPECT_EQ(CheckBossEscapePenalty(b), 50);
  EXPECT_EQ(b->events.count, 2) << "once";
  b->bonus.bossEscapeAwarded = 0;
  b->objects[kInterceptBossSlot] = w.Add("IBoss", 4, 0.0f, 1000.0f);
  EXPECT_EQ(CheckBossEscapePenalty(b), 0) << "the boss fell";
  InterceptEventsFree(&b->events);
}

}  // namespace
