#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hal/input.h"
#include "hal/pad.h"
#include "hal/system.h"
#include "hal/window.h"

namespace {

std::vector<uint32_t> g_seen;

int64_t Recorder(hal::WindowHandle w, uint32_t message, uint64_t first, int64_t second) {
  g_seen.push_back(message);
  return hal::DefWindowProc(w, message, first, second);
}

class HalWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    g_seen.clear();
    ASSERT_TRUE(hal::RegisterWindowClass({"hal-test", Recorder, 0, 0}));
    window_ = hal::CreateWindow("hal-test", "title", hal::kStyleCaption | hal::kStyleSysMenu, 10, 20, 800, 600);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { hal::headless::Reset(); }

  std::vector<uint32_t> Drain() {
    std::vector<uint32_t> got;
    hal::Message m;
    while (hal::PeekMessage(&m)) {
      got.push_back(m.message);
      hal::DispatchMessage(m);
    }
    return got;
  }

  hal::WindowHandle window_ = nullptr;
};

TEST_F(HalWindowTest, ClassesAreRegisteredOnceAndWindowsNeedOne) {
  EXPECT_FALSE(hal::RegisterWindowClass({"hal-test", Recorder, 0, 0}));
  EXPECT_FALSE(hal::RegisterWindowClass({"", Recorder, 0, 0}));
  EXPECT_EQ(hal::CreateWindow("unknown", "t", 0, 0, 0, 10, 10), nullptr);
  char title[4];
  EXPECT_EQ(hal::GetWindowText(window_, title, sizeof title), 3);
  EXPECT_STREQ(title, "tit");
}

TEST_F(HalWindowTest, OuterSizeLeavesTheClientAreaTheFrameDoesNotTake) {
  hal::Rect r{0, 0, 1280, 720};
  const uint32_t style = hal::kStyleCaption | hal::kStyleSysMenu | hal::kStyleMinimizeBox;
  hal::AdjustWindowRect(&r, style);
  hal::SetWindowStyle(window_, style);
  hal::SetWindowPos(window_, 0, 0, r.right - r.left, r.bottom - r.top);
  hal::Rect client;
  ASSERT_TRUE(hal::GetClientRect(window_, &client));
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(client.bottom, 720);
  hal::Point origin{0, 0};
  hal::ClientToScreen(window_, &origin, 1);
  EXPECT_EQ(origin.x, -r.left);
  EXPECT_EQ(origin.y, -r.top);

  hal::SetWindowStyle(window_, hal::kStylePopup);
  hal::SetWindowPos(window_, 0, 0, 1920, 1080);
  hal::GetClientRect(window_, &client);
  EXPECT_EQ(client.right, 1920);
}

TEST_F(HalWindowTest, MessagesComeInOrderAndQuitComesLast) {
  hal::PostQuitMessage(3);
  hal::PostMessage(window_, hal::kMsgPaint, 0, 0);
  hal::headless::SetActive(window_, true);
  hal::Message m;
  std::vector<uint32_t> got;
  int64_t code = -1;
  while (hal::PeekMessage(&m)) {
    got.push_back(m.message);
    if (m.message == hal::kMsgQuit) code = static_cast<int64_t>(m.first);
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{hal::kMsgPaint, hal::kMsgActivateApp, hal::kMsgActivate, hal::kMsgQuit}));
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(hal::PeekMessage(&m));
}

TEST_F(HalWindowTest, CloseByDefaultDestroysAndDropsTheWindowsMessages) {
  hal::headless::UserClose(window_);
  hal::PostMessage(window_, hal::kMsgPaint, 0, 0);
  EXPECT_EQ(Drain(), (std::vector<uint32_t>{hal::kMsgClose}));  // the paint went with the window
  EXPECT_EQ(g_seen, (std::vector<uint32_t>{hal::kMsgClose, hal::kMsgDestroy}));
  EXPECT_FALSE(hal::IsWindow(window_));
  EXPECT_FALSE(hal::PostMessage(window_, hal::kMsgPaint, 0, 0));
}

TEST_F(HalWindowTest, RawPacketsGoToTheRegisteredWindowAndExpire) {
  EXPECT_FALSE(hal::headless::PushKey('A', true));  // nothing registered
  EXPECT_FALSE(hal::RegisterRawInputDevice(hal::kUsagePageGeneric, 5, hal::kRawInputSink, window_));
  ASSERT_TRUE(hal::RegisterRawInputDevice(hal::kUsagePageGeneric, hal::kUsageKeyboard, hal::kRawInputSink, window_));
  ASSERT_TRUE(hal::headless::PushKey('A', false, 0x1E));
  hal::Message m;
  ASSERT_TRUE(hal::PeekMessage(&m));
  EXPECT_EQ(m.message, hal::kMsgInput);
  hal::RawInput packet;
  ASSERT_TRUE(hal::GetRawInputData(m.second, &packet));
  EXPECT_EQ(packet.type, hal::kRawTypeKeyboard);
  EXPECT_EQ(packet.keyboard.vkey, 'A');
  EXPECT_EQ(packet.keyboard.flags, hal::kRawKeyBreak);
  EXPECT_FALSE(hal::GetRawInputData(m.second + 1, &packet));
  for (int i = 0; i < 2000; ++i) hal::headless::PushKey('B', true);
  EXPECT_FALSE(hal::GetRawInputData(m.second, &packet));  // long overwritten
  Drain();
  ASSERT_TRUE(hal::RegisterRawInputDevice(hal::kUsagePageGeneric, hal::kUsageKeyboard, hal::kRawRemove, nullptr));
  EXPECT_FALSE(hal::headless::PushKey('A', true));
}

TEST_F(HalWindowTest, MinimiseAndRestoreShowInTheStyle) {
  EXPECT_FALSE(hal::IsIconic(window_));
  hal::ShowWindow(window_, hal::ShowCommand::kShowMinNoActivate);
  EXPECT_TRUE(hal::IsIconic(window_));
  EXPECT_TRUE(hal::GetWindowStyle(window_) & hal::kStyleVisible);
  hal::ShowWindow(window_, hal::ShowCommand::kRestore);
  EXPECT_FALSE(hal::IsIconic(window_));
}

TEST(HalPad, PacketNumbersMoveOnlyWhenTheStateChanges) {
  hal::headless::ResetPads();
  hal::PadReading r;
  EXPECT_FALSE(hal::PadGetState(0, &r));
  EXPECT_FALSE(hal::PadGetState(7, &r));
  hal::PadGamepad g{hal::kPadA, 0, 0, 100, 0, 0, 0};
  hal::headless::ScriptPad(0, g);
  ASSERT_TRUE(hal::PadGetState(0, &r));
  const uint32_t first = r.packetNumber;
  EXPECT_EQ(r.gamepad.buttons, hal::kPadA);
  hal::headless::ScriptPad(0, g);
  hal::PadGetState(0, &r);
  EXPECT_EQ(r.packetNumber, first);
  g.thumbLX = 200;
  hal::headless::ScriptPad(0, g);
  hal::headless::ScriptPad(1, g);
  hal::PadGetState(0, &r);
  EXPECT_NE(r.packetNumber, first);
  hal::PadReading other;
  hal::PadGetState(1, &other);
  EXPECT_NE(other.packetNumber, r.packetNumber);  // two pads never share a number
  hal::headless::ResetPads();
}

TEST(HalSystem, ProgramsStartWithoutAShell) {
  EXPECT_TRUE(hal::StartProgram("true"));
  EXPECT_TRUE(hal::StartProgram("\"true\" \"an argument; with spaces\""));
  EXPECT_FALSE(hal::StartProgram("no-such-program-of-ours"));
  // No shell reads the line: "true;" names a program that does not exist.
  EXPECT_FALSE(hal::StartProgram("true; true"));
  EXPECT_FALSE(hal::StartProgram(""));
  EXPECT_FALSE(hal::StartProgram(nullptr));
  EXPECT_NE(std::string(hal::ProcessCommandLine()).find("test_hal"), std::string::npos);
}

}  // namespace
