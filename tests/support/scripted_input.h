// Scripted controls for the player's input steps, set tick by tick: the key actions pressed on
// this tick (newly down), the pad buttons with their pressed code (1 a new press, 3 the long
// hold) and the left stick, all bound into a game context as the running game reads them.
// Plain C++, no test framework.
#pragma once
#include <cstdint>
#include <map>
#include <set>

#include "game/game_context.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/pad_state.h"
#include "support/pressed_actions.h"

class ScriptedInput {
 public:
  struct Tick {
    std::set<int32_t> actions;             // key actions newly pressed
    std::map<int32_t, uint8_t> buttons;    // kBtn* -> pressed code; the button is held
    int32_t stickX = 0, stickY = 0;        // -127..127, y grows downwards
    int32_t wheel = 0;                     // the mouse wheel (the keyboard's lock-on switch)
  };

  explicit ScriptedInput(GameContext* context) : context_(context) {
    // The default bindings (every pad action on its own button) over this pad.
    PadBindings& b = *context->padBindings;
    saved_ = b;
    ResetPadBindings(b, &pad_);
    context->padState = &pad_;
    savedGame_ = GetGamePadBindings();
    SetGamePadBindings(&b);
  }
  ~ScriptedInput() {
    *context_->padBindings = saved_;
    context_->padState = nullptr;
    SetGamePadBindings(savedGame_);
    GetMouseInput()->current.wheel = 0;
    GetInputDeviceState()->lastDevice = kDevicePad;
  }
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;

  // This tick's controls; everything not named is up.
  void Set(const Tick& t) {
    keys_.Press(t.actions);
    pad_ = PadState{};
    for (const auto& [button, code] : t.buttons) {
      pad_.held[button] = 1;
      pad_.pressed[button] = code;
    }
    pad_.leftX = t.stickX;
    pad_.leftY = t.stickY;
    GetMouseInput()->current.wheel = t.wheel;
    GetInputDeviceState()->lastDevice = t.wheel ? kDeviceKeyboardMouse : kDevicePad;
  }
  void Idle() { Set(Tick{}); }

 private:
  GameContext* context_;
  PadState pad_{};
  PadBindings saved_{};
  PadBindings* savedGame_ = nullptr;
  PressedActions keys_;
};
