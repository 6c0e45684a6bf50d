#include "game/level_pair.h"

#include <gtest/gtest.h>

#include "game/game_scene.h"
#include "scene_fixture.h"
#include "support/balance_rows.h"

namespace level_pair_test {
namespace {

TEST(LevelPair, LimitsGrowWithTheRoundedSteps) {
  ScopedBalanceRows rows;
  rows.Set(187, {10.0f});
  rows.Set(188, {2.4f});  // rounded to 2 first
  rows.Set(189, {-3.5f});  // half away from zero: -4
  rows.Set(190, {0.5f});   // 1
  const struct {
    int32_t level;
    float current;
    int32_t levelAfter;
    float limit1, limit2, currentAfter;
  } cases[] = {
      {1, 7.0f, 1, 10.0f, -4.0f, 7.0f},
      {3, 7.0f, 3, 14.0f, -2.0f, 7.0f},
      {5, 7.0f, 5, 18.0f, 0.0f, 7.0f},     // a set level keeps its current value
      {0, 7.0f, 1, 10.0f, -4.0f, 10.0f},   // raised to 1: the current value starts at the limit
      {-4, 7.0f, 1, 10.0f, -4.0f, 10.0f},
  };
  for (const auto& c : cases) {
    LevelPair p{c.level, c.current, 0.0f, 0.0f};
    RecalcLevelPair(&p);
    EXPECT_EQ(p.level, c.levelAfter) << c.level;
    EXPECT_FLOAT_EQ(p.limit1, c.limit1) << c.level;
    EXPECT_FLOAT_EQ(p.limit2, c.limit2) << c.level;
    EXPECT_FLOAT_EQ(p.current, c.currentAfter) << c.level;
  }
}

TEST(LevelPair, EmptyRowsGiveZero) {
  ScopedBalanceRows rows;
  LevelPair p{4, 2.0f, 9.0f, 9.0f};
  RecalcLevelPair(&p);
  EXPECT_FLOAT_EQ(p.limit1, 0.0f);
  EXPECT_FLOAT_EQ(p.limit2, 0.0f);
  EXPECT_FLOAT_EQ(p.current, 2.0f);
  rows.Unpublish();  // no table at all
  RecalcLevelPair(&p);
  EXPECT_FLOAT_EQ(p.limit1, 0.0f);
}

// A started scene holds its pair at level 1 with the limits of the rows.
using LevelPairSceneTest = SceneFixture;
TEST_F(LevelPairSceneTest, SceneStartRecomputesThePair) {
  ScopedBalanceRows rows;
  rows.Set(187, {10.0f});
  rows.Set(188, {2.4f});
  rows.Set(189, {50.0f});
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->levelPair.level, 1);
  EXPECT_FLOAT_EQ(scene->levelPair.limit1, 10.0f);
  EXPECT_FLOAT_EQ(scene->levelPair.limit2, 50.0f);
  EXPECT_FLOAT_EQ(scene->levelPair.current, 10.0f);
}

}  // namespace
}  // namespace level_pair_test
