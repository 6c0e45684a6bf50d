#include "platform/input.h"

#include <cmath>
#include <cstring>

#include "hal/input.h"
#include "hal/pad.h"
#include "platform/platform_area.h"

namespace {

constexpr int32_t kIdleTicksBeforeHide = 120;
constexpr float kLeftDeadZone = 7849.0f;
constexpr float kRightDeadZone = 8689.0f;
constexpr int32_t kTriggerThreshold = 30;

struct PadMapEntry {
  int32_t padBit;
  int32_t gameBit;
};

// Pad button bits to the game's pad button bits, in the pad bits' ascending order.
constexpr PadMapEntry kPadButtonMap[] = {
    {0x0001, 0x1000}, {0x0002, 0x0800}, {0x0004, 0x0400}, {0x0008, 0x2000}, {0x0010, 0x0200},
    {0x0020, 0x0100}, {0x0040, 0x4000}, {0x0080, 0x8000}, {0x0100, 0x0010}, {0x0200, 0x0020},
    {0x1000, 0x0002}, {0x2000, 0x0008}, {0x4000, 0x0001}, {0x8000, 0x0004},
};

// Leaves pointer mode, remembering where the pointer was.
void EnterRelativeMode(MouseInput* m) {
  PlatformArea& area = GetPlatformArea();
  area.savedX = m->current.x;
  area.savedY = m->current.y;
  m->incoming.x = 0;
  m->incoming.y = 0;
  m->pointerMode = 0;
}

int32_t InputStickAxis(int16_t value, float magnitude, float deadZone) {
  if (magnitude <= deadZone) return 0;
  const float k = (std::fmin(magnitude, 32767.0f) - deadZone) / (32767.0f - deadZone);
  const int32_t scaled = static_cast<int32_t>(static_cast<float>(value) * k);
  return scaled * 127 / 32767;
}

void NormaliseStick(int16_t x, int16_t y, float deadZone, int32_t* outX, int32_t* outY) {
  const float fx = x, fy = y;
  const float m = std::sqrt(fx * fx + fy * fy);
  *outX = InputStickAxis(x, m, deadZone);
  *outY = InputStickAxis(y, m, deadZone);
}

int32_t Trigger(uint8_t value) {
  if (value < kTriggerThreshold) return 0;
  return (value - kTriggerThreshold) * 255 / (255 - kTriggerThreshold);
}

}  // namespace

void InitMouseInput(MouseInput* m) {
  m->current = {};
  m->previous = {};
  m->incoming = {};
  m->pointerMode = 1;
  m->movedRaw = 0;
  m->cursorVisible.store(1, std::memory_order_relaxed);
  m->cursorChanged = 0;
  m->rawRegistered = 0;
  m->hwnd = nullptr;
  m->idleTicks = 0;
  std::memset(m->clicked, 0, sizeof m->clicked);
}

void InitKeyboardInput(KeyboardInput* k) {
  std::memset(k->held, 0, sizeof k->held);
  std::memset(k->heldPrev, 0, sizeof k->heldPrev);
  std::memset(k->down, 0, sizeof k->down);
  std::memset(k->tapped, 0, sizeof k->tapped);
  k->tickSeconds = 0.016f;
}

MouseInput* GetMouseInput() { return &GetPlatformArea().mouse; }
KeyboardInput* GetKeyboardInput() { return &GetPlatformArea().keyboard; }
PadInput* GetPadInput() { return &GetPlatformArea().pad; }
InputDeviceState* GetInputDeviceState() { return &GetPlatformArea().inputDevice; }

void ResetInputDevices() {
  PlatformArea& area = GetPlatformArea();
  InitMouseInput(&area.mouse);
  InitKeyboardInput(&area.keyboard);
  area.pad = {};
  area.inputDevice = {};
  area.savedX = 0;
  area.savedY = 0;
  area.mouseFrame = {};
  area.padPoll = {};
}

void RegisterRawMouse(hal::WindowHandle hwnd) {
  MouseInput* m = GetMouseInput();
  if (!m->rawRegistered &&
      hal::RegisterRawInputDevice(hal::kUsagePageGeneric, hal::kUsageMouse, hal::kRawInputSink, hwnd))
    m->rawRegistered = 1;
  m->hwnd = hwnd;
  if (m->pointerMode) EnterRelativeMode(m);
  m->cursorChanged = 0;
  m->cursorVisible.store(0, std::memory_order_relaxed);
}

void RegisterRawKeyboard(KeyboardInput* keyboard, hal::WindowHandle hwnd) {
  hal::RegisterRawInputDevice(hal::kUsagePageGeneric, hal::kUsageKeyboard, hal::kRawInputSink, hwnd);
  std::memset(keyboard->held, 0, sizeof keyboard->held);
  std::memset(keyboard->heldPrev, 0, sizeof keyboard->heldPrev);
  std::memset(keyboard->down, 0, sizeof keyboard->down);
}

void MouseRawInput(const hal::RawMouse& raw) {
  MouseInput* m = GetMouseInput();
  if (!m->pointerMode) {
    m->incoming.x += raw.lastX;
    m->incoming.y += raw.lastY;
    m->movedRaw = 1;
  }
  static const struct {
    uint16_t flag;
    int button;
    uint8_t value;
  } kTransitions[] = {
      {hal::kRawLeftDown, 1, 1},    {hal::kRawLeftUp, 1, 0},      {hal::kRawRightDown, 2, 1},
      {hal::kRawRightUp, 2, 0},     {hal::kRawMiddleDown, 4, 1},  {hal::kRawMiddleUp, 4, 0},
      {hal::kRawButton4Down, 5, 1}, {hal::kRawButton4Up, 5, 0},   {hal::kRawButton5Down, 6, 1},
      {hal::kRawButton5Up, 6, 0},
  };
  for (const auto& t : kTransitions)
    if (raw.buttonFlags & t.flag) {
      m->incoming.button[t.button] = t.value;
      if (t.value) m->clicked[t.button] = 1;
    }
  if (raw.buttonFlags & hal::kRawWheel) m->incoming.wheel = static_cast<int16_t>(raw.buttonData);
  GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse;
}

void MouseSetCapture(bool free) {
  MouseInput* m = GetMouseInput();
  const uint8_t wanted = free ? 1 : 0;
  if (m->pointerMode == wanted) return;
  if (!free) {
    EnterRelativeMode(m);
    m->cursorChanged = 0;
    m->cursorVisible.store(0, std::memory_order_relaxed);
    return;
  }
  const PlatformArea& area = GetPlatformArea();
  m->incoming.x = m->current.x = m->previous.x = area.savedX;
  m->incoming.y = m->current.y = m->previous.y = area.savedY;
  // A position with a zero coordinate was never a real one: leave the cursor where it is.
  if (area.savedX != 0 && area.savedY != 0) {
    hal::Point origin{0, 0};
    hal::ClientToScreen(m->hwnd, &origin, 1);
    hal::SetCursorPos(origin.x + area.savedX, origin.y + area.savedY);
  }
  m->pointerMode = 1;
  if (GetInputDeviceState()->lastDevice == kDeviceKeyboardMouse) m->cursorVisible.store(1, std::memory_order_relaxed);
}

void MouseInputFrame() {
  MouseInput* m = GetMouseInput();
  m->previous = m->current;
  m->current = m->incoming;
  // A button pressed and let go again since the last frame reads as down for this one.
  for (int i = 0; i < 8; ++i) m->current.button[i] |= m->clicked[i];
  std::memset(m->clicked, 0, sizeof m->clicked);
  if (!m->pointerMode) {
    m->incoming.x = 0;
    m->incoming.y = 0;
  }
  m->movedRaw = 0;
  m->incoming.wheel = 0;
  if (!m->pointerMode) return;

  MouseFrameMemory& memory = GetPlatformArea().mouseFrame;
  if (!memory.known) {
    memory.known = true;
    memory.lastActiveMode = m->pointerMode;
  }
  const bool keyboardMouse = GetInputDeviceState()->lastDevice == kDeviceKeyboardMouse;
  bool active = m->current.x != m->previous.x || m->current.y != m->previous.y ||
                (memory.lastActiveMode != m->pointerMode && keyboardMouse);
  for (int i = 0; i <= 6; ++i)
    if (m->current.button[i]) active = true;
  if (active) {
    m->idleTicks = 0;
    if (!m->cursorVisible.load(std::memory_order_relaxed) && keyboardMouse)
      m->cursorVisible.store(1, std::memory_order_relaxed);
    memory.lastActiveMode = m->pointerMode;
    return;
  }
  m->idleTicks += 1;
  if (m->idleTicks > kIdleTicksBeforeHide) {
    m->cursorChanged = 0;
    m->cursorVisible.store(0, std::memory_order_relaxed);
  }
}

void PadInputUpdate(const hal::PadGamepad& g) {
  PadBlock next{};
  next.buttons = g.buttons;
  NormaliseStick(g.thumbLX, g.thumbLY, kLeftDeadZone, &next.lx, &next.ly);
  NormaliseStick(g.thumbRX, g.thumbRY, kRightDeadZone, &next.rx, &next.ry);
  next.lt = Trigger(g.leftTrigger);
  next.rt = Trigger(g.rightTrigger);
  PadBlock& incoming = GetPadInput()->incoming;
  if (std::memcmp(&next, &incoming, sizeof next) != 0) GetInputDeviceState()->lastDevice = kDevicePad;
  incoming = next;
}

void PollXInputPad() {
  PadPoll& poll = GetPlatformArea().padPoll;
  hal::PadReading state{};
  bool answered = hal::PadGetState(poll.index, &state);
  if (!answered) {
    for (int32_t i = 0; i < hal::kPadCount; ++i) {
      state = {};
      if (hal::PadGetState(i, &state)) {
        poll.index = i;
        answered = true;
        break;
      }
    }
  }
  if (state.packetNumber != poll.last.packetNumber && answered) PadInputUpdate(state.gamepad);
  poll.last = state;
}

int32_t GetPadValue(int32_t kind) {
  const PadBlock& c = GetPadInput()->current;
  switch (kind) {
    case 0: {
      int32_t bits = 0;
      for (const PadMapEntry& e : kPadButtonMap)
        if (c.buttons & e.padBit) bits |= e.gameBit;
      if (c.lt) bits |= 0x40;
      if (c.rt) bits |= 0x80;
      return bits;
    }
    case 1: return c.lx;
    case 2: return -c.ly;
    case 3: return c.rx;
    case 4: return -c.ry;
    case 5: return c.lt;
    case 6: return c.rt;
    default: return 0;
  }
}
