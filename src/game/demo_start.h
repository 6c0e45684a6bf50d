// The demo's start of a new game. A new game runs the event script "system:gamestart"; until
// the data holds one, the start puts the demo character in the party, loads the demo map and
// places the character there as the leader. The steps that belong to later areas come through
// DemoStartHooks (installed by the boot); without an area change nothing happens.
#pragma once
#include <cstdint>

class SceneObject;
struct GameScene;
struct PartySlotRef;

struct DemoStartHooks {
  // The blocking change into the map of that name.
  void (*areaChange)(GameScene* scene, const char* mapName) = nullptr;
  // The member's character placed at the current map's start point, turned to yaw (radians).
  SceneObject* (*spawnAtStart)(GameScene* scene, PartySlotRef* entry, float yaw) = nullptr;
  // A placed object by name (null none).
  SceneObject* (*findObject)(GameScene* scene, const char* name) = nullptr;
  void (*cameraReset)(GameScene* scene) = nullptr;
};

constexpr const char* kDemoMap = "demo01";
constexpr const char* kDemoLeaderName = "PC_DEMO";
constexpr const char* kDemoLeaderClass = "pc_demo";
constexpr const char* kDemoLeaderMotion = "pc_demo:pc_demo";
constexpr const char* kDemoPlacedName = "npc_demo";
constexpr const char* kDemoWaitMotion = "ANI_WAIT";

// True when a loaded "system" script has the function "gamestart".
bool GameStartScriptExists();
// The party, the map and the leader of the demo; false when a step failed (logged).
bool DemoStart(GameScene* scene);

// The demo's new-game start: its map, party and leader.
DemoStartHooks& GetDemoStartHooks();
