#include <gtest/gtest.h>

#include <cstring>

#include "hal/input.h"
#include "hal/window.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "support/user_folders.h"

namespace {

int g_applyDisplayMode = 0;

// The game window on the headless backend, with its messages pumped as the frame does.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    settings_ = &GetSettings();
    settings_->screenMode = 2;
    settings_->width = 1920;
    settings_->height = 1080;
    settings_->mouseCursorImage = 0;
    g_applyDisplayMode = 0;
    SetApplyDisplayModeHook([] { g_applyDisplayMode++; });
    hwnd_ = GameWindowCreate();
    ASSERT_NE(hwnd_, nullptr);
    hal::headless::SetClientOrigin(hwnd_, 100, 50);
    hal::headless::SetClientSize(hwnd_, 1280, 720);
    Pump();
  }
  void TearDown() override {
    SetApplyDisplayModeHook(nullptr);
    GameWindowDestroy();
    Pump();
    ReleaseSettings();
  }

  // Dispatches everything queued; true when the quit message came.
  bool Pump() {
    hal::Message m;
    bool quit = false;
    while (hal::PeekMessage(&m)) {
      if (m.message == hal::kMsgQuit) quit = true;
      hal::DispatchMessage(m);
    }
    return quit;
  }

  ScopedUserFolders folders_;
  Settings* settings_ = nullptr;
  hal::WindowHandle hwnd_ = nullptr;
};

TEST_F(WindowTest, CreationLeavesTheWindowActiveWithRawInputInRelativeMode) {
  CWindow* w = GetGameWindow();
  EXPECT_EQ(w->hwnd, hwnd_);
  EXPECT_EQ(GetWindowObject(), w);
  EXPECT_STREQ(w->title, "Zu IX: Vexari Ombrix");
  EXPECT_STREQ(w->className, "Zu IX: Vexari Ombrix");
  EXPECT_EQ(w->appActive, 1);
  EXPECT_EQ(GetMouseInput()->rawRegistered, 1);
  EXPECT_EQ(GetMouseInput()->pointerMode, 0);
  EXPECT_EQ(GetMouseInput()->cursorVisible.load(), 0);
  EXPECT_EQ(hal::RawInputTarget(hal::kUsageKeyboard), hwnd_);
}

TEST_F(WindowTest, CloseDestroysTheWindowAndEndsTheMessageLoop) {
  hal::headless::UserClose(hwnd_);
  EXPECT_TRUE(Pump());
  EXPECT_FALSE(hal::IsWindow(hwnd_));
  EXPECT_EQ(GetMouseInput()->rawRegistered, 0);
  GetGameWindow()->hwnd = nullptr;
}

TEST_F(WindowTest, ModifierKeysLandUnderTheirLeftAndRightCodes) {
  struct Case {
    uint16_t vkey, makeCode, flags;
    int index;
  } cases[] = {
      {hal::kVkShift, 0x2A, 0, 0xA0},    {hal::kVkShift, 0x36, 0, 0xA1},
      {hal::kVkControl, 0x1D, 0, 0xA2},  {hal::kVkControl, 0x1D, hal::kRawKeyE0, 0xA3},
      {hal::kVkMenu, 0x38, 0, 0xA4},     {hal::kVkMenu, 0x38, hal::kRawKeyE0, 0xA5},
      {'A', 0x1E, 0, 'A'},               {0x73, 0x3E, 0, 0x73},
  };
  KeyboardInput* k = GetKeyboardInput();
  for (const Case& c : cases) {
    GetInputDeviceState()->lastDevice = kDevicePad;
    ASSERT_TRUE(hal::headless::PushKey(c.vkey, true, c.makeCode, c.flags));
    Pump();
    EXPECT_EQ(k->down[c.index], 1) << c.index;
    EXPECT_EQ(GetInputDeviceState()->lastDevice, kDeviceKeyboardMouse);
    hal::headless::PushKey(c.vkey, false, c.makeCode, c.flags);
    Pump();
    EXPECT_EQ(k->down[c.index], 0) << c.index;
  }
  hal::headless::PushKey(hal::kVkShift, true, 0x36);
  hal::headless::PushKey(hal::kVkControl, true, 0x1D, hal::kRawKeyE0);
  hal::headless::PushKey(hal::kVkMenu, true, 0x38, hal::kRawKeyE0);
  Pump();
  EXPECT_EQ(k->down[0x10] + k->down[0x11] + k->down[0x12], 0);
}

TEST_F(WindowTest, RawInputIsIgnoredWhileTheApplicationIsInactive) {
  GetGameWindow()->appActive = 0;  // packets that arrive before the registration is removed
  hal::headless::PushKey('W', true);
  Pump();
  EXPECT_EQ(GetKeyboardInput()->down['W'], 0);
}

TEST_F(WindowTest, RawMouseIsTakenOnTheClientEdgesAndDroppedOutsideOrWhileDragging) {
  // Client 1280 x 720 at screen (100, 50): right edge x = 1380, bottom edge y = 770.
  MouseInput* m = GetMouseInput();
  struct Case {
    int32_t x, y;
    bool taken;
  } cases[] = {{1380, 770, true}, {100, 50, true}, {1381, 400, false}, {500, 771, false}, {99, 400, false}};
  for (const Case& c : cases) {
    m->incoming.x = m->incoming.y = 0;
    ASSERT_TRUE(hal::SetCursorPos(c.x, c.y));
    hal::headless::PushMouse(5, -3);
    Pump();
    EXPECT_EQ(m->incoming.x, c.taken ? 5 : 0) << c.x << "," << c.y;
    EXPECT_EQ(m->incoming.y, c.taken ? -3 : 0) << c.x << "," << c.y;
  }
  hal::headless::StartDrag(hwnd_);
  Pump();
  m->incoming.x = 0;
  hal::SetCursorPos(500, 300);
  hal::headless::PushMouse(5, 0, hal::kRawLeftDown);
  Pump();
  EXPECT_EQ(m->incoming.x, 0);
  EXPECT_EQ(m->incoming.button[1], 0);
  hal::headless::EndDrag(hwnd_);
  hal::headless::PushMouse(5, 0);
  Pump();
  EXPECT_EQ(m->incoming.x, 5);
}

TEST_F(WindowTest, RelativeModeRecentresTheCursorAndPointerModeNeverMovesIt) {
  hal::SetCursorPos(300, 200);
  const int32_t warps = hal::headless::CursorWarpCount();
  hal::headless::PushMouse(1, 1);
  Pump();
  EXPECT_EQ(hal::headless::CursorWarpCount(), warps + 1);
  hal::Point p;
  hal::GetCursorPos(&p);
  EXPECT_EQ(p.x, 100 + 640);
  EXPECT_EQ(p.y, 50 + 360);

  MouseSetCapture(true);
  hal::SetCursorPos(300, 200);
  const int32_t before = hal::headless::CursorWarpCount();
  hal::headless::PushMouse(7, 7, hal::kRawLeftDown);
  Pump();
  EXPECT_EQ(hal::headless::CursorWarpCount(), before);
  EXPECT_EQ(GetMouseInput()->incoming.button[1], 1);
}

TEST_F(WindowTest, PointerPositionIsScaledToTheSettingsResolution) {
  MouseSetCapture(true);
  hal::headless::MoveMouse(hwnd_, 640, 360);
  Pump();
  EXPECT_EQ(GetMouseInput()->incoming.x, 960);
  EXPECT_EQ(GetMouseInput()->incoming.y, 540);

  // A client area of no size divides by 1.
  hal::headless::SetClientSize(hwnd_, 0, 0);
  hal::headless::MoveMouse(hwnd_, 3, 2);
  Pump();
  EXPECT_EQ(GetMouseInput()->incoming.x, 3 * 1920);
  EXPECT_EQ(GetMouseInput()->incoming.y, 2 * 1080);

  // In relative mode the message is ignored.
  MouseSetCapture(false);
  GetMouseInput()->incoming.x = 0;
  hal::headless::MoveMouse(hwnd_, 10, 10);
  Pump();
  EXPECT_EQ(GetMouseInput()->incoming.x, 0);
}

TEST_F(WindowTest, DeactivationRemovesRawInputAndActivationRenewsIt) {
  KeyboardInput* k = GetKeyboardInput();
  k->held['W'] = 5;
  hal::headless::SetActive(hwnd_, false);
  Pump();
  EXPECT_EQ(GetGameWindow()->appActive, 0);
  EXPECT_EQ(GetMouseInput()->rawRegistered, 0);
  EXPECT_FALSE(hal::headless::PushKey('W', true));
  EXPECT_FALSE(hal::headless::PushMouse(1, 1));

  MouseSetCapture(true);
  hal::headless::SetActive(hwnd_, true);
  Pump();
  EXPECT_EQ(GetGameWindow()->appActive, 1);
  EXPECT_EQ(GetMouseInput()->rawRegistered, 1);
  EXPECT_EQ(GetMouseInput()->pointerMode, 0);  // back in relative mode, cursor hidden
  EXPECT_EQ(GetMouseInput()->cursorVisible.load(), 0);
  EXPECT_EQ(k->held['W'], 0);
  EXPECT_TRUE(hal::headless::PushKey('W', true));
}

TEST_F(WindowTest, LeavingFullScreenRestoresTheDesktopModeAndComingBackTheGamesMode) {
  settings_->screenMode = 0;
  const hal::DisplayModeInfo mode{1920, 1080, 60, 32};
  hal::ChangeDisplayMode(&mode);
  const int32_t changes = hal::headless::DisplayChangeCount();

  hal::headless::SetActive(hwnd_, false);
  Pump();
  EXPECT_EQ(hal::headless::DisplayChangeCount(), changes + 1);
  EXPECT_EQ(hal::headless::CurrentDisplayMode(), nullptr);
  EXPECT_TRUE(hal::IsIconic(hwnd_));
  EXPECT_EQ(g_applyDisplayMode, 0);

  hal::headless::SetActive(hwnd_, true);
  Pump();
  EXPECT_EQ(g_applyDisplayMode, 1);
  EXPECT_FALSE(hal::IsIconic(hwnd_));
}

TEST_F(WindowTest, BorderlessAndWindowedNeverChangeTheDisplayMode) {
  for (int32_t mode : {1, 2}) {
    settings_->screenMode = mode;
    const int32_t changes = hal::headless::DisplayChangeCount();
    hal::headless::SetActive(hwnd_, false);
    Pump();
    EXPECT_FALSE(hal::IsIconic(hwnd_));
    hal::headless::SetActive(hwnd_, true);
    Pump();
    EXPECT_EQ(hal::headless::DisplayChangeCount(), changes);
    EXPECT_EQ(g_applyDisplayMode, 0);
  }
  // A window minimised by the player comes back on activation, without a mode change.
  hal::headless::SetActive(hwnd_, false);
  hal::headless::Minimise(hwnd_);
  hal::headless::SetActive(hwnd_, true);
  Pump();
  EXPECT_FALSE(hal::IsIconic(hwnd_));
  EXPECT_EQ(g_applyDisplayMode, 0);
}

TEST_F(WindowTest, SetCursorShowsTheChosenImage) {
  settings_->mouseCursorImage = 3;
  EXPECT_EQ(hal::SendMessage(hwnd_, hal::kMsgSetCursor, 0, 0), 1);
  EXPECT_EQ(hal::headless::CurrentCursor(), GetGameWindow()->cursors[3]);
  EXPECT_NE(GetGameWindow()->cursors[3], 0u);
  settings_->mouseCursorImage = 42;  // changed behind the options' back: the first image
  hal::SendMessage(hwnd_, hal::kMsgSetCursor, 0, 0);
  EXPECT_EQ(hal::headless::CurrentCursor(), GetGameWindow()->cursors[0]);
}

TEST_F(WindowTest, WithoutAWindowObjectMessagesGetTheDefaultHandling) {
  SetWindowObject(nullptr);
  EXPECT_EQ(KernelWndProc(hwnd_, hal::kMsgSetCursor, 0, 0), 0);
  CKernel plain;
  SetWindowObject(&plain);
  EXPECT_EQ(KernelWndProc(hwnd_, hal::kMsgPaint, 0, 0), 0);
  hal::headless::UserClose(hwnd_);
  Pump();
  EXPECT_FALSE(hal::IsWindow(hwnd_));  // the default procedure destroys on close
  GetGameWindow()->hwnd = nullptr;
  SetWindowObject(GetGameWindow());
}

}  // namespace
