// The battle's creation requests on the real background loader: wave groups and a generator queue
// their enemies while the loader's jobs build earlier ones on a worker pool, with the caller's
// frame and arrangement locks held as the scene update holds them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "chara/char_mgr.h"
#include "defence/intercept_spawn.h"
#include "field/async_load.h"
#include "field/field_area.h"
#include "libmisc/jobs.h"
#include "support/intercept_world.h"

namespace intercept_spawn_threads_test {
namespace {

struct SpawnThreadsTest : testing::Test {
  InterceptWorld world;
  UserLevelThread pool{};
  char texts[64] = "\0goblin\0bat";  // the script's string area: "goblin" at 1, "bat" at 8

  SpawnThreadsTest() {
    ResetFieldArea();
    UserLevelThread::Init(&pool, 64, 3, 0);
    AsyncLoadArea& a = GetFieldArea().async;
    a.pool = &pool;
    a.hooks.motionSetLoaded = [](const char*) { return false; };
    a.hooks.loadMotionSet = [](const char*) { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    a.hooks.statusRecordExists = [](const char*) { return true; };
    PlaceHooks& p = GetFieldArea().place;
    p.findStatusRecord = [](const char*) -> void* { return reinterpret_cast<void*>(1); };
    p.statusRecordType = [](void*) { return 17; };
    p.createCharacterByType = [](int32_t) -> CArrangeBase* { return AddArrangeObject(new CCharMgr()); };
    InterceptBattle& b = *world.battle;
    b.waveScript.strings = texts;
    CInterceptWave::ResetPlacement(&b.waveScript);
    b.waveScript.portals[0] = PortalSlot{0.0f, 0.0f, 0.0f, 1.0f, 0, 0};
    world.AddMember(0, 0, 100.0f, 100.0f);
  }
  ~SpawnThreadsTest() override {
    AsyncLoadCancelAll();
    UserLevelThread::Shutdown(&pool);
    TCMemMgr::Release(&GamePool(kPoolAsyncAddChr));
    world.battle->waveScript.strings = nullptr;
    ResetFieldArea();
  }
  static void ServiceHoldingLocks() {
    SysLockEnter(AsyncLoadFrameLock());
    SysLockEnter(AsyncLoadArrangeLock());
    AsyncLoadService(true);
    SysLockLeave(AsyncLoadArrangeLock());
    SysLockLeave(AsyncLoadFrameLock());
  }
  static int32_t Named(const char* prefix) {
    int32_t n = 0;
    for (int32_t i = 0; i < ArrangeCount(); ++i)
      if (CCharMgr* c = AsCharMgr(ArrangeAt(i)); c && !std::strncmp(c->m_name, prefix, std::strlen(prefix))) ++n;
    return n;
  }
};

TEST_F(SpawnThreadsTest, RequestsQueuedWhileEarlierOnesBuildAllArriveByName) {
  InterceptBattle& b = *world.battle;
  constexpr int32_t kSpawns = 12;
  for (int32_t i = 0; i < kSpawns; ++i) {
    EnemySpawnRequest request{};
    std::snprintf(request.name, sizeof request.name, "Wv_000_%03d", i);
    // Two model folders: the loader builds one key at a time, the other meanwhile.
    request.statusName = i % 2 ? 8 : 1;
    request.scale = 1.0f;
    SpawnInterceptEnemy(&b, request);
    ServiceHoldingLocks();
  }
  for (int32_t i = 0; i < 20000 && AsyncLoadCount() > 0; ++i) {
    ServiceHoldingLocks();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(AsyncLoadCount(), 0);
  EXPECT_EQ(Named("Wv_000_"), kSpawns);
}

}  // namespace
}  // namespace intercept_spawn_threads_test
