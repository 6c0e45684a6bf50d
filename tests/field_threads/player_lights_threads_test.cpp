// The leader's torch lights moved and eased on the main thread while the frame step animates the
// map lights and the draw pass reads the draw list: clean under the thread sanitizer because
// every touch of a light record holds the manager's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "field/map_lights.h"
#include "game/game_scene.h"
#include "libmisc/syslock.h"
#include "player/area_volume.h"
#include "player/player_area.h"
#include "support/balance_rows.h"
#include "support/player_world.h"

namespace player_lights_threads_test {
namespace {

MapLightManager*& Lights() {
  static MapLightManager* lights = nullptr;  // test-only: what the fake service answers
  return lights;
}

TEST(PlayerLightThreads, TorchesMoveWhileTheDrawPassReadsTheList) {
  auto m = std::make_unique<MapLightManager>();
  ResetMapLights(m.get());
  Lights() = m.get();
  playerworld::World w;
  ScopedBalanceRows balance;
  balance.Set(static_cast<int32_t>(BalanceRowId::PLAYER_TORCHLIGHT0_OFFSET), {2.0f, 3.0f});
  balance.Set(static_cast<int32_t>(BalanceRowId::PLAYER_TORCHLIGHT1_OFFSET), {1.0f, 2.0f});
  GetPlayerArea().areaVolume.mapLights = [](GameScene*) { return Lights(); };
  CPlayer* leader = w.AddLeader(Vec4{0, 0, 0, 0});
  w.scene()->timeStep = 1.0f;
  const Vec4 white{1, 1, 1, 1};
  w.scene()->player.torchLightId[0] = AddMapLight(m.get(), "--NL_LIGHT0", Vec4{}, white, 5.0f, 0.0f, 1.0f);
  w.scene()->player.torchLightId[1] = AddMapLight(m.get(), "--NL_LIGHT1", Vec4{}, white, 5.0f, 0.0f, 1.0f);
  AddMapLight(m.get(), "lamp", Vec4{0, 30, 5, 1}, white, 8.0f, 1.0f, 1.0f);  // far from the eye
  w.scene()->player.playerLightIndex = -1;

  std::atomic<bool> done{false};
  std::thread draw([&] {
    float seen = 0.0f;
    while (!done) {
      UpdateMapLights(m.get(), 1.0f, true, IdentityMatrix, Vec4{0, 0, -20, 1}, 1.2f, 1.0f, 0.1f, 100.0f);
      SysLockGuard hold(&m->lock);
      for (int32_t i = 0; i < m->drawCount; ++i) seen += m->drawLights[i].position[3];
    }
    EXPECT_GE(seen, 0.0f);
  });
  for (int32_t i = 0; i < 3000; ++i) {
    leader->m_pos.x = static_cast<float>(i % 13);
    w.scene()->sceneCamera.pose.yaw = static_cast<float>(i % 7) * 0.5f;
    UpdatePlayerLights(leader);
  }
  done = true;
  draw.join();
  SysLockGuard hold(&m->lock);
  EXPECT_NE(GetMapLightById(m.get(), w.scene()->player.torchLightId[0]), nullptr);
  EXPECT_GT(GetMapLightById(m.get(), w.scene()->player.torchLightId[0])->intensityBase, 0.9f);
  Lights() = nullptr;
}

}  // namespace
}  // namespace player_lights_threads_test
