// Hit resolution on the combat bench: gates, guards, evasion, the formula, rewards, reactions,
// conditions, recoil, the flinch gauge, direct damage and death.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "chara/char_hit.h"
#include "model/node.h"
#include "support/combat_bench.h"

namespace char_hit_test {
namespace {

using combatbench::Bench;
using combatbench::Fighter;

float Hp(Fighter* f) { return f->m_baseHp; }

// A monster in front of a target at the origin facing -y, five units away.
void Face(Fighter* attacker, Fighter* target) {
  target->m_pos = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  target->m_yaw = 0.0f;
  attacker->m_pos = Vec4{0.0f, -5.0f, 0.0f, 1.0f};
}

// ---- Gates ----------------------------------------------------------------------------------

TEST(HitGates, RejectedOrDamageless) {
  struct Case {
    const char* what;
    std::function<void(Bench&, Fighter*& a, Fighter*& t, intptr_t& node)> setup;
    int32_t result;
    bool hpChanges;
  } cases[] = {
      {"a suspended battle ignores hits",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t&) {
         a = b.Monster();
         t = b.Monster();
         b.world.scene->hpLockByte = 1;
       },
       0, false},
      {"a special node hit by a member other than the leader",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t& node) {
         b.Member(0, 0);
         a = b.Member(1, 1);
         t = b.Monster();
         node = 20001;
       },
       0, false},
      {"a special node hit by the leader",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t& node) {
         a = b.Member(0, 0);
         t = b.Monster();
         node = 20004;
       },
       2, true},
      {"a node with another special id, even by the leader",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t& node) {
         a = b.Member(0, 0);
         t = b.Monster();
         node = 20005;
       },
       0, false},
      {"the leader's shield is up and no guard window open",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t&) {
         t = b.Member(0, 0);
         a = b.Monster();
         t->m_hit.guardShield = 5.0f;
       },
       0, false},
      {"status bit 0x2000: no damage",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t&) {
         a = b.Monster();
         t = b.Monster();
         t->m_flags |= kCharFlagInvulnerable;
       },
       2, false},
      {"game flag 506: no damage to anyone",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t&) {
         a = b.Monster();
         t = b.Monster();
         b.world.context->gameFlags[506] = 1;
       },
       2, false},
      {"condition 12 running: no damage",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t&) {
         a = b.Monster();
         t = b.Monster();
         t->m_conditions.condTime[12] = 5.0f;
       },
       2, false},
      {"state bit 0 blocks damage off special nodes",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t&) {
         a = b.Monster();
         t = b.Monster();
         b.world.context->sceneState |= 1u;
       },
       2, false},
      {"state 0x200400 blocks damage to the party",
       [](Bench& b, Fighter*& a, Fighter*& t, intptr_t&) {
         t = b.Member(0, 0);
         a = b.Monster();
         b.world.context->sceneState |= 0x400u;
       },
       2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.fill = 999;
    Fighter *a = nullptr, *t = nullptr;
    intptr_t node = 0;
    c.setup(b, a, t, node);
    Face(a, t);
    const float before = Hp(t);
    EXPECT_EQ(b.Hit(a, t, 1.0f, node), c.result);
    EXPECT_EQ(Hp(t) != before, c.hpChanges);
    if (c.result == 0) {
      EXPECT_TRUE(b.world.Sounds().empty());
    }
  }
}

// ---- The leader's guard ---------------------------------------------------------------------

TEST(HitGuard, PerfectGuardHealsAndPays) {
  Bench b;
  b.Balance(74, {0.1f, 0.2f, 0.3f, 0.4f});
  Fighter* leader = b.Member(0, 0, 10, 1000.0f);
  leader->m_baseHp = 500.0f;
  b.Record(leader).guardHealBonus = 50;
  b.Record(leader).counterBonus = 10;
  Fighter* monster = b.Monster();
  Face(monster, leader);
  b.resource.events = {{14, 1, 2}};
  leader->m_hit.justGuardWindow = 3.0f;
  leader->m_hit.guardCooldown = 5.0f;

  EXPECT_EQ(b.Hit(monster, leader), kHitNoDamage);
  EXPECT_FLOAT_EQ(Hp(leader), 550.0f);
  ASSERT_FALSE(b.numbers.empty());
  EXPECT_EQ(b.numbers[0].kind, 8);
  EXPECT_EQ(b.numbers[0].value, 50);
  EXPECT_EQ(b.SpGiven(), 5000);
  EXPECT_EQ(b.Ex(), RoundAway(0.2f * 500000.0f));
  EXPECT_EQ(b.Percent(), 2000000);
  EXPECT_EQ(b.world.scene->hit.perfectGuardTimer.load(), 60.0f);
  EXPECT_EQ(b.world.context->gameFlags[9903], 1);
  EXPECT_EQ(leader->m_hit.justGuardWindow.load(), 0.0f);
  EXPECT_EQ(leader->m_hit.guardShield.load(), 20.0f);
  EXPECT_EQ(leader->m_hit.guardCooldown.load(), -30.0f);
  EXPECT_EQ(leader->m_hit.guardFinishTime.load(), 20.0f);
  EXPECT_EQ(leader->m_hit.counterWindow.load(), 99.0f);
  EXPECT_EQ(b.world.scene->hit.playerActionRequest.load(), 17);
  EXPECT_TRUE(leader->Started("set:ANI_GUARDFIN"));
  EXPECT_EQ(b.SoundIds(), std::vector<int32_t>{1852});
  // The perfect guard of this very contact fires no follow-up shots.
  EXPECT_TRUE(b.chainShots.empty());
}

TEST(HitGuard, PlainGuardGivesSmallRewards) {
  Bench b;
  Fighter* leader = b.Member(0, 0, 10, 1000.0f);
  b.Record(leader).guardHealBonus = 50;
  Fighter* monster = b.Monster();
  Face(monster, leader);
  leader->m_hit.justGuardWindow = 3.0f;
  leader->m_hit.guardFinishTime = 4.0f;  // a guard already finishing: not a perfect one

  EXPECT_EQ(b.Hit(monster, leader), kHitNoDamage);
  EXPECT_EQ(b.SpGiven(), 100);
  EXPECT_EQ(b.Ex(), 37500);
  EXPECT_EQ(b.Percent(), 100000);
  // The heal bonus still heals the floor of 1.
  ASSERT_FALSE(b.numbers.empty());
  EXPECT_EQ(b.numbers[0].value, 1);
}

TEST(HitGuard, UnblockableBreaksTheGuard) {
  Bench b;
  b.fill = 999;
  Fighter* leader = b.Member(0, 0);
  Fighter* monster = b.Monster();
  Face(monster, leader);
  leader->m_hit.justGuardWindow = 3.0f;
  b.params.unblockable = 1;
  EXPECT_EQ(b.Hit(monster, leader), kHitDamage);
  EXPECT_LT(Hp(leader), 1000.0f);
  EXPECT_EQ(b.SpGiven(), 0);
  // The crushed guard is a heavy hit: sound 1851.
  EXPECT_EQ(b.SoundIds(), std::vector<int32_t>{1851});
}

// ---- AI evasion and guard --------------------------------------------------------------------

TEST(HitEvasion, MembersStepOrGuard) {
  struct Case {
    const char* what;
    std::function<void(Bench&, Fighter* member)> setup;
    int32_t fill;
    int32_t result;
    bool loses;
    const char* motion;
    int32_t sound;  // -1: none
  } cases[] = {
      {"roll below 900 steps away", [](Bench&, Fighter*) {}, 0, 0, false, "set:ANI_STEP_F", 1853},
      {"roll 900 takes the hit", [](Bench&, Fighter*) {}, 900, 2, true, nullptr, 1850},
      // The sound is chosen before the guard zeroes the damage.
      {"tactic 2 guards", [](Bench&, Fighter* m) { m->m_hit.aiTactic = 2; }, 0, 6, false, "request:ANI_GUARD", 1850},
      {"a diver cannot step", [](Bench&, Fighter* m) { m->m_flags |= kCharFlagDiving; }, 0, 2, true, nullptr, 1850},
      // 0x100 is also a no-reaction support bit: no step, no sound, no HP.
      {"attack flag 0x100 is never evaded", [](Bench& b, Fighter*) { b.params.hitFlags |= 0x100u; }, 0, 2, false,
       nullptr, -1},
      {"attack flag 0x8000000 is never evaded", [](Bench& b, Fighter*) { b.params.hitFlags |= 0x8000000u; }, 0, 2,
       true, nullptr, 1850},
      {"the fourth member does not step",
       [](Bench& b, Fighter*) { b.world.scene->save.partyOrder.member[3] = 1; }, 0, 2, true, nullptr, 1850},
      {"a step quadrant of 2 steps back",
       [](Bench&, Fighter* m) { m->m_hit.moveHeading = 3.141593f; }, 0, 0, false, "set:ANI_STEP_B", 1853},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.fill = c.fill;
    b.Member(0, 0);
    Fighter* member = b.Member(1, 1);
    Fighter* monster = b.Monster();
    Face(monster, member);
    c.setup(b, member);
    const float before = Hp(member);
    EXPECT_EQ(b.Hit(monster, member), c.result);
    EXPECT_EQ(Hp(member) < before, c.loses);
    if (c.motion) {
      EXPECT_TRUE(member->Started(c.motion));
    }
    if (c.sound < 0) {
      EXPECT_TRUE(b.world.Sounds().empty());
    } else {
      ASSERT_FALSE(b.world.Sounds().empty());
      EXPECT_EQ(b.world.Sounds()[0].id, c.sound);
    }
    if (!c.motion) {
      EXPECT_TRUE(member->started.empty() || member->started[0].rfind("set:ANI_STEP", 0) != 0);
    }
  }
}

TEST(HitEvasion, EquipmentEvasionShowsAMiss) {
  Bench b;
  b.fill = 0;
  Fighter* leader = b.Member(0, 0);
  b.Record(leader).evasion = 100;
  Fighter* monster = b.Monster();
  Face(monster, leader);
  EXPECT_EQ(b.Hit(monster, leader), 0);
  ASSERT_EQ(b.numbers.size(), 1u);
  EXPECT_EQ(b.numbers[0].kind, 11);
  EXPECT_EQ(Hp(leader), 1000.0f);
}

// ---- Heal and revive --------------------------------------------------------------------------

TEST(HitSupport, HealAndReviveRefusals) {
  struct Case {
    const char* what;
    uint32_t flags;
    float hp;
    bool applied;
    float hpAfter;
  } cases[] = {
      {"revive on a living member", 0x1800u, 500.0f, false, 500.0f},
      {"heal on a downed member", 0x400u, 0.0f, false, 0.0f},
      {"heal on a living member", 0x400u, 500.0f, true, 540.0f},
      // A revival stands the member up at 1 HP first.
      {"revive on a downed member", 0x1800u, 0.0f, true, 251.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.fill = 999;
    Fighter* healer = b.Member(0, 0);
    Fighter* member = b.Member(1, 1);
    member->m_baseHp = c.hp;
    Face(healer, member);
    b.params.hitFlags = c.flags;
    b.params.attackAdd = 40.0f;
    b.params.damageMul = 0.25f;
    EXPECT_EQ(b.Hit(healer, member) != 0, c.applied);
    EXPECT_NEAR(Hp(member), c.hpAfter, 0.01f);
    if (c.applied) {
      ASSERT_FALSE(b.numbers.empty());
      EXPECT_EQ(b.numbers[0].kind, 8);
      EXPECT_EQ(b.notified, std::vector<int32_t>{3});
    }
  }
}

// ---- The formula ------------------------------------------------------------------------------

TEST(HitFormula, BaseBoundsAndRawZero) {
  struct Case {
    const char* what;
    float attack;
    int32_t fill;
    float base;
    float spread;
  } cases[] = {
      // fill 0: jitter 0 and spread 0.98; 0x7FFF: jitter and spread at the top of their ranges.
      {"attack 50, lowest roll", 50.0f, 0, (std::pow(47.0f, 1.6f) + 100.0f) / 20.0f, 0.98f},
      {"attack 50, highest roll", 50.0f, 0x7FFF, 0.0f, 0.0f},
      {"raw 0", 0.0f, 0, 5.0f, 0.98f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.fill = c.fill;
    Fighter* a = b.Monster(10, 1000.0f, c.attack);
    Fighter* t = b.Monster(10, 100000.0f, 50.0f, 0.0f);
    Face(a, t);
    b.Hit(a, t);
    const float loss = 100000.0f - Hp(t);
    if (c.base > 0.0f) {
      EXPECT_NEAR(loss, c.base * c.spread, 0.01f);
    } else {
      const float u = std::bit_cast<float>(0x3FFF7FFFu) - 1.0f;
      const float raw = 47.0f + u * 6.0f;
      EXPECT_NEAR(loss, (std::pow(raw, 1.6f) + 100.0f) / 20.0f * (u * 0.03f + 0.98f), 0.01f);
      EXPECT_LE(loss, 33.70f * 1.01f);
    }
  }
  EXPECT_NEAR((std::pow(47.0f, 1.6f) + 100.0f) / 20.0f, 28.68f, 0.01f);
  EXPECT_NEAR((std::pow(53.0f, 1.6f) + 100.0f) / 20.0f, 33.70f, 0.01f);
}

// The same monster hit under each difficulty, against the NORMAL figure.
TEST(HitFormula, DifficultyChain) {
  struct Case {
    int32_t difficulty;
    bool partyAttacker;
    float factor;
  } cases[] = {
      {1, true, 1.5625f},  {2, true, 1.0f},      {3, true, 0.952381f}, {4, true, 0.818182f},
      {1, false, 0.5f},    {2, false, 1.0f},     {3, false, 1.75f},    {4, false, 3.5f},
      {5, false, 5.25f},   {6, false, 10.5f},  // LUNATIC: 5.25, and the HP change runs twice
  };
  auto loss = [](int32_t difficulty, bool partyAttacker) {
    Bench b;
    b.fill = 0;
    b.Difficulty(difficulty);
    Fighter* leader = b.Member(0, 0, 10, 9000.0f);
    Fighter* monster = b.Monster(10, 9000.0f);
    Fighter *a = partyAttacker ? leader : monster, *t = partyAttacker ? monster : leader;
    Face(a, t);
    b.Hit(a, t);
    return 9000.0f - Hp(t);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    SCOPED_TRACE(c.partyAttacker);
    EXPECT_NEAR(loss(c.difficulty, c.partyAttacker), loss(2, c.partyAttacker) * c.factor, 0.02f);
  }
}

TEST(HitFormula, AiMemberHalfAndChip) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t chipRoll;
    float ratio;
  } cases[] = {
      {"half and, 60 % of the time, 2.5 %", 0, 0, 0.025f},
      {"half when the roll misses", 0, 600, 0.5f},
      {"0x8000000 keeps full half damage", 0x8000000u, 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto hit = [&](int32_t pos) {
      Bench b;
      b.fill = c.chipRoll;
      b.params.hitFlags = c.flags;
      b.Member(0, 0, 10, 9000.0f);
      Fighter* t = pos == 0 ? static_cast<Fighter*>(b.world.context->objects->leader) : b.Member(1, pos, 10, 9000.0f);
      t->m_flags |= kCharFlagDiving;  // no step away
      Fighter* m = b.Monster(10, 1000.0f, 200.0f);  // strong enough that 2.5 % stays above the floor of 1
      Face(m, t);
      b.Hit(m, t);
      return 9000.0f - Hp(t);
    };
    EXPECT_NEAR(hit(1) / hit(0), c.ratio, 1e-4f);
  }
}

TEST(HitFormula, PartyGuardArcByDifficulty) {
  struct Case {
    int32_t difficulty;
    float ratio;
  } cases[] = {{1, 0.0f}, {2, 0.1f}, {3, 0.25f}, {4, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    auto hit = [&](bool guard) {
      Bench b;
      b.fill = 0;
      b.Difficulty(c.difficulty);
      Fighter* t = b.Member(0, 0, 10, 9000.0f);
      if (guard) t->m_flags2 |= kCharFlag2GuardFront;
      Fighter* m = b.Monster();
      Face(m, t);
      const int32_t r = b.Hit(m, t);
      EXPECT_EQ(r, guard ? kHitNoDamage : kHitDamage);
      if (guard) {
        EXPECT_EQ(b.SoundIds(), std::vector<int32_t>{1852});
      }
      return 9000.0f - Hp(t);
    };
    EXPECT_NEAR(hit(true), hit(false) * c.ratio, 0.01f);
  }
}

TEST(HitFormula, BackHitSkipsTheFrontArc) {
  Bench b;
  b.fill = 0;
  Fighter* t = b.Monster(10, 9000.0f);
  t->m_flags2 |= kCharFlag2GuardFront;
  Fighter* m = b.Monster();
  Face(m, t);
  t->m_yaw = 3.141593f;  // facing away: the hit comes from behind
  EXPECT_EQ(b.Hit(m, t), kHitDamage);
}

// The fault: a monster far below its target took a fractional power of a negative number.
TEST(HitFormula, LowLevelMonsterDealsFiniteDamage) {
  Bench b;
  b.fill = 0;
  Fighter* leader = b.Member(0, 0, 20, 9000.0f);
  Fighter* weak = b.Monster(10);
  Face(weak, leader);
  EXPECT_EQ(b.Hit(weak, leader), kHitDamage);
  const float loss = 9000.0f - Hp(leader);
  EXPECT_TRUE(std::isfinite(Hp(leader)));
  // delta -10: f = -(10^1.1), level factor -0.1259.
  EXPECT_NEAR(loss, 28.68f * 0.98f * (1.0f - std::pow(10.0f, 1.1f) * 0.01f), 0.02f);
}

// ---- Grades --------------------------------------------------------------------------------------

TEST(HitGrade, CriticalsAndGrades) {
  struct Case {
    const char* what;
    std::function<void(Bench&, Fighter* leader, Fighter* monster)> setup;
    int32_t result;
    int32_t numberKind;
    float factor;  // against the plain hit
  } cases[] = {
      {"member critical rate 100", [](Bench& b, Fighter* l, Fighter*) { b.Record(l).criticalRate = 100; }, 10, 6,
       1.25f},
      {"counter window", [](Bench&, Fighter* l, Fighter*) { l->m_hit.counterWindow = 5.0f; }, 10, 6, 1.25f},
      {"a vulnerable target", [](Bench&, Fighter*, Fighter* m) { m->m_actFlagsAll = kActVulnerable; }, 10, 6, 1.25f},
      {"hit class 2 by the attack flag", [](Bench& b, Fighter*, Fighter*) { b.params.hitFlags |= 0x80000u; }, 10, 6,
       1.4f},
      {"hit class 2 with 0x200", [](Bench& b, Fighter*, Fighter*) { b.params.hitFlags |= 0x80200u; }, 10, 6, 1.2f},
      // A code-15 event of 50 and 10: 50 % at full HP (every draw of this hit is the roll).
      {"a code-15 event at full HP, roll 499",
       [](Bench& b, Fighter*, Fighter*) {
         b.resource.kind9 = {{15, 50, 10}};
         b.fill = 499;
       },
       10, 6, 0.0f},
      {"a code-15 event at full HP, roll 500",
       [](Bench& b, Fighter*, Fighter*) {
         b.resource.kind9 = {{15, 50, 10}};
         b.fill = 500;
       },
       2, 3, 0.0f},
      {"a code-15 event at a tenth of HP, roll 99",
       [](Bench& b, Fighter*, Fighter* m) {
         b.resource.kind9 = {{7, 0, 0}, {15, 50, 10}};
         m->m_baseHp = 9000.0f;
         b.fill = 99;
       },
       10, 6, 0.0f},
      {"a code-15 event at a tenth of HP, roll 100",
       [](Bench& b, Fighter*, Fighter* m) {
         b.resource.kind9 = {{15, 50, 10}};
         m->m_baseHp = 9000.0f;
         b.fill = 100;
       },
       2, 3, 0.0f},
  };
  auto plain = [] {
    Bench b;
    b.fill = 999;
    Fighter* l = b.Member(0, 0, 10);
    Fighter* m = b.Monster(10, 90000.0f);
    Face(l, m);
    b.Hit(l, m);
    return 90000.0f - Hp(m);
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.fill = 999;
    Fighter* l = b.Member(0, 0, 10);
    Fighter* m = b.Monster(10, 90000.0f);
    Face(l, m);
    c.setup(b, l, m);
    EXPECT_EQ(b.Hit(l, m), c.result);
    ASSERT_FALSE(b.numbers.empty());
    EXPECT_EQ(b.numbers[0].kind, c.numberKind);
    if (c.factor > 0.0f) {
      EXPECT_NEAR(90000.0f - Hp(m), plain * c.factor, 0.05f);
    }
  }
}

// ---- Guts and LUNATIC ---------------------------------------------------------------------------

TEST(HitGuts, GutsHoldsOneHpAndLunaticShowsTwice) {
  struct Case {
    int32_t difficulty;
    size_t numbers;
  } cases[] = {{2, 1}, {6, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    Bench b;
    b.fill = 999;
    b.Difficulty(c.difficulty);
    Fighter* leader = b.Member(0, 0, 10, 100.0f);
    b.Record(leader).guts = 1;
    Fighter* m = b.Monster(10, 1000.0f, 3000.0f);
    Face(m, leader);
    b.Hit(m, leader);
    EXPECT_GE(Hp(leader), 1.0f);
    EXPECT_LT(Hp(leader), 1.01f);
    EXPECT_EQ(b.numbers.size(), c.numbers);
  }
}

// ---- Rewards ------------------------------------------------------------------------------------

TEST(HitRewards, PreviousHitKindAndFinisher) {
  auto sp = [](int32_t prevKind, bool finisher, Bench** keep = nullptr) {
    (void)keep;
    Bench b;
    b.fill = 999;
    b.Balance(68, {1.0f, 1.0f, 1.0f, 1.0f});
    Fighter* l = b.Member(0, 0);
    Fighter* m = b.Monster(10, 90000.0f);
    Face(l, m);
    m->m_hit.lastHitKind = prevKind;
    if (finisher) {
      b.params.hitFlags |= 0x2000u;
      b.world.scene->hit.finisherReady = 1;
    }
    b.Hit(l, m);
    EXPECT_EQ(m->m_hit.lastHitKind.load(), 0);
    if (finisher) {
      EXPECT_EQ(b.world.scene->hit.finisherReady.load(), 0);
      EXPECT_EQ(b.world.context->gameFlags[554], 1);
    }
    return b.SpGiven();
  };
  // sp 35, +20 after an AI hit, x 1.1 for member 1, doubled by the gain rate of 100 %.
  EXPECT_EQ(sp(4, false), RoundAway(35 * 1.1) * 2);
  EXPECT_EQ(sp(2, false) - sp(4, false), 44);
  // The finisher adds 500 and uses the finisher factor 1.0 of member 1.
  EXPECT_EQ(sp(4, true), 535 * 2);
}

TEST(HitRewards, KillPaysAndLearns) {
  Bench b;
  b.fill = 999;
  Fighter* l = b.Member(0, 0, 12);
  Fighter* m = b.Monster(10, 5.0f);
  m->m_hit.rank = 1;
  Face(l, m);
  EXPECT_EQ(b.Hit(l, m), kHitDamage);
  EXPECT_EQ(m->m_hit.killerNo.load(), 1);
  EXPECT_EQ(b.SpGiven(), 700);               // plain kill by the leader; no SP row for the hit itself
  EXPECT_EQ(b.Percent(), (2 + 10) * 100000);
  ASSERT_EQ(b.skillSteps.size(), 1u);
  EXPECT_EQ(b.skillSteps[0].code, 12);       // the attacker's level
  EXPECT_EQ(b.skillSteps[0].a, 1);           // the kill crossed its threshold
  EXPECT_EQ(b.skillSteps[0].b, 1);           // the target's rank
  EXPECT_TRUE(m->Started("set:ANI_DEAD"));
  EXPECT_EQ(b.popupsFinished, 1);
}

TEST(HitRewards, KillingBlowMovesTheHitPointToTheEffectNode) {
  Bench b;
  b.fill = 999;
  Fighter* l = b.Member(0, 0, 12);
  Fighter* m = b.Monster(10, 5.0f);
  CNode node;
  node.m_worldmatrix.m[12] = 3.0f;
  node.m_worldmatrix.m[13] = 4.0f;
  node.m_worldmatrix.m[14] = 5.0f;
  m->m_hit.effectNode = &node;
  Face(l, m);
  EXPECT_EQ(b.Hit(l, m), kHitDamage);
  EXPECT_EQ(b.hitPoint.x, 3.0f);
  EXPECT_EQ(b.hitPoint.y, 4.0f);
  EXPECT_EQ(b.hitPoint.z, 5.0f);
  m->m_hit.effectNode = nullptr;

  // Without an effect node the contact point stays where it was.
  Fighter* other = b.Monster(10, 5.0f);
  Face(l, other);
  EXPECT_EQ(b.Hit(l, other), kHitDamage);
  EXPECT_EQ(b.hitPoint.x, other->GetPos()->x);
  EXPECT_EQ(b.hitPoint.y, other->GetPos()->y);
}

// ---- Knock-back ---------------------------------------------------------------------------------

TEST(HitKnock, KnockCodesAndRatios) {
  struct Case {
    const char* what;
    uint8_t code, num;
    float attackerWeight, targetWeight;
    float hp;  // target max HP: small values make the damage ratio count
    float length;
    int32_t flags;
  } cases[] = {
      {"code 0", 0, 0, 1.0f, 1.0f, 1e6f, 0.45f * 0.7f, 0},
      {"code 0xFE", 0xFE, 0, 1.0f, 1.0f, 1e6f, 0.135f * 0.5f * 0.7f, 0},
      {"code 0xFF", 0xFF, 0, 1.0f, 1.0f, 1e6f, 0.9f * 0.7f, 2},
      {"code 0xFD", 0xFD, 0, 1.0f, 1.0f, 1e6f, 2.6999998f * 0.7f, 2},
      {"code 10 with numerator 5", 10, 5, 1.0f, 1.0f, 1e6f, 0.5f * 0.45f * 0.7f, 0},
      {"heavier attacker: the fixed m", 0, 0, 4.0f, 1.0f, 1e6f, 0.70710688f * 0.45f * 0.7f, 0},
      {"lighter attacker", 0, 0, 1.0f, 4.0f, 1e6f, 0.5f * 0.45f * 0.7f, 0},
      {"damage over 30 % of max HP", 0, 0, 1.0f, 1.0f, 80.0f, 0.6749999f * 0.7f, 1},
      {"damage over 60 % of max HP", 0, 0, 1.0f, 1.0f, 40.0f, 0.9f * 0.7f, 2},
      {"weight 500 is not moved", 0xFD, 0, 1.0f, 500.0f, 1e6f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.fill = 0;
    Fighter* a = b.Monster(10);
    Fighter* t = b.Monster(10, c.hp);
    Face(a, t);
    a->m_hit.weight = c.attackerWeight;
    t->m_hit.weight = c.targetWeight;
    b.params.knockCode = c.code;
    b.params.knockNum = c.num;
    t->m_hit.staggerThreshold = 0.0f;  // every hit may react
    b.Hit(a, t);
    ASSERT_EQ(t->damaged.size(), 1u);
    const Vec4 k = t->damaged[0].knock;
    EXPECT_NEAR(std::sqrt(k.x * k.x + k.y * k.y), c.length, 1e-4f);
    EXPECT_EQ(t->damaged[0].flags & 2, c.flags & 2);
  }
}

// ---- Conditions -----------------------------------------------------------------------------

TEST(HitConditions, RollsAgainstResistanceRankAndCritical) {
  struct Case {
    const char* what;
    float chance;       // p[0]
    bool party;         // a member other than the leader
    int16_t rank;
    float resistance;   // code 10
    float pending;
    bool critical;
    int32_t roll;
    bool inflicted;
  } cases[] = {
      {"30 % against 100 % resistance", 0.3f, false, 0, 100.0f, 0.0f, false, 0, false},
      {"100 % resistance, pending 1000 forces it", 0.3f, false, 0, 100.0f, 1000.0f, false, 999, true},
      {"rank 2: 1000 x 0.1975, roll 197", 1.0f, false, 2, 0.0f, 0.0f, false, 197, true},
      {"rank 2: roll 198", 1.0f, false, 2, 0.0f, 0.0f, false, 198, false},
      {"critical doubles before the rank: 10 % -> 39.5, roll 39", 0.1f, false, 2, 0.0f, 0.0f, true, 39, true},
      {"critical, roll 40", 0.1f, false, 2, 0.0f, 0.0f, true, 40, false},
      {"a member other than the leader halves: roll 499", 1.0f, true, 0, 0.0f, 0.0f, false, 499, true},
      {"a member other than the leader: roll 500", 1.0f, true, 0, 0.0f, 0.0f, false, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.Balance(0, {0.0f, 100.0f});
    b.Member(0, 0);
    Fighter* t = c.party ? b.Member(1, 1) : b.Monster();
    t->m_hit.rank = c.rank;
    t->m_attrPairs[0] = {10, c.resistance};
    t->m_conditions.condBuild[0] = c.pending;
    b.rand = {c.roll};
    b.fill = 999;
    const float p[8] = {c.chance};
    InflictHitConditions(t, nullptr, &b.params, p, 0, 0, c.critical);
    EXPECT_EQ(t->m_conditions.condTime[0] > 0.0f, c.inflicted);
    EXPECT_EQ(t->m_conditions.condBuild[0], 0.0f);
  }
}

// The fault: attribute codes from status rows and part data were written unchecked.
TEST(HitConditions, AttributeCodeOutsideTheTableIsSkipped) {
  Bench b;
  b.Balance(0, {0.0f, 100.0f});
  Fighter* a = b.Monster();
  Fighter* t = b.Monster();
  a->m_attrPairs[0] = {200, 100.0f};
  a->m_attrPairs[1] = {-5, 100.0f};
  t->m_attrPairs[0] = {200, 100.0f};
  b.fill = 999;
  const float p[8] = {0.5f};
  InflictHitConditions(t, a, &b.params, p, 0, 0, false);
  EXPECT_EQ(t->m_conditions.condTime[0], 0.0f);
  b.rand = {499};
  InflictHitConditions(t, a, &b.params, p, 0, 0, false);
  EXPECT_GT(t->m_conditions.condTime[0], 0.0f);
}

TEST(HitConditions, FearWithoutTimeLasts150) {
  Bench b;
  Fighter* t = b.Member(0, 0);
  const float p[8] = {};
  InflictHitConditions(t, nullptr, &b.params, p, 0x20u, 0, false);
  EXPECT_TRUE(t->Started("set:ANI_FEAR_S"));
  EXPECT_EQ(t->m_conditions.condTime[14], 150.0f);
}

// ---- Recoil ---------------------------------------------------------------------------------

TEST(HitRecoil, AttackerBounceAndChainShots) {
  struct Case {
    const char* what;
    bool partyAttacker;
    uint32_t flags;
    bool bounce;
  } cases[] = {
      {"a monster attacker never bounces", false, 0, false},
      {"a party attacker with the motion bounces", true, 0, true},
      {"0x200: no recoil", true, 0x200u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    Fighter* a = c.partyAttacker ? b.Member(0, 0) : b.Monster();
    Fighter* t = b.Monster();
    b.params.hitFlags = c.flags;
    b.resource.events.assign(150, {14, 3, 4});
    Vec4 knock{1.0f, 0.0f, 0.0f, 0.0f}, dir{0.0f, 1.0f, 0.0f, 0.0f}, at{};
    ApplyHitRecoil(a, t, &b.effect, &b.params, &b.resource, nullptr, &knock, &dir, &at, 0, 0);
    EXPECT_EQ(a->Started("set:ANI_HAJIKARE"), c.bounce);
    EXPECT_EQ(a->m_hit.recoilDirection.y, c.flags & 0x200u ? 0.0f : 1.0f);
    EXPECT_EQ(b.chainShots.size(), 100u);
  }
}

// ---- The flinch gauge -------------------------------------------------------------------------

TEST(HitFlinch, GaugeFiresOnceAndDrops) {
  Bench b;
  b.fill = 0;
  b.Balance(5, {0.0f, 120.0f});
  b.Balance(126, {500.0f, 900.0f});
  for (int32_t& e : b.world.context->achievements) e = -1;
  b.world.context->gameFlags[9905] = 999;
  Fighter* m = b.Monster(10, 1000.0f);
  m->m_attrPairs[0] = {24, 1.0f};
  // A drop table with no hit drops left: only a forced roll spawns its item.
  m->m_drops.commonItem = 10;
  m->m_drops.commonWeight = 1;
  EXPECT_EQ(AddFlinchGauge(m, 200.0f), 0);  // 3.33 x 200: not full
  EXPECT_EQ(AddFlinchGauge(m, 200.0f), 1);
  EXPECT_GT(m->m_conditions.condTime[6], 0.0f);
  EXPECT_EQ(m->m_hit.flinchGauge.load(), 0.0f);
  EXPECT_TRUE(m->Started("set:ANI_WEAK_DAMAGE"));
  ASSERT_EQ(b.drops.size(), 1u);
  EXPECT_EQ(b.drops[0].item, 10);  // forced
  EXPECT_EQ(m->m_drops.hitDropsLeft, 0);
  EXPECT_EQ(b.world.context->gameFlags[9905], 1000);
  EXPECT_EQ(b.world.context->achievements[0], 23);
  EXPECT_EQ(b.SoundIds(), (std::vector<int32_t>{1850, 900}));
  // Damage while the flinch runs does not fill the gauge.
  EXPECT_EQ(AddFlinchGauge(m, 5000.0f), 0);
  EXPECT_EQ(m->m_hit.flinchGauge.load(), 0.0f);
  // Without an attribute of 24, 25 or 26 a monster never flinches.
  Fighter* plain = b.Monster();
  EXPECT_EQ(AddFlinchGauge(plain, 100000.0f), 0);
}

// ---- Direct damage ----------------------------------------------------------------------------

TEST(ApplyDamage, ReactionTypes) {
  struct Case {
    int32_t type;
    bool reacts;
    int32_t flags, reaction;
    bool knockdownMeter;
  } cases[] = {{0, true, 0, 0, false}, {1, true, 1, 0, true}, {2, true, 2, 0, true}, {3, true, 0, 2, true},
               {4, false, 0, 0, false}, {5, true, 2, 0, true}, {-1, false, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Bench b;
    Fighter* t = b.Monster();
    t->m_hit.staggerThreshold = 30.0f;
    t->m_hit.knockdownThreshold = 50.0f;
    const Vec4 from{0.0f, -3.0f, 0.0f, 1.0f};
    ApplyDamage(t, &from, t->GetPos(), 10.0f, c.type, 3, nullptr);
    ASSERT_EQ(t->damaged.size(), c.reacts ? 1u : 0u);
    if (c.reacts) {
      EXPECT_EQ(t->damaged[0].flags, c.flags);
      EXPECT_EQ(t->damaged[0].type, c.reaction);
    } else {
      // No reaction call, yet the stagger meter stands at its limit.
      EXPECT_EQ(t->m_hit.staggerMeter.load(), 30.0f);
      EXPECT_EQ(t->m_hit.knockdownMeter.load(), 0.0f);
    }
    EXPECT_EQ(b.SoundIds(), std::vector<int32_t>{1850});
    EXPECT_EQ(Hp(t), 990.0f);
  }
}

TEST(ApplyDamage, PartyAmountsByDifficulty) {
  struct Case {
    const char* what;
    int32_t difficulty;
    bool leader;
    float amount;
    int32_t shown;   // -1: no number
    float scale;
    float removed;
  } cases[] = {
      {"HARD, amount 10 to a member", 3, false, 10.0f, 18, 0.75f, 17.5f},
      {"EASY, amount 1 to the leader", 1, true, 1.0f, 1, 1.0f, 1.0f},
      {"amount 0 to a member: no number, no HP", 3, false, 0.0f, -1, 0.0f, 0.0f},
      {"a negative amount: no number, no HP", 2, true, -5.0f, -1, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.Difficulty(c.difficulty);
    Fighter* leader = b.Member(0, 0);
    Fighter* t = c.leader ? leader : b.Member(1, 1);
    ApplyDamage(t, t->GetPos(), t->GetPos(), c.amount, 4, 3, nullptr);
    if (c.shown < 0) {
      EXPECT_TRUE(b.numbers.empty());
    } else {
      ASSERT_EQ(b.numbers.size(), 1u);
      EXPECT_EQ(b.numbers[0].value, c.shown);
      EXPECT_EQ(b.numbers[0].scale, c.scale);
    }
    EXPECT_NEAR(1000.0f - Hp(t), c.removed, 1e-4f);
    EXPECT_EQ(b.SoundIds(), std::vector<int32_t>{1850});
  }
}

TEST(ApplyDamage, DeathOnceAndKillCredit) {
  Bench b;
  Fighter* leader = b.Member(0, 0, 20);
  Fighter* m = b.Monster(10, 5.0f);
  m->m_hit.rank = 2;
  ApplyDamage(m, leader->GetPos(), m->GetPos(), 10.0f, 0, 3, leader);
  EXPECT_EQ(m->m_hit.killerNo.load(), 1);
  EXPECT_TRUE(m->Started("set:ANI_DEAD"));
  ASSERT_EQ(b.skillSteps.size(), 1u);
  EXPECT_EQ(b.skillSteps[0].b, 2);
  // Already dying: no second death motion, and no learning in the boost state.
  leader->m_hit.boostState = 1;
  m->started.clear();
  ApplyDamage(m, leader->GetPos(), m->GetPos(), 10.0f, 0, 3, leader);
  EXPECT_TRUE(m->started.empty());
  EXPECT_EQ(b.skillSteps.size(), 1u);
  EXPECT_EQ(b.EffectsStopped(), 2);
}

TEST(ApplyDamage, BlockedCallsDoNothing) {
  for (int32_t which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    Bench b;
    Fighter* t = b.Monster();
    if (which == 0) b.world.context->sceneState |= 1u;
    if (which == 1) b.world.context->gameFlags[506] = 1;
    if (which == 2) b.world.scene->hpLockByte = 1;
    ApplyDamage(t, t->GetPos(), t->GetPos(), 10.0f, 0, 3, nullptr);
    EXPECT_EQ(Hp(t), 1000.0f);
    EXPECT_TRUE(b.world.Sounds().empty());
    EXPECT_EQ(t->m_hit.shake.rate, 0.0f);
  }
}

// ---- The full reaction --------------------------------------------------------------------------

TEST(OnDamaged, ReactionTable) {
  struct Case {
    const char* what;
    int32_t type, flags, launch, level, keep;
    bool knockdownReady, staggerReady, airborne;
    float weight;
    const char* motion;  // null: none started
    float vSpeed;
    bool onGround;
  } cases[] = {
      {"light hit, stagger not ready: no damage motion", 0, 0, 0, 0, 0, false, false, false, 1.0f, nullptr, 0.0f,
       true},
      {"light hit, stagger ready: damage motion", 0, 0, 0, 0, 0, false, true, false, 1.0f, "request:ANI_DAMAGE_F",
       0.0f, true},
      {"launch with knockdown ready", 1, 0, 0, 0, 0, true, false, false, 1.0f, "set:ANI_KNOCKDOWN_F", 0.4f, false},
      {"strong launch", 2, 0, 0, 0, 0, true, false, false, 1.0f, "set:ANI_KNOCKDOWN_F", 0.55f, false},
      {"slam", 3, 0, 0, 0, 0, true, false, false, 1.0f, "set:ANI_KNOCKDOWN_F", -0.55f, false},
      {"heavy weight: a launch leaves the vertical speed", 1, 0, 0, 0, 0, true, false, false, 500.0f,
       "set:ANI_KNOCKDOWN_F", 0.0f, false},
      {"heavy weight: a slam still lands", 3, 0, 0, 0, 0, true, false, false, 500.0f, "set:ANI_KNOCKDOWN_F", -0.55f,
       false},
      {"heavy knock, launch 0: table A", 2, 2, 0, 0, 0, true, false, false, 1.0f, "set:ANI_KNOCKDOWN_F", 0.75f, false},
      {"keep motion, heavy knock: table B", 1, 2, 0, 2, 1, false, false, false, 1.0f, nullptr, 0.45f, false},
      {"keep motion, heavy knock, launch 1: table C", 3, 2, 1, 2, 1, false, false, false, 1.0f, nullptr, -0.75f,
       true},
      {"level 3: no vertical change", 2, 2, 0, 3, 0, false, false, false, 1.0f, nullptr, 0.0f, true},
      {"air juggle skips the meters", 1, 0, 0, 0, 0, false, false, true, 1.0f, "set:ANI_KNOCKDOWN_F", 0.4f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    Fighter* t = b.Monster();
    t->m_hit.weight = c.weight;
    if (c.knockdownReady) t->m_hit.knockdownThreshold = 0.0f;
    if (c.staggerReady) t->m_hit.staggerThreshold = 0.0f;
    if (c.airborne) {
      t->m_onGround = 0;
      t->Play("ANI_KNOCKDOWN_F");
    }
    Vec4 knock{0.0f, 1.0f, 0.0f, 0.0f};
    t->CCharMgr::OnDamaged(nullptr, t->MotionOf("ANI_DAMAGE_F"), t->MotionOf("ANI_KNOCKDOWN_F"), c.flags, &knock,
                           c.type, c.launch, c.level, c.keep, nullptr);
    if (c.motion) {
      EXPECT_TRUE(t->Started(c.motion));
    } else {
      EXPECT_TRUE(t->started.empty());
    }
    EXPECT_NEAR(t->m_vSpeed, c.vSpeed, 1e-5f);
    EXPECT_EQ(t->m_onGround != 0, c.onGround);
  }
}

TEST(OnHitImpulse, HopAndKnockBack) {
  Bench b;
  Fighter* t = b.Monster();
  b.params.knock = 0.0f;
  Vec4 knock{0.0f, 200.0f, 0.0f, 0.0f};
  t->OnHitImpulse(&b.params, 0, &knock, 5, nullptr);
  // Type 5: knock x 0.01, then the factor 0.25 x 0.985.
  EXPECT_NEAR(knock.y, 200.0f * 0.01f * 0.24625f, 1e-5f);
  EXPECT_NEAR(t->m_vSpeed, 0.1875f, 1e-6f);
  EXPECT_NEAR(t->m_pos.z, 0.2f, 1e-6f);
  EXPECT_EQ(t->m_onGround, 0);
  // Blended with no old knock-back: half the way, rescaled to the new length.
  EXPECT_NEAR(t->m_knockBack.y, knock.y, 1e-5f);
  Fighter* small = b.Monster();
  Vec4 tiny{0.0f, 2.0f, 0.0f, 0.0f};
  small->OnHitImpulse(&b.params, 0, &tiny, 5, nullptr);
  EXPECT_EQ(small->m_knockBack.y, 0.0f);  // below 0.01 the knock-back stops
  // A pinned character does not move.
  Fighter* pinned = b.Monster();
  pinned->m_flags |= kCharFlagPinned;
  Vec4 k2{0.0f, 2.0f, 0.0f, 0.0f};
  pinned->OnHitImpulse(&b.params, 0, &k2, 1, nullptr);
  EXPECT_EQ(pinned->m_vSpeed, 0.0f);
  EXPECT_EQ(k2.y, 2.0f);
}

// ---- Death ------------------------------------------------------------------------------------

TEST(HitDeath, WeakKillRollsOnePassPerRemainingHitDrop) {
  // The loop counts the drop table's own remaining hit drops, the count each roll lowers: three
  // left give three passes (an item and a special roll each), none left skip the drops and keep
  // the loot time.
  struct Case {
    int8_t left;
    int32_t items, specials;
    float lootTime;
  };
  for (const Case& c : {Case{3, 3, 3, 9999.0f}, Case{1, 1, 1, 9999.0f}, Case{0, 0, 0, 1.0f}}) {
    SCOPED_TRACE(c.left);
    Bench b;
    b.fill = 999;
    Fighter* l = b.Member(0, 0);
    Fighter* m = b.Monster(10, 5.0f);
    m->m_attrPairs[0] = {24, 1.0f};
    m->m_attrPairs[1] = {17, 1e9f};  // flinch resistance: no forced drops in between
    m->m_hit.lootTime = 1.0f;
    m->m_drops.commonItem = 10;
    m->m_drops.commonWeight = 1;
    m->m_drops.hitDropsLeft = c.left;
    m->m_drops.specialItem = 99;
    m->m_drops.specialChance = 1000;
    b.params.hitFlags = 1u << 25;
    Face(l, m);
    b.Hit(l, m);
    EXPECT_EQ(b.DropsOf(10), c.items);
    EXPECT_EQ(b.DropsOf(-1), 0);
    EXPECT_EQ(b.DropsOf(99), c.specials);
    EXPECT_EQ(m->m_drops.hitDropsLeft, 0);
    EXPECT_EQ(m->m_hit.lootTime.load(), c.lootTime);
    EXPECT_TRUE(m->Started("set:ANI_DEAD_WEAK"));
    EXPECT_EQ(m->died, 1);
  }
}

TEST(HitDeath, MembersAreHeldAtOneHp) {
  Bench b;
  b.fill = 999;
  b.Member(0, 0);
  Fighter* member = b.Member(1, 1, 10, 5.0f);
  Fighter* m = b.Monster(10, 1000.0f, 5000.0f);
  b.params.hitFlags = 0x8000000u;
  Face(m, member);
  b.Hit(m, member);
  EXPECT_EQ(Hp(member), 1.0f);
  EXPECT_FALSE(member->Started("set:ANI_DEAD"));
}

TEST(HitDeath, HitOnTheDeadReplaysTheDyingKnock) {
  Bench b;
  b.fill = 999;
  Fighter* l = b.Member(0, 0);
  Fighter* m = b.Monster(10, 0.0f);
  m->m_baseMaxHp = 1000.0f;
  m->Play("ANI_DEAD2");
  Face(l, m);
  b.Hit(l, m);
  EXPECT_EQ(Hp(m), 0.0f);
  EXPECT_TRUE(m->Started("set:ANI_DEAD_KNOCK"));
  ASSERT_FALSE(m->damaged.empty());
  EXPECT_EQ(m->damaged[0].type, 4);
}

}  // namespace
}  // namespace char_hit_test
