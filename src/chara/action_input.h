// Input queries of the player code, the scene update and the motion commands. One game rule on
// top of the bindings: while pad action 5 is held, another pad action counts only when it sits
// on the same pad button as action 5.
#pragma once
#include <cstdint>

struct GameScene;

// The pad action that the held-action rule compares against.
constexpr int32_t kPadActionGuard = 5;
// The lock-on switch action of keyboard users, and the wheel's key code.
constexpr int32_t kActionTargetSwitch = 106;
constexpr int32_t kKeyWheel = 153;

// 1 when the action fires in the mode (0 held, 1 newly pressed, 2 repeat), else 0.
int32_t IsActionInput(GameScene* scene, int32_t action, int32_t mode);
int32_t IsActionTriggered(GameScene* scene, int32_t action);
bool IsPadActionInput(GameScene* scene, int32_t padAction);
bool IsPadActionHeld(GameScene* scene, int32_t padAction);
// Whether a lock-on switch in that direction (0 one way, nonzero the other) is requested, in
// the current scene.
bool IsTargetSwitchInput(uint8_t direction);
