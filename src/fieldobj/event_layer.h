// The field's event layer: event areas, the map's event triggers, and the gimmicks that start
// events (event-check and event-collision objects, warp points, levers, floor switches, traps).
#pragma once
#include <cstdint>

// Registers the classes with the factory and installs the hooks the placement and the script
// commands reach them through.
void EventLayerInstall();

class CCharMgr;
struct GameScene;

// What the event layer keeps in the area record: the field-control step it chains in front of.
enum class AreaStep : int32_t;

struct EventLayerState {
  // The area-change step the event-surface triggers chain in front of.
  void (*nextAreaStep)(GameScene* scene, AreaStep step) = nullptr;
  void (*nextFieldStep)(GameScene* scene, const char* name, float value) = nullptr;
  // The placed-gimmick set-up the trap set-up hands other classes on to.
  void (*nextGimmickSetup)(CCharMgr* chr, int32_t i8, int32_t i9, float f10, float f11, float f12, int32_t i13,
                           int32_t i14, int32_t i15, const char* s16, const char* s17) = nullptr;
};
