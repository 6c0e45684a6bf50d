// Status values by kind, the party gauges, stun build-up and the party-slot values.
#include <gtest/gtest.h>

#include <functional>

#include "chara/char_status.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "party/party_members.h"
#include "support/status_world.h"

namespace char_status_test {
namespace {

using statusworld::TestChr;
using statusworld::World;

// The records without their HP words, which the character keeps.
void SetStatus(CCharMgr* c, LevelStatus s, LevelStatus bonus) {
  s.hp = c->m_baseHp;
  s.maxHp = c->m_baseMaxHp;
  bonus.hp = c->m_bonusHp;
  c->m_status = s;
  c->m_statusBonus = bonus;
}

TEST(StatusValues, KindsCapsAndMultipliers) {
  World w;
  // A party character: 20000 base max HP, HP above it.
  TestChr* p = w.AddMember(0, 0, 25000.0f, 20000.0f);
  LevelStatus base{}, bonus{};
  base.level = 40;
  bonus.level = 2;
  base.exp = 123456.0f;
  SetStatus(p, base, bonus);
  EXPECT_FLOAT_EQ(GetStatusValue(p, 1), 9999.0f);
  EXPECT_FLOAT_EQ(p->m_baseHp, 20000.0f);  // lowered to the uncapped maximum only
  EXPECT_FLOAT_EQ(GetStatusValue(p, 2), 9999.0f);
  EXPECT_FLOAT_EQ(GetStatusValue(p, 0), 42.0f);
  EXPECT_FLOAT_EQ(GetStatusValue(p, 25), 123456.0f);  // uncapped

  // A monster: multipliers act, nothing is capped.
  TestChr* m = w.Add(4, 100.0f, 30000.0f);
  base = LevelStatus{};
  bonus = LevelStatus{};
  base.attack = 100.0f;
  bonus.attack = 20.0f;
  base.defence = 50.0f;
  base.extra1 = 7.0f;
  base.extra2 = 8.0f;
  base.extra3 = 9.0f;
  SetStatus(m, base, bonus);
  m->m_statusMul[0] = 0.5f;
  m->m_statusMul[1] = -0.2f;
  m->m_statusMul[4] = 3.0f;
  struct Case {
    int32_t kind;
    float want;
  } cases[] = {{1, 30000.0f}, {31, 180.0f}, {7, 180.0f}, {32, 40.0f}, {8, 40.0f}, {19, 180.0f},
               {13, 0.0f},    {36, 7.0f},   {38, 8.0f},  {37, 9.0f},  {3, 0.0f},  {41, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GetStatusValue(m, c.kind), c.want) << "kind " << c.kind;
}

TEST(StatusValues, PartySlotsFromStoredRecords) {
  World w;
  w.scene->save.levelStatus[2].maxHp = 20000.0f;
  w.scene->save.levelStatus[2].hp = 15000.0f;
  w.scene->save.levelStatus[2].level = 33;
  w.scene->save.levelStatus[2].attack = 12000.0f;
  EXPECT_FLOAT_EQ(GetPartyStatusValue(w.scene, 12, 1), 9999.0f);  // slot 12 reads slot 2
  EXPECT_FLOAT_EQ(w.scene->save.levelStatus[2].hp, 9999.0f);      // the stored HP is capped too
  EXPECT_FLOAT_EQ(GetPartyStatusValue(w.scene, 2, 0), 33.0f);
  EXPECT_FLOAT_EQ(GetPartyStatusValue(w.scene, 2, 31), 9999.0f);
  EXPECT_FLOAT_EQ(GetPartyStatusValue(w.scene, 20, 1), 0.0f);
  EXPECT_FLOAT_EQ(GetPartyStatusValue(w.scene, 2, 41), 0.0f);
}

// The no-effects word is the member record's last word, read for party characters only: by the
// member index, or by the party slot a character without one holds.
TEST(StatusValues, MemberRecordForbidsEffects) {
  World w;
  TestChr* slotted = w.AddMember(3, 1, 10.0f, 10.0f);
  TestChr* indexed = w.Add(1, 10.0f, 10.0f);
  indexed->m_partyIndex = 5;
  TestChr* monster = w.Add(4, 10.0f, 10.0f);
  monster->m_partyIndex = 3;
  EXPECT_FALSE(MemberForbidsEffects(w.scene, slotted));
  w.scene->save.members[3].fixedHidden = 1;
  w.scene->save.members[5].fixedHidden = 1;
  EXPECT_TRUE(MemberForbidsEffects(w.scene, slotted));
  EXPECT_TRUE(MemberForbidsEffects(w.scene, indexed));
  EXPECT_FALSE(MemberForbidsEffects(w.scene, monster));
  EXPECT_FALSE(MemberForbidsEffects(nullptr, slotted));
  indexed->m_partyIndex = -1;  // and in no party slot
  EXPECT_FALSE(MemberForbidsEffects(w.scene, indexed));
}

TEST(Gauges, SpPickupsComeEverySeventyFive) {
  World w;
  TestChr* a = w.AddMember(0, 0, 100.0f, 100.0f);
  TestChr* target = w.Add(4, 100.0f, 100.0f);
  a->m_target = target;
  AddSP(w.scene, 70, a, nullptr, false, false);
  EXPECT_EQ(w.scene->spPickupCounter.load(), 70);
  EXPECT_EQ(w.pickups, 0);
  EXPECT_EQ(w.scene->save.skillPoints, 0);  // only pickups bring SP to the pool
  AddSP(w.scene, 90, a, target, false, false);
  EXPECT_EQ(w.pickups, 2);
  EXPECT_EQ(w.scene->spPickupCounter.load(), 10);

  // Collected pickups fill the pool up to spMax x 100; losses stop at 0.
  w.context->spMax.store(500);  // clamped to 200 when read
  AddSP(w.scene, 25000, nullptr, nullptr, false, false);
  EXPECT_EQ(w.scene->save.skillPoints, 20000);
  EXPECT_EQ(w.context->spMax.load(), 200);
  AddSP(w.scene, -30000, nullptr, nullptr, false, false);
  EXPECT_EQ(w.scene->save.skillPoints, 0);
  w.context->spLock = 1;
  AddSP(w.scene, 50, nullptr, nullptr, false, false);
  EXPECT_EQ(w.scene->save.skillPoints, 0);
}

TEST(Gauges, PercentGaugeDrainsAndRefills) {
  World w;
  struct Case {
    int32_t start;
    float x;
    int32_t want;
  } cases[] = {
      {-1, 100.0f, 10000000},       // drained and refilled: full
      {5000000, -60.0f, -1},        // below zero: drained
      {-1, -10.0f, -1},             // a drained gauge stays as it is
      {9500000, 10.0f, 10000000},   // capped
      {-3000000, 20.0f, -5000000},  // a drained gauge counts down to full
  };
  for (const Case& c : cases) {
    w.context->percentGauge.store(c.start);
    AddPercentGauge(w.scene, c.x);
    EXPECT_EQ(w.context->percentGauge.load(), c.want) << c.start << " + " << c.x << " %";
  }
}

TEST(Gauges, TensionFullSoundsOncePerHundredFiftyFrames) {
  World w;
  w.AddMember(3, 0, 100.0f, 100.0f);
  auto cross = [&](int32_t frame) {
    w.scene->frameCount = frame;
    w.context->tensionGauge().store(9990000);
    AddEXGauge(w.scene, 20000, nullptr, nullptr, false, false);
    EXPECT_EQ(w.context->tensionGauge().load(), kTensionFull);
  };
  cross(10);
  cross(120);
  ASSERT_EQ(w.Sounds().size(), 1u);
  EXPECT_EQ(w.Sounds()[0].id, 1059);
  ASSERT_EQ(w.voices.size(), 1u);
  EXPECT_EQ(w.voices[0].member, 3);
  EXPECT_EQ(w.voices[0].situation, 10);
  cross(200);
  EXPECT_EQ(w.Sounds().size(), 2u);

  // Locked gains do nothing; losses stop at 0.
  w.context->tensionUnlock = 0;
  AddEXGauge(w.scene, 5, nullptr, nullptr, true, false);
  EXPECT_EQ(w.context->tensionGauge().load(), kTensionFull);
  AddEXGauge(w.scene, -20000000, nullptr, nullptr, true, false);
  EXPECT_EQ(w.context->tensionGauge().load(), 0);
}

// The tension gauge is game flag 545: what the hits add is what scripts, saves and the boost's
// ready test read, and what a script stores there is the gauge.
TEST(Gauges, TheTensionGaugeIsGameFlag545) {
  World w;
  w.AddMember(3, 0, 100.0f, 100.0f);
  AddEXGauge(w.scene, 25000, nullptr, nullptr, false, false);
  EXPECT_EQ(GetFlag(w.context, 545), w.context->tensionGauge().load());
  EXPECT_GT(GetFlag(w.context, 545), 0);
  SetFlag(w.context, 545, 1234);
  EXPECT_EQ(w.context->tensionGaugeValue(), 1234);
}

TEST(Stun, BuildUpStartsOnceAndAStunnedMonsterOnlyAccumulates) {
  World w;
  InterceptBattle* battle = w.Battle(0);
  battle->momentum = 500.0f;
  TestChr* m = w.Add(4, 100.0f, 100.0f);
  m->m_stunLimit = 100;
  m->m_stunAccum = 90;
  EXPECT_EQ(PlaySwoon(m, 20, false), 1);
  EXPECT_EQ(m->m_stunAccum, 100);
  EXPECT_FLOAT_EQ(m->m_stunTime, 100.0f);
  ASSERT_EQ(m->started.size(), 1u);
  EXPECT_EQ(m->started[0], "ANI_SWOON_S");
  // A stun of a monster that is not the wave's own adds 1 to the battle's momentum.
  EXPECT_FLOAT_EQ(battle->momentum, 501.0f);

  EXPECT_EQ(PlaySwoon(m, 50, false), 0);
  EXPECT_EQ(m->m_stunAccum, 100);
  EXPECT_EQ(m->started.size(), 1u);
  EXPECT_EQ(PlaySwoon(m, -30, false), 0);
  EXPECT_EQ(m->m_stunAccum, 70);

  TestChr* p = w.Add(1, 100.0f, 100.0f);
  p->m_stunLimit = 1;
  EXPECT_EQ(PlaySwoon(p, 10, false), 0);  // only monsters take stun
}

TEST(SkillCost, ReductionsAndFreeModes) {
  World w;
  TestChr* a = w.AddMember(0, 0, 100.0f, 100.0f);
  int32_t cost = 0, available = 0;
  w.scene->save.skillPoints = 777;
  GetSkillCost(a, &cost, &available, 30);
  EXPECT_EQ(cost, 3000);
  EXPECT_EQ(available, 777);
  w.words[0][kWordCostReduction] = 10;
  GetSkillCost(a, &cost, &available, 30);
  EXPECT_EQ(cost, 2700);
  w.scene->skillModeWords[1] = 10;
  GetSkillCost(a, &cost, &available, 30);
  EXPECT_EQ(cost, 0);
}

// The party, the save image and the system values read a character's level records in place:
// the HP they see is the character's, and what they write is what the character has.
TEST(LevelRecords, ThePartyReadsAndWritesTheCharactersOwnRecords) {
  World w;
  TestChr* leader = w.AddMember(0, 0, 120.0f, 200.0f);
  leader->m_bonusHp = 30.0f;
  ASSERT_NE(MemberChrLevel(leader), nullptr);
  ASSERT_NE(MemberChrBonus(leader), nullptr);
  EXPECT_FLOAT_EQ(MemberChrLevel(leader)->hp, 120.0f);
  EXPECT_FLOAT_EQ(MemberChrLevel(leader)->maxHp, 200.0f);
  EXPECT_FLOAT_EQ(MemberChrBonus(leader)->hp, 30.0f);
  EXPECT_FLOAT_EQ(CurrentChrHp(leader), 150.0f);
  EXPECT_FALSE(IsChrDown(leader));

  // A record written through the game's view (a loaded save) is the character's status.
  LevelStatus loaded{};
  loaded.level = 12;
  loaded.maxHp = 500.0f;
  loaded.hp = 0.5f;
  loaded.attack = 44.0f;
  *MemberChrLevel(leader) = loaded;
  *MemberChrBonus(leader) = LevelStatus{};
  EXPECT_FLOAT_EQ(leader->m_baseHp, 0.5f);
  EXPECT_FLOAT_EQ(leader->m_baseMaxHp, 500.0f);
  EXPECT_FLOAT_EQ(BaseStatus(leader).attack, 44.0f);
  EXPECT_TRUE(IsChrDown(leader));
  // And a change of the character's HP is what the record shows.
  SetCurrentHp(leader, 321.0f);
  EXPECT_FLOAT_EQ(MemberChrLevel(leader)->hp, 321.0f);
}

}  // namespace
}  // namespace char_status_test
