#include <gtest/gtest.h>

#include "hal/input.h"
#include "hal/pad.h"
#include "hal/window.h"
#include "platform/input.h"
#include "platform/platform_area.h"

namespace {

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    hal::headless::ResetPads();
    ResetInputDevices();
  }
  void TearDown() override { hal::headless::ResetPads(); }
};

hal::PadGamepad Pad(int16_t lx, int16_t ly = 0, int16_t rx = 0, int16_t ry = 0, uint8_t lt = 0, uint8_t rt = 0,
                    uint16_t buttons = 0) {
  return hal::PadGamepad{buttons, lt, rt, lx, ly, rx, ry};
}

TEST_F(InputTest, SticksAreCutAtTheDeadZoneAndScaledTo127) {
  struct Case {
    int16_t x, y;
    int32_t lx, ly;
  } left[] = {
      {7849, 0, 0, 0},          {32767, 0, 127, 0},     {-32768, 0, -127, 0}, {0, 32767, 0, 127},
      {0, -32768, 0, -127},     {7000, 4000, 0, 0},     {23170, 23170, 89, 89},
      {32767, 32767, 127, 127},  // the magnitude is limited, not each axis
  };
  for (const Case& c : left) {
    PadInputUpdate(Pad(c.x, c.y));
    EXPECT_EQ(GetPadInput()->incoming.lx, c.lx) << c.x << "," << c.y;
    EXPECT_EQ(GetPadInput()->incoming.ly, c.ly) << c.x << "," << c.y;
  }
  // The right stick has a wider dead zone.
  PadInputUpdate(Pad(0, 0, 8689, 0));
  EXPECT_EQ(GetPadInput()->incoming.rx, 0);
  PadInputUpdate(Pad(0, 0, 8000, 0));
  EXPECT_EQ(GetPadInput()->incoming.rx, 0);
  PadInputUpdate(Pad(0, 0, -32768, 32767));
  EXPECT_EQ(GetPadInput()->incoming.rx, -127);
  EXPECT_EQ(GetPadInput()->incoming.ry, 127);
}

TEST_F(InputTest, TriggersStartAbove30) {
  struct Case {
    uint8_t value;
    int32_t expected;
  } cases[] = {{0, 0}, {29, 0}, {30, 0}, {31, 1}, {142, 126}, {255, 255}};
  for (const Case& c : cases) {
    PadInputUpdate(Pad(0, 0, 0, 0, c.value, c.value));
    EXPECT_EQ(GetPadInput()->incoming.lt, c.expected) << int(c.value);
    EXPECT_EQ(GetPadInput()->incoming.rt, c.expected) << int(c.value);
  }
}

TEST_F(InputTest, OnlyAChangedPadStateMakesThePadTheLastDevice) {
  InputDeviceState* d = GetInputDeviceState();
  d->lastDevice = kDeviceKeyboardMouse;
  PadInputUpdate(Pad(100, 0));  // inside the dead zone: still all zero
  EXPECT_EQ(d->lastDevice, kDeviceKeyboardMouse);
  PadInputUpdate(Pad(0, 0, 0, 0, 0, 0, hal::kPadA));
  EXPECT_EQ(d->lastDevice, kDevicePad);
  d->lastDevice = kDeviceKeyboardMouse;
  PadInputUpdate(Pad(0, 0, 0, 0, 0, 0, hal::kPadA));
  EXPECT_EQ(d->lastDevice, kDeviceKeyboardMouse);
}

TEST_F(InputTest, PadValuesMapButtonsAndTurnYUp) {
  PadBlock& c = GetPadInput()->current;
  struct Case {
    int32_t padBit, gameBit;
  } buttons[] = {{hal::kPadX, 0x0001},          {hal::kPadA, 0x0002},          {hal::kPadY, 0x0004},
                 {hal::kPadB, 0x0008},          {hal::kPadLeftShoulder, 0x0010}, {hal::kPadRightShoulder, 0x0020},
                 {hal::kPadLeftThumb, 0x4000},  {hal::kPadRightThumb, 0x8000}, {hal::kPadBack, 0x0100},
                 {hal::kPadStart, 0x0200},      {hal::kPadLeft, 0x0400},       {hal::kPadDown, 0x0800},
                 {hal::kPadUp, 0x1000},         {hal::kPadRight, 0x2000}};
  for (const Case& b : buttons) {
    c = {};
    c.buttons = b.padBit;
    EXPECT_EQ(GetPadValue(0), b.gameBit) << b.padBit;
  }
  c = {hal::kPadA | hal::kPadStart, 10, 20, -30, -40, 5, 0};
  EXPECT_EQ(GetPadValue(0), 0x0002 | 0x0200 | 0x40);
  c.rt = 1;
  EXPECT_EQ(GetPadValue(0) & 0xC0, 0xC0);
  EXPECT_EQ(GetPadValue(1), 10);
  EXPECT_EQ(GetPadValue(2), -20);
  EXPECT_EQ(GetPadValue(3), -30);
  EXPECT_EQ(GetPadValue(4), 40);
  EXPECT_EQ(GetPadValue(5), 5);
  EXPECT_EQ(GetPadValue(6), 1);
  EXPECT_EQ(GetPadValue(7), 0);
  EXPECT_EQ(GetPadValue(-1), 0);
}

TEST_F(InputTest, PollFindsTheFirstAnsweringPadAndReadsOnlyNewPackets) {
  PollXInputPad();  // no pad: five calls, nothing changes
  EXPECT_EQ(hal::headless::PadQueryCount(), 5);
  EXPECT_EQ(GetPadInput()->incoming.lx, 0);

  hal::headless::ScriptPad(2, Pad(32767));
  PollXInputPad();
  EXPECT_EQ(GetPadInput()->incoming.lx, 127);

  // The answering pad is asked first from now on.
  const int32_t before = hal::headless::PadQueryCount();
  hal::headless::ScriptPad(0, Pad(-32768));
  PollXInputPad();
  EXPECT_EQ(hal::headless::PadQueryCount(), before + 1);
  EXPECT_EQ(GetPadInput()->incoming.lx, 127);

  // Same packet: what the game changed in the record is left alone.
  GetPadInput()->incoming.lx = 5;
  PollXInputPad();
  EXPECT_EQ(GetPadInput()->incoming.lx, 5);

  // Unplugged: pad 0 answers in its place.
  hal::headless::UnplugPad(2);
  PollXInputPad();
  EXPECT_EQ(GetPadInput()->incoming.lx, -127);

  // No pad at all: the last values stay.
  hal::headless::UnplugPad(0);
  PollXInputPad();
  EXPECT_EQ(GetPadInput()->incoming.lx, -127);
}

TEST_F(InputTest, RumbleGoesToTheConnectedPad) {
  EXPECT_FALSE(hal::PadSetVibration(1, 100, 200));
  hal::headless::ScriptPad(1, Pad(0));
  EXPECT_TRUE(hal::PadSetVibration(1, 100, 200));
  uint16_t left = 0, right = 0;
  hal::headless::PadVibration(1, &left, &right);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 200);
}

hal::RawMouse Buttons(uint16_t flags, int16_t wheel = 0) {
  hal::RawMouse raw{};
  raw.buttonFlags = flags;
  raw.buttonData = static_cast<uint16_t>(wheel);
  return raw;
}

TEST_F(InputTest, RawMouseButtonsAndWheel) {
  MouseInput* m = GetMouseInput();
  MouseRawInput(Buttons(hal::kRawLeftDown | hal::kRawRightDown));
  EXPECT_EQ(m->incoming.button[1], 1);
  EXPECT_EQ(m->incoming.button[2], 1);
  EXPECT_EQ(m->incoming.button[0], 0);
  EXPECT_EQ(m->incoming.button[3], 0);
  EXPECT_EQ(GetInputDeviceState()->lastDevice, kDeviceKeyboardMouse);

  MouseRawInput(Buttons(hal::kRawMiddleDown | hal::kRawMiddleUp | hal::kRawButton4Down | hal::kRawButton5Down));
  EXPECT_EQ(m->incoming.button[4], 0);  // down and up in one packet: up
  EXPECT_EQ(m->incoming.button[5], 1);
  EXPECT_EQ(m->incoming.button[6], 1);
  MouseRawInput(Buttons(hal::kRawLeftUp | hal::kRawButton4Up | hal::kRawButton5Up));
  EXPECT_EQ(m->incoming.button[1], 0);
  EXPECT_EQ(m->incoming.button[5] + m->incoming.button[6], 0);

  MouseRawInput(Buttons(hal::kRawWheel, 120));
  MouseRawInput(Buttons(hal::kRawWheel, 120));
  EXPECT_EQ(m->incoming.wheel, 120);
  MouseRawInput(Buttons(hal::kRawWheel, -120));
  EXPECT_EQ(m->incoming.wheel, -120);
  MouseInputFrame();
  EXPECT_EQ(m->current.wheel, -120);
  EXPECT_EQ(m->incoming.wheel, 0);
}

TEST_F(InputTest, RelativeMotionIsGatheredAndConsumedEachTick) {
  MouseInput* m = GetMouseInput();
  MouseSetCapture(false);
  hal::RawMouse raw{};
  raw.lastX = 4;
  raw.lastY = -2;
  MouseRawInput(raw);
  MouseRawInput(raw);
  EXPECT_EQ(m->movedRaw, 1);
  MouseInputFrame();
  EXPECT_EQ(m->current.x, 8);
  EXPECT_EQ(m->current.y, -4);
  EXPECT_EQ(m->incoming.x, 0);
  EXPECT_EQ(m->movedRaw, 0);
  // In pointer mode raw motion is not a position.
  MouseSetCapture(true);
  MouseRawInput(raw);
  EXPECT_EQ(m->incoming.x, 0);
}

TEST_F(InputTest, IdleCursorHidesOnThe121stTickAndShowsOnTheNextMove) {
  MouseInput* m = GetMouseInput();
  GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse;
  m->incoming.x = 10;
  MouseInputFrame();  // moved: active
  EXPECT_EQ(m->cursorVisible.load(), 1);
  for (int tick = 1; tick <= 120; ++tick) {
    MouseInputFrame();
    ASSERT_EQ(m->cursorVisible.load(), 1) << tick;
  }
  m->cursorChanged = 1;
  MouseInputFrame();
  EXPECT_EQ(m->cursorVisible.load(), 0);
  EXPECT_EQ(m->cursorChanged, 0);
  m->incoming.x = 11;
  MouseInputFrame();
  EXPECT_EQ(m->cursorVisible.load(), 1);
  EXPECT_EQ(m->idleTicks, 0);
  // After pad use the cursor stays hidden until the mouse itself is used.
  for (int tick = 0; tick < 121; ++tick) MouseInputFrame();
  GetInputDeviceState()->lastDevice = kDevicePad;
  m->incoming.x = 12;
  MouseInputFrame();
  EXPECT_EQ(m->cursorVisible.load(), 0);
}

TEST_F(InputTest, CaptureSwitchesModesAndRemembersThePointer) {
  hal::WindowClass cls{"input-test", hal::DefWindowProc, 0, 0};
  ASSERT_TRUE(hal::RegisterWindowClass(cls));
  hal::WindowHandle w = hal::CreateWindow("input-test", "t", hal::kStylePopup, 0, 0, 1280, 720);
  ASSERT_NE(w, nullptr);
  hal::headless::SetClientOrigin(w, 40, 30);

  MouseInput* m = GetMouseInput();
  RegisterRawMouse(w);
  EXPECT_EQ(m->rawRegistered, 1);
  EXPECT_EQ(m->pointerMode, 0);
  EXPECT_EQ(m->cursorVisible.load(), 0);

  // A remembered position with a zero coordinate restores the game's position only.
  GetPlatformArea().savedX = 0;
  GetPlatformArea().savedY = 250;
  GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse;
  int32_t warps = hal::headless::CursorWarpCount();
  MouseSetCapture(true);
  EXPECT_EQ(m->pointerMode, 1);
  EXPECT_EQ(m->current.y, 250);
  EXPECT_EQ(m->previous.y, 250);
  EXPECT_EQ(m->incoming.y, 250);
  EXPECT_EQ(hal::headless::CursorWarpCount(), warps);
  EXPECT_EQ(m->cursorVisible.load(), 1);

  m->current.x = 100;
  m->current.y = 200;
  MouseSetCapture(false);
  EXPECT_EQ(GetPlatformArea().savedX, 100);
  EXPECT_EQ(GetPlatformArea().savedY, 200);
  EXPECT_EQ(m->cursorVisible.load(), 0);
  GetInputDeviceState()->lastDevice = kDevicePad;
  MouseSetCapture(true);
  hal::Point p;
  hal::GetCursorPos(&p);
  EXPECT_EQ(p.x, 140);
  EXPECT_EQ(p.y, 230);
  EXPECT_EQ(m->cursorVisible.load(), 0);  // the pad was used last

  warps = hal::headless::CursorWarpCount();
  MouseSetCapture(true);  // already free: nothing happens
  EXPECT_EQ(hal::headless::CursorWarpCount(), warps);
  hal::DestroyWindow(w);
}

}  // namespace
