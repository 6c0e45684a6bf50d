// Fog lights: up to 64 named, animated lights written each frame, group 0 first, then 1 and 2,
// into two identical output arrays that the model and effect shaders read. Main thread only.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

constexpr int32_t kFogLightMax = 64;

struct FogLightOut {
  float value;
  float radius;
  uint32_t extra;  // bit for bit
  float kindCode;
  float colour[4];  // w times the fade fraction
  float position[4];
};

struct FogLight {
  Vec4 position;
  char name[64];
  int32_t kind;   // 0 free, 1, 2 or 3
  int32_t group;  // 0 .. 2; any other value is never stepped
  float intensityBase;
  float intensityAmp;
  float radiusBase;
  float radiusAmp;
  float phase;
  float phaseSpeed;  // radians per tick
  float level;
  float levelMax;
  float target;
  uint8_t autoRelease;
  uint32_t extra;
  Vec4 colour;
  const Vec4* followPos;
  const void* owner;
};

struct FogLightParams {
  int32_t kind;
  int32_t group;
  float intensityBase;
  float intensityAmp;
  float radiusBase;
  float radiusAmp;
  float phase;
  float phaseSpeed;
  uint8_t onAtStart;
  float fadeInTime;
  uint32_t extra;
  float colour[4];
};

struct FogLightSet {
  int32_t outCount;
  FogLightOut outA[kFogLightMax];
  FogLightOut outB[kFogLightMax];
  FogLight slots[kFogLightMax];
};

// The scene start and the area change.
void ClearFogLights(FogLightSet* set);
// Slot index, or -1 when every slot is taken.
int32_t AddFogLight(FogLightSet* set, const Vec4& position, const char* name, const FogLightParams& params);
// The first used slot after `after` (-1: from slot 0) of that exact name; -1 when none.
int32_t FindNextFogLight(const FogLightSet* set, const char* name, int32_t after);
void UpdateFogLights(FogLightSet* set, float dt);
void DetachFogLights(FogLightSet* set, const void* owner);
// The script fade of every slot of that name; false when none matched.
bool FadeFogLightsByName(FogLightSet* set, const char* name, bool on, float time);
// The lantern's switch: the first slot of that name off at once.
bool FogLightOffByName(FogLightSet* set, const char* name);
