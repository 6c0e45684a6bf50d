// The waiting event of the scene: an event script names an event and the condition it waits for
// (SetEventDriven); the scene update starts the event once the condition holds, and the defeat
// handling and the leader's HP change fire the modes they own.
#pragma once
#include <cstdint>

constexpr int32_t kScriptWaitNameChars = 70;

struct ScriptWait {
  int32_t mode;                              // 0: nothing waits
  int32_t parameter;
  uint8_t armed;                             // 1 when the wait was set or has just fired
  char eventName[kScriptWaitNameChars + 1];  // handed to PostObjectEvent
  int32_t count;                             // modes 5 and 8: the watched value when armed
  double frames;                             // mode 7: steps left, counted by the play-time tick
};
