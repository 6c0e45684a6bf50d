// HP changes with their side effects, and the auto-revive accessory.
#include <gtest/gtest.h>

#include <functional>

#include "chara/char_status.h"
#include "game/game_scene.h"
#include "party/party_members.h"
#include "support/status_world.h"

namespace char_hp_test {
namespace {

using statusworld::TestChr;
using statusworld::World;

int32_t SceneInterceptBattleScore(World& w) {
  return static_cast<InterceptBattle*>(w.scene->interceptBattle)->score.load();
}

TEST(AddHP, Cases) {
  struct Case {
    const char* what;
    std::function<void(World&, TestChr*&)> setup;
    float amount;
    int32_t revive;
    std::function<void(World&, TestChr*)> check;
  } cases[] = {
      {"cannot-die leaves 1 HP",
       [](World& w, TestChr*& c) {
         c = w.Add(4, 50.0f, 100.0f);
         c->m_flags |= kCharFlagCannotDie;
       },
       -1000000.0f, 0, [](World&, TestChr* c) { EXPECT_NEAR(c->m_baseHp, 1.0f, 1e-4f); }},
      {"a heal on the dead without revive changes nothing",
       [](World& w, TestChr*& c) { c = w.Add(4, 0.0f, 100.0f); }, 50.0f, 0,
       [](World&, TestChr* c) {
         EXPECT_EQ(c->m_baseHp, 0.0f);
         EXPECT_EQ(c->m_dyingTime, 0.0f);
       }},
      {"a revive heal runs the death step and leaves HP",
       [](World& w, TestChr*& c) { c = w.Add(4, 0.0f, 100.0f); }, 50.0f, 1,
       [](World&, TestChr* c) {
         EXPECT_GE(c->m_baseHp, 1.0f);
         EXPECT_GT(c->m_dyingTime, 0.0f);
         EXPECT_EQ(c->m_reviveTimer, 900);
       }},
      {"31 % to 29 % speaks once",
       [](World& w, TestChr*& c) { c = w.AddMember(1, 1, 31.0f, 100.0f); }, -2.0f, 0,
       [](World& w, TestChr* c) {
         ASSERT_EQ(w.voices.size(), 1u);
         EXPECT_EQ(w.voices[0].member, 1);
         EXPECT_EQ(w.voices[0].situation, 0);
         EXPECT_FLOAT_EQ(c->m_baseHp, 29.0f);
       }},
      {"29 % to 25 % is silent",
       [](World& w, TestChr*& c) { c = w.AddMember(1, 1, 29.0f, 100.0f); }, -4.0f, 0,
       [](World& w, TestChr*) { EXPECT_TRUE(w.voices.empty()); }},
      {"no line: a partner answers with situation 18",
       [](World& w, TestChr*& c) {
         c = w.AddMember(1, 1, 31.0f, 100.0f);
         w.voiceAnswers = false;
         // The only other member standing in the order, so the party's pick falls on it.
         w.AddMember(4, 2, 100.0f, 100.0f);
       },
       -2.0f, 0,
       [](World& w, TestChr*) {
         ASSERT_EQ(w.voices.size(), 2u);
         EXPECT_EQ(w.voices[1].member, 4);
         EXPECT_EQ(w.voices[1].situation, 18);
       }},
      {"a wave monster hit for three times its HP scores R(2 x o), o capped",
       [](World& w, TestChr*& c) {
         w.Battle(7.0f);
         c = w.Add(4, 100.0f, 100.0f);
       },
       -300.0f, 0,
       [](World& w, TestChr* c) {
         EXPECT_EQ(SceneInterceptBattleScore(w), 14);
         EXPECT_EQ(c->m_baseHp, 0.0f);
       }},
      {"a plain wave hit scores R(o)",
       [](World& w, TestChr*& c) {
         w.Battle(7.0f);
         c = w.Add(4, 100.0f, 100.0f);
       },
       -50.0f, 0, [](World& w, TestChr*) { EXPECT_EQ(SceneInterceptBattleScore(w), 4); }},
      {"the HP-lock pointer stops damage",
       [](World& w, TestChr*& c) {
         c = w.Add(4, 80.0f, 100.0f);
         w.scene->hpLockPointer = c;
       },
       -10.0f, 0, [](World&, TestChr* c) { EXPECT_EQ(c->m_baseHp, 80.0f); }},
      {"the HP-lock byte stops heals too",
       [](World& w, TestChr*& c) {
         c = w.Add(4, 80.0f, 100.0f);
         w.scene->hpLockByte = 1;
       },
       10.0f, 0, [](World&, TestChr* c) { EXPECT_EQ(c->m_baseHp, 80.0f); }},
      {"heals stop at the maximum",
       [](World& w, TestChr*& c) { c = w.Add(4, 80.0f, 100.0f); }, 500.0f, 0,
       [](World&, TestChr* c) { EXPECT_EQ(c->m_baseHp, 100.0f); }},
      {"party morale drops in a wave battle",
       [](World& w, TestChr*& c) {
         w.Battle(0.0f)->moraleGauge.store(1000.0f);
         c = w.AddMember(1, 1, 100.0f, 100.0f);
       },
       -40.0f, 0,
       [](World& w, TestChr*) {
         // 40 x 1000 / 100 x 0.05
         EXPECT_FLOAT_EQ(static_cast<InterceptBattle*>(w.scene->interceptBattle)->moraleGauge.load(), 980.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    TestChr* chr = nullptr;
    c.setup(w, chr);
    chr->AddHP(c.amount, c.revive);
    c.check(w, chr);
  }
}

TEST(AutoRevive, TheLeaderFallingAloneBringsTheActivePartyBack) {
  constexpr int32_t kItem = 77;
  World w;
  TestChr* leader = w.AddMember(0, 0, 10.0f, 500.0f);
  TestChr* second = w.AddMember(1, 1, 0.0f, 300.0f);
  w.words[1][kWordAutoRevive] = 1;
  w.scene->save.members[1].equipment[4] = kItem;
  GetCharaArea().statusHooks.itemRevives = [](int32_t item) { return item == kItem; };
  w.context->spMax.store(150);
  w.context->tensionUnlock = 1;

  leader->AddHP(-100.0f, 0);

  EXPECT_FLOAT_EQ(leader->m_baseHp, 500.0f);
  EXPECT_FLOAT_EQ(second->m_baseHp, 300.0f);
  EXPECT_EQ(w.scene->save.skillPoints, 15000);
  EXPECT_EQ(w.context->tensionGauge().load(), kTensionFull);
  EXPECT_EQ(w.scene->save.members[1].equipment[4], -1);
  EXPECT_EQ(w.scene->save.bag.count[kItem], 0);
  EXPECT_EQ(w.numbers.size(), 2u);  // a heal number on each member
}

TEST(AutoRevive, NotWhileAnotherMemberStands) {
  World w;
  TestChr* leader = w.AddMember(0, 0, 10.0f, 500.0f);
  w.AddMember(1, 1, 50.0f, 300.0f);
  w.words[0][kWordAutoRevive] = 1;
  leader->AddHP(-100.0f, 0);
  EXPECT_EQ(leader->m_baseHp, 0.0f);
  EXPECT_EQ(w.context->tensionGauge().load(), 0);
}

// The event command's recovery: party characters only, and a character that is down stays down.
TEST(RecoverHPMax, FillsLivingPartyCharactersOnly) {
  struct Case {
    const char* what;
    int32_t kind;
    float hp;
    int32_t revive;
    float hpAfter;
    int32_t reviveAfter;
  } cases[] = {
      {"a party character is filled", 1, 30.0f, 0, 100.0f, 0},
      {"a monster is not", 4, 30.0f, 0, 30.0f, 0},
      {"a character that is down keeps 0 and its countdown grows", 1, 0.0f, 5, 0.0f, 1805},
      {"a character that is down without a countdown stays down", 1, 0.5f, 0, 0.5f, 0},
  };
  for (const Case& c : cases) {
    World w;
    TestChr* chr = w.Add(c.kind, c.hp, 100.0f);
    chr->m_reviveTimer = c.revive;
    static_cast<SceneObject*>(chr)->RecoverHPMax();
    EXPECT_FLOAT_EQ(chr->m_baseHp, c.hpAfter) << c.what;
    EXPECT_EQ(chr->m_reviveTimer, c.reviveAfter) << c.what;
  }
}

}  // namespace
}  // namespace char_hp_test
