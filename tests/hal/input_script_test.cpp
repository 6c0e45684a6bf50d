// The scripted pad of headless runs: what a script file sets on pad 0 tick by tick, and the
// lines it refuses with a message naming them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hal/input.h"
#include "hal/input_script.h"
#include "hal/pad.h"
#include "hal/window.h"

namespace input_script_test {
namespace {

using hal::headless::InputScriptEvent;

class InputScript : public testing::Test {
 protected:
  void SetUp() override {
    hal::UseBackend(hal::Backend::kHeadless);
    hal::headless::ResetPads();
  }
  void TearDown() override {
    hal::headless::ClearInputScript();
    hal::headless::ResetPads();
    std::remove(path_.c_str());
  }
  void Load(const std::string& text) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::string error;
    ASSERT_TRUE(hal::headless::LoadInputScript(path_.c_str(), &error)) << error;
  }
  hal::PadGamepad PadAt(int32_t tick) {
    hal::headless::StepInputScript(tick);
    hal::PadReading r{};
    EXPECT_TRUE(hal::PadGetState(0, &r));
    return r.gamepad;
  }
  std::string path_ = testing::TempDir() + "input_script_test.txt";
};

TEST_F(InputScript, ValuesHoldUntilALaterLineChangesThem) {
  Load("# walk forward, attack, stop\n"
       "\n"
       "2 ly 127\n"
       "4 b 1   # press\n"
       "5 b 0\n"
       "5 lx -127\n"
       "5 lt 255\n"
       "9 ly 0\n");
  // The pad is there from the first tick, at rest.
  hal::PadGamepad g = PadAt(0);
  EXPECT_EQ(g.buttons, 0);
  EXPECT_EQ(g.thumbLY, 0);
  EXPECT_EQ(PadAt(2).thumbLY, 32767);
  g = PadAt(4);
  EXPECT_EQ(g.buttons, hal::kPadB);
  EXPECT_EQ(g.thumbLY, 32767);
  g = PadAt(5);
  EXPECT_EQ(g.buttons, 0);
  EXPECT_EQ(g.thumbLX, -32767);
  EXPECT_EQ(g.leftTrigger, 255);
  EXPECT_EQ(PadAt(8).thumbLY, 32767);
  EXPECT_EQ(PadAt(9).thumbLY, 0);
}

TEST_F(InputScript, SkippedTicksStillApplyTheirLines) {
  Load("1 a 1\n3 a 0\n3 x 1\n");
  EXPECT_EQ(PadAt(10).buttons, hal::kPadX);
}

TEST_F(InputScript, ClearingUnplugsThePad) {
  Load("0 a 1\n");
  PadAt(0);
  hal::headless::ClearInputScript();
  EXPECT_FALSE(hal::headless::InputScriptLoaded());
  hal::PadReading r{};
  EXPECT_FALSE(hal::PadGetState(0, &r));
  // Without a script a step touches no pad.
  hal::headless::StepInputScript(1);
  EXPECT_FALSE(hal::PadGetState(0, &r));
}

// Keys, mouse buttons and the pointer reach the window registered for the desk's input as its
// own packets do, on the tick of their line: a letter, a named key with its left-hand make code,
// a click's down and up, and the pointer's move.
TEST_F(InputScript, KeysTheMouseAndThePointerArriveAsTheWindowsInput) {
  hal::headless::Reset();
  ASSERT_TRUE(hal::RegisterWindowClass({"input-script-test", hal::DefWindowProc, 0, 0}));
  const hal::WindowHandle window =
      hal::CreateWindow("input-script-test", "t", hal::kStyleCaption, 0, 0, 640, 360);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(hal::RegisterRawInputDevice(hal::kUsagePageGeneric, hal::kUsageKeyboard, hal::kRawInputSink, window));
  ASSERT_TRUE(hal::RegisterRawInputDevice(hal::kUsagePageGeneric, hal::kUsageMouse, hal::kRawInputSink, window));
  Load("3 key:w 1\n3 key:lshift 1\n4 mouse:left 1\n5 mouse:left 0\n6 mouse:x 320\n6 mouse:y 180\n7 key:w 0\n");
  auto packets = [](int32_t* moves) {
    std::vector<hal::RawInput> got;
    hal::Message m;
    while (hal::PeekMessage(&m)) {
      hal::RawInput p{};
      if (m.message == hal::kMsgInput && hal::GetRawInputData(m.second, &p)) got.push_back(p);
      if (m.message == hal::kMsgMouseMove && moves) *moves = static_cast<int32_t>(m.second);
    }
    return got;
  };
  PadAt(2);
  EXPECT_TRUE(packets(nullptr).empty());
  PadAt(3);
  std::vector<hal::RawInput> got = packets(nullptr);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].keyboard.vkey, 'W');
  EXPECT_EQ(got[0].keyboard.flags, 0);
  EXPECT_EQ(got[1].keyboard.vkey, hal::kVkShift);
  EXPECT_EQ(got[1].keyboard.makeCode, 0x2A);
  PadAt(5);
  got = packets(nullptr);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].mouse.buttonFlags, hal::kRawLeftDown);
  EXPECT_EQ(got[1].mouse.buttonFlags, hal::kRawLeftUp);
  int32_t moved = -1;
  PadAt(6);
  packets(&moved);
  EXPECT_EQ(moved, (180 << 16) | 320);
  PadAt(7);
  got = packets(nullptr);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].keyboard.flags, hal::kRawKeyBreak);
  hal::headless::Reset();
}

TEST(InputScriptParse, RefusesMalformedLinesNamingThem) {
  struct Case {
    const char* text;
    const char* message;
  } const cases[] = {
      {"1 ly\n", "line 1: expected TICK ACTION VALUE"},
      {"1 ly 2 3\n", "line 1: expected TICK ACTION VALUE"},
      {"# fine\nx ly 2\n", "line 2: bad tick 'x'"},
      {"-1 ly 2\n", "line 1: bad tick '-1'"},
      {"5 a 1\n4 a 0\n", "line 2: tick 4 comes before an earlier line's"},
      {"1 jump 1\n", "line 1: unknown action 'jump'"},
      {"1 ly 128\n", "line 1: value '128' of ly is not in -127..127"},
      {"1 rt -1\n", "line 1: value '-1' of rt is not in 0..255"},
      {"1 a 2\n", "line 1: value '2' of a is not in 0..1"},
      {"1 a 1x\n", "line 1: value '1x' of a is not in 0..1"},
      {"1 key:w 2\n", "line 1: value '2' of key:w is not in 0..1"},
      {"1 key:ww 1\n", "line 1: unknown action 'key:ww'"},
      {"1 mouse:x -1\n", "line 1: value '-1' of mouse:x is not in 0..16384"},
  };
  for (const Case& c : cases) {
    std::vector<InputScriptEvent> events{{0, 0, 0}};
    std::string error;
    EXPECT_FALSE(hal::headless::ParseInputScript(c.text, &events, &error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
    EXPECT_TRUE(events.empty()) << c.text;
  }
}

TEST(InputScriptParse, AMissingFileIsRefused) {
  std::string error;
  EXPECT_FALSE(hal::headless::LoadInputScript("/nonexistent/input.txt", &error));
  EXPECT_EQ(error, "cannot read /nonexistent/input.txt");
  EXPECT_FALSE(hal::headless::InputScriptLoaded());
}

}  // namespace
}  // namespace input_script_test
