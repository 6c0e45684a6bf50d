// What the scene start and teardown, the title and the opening-movie mode need of areas that
// come after the game area (sound, movies, camera, scripts, effects, party, field objects,
// menus, fishing, wave defence, the frame drawing). The game area holds one SceneHooks record;
// each later area fills its entries when it starts. An empty entry answers the empty value: a
// void service does nothing, a query answers false, 0 or null.
#pragma once
#include <cstdint>

#include "game/scene_tick_hooks.h"

struct GameContext;
struct GameScene;
class SceneObject;

// The void services of the start and teardown, in the order they are called: the start's
// drop of the previous scene's objects, camera set-up, script queue, enemy gauges, event scripts,
// system-data flags and party effect files; then the teardown's steps from the field objects'
// reset to the markers' clear.
enum SceneService : int32_t {
  // Start.
  kSvcDropPreviousObjects,   // CRipple entries, CLoDNode, CSIObject and SceneBlend pools, CEnvEfx, CDameDeShow
  kSvcCameraSetup,
  kSvcScriptQueueCreate,
  kSvcEnemyGaugeReset,
  kSvcRunEventScripts,
  kSvcApplySystemDataFlags,
  kSvcLoadPartyEffectFiles,
  // Teardown.
  kSvcFieldObjectsReset,
  kSvcSyncLeaderChr,
  kSvcResetIntercept,
  kSvcFishingEnd,            // FishingModeEnd, FishingRecordsClear, FishingSetSpotState(-1, 0, 30.0)
  kSvcReleaseDamageShows,
  kSvcEmptyFieldObjectPools,
  kSvcShutdownSharedPools,
  kSvcUiTextureHolderRelease,
  kSvcStopScriptThreads,
  kSvcPortraitRelease,
  kSvcStopAllSounds,
  kSvcVoiceChatterRelease,
  kSvcReleaseSceneEffectFiles,
  kSvcReleaseNonPartyObjects,
  kSvcReleaseEvAtari,
  kSvcCameraReset,
  kSvcSweepStatusRecords,
  kSvcReleaseEventScript,
  kSvcUnmountPacks,
  kSvcReleaseScripts,
  kSvcScriptQueueDestroy,
  kSvcActVoiceCueClearAll,
  kSvcCloseUiLayers,
  kSvcReleaseAllArrangeObjects,
  kSvcReleaseEffectOwners,
  kSvcReleaseKeyAnimes,
  kSvcRemovePlacedObjects,
  kSvcReleaseMemberEffects,
  kSvcMarkerClearAll,
  kSceneServiceCount
};

// The services' names, for logs and tests.
const char* SceneServiceName(SceneService service);

using SceneProc = int32_t (*)(GameContext* context, int32_t a, int32_t b);

// What the job lists read of a placed object of the "CArgBsMgr" pool; the character area fills
// it. Empty: no object is registered, carried, parked or a character.
struct ArrangeObjectView {
  bool (*registered)(void* object) = nullptr;
  void* (*carrier)(void* object) = nullptr;       // the object carrying it, null none
  SceneObject* (*character)(void* object) = nullptr;  // null for objects that are not characters
  bool (*parked)(void* object) = nullptr;
  bool (*subPart)(void* object) = nullptr;
  bool (*hasModel)(void* object) = nullptr;
  // The per-object passes outside the job lists.
  uint32_t (*flags)(void* object) = nullptr;       // the object's flag word
  int32_t (*typeId)(void* object) = nullptr;
  bool (*treasureBox)(void* object) = nullptr;
  bool (*leader)(void* object) = nullptr;
  bool (*settleFlag)(void* object) = nullptr;
  void (*update)(void* object) = nullptr;
  void (*advanceSlotMotion)(void* object) = nullptr;  // by the object's own time step
  void (*settleMotionSlots)(void* object) = nullptr;
  void (*clearFrameFlags)(void* object) = nullptr;
  bool (*motionLocked)(void* object) = nullptr;
  // The job bytes the builders give: the update bucket (which 0) and the step bucket (which 1),
  // bucket + 1, or 0xFF for an object the step pass skips.
  void (*setBucket)(void* object, int32_t which, uint8_t value) = nullptr;
  // The object's per-tick request, or-ed into the scene's request byte at tick start.
  uint8_t (*tickRequest)(void* object) = nullptr;
  // The debris life step of a debris object in the update pass (the field objects' area).
  void (*debrisLife)(void* object) = nullptr;
};

struct SceneHooks {
  void (*services[kSceneServiceCount])(GameScene* scene) = {};
  // Every service call reports its name here before it runs (tests), filled or not.
  void (*trace)(const char* name) = nullptr;

  // Textures by data-relative name, and their release; null: the context's texture manager.
  int32_t (*loadTexture)(const char* name) = nullptr;
  void (*releaseTexture)(int32_t slot) = nullptr;
  // Scripts: queue a call ("file:label"), and whether a queued call is still current.
  void (*queueScript)(GameScene* scene, const char* call) = nullptr;
  bool (*scriptCallCurrent)(GameScene* scene) = nullptr;
  // The effect system's time step.
  void (*setEffectTimeStep)(const float* step) = nullptr;
  // The carry-over of a new game from a loaded save; false when it failed.
  bool (*newGamePlusCarry)(GameScene* scene, int32_t mode) = nullptr;
  // Menus: the camp menu on a page (the handle, or null), and the release of a scene menu's
  // record by its type (1-17), filled by the area that owns the type.
  void* (*openCampMenu)(GameScene* scene, int32_t page, int32_t request) = nullptr;
  void (*releaseMenus[kSceneMenuTypeCount])(GameScene* scene, int32_t type, void* handle) = {};
  // The frame drawing's two scene passes.
  SceneProc draw3D = nullptr;
  SceneProc draw2D = nullptr;
  // The placed objects as the job lists see them, and the job bodies of the character passes
  // (null: the lists are built, no job is entered).
  ArrangeObjectView arrange;
  int32_t (*charUpdateJob)(void* list) = nullptr;  // a CharJobList
  int32_t (*charStepJob)(void* list) = nullptr;
  int32_t (*snapshotJob)(void* list) = nullptr;
  // Writes the system save data from the running scene.
  void (*saveSystemData)(GameScene* scene) = nullptr;
  // The frame targets: made when the context is created, released when it is destroyed.
  void (*createFrameTargets)(GameContext* context) = nullptr;
  void (*releaseFrameTargets)(GameContext* context) = nullptr;
  // The field's record of the scene, released at the end of the teardown.
  void (*releaseField)(GameScene* scene) = nullptr;
};

SceneHooks& GetSceneHooks();
// Reports and runs one service.
void SceneServiceCall(SceneService service, GameScene* scene);
