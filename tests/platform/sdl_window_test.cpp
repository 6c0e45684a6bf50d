#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "hal/pad.h"
#include "hal/thread.h"
#include "hal/window.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "support/user_folders.h"
#include "x_session.h"

namespace {

// X keysyms of the keys sent.
constexpr unsigned long kKeyA = 0x0061;
constexpr unsigned long kKeyRightShift = 0xFFE2;

// Pumps and dispatches messages until the condition holds; false when it never did. The bound
// only stops a broken run from hanging: a working one returns after a few messages.
bool PumpUntil(const std::function<bool()>& done, bool* quit = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    hal::Message m;
    while (hal::PeekMessage(&m)) {
      if (m.message == hal::kMsgQuit && quit) *quit = true;
      hal::DispatchMessage(m);
    }
    if (done()) return true;
    hal::SleepMs(5);
  }
  return false;
}

TEST(SdlWindow, AKeyPressedOnTheRealWindowArrivesInTheKeyTable) {
  XSession x;
  if (!x.available()) GTEST_SKIP() << x.reason();
  ScopedUserFolders folders;
  ReleaseSettings();
  ResetInputDevices();
  ASSERT_TRUE(hal::UseBackend(hal::Backend::kSdl));

  // The display and pads come from SDL now.
  hal::DisplayModeInfo mode{};
  EXPECT_TRUE(hal::EnumDisplayMode(0, &mode));
  EXPECT_GT(mode.width, 0u);
  hal::Rect area{};
  EXPECT_TRUE(hal::GetWorkArea(&area));
  EXPECT_GT(area.right - area.left, 0);
  hal::PadReading pad;
  EXPECT_FALSE(hal::PadGetState(0, &pad));  // no controller on a virtual display

  hal::WindowHandle hwnd = GameWindowCreate();
  ASSERT_NE(hwnd, nullptr);
  hal::SetWindowPos(hwnd, 0, 0, 640, 480);
  hal::SetFocus(hwnd);
  CWindow* window = GetGameWindow();
  ASSERT_TRUE(PumpUntil([&] { return window->appActive != 0; })) << "the window never became active";

  KeyboardInput* keys = GetKeyboardInput();
  ASSERT_TRUE(x.SendKey(kKeyA, true));
  EXPECT_TRUE(PumpUntil([&] { return keys->down['A'] == 1; }));
  ASSERT_TRUE(x.SendKey(kKeyA, false));
  EXPECT_TRUE(PumpUntil([&] { return keys->down['A'] == 0; }));
  EXPECT_EQ(GetInputDeviceState()->lastDevice, kDeviceKeyboardMouse);

  ASSERT_TRUE(x.SendKey(kKeyRightShift, true));
  EXPECT_TRUE(PumpUntil([&] { return keys->down[0xA1] == 1; }));
  EXPECT_EQ(keys->down[0x10], 0);
  x.SendKey(kKeyRightShift, false);

  // Closing ends the message loop.
  bool quit = false;
  hal::PostMessage(hwnd, hal::kMsgClose, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return quit; }, &quit));
  EXPECT_FALSE(hal::IsWindow(hwnd));
  window->hwnd = nullptr;
  hal::ShutdownBackend();
  ReleaseSettings();
}

}  // namespace
