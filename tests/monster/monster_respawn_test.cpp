// The monster groups' respawn counters: out of sight for 151 updates takes a monster out of the
// field, a death arms its countdown once, and the countdowns and the hold run down.
#include "monster/monster_respawn.h"

#include <gtest/gtest.h>

#include "game/game_scene.h"
#include "game/monster_groups.h"
#include "support/status_world.h"

namespace monster_respawn_test {
namespace {

using statusworld::TestChr;

struct Groups : statusworld::World {
  Groups() {
    a = Add(4, 100.0f, 100.0f);
    b = Add(4, 100.0f, 100.0f);
    monsters[0] = a;
    monsters[1] = b;
    group = MonsterGroup{monsters, outOfSight, countdowns, 2, 40};
    scene->monsterGroups = MonsterGroupTable{&group, 1, 0, 0, 0};
  }
  TestChr *a, *b;
  SceneObject* monsters[2];
  int32_t outOfSight[2] = {0, 0};
  int32_t countdowns[2] = {-1, -1};
  MonsterGroup group;
};

TEST(MonsterRespawn, OutOfSightOnThe151stUpdate) {
  Groups w;
  w.b->m_visibleHold = 5.0f;  // seen: never counted
  for (int32_t i = 0; i < 150; ++i) UpdateMonsterRespawn(w.scene);
  EXPECT_EQ(w.outOfSight[0], 150);
  EXPECT_FALSE(w.a->IsParked());
  UpdateMonsterRespawn(w.scene);
  EXPECT_TRUE(w.a->IsParked());
  EXPECT_EQ(w.a->GetPos()->x, -999999.0f);
  EXPECT_EQ(w.countdowns[0], 0);
  EXPECT_EQ(w.outOfSight[1], 0);
  EXPECT_FALSE(w.b->IsParked());
  EXPECT_EQ(w.scene->monsterGroups.frameCounter, 151);
}

TEST(MonsterRespawn, ADeathArmsItsCountdownOnce) {
  Groups w;
  w.a->SetHp(0.0f, 100.0f);
  w.a->m_dyingTime = 3.0f;
  UpdateMonsterRespawn(w.scene);
  EXPECT_EQ(w.countdowns[0], 39);  // armed with the delay, then counted once
  EXPECT_EQ(w.scene->monsterGroups.armedCount, 1);
  for (int32_t i = 0; i < 5; ++i) UpdateMonsterRespawn(w.scene);
  EXPECT_EQ(w.countdowns[0], 34);
  EXPECT_EQ(w.scene->monsterGroups.armedCount, 1);
  // Reset by its spawner while the death is old: not armed again.
  w.countdowns[0] = -1;
  w.a->m_dyingTime = 25.0f;
  UpdateMonsterRespawn(w.scene);
  EXPECT_EQ(w.countdowns[0], -1);
  // The hold clears the armed count while it runs.
  w.scene->monsterGroups.holdCountdown = 2;
  UpdateMonsterRespawn(w.scene);
  EXPECT_EQ(w.scene->monsterGroups.holdCountdown, 1);
  EXPECT_EQ(w.scene->monsterGroups.armedCount, 0);
  // Nothing moves while the scene is busy.
  const int32_t frames = w.scene->monsterGroups.frameCounter;
  w.scene->sceneState = 0x8u;
  UpdateMonsterRespawn(w.scene);
  EXPECT_EQ(w.scene->monsterGroups.frameCounter, frames);
}

}  // namespace
}  // namespace monster_respawn_test
