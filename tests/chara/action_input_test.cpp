#include "chara/action_input.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/pad_state.h"
#include "platform/settings.h"

namespace {

constexpr int32_t kSouth = 3;      // pad action on the south button
constexpr int32_t kShoulder = 23;  // a second pad action on R1, the button of action 5
constexpr int32_t kSouthAction = 104;  // an action bound to pad action 3 and the space key
constexpr int32_t kSpace = 32;

// A context and scene bound as current, with bindings that map every pad action to itself.
struct InputWorld {
  std::unique_ptr<GameContext> context{new GameContext()};
  std::unique_ptr<GameScene> scene{new GameScene()};
  PadState pad{};
  GameContext* saved = GetCharaArea().game;

  InputWorld() {
    context->scene = scene.get();
    scene->context = context.get();
    context->padState = &pad;
    PadBindings& b = *context->padBindings;
    b = PadBindings{};
    for (int32_t row = 0; row < 3; ++row)
      for (int32_t i = 0; i < kPadSlotCount; ++i) b.rows[row][i] = i;
    b.padState = &pad;
    GetCharaArea().game = context.get();
  }
  ~InputWorld() {
    GetCharaArea().game = saved;
    *GetKeyboardInput() = KeyboardInput{};
    GetMouseInput()->current.wheel = 0;
    GetInputDeviceState()->lastDevice = kDevicePad;
    RebuildActionBindings({});
  }
  void Press(int32_t button) {
    pad.held[button] = 1;
    pad.pressed[button] = kPressNew;
  }
  // Puts pad action slot on the button of pad action target.
  void Remap(int32_t slot, int32_t target) {
    context->padBindings->rows[0][slot] = target;
    context->padBindings->rows[1][slot] = target;
  }
};

TEST(ActionInput, HeldGuardActionLetsOnlyItsOwnButtonThrough) {
  struct Case {
    const char* what;
    bool guardHeld;
    bool sameButton;
    bool expected;
  };
  const Case cases[] = {
      {"no guard", false, false, true},
      {"guard held, another button", true, false, false},
      {"guard held, the same button", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputWorld w;
    if (c.guardHeld) w.Press(kBtnR1);
    if (c.sameButton) w.Remap(kSouth, 5);
    else w.Press(kBtnSouth);
    EXPECT_EQ(IsPadActionInput(w.scene.get(), kSouth), c.expected);
    EXPECT_EQ(IsPadActionHeld(w.scene.get(), kSouth), c.expected);
    // The keyboard input of an action on that pad action follows the same rule.
    GetKeyboardInput()->held[kSpace] = 1;
    EXPECT_EQ(IsActionInput(w.scene.get(), kSouthAction, kCheckHeld), c.expected ? 1 : 0);
    EXPECT_EQ(IsActionTriggered(w.scene.get(), kSouthAction), c.expected ? 1 : 0);
  }
  InputWorld w;
  w.Press(kBtnR1);
  EXPECT_TRUE(IsPadActionInput(w.scene.get(), kShoulder));  // its own button
}

TEST(ActionInput, TargetSwitchFromThePad) {
  struct Case {
    const char* what;
    uint8_t option61, option86;
    bool first, second;
  };
  // Every pad input is active: the direction timers within their window and pad actions
  // 8, 9, 31 and 32 newly pressed.
  const Case cases[] = {
      {"both controls off", 3, 3, false, false},
      {"timers", 0, 3, true, false},
      {"pad actions 9 and 8", 1, 3, true, false},
      {"the first control decides", 2, 1, true, false},
      {"the second when the first is off", 3, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputWorld w;
    auto target = std::make_unique<CCharMgr>();
    w.scene->lockOnTarget = target.get();
    w.context->gameOptions[61] = c.option61;
    w.context->gameOptions[86] = c.option86;
    w.pad.rstickHoldTimer[kDirRight] = 3.0f;
    w.pad.rstickHoldTimer[kDirLeft] = 3.0f;
    w.Press(kBtnRight);
    w.Press(kBtnLeft);
    w.pad.swipeDirection = 4;
    w.pad.swipePressed = 1;
    w.pad.swipeHeld = 1;
    EXPECT_EQ(IsTargetSwitchInput(0), c.first);
    EXPECT_EQ(IsTargetSwitchInput(1), c.second);
  }
  // Only the second way: the other direction answers.
  InputWorld w;
  auto target = std::make_unique<CCharMgr>();
  w.scene->lockOnTarget = target.get();
  w.pad.rstickHoldTimer[kDirLeft] = 5.9f;
  EXPECT_FALSE(IsTargetSwitchInput(0));
  EXPECT_TRUE(IsTargetSwitchInput(1));
  w.pad.rstickHoldTimer[kDirLeft] = 6.0f;  // held too long: no switch
  EXPECT_FALSE(IsTargetSwitchInput(1));
  // Without a lock-on target the pad never switches.
  w.pad.rstickHoldTimer[kDirLeft] = 3.0f;
  w.scene->lockOnTarget = nullptr;
  EXPECT_FALSE(IsTargetSwitchInput(1));
}

TEST(ActionInput, WheelSwitchesOneWayPerScroll) {
  InputWorld w;
  w.context->gameOptions[61] = w.context->gameOptions[86] = 3;
  GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse;
  ASSERT_EQ(ActionBindingsAt(kActionTargetSwitch).key1, kKeyWheel);
  GetMouseInput()->current.wheel = -120;
  EXPECT_TRUE(IsTargetSwitchInput(0));
  EXPECT_FALSE(IsTargetSwitchInput(1));
  GetMouseInput()->current.wheel = 120;
  EXPECT_FALSE(IsTargetSwitchInput(0));
  EXPECT_TRUE(IsTargetSwitchInput(1));
  auto target = std::make_unique<CCharMgr>();
  w.scene->lockOnTarget = target.get();  // with a target it still answers
  EXPECT_TRUE(IsTargetSwitchInput(1));
  // The wheel only counts for keyboard users.
  GetInputDeviceState()->lastDevice = kDevicePad;
  EXPECT_FALSE(IsTargetSwitchInput(1));
  // Bound to a key instead: a new press switches either way.
  GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse;
  ActionBindingsSet(kActionTargetSwitch, {81, -1, 48}, 1);
  GetKeyboardInput()->held[81] = 1;
  EXPECT_TRUE(IsTargetSwitchInput(0));
  EXPECT_TRUE(IsTargetSwitchInput(1));
  GetKeyboardInput()->heldPrev[81] = 1;
  EXPECT_FALSE(IsTargetSwitchInput(0));
}

}  // namespace
