// Actions pressed through the keyboard for a test: each action's first key goes down, so
// CheckAction sees it newly pressed this tick. A pad-only action borrows a spare key until the
// presser is destroyed, which gives every borrowed binding back and releases the keys.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "platform/action_bindings.h"
#include "platform/input.h"

class PressedActions {
 public:
  PressedActions() = default;
  PressedActions(const PressedActions&) = delete;
  PressedActions& operator=(const PressedActions&) = delete;
  ~PressedActions() {
    ResetInputDevices();
    for (const auto& [action, was] : borrowed_) {
      if (was) GetActionBindings().current[action] = *was;
      else GetActionBindings().current.erase(action);
    }
  }

  // Releases every key, then presses these actions' keys.
  void Press(const std::set<int32_t>& actions) {
    ResetInputDevices();
    for (int32_t a : actions) {
      auto& bound = GetActionBindings().current;
      if (ActionBindingsKey1(a) <= 0 || ActionBindingsKey1(a) > 255) {
        if (!borrowed_.count(a)) borrowed_[a] = bound.count(a) ? std::optional(bound[a]) : std::nullopt;
        bound[a].key1 = 0xE0 + static_cast<int32_t>(borrowed_.size());
      }
      GetKeyboardInput()->held[ActionBindingsKey1(a)] = 1;
    }
  }

 private:
  std::map<int32_t, std::optional<ActionBinding>> borrowed_;
};
