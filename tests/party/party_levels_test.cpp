#include "party/party_levels.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/game_scene.h"
#include "support/party_fixture.h"

namespace {

GrowthRow Row(int32_t key, float hp0, float hp1, float atk0, float atk1, float def0, float def1, float expA,
              float expB, float formula = 0.0f, int8_t defaultLevel = 1) {
  GrowthRow r{};
  r.key = key;
  r.hpLow = hp0;
  r.hpHigh = hp1;
  r.atkLow = atk0;
  r.atkHigh = atk1;
  r.defLow = def0;
  r.defHigh = def1;
  r.expA = expA;
  r.expB = expB;
  r.extra1 = 1.5f;
  r.extra5 = 7;
  r.formula = formula;
  r.defaultLevel = defaultLevel;
  return r;
}

constexpr int32_t kMonster = 0x100001;

TEST(PartyLevels, ExperienceTotalsAndMaximumHpSteps) {
  EXPECT_EQ(LevelExpTotal(0, 10.4f, 50.0f), 0);
  EXPECT_EQ(LevelExpTotal(-3, 10.4f, 50.0f), 0);
  EXPECT_EQ(LevelExpTotal(1, 10.4f, 50.0f), 10);
  EXPECT_EQ(LevelExpTotal(1, 10.5f, 50.0f), 11);
  EXPECT_EQ(LevelExpTotal(99, 10.0f, 10.0f), 990);
  EXPECT_EQ(LevelExpTotal(99, 0.0f, 98.0f) - LevelExpTotal(98, 0.0f, 98.0f), 98);  // the 99th step is b
  const struct {
    float in, out;
  } cases[] = {{12345.0f, 12400.0f}, {12300.0f, 12400.0f}, {987.0f, 987.0f}, {987.4f, 987.4f},
               {999.6f, 1010.0f},    {0.2f, 1.0f},         {1000.0f, 1010.0f}, {123456.0f, 124000.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(RoundMaxHp(c.in), c.out) << c.in;
}

TEST(PartyLevels, MemberLevelsFollowTheGrowthRow) {
  PartyWorld w;
  w.Growth(Row(1, 100, 9999, 10, 999, 5, 500, 10, 1000));
  LevelStatus& stored = w.scene->save.levelStatus[0];
  stored.level = 1;
  stored.exp = 3.0f;
  EXPECT_EQ(SetMemberLevel(w.scene, &stored, 0, 1), 0);
  EXPECT_EQ(SetMemberLevel(w.scene, &stored, -1, 5), 0);
  EXPECT_EQ(SetMemberLevel(w.scene, &stored, 0, 99), 1);
  EXPECT_FLOAT_EQ(stored.attack, 999.0f);
  EXPECT_FLOAT_EQ(stored.defence, 500.0f);
  EXPECT_FLOAT_EQ(stored.maxHp, 9999.0f);
  EXPECT_FLOAT_EQ(stored.hp, 9999.0f);  // a level change heals
  EXPECT_FLOAT_EQ(stored.extra1, 1.5f);
  EXPECT_EQ(stored.extra5, 7);
  EXPECT_FLOAT_EQ(stored.exp, static_cast<float>(LevelExpTotal(98, 10, 1000)));
  // A character's record is copied into the scene's.
  FakePartyChr& c = w.Member(0);
  EXPECT_EQ(SetMemberLevel(w.scene, &c.level, 0, 50), 1);
  EXPECT_EQ(stored.level, 50);
  EXPECT_FLOAT_EQ(stored.attack, c.level.attack);
  // Without a growth row: level-1 defaults.
  LevelStatus& lone = w.scene->save.levelStatus[5];
  lone.attack = 44.0f;
  EXPECT_EQ(SetMemberLevel(w.scene, &lone, 5, 30), 1);
  EXPECT_EQ(lone.level, 1);
  EXPECT_FLOAT_EQ(lone.maxHp, 1.0f);
  EXPECT_FLOAT_EQ(lone.attack, 0.0f);

  EXPECT_EQ(ExpForNextLevel(w.scene, 3, w.Other(4, 10.0f).chr()), kNoNextLevel);
  EXPECT_EQ(ExpForNextLevel(w.scene, 3, c.chr()), LevelExpTotal(3, 10, 1000));
  EXPECT_EQ(ExpForNextLevel(w.scene, 3, w.Member(6).chr()), kNoNextLevel);  // no row for type 7
}

// A party of average level 30 and a sync factor of 0.5 give a level-10 monster the values of
// level 20, while its level and experience stay those of level 10.
TEST(PartyLevels, MonsterStatsFollowThePartyLevel) {
  PartyWorld w;
  w.Growth(Row(1, 100, 9999, 10, 999, 5, 500, 100, 5000));
  w.Growth(Row(kMonster, 50, 70, 40, 60, 45, 55, 30, 90, 1.0f, 10));
  for (int32_t m = 0; m < 3; ++m) w.Member(m).level.level = 30;
  w.Order(0, 1, 2);
  LevelStatus raised{}, plain20{}, plain10{};
  raised.level = 10;
  plain20.level = 20;
  plain10.level = 10;
  CalcLevelStats(w.scene, &raised, kMonster, 0.5f, 0.5f);
  CalcLevelStats(w.scene, &plain20, kMonster, 0.0f, 0.5f);
  CalcLevelStats(w.scene, &plain10, kMonster, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(raised.maxHp, plain20.maxHp);
  EXPECT_FLOAT_EQ(raised.hp, plain20.maxHp);
  EXPECT_FLOAT_EQ(raised.attack, plain20.attack);
  EXPECT_FLOAT_EQ(raised.defence, plain20.defence);
  EXPECT_EQ(raised.level, 10);
  EXPECT_FLOAT_EQ(raised.exp, plain10.exp);
  EXPECT_NE(raised.exp, plain20.exp);
  // Level 0 takes the row's default level; a plain row gives its low values.
  w.Growth(Row(kMonster + 1, 12345, 0, 7, 0, 3, 0, 11, 0));
  LevelStatus fresh{};
  CalcLevelStats(w.scene, &fresh, kMonster + 1, 0.0f, 1.0f);
  EXPECT_EQ(fresh.level, 1);
  EXPECT_FLOAT_EQ(fresh.maxHp, 12400.0f);
  EXPECT_FLOAT_EQ(fresh.attack, 7.0f);
  EXPECT_FLOAT_EQ(fresh.exp, 11.0f);
  LevelStatus untouched{};
  untouched.attack = 5.0f;
  CalcLevelStats(w.scene, &untouched, 999, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(untouched.attack, 5.0f);
}

TEST(PartyLevels, ChrLevelsTakeTheDifficultyIntoTheSyncFactor) {
  const struct {
    int32_t bits;
    bool hard;
    bool autoFlags;
    float factor;
    int32_t level;
    float expected;
  } cases[] = {
      {4, false, false, 0.4f, 10, 0.2f},  {2, false, false, 0.4f, 10, 0.7f},  {2, true, false, 0.4f, 10, 0.85f},
      {1, false, false, 0.4f, 10, 0.55f}, {0, false, false, 0.4f, 10, 0.4f},  {2, false, true, 0.0f, 10, 0.85f},
      {2, false, true, 0.0f, 300, 1.7f},  {4, false, true, 0.0f, 10, 0.25f},  {0, false, true, 0.0f, 200, 0.75f},
      {2, false, false, 0.0f, 10, 0.0f},
  };
  for (const auto& c : cases) {
    PartyWorld w;
    w.Growth(Row(1, 100, 9999, 10, 999, 5, 500, 100, 5000));
    w.Growth(Row(kMonster, 50, 70, 40, 60, 45, 55, 30, 90, 1.0f, 10));
    w.context->gameFlags[504] = c.bits;
    if (c.hard) w.context->gameFlags[768] = w.context->gameFlags[588] = 1;
    if (c.autoFlags) w.context->gameFlags[658] = w.context->gameFlags[566] = 1;
    FakePartyChr& m = w.Other(4, 1.0f);
    m.type = kMonster;
    m.sync = c.factor;
    EXPECT_EQ(SetChrLevel(m.chr(), c.level), 1);
    EXPECT_NEAR(m.sync, c.expected, 1e-5f) << c.bits << " " << c.factor << " " << c.level;
  }
}

TEST(PartyLevels, ChrLevelsSetTheStatusAndKeepDefenceInRange) {
  PartyWorld w;
  w.Growth(Row(1, 100, 9999, 10, 999, 5, 500, 100, 5000));
  w.Growth(Row(kMonster, 50, 50, 50, 50, 300, 300, 50, 50, 1.0f, 10));
  FakePartyChr& m = w.Other(4, 1.0f);
  m.type = kMonster;
  m.level.defence = 100.0f;
  m.hasRange = true;
  m.low = 1.0f;
  m.high = 3.0f;
  m.value = 2.0f;
  EXPECT_EQ(SetChrLevel(m.chr(), 99), 1);
  std::vector<int32_t> kinds;
  for (const auto& s : m.setStatus) kinds.push_back(s.first);
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, 4, 1, 7, 8, 15, 1}));
  EXPECT_EQ(m.level.level, 99);
  EXPECT_FLOAT_EQ(m.level.defence, 9998.0f);
  EXPECT_FLOAT_EQ(m.level.hp, m.level.maxHp);
  EXPECT_EQ(m.heals, std::vector<float>{1000000.0f});
}

struct ExpParty {
  PartyWorld w;
  ExpParty() {
    w.Growth(Row(1, 100, 9999, 10, 999, 5, 500, 10, 1000));
    for (int32_t m : {0, 1, 10}) {
      w.Join(m);
      w.scene->save.levelStatus[m].level = 1;
      w.scene->save.levelStatus[m].hp = 50.0f;
      w.scene->expCurves[m].values[6] = 1000.0f;
      w.scene->expCurves[m].values[7] = 1000.0f;
    }
  }
  static LevelStatus Giver(float exp, int16_t level = 1) {
    LevelStatus s{};
    s.exp = exp;
    s.level = level;
    return s;
  }
};

TEST(PartyLevels, ExperienceGoesToTheRightMembers) {
  ExpParty p;
  const LevelStatus src = ExpParty::Giver(100.0f);
  AddMemberExp(p.w.scene, &src, false, -1, false, false);
  EXPECT_FLOAT_EQ(p.w.scene->save.levelStatus[0].exp, 100.0f);
  EXPECT_FLOAT_EQ(p.w.scene->save.levelStatus[1].exp, 100.0f);
  EXPECT_FLOAT_EQ(p.w.scene->save.levelStatus[10].exp, 0.0f);
  // Flag 656: enemies give nothing, scripts still do.
  p.w.context->gameFlags[656] = 1;
  AddMemberExp(p.w.scene, &src, false, -1, true, false);
  EXPECT_FLOAT_EQ(p.w.scene->save.levelStatus[0].exp, 100.0f);
  AddMemberExp(p.w.scene, &src, false, 0, false, false);
  EXPECT_FLOAT_EQ(p.w.scene->save.levelStatus[0].exp, 200.0f);
  p.w.context->gameFlags[656] = 0;
  // From a battle a stored member gets half, by the level difference.
  AddMemberExp(p.w.scene, &src, false, 1, true, false);
  EXPECT_FLOAT_EQ(p.w.scene->save.levelStatus[1].exp, 150.0f);
  AddMemberExp(p.w.scene, &src, false, 25, false, false);  // no such member
}

TEST(PartyLevels, LevelNinetyNineKeepsItsThreshold) {
  ExpParty p;
  LevelStatus& rec = p.w.scene->save.levelStatus[1];
  rec.level = 99;
  p.w.scene->expCurves[1].values[6] = 10.0f;
  const LevelStatus src = ExpParty::Giver(5000.0f);
  AddMemberExp(p.w.scene, &src, false, 1, false, false);
  EXPECT_FLOAT_EQ(rec.exp, static_cast<float>(LevelExpTotal(98, 10.0f, 1000.0f)) + 0.0001f);
  EXPECT_EQ(rec.level, 99);
}

TEST(PartyLevels, ALevelUpWithEffects) {
  ExpParty p;
  p.w.Balance(BalanceRowId::SYSEFX_LVUP, {77.0f});
  FakePartyChr& c = p.w.Member(0);
  p.w.Order(0);
  p.w.scene->save.memberState[0] = 2;
  const LevelStatus src = ExpParty::Giver(25.0f);
  AddMemberExp(p.w.scene, &src, true, 0, false, false);
  EXPECT_EQ(c.level.level, 3);
  EXPECT_EQ(p.w.scene->save.levelStatus[0].level, 3);
  EXPECT_FLOAT_EQ(c.level.hp, c.level.maxHp);
  EXPECT_EQ(c.clearedConditions, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(p.w.effects, std::vector<int32_t>{77});
  EXPECT_EQ(p.w.Sounds(), std::vector<int32_t>{1049});
  EXPECT_EQ(p.w.popups, std::vector<int32_t>{0});
  ASSERT_EQ(p.w.voices.size(), 1u);
  EXPECT_EQ(p.w.voices[0].second, 8);  // the level-up situation
}

}  // namespace
