// Group objects stepped on four job workers while effect workers strike their cells.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "field/field_area.h"
#include "field/group_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/jobs.h"
#include "platform/settings.h"
#include "support/chara_world.h"

namespace {

std::atomic<int32_t> g_drops{0};

class GroupThreads : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    scene_ = std::make_unique<GameScene>();
    scene_->context = world_.game;
    scene_->frameStep = 1.0f;
    scene_->sceneCamera.eye = Vec4{0, -5, 0, 1};
    scene_->sceneCamera.target = Vec4{0, 0, 0, 1};
    world_.game->scene = scene_.get();
    saved_ = GetSettings();
    GetSettings().drawDistance = 1.0f;
    GetSettings().foliageDensity = 1;
    g_drops = 0;
    GetCharaArea().bindHooks.spawnDropItem = [](GameScene*, int32_t, const Vec4*, float, uint32_t, float) {
      g_drops.fetch_add(1);
    };
    owner_.m_kind = 1;
    UserLevelThread::Init(&scene_->groupJobPool, 64, 4, 0);
  }
  void TearDown() override {
    UserLevelThread::Shutdown(&scene_->groupJobPool);
    ReleaseGroupObjects();
    ResetFieldArea();
    GetSettings() = saved_;
    world_.game->scene = nullptr;
  }
  // Groups of one cell of 32 instances each, 0.01 apart, one drop roll per break.
  void Groups(int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
      CGroupObj* g = CreateGroupObj(world_.game);
      GroupObjSetup s{};
      std::strncpy(s.models[0], "grass", sizeof s.models[0] - 1);
      s.cellWidthX = s.cellWidthY = 1.0f;
      s.kind = 1;
      s.requiredItem = -1;
      s.breakEffect = s.hitEffect = -1;
      s.breakSound = s.hitSound = -1;
      s.cellCount = 1;
      g->Setup(s, 0);
      g->AddCell(0, Vec4{-1, -1, -1, 0}, Vec4{1, 1, 1, 0}, 32, 100 + k, 1, 1, 3, 1000, -1, 0, 1);
      for (int32_t i = 0; i < 32; ++i)
        g->PlaceInstance(0, i, Vec4{static_cast<float>(i) * 0.01f, 0, 0, 1}, 0, i & 1, 0.8f, 1.2f, nullptr);
    }
  }

  CharaWorld world_;
  std::unique_ptr<GameScene> scene_;
  Settings saved_;
  CCharMgr owner_;
};

TEST_F(GroupThreads, FourWorkersStepLikeOneThread) {
  Groups(12);
  UpdateGroupObjs(scene_.get(), 1.0f, true);
  for (int32_t k = 0; k < GroupObjectCount(); ++k) {
    EXPECT_FLOAT_EQ(GroupObjectAtIndex(k)->cells[0].fade, 0.075f) << k;
    EXPECT_FLOAT_EQ(GroupObjectAtIndex(k)->cells[0].instances[1].alpha, 0.3f) << k;
  }
}

TEST_F(GroupThreads, StrikesDuringUpdatesBreakEachInstanceOnce) {
  Groups(12);
  std::atomic<bool> done{false};
  std::vector<std::thread> strikers;
  for (int32_t t = 0; t < 4; ++t)
    strikers.emplace_back([&] {
      const GroupEffectHit hit{&owner_, 1u, true, Vec4{0, 0, 0, 1}, 1.0f};
      for (int32_t k = 0; k < 40; ++k) HitGroupObjsByEffect(hit);
    });
  std::thread updates([&] {
    for (int32_t k = 0; k < 20 && !done.load(); ++k) UpdateGroupObjs(scene_.get(), 1.0f, true);
  });
  for (std::thread& s : strikers) s.join();
  done = true;
  updates.join();
  for (int32_t k = 0; k < GroupObjectCount(); ++k) {
    const GroupCell& c = GroupObjectAtIndex(k)->cells[0];
    for (int32_t i = 0; i < c.instanceCount; ++i) EXPECT_EQ(c.instances[i].state, 0) << k << " " << i;
    EXPECT_EQ(world_.game->gameFlags[100 + k], 1);
  }
  EXPECT_EQ(g_drops.load(), 12 * 32);  // one roll per instance, never two
}

}  // namespace
