// The blocking move of a running game from one map to another (or back into the same one)
// behind the loading screen, and the hooks through which it reaches the systems that come later
// (placement, the camera, the map object set, effects, menus).
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;

// path: the full path of the new map's arrangement text ("<data root>/map/<name>/<name>.arg");
// at most 259 characters are used. fromSave: the scene was just rebuilt from a save image.
// forceReload: nonzero forbids the same-map shortcut. Returns when the new map is usable.
void AreaChange(GameScene* scene, const char* path, int32_t fromSave, uint8_t forceReload);

// An arrival point of the arrangement.
struct AreaEntryPoint {
  Vec4 position;
  float angle;   // radians
  float offset;  // the spacing d of the arrival
  char name[32];
};

// A placed object as the change reads it (the object area answers for the pool's entry i).
struct AreaPlacedView {
  uint32_t kind;         // 1 party character, 4 monster, 8 door
  int32_t flagSlot;      // respawn flag, 19000-19990
  Vec4 position;
  uint8_t isDoor;
  uint8_t doorCanOpen;
  int32_t doorState;
  uint8_t closedMotion;  // its current motion is its closed motion
};

// The map's ground under an arrival: the segment from -> to against the current map's floors
// and steps; true with the nearest hit point.
bool AreaMapRayTest(GameScene* scene, const Vec4& from, const Vec4& to, Vec4* hit);

// The steps the change hands to later systems; a recorder sees them in order.
enum class AreaStep : int32_t {
  kStopPlacedWork,      // effects, pooled scene objects, script threads, menus of the old map
  kReleaseOldMap,       // the camera's pose of the old map (the map record is released by the change)
  kReleaseInstancedObjects,  // full change: the instanced map objects go, their id counter starts again
  kObjectSetDrop,       // same map: the object set's loaded models are deleted
  kObjectSetReleaseAll, // full change: the object set waits and deletes all its models
  kObjectSetStart,      // the object set starts its loads
  kPlaceParty,          // UpdatePartyChrs
  kCameraReset,
  kBuildRouteGraph,
  kRequestAutosave,
  kRequestSystemSave,
  kFishingAreaChanged,
  kDone,
};

struct AreaChangeHooks {
  // Reads the binary arrangement: 1 read, 0 missing. Null: the map argument loader.
  int32_t (*loadArg)(GameScene* scene, const char* arbPath) = nullptr;
  // The entry-point table the last load gave.
  int32_t (*entryPoints)(GameScene* scene, const AreaEntryPoint** out) = nullptr;
  // The placed-object pool: count, the view of entry i, and the changes the change makes.
  int32_t (*placedCount)(GameScene* scene) = nullptr;
  bool (*placed)(GameScene* scene, int32_t i, AreaPlacedView* out) = nullptr;
  void (*restoreDefeated)(GameScene* scene, int32_t i, float timer) = nullptr;
  void (*prepareDoor)(GameScene* scene, int32_t i) = nullptr;
  void (*openDoor)(GameScene* scene, int32_t i) = nullptr;
  void (*placeLeaderAtStart)(GameScene* scene) = nullptr;
  // The map object set: one load step (requests still queued), whether it is still loading,
  // whether any map object is busy, and the state refresh.
  int32_t (*objectSetLoadStep)(GameScene* scene) = nullptr;
  bool (*objectSetLoading)(GameScene* scene) = nullptr;
  bool (*anyMapObjectBusy)(GameScene* scene) = nullptr;
  void (*refreshMapObjects)(GameScene* scene) = nullptr;
  void (*step)(GameScene* scene, AreaStep step) = nullptr;
  // The side mode's turn once the new map and its objects stand: the wave-defence battle is built,
  // ended or kept by its state.
  void (*interceptAreaLoaded)(GameScene* scene) = nullptr;
  // The menus' reset when the old map's work stops: every screen goes; keep (a change from a
  // save) also gives the camp menu its remembered words back.
  void (*resetMenus)(GameScene* scene, bool keep) = nullptr;
  // The loop guard of every wait, in 1 ms polls.
  int32_t waitLimit = 20000;
  // Character effect files: the placed object i (false for a free or invalid slot; its type id
  // and its object-set effect file, null for none).
  bool (*placedEffect)(GameScene* scene, int32_t i, int32_t* typeId, const char** effectFile) = nullptr;
  void (*setEffectHandle)(GameScene* scene, int32_t i, uint64_t handle) = nullptr;
};

// The change's record of the scene: the pending arrival and what the last change left.
struct AreaChangeState {
  int32_t pendingEntry;      // -1 none
  int32_t supportKind;       // 0-3
  int32_t mapNumber;         // -2 no map record
  char mapName[32];          // lower-case base name
  char relativePath[260];
  Vec4 savedPositions[4];
  Vec4 arrival;
  int32_t changes;
  uint8_t loaded;            // the last load read a file
  uint8_t fromSave;          // the running or last change rebuilt a saved scene
};

AreaChangeHooks& GetAreaChangeHooks();
// The scene's change record (the field records attached on first use); null without memory.
AreaChangeState* SceneAreaState(GameScene* scene);
