// Pads 0..3 shaped as the game reads them: a button word, two sticks (y up) and two triggers,
// with a packet number that changes whenever the state does; and the two rumble motors.
// SDL2 game controllers in the SDL backend; scripted states in the headless one.
#pragma once
#include <cstdint>

namespace hal {

constexpr int32_t kPadCount = 4;

// Button bits.
constexpr uint16_t kPadUp = 0x0001, kPadDown = 0x0002, kPadLeft = 0x0004, kPadRight = 0x0008;
constexpr uint16_t kPadStart = 0x0010, kPadBack = 0x0020;
constexpr uint16_t kPadLeftThumb = 0x0040, kPadRightThumb = 0x0080;
constexpr uint16_t kPadLeftShoulder = 0x0100, kPadRightShoulder = 0x0200;
constexpr uint16_t kPadA = 0x1000, kPadB = 0x2000, kPadX = 0x4000, kPadY = 0x8000;

struct PadGamepad {
  uint16_t buttons;
  uint8_t leftTrigger;   // 0..255
  uint8_t rightTrigger;
  int16_t thumbLX;       // -32768..32767, y positive up
  int16_t thumbLY;
  int16_t thumbRX;
  int16_t thumbRY;
};

struct PadReading {
  uint32_t packetNumber;
  PadGamepad gamepad;
};

// False when no pad answers at that index (out holds zeros then).
bool PadGetState(int32_t index, PadReading* out);
// Motor speeds 0..65535; they hold until changed. False when no pad answers.
bool PadSetVibration(int32_t index, uint16_t left, uint16_t right);

namespace headless {
// Plugs a pad in (or changes its state): the packet number moves on when the state changed.
void ScriptPad(int32_t index, const PadGamepad& state);
void UnplugPad(int32_t index);
void ResetPads();
// Calls of PadGetState since the last reset.
int32_t PadQueryCount();
// The motor speeds last set on a pad.
void PadVibration(int32_t index, uint16_t* left, uint16_t* right);
}  // namespace headless

}  // namespace hal
