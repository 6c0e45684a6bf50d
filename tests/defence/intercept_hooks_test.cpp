// What kills, generators, crystals and the leader's hits report to the battle, the supporters'
// points and the settlement at the battle's end.
#include "defence/intercept_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defence/intercept_score.h"
#include "fieldobj/defence_objects.h"
#include "support/intercept_world.h"

namespace {

using Row = BalanceRowId;

// The records of one kind (and detail, unless -1).
int32_t CountEvents(const InterceptEventList& events, int32_t kind, int32_t detail = -1) {
  int32_t n = 0;
  for (const ScoreEventChunk* c = events.first; c; c = c->next)
    for (int32_t i = 0; i < c->used; ++i)
      n += c->records[i].kind == kind && (detail < 0 || c->records[i].detail == detail) ? 1 : 0;
  return n;
}

// A battle of one wave whose enemy "Wv_000_000" scores 100 and spawned at spawnTime; the
// enemy stands on the ground.
struct KillWorld {
  explicit KillWorld(float spawnTime) {
    w.AddWave(0, 600, 1);
    w.Group(0, 0).define = w.AddDefine(100);
    w.Group(0, 0).spawnTime = spawnTime;
    w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNS_MULTIKILL), {300.0f});
    w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNS_QUICKKILL), {400.0f});
    w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNS_AERIALFINISH), {500.0f});
    w.balance.Set(static_cast<int32_t>(Row::INTBTL_BNS_SKILLFINISH), {600.0f});
    enemy = w.Add("Wv_000_000", 4, 0.0f, 100.0f);
    enemy->m_onGround = 1;
    enemy->m_typeId = 77;
    b = w.battle.get();
    b->waveNumber = 0;
    InterceptEventsInit(&b->events);
  }
  ~KillWorld() { InterceptEventsFree(&b->events); }
  void KillAt(float clock) {
    b->battleClock = clock;
    ReportInterceptScore(b, 0, enemy);
  }
  InterceptWorld w;
  CCharMgr* enemy;
  InterceptBattle* b;
};

TEST(KillReports, ThreeKillsWithinThirtyFramesGiveOneMultiKill) {
  KillWorld k(-1000.0f);
  k.KillAt(100.0f);
  k.KillAt(110.0f);
  EXPECT_EQ(CountEvents(k.b->events, 4, 3), 0);
  k.KillAt(125.0f);  // the two before the first are still -1
  EXPECT_EQ(CountEvents(k.b->events, 4, 3), 1);
  EXPECT_EQ(k.b->popups[0].labelKind, 3);
  EXPECT_EQ(k.b->popups[0].points, 300);
  k.KillAt(128.0f);
  EXPECT_EQ(CountEvents(k.b->events, 4, 3), 1) << "a fourth kill right after does not repeat it";
  EXPECT_EQ(CountEvents(k.b->events, 0, 77), 4);
  EXPECT_EQ(k.b->waveKills, 4);
  EXPECT_EQ(k.b->battleKills, 4);
  EXPECT_EQ(k.b->killTimeIndex, 4);
  EXPECT_EQ(k.b->events.total, 4 * 100 + 300);
  EXPECT_EQ(CountEvents(k.b->events, 4, 4), 0) << "spawned long ago";
  EXPECT_EQ(CountEvents(k.b->events, 4, 1), 0) << "on the ground";
}

TEST(KillReports, AQuickKillIsOneWithinOneHundredFiftyFramesOfTheSpawn) {
  struct Case {
    float clock;
    int32_t quick;
  } const cases[] = {{1149.0f, 1}, {1150.0f, 0}};
  for (const Case& c : cases) {
    KillWorld k(1000.0f);
    k.KillAt(c.clock);
    EXPECT_EQ(CountEvents(k.b->events, 4, 4), c.quick) << c.clock;
  }
}

TEST(KillReports, AerialFinishesAndWhatIsNotScored) {
  KillWorld k(-1000.0f);
  k.enemy->m_onGround = 0;
  k.KillAt(10.0f);
  EXPECT_EQ(CountEvents(k.b->events, 4, 1), 1) << "off the ground by all three indicators";
  k.enemy->m_flags |= kCharFlagHeld;
  k.KillAt(500.0f);
  EXPECT_EQ(CountEvents(k.b->events, 4, 1), 1);
  // A name the wave script does not score does nothing at all.
  const int32_t count = k.b->events.count;
  for (const char* name : {"Wv_3", "Wv_000_009", "IBoss2", "Town"}) {
    std::strcpy(k.enemy->m_name, name);
    k.KillAt(900.0f);
  }
  EXPECT_EQ(k.b->events.count, count);
  EXPECT_EQ(k.b->battleKills, 2);
  // A skill finish of a scored monster is bonus 2; none on a crystal stage.
  std::strcpy(k.enemy->m_name, "Wv_000_000");
  AwardSkillFinish(k.b, k.enemy);
  EXPECT_EQ(CountEvents(k.b->events, 4, 2), 1);
  k.w.Kind(7);
  AwardSkillFinish(k.b, k.enemy);
  ReportInterceptScore(k.b, 4, nullptr, 3);
  EXPECT_EQ(CountEvents(k.b->events, 4), 2);
}

TEST(ObjectReports, GeneratorsAndCrystals) {
  InterceptWorld w;
  for (int32_t i = 0; i < 3; ++i) w.AddWave(0, 600);
  InterceptBattle* b = w.battle.get();
  InterceptEventsInit(&b->events);
  b->waveNumber = 0;  // 3 waves left
  CCharMgr* generator = w.Add("Gen_00", 4, 0.0f, 100.0f);
  generator->m_typeId = 12;
  ReportInterceptScore(b, 2, generator);
  EXPECT_EQ(b->events.total, 16180);
  EXPECT_EQ(CountEvents(b->events, 2, 12), 1);

  auto* crystal = w.AddAs<CItcObj_Crystal>("crystal", 8, 0.0f, 100.0f);
  crystal->m_crystalWord = 5;
  ReportInterceptScore(b, 3, crystal);
  EXPECT_EQ(b->events.total, 16180 + 5000);
  crystal->m_battleNotice = 1;
  ReportInterceptScore(b, 3, crystal);
  EXPECT_EQ(b->events.total, 16180 + 5000 + 2500);
  // Something that is not a crystal scores nothing.
  ReportInterceptScore(b, 3, generator);
  EXPECT_EQ(CountEvents(b->events, 3), 2);
  InterceptEventsFree(&b->events);
}

// The time bonus goes to the current wave's allowance, inside the ten allowances: before the
// first wave or without waves there is none, and past the tenth wave the tenth takes it.
TEST(CrystalTimeBonus, StaysInsideTheTenAllowances) {
  struct Case {
    int32_t waves, waveNumber, flag9611;
    int32_t slot;  // -1: no bonus
  } const cases[] = {
      {3, 1, 0, 1}, {3, 7, 0, 2}, {3, -1, 0, -1}, {0, 0, 0, -1}, {12, 11, 0, 9}, {12, 4, 0, 4}, {3, 1, 1, -1},
  };
  for (const Case& c : cases) {
    InterceptWorld w;
    static std::vector<std::string>* shown = nullptr;  // test-only: the captions shown
    std::vector<std::string> captions;
    shown = &captions;
    GetDefenceArea().timeBonusCaption = [](const char* text, int32_t frames) {
      shown->push_back(std::string(text) + "/" + std::to_string(frames));
    };
    for (int32_t i = 0; i < c.waves; ++i) w.AddWave(0, 600);
    InterceptBattle* b = w.battle.get();
    b->waveNumber = c.waveNumber;
    w.Flag(9611) = c.flag9611;
    ShowCrystalTimeBonus(b);
    float sum = 0.0f;
    for (float t : b->waveTimeBonus) sum += t;
    if (c.slot < 0) {
      EXPECT_EQ(sum, 0.0f) << c.waves << " " << c.waveNumber;
      EXPECT_TRUE(captions.empty());
    } else {
      EXPECT_EQ(b->waveTimeBonus[c.slot], 900.0f) << c.waves << " " << c.waveNumber;
      EXPECT_EQ(sum, 900.0f);
      ASSERT_EQ(captions.size(), 1u);
      EXPECT_EQ(captions[0].substr(captions[0].size() - 3), "/90");
    }
    shown = nullptr;
  }
}

TEST(SupportPoints, ShareByLevelStageValueAndTheDraw) {
  InterceptWorld w;
  w.AddWave(0, 600);  // factor 0.6 - 0.065
  w.Supporter(2, 9802, 1);
  w.Supporter(3, 9803, 0);
  w.Stage().supportLevels[2] = 2;
  w.Stage().supportLevels[3] = 9;  // limited to 5
  InterceptBattle* b = w.battle.get();
  b->tide = 0.0f;
  w.Draws({5, 0});
  // Two joined: B = 1, F = 1000. Supporter 2: G1 = 1000, I1 = 2000, H1 = 2000, r = 5.
  // Supporter 3: G1 = 0, I1 = 5000, H1 = 0, r = 0.
  const float f = 0.535f;
  const float k2 = 5 * (0.001f * 2000 + 0.0033333336f * 1000 + 0.0045f * 2000 + 0.015f * 1000) + 0.016f * 2000 +
                   0.24f * 1000 + 0.072f * 2000 + 0.05333334f * 1000;
  const float k3 = 0.24f * 1000 + 0.072f * 5000;
  EXPECT_EQ(AwardSupportPoints(b, 1000), static_cast<int32_t>(f * k3 + 0.5f));
  EXPECT_EQ(b->supportPoints[2], static_cast<int32_t>(f * k2 + 0.5f));
  EXPECT_EQ(b->supportPoints[3], static_cast<int32_t>(f * k3 + 0.5f));
  EXPECT_EQ(b->supportPoints[0], 0);
  // The tide raises every coefficient outside kinds 5 and 7; kind 7 takes a fifth.
  const int32_t before = b->supportPoints[3];
  b->tide = 1000.0f;
  w.Draws({0, 0});
  AwardSupportPoints(b, 1000);
  EXPECT_NEAR(b->supportPoints[3] - before, 2.0f * f * k3, 1.0f);
  w.Kind(7);
  const int32_t before7 = b->supportPoints[3];
  w.Draws({0, 0});
  AwardSupportPoints(b, 1000);
  EXPECT_NEAR(b->supportPoints[3] - before7, 0.5f * 0.2f * f * k3, 1.0f);  // the crystal stage halves f
}

// One wave of 600 frames plus its 240: at battle time 240 there are 600 frames left, 900 once
// multiplied; at 300 frames a call the deck's three joined supporters are paid.
TEST(Settlement, TheLeftOverAllowanceBecomesTheCallsItWouldHaveHeld) {
  InterceptWorld w;
  w.AddWave(0, 600);
  for (int32_t id : {0, 2, 3}) w.Supporter(id, -1, 0);
  InterceptBattle* b = w.battle.get();
  b->battleClock = 240.0f;
  const int32_t deck[] = {0, 2, 3, 0};
  std::copy(std::begin(deck), std::end(deck), b->supportDeck);
  b->supportDeckCount = 4;
  b->supportDeckPos = 0;
  b->supportTimerB = 300.0f;
  w.Draws({10, 20, 30, 40});
  SettleInterceptBattle(b);
  EXPECT_EQ(b->supportPoints[0], 460);  // 0.535 x 860
  EXPECT_EQ(b->supportPoints[2], 465);  // 0.535 x 870
  EXPECT_EQ(b->supportPoints[3], 471);  // 0.535 x 880
  EXPECT_EQ(b->supportDeckPos, 3);
  EXPECT_EQ(b->supportTimerB, 300.0f);
}

TEST(Settlement, AStageNotHeldTakesEveryObjectsLife) {
  struct Case {
    const char* what;
    int32_t kind;
    int32_t waves;
    bool bossDown, baseDown, decoyDown, gameOver;
    bool won;
  } const cases[] = {
      {"the boss still stands", 5, 1, false, false, false, false, false},
      {"the boss fell", 5, 1, true, false, false, false, true},
      {"a base fell", 0, 2, false, true, false, false, false},
      {"the party fell", 0, 2, false, false, false, true, false},
      {"all held", 0, 2, false, false, false, false, true},
      // Twelve waves name twelve slots, but only the ten bases count: a fallen decoy in slot 10
      // is no lost base.
      {"twelve waves and a fallen decoy", 0, 12, false, false, true, false, true},
  };
  for (const Case& c : cases) {
    InterceptWorld w;
    w.Kind(c.kind);
    for (int32_t i = 0; i < c.waves; ++i) w.AddWave(0, 600);
    w.Supporter(2, -1, 0);
    InterceptBattle* b = w.battle.get();
    b->waveScript.waveTotal = c.waves;  // a boss stage counts its own waves
    b->supportDeck[0] = 2;
    b->supportDeckCount = 1;
    b->supportTimerB = 300.0f;
    CCharMgr* base = w.AddAs<CItcObj_Base>("base", 2, c.baseDown ? 0.0f : 100.0f, 100.0f);
    b->objects[1] = base;
    b->objects[10] = w.AddAs<CItcObj_Decoy>("decoy", 2, c.decoyDown ? 0.0f : 100.0f, 100.0f);
    CCharMgr* boss = w.Add("IBoss", 4, c.bossDown ? 0.0f : 1000.0f, 1000.0f);
    b->objects[kInterceptBossSlot] = boss;
    w.scene->gameOverStage = c.gameOver ? 1 : 0;
    SettleInterceptBattle(b);
    EXPECT_EQ(b->supportPoints[2] > 0, c.won) << c.what;
    if (!c.won) {
      EXPECT_EQ(base->m_baseHp, 0.0f) << c.what;
    } else if (!c.baseDown) {
      EXPECT_EQ(base->m_baseHp, 100.0f) << c.what;
    }
  }
}

TEST(LeaderReports, DamageAndHitMarks) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  EXPECT_EQ(AddLeaderDamage(b, 30.0f), 30.0f);
  InterceptResetRunState(b);  // a new wave
  EXPECT_EQ(AddLeaderDamage(b, 12.5f), 42.5f);
  EXPECT_EQ(b->damageTaken[1], 12.5f);
  MarkLeaderHit(b);
  EXPECT_EQ(b->leaderHitWave, 1);
  EXPECT_EQ(b->leaderHitBattle, 1);
  InterceptResetRunState(b);
  EXPECT_EQ(b->leaderHitWave, 0);
  EXPECT_EQ(b->leaderHitBattle, 1);
  b->prepareValue = 3;
  b->stageId = 12;
  int32_t stage = 0;
  EXPECT_EQ(GetInterceptPrepare(b, &stage), 3);
  EXPECT_EQ(stage, 12);
}

TEST(PlayerReports, TheBoostRaisesMomentumAndTheBurstCountsAsAnExtraSkill) {
  InterceptWorld w;
  w.AddWave(0, 600);
  w.AddWave(0, 600);
  InterceptBattle* b = w.battle.get();
  b->waveNumber = 0;  // 2 waves left
  b->momentum = 0.0f;
  InterceptOnHit(w.scene, kInterceptBoostStart, nullptr, 0.0f);
  EXPECT_FLOAT_EQ(b->momentum, 50.0f);  // (1000 - 0) / 2 x 0.1
  InterceptOnHit(w.scene, kInterceptExtraSkill, nullptr, 0.0f);
  EXPECT_EQ(b->bonus.extraSkillDone, 1);
  // Neither counts on a kind-9 stage.
  b->bonus.extraSkillDone = 0;
  w.Kind(9);
  InterceptOnHit(w.scene, kInterceptBoostStart, nullptr, 0.0f);
  InterceptOnHit(w.scene, kInterceptExtraSkill, nullptr, 0.0f);
  EXPECT_FLOAT_EQ(b->momentum, 50.0f);
  EXPECT_EQ(b->bonus.extraSkillDone, 0);
}

TEST(StageRecords, ANewStageTakesTheFirstFreeSlotOnce) {
  InterceptWorld w;
  InterceptStageRecord* records = w.scene->services.stageRecords;
  records[0] = InterceptStageRecord{4, 0x13, 2, 0, 0, 0};
  AddStageRecordSlot(w.scene, 9);
  EXPECT_EQ(records[1].stage, 9);
  EXPECT_EQ(records[1].bits, 0x10);
  AddStageRecordSlot(w.scene, 9);
  AddStageRecordSlot(w.scene, 4);
  EXPECT_EQ(records[2].stage, 0) << "a stage with a record gets no second one";
  EXPECT_EQ(records[0].bits, 0x13);
  for (int32_t i = 2; i < kInterceptStageRecords; ++i) records[i].stage = 100 + i;
  AddStageRecordSlot(w.scene, 7);  // no free slot: nothing
  for (int32_t i = 0; i < kInterceptStageRecords; ++i) EXPECT_NE(records[i].stage, 7);
}

}  // namespace
