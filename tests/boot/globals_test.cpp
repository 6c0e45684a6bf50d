#include "boot/globals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boot/boot_area.h"
#include "boot/main_loop.h"
#include "libmisc/asyncload.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "platform/platform_interface.h"
#include "render/kernel/draw_thread.h"
#include "render/kernel/draw_thread_internal.h"

namespace {

TEST(ArrangeObjects, CountListAndDelete) {
  // Before the game context makes the pool the list is empty and deletes do nothing.
  ReleaseArrangeObjectPool();
  EXPECT_EQ(ArrangeObjectCount(), 0);
  EXPECT_EQ(ArrangeObjectList(), nullptr);
  void* stray = MemAlloc(32);
  DeleteArrangeObject(stray);

  CreateArrangeObjectPool();
  EXPECT_STREQ(ArrangeObjectPool()->name, "CArgBsMgr");
  EXPECT_EQ(ArrangeObjectPool()->OverNum, kArrangeObjectOverNum);
  void* objects[3];
  for (void*& o : objects) {
    o = MemAlloc(32);
    ASSERT_EQ(TCMemMgr::Add(ArrangeObjectPool(), o), o);
  }
  EXPECT_EQ(ArrangeObjectCount(), 3);

  DeleteArrangeObject(stray);  // not in the pool: nothing changes, nothing freed
  DeleteArrangeObject(static_cast<void*>(nullptr));
  EXPECT_EQ(ArrangeObjectCount(), 3);

  DeleteArrangeObject(objects[1]);
  ASSERT_EQ(ArrangeObjectCount(), 2);
  void** list = ArrangeObjectList();
  EXPECT_EQ(list[0], objects[0]);
  EXPECT_EQ(list[1], objects[2]);

  ReleaseArrangeObjectPool();  // frees the two left
  EXPECT_EQ(ArrangeObjectCount(), 0);
  EXPECT_EQ(ArrangeObjectList(), nullptr);
  MemFree(stray);
}

// The boot area's reset frees the arrange pool and puts everything else to its start value; the
// exit chain stays registered (the C runtime holds it once per process).
TEST(BootAreaTest, ResetFreesThePoolAndKeepsTheExitChainRegistered) {
  RegisterGlobalTeardown();
  CreateArrangeObjectPool();
  void* object = MemAlloc(32);
  ASSERT_EQ(TCMemMgr::Add(ArrangeObjectPool(), object), object);
  SetBootDataFolder("/some/folder");
  SetBootTraceSink([](const char*) {});
  GetPlatformRecord().mode = 2;
  ResetBootArea();  // the leak check sees the pooled object freed
  EXPECT_EQ(ArrangeObjectCount(), 0);
  EXPECT_EQ(ArrangeObjectList(), nullptr);
  EXPECT_STREQ(GetBootArea().dataFolderOverride, "");
  EXPECT_EQ(GetBootArea().traceSink.load(), nullptr);
  EXPECT_EQ(GetPlatformRecord().mode, 0);
  EXPECT_EQ(GetRootRecord(), nullptr);
  EXPECT_TRUE(GetBootArea().teardownRegistered.load());
}

// What each exit step found when it began.
struct StepSeen {
  std::string step;
  bool arrangePool;
  bool asyncPool;
  bool drawThread;
};
std::vector<StepSeen> g_seen;

TEST(GlobalTeardown, StepsRunLastBuiltFirst) {
  StartDrawThread(nullptr);  // no rows are handed to it, so it only waits
  GetPlatformInterface();
  CAsyncMgrCreate();
  CreateArrangeObjectPool();
  ASSERT_NE(TCMemMgr::Add(ArrangeObjectPool(), MemAlloc(16)), nullptr);
  ASSERT_TRUE(DrawThreadRunning());

  g_seen.clear();
  SetGlobalTeardownObserver([](const char* step) {
    g_seen.push_back({step, ArrangeObjectList() != nullptr, CAsyncMgrPool()->items != nullptr, DrawThreadRunning()});
  });
  RunGlobalTeardown();
  SetGlobalTeardownObserver(nullptr);

  ASSERT_EQ(g_seen.size(), 5u);
  const StepSeen expected[] = {
      {"arrange objects", true, true, true},
      {"CAsyncMgr pool", false, true, true},
      {"platform interface", false, false, true},
      {"settings record", false, false, true},
      {"draw-thread runner", false, false, true},
  };
  for (size_t i = 0; i < g_seen.size(); ++i) {
    EXPECT_EQ(g_seen[i].step, expected[i].step) << i;
    EXPECT_EQ(g_seen[i].arrangePool, expected[i].arrangePool) << expected[i].step;
    EXPECT_EQ(g_seen[i].asyncPool, expected[i].asyncPool) << expected[i].step;
    EXPECT_EQ(g_seen[i].drawThread, expected[i].drawThread) << expected[i].step;
  }
  EXPECT_FALSE(DrawThreadRunning());
  EXPECT_EQ(ArrangeObjectCount(), 0);

  // After the shutdown has released everything, the exit runs again without effect.
  RunGlobalTeardown();
  EXPECT_FALSE(DrawThreadRunning());
  EXPECT_EQ(CAsyncMgrPool()->items, nullptr);
}

// Once registered, the steps run by themselves when the process exits, and only once.
TEST(GlobalTeardownDeathTest, RegisteredStepsRunAtExit) {
  EXPECT_EXIT(
      {
        SetGlobalTeardownObserver([](const char* step) { std::fprintf(stderr, "[%s]", step); });
        RegisterGlobalTeardown();
        RegisterGlobalTeardown();
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "\\[arrange objects\\]\\[CAsyncMgr pool\\]\\[platform interface\\]\\[settings record\\]"
      "\\[draw-thread runner\\]$");
}

}  // namespace
