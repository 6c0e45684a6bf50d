#include "hal/input.h"

#include <mutex>

#include "hal/window_internal.h"

namespace hal {
namespace {

// Packets stay readable for this many later packets: far more than one frame brings.
constexpr int64_t kRingSize = 1024;

struct InputState {
  std::mutex mutex;
  WindowHandle mouseTarget = nullptr;
  WindowHandle keyboardTarget = nullptr;
  RawInput ring[kRingSize] = {};
  int64_t lastHandle = 0;  // handles count from 1
};

InputState& Inputs() {
  static InputState state;
  return state;
}

WindowHandle* Target(InputState& s, uint16_t usage) {
  if (usage == kUsageMouse) return &s.mouseTarget;
  if (usage == kUsageKeyboard) return &s.keyboardTarget;
  return nullptr;
}

}  // namespace

bool RegisterRawInputDevice(uint16_t usagePage, uint16_t usage, uint32_t flags, WindowHandle target) {
  InputState& s = Inputs();
  if (usagePage != kUsagePageGeneric) return false;
  std::lock_guard<std::mutex> lock(s.mutex);
  WindowHandle* slot = Target(s, usage);
  if (!slot) return false;
  if (flags & kRawRemove) {
    *slot = nullptr;
    return true;
  }
  if (!IsWindow(target)) return false;
  *slot = target;
  return true;
}

WindowHandle RawInputTarget(uint16_t usage) {
  InputState& s = Inputs();
  std::lock_guard<std::mutex> lock(s.mutex);
  WindowHandle* slot = Target(s, usage);
  return slot ? *slot : nullptr;
}

bool GetRawInputData(int64_t handle, RawInput* out) {
  InputState& s = Inputs();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (handle <= 0 || handle > s.lastHandle || handle <= s.lastHandle - kRingSize) return false;
  *out = s.ring[handle % kRingSize];
  return true;
}

bool QueueRawInput(const RawInput& packet) {
  InputState& s = Inputs();
  WindowHandle target = nullptr;
  int64_t handle = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (packet.type == kRawTypeMouse) target = s.mouseTarget;
    else if (packet.type == kRawTypeKeyboard) target = s.keyboardTarget;
    if (!target) return false;
    handle = ++s.lastHandle;
    s.ring[handle % kRingSize] = packet;
  }
  return PostMessage(target, kMsgInput, 0, handle);
}

namespace headless {

bool PushKey(uint16_t vkey, bool down, uint16_t makeCode, uint16_t flags) {
  RawInput packet{};
  packet.type = kRawTypeKeyboard;
  packet.keyboard.vkey = vkey;
  packet.keyboard.makeCode = makeCode;
  packet.keyboard.flags = static_cast<uint16_t>(flags | (down ? 0 : kRawKeyBreak));
  return QueueRawInput(packet);
}

bool PushMouse(int32_t dx, int32_t dy, uint16_t buttonFlags, int16_t wheel) {
  RawInput packet{};
  packet.type = kRawTypeMouse;
  packet.mouse.lastX = dx;
  packet.mouse.lastY = dy;
  packet.mouse.buttonFlags = buttonFlags;
  if (wheel != 0) {
    packet.mouse.buttonFlags |= kRawWheel;
    packet.mouse.buttonData = static_cast<uint16_t>(wheel);
  }
  return QueueRawInput(packet);
}

}  // namespace headless

namespace internal {

void RawInputReset() {
  InputState& s = Inputs();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.mouseTarget = nullptr;
  s.keyboardTarget = nullptr;
  s.lastHandle = 0;
}

}  // namespace internal
}  // namespace hal
