#include "chara/action_input.h"

#include "chara/scene_access.h"
#include "game/game_context.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/pad_state.h"

namespace {

// False when pad action 5 is held on another button than padAction (no bindings: no rule).
bool PassesGuardRule(const PadBindings* pad, int32_t padAction) {
  if (!pad || !IsPadHeld(*pad, kPadActionGuard, 1)) return true;
  return GetPadButtonBit(*pad, padAction, 1) == GetPadButtonBit(*pad, kPadActionGuard, 1);
}

const PadBindings* PadOf(GameScene* scene) {
  GameContext* context = SceneContext(scene);
  return context ? context->padBindings.get() : nullptr;
}

enum class Way { kNone, kFirst, kSecond };

// What one switch assignment (0 direction timers, 1 pad actions 9/8, 2 pad actions 32/31) finds.
Way SwitchWay(const GameContext* context, uint8_t assignment) {
  const PadBindings& pad = *context->padBindings;
  switch (assignment) {
    case 0: {
      const PadState* state = context->padState;
      if (!state) return Way::kNone;
      const float first = state->rstickHoldTimer[kDirRight], second = state->rstickHoldTimer[kDirLeft];
      if (first > 0.0f && first < 6.0f) return Way::kFirst;
      if (second > 0.0f && second < 6.0f) return Way::kSecond;
      return Way::kNone;
    }
    case 1:
      if (IsPadTriggered(pad, 9, 1)) return Way::kFirst;
      if (IsPadTriggered(pad, 8, 1)) return Way::kSecond;
      return Way::kNone;
    case 2:
      if (IsPadTriggered(pad, 32, 1)) return Way::kFirst;
      if (IsPadTriggered(pad, 31, 1)) return Way::kSecond;
      return Way::kNone;
    default:
      return Way::kNone;
  }
}

}  // namespace

int32_t IsActionInput(GameScene* scene, int32_t action, int32_t mode) {
  const ActionBindings& bindings = GetActionBindings();
  if (!PassesGuardRule(PadOf(scene), ActionBindingsAt(bindings, action).padSlot)) return 0;
  return CheckAction(bindings, action, mode) != 0 ? 1 : 0;
}

int32_t IsActionTriggered(GameScene* scene, int32_t action) { return IsActionInput(scene, action, kCheckPressed); }

bool IsPadActionInput(GameScene* scene, int32_t padAction) {
  const PadBindings* pad = PadOf(scene);
  if (!pad || !PassesGuardRule(pad, padAction)) return false;
  return IsPadTriggered(*pad, padAction, 1) != 0;
}

bool IsPadActionHeld(GameScene* scene, int32_t padAction) {
  const PadBindings* pad = PadOf(scene);
  if (!pad || !PassesGuardRule(pad, padAction)) return false;
  return IsPadHeld(*pad, padAction, 1) != 0;
}

bool IsTargetSwitchInput(uint8_t direction) {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (!context) return false;
  Way way = Way::kNone;
  for (int32_t option : {61, 86}) {
    way = SwitchWay(context, ContextOption(context, option));
    if (way != Way::kNone) break;
  }
  // The pad switches only while something is locked on; the keyboard answers either way.
  if (SceneLockOnTarget(scene) && ((direction == 0 && way == Way::kFirst) || (direction != 0 && way == Way::kSecond)))
    return true;
  if (GetInputDeviceState()->lastDevice != kDeviceKeyboardMouse) return false;
  const ActionBindings& bindings = GetActionBindings();
  if (ActionBindingsAt(bindings, kActionTargetSwitch).key1 == kKeyWheel) {
    const int32_t wheel = GetMouseInput()->current.wheel;
    return direction == 0 ? wheel < 0 : wheel > 0;
  }
  return CheckAction(bindings, kActionTargetSwitch, kCheckPressed) != 0;
}
