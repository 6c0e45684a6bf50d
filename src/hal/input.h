// Raw keyboard and mouse input: devices are registered for a window, and each packet then
// arrives as a kMsgInput message whose second parameter is the packet's handle.
#pragma once
#include <cstdint>

#include "hal/window.h"

namespace hal {

constexpr uint32_t kRawTypeMouse = 0;
constexpr uint32_t kRawTypeKeyboard = 1;
constexpr uint32_t kRawTypeHid = 2;

// Mouse button flags of a packet.
constexpr uint16_t kRawLeftDown = 0x0001, kRawLeftUp = 0x0002;
constexpr uint16_t kRawRightDown = 0x0004, kRawRightUp = 0x0008;
constexpr uint16_t kRawMiddleDown = 0x0010, kRawMiddleUp = 0x0020;
constexpr uint16_t kRawButton4Down = 0x0040, kRawButton4Up = 0x0080;
constexpr uint16_t kRawButton5Down = 0x0100, kRawButton5Up = 0x0200;
constexpr uint16_t kRawWheel = 0x0400;

// Keyboard flags of a packet.
constexpr uint16_t kRawKeyBreak = 0x0001;  // key released
constexpr uint16_t kRawKeyE0 = 0x0002;     // extended key (right Ctrl, right Alt, ...)

struct RawMouse {
  uint16_t buttonFlags;
  uint16_t buttonData;  // wheel delta (signed, 120 a notch) when kRawWheel is set
  int32_t lastX;        // relative motion
  int32_t lastY;
};

struct RawKeyboard {
  uint16_t makeCode;  // scan code
  uint16_t flags;
  uint16_t vkey;      // virtual-key code
};

struct RawInput {
  uint32_t type;
  RawMouse mouse;
  RawKeyboard keyboard;
};

constexpr uint16_t kUsagePageGeneric = 1;
constexpr uint16_t kUsageMouse = 2;
constexpr uint16_t kUsageKeyboard = 6;
constexpr uint32_t kRawRemove = 0x00000001u;
constexpr uint32_t kRawInputSink = 0x00000100u;

// Registers (or with kRawRemove removes) a device for a window. Only the generic mouse and
// keyboard usages are known; false for others and for a null target without kRawRemove.
bool RegisterRawInputDevice(uint16_t usagePage, uint16_t usage, uint32_t flags, WindowHandle target);
// The packet of a kMsgInput; false when the handle is unknown or too old.
bool GetRawInputData(int64_t handle, RawInput* out);
// Window that a device is registered for; null when none.
WindowHandle RawInputTarget(uint16_t usage);

// Queues a packet for the window registered for its device (what SDL events and tests feed).
// A packet of an unregistered device is dropped: false.
bool QueueRawInput(const RawInput& packet);

// Windows virtual-key codes the SDL backend produces for keys.
constexpr uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;

namespace headless {
// Helpers for tests: one packet each, queued like QueueRawInput.
bool PushKey(uint16_t vkey, bool down, uint16_t makeCode = 0, uint16_t flags = 0);
bool PushMouse(int32_t dx, int32_t dy, uint16_t buttonFlags = 0, int16_t wheel = 0);
}  // namespace headless

}  // namespace hal
