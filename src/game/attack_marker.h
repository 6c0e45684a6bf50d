// Off-screen attack markers: an attacker outside the camera's view gets a 64 x 64 arrow on a
// circle round the screen centre, pointing its way. Owners refresh their marker by key each
// frame from any thread; the scene update projects and purges, the 2D pass draws all markers
// in one draw. Screen space is the 1920 x 1080 base screen; world z is up.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"

struct RenderContext;

struct CAtkWarn {
  float position[4];
  float box[4];       // left, top, right, bottom
  uint8_t projected;  // set by the projection, cleared when the owner refreshes the marker
  int32_t kind;       // 0 first image, else the second
  int32_t key;
  int32_t life;       // -1..10; alpha min(life x 0.2, 1)
  float angle;        // 0 straight up, clockwise
};

constexpr int32_t kMarkerCapacity = 65;  // the pool's OverNum; at most 64 markers
constexpr int32_t kMarkerMax = 64;

// The marker list (game area): the pool, the lock over whole operations (recursive; a zeroed
// one is ready) and the texture slot of the battle UI picture the markers are cut from.
struct MarkerList {
  TCMemMgr pool;
  SysLock lock;
  int32_t texture;
};

// Game-context start: a list already there is shut down first.
void MarkerInit(int32_t texture);
void MarkerSet(int32_t key, const float* position, int32_t kind);
void MarkerProject(const float* eye, const float* lookAt, float fov);
void MarkerPurge();
void MarkerDraw(RenderContext* kernel);
void MarkerRemove(CAtkWarn* marker);
void MarkerClearAll();
void MarkerShutdown();
// The list as it stands (tests and the debug view): the count and the marker at an index.
int32_t MarkerCount();
const CAtkWarn* MarkerAt(int32_t index);
