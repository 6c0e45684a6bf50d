// Ripples: short-lived 2D sparkles that spring from a HUD point and drift outward while they
// grow and fade (the HUD's gauges, kinds 4 and 5; the wave-defence counters, kinds 6 and 7).
// The main loop steps them once per logic tick and draws them after the scene's 2D drawing.
// "CRipple" pool (256).
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

constexpr uint32_t kRippleRelease = 23;
constexpr int32_t kRippleCapacity = 256;

struct Ripple {
  Vec4 position;     // x, y in 1920 x 1080 units
  float spread;      // the first step's speed factor, then the growth value
  float alpha;
  float baseSize;    // 6
  float angle;       // direction and spin
  float secondAngle;
  int32_t kind;      // 4 to 7; -1 ended
  int32_t drawn;     // 1 once stepped
  float elapsed;
  int32_t key;       // update group, 1
  uint8_t active;
};

void AddRipple(const Vec4& position, int32_t kind);
void UpdateRipples(int32_t key, float frameStep);
void DrawRipples2D();
void RemoveRipple(Ripple* ripple);
// Every ripple freed at once (scene start, teardown, area change, save load).
void ReleaseRipples();
int32_t RippleCount();
Ripple* RippleAt(int32_t index);
// The deferred-release step's share: ended ripples and HUD sprites leave their pools.
void PurgeEndedHudObjects();
// The two orb pictures the boot loads (texture slots, -1 for none).
void SetHudOrbTextures(const int32_t textures[2]);
const int32_t* HudOrbTextures();
