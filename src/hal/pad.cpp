#include "hal/pad.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "hal/window.h"
#include "hal/window_internal.h"

namespace hal {
namespace {

struct Slot {
  bool plugged = false;
  PadGamepad gamepad{};
  uint32_t packet = 0;
  uint16_t left = 0, right = 0;
  SDL_GameController* controller = nullptr;
};

struct PadState {
  std::mutex mutex;
  Slot slots[kPadCount];
  int32_t queries = 0;
  // One counter for all pads: two pads never show the same packet number by chance.
  uint32_t packets = 0;
};

PadState& PadS() {
  static PadState state;
  return state;
}

bool SameGamepad(const PadGamepad& a, const PadGamepad& b) {
  return a.buttons == b.buttons && a.leftTrigger == b.leftTrigger && a.rightTrigger == b.rightTrigger &&
         a.thumbLX == b.thumbLX && a.thumbLY == b.thumbLY && a.thumbRX == b.thumbRX && a.thumbRY == b.thumbRY;
}

void Store(PadState& s, Slot& slot, const PadGamepad& state) {
  if (!slot.plugged || !SameGamepad(slot.gamepad, state)) slot.packet = ++s.packets;
  slot.plugged = true;
  slot.gamepad = state;
}

void CloseSdl(Slot& slot) {
  if (slot.controller) SDL_GameControllerClose(slot.controller);
  slot.controller = nullptr;
  slot.plugged = false;
}

// Gives each newly attached game controller the lowest free pad number, as the pads' own
// numbering does; a detached controller frees its number.
void RefreshSdlSlots(PadState& s) {
  SDL_GameControllerUpdate();
  for (Slot& slot : s.slots)
    if (slot.controller && !SDL_GameControllerGetAttached(slot.controller)) CloseSdl(slot);
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    bool open = false;
    for (Slot& slot : s.slots)
      if (slot.controller && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot.controller)) == id) open = true;
    if (open) continue;
    for (Slot& slot : s.slots) {
      if (slot.controller) continue;
      slot.controller = SDL_GameControllerOpen(i);
      slot.packet = ++s.packets;
      break;
    }
  }
}

int16_t Stick(SDL_GameController* c, SDL_GameControllerAxis axis, bool flip) {
  int32_t v = SDL_GameControllerGetAxis(c, axis);
  if (flip) v = -v;  // SDL's y grows downwards, the pad's upwards
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

uint8_t Trigger(SDL_GameController* c, SDL_GameControllerAxis axis) {
  const int32_t v = std::clamp<int32_t>(SDL_GameControllerGetAxis(c, axis), 0, 32767);
  return static_cast<uint8_t>(v * 255 / 32767);
}

PadGamepad ReadSdl(SDL_GameController* c) {
  static const struct {
    SDL_GameControllerButton button;
    uint16_t bit;
  } kButtons[] = {
      {SDL_CONTROLLER_BUTTON_A, kPadA},
      {SDL_CONTROLLER_BUTTON_B, kPadB},
      {SDL_CONTROLLER_BUTTON_X, kPadX},
      {SDL_CONTROLLER_BUTTON_Y, kPadY},
      {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
      {SDL_CONTROLLER_BUTTON_START, kPadStart},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
  };
  PadGamepad g{};
  for (const auto& b : kButtons)
    if (SDL_GameControllerGetButton(c, b.button)) g.buttons |= b.bit;
  g.leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  g.rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  g.thumbLX = Stick(c, SDL_CONTROLLER_AXIS_LEFTX, false);
  g.thumbLY = Stick(c, SDL_CONTROLLER_AXIS_LEFTY, true);
  g.thumbRX = Stick(c, SDL_CONTROLLER_AXIS_RIGHTX, false);
  g.thumbRY = Stick(c, SDL_CONTROLLER_AXIS_RIGHTY, true);
  return g;
}

}  // namespace

bool PadGetState(int32_t index, PadReading* out) {
  PadState& s = PadS();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.queries++;
  *out = {};
  if (index < 0 || index >= kPadCount) return false;
  Slot& slot = s.slots[index];
  if (CurrentBackend() == Backend::kSdl) {
    RefreshSdlSlots(s);
    if (!slot.controller) return false;
    const PadGamepad g = ReadSdl(slot.controller);
    if (!SameGamepad(g, slot.gamepad)) slot.packet = ++s.packets;
    slot.gamepad = g;
    slot.plugged = true;
  }
  if (!slot.plugged) return false;
  out->packetNumber = slot.packet;
  out->gamepad = slot.gamepad;
  return true;
}

bool PadSetVibration(int32_t index, uint16_t left, uint16_t right) {
  PadState& s = PadS();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (index < 0 || index >= kPadCount) return false;
  Slot& slot = s.slots[index];
  if (!slot.plugged) return false;
  slot.left = left;
  slot.right = right;
  // SDL's rumble runs out after a while; the game sets the motors every frame.
  if (slot.controller) return SDL_GameControllerRumble(slot.controller, left, right, 0xFFFF) == 0;
  return true;
}

namespace headless {

void ScriptPad(int32_t index, const PadGamepad& state) {
  PadState& s = PadS();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (index < 0 || index >= kPadCount) return;
  Store(s, s.slots[index], state);
}

void UnplugPad(int32_t index) {
  PadState& s = PadS();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (index < 0 || index >= kPadCount) return;
  s.slots[index].plugged = false;
}

void ResetPads() {
  PadState& s = PadS();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (Slot& slot : s.slots) {
    CloseSdl(slot);
    slot = Slot{};
  }
  s.queries = 0;
}

int32_t PadQueryCount() {
  PadState& s = PadS();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.queries;
}

void PadVibration(int32_t index, uint16_t* left, uint16_t* right) {
  PadState& s = PadS();
  std::lock_guard<std::mutex> lock(s.mutex);
  *left = *right = 0;
  if (index < 0 || index >= kPadCount) return;
  *left = s.slots[index].left;
  *right = s.slots[index].right;
}

}  // namespace headless

namespace internal {

void PadBackendChanged(Backend) {
  PadState& s = PadS();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (Slot& slot : s.slots) {
    CloseSdl(slot);
    slot = Slot{};
  }
}

}  // namespace internal
}  // namespace hal
