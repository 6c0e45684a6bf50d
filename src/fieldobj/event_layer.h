// The field's event layer: event areas, the map's event triggers, and the gimmicks that start
// events (event-check and event-collision objects, warp points, levers, floor switches, traps).
#pragma once

// Registers the classes with the factory and installs the hooks the placement and the script
// commands reach them through.
void EventLayerInstall();

class CCharMgr;
struct GameScene;

// What the event layer keeps in the area record: the field-control step it chains in front of.
struct EventLayerState {
  void (*nextFieldStep)(GameScene* scene, const char* name, float value) = nullptr;
};
