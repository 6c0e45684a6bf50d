#include "defence/intercept_battle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "chara/char_mgr.h"
#include "defence/defence_area.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "support/chara_world.h"
#include "support/fake_intercept_chars.h"

namespace {

class InterceptBattleTest : public testing::Test {
 protected:
  InterceptBattleTest() : battle(std::make_unique<InterceptBattle>()) {
    ResetGameArea();
    entries[0].id = 1;
    entries[1].id = 2;
    battle->stageTable = CInterceptStage{entries.data(), nullptr, static_cast<int32_t>(entries.size())};
    battle->stageId = 1;
    battle->waveNumber = -1;
  }
  ~InterceptBattleTest() override {
    ResetGameArea();
    GetDefenceArea() = DefenceArea{};
  }

  // The battle's stage (id 1) becomes of this kind.
  void Kind(int32_t kind) { entries[0].kind = kind; }
  void Waves(std::vector<WaveRecord> list) {
    waves = std::move(list);
    battle->waveScript.waves = waves.data();
    battle->waveScript.waveCount = static_cast<int32_t>(waves.size());
  }

  std::vector<StageEntry> entries = std::vector<StageEntry>(2);
  std::vector<WaveRecord> waves;
  std::unique_ptr<InterceptBattle> battle;
};

TEST_F(InterceptBattleTest, ActiveFollowsTheStateTheWaveRequirementAndTheWaveNumber) {
  for (int32_t state = 0; state <= 11; ++state) {
    for (bool requireWave : {false, true}) {
      for (int32_t wave : {-1, 0}) {
        battle->state = state;
        battle->waveNumber = wave;
        bool expected = state == 2 || state == 3 || state == 4;
        if (state == 5 || state == 7 || state == 8) expected = !(requireWave && wave < 0);
        EXPECT_EQ(IsInterceptActive(battle.get(), requireWave), expected)
            << "state " << state << " require " << requireWave << " wave " << wave;
      }
    }
  }
  EXPECT_FALSE(IsInterceptActive(nullptr, false));
  // The scene holds the battle as the game starters set it up.
  auto scene = std::make_unique<GameScene>();
  EXPECT_EQ(SceneInterceptBattle(scene.get()), nullptr);
  scene->interceptBattle = battle.get();
  EXPECT_EQ(SceneInterceptBattle(scene.get()), battle.get());
  EXPECT_EQ(SceneInterceptBattle(nullptr), nullptr);
}

TEST_F(InterceptBattleTest, FightingNeedsAWaveAPlainRunAndAFightingKind) {
  battle->state = kInterceptFighting;
  battle->waveNumber = 0;
  struct Case {
    int32_t kind;
    uint8_t story;
    bool fighting;
  } const cases[] = {{1, 0, true}, {1, 1, false}, {4, 0, false}, {9, 0, false}, {6, 0, true}};
  for (const Case& c : cases) {
    Kind(c.kind);
    battle->eventsEnabled = c.story;
    EXPECT_EQ(IsInterceptFighting(battle.get()), c.fighting) << c.kind << " " << int{c.story};
  }
  // An absent stage reads as kind 0 and still fights.
  battle->eventsEnabled = 0;
  battle->stageId = 99;
  EXPECT_TRUE(IsInterceptFighting(battle.get()));
}

TEST_F(InterceptBattleTest, ABaseIsLostBelowOneEffectiveLifeCappedForKindOne) {
  Kind(2);
  battle->state = kInterceptFighting;
  battle->waveNumber = 0;
  FakeInterceptChar base{};
  battle->objects[0] = AsChar(&base);
  struct Case {
    int32_t kindValue;
    float life, reserve;
    float effective;
    bool lost;
  } const cases[] = {
      {1, 15000.0f, 5000.0f, 9999.0f, false},
      {2, 15000.0f, 5000.0f, 20000.0f, false},
      {2, 0.5f, 0.4f, 0.9f, true},
      {1, 0.5f, 0.5f, 1.0f, false},
  };
  for (const Case& c : cases) {
    base.kindValue = c.kindValue;
    base.life = c.life;
    base.reserveLife = c.reserve;
    EXPECT_FLOAT_EQ(InterceptEffectiveLife(base), c.effective);
    EXPECT_EQ(IsInterceptLost(battle.get()), c.lost) << c.life << " " << c.reserve;
  }
  // Without the wave requirement met, or without a base, nothing is lost.
  base.life = base.reserveLife = 0.0f;
  battle->waveNumber = -1;
  battle->state = kInterceptResult;
  EXPECT_FALSE(IsInterceptLost(battle.get()));
  battle->waveNumber = 0;
  battle->objects[0] = nullptr;
  EXPECT_FALSE(IsInterceptLost(battle.get()));
}

TEST_F(InterceptBattleTest, DominationIsTheMeanHoldRatioOfTheGuardedObjects) {
  FakeInterceptChar half{}, full{}, empty{};
  half.hold[0] = 1.0f;
  half.hold[1] = 1.0f;
  full.hold[0] = 3.0f;
  full.hold2[0] = 1.0f;
  full.hold2[1] = 3.0f;
  EXPECT_EQ(GetDominationRate(battle.get()), 0);
  battle->objects[kInterceptGuardedFirst] = AsChar(&half);
  battle->objects[kInterceptGuardedFirst + 2] = AsChar(&full);
  EXPECT_EQ(GetDominationRate(battle.get()), 750);
  // The second pair: half's reads 1.0 (nothing held either way), full's 0.25.
  EXPECT_EQ(GetDominationRate2(battle.get()), 625);
  battle->objects[kInterceptGuardedFirst + 1] = AsChar(&empty);
  EXPECT_EQ(GetDominationRate(battle.get()), 833);
  // A wave start zeroes the first pair only.
  InterceptResetRunState(battle.get());
  EXPECT_EQ(full.hold[0], 0.0f);
  EXPECT_EQ(full.hold2[1], 3.0f);
}

TEST_F(InterceptBattleTest, AGuardedStageIsLostOnlyWhenAFlaggedObjectHoldsBelowHalf) {
  Kind(6);
  FakeInterceptChar a{}, b{};
  battle->objects[kInterceptGuardedFirst] = AsChar(&a);
  battle->objects[kInterceptGuardedFirst + 1] = AsChar(&b);
  struct Case {
    uint32_t flags;
    float hold;
    bool lost;
  } const cases[] = {{0x100000u, 0.5f, false}, {0x100000u, 0.49f, true}, {0, 0.1f, false}};
  a.flags = 0x100000u;
  a.holdValue = 0.5f;
  for (const Case& c : cases) {
    b.flags = c.flags;
    b.holdValue = c.hold;
    EXPECT_EQ(IsInterceptLost(battle.get()), c.lost) << c.flags << " " << c.hold;
  }
}

// The wave count of a kind-8 stage comes from the script; past the ten bases the slots hold
// decoys and beyond 72 nothing at all, so only the bases are read.
TEST_F(InterceptBattleTest, AKindEightStageReadsOnlyTheBaseSlots) {
  Kind(8);
  Waves(std::vector<WaveRecord>(12));
  FakeInterceptChar downBase{}, liveDecoy{};
  liveDecoy.life = 500.0f;
  battle->objects[0] = AsChar(&downBase);
  battle->objects[10] = AsChar(&liveDecoy);
  battle->objects[11] = AsChar(&liveDecoy);
  EXPECT_TRUE(IsInterceptLost(battle.get()));
  battle->waveScript.waveCount = 500;
  EXPECT_TRUE(IsInterceptLost(battle.get()));
  FakeInterceptChar liveBase{};
  liveBase.life = 1.0f;
  battle->objects[9] = AsChar(&liveBase);
  EXPECT_FALSE(IsInterceptLost(battle.get()));
  // Two waves: only slots 0 and 1 count.
  battle->waveScript.waveCount = 2;
  EXPECT_TRUE(IsInterceptLost(battle.get()));
}

TEST_F(InterceptBattleTest, ACrystalStageIsLostPastWaveZerosLengthAndMarksTheCharacters) {
  Kind(7);
  WaveRecord first{};
  first.length = 100;
  Waves({first});
  GetDefenceArea().markAllForKind7 = [](InterceptBattle* b) { b->fenceBroken = 42; };
  battle->runExtension = 20.0f;
  battle->waveClock = 120.0f;
  EXPECT_FALSE(IsInterceptLost(battle.get()));
  EXPECT_EQ(battle->fenceBroken, 0);
  battle->waveClock = 120.5f;
  EXPECT_TRUE(IsInterceptLost(battle.get()));
  EXPECT_EQ(battle->fenceBroken, 42);
}

TEST_F(InterceptBattleTest, WaveKindsTotalsAndTheCurrentWaveObject) {
  WaveRecord w0{}, w1{}, w2{};
  w0.kind = 1;
  w1.kind = 2;
  w2.kind = 4;
  Waves({w0, w1, w2});
  FakeInterceptChar registered{}, stageBoss{};
  // A wave's leader is the live placed monster of its name: not a character of another kind.
  CharaWorld world;
  const auto place = [](const char* name, int32_t kind) {
    auto* c = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
    SetCharName(c, name, nullptr, kind);
    return c;
  };
  place("Wv_000_000", 2);
  CCharMgr* leader = place("Wv_000_000", 4);
  place("Wv_001_000", 4);
  auto game = std::make_unique<GameContext>();
  game->registeredBoss = AsChar(&registered);
  battle->game = game.get();
  battle->objects[kInterceptBossSlot] = AsChar(&stageBoss);
  Kind(1);
  struct Case {
    int32_t wave;
    int32_t kind;
    SceneObject* object;
  } const cases[] = {
      {-1, 0, nullptr}, {0, 1, leader}, {1, 2, AsChar(&registered)}, {2, 4, nullptr}, {3, 0, nullptr}};
  for (const Case& c : cases) {
    battle->waveNumber = c.wave;
    EXPECT_EQ(GetCurrentWaveKind(battle.get()), c.kind) << c.wave;
    EXPECT_EQ(GetInterceptWaveKind(battle.get()), c.kind) << c.wave;
    EXPECT_EQ(FindCurrentWaveObj(battle.get()), c.object) << c.wave;
  }
  EXPECT_EQ(GetWaveTotal(battle.get()), 3);
  battle->waveNumber = 2;
  EXPECT_TRUE(IsLastWave(battle.get()));
  EXPECT_TRUE(IsWavesExhausted(battle.get(), 3));
  EXPECT_FALSE(IsWavesExhausted(battle.get(), 2));
  // A boss stage: wave kind 3, its boss, and the total from the stage entry.
  Kind(5);
  battle->waveScript.waveTotal = 7;
  EXPECT_EQ(GetCurrentWaveKind(battle.get()), 3);
  EXPECT_EQ(FindCurrentWaveObj(battle.get()), AsChar(&stageBoss));
  EXPECT_EQ(GetWaveTotal(battle.get()), 7);
  EXPECT_TRUE(IsBossStage(battle.get()));
  EXPECT_FALSE(IsStageBossDown(battle.get()));
  stageBoss.stateQuery = 1;
  EXPECT_TRUE(IsStageBossDown(battle.get()));
  EXPECT_FALSE(IsWavesExhausted(battle.get(), 0));
  battle->earlyEnd = 1;
  EXPECT_TRUE(IsWavesExhausted(battle.get(), 0));
  battle->stageId = 5;
  EXPECT_TRUE(IsStageKind(battle.get(), 0));
}

// A character going away leaves no slot pointing at it: bases, generators, guarded objects and
// the boss are all read after the character's end.
TEST_F(InterceptBattleTest, ForgettingACharacterClearsEverySlotThatHoldsIt) {
  Kind(6);
  battle->state = kInterceptFighting;
  auto* gone = new FakeInterceptChar{};
  gone->hold[0] = 1.0f;
  gone->flags = 0x100000u;
  FakeInterceptChar kept{};
  for (int32_t slot : {0, 5, kInterceptGeneratorFirst + 1, kInterceptGuardedFirst, kInterceptBossSlot})
    battle->objects[slot] = AsChar(gone);
  battle->objects[kInterceptGuardedFirst + 1] = AsChar(&kept);
  battle->secondObjects[3] = AsChar(gone);
  InterceptForgetObject(battle.get(), AsChar(gone));
  const SceneObject* goneAddress = AsChar(gone);
  for (SceneObject* slot : battle->objects) EXPECT_NE(slot, goneAddress);
  delete gone;
  EXPECT_EQ(battle->secondObjects[3], nullptr);
  EXPECT_EQ(battle->objects[kInterceptGuardedFirst + 1], AsChar(&kept));
  // The queries that read those slots now run over what is left.
  EXPECT_FALSE(IsInterceptLost(battle.get()));
  EXPECT_EQ(GetDominationRate(battle.get()), 1000);
  Kind(5);
  EXPECT_FALSE(IsStageBossDown(battle.get()));
  InterceptForgetObject(nullptr, AsChar(&kept));
  // The teardown's call reaches the scene's battle.
  auto scene = std::make_unique<GameScene>();
  scene->interceptBattle = battle.get();
  InterceptForgetCharacter(scene.get(), AsChar(&kept));
  EXPECT_EQ(battle->objects[kInterceptGuardedFirst + 1], nullptr);
  InterceptForgetCharacter(nullptr, AsChar(&kept));
}

TEST_F(InterceptBattleTest, ClearsAndSmallQueries) {
  battle->waveNumber = 4;
  battle->savedLife[2] = 5.0f;
  battle->earlyEnd = 1;
  InterceptObjectsClear(battle.get());
  EXPECT_EQ(battle->waveNumber, -1);
  EXPECT_EQ(battle->savedLife[2], 0.0f);
  EXPECT_EQ(battle->earlyEnd, 0);
  battle->popups[4].points = 3;
  InterceptPopupSlotsClear(battle.get());
  EXPECT_EQ(battle->popups[4].points, 0);
  SetInterceptState(battle.get(), kInterceptSuspended);
  EXPECT_EQ(battle->state, 9);
  EXPECT_FALSE(InterceptHasActiveWave(battle.get()));
  battle->waveSlotStates[19] = 2;
  EXPECT_TRUE(InterceptHasActiveWave(battle.get()));
  InterceptMarkBaseHit(battle.get());
  EXPECT_EQ(battle->baseHitMarker, 1);
  // The supporters sort by points, largest first.
  int32_t points[] = {5, 9, 5, -1};
  std::qsort(points, 4, sizeof points[0], CompareIntDescending);
  EXPECT_EQ(std::vector<int32_t>(points, points + 4), (std::vector<int32_t>{9, 5, 5, -1}));
}

}  // namespace
