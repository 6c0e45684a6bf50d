// The event attack gauge: an event asks the player to press a button repeatedly; once per scene
// update the gauge takes the presses, applies its mode's rule and publishes its position as a
// per-mille value in a game flag. All zero: inactive.
#pragma once
#include <cstdint>

struct PadBindings;

struct EventAttackGauge {
  int32_t duration;   // frames to run; at least 1 while active
  int32_t mode;       // 0, 1 or 2
  int32_t flagIndex;  // published to when 0 to 19999
  int32_t maximum;
  float rate;         // fraction of the maximum lost per frame
  int32_t elapsed;
  float value;
};

// The event command's five arguments: duration, mode, flag, maximum, rate in thousandths.
void StartEventAttackGauge(EventAttackGauge* gauge, int32_t duration, int32_t mode, int32_t flag, int32_t maximum,
                           float rate);
// One scene update. A press is action 0 newly pressed on the pad (null: no pad). flags: the
// game's flags (null: nothing is published). A maximum of 0 or below publishes 0.
void StepEventAttackGauge(EventAttackGauge* gauge, int32_t* flags, const PadBindings* pad);
