// The asynchronous character loader on a real worker pool: start budget, one motion-set key at a
// time, the one-step path of a preloaded request, discard on owner death and cancel-all, with
// the frame and arrangement locks held by the caller as the area change holds them.
#include "field/async_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "libmisc/jobs.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/watchdog.h"

namespace {

// Gates the jobs under test; function pointers reach it through Current().
struct Gate {
  std::atomic<bool> open{true};
  std::atomic<int32_t> motionLoads{0};
  std::atomic<int32_t> waiting{0};
  static Gate*& Current() {
    static Gate* current = nullptr;  // test-only
    return current;
  }
  void Pass() {
    waiting.fetch_add(1);
    while (!open.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    waiting.fetch_sub(1);
  }
};

struct AsyncTest : testing::Test {
  CharaWorld world;
  UserLevelThread pool{};
  Gate gate;

  AsyncTest() {
    ResetFieldArea();
    Gate::Current() = &gate;
    UserLevelThread::Init(&pool, 64, 3, 0);
    AsyncLoadArea& a = GetFieldArea().async;
    a.pool = &pool;
    a.hooks.motionSetLoaded = [](const char* base) { return std::string(base) == "have"; };
    a.hooks.loadMotionSet = [](const char*) {
      Gate::Current()->Pass();
      Gate::Current()->motionLoads.fetch_add(1);
    };
    a.hooks.statusRecordExists = [](const char*) { return true; };
    a.hooks.callScriptSync = [](const char*, CCharMgr*) { Gate::Current()->Pass(); };
    PlaceHooks& p = GetFieldArea().place;
    p.findStatusRecord = [](const char*) -> void* { return reinterpret_cast<void*>(1); };
    p.statusRecordType = [](void*) { return 17; };
    p.createCharacterByType = [](int32_t) -> CArrangeBase* { return AddArrangeObject(new CCharMgr()); };
  }
  ~AsyncTest() override {
    gate.open = true;
    AsyncLoadCancelAll();
    UserLevelThread::Shutdown(&pool);
    TCMemMgr::Release(&GamePool(kPoolAsyncAddChr));
    ResetFieldArea();
  }
  static AsyncCharRequest Request(const char* name, const char* motionScript, const char* key,
                                  std::atomic<CCharMgr*>* slot = nullptr) {
    AsyncCharRequest r;
    r.name = name;
    r.cls = "goblin";
    r.motionSet = key;
    r.motionScript = motionScript;
    r.ownerSlot = slot;
    r.pos[0] = 5.0f;
    return r;
  }
  static int32_t InState(int32_t state) {
    int32_t n = 0;
    for (int32_t i = 0; i < AsyncLoadCount(); ++i) n += AsyncLoadAt(i)->state == state;
    return n;
  }
  // Services with both caller locks held, as the scene update and the area change do.
  static void ServiceHoldingLocks() {
    SysLockEnter(AsyncLoadFrameLock());
    SysLockEnter(AsyncLoadArrangeLock());
    AsyncLoadService(true);
    SysLockLeave(AsyncLoadArrangeLock());
    SysLockLeave(AsyncLoadFrameLock());
  }
  void DrainUntilEmpty() {
    for (int i = 0; i < 20000 && AsyncLoadCount() > 0; ++i) {
      ServiceHoldingLocks();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_EQ(AsyncLoadCount(), 0);
  }
};

}  // namespace

// A budget of 2: one service starts the last two queued of ten, the other eight wait; all ten
// are delivered in the end.
TEST_F(AsyncTest, StartBudgetSpreadsABurst) {
  Watchdog dog(120, "start budget");
  std::atomic<CCharMgr*> slots[10] = {};
  gate.open = false;
  for (int32_t i = 0; i < 10; ++i) {
    const std::string key = "key" + std::to_string(i);
    AsyncLoadRequestAdd(Request("m", "mot/new.mtd", key.c_str(), &slots[i]));
  }
  EXPECT_EQ(AsyncLoadSetStartBudget(2), kAsyncLoadStartBudget);
  ServiceHoldingLocks();
  EXPECT_EQ(InState(0), 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(AsyncLoadAt(i)->state, 0) << i;
  gate.open = true;
  DrainUntilEmpty();
  for (auto& s : slots) EXPECT_NE(s.load(), nullptr);
  EXPECT_EQ(gate.motionLoads.load(), 10);
}

// Two requests of one key: while the first loads, the second stays queued.
TEST_F(AsyncTest, OneKeyAtATime) {
  Watchdog dog(120, "one key");
  gate.open = false;
  AsyncLoadRequestAdd(Request("a", "mot/new.mtd", "shared"));
  AsyncLoadRequestAdd(Request("b", "mot/new.mtd", "shared"));
  EXPECT_TRUE(IsAsyncLoadKeyPending("shared"));
  EXPECT_FALSE(IsAsyncLoadKeyPending("share"));
  for (int i = 0; i < 3; ++i) {
    ServiceHoldingLocks();
    EXPECT_EQ(InState(0), 1);
  }
  gate.open = true;
  DrainUntilEmpty();
  EXPECT_EQ(ArrangeCount(), 2);
}

// A request whose motion set and status record are present goes from 0 to 3 in one service and
// starts its set-up job; the next services deliver it to its owner.
TEST_F(AsyncTest, PreloadedRequestReachesSetUpInOneStep) {
  Watchdog dog(120, "preloaded");
  std::atomic<CCharMgr*> slot{nullptr};
  AsyncCharRequest r = Request("ready", "mot/have.mtd", "k", &slot);
  r.afterScript = "ev:after";
  gate.open = false;
  AsyncLoadRequestAdd(r);
  EXPECT_TRUE(IsAsyncLoadPending(&slot));
  ServiceHoldingLocks();
  ASSERT_EQ(AsyncLoadCount(), 1);
  EXPECT_EQ(AsyncLoadAt(0)->state, 3);
  EXPECT_EQ(AsyncLoadAt(0)->setupState.load(), 1);
  gate.open = true;
  DrainUntilEmpty();
  CCharMgr* chr = slot.load();
  ASSERT_NE(chr, nullptr);
  EXPECT_EQ(chr->GetPos()->x, 5.0f);
  EXPECT_STREQ(chr->m_name, "ready");
  EXPECT_EQ(chr->m_readyByte, 1);
  EXPECT_FALSE(IsAsyncLoadPending(&slot));
}

// An owner that goes away gets nothing, and the finished character is released.
TEST_F(AsyncTest, DiscardOnOwnerDeath) {
  Watchdog dog(120, "discard");
  std::atomic<CCharMgr*> slot{nullptr};
  gate.open = false;
  AsyncLoadRequestAdd(Request("orphan", "mot/new.mtd", "k", &slot));
  ServiceHoldingLocks();
  AsyncLoadForgetOwner(&slot);
  gate.open = true;
  DrainUntilEmpty();
  EXPECT_EQ(slot.load(), nullptr);
  EXPECT_EQ(ArrangeCount(), 0);
}

// Cancel-all waits for running jobs and releases every request, with the caller's locks held;
// an unknown kind is refused.
TEST_F(AsyncTest, CancelAllAndRefusedKinds) {
  Watchdog dog(120, "cancel");
  gate.open = false;
  for (int32_t i = 0; i < 6; ++i) AsyncLoadRequestAdd(Request("c", "mot/new.mtd", std::to_string(i).c_str()));
  ServiceHoldingLocks();
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.open = true;
  });
  SysLockEnter(AsyncLoadFrameLock());
  SysLockEnter(AsyncLoadArrangeLock());
  AsyncLoadCancelAll();
  EXPECT_EQ(AsyncLoadArrangeLock()->state.load(), 2);  // taken back
  SysLockLeave(AsyncLoadArrangeLock());
  SysLockLeave(AsyncLoadFrameLock());
  opener.join();
  EXPECT_EQ(AsyncLoadCount(), 0);

  AsyncCharRequest bad = Request("x", "", "k");
  bad.kind = 3;
  const std::string out = CaptureStdout([&] { EXPECT_TRUE(AsyncLoadRequestAdd(bad)); });
  EXPECT_NE(out.find("kind 3"), std::string::npos) << out;
  EXPECT_EQ(AsyncLoadCount(), 0);
}
