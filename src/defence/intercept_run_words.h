// The game words and constants the battle's life cycle, set-up and spawning share.
#pragma once
#include <cstdint>

namespace intercept_run {

// The four words of a running battle: the running word, the start-call lock, the reward lock
// and the fourth.
constexpr int32_t kRunningWord = 9610;
constexpr int32_t kStartCallLock = 9614;
constexpr int32_t kRewardLock = 9615;
constexpr int32_t kFourthRunWord = 664;
// The defence upgrades bought in the defence-item menu, in four-bit fields.
constexpr int32_t kUpgradeWordA = 9850;
constexpr int32_t kUpgradeWordB = 9851;
constexpr float kPi = 3.14159265f;
constexpr float kRadiansPerDegree = 0.0174533f;
// Placement slots with x below this are not placed.
constexpr float kPlacedAbove = -20000.0f;

}  // namespace intercept_run
