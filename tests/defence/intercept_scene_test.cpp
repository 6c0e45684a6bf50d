#include "defence/intercept_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_over.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "game/object_refs.h"
#include "game/scene_services.h"

namespace {

struct FakeChr : SceneObject {
  float pos[3] = {};
  const float* Position() const override { return pos; }
};
SceneObject* AsChr(FakeChr* c) { return c; }

// A scene with its context, the battle's mode installed into the game as the boot installs it.
class InterceptSceneTest : public testing::Test {
 protected:
  InterceptSceneTest() {
    ResetGameArea();
    GetDefenceArea() = DefenceArea{};
    ObjectChannelInit(context->objects.get());
    scene->context = context.get();
    context->scene = scene.get();
    SceneServicesInit(scene.get());
    GetGameArea().defenceMode = &GetDefenceArea().side;
  }
  ~InterceptSceneTest() override {
    scene->interceptBattle = nullptr;
    ObjectChannelDestroy(context->objects.get());
    ResetGameArea();
    GetDefenceArea() = DefenceArea{};
  }

  int32_t Posted(const char* text) const {
    const ObjectEventRing& ring = context->objects->ring;
    int32_t n = 0;
    for (int32_t i = 0, r = ring.read; i < ring.count; ++i, r = (r + 1) % kObjectEventRingSize)
      n += std::string(ring.texts[r]) == text;
    return n;
  }

  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
};

TEST_F(InterceptSceneTest, WaveDefenceQueries) {
  auto battle = std::make_unique<InterceptBattle>();
  std::vector<WaveRecord> waves(3);
  waves[1].kind = 11;
  battle->waveScript.waves = waves.data();
  battle->waveScript.waveCount = 3;
  battle->waveNumber = 0;
  scene->interceptBattle = battle.get();
  struct Case {
    int32_t state, wave;
    bool ending, state9, preparing, state10, waveDone, phase1, phase1After, boss4, kind11;
  };
  const Case cases[] = {
      {0, 2, false, false, true, false, false, false, false, false, false},
      {1, 2, false, false, true, false, false, false, false, false, false},
      {2, 2, false, false, false, false, false, true, true, true, true},
      {4, 4, false, false, false, false, false, true, true, false, true},
      {4, 9, false, false, false, false, true, false, true, true, true},
      {6, 2, true, false, false, false, false, false, false, false, false},
      {7, 2, true, false, false, false, false, true, true, true, true},
      {9, 2, false, true, false, false, false, false, false, false, false},
      {10, 2, false, false, false, true, false, false, false, false, false},
      {11, 9, true, false, false, false, true, false, false, true, false},
  };
  for (const Case& c : cases) {
    battle->state = c.state;
    battle->waveSlotStates[0] = c.wave;
    const std::string at = std::to_string(c.state) + "/" + std::to_string(c.wave);
    EXPECT_EQ(IsInterceptEnding(scene.get()), c.ending) << at;
    EXPECT_EQ(IsInterceptState9(scene.get()), c.state9) << at;
    EXPECT_EQ(IsInterceptPreparing(scene.get()), c.preparing) << at;
    EXPECT_EQ(IsInterceptState10(scene.get()), c.state10) << at;
    EXPECT_EQ(IsInterceptWaveDone(scene.get()), c.waveDone) << at;
    EXPECT_EQ(IsInterceptPhase(scene.get(), 1, false), c.phase1) << at;
    EXPECT_EQ(IsInterceptPhase(scene.get(), 1, true), c.phase1After) << at;
    EXPECT_EQ(IsBossBattleActive(scene.get(), 4), c.boss4) << at;
    EXPECT_EQ(HasInterceptWaveKind11(scene.get()), c.kind11) << at;
  }
  battle->events.total = 1234;
  EXPECT_EQ(GetInterceptSummary(scene.get()), 1234);
  // The HUD's values only while the battle is active.
  battle->runFloat = 2.5f;
  battle->runInt = 7;
  battle->waveTimer = 30.0f;
  int32_t wave = -9;
  float time = -1.0f;
  for (int32_t state : {2, 9}) {
    battle->state = state;
    const bool active = state == 2;
    EXPECT_FLOAT_EQ(GetInterceptFloat(scene.get()), active ? 2.5f : 0.0f) << state;
    EXPECT_EQ(GetInterceptInt(scene.get()), active ? 7 : -1) << state;
    EXPECT_EQ(GetInterceptPair(scene.get(), &wave, &time), active) << state;
  }
  EXPECT_EQ(wave, 0);
  EXPECT_FLOAT_EQ(time, 30.0f);
  EXPECT_TRUE(IsInterceptIdle(scene.get(), false));
  EXPECT_FALSE(IsInterceptIdle(scene.get(), true));
  // Targets: the n-th base that has an owner, in states 2-4.
  FakeChr base;
  base.pos[0] = 7.0f;
  battle->objects[3] = AsChr(&base);
  battle->state = 3;
  float pos[4] = {}, radius = -1.0f;
  EXPECT_TRUE(GetInterceptTarget(scene.get(), 0, pos, &radius));
  EXPECT_FLOAT_EQ(pos[0], 7.0f);
  EXPECT_FALSE(GetInterceptTarget(scene.get(), 1, pos, &radius));
  battle->state = 6;
  EXPECT_FALSE(GetInterceptTarget(scene.get(), 0, pos, &radius));
  // Other masks of the boss test.
  EXPECT_FALSE(IsBossBattleActive(scene.get(), 3));
  context->gameFlags[512] = 1;
  EXPECT_TRUE(IsBossBattleActive(scene.get(), 2));
  scene->interceptBattle = nullptr;
  EXPECT_EQ(GetInterceptSummary(scene.get()), 0);
  EXPECT_FALSE(IsInterceptIdle(scene.get(), false));
}

TEST_F(InterceptSceneTest, WaveDefenceLifeCycle) {
  static std::vector<std::unique_ptr<InterceptBattle>> made;
  made.clear();
  GetDefenceArea().makeBattle = [](GameScene*, int32_t stage, int32_t, int32_t) {
    made.push_back(std::make_unique<InterceptBattle>());
    made.back()->stageId = stage;
    made.back()->waveNumber = -1;
    return made.back().get();
  };
  // Wave -1 only makes sure of the stage record.
  StartInterceptBattle(scene.get(), 4, -1);
  StartInterceptBattle(scene.get(), 4, -1);
  EXPECT_EQ(scene->services.stageRecords[0].stage, 4);
  EXPECT_EQ(scene->services.stageRecords[0].bits, 0x10);
  EXPECT_EQ(scene->services.stageRecords[1].stage, 0);
  EXPECT_EQ(scene->interceptBattle, nullptr);
  StartInterceptBattle(scene.get(), 4, 2);
  ASSERT_NE(scene->interceptBattle, nullptr);
  EXPECT_EQ(SceneInterceptBattle(scene.get())->state, kInterceptPrepared);
  const float point[4] = {1, 2, 3, 0.5f};
  StartInterceptBattleAt(scene.get(), 4, 1, point, 7);
  InterceptBattle* b = SceneInterceptBattle(scene.get());
  EXPECT_EQ(b->state, kInterceptStarted);
  EXPECT_EQ(context->gameFlags[9608], 4);
  EXPECT_FLOAT_EQ(b->returnPoint.position[2], 3.0f);
  // A second start keeps the running battle's return point.
  const float other[4] = {9, 9, 9, 0};
  StartInterceptBattleAt(scene.get(), 5, 0, other, 1);
  EXPECT_FLOAT_EQ(SceneInterceptBattle(scene.get())->returnPoint.position[0], 1.0f);
  context->gameFlags[664] = 1;
  EndInterceptBattle(scene.get(), true);
  EXPECT_EQ(scene->interceptBattle, nullptr);
  EXPECT_EQ(context->gameFlags[664], 0);
}

// A wave-defence loss whose battle has no defence text holds the game over at stage 2 with
// nothing queued; once its wave is done the game-over event is queued after all.
TEST_F(InterceptSceneTest, GameOverWaitsForARunningBattleWithoutDefenceText) {
  auto battle = std::make_unique<InterceptBattle>();
  battle->state = kInterceptFighting;
  battle->waveNumber = 0;
  battle->waveSlotStates[0] = 4;
  scene->interceptBattle = battle.get();
  scene->gameOverStage = 0;
  StartGameOver(*context);
  EXPECT_EQ(scene->gameOverStage, 2);
  EXPECT_EQ(Posted("system:gameover"), 0) << "the ring was emptied and nothing queued";
  battle->waveSlotStates[0] = 9;
  StartGameOver(*context);
  EXPECT_EQ(scene->gameOverStage, 1);
  EXPECT_EQ(Posted("system:gameover"), 1);
}

// The game over's retry with the game's answers installed: a battle being fought is left for
// its return point (stage remembered, state 10, the leave asked once) and the game does not
// reload; any other state leaves the choice to the game's reload.
TEST_F(InterceptSceneTest, ARetryDuringTheFightLeavesTheBattleInsteadOfReloading) {
  static int32_t leaves;
  leaves = 0;
  DefenceArea& defence = GetDefenceArea();
  defence.defenceText = InterceptDefenceText;
  defence.retryWord = InterceptRetryWord;
  defence.interceptLeave = [](GameScene*) { ++leaves; };
  auto battle = std::make_unique<InterceptBattle>();
  battle->stageId = 3;
  battle->waveNumber = 0;
  scene->interceptBattle = battle.get();
  struct Case {
    int32_t state;
    bool left;
  };
  for (const Case& c : {Case{kInterceptStarted, false}, Case{kInterceptSuspended, false}, Case{kInterceptFighting, true}}) {
    battle->state = c.state;
    leaves = 0;
    context->gameFlags[9608] = context->gameFlags[9609] = -1;
    EXPECT_EQ(GetDefenceArea().side.GameOverRetry(context.get()), c.left) << c.state;
    EXPECT_EQ(leaves, c.left ? 1 : 0) << c.state;
    EXPECT_EQ(battle->state, c.left ? kInterceptDefeated : c.state) << c.state;
    EXPECT_EQ(context->gameFlags[9608], c.left ? 3 : -1) << c.state;
    EXPECT_EQ(context->gameFlags[9609], c.left ? 0 : -1) << c.state;
  }
  // Nor does the battle's empty defence text offer the retry-with-help entry: the fight goes on
  // to the battle's own countdown.
  battle->state = kInterceptFighting;
  battle->waveSlotStates[0] = 4;
  EXPECT_FALSE(GetDefenceArea().side.GameOverWantsHelp(scene.get()));
  EXPECT_TRUE(GetDefenceArea().side.GameOverGoesOn(scene.get()));
}

}  // namespace
