#include "platform/platform_area.h"

#include <gtest/gtest.h>

#include "hal/clock.h"
#include "hal/window.h"
#include "support/fake_clock.h"
#include "support/fake_store.h"
#include "support/user_folders.h"

namespace {

class PlatformAreaTest : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    ResetPlatformArea();
  }
  void TearDown() override {
    ResetPlatformArea();
    hal::headless::Reset();
  }

  ScopedUserFolders folders_;
  FakeStore store_;
  FakeClock clock_{1000000, 0};
};

// Every kind of member in use: what lives outside the record (the store listeners, the system
// service core, list items on the heap) must go with the reset, and the rest must start afresh.
TEST_F(PlatformAreaTest, ResetReleasesWhatTheRecordHoldsAndStartsAfresh) {
  ASSERT_NE(GetPlatformInterface(), nullptr);
  ASSERT_EQ(store_.callback.CallbackCount(), 1u);
  ASSERT_NE(SystemServiceCreate(nullptr), nullptr);
  ListMenuReset(0, true);
  ListMenuAt(0)->id = 0;
  const ListMenuItem items[2] = {{100, 0, nullptr}, {101, 0, nullptr}};
  ListMenuSetItems(0, items, 2, 32, 32);
  ASSERT_NE(ListMenuAt(0)->items, nullptr);

  GetSettings().buttonPrompts = 3;
  ClickRegionSetArea(640, 480);
  ActionBindingsSet(104, {65, -1, -1}, 1);
  ASSERT_EQ(ActionBindingsKey1(104), 65);
  MouseInput* mouse = GetMouseInput();
  mouse->current.x = 100;
  MouseSetCapture(false);
  ASSERT_EQ(GetPlatformArea().savedX, 100);
  GetKeyboardInput()->held['A'] = 5;
  GetPadGlyphSet();
  FrameTimerInit(GetFrameTimer(), &clock_);
  SetWindowObject(GetGameWindow());
  GetGameWindow()->appActive = 1;
  ClickRegionAdd(25, {0, 1}, MouseMenuItem{});

  ResetPlatformArea();

  EXPECT_EQ(store_.callback.CallbackCount(), 0u);  // the interface's listener unregistered
  EXPECT_EQ(GetSystemServiceCore(), nullptr);
  EXPECT_EQ(ListMenuAt(0)->id, -1);
  EXPECT_EQ(ListMenuAt(0)->items, nullptr);
  EXPECT_EQ(mouse, GetMouseInput());
  EXPECT_EQ(mouse->pointerMode, 1);
  EXPECT_EQ(mouse->cursorVisible.load(), 1);
  EXPECT_EQ(GetPlatformArea().savedX, 0);
  EXPECT_EQ(GetKeyboardInput()->held['A'], 0);
  EXPECT_FLOAT_EQ(GetKeyboardInput()->tickSeconds, 0.016f);
  EXPECT_EQ(GetPlatformArea().lastPadType.load(), -1);
  EXPECT_EQ(GetFrameTimer()->clock, &hal::SystemClock());
  EXPECT_EQ(GetWindowObject(), nullptr);
  EXPECT_EQ(GetGameWindow()->appActive, 0);
  EXPECT_STREQ(GetGameWindow()->title, "Kernel Class");
  EXPECT_TRUE(GetClickRegionRegistry().groups.empty());
  EXPECT_EQ(GetClickRegionRegistry().width, 1920);
  EXPECT_EQ(GetUiArea().width, 1280);
  // The settings are read again (no file: defaults), and the bindings built again from them.
  EXPECT_EQ(GetSettings().buttonPrompts, 0);
  EXPECT_EQ(GetClickRegionRegistry().width, 1280);  // the click area came with them
  EXPECT_EQ(ActionBindingsKey1(104), 32);
  // The next use makes a new store interface.
  EXPECT_NE(GetPlatformInterface(), nullptr);
  EXPECT_EQ(store_.callback.CallbackCount(), 1u);
}

}  // namespace
