// The slow-motion requests: attacks, hits and boss moves ask the game to run at a lower time
// scale for some frames; the scene's time step runs at the smallest scale still asked for.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

struct GameScene;

constexpr int32_t kTimeScaleRequests = 5;

// Zero-filled: every entry free. Requests come from the character jobs, so adds and the step
// take the lock.
struct TimeScaleTable {
  float remaining[kTimeScaleRequests];  // frames still to run; 0 or less: free
  float scale[kTimeScaleRequests];
  SysLock lock;
};

// Takes the first free entry; a full table replaces the entry with the least time left, and
// only when the new request lasts longer than it (else the request is dropped).
void AddTimeScaleRequest(TimeScaleTable* table, float scale, int32_t frames);
// The same on the scene's table (nothing without a scene).
void AddTimeScaleRequest(GameScene* scene, float scale, int32_t frames);
// Counts every running request down by step (not below 0) and answers the smallest scale among
// those still running, never above 1.
float TimeScaleTableStep(TimeScaleTable* table, float step);
// The smallest scale among the running requests, never above 1, without counting them down.
float TimeScaleTableSmallest(TimeScaleTable* table);
