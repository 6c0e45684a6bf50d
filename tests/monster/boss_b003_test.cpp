#include "monster/boss_b003.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chara/char_flags.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/jobs.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "monster/fire_bullet.h"
#include "player/camera.h"
#include "support/boss_fight.h"
#include "support/boss_fixture.h"
#include "support/family_z_world.h"
#include "support/monster_world.h"

namespace boss_b003_test {
namespace {

using monworld::MotionIdOf;
using mapworld::P;

// The boss with its motion starts by id recorded (the roar and the wait are started by id).
class B003 : public CMonsB003 {
 public:
  int32_t SetMainMotion(int32_t motion, int32_t, int32_t) override { return Play(motion); }
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override { return Play(motion); }
  int32_t Play(int32_t motion) {
    started.push_back(motion);
    m_anim[0].currentMotion = motion;
    return 1;
  }
  std::vector<int32_t> started;
};

// A crystal: a sub-part character with HP of its own.
class Crystal : public CCharMgr {
 public:
  int32_t IsSubPart() override { return 1; }
};

const char* const kMeshes[] = {"Mesh_CristalHead", "Mesh_CristalLarm", "Mesh_CristalRarm", "Mesh_CristalTail1",
                               "Mesh_CristalTail2"};

// A rand() source that answers one value (masked to 15 bits by the generator).
struct FixedRand {
  explicit FixedRand(int v) : value(v) {
    hal::CrtRandOverride([](void* c) { return static_cast<FixedRand*>(c)->value; }, this);
  }
  ~FixedRand() { hal::CrtRandOverride(nullptr, nullptr); }
  int value;
};

// The boss at the origin facing -y on the monster world, its model holding the head and neck
// bones and the five crystal meshes, its five crystal sub-parts at 100 HP, the target in front.
struct Fight {
  explicit Fight(int32_t difficultyBits = 0, Vec4 targetAt = P(0, -10, 0)) {
    w.context()->gameFlags[504] = difficultyBits;
    for (const char* n : {"Bone_head", "Bone_neck03", "Bone_neck02"}) tree.Add(n, P(0, 0, 3));
    for (const char* n : kMeshes) tree.Add(n, P(0, 0, 2));
    boss = bosses.Add<B003>(P(0, 0, 0));
    boss->m_model = &tree.root;
    std::vector<CCharMgr*> parts;
    for (auto& c : crystals) {
      c = std::make_unique<Crystal>();
      c->m_kind = 4;
      c->m_owner = boss;
      c->m_baseMaxHp = c->m_baseHp = 100.0f;
      parts.push_back(c.get());
    }
    bosses.SetParts(boss, parts);
    target = w.AddLeader(targetAt);
    boss->SetupAfterLoad();
    bossfight::Aim(boss, target);
  }
  ~Fight() {
    boss->m_model = nullptr;
    w.scene()->lockOnTarget = nullptr;
    w.context()->registeredBoss = nullptr;
  }
  // A hit on crystal k of any damage, then one crystal step.
  void HitCrystal(int32_t k) {
    crystals[k]->m_baseHp -= 5.0f;
    boss->CrystalStep();
  }
  float Work(int32_t code) { return zworld::GetWork(boss, code); }

  monworld::World w;
  bossfix::Tree tree{"root"};
  bossfight::Bosses bosses;
  bossfight::Traced<B003>* boss = nullptr;
  std::unique_ptr<Crystal> crystals[5];
  CCharMgr* target = nullptr;
};

// ---- Think: opening, health phases, queued attacks ----

TEST(BossB003Think, TheOpeningTurnsUntilClock90ThenFocusesRoarsAndDecides) {
  Fight f;
  B003* b = f.boss;
  EXPECT_EQ(b->m_state, BOSS_B003::kStateOpeningTurn);
  EXPECT_EQ(b->m_mon.waitTime, 0.0f);
  EXPECT_EQ(b->m_lastAction, 18);
  b->Think();
  EXPECT_EQ(b->m_state, BOSS_B003::kStateTurn);
  EXPECT_EQ(b->m_turnTimeLimit, 90.0f);
  EXPECT_EQ(b->m_returnState, BOSS_B003::kStateRoarOpening);
  b->m_aiClock = 89.0f;
  b->Think();
  EXPECT_EQ(b->m_state, BOSS_B003::kStateTurn);
  EXPECT_EQ(b->m_action, 9);  // turning toward the target
  b->m_aiClock = 90.0f;
  b->Think();
  EXPECT_EQ(b->m_state, BOSS_B003::kStateRoarOpening);
  b->Think();  // step 0: the focus pulse on crystal 0, the lock-on on the boss
  EXPECT_EQ(f.w.scene()->lockOnTarget, b);
  EXPECT_EQ(b->m_stepCounter, 1);
  {
    FixedRand r(7);
    b->Think();  // step 1: the roar, wait 7 % 25 + 25
  }
  ASSERT_FALSE(b->started.empty());
  EXPECT_EQ(b->started.back(), MotionIdOf("ANI_UNI1"));
  EXPECT_EQ(b->m_mon.waitTime, 32.0f);
  EXPECT_EQ(b->m_state, BOSS_B003::kStateDecide);
  EXPECT_EQ(b->m_lookKind, 3);
}

TEST(BossB003Think, TheHealthPhaseFollowsThePercentAndTheSecondBattleFlag) {
  const struct {
    float hp;
    int32_t secondBattleBegun;
    float swoon;
    int32_t phaseBefore;
    int32_t phase;
    bool secondBattle;
  } cases[] = {
      {1000, 0, 0, 3, 0, false}, {850, 0, 0, 3, 0, false}, {849, 0, 0, 0, 1, false}, {750, 0, 0, 0, 1, false},
      {749, 0, 0, 0, 2, false},  {500, 0, 0, 0, 2, false}, {499, 0, 0, 2, 2, true},   {499, 0, 0, 3, 3, false},
      {450, 1, 0, 0, 3, false},  {410, 1, 0, 0, 3, false}, {400, 1, 0, 0, 4, false},  {100, 1, 0, 0, 4, false},
      // A swoon holds the phase where it was.
      {100, 1, 5, 1, 1, false},
  };
  for (const auto& c : cases) {
    Fight f;
    B003* b = f.boss;
    b->m_baseHp = c.hp;
    b->m_stunTime = c.swoon;
    b->m_healthPhase = c.phaseBefore;
    zworld::SetWorkInt(b, 46, c.secondBattleBegun);
    // Every action on cooldown: the decision itself leaves the state alone.
    for (float& cd : b->m_cooldown) cd = 100.0f;
    b->m_revivalRequested = 1;
    b->Decide();
    EXPECT_EQ(b->m_healthPhase, c.phase) << c.hp;
    EXPECT_EQ(b->m_state == BOSS_B003::kStateSecondBattle, c.secondBattle) << c.hp;
    if (c.secondBattle) {
      EXPECT_EQ(b->m_revivalRequested, 0);
    }
  }
}

TEST(BossB003Think, WithEveryCandidateOnCooldownItTurnsForTenAndDecidesAgain) {
  Fight f;
  B003* b = f.boss;
  for (float& cd : b->m_cooldown) cd = 1.0f;
  b->m_state = BOSS_B003::kStateDecide;
  b->m_aiClock = 5.0f;
  b->Think();
  EXPECT_EQ(b->m_state, BOSS_B003::kStateTurn);
  EXPECT_EQ(b->m_turnTimeLimit, 10.0f);
  EXPECT_EQ(b->m_turnFactor, 1.0f);
  EXPECT_EQ(b->m_returnState, BOSS_B003::kStateDecide);
  EXPECT_EQ(b->m_lastAction, 18);
  b->m_aiClock = 10.0f;
  b->Think();
  EXPECT_EQ(b->m_state, BOSS_B003::kStateDecide);
}

TEST(BossB003Think, QueuedAttacksRestByTheirWaitFormulaOrTheChosenWait) {
  const struct {
    int32_t state, actKind, mod, k, mul;
  } cases[] = {{2, 3, 30, 2, 30}, {3, 4, 15, 2, 20}, {6, 7, 30, 2, 20}, {7, 8, 30, 2, 30}, {8, 9, 30, 2, 30},
               {9, 10, 45, 2, 45}, {10, 11, 45, 2, 30}, {14, 12, 25, 0, 0}, {15, 13, 25, 0, 0}};
  const struct {
    int32_t bits, d;
  } levels[] = {{4, -1}, {0, 0}, {2, 2}};
  for (const auto& l : levels) {
    for (const auto& c : cases) {
      Fight f(l.bits);
      B003* b = f.boss;
      b->m_state = c.state;
      {
        FixedRand r(1234);
        b->Think();
      }
      const int32_t expected = c.mul ? 1234 % c.mod + (c.k - l.d) * c.mul : 1234 % 25 + 25;
      ASSERT_EQ(b->m_mon.comboCount, 1) << c.state;
      EXPECT_EQ(b->m_mon.combo[0].record.actKind, c.actKind) << c.state;
      EXPECT_EQ(b->m_mon.combo[0].idleModeOverride, 3);
      EXPECT_EQ(b->m_mon.restAfterCombo, expected) << c.state << " d " << l.d;
      EXPECT_EQ(b->m_state, BOSS_B003::kStateDecide);
      EXPECT_EQ(b->m_waitOverride, -1);
      // A wait chosen by the decision wins over the formula.
      b->m_state = c.state;
      b->m_waitOverride = 0;
      b->Think();
      EXPECT_EQ(b->m_mon.restAfterCombo, 0) << c.state;
    }
  }
}

TEST(BossB003Think, CloseAttacksTurnFirstThenQueueAndCountTowardTheReset) {
  Fight f(0, P(8, 0, 0));  // the target at the boss's side
  B003* b = f.boss;
  b->m_state = 0;
  b->m_targetSide = 2;
  b->Think();
  EXPECT_EQ(b->m_state, BOSS_B003::kStateTurn);
  EXPECT_EQ(b->m_returnState, 0);
  EXPECT_EQ(b->m_stepCounter, 1);
  b->m_state = 0;
  b->m_yaw = -1.5707963f;  // now facing it
  bossfight::Aim(b, f.target);
  b->Think();
  ASSERT_EQ(b->m_mon.comboCount, 1);
  EXPECT_EQ(b->m_mon.combo[0].record.actKind, 2);  // the side attack, whatever the state
  EXPECT_EQ(b->m_closeAttackCount, 1);
  EXPECT_EQ(b->m_state, BOSS_B003::kStateDecide);
  // After two close attacks the third decision cannot draw action 0 and starts counting anew.
  b->m_closeAttackCount = 2;
  b->m_state = BOSS_B003::kStateDecide;
  b->m_target = nullptr;
  b->m_refDist2 = 100.0f;
  for (float& cd : b->m_cooldown) cd = 100.0f;
  b->m_cooldown[0] = b->m_cooldown[1] = 0.0f;
  {
    FixedRand r(0);
    b->Decide();
  }
  EXPECT_EQ(b->m_lastAction, 1);
  EXPECT_EQ(b->m_closeAttackCount, 0);
}

TEST(BossB003Think, TheChosenCooldownIsShiftedByDifficultyButNotAtMinusOne) {
  const struct {
    int32_t bits, d;
  } levels[] = {{4, -1}, {0, 0}, {1, 1}, {2, 2}};
  for (const auto& l : levels) {
    Fight f(l.bits);
    B003* b = f.boss;
    b->m_target = nullptr;
    b->m_refDist2 = 100.0f;
    for (float& cd : b->m_cooldown) cd = 100.0f;
    b->m_cooldown[1] = 0.0f;
    {
      FixedRand r(3);
      b->Decide();
    }
    ASSERT_EQ(b->m_lastAction, 1);
    const int32_t wait = 3 % 30 + (2 - l.d) * 5, base = 3 % 5 + (2 - l.d) * 10;
    EXPECT_EQ(b->m_waitOverride, wait);
    EXPECT_EQ(b->m_cooldown[1], static_cast<float>(l.d == -1 ? base : base >> (l.d + 1))) << l.d;
    EXPECT_EQ(b->m_desire[1], 200 >> 2);
  }
}

TEST(BossB003Think, TheCrystalAndHealthLinesPlayOnceEach) {
  Fight f;
  B003* b = f.boss;
  static std::vector<int32_t> lines;  // test-only: the battle lines asked for
  lines.clear();
  GetMonsterArea().services.playActVoice = [](int32_t id, bool, int32_t) {
    lines.push_back(id);
    return true;
  };
  b->m_crystalHits = 5;
  b->Decide();
  EXPECT_TRUE(lines.empty());
  b->m_crystalHits = 6;
  b->m_healthPhase = 3;
  zworld::SetWorkInt(b, 46, 1);
  b->m_baseHp = 300.0f;
  b->Decide();
  EXPECT_EQ(lines, (std::vector<int32_t>{59, 60}));
  EXPECT_EQ(b->m_crystalHits, 0);
  b->m_crystalHits = 9;
  b->Decide();
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(b->m_crystalHits, 9);
}

// ---- The weighted draw ----

TEST(ZWeightedChoice, SmallSumsDrawWithRandAsBeforeAndLeaveTheOtherGeneratorAlone) {
  const struct {
    std::vector<int32_t> desire, weights;
    std::vector<uint8_t> eligible;
    std::vector<float> cooldown;
    int rand;
    int32_t chosen;
    std::vector<int32_t> after;
    bool bigSum = false;  // above 32767: the other generator draws
  } cases[] = {
      {{0, 0, 0}, {200, 200, 150}, {1, 1, 1}, {0, 0, 0}, 0, 0, {50, 200, 150}},
      {{0, 0, 0}, {200, 200, 150}, {1, 1, 1}, {0, 0, 0}, 399, 1, {200, 50, 150}},
      {{0, 0, 0}, {200, 200, 150}, {1, 1, 1}, {0, 0, 0}, 549, 2, {200, 200, 37}},
      {{0, 0, 0}, {200, 200, 150}, {1, 1, 1}, {0, 0, 0}, 550, 0, {50, 200, 150}},  // 550 % 550
      // Ineligible, cooling or empty actions are skipped but still gain their weight.
      {{0, 0, 0}, {200, 200, 150}, {0, 1, 1}, {0, 0, 0}, 0, 1, {200, 50, 150}},
      {{0, 0, 0}, {200, 200, 150}, {1, 1, 1}, {0.5f, 0, 0}, 0, 1, {200, 50, 150}},
      {{0, 0, 0}, {0, 200, 150}, {1, 1, 1}, {0, 0, 0}, 0, 1, {0, 50, 150}},
      // The cap.
      {{99990, 0, 0}, {200, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0, 0, {24999, 0, 0}, true},
  };
  for (const auto& c : cases) {
    RandomIntReset();
    const int32_t firstRandomInt = RandomInt();
    RandomIntReset();
    std::vector<int32_t> desire = c.desire;
    int32_t chosen;
    {
      FixedRand r(c.rand);
      chosen = ZWeightedChoice(desire.data(), c.weights.data(), c.eligible.data(), c.cooldown.data(), 3);
    }
    EXPECT_EQ(chosen, c.chosen) << c.rand;
    EXPECT_EQ(desire, c.after) << c.rand;
    EXPECT_EQ(RandomInt() != firstRandomInt, c.bigSum) << c.rand;
  }
}

TEST(ZWeightedChoice, DesiresNearTheCapCanDrawEveryEligibleAction) {
  hal::CrtSrand(11);
  RandomIntReset();
  const int32_t weights[6] = {0, 0, 0, 0, 0, 0};
  const uint8_t eligible[6] = {1, 1, 0, 1, 1, 1};
  const float cooldown[6] = {0, 0, 0, 0, 0, 0};
  int32_t seen[6] = {};
  for (int32_t n = 0; n < 400; ++n) {
    int32_t desire[6] = {99999, 99990, 99999, 99950, 99999, 99999};
    const int32_t chosen = ZWeightedChoice(desire, weights, eligible, cooldown, 6);
    ASSERT_GE(chosen, 0);
    ++seen[chosen];
  }
  EXPECT_EQ(seen[2], 0);
  for (int32_t i : {0, 1, 3, 4, 5}) EXPECT_GT(seen[i], 40) << i;
}

TEST(ZWeightedChoice, NoCandidateDrawsNothing) {
  int32_t desire[2] = {0, 5};
  const int32_t weights[2] = {0, 0};
  const uint8_t eligible[2] = {1, 0};
  const float cooldown[2] = {0, 0};
  hal::CrtSrand(3);
  const int first = hal::CrtRand();
  hal::CrtSrand(3);
  EXPECT_EQ(ZWeightedChoice(desire, weights, eligible, cooldown, 2), -1);
  EXPECT_EQ(hal::CrtRand(), first);
  EXPECT_EQ(ZDrawBelow(0), -1);
  EXPECT_EQ(ZDrawBelow(-3), -1);
}

// ---- Crystals ----

TEST(BossB003Crystals, HitsToBreakOneFollowTheDifficulty) {
  const struct {
    int32_t bits, hits;
  } cases[] = {{4, 1}, {0, 2}, {1, 3}, {2, 4}};
  for (const auto& c : cases) {
    Fight f(c.bits);
    B003* b = f.boss;
    b->m_voice59Played = 1;
    int32_t hits = 0;
    while (!b->m_crystalBroken[2] && hits < 10) {
      f.HitCrystal(2);
      ++hits;
    }
    EXPECT_EQ(hits, c.hits) << c.bits;
    EXPECT_EQ(f.crystals[2]->m_baseHp, 0.0f);
    EXPECT_EQ(b->m_crystalsLeft, 4);
    EXPECT_EQ(f.Work(49), 1.0f);
    EXPECT_EQ(f.Work(48), 0.0f);
    EXPECT_TRUE(f.tree.children[3 + 2]->m_flags & 0x20u);  // its mesh hidden
    EXPECT_FALSE(f.tree.children[3 + 1]->m_flags & 0x20u);
    EXPECT_EQ(f.w.rec.effects, (std::vector<int32_t>{9000}));
  }
}

TEST(BossB003Crystals, AHitBeforeTheFirstLineCountsTowardItAndDamagesNextFrame) {
  Fight f(4);  // one hit breaks a crystal
  B003* b = f.boss;
  f.crystals[0]->m_anim[0].actFlags = kActHitLight;
  f.crystals[0]->m_baseHp = 90.0f;
  b->CrystalStep();
  EXPECT_EQ(b->m_crystalHits, 1);
  EXPECT_EQ(b->m_crystalBroken[0], 0);
  b->CrystalStep();
  EXPECT_EQ(b->m_crystalHits, 1);
  EXPECT_EQ(b->m_crystalBroken[0], 1);
}

TEST(BossB003Crystals, TheStunFollowsThreeOrFiveBrokenCrystals) {
  const struct {
    int32_t bits, d, needed;
  } cases[] = {{4, -1, 3}, {0, 0, 3}, {1, 1, 5}, {2, 2, 5}};
  for (const auto& c : cases) {
    Fight f(c.bits);
    B003* b = f.boss;
    b->m_voice59Played = 1;
    b->m_stunLimit = 300;
    for (int32_t k = 0; k < 5 && b->m_crystalPhase == 0; ++k) {
      f.crystals[k]->m_baseHp = b->m_crystalHP[k] = 0.0f;
      b->CrystalStep();
      EXPECT_EQ(b->m_stunAccum, (k + 1) * 300 / (c.d > 0 ? 5 : 3)) << c.d;
      EXPECT_EQ(b->m_crystalPhase, k + 1 == c.needed ? 1 : 0) << c.d << " " << k;
    }
    ASSERT_EQ(b->m_crystalPhase, 1);
    EXPECT_EQ(b->CrystalTimer(), 15.0f);
    // Off the ground the stun waits.
    b->CrystalTimer() = 0.0f;
    b->m_onGround = 0;
    b->CrystalStep();
    EXPECT_EQ(b->m_crystalPhase, 1);
    b->m_onGround = 1;
    b->CrystalStep();
    EXPECT_EQ(b->m_crystalPhase, 2);
    EXPECT_EQ(b->m_stunTime, 300.0f);
    EXPECT_EQ(b->CrystalTimer(), static_cast<float>(c.d * 240 + 1200));
  }
}

TEST(BossB003Crystals, AfterTheStunTheCrystalsGrowBackThroughTheRevivalState) {
  Fight f(4);
  B003* b = f.boss;
  b->m_voice59Played = 1;
  b->m_stunLimit = 300;
  for (int32_t k : {0, 3, 4}) {
    f.crystals[k]->m_baseHp = 0.0f;
    b->CrystalStep();
  }
  ASSERT_EQ(b->m_crystalPhase, 1);
  b->CrystalTimer() = 0.0f;
  b->CrystalStep();
  ASSERT_EQ(b->m_crystalPhase, 2);
  // Still stunned: a remaining crystal can be broken; no revival yet.
  f.crystals[1]->m_baseHp = 50.0f;
  b->CrystalTimer() = 0.0f;
  b->CrystalStep();
  EXPECT_EQ(b->m_crystalBroken[1], 1);
  EXPECT_EQ(b->m_revivalRequested, 0);
  // The stun over and the timer out: half of the draws ask for the revival.
  b->m_stunTime = 0.0f;
  {
    FixedRand r(64);
    b->CrystalStep();
  }
  EXPECT_EQ(b->m_revivalRequested, 0);
  {
    FixedRand r(36);
    b->CrystalStep();
  }
  EXPECT_EQ(b->m_revivalRequested, 1);
  f.w.rec.effects.clear();
  b->m_state = BOSS_B003::kStateDecide;
  b->Think();
  EXPECT_EQ(b->m_state, BOSS_B003::kStateRevival);
  EXPECT_EQ(b->m_crystalPhase, 3);
  EXPECT_EQ(b->m_lookKind, 3);
  b->CrystalStep();  // phases 3 and 4 in one step
  EXPECT_EQ(f.w.rec.effects, (std::vector<int32_t>{110000, 110000, 110000, 110000}));
  EXPECT_EQ(b->m_crystalPhase, 0);
  EXPECT_EQ(b->m_crystalsLeft, 5);
  EXPECT_EQ(b->m_stepValue, 99);
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(b->m_crystalBroken[k], 0) << k;
    EXPECT_EQ(f.crystals[k]->m_baseHp, 100.0f) << k;
    EXPECT_EQ(b->m_crystalHP[k], 100.0f) << k;
    EXPECT_EQ(f.Work(47 + k), 0.0f) << k;
    EXPECT_FALSE(f.tree.children[3 + k]->m_flags & 0x20u) << k;
  }
  b->Think();
  EXPECT_EQ(b->m_state, BOSS_B003::kStateDecide);
}

TEST(BossB003Crystals, TheSecondBattleSwitchesTheCrystalsOffAndQueriesStopAnswering) {
  Fight f;
  B003* b = f.boss;
  uint32_t flags = 0;
  EXPECT_EQ(b->GetOwnerFlags2(0, f.crystals[1].get(), &flags, nullptr), 1);
  EXPECT_EQ(flags, f.crystals[1]->m_flags2);
  EXPECT_EQ(flags & 0x40000380u, 0x40000380u);
  EXPECT_EQ(b->GetOwnerFlags2(0, f.target, &flags, nullptr), 0);
  EXPECT_EQ(b->GetOwnerFlags2(0, nullptr, &flags, nullptr), 0);
  f.w.scene()->lockOnTarget = f.crystals[2].get();
  zworld::SetWorkInt(b, 46, 1);
  b->CrystalStep();
  EXPECT_EQ(b->m_crystalsActive, 0);
  EXPECT_EQ(f.w.scene()->lockOnTargetLost, 1);
  EXPECT_EQ(b->GetOwnerFlags2(0, f.crystals[1].get(), &flags, nullptr), 0);
  f.w.scene()->lockOnTargetLost = 0;
}

// ---- The second battle ----

TEST(BossB003SecondBattle, StepsWalkHomeTurnRoarFocusFireAndGoBackToDeciding) {
  Fight f(0, P(10, 0, 0));  // the target at the side
  B003* b = f.boss;
  b->m_homePosition = P(0, 20, 0);
  b->m_state = BOSS_B003::kStateSecondBattle;
  b->m_nextState = BOSS_B003::kStateDecide;
  b->m_stepValue = 5;
  b->Think();  // step 0, far from home: walk there
  EXPECT_EQ(f.Work(55), 1.0f);
  EXPECT_EQ(b->m_nextState, BOSS_B003::kStateSecondBattle);
  EXPECT_EQ(b->m_stepValue, 0);
  EXPECT_EQ(b->m_stepCounter, 0);
  EXPECT_EQ(b->m_action, 7);
  EXPECT_EQ(b->m_aiTimer, 90.0f);
  EXPECT_EQ(b->m_actionPoint.y, 20.0f);
  b->m_homePosition = P(8, 0, 0);  // squared distance 64: close enough
  b->Think();
  EXPECT_EQ(b->m_stepCounter, 1);
  b->Think();  // step 1: the target 90 degrees off, turn at rate 2
  EXPECT_EQ(b->m_state, BOSS_B003::kStateTurn);
  EXPECT_EQ(b->m_turnFactor, 2.0f);
  EXPECT_EQ(b->m_returnState, BOSS_B003::kStateSecondBattle);
  EXPECT_EQ(b->m_stepCounter, 2);
  b->Think();  // the turn ends at once (limit 0)
  EXPECT_EQ(b->m_state, BOSS_B003::kStateSecondBattle);
  b->Think();  // step 2: the roar
  EXPECT_EQ(b->started.back(), MotionIdOf("ANI_UNI1"));
  EXPECT_EQ(b->m_stepCounter, 3);
  b->Think();  // step 3: focus and lock-on
  EXPECT_EQ(f.w.scene()->lockOnTarget, b);
  b->Think();  // step 4: the ground bullets next
  EXPECT_EQ(b->m_state, 8);
  EXPECT_EQ(b->m_stepCounter, 5);
  b->Think();  // the bullets are queued and the state returns to the second battle
  EXPECT_EQ(b->m_mon.combo[0].record.actKind, 9);
  EXPECT_EQ(b->m_state, BOSS_B003::kStateSecondBattle);
  b->Think();  // step 5: back to deciding
  EXPECT_EQ(b->m_state, BOSS_B003::kStateIdle);
}

// ---- Per-frame attack steps ----

TEST(BossB003Steps, TheRoarPushFallsOffBetweenItsTwoRadii) {
  const struct {
    float strength, r1, r2, distance, push;
  } cases[] = {
      {0.2f, 10, 20, 0, 0.0f},   {0.2f, 10, 20, 4, 0.2f},   {0.2f, 10, 20, 10, 0.2f}, {0.2f, 10, 20, 15, 0.1f},
      {0.2f, 10, 20, 19.9f, 0.002f}, {0.2f, 10, 20, 20, 0.0f}, {0.2f, 10, 20, 30, 0.0f},
      {0.15f, 20, 40, 10, 0.15f}, {0.15f, 20, 40, 30, 0.075f}, {0.15f, 20, 40, 40, 0.0f},
  };
  for (const auto& c : cases) {
    Fight f;
    B003* b = f.boss;
    CCharMgr* m = f.w.AddMember(0, 1, P(0.6f * c.distance, 0.8f * c.distance, 0));
    b->m_zFrameElapsed = 2.0f;
    b->RoarPush(c.strength, c.r1, c.r2);
    EXPECT_NEAR(m->m_motionPush.x, 2.0f * 0.6f * c.push, 1e-5f) << c.distance;
    EXPECT_NEAR(m->m_motionPush.y, 2.0f * 0.8f * c.push, 1e-5f) << c.distance;
    EXPECT_EQ(m->m_motionPush.z, 0.0f);
  }
}

TEST(BossB003Steps, TheRoarPushIsStrongerWhileTheSecondBattleRoars) {
  Fight f;
  B003* b = f.boss;
  CCharMgr* m = f.w.AddMember(0, 0, P(0, 15, 0));
  b->m_zFrameElapsed = 1.0f;
  b->Play(MotionIdOf("ANI_UNI1"));
  b->m_nextState = BOSS_B003::kStateSecondBattle;
  b->AITick();
  EXPECT_NEAR(m->m_motionPush.y, 0.15f, 1e-6f);  // within the full radius of 20
  m->m_motionPush = Vec4{};
  b->m_nextState = BOSS_B003::kStateDecide;
  b->AITick();
  EXPECT_NEAR(m->m_motionPush.y, 0.1f, 1e-6f);  // halfway between 10 and 20
}

TEST(BossB003Steps, GroundBulletsAreFiredWhereTheDownwardRaysHit) {
  Fight f(1, P(3, -10, 1));  // difficulty 1: two more bullets
  B003* b = f.boss;
  f.w.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 200, -0.5f));
  if (!GamePool(kPoolFireBullet).items) CreateGamePool(kPoolFireBullet);
  GetMonsterArea().bullets.hooks.spawnEffect = [](const AttackEffectDesc*, const float*, float, float, uint64_t) {
    static EffectHandle next = 0;  // test-only: distinct handles
    return ++next;
  };
  b->Play(MotionIdOf("ANI_ATK9"));
  b->m_motionSignal = 10;
  b->AITick();
  EXPECT_EQ(b->m_motionSignal, 20);
  ASSERT_EQ(FireBulletCount(), 3);
  Vec4 last = P(3, -10, -0.5f);
  for (int32_t i = 0; i < 3; ++i) {
    const CFireBullet* bullet = FireBulletAt(i);
    EXPECT_NEAR(bullet->position.z, -0.5f, 1e-4f) << i;
    if (i == 0) {
      EXPECT_NEAR(bullet->position.x, 3.0f, 1e-4f);
      EXPECT_NEAR(bullet->position.y, -10.0f, 1e-4f);
    }
    EXPECT_LE(std::fabs(bullet->position.x - last.x), 15.0f) << i;
    EXPECT_LE(std::fabs(bullet->position.y - last.y), 15.0f) << i;
    EXPECT_EQ(bullet->owner, b);
    EXPECT_EQ(bullet->effectId, 93000);
    EXPECT_EQ(bullet->lifeTime, 200.0f);
    EXPECT_EQ(bullet->damage2, 0x10000);
    EXPECT_EQ(bullet->side, 1);
    last = bullet->position;
  }
  // Nothing under the target: no bullet there.
  TCMemMgr::Release(&GamePool(kPoolFireBullet));
  CreateGamePool(kPoolFireBullet);
  f.target->m_pos.z = -5.0f;
  b->m_motionSignal = 10;
  b->m_difficulty = -1;
  b->AITick();
  EXPECT_EQ(FireBulletCount(), 0);
  TCMemMgr::Release(&GamePool(kPoolFireBullet));
}

TEST(BossB003Steps, TheLeapOfAttackFiveRunsTowardTheTargetAndEndsOnItsSignal) {
  Fight f(0, P(0, -6, 0));
  B003* b = f.boss;
  b->m_radius = 1.0f;
  b->m_state = 4;
  b->m_motionSignal = 10;
  b->AITick();
  // (6 - 1)^2 x 0.025 = 0.625 along the facing (-y).
  EXPECT_NEAR(b->m_velocity.y, -0.625f, 1e-5f);
  EXPECT_NEAR(b->m_velocity.x, 0.0f, 1e-5f);
  b->m_motionSignal = 11;
  b->AITick();
  EXPECT_EQ(b->m_stepValue, 999);
  b->Think();  // state 4 ends
  EXPECT_EQ(b->m_state, BOSS_B003::kStateDecide);
}

// ---- Head look and the frame step ----

TEST(BossB003Frame, TheHeadLooksAtTheLeaderOnlyInBattleAndInLookModeOne) {
  const struct {
    const char* what;
    int32_t mode, aiState, nextState, stepCounter;
    float y, z;
  } cases[] = {
      {"looking", 1, 6, 20, 0, -0.62832f, 0.23440f},
      {"mode 0 rests", 0, 6, 20, 0, 0.0f, 0.0f},
      {"second battle step 5 rests", 1, 6, 23, 5, 0.0f, 0.0f},
      {"second battle step 2 looks", 1, 6, 23, 2, -0.62832f, 0.23440f},
      {"other modes hold the angle", 2, 6, 20, 0, 0.3f, 0.0f},
      {"before the battle", 1, 4, 20, 0, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    Fight f(0, P(10, -2.5f, 0));
    B003* b = f.boss;
    zworld::SetWorkInt(b, 54, c.mode);
    b->m_aiState = c.aiState;
    b->m_nextState = c.nextState;
    b->m_stepCounter = c.stepCounter;
    b->m_head.axes[0].angle = 0.3f;
    b->HeadLook();
    EXPECT_NEAR(b->m_head.axes[0].targetAngle, c.y, 1e-4f) << c.what;
    EXPECT_NEAR(b->m_head.axes[2].targetAngle, c.z, 1e-4f) << c.what;
    EXPECT_NEAR(b->m_neck03.axes[0].targetAngle, 0.75f * c.y, 1e-4f) << c.what;
    EXPECT_NEAR(b->m_neck03.axes[2].targetAngle, c.z, 1e-4f) << c.what;
    EXPECT_NEAR(b->m_neck02.axes[0].targetAngle, 0.75f * c.y, 1e-4f) << c.what;
    EXPECT_NE(b->m_head.node, nullptr);
  }
}

TEST(BossB003Frame, TheUpdateLowersTheTimersByTheElapsedTimeNotBelowZeroAndTakesCrystalHits) {
  Fight f(4);
  B003* b = f.boss;
  b->m_voice59Played = 1;
  b->LeapCooldown() = 2.0f;
  b->ChargeCooldown() = 10.0f;
  b->m_age += 3.0f;
  f.crystals[4]->m_baseHp = 40.0f;
  b->Update(0, 0, 1);
  EXPECT_EQ(b->LeapCooldown(), 0.0f);
  EXPECT_EQ(b->ChargeCooldown(), 7.0f);
  EXPECT_EQ(b->m_crystalBroken[4], 1);
}

// ---- Camera ----

TEST(BossB003Camera, WorkValueThirtyRestartsTheOverrideAndIsClearedAtOnce) {
  Fight f;
  B003* b = f.boss;
  SceneCamera* cam = SceneCameraOf(f.w.scene());
  ASSERT_NE(cam, nullptr);
  f.w.context()->registeredBoss = b;
  b->m_camera.defaults = ZCameraValues{20.0f, 1.0f, 1.0f};
  cam->play.basePitch = 20.0f;
  zworld::SetWorkFloat(b, 30, 5.0f);
  zworld::SetWorkFloat(b, 31, 30.0f);
  zworld::SetWorkFloat(b, 32, 2.0f);
  zworld::SetWorkFloat(b, 33, 3.0f);
  b->CameraStep();
  EXPECT_EQ(f.Work(30), 0.0f);
  EXPECT_EQ(b->m_camera.override.time, 4.0f);
  EXPECT_EQ(b->m_camera.override.values.pitch, 30.0f);
  EXPECT_NEAR(cam->play.basePitch, 21.5f, 1e-5f);
  // Not the registered boss: nothing is read or moved.
  f.w.context()->registeredBoss = nullptr;
  zworld::SetWorkFloat(b, 30, 9.0f);
  b->CameraStep();
  EXPECT_EQ(f.Work(30), 9.0f);
  EXPECT_EQ(b->m_camera.override.time, 4.0f);
}

}  // namespace
}  // namespace boss_b003_test
