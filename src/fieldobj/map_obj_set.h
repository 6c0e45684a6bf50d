// The map object set: every row of the NPC argument tables (people, monsters, objects and chests
// of every map) and, frame by frame, which of them stand in the field as characters. Rows of the
// current map near the camera are queued to the asynchronous loader, which writes the built
// character back into the row; rows that drift out of the release radii, or stop belonging to
// the current map, have their character released.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
struct AsyncCharRequest;
struct GameContext;
struct GameScene;
enum class AreaStep : int32_t;

enum NpcArgType : int32_t { kArgPerson = 2, kArgMonster = 4, kArgObject = 8, kArgChest = 16 };

constexpr int32_t kNoLoadFlag = 745;  // "SF_NOLOAD_MAPASYNCOBJ": no row is loaded while set

// One table row. Texts point into the set's block (never null: empty texts are "").
struct NpcArgRecord {
  std::atomic<CCharMgr*> object;  // the placed character; the loader writes it
  int32_t mapHash;
  int32_t requiredCount;
  int32_t forbiddenCount;
  uint8_t noRelease;  // loaded regardless of distance and never released by distance
  uint8_t tempHide;   // mirrored into the character's temporary hide
  uint8_t useChestRadii;
  const char* mapName;
  const char* scriptCall;  // "file:label" run once the character is built; "" none
  const char* modelPath;   // object-definition path under the data root; "" derive it
  const int32_t* requiredFlags;   // all must be set (null when the count is 0)
  const int32_t* forbiddenFlags;  // all must be clear
  int32_t group;
  int32_t keepLoaded;
  float x, y, z, w;
  float angle;  // radians
  int32_t argType;
  // Person, monster and object rows.
  const char* name;
  const char* displayText;
  const char* className;
  const char* options;
  const char* objectSet;  // "model:rest"
  const char* extra1;
  const char* extra2;
  const char* extra3;
  int32_t motionArg;
  const char* parentRef;
  const char* parentNode;
  int32_t slotArg;
  // Chest rows (name, options, objectSet and extra1 above).
  int32_t chestArgs[5];
};

struct MapObjSet {
  GameContext* context = nullptr;
  uint8_t* block = nullptr;  // records, flag numbers and texts in one allocation
  const char* texts = nullptr;
  const int32_t* flagNumbers = nullptr;
  NpcArgRecord* records = nullptr;
  int32_t recordCount = 0;
  NpcArgRecord** order = nullptr;  // the current map's rows first
  NpcArgRecord** inactive = nullptr;
  int32_t activeCount = 0;
  int32_t inactiveCount = 0;
};

// What the set reaches of the loader, the camera and the scene; an empty entry uses the game's
// own (tests give a fake loader and camera).
struct MapObjSetHooks {
  bool (*queue)(const AsyncCharRequest& request) = nullptr;
  bool (*pending)(std::atomic<CCharMgr*>* slot) = nullptr;
  int32_t (*queued)() = nullptr;  // requests in the loader's queue
  void (*service)(bool releaseCallerLocks) = nullptr;
  // The camera's look-at point and position; false without a camera.
  bool (*camera)(GameScene* scene, Vec4* lookAt, Vec4* position) = nullptr;
  // The current map's name; null without a current map.
  const char* (*mapName)(GameScene* scene) = nullptr;
  // Still shown: draw opacity at least 0.01 and shown.
  bool (*shown)(CCharMgr* chr) = nullptr;
  // The deferred release of a row's character (kind 10).
  void (*release)(CCharMgr* chr) = nullptr;
  void (*sleepMs)(int32_t ms) = nullptr;
  // MapObjSetReleaseAll waits at most this many polls for one row.
  int32_t waitLimit = 20000;
  // The steps the install found before it (called after the set's own).
  void (*nextFieldStep)(GameScene* scene, const char* name, float value) = nullptr;
  void (*nextAreaStep)(GameScene* scene, AreaStep step) = nullptr;
  uint8_t inFieldStep = 0, inAreaStep = 0;
};

// The map-name hash of rows and maps.
int32_t MapNameHash(const char* name);
bool NpcArgMatchesMap(const NpcArgRecord* record, int32_t hash, const char* mapName, const int32_t* gameFlags);

void MapObjSetInit(MapObjSet* set, GameContext* context);
void MapObjSetSelect(MapObjSet* set);
int32_t MapObjSetLoadStep(MapObjSet* set, bool duringScene);
bool MapObjSetLoading(MapObjSet* set);
void MapObjSetReleaseAll(MapObjSet* set, bool serviceReleasesLocks, bool destroyNow);
void MapObjSetDestroy(MapObjSet* set);
// Waits for the set's loads and lets go of every row's character without releasing it: the
// scene teardown, which deletes every placed object itself.
void MapObjSetForget(MapObjSet* set);

// The set's hooks (the field-object area's record).
MapObjSetHooks& GetMapObjSetHooks();
// Builds the object-definition path of a row into out; false when the row has none (no ':' in
// its objectSet) or its path is refused (logged: too long, absolute or with a ".." part).
bool NpcArgModelPath(const NpcArgRecord* record, const char* dataRoot, char* out, size_t size);
// Installs the set's steps in the running game.
void MapObjSetInstall();
