// The map's event-surface triggers: entries that bind an action to the event id of a surface
// of the map's collision meshes. Each frame the leader's footing is tested against the event
// surfaces, and an entry fires once when the leader stands on its surface; leaving the surface
// re-arms it unless it is one-shot. The entries live in the "EVAtari" pool from map load to
// the area change.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;

constexpr int32_t kEVAtariActionBytes = 64;
constexpr uint32_t kEVAtariSurfaceMask = 0x4000000;
// Index of the "EV_" tag in the mesh list's tag counts: the map's event-surface count.
constexpr int32_t kEVAtariTagIndex = 8;

struct EVAtari {
  uint32_t surfaceId;   // event id of the surface that fires the entry
  int32_t flagNumber;   // game flag that must be nonzero; 0 or less: no condition
  int32_t thirdValue;   // kept from the loader, not read
  uint32_t needsSwitch; // nonzero: only while the leader's trigger switch is set
  char action[kEVAtariActionBytes];
  uint8_t fired;
  uint32_t oneShot;     // nonzero: not re-armed when the leader leaves the surface
};

// The entry, or null (the pool is full, logged, or no memory).
EVAtari* EVAtariAdd(uint32_t surfaceId, int32_t flagNumber, int32_t thirdValue, uint32_t oneShot,
                    uint32_t needsSwitch, const char* action);
void EVAtariRemove(EVAtari* entry);
// Removes every entry (scene teardown, area change).
void EVAtariRemoveAll();
// Once a frame: the segment from `from` to `to` against the event surfaces.
void EVAtariCheck(GameScene* scene, const Vec4* from, const Vec4* to);
// The surface id of a hit mesh: the number its name carries right after its "EV_" tag
// ("EV_12_floor" is surface 12); 0 without one.
uint32_t EVAtariSurfaceIdOf(const void* meshNode);

// The scene update's step: the leader's position raised by 1.0 down to its position.
void EVAtariInstall();
