// The game's screen-blur record: motion scripts and event scripts write it, the scene's frame
// step consumes it.
#pragma once
#include <cstdint>

struct ScreenBlurRecord {
  float targetA[3];
  float targetB[3];
  void* owner;          // null: no owner
  float remaining;      // frames left
  float duration;
  int32_t durationFrames;
  int32_t mode;
  float strength;
};
