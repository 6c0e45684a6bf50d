// A pad driven frame by frame: on a pressed frame every button is newly pressed, on the others
// every button is held without a new press (so the keyboard fallback is never consulted).
#pragma once
#include <cstring>

#include "platform/action_bindings.h"
#include "platform/pad_state.h"

class ScriptedPad {
 public:
  ScriptedPad() { ResetPadBindings(bindings_, &state_); }
  ScriptedPad(const ScriptedPad&) = delete;
  ScriptedPad& operator=(const ScriptedPad&) = delete;

  void Frame(bool pressed) {
    std::memset(state_.pressed, pressed ? kPressNew : 0, sizeof state_.pressed);
    std::memset(state_.held, 1, sizeof state_.held);
  }
  const PadBindings& bindings() const { return bindings_; }

 private:
  PadState state_{};
  PadBindings bindings_{};
};
