// Raw state of the input devices: mouse, keyboard, pad and the device used last. The window
// procedure fills the mouse and keyboard from raw input, the pad is polled once per tick, and
// the per-tick input update shifts "incoming" to "current" to "previous".
#pragma once
#include <atomic>
#include <cstdint>

#include "hal/window.h"

namespace hal {
struct RawMouse;
struct PadGamepad;
}  // namespace hal

// 20 bytes: position (or motion in relative mode), wheel delta, buttons by virtual-key code
// (1 left, 2 right, 4 middle, 5 and 6 the extra buttons).
struct MouseBlock {
  int32_t x;
  int32_t y;
  int32_t wheel;
  uint8_t button[8];
};

struct MouseInput {
  MouseBlock current;
  MouseBlock previous;
  MouseBlock incoming;
  uint8_t pointerMode;                 // 1: free system cursor; 0: relative, held at the centre
  uint8_t movedRaw;
  std::atomic<uint8_t> cursorVisible;  // read by the draw thread
  uint8_t cursorChanged;
  uint8_t rawRegistered;
  hal::WindowHandle hwnd;
  int32_t idleTicks;
  uint8_t clicked[8];  // pressed since the last frame step: a click inside one frame still counts
};

struct KeyboardInput {
  int32_t held[256];      // consecutive ticks down, per virtual-key code
  int32_t heldPrev[256];
  uint8_t down[256];      // 1 while down; Shift, Control, Alt only under 0xA0..0xA5
  uint8_t tapped[256];    // pressed since the last tick: a tap inside one frame still counts
  float tickSeconds;
};

struct PadBlock {
  int32_t buttons;  // the pad's button word
  int32_t lx, ly;   // -127..127
  int32_t rx, ry;
  int32_t lt, rt;   // 0..255
};

struct PadInput {
  PadBlock current;
  PadBlock previous;
  PadBlock incoming;
};

constexpr int32_t kDevicePad = 0;
constexpr int32_t kDeviceKeyboardMouse = 4;

struct InputDeviceState {
  int32_t lastDevice;
  int32_t repeatInterval;
  int32_t repeatDelay;
};

// Start values: pointer mode, cursor shown; a 16 ms tick.
void InitMouseInput(MouseInput* mouse);
void InitKeyboardInput(KeyboardInput* keyboard);

// The platform area's records.
MouseInput* GetMouseInput();
KeyboardInput* GetKeyboardInput();
PadInput* GetPadInput();
InputDeviceState* GetInputDeviceState();

void RegisterRawMouse(hal::WindowHandle hwnd);
void RegisterRawKeyboard(KeyboardInput* keyboard, hal::WindowHandle hwnd);
void MouseRawInput(const hal::RawMouse& rawMouse);
void MouseSetCapture(bool free);
void MouseInputFrame();

void PollXInputPad();
void PadInputUpdate(const hal::PadGamepad& gamepad);
// 0: game button bits; 1..4: sticks (y up negative); 5, 6: triggers; other: 0.
int32_t GetPadValue(int32_t kind);

// Puts the four records, the remembered position (the area's savedX, savedY) and the pad poll
// back to their start values.
void ResetInputDevices();
