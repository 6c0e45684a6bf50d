#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hal/thread.h"
#include "hal/window.h"
#include "platform/platform_area.h"
#include "platform/system_service.h"
#include "platform/window.h"
#include "support/capture.h"

namespace {

int32_t g_frame = 0;
uint32_t g_ms = 0;

struct Received {
  std::vector<SystemEventRecord> events;
};

void Collect(const SystemEventRecord* e, void* user) { static_cast<Received*>(user)->events.push_back(*e); }

class SystemServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    hooks_ = &GetSystemServiceHooks();
    hooks_->frameCounter = [](const void*) { return g_frame; };
    hooks_->tickMs = [] { return g_ms; };
    hooks_->mainThread.store(hal::CurrentThreadId());
    g_frame = 100;
    g_ms = 5000;
    hal::WindowClass cls{"service-test", KernelWndProc, 0, 0};
    hal::RegisterWindowClass(cls);
    window_ = GetGameWindow();
    window_->hwnd = hal::CreateWindow("service-test", "t", hal::kStyleCaption, 0, 0, 800, 600);
    window_->appActive = 1;
    SetWindowObject(nullptr);  // messages are not pumped here
    core_ = SystemServiceCreate(nullptr);
    ASSERT_NE(core_, nullptr);
  }
  // The core goes with the reset; the window and the hooks start afresh.
  void TearDown() override {
    hal::DestroyWindow(window_->hwnd);
    ResetPlatformArea();
  }

  // One frame, the renderer's counter moving on.
  void Frame() {
    SystemServiceFrame();
    g_frame++;
    g_ms += 16;
  }
  void Minimise() { hal::ShowWindow(window_->hwnd, hal::ShowCommand::kMinimize); }
  void Restore() { hal::ShowWindow(window_->hwnd, hal::ShowCommand::kRestore); }
  int Queued() const {
    int n = 0;
    for (const SystemEvent& e : core_->events)
      if (e.kind != -1) n++;
    return n;
  }

  SystemServiceHooks* hooks_ = nullptr;
  CWindow* window_ = nullptr;
  SystemServiceCore* core_ = nullptr;
};

TEST_F(SystemServiceTest, RestoringFromMinimisedQueuesOneResumedEvent) {
  Received all;
  core_->callbacks[0] = Collect;
  core_->callbackData[0] = &all;
  Frame();
  Minimise();
  Frame();
  Frame();
  EXPECT_EQ(Queued(), 0);  // minimising alone queues nothing
  EXPECT_TRUE(all.events.empty());
  Restore();
  Frame();
  ASSERT_EQ(all.events.size(), 1u);
  EXPECT_EQ(all.events[0].kind, kSystemEventResumed);
  EXPECT_EQ(all.events[0].framesAgo, 0);
  EXPECT_EQ(all.events[0].ageMs, 0);
  Frame();
  Frame();
  EXPECT_EQ(all.events.size(), 1u);
  EXPECT_EQ(Queued(), 1);  // the history stays after delivery
}

TEST_F(SystemServiceTest, OnlyTheNewestResumedEventIsKeptAndALateSubscriberGetsIt) {
  for (int i = 0; i < 3; ++i) {
    Minimise();
    Frame();
    Restore();
    Frame();
  }
  EXPECT_EQ(Queued(), 1);
  const int32_t restoreFrame = g_frame - 1;
  const uint32_t restoreMs = g_ms - 16;
  Frame();
  Frame();

  Received late;
  core_->callbacks[3] = Collect;
  core_->callbackData[3] = &late;
  core_->newSubscriber[3] = 1;
  const int32_t deliveryFrame = g_frame;
  const uint32_t deliveryMs = g_ms;
  Frame();
  ASSERT_EQ(late.events.size(), 1u);
  EXPECT_EQ(late.events[0].frame, restoreFrame);
  EXPECT_EQ(late.events[0].framesAgo, deliveryFrame - restoreFrame);
  EXPECT_EQ(late.events[0].ageMs, static_cast<int32_t>(deliveryMs - restoreMs));
  EXPECT_EQ(late.events[0].timeMs, static_cast<int32_t>(restoreMs - 5000));
  EXPECT_EQ(core_->newSubscriber[3], 0);
  Frame();
  EXPECT_EQ(late.events.size(), 1u);
}

TEST_F(SystemServiceTest, AFullRingDropsTheOldestEvents) {
  // Kinds other than the compacted ones are kept one by one.
  for (int i = 0; i < SystemServiceCore::kEvents; ++i) core_->events[i] = {3, i, 0};
  core_->readIndex = 0;
  core_->writeIndex = SystemServiceCore::kEvents - 1;
  Minimise();
  Frame();
  Restore();
  Frame();
  EXPECT_EQ(core_->writeIndex, 0);
  EXPECT_EQ(core_->readIndex, 1);
  EXPECT_EQ(core_->events[SystemServiceCore::kEvents - 1].kind, kSystemEventResumed);
}

TEST_F(SystemServiceTest, BackgroundIsSeenFromTheNextFrame) {
  Frame();
  EXPECT_FALSE(IsAppInBackground());
  window_->appActive = 0;
  EXPECT_FALSE(IsAppInBackground());
  Frame();
  EXPECT_TRUE(IsAppInBackground());
  EXPECT_FALSE(IsSystemOverlayShown());
  // Other threads may ask too.
  bool fromThread = false;
  std::thread([&] { fromThread = IsAppInBackground(); }).join();
  EXPECT_TRUE(fromThread);
}

TEST_F(SystemServiceTest, TheFrameStepRunsOnlyOnTheMainThread) {
  window_->appActive = 0;
  std::thread([] { SystemServiceFrame(); }).join();
  EXPECT_FALSE(IsAppInBackground());
}

TEST_F(SystemServiceTest, AMissingCoreIsLoggedAndReadsAsActive) {
  SystemServiceDestroy();
  EXPECT_EQ(GetSystemServiceCore(), nullptr);
  const std::string out = CaptureStdout([] {
    EXPECT_FALSE(IsAppInBackground());
    EXPECT_FALSE(IsSystemOverlayShown());
    SystemServiceFrame();
  });
  EXPECT_EQ(out, "!Err! SystemServiceCore is unavailable!!\n\n!Err! SystemServiceCore is unavailable!!\n\n");
}

}  // namespace
