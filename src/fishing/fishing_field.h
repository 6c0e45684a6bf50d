// Fishing in the field: the spots placed on the water of the current map, the per-tick check
// whether the leader may fish, the choice of spot, fish and gauge values for a bite, the
// fishing-monster slots, the fishing object models, the held catch and the read-ahead slots.
#pragma once
#include <cstdint>

#include "fishing/fishing_system.h"

struct GameScene;
struct StatusTable;

// The game's own clock for the bout's random numbers: the frame timer's milliseconds, or 0 in a
// fixed-step run so that a replay draws the same numbers.
double FishingGameClockMs();

// What the field layer asks of the characters, the map and the effects; the boot's install
// points them at the gameplay areas, tests at fakes.
struct FishingActorView {
  Vec4 position;
  float yaw;               // radians
  float radius;
  float life;              // effective life
  float timers[3];
  uint8_t airborne;
  uint8_t grounded;
  int32_t actionWord;
  uint32_t statusBits;
  bool fishingMotion;      // the current motion is its wait, run, walk or idle fidget motion
  uint32_t kindWord;
  const char* name;
  int32_t deathCounter;
  float deathFade;
  bool deadMotion;         // the current motion is its second death motion
};

struct FishingSignRequest {
  const char* look;
  const char* motionFile;  // relative to the data root
  const char* material;
  Vec4 position;
  float heading;           // degrees
  char name[32];
};

struct FishingMonsterRequest {
  char name[32];
  char displayName[48];
  char keyName[32];
  char motionSet[72];
  char motionFile[260];
};

struct FishingWorldHooks {
  bool (*actor)(SceneObject* object, FishingActorView* out) = nullptr;
  int32_t (*characterCount)(GameScene* scene) = nullptr;
  SceneObject* (*characterAt)(GameScene* scene, int32_t i) = nullptr;
  // The map queries: the segment from start along move; the first downward face above point;
  // a sphere. Each true on a contact.
  bool (*rayTest)(GameScene* scene, const Vec4* start, const Vec4* move, uint32_t mask, Vec4* hit,
                  Vec4* normal) = nullptr;
  bool (*verticalRay)(GameScene* scene, const Vec4* point, float length, uint32_t mask, Vec4* hit) = nullptr;
  bool (*sphereTest)(GameScene* scene, const Vec4* centre, float radius, uint32_t mask, Vec4* hit) = nullptr;
  uint32_t (*cameraRayMask)(GameScene* scene) = nullptr;
  // The current map's name, or null without a map.
  const char* (*mapName)(GameScene* scene) = nullptr;
  // The spot's sign character (null when it cannot be made) and a node of its model.
  CFishSignObj* (*createSign)(GameScene* scene, const FishingSignRequest& request) = nullptr;
  CNode* (*signNode)(CFishSignObj* sign, const char* name) = nullptr;
  // The scene voice of a situation key by a speaker.
  void (*playVoice)(GameScene* scene, SceneObject* speaker, int32_t key) = nullptr;
  // The status record of a name with its radius and height, or null.
  const void* (*findStatus)(const char* name, float* radius, float* height) = nullptr;
  bool (*worldToScreen)(GameScene* scene, const Vec4* world, float* sx, float* sy) = nullptr;
  // The party table index of a character.
  int32_t (*partyIndex)(SceneObject* object) = nullptr;
  // Speaker candidates: the member in party slot i (0-3) and its party role.
  SceneObject* (*partySlot)(GameScene* scene, int32_t i, int32_t* role) = nullptr;
  // The scene's voice override is set (-1 = none).
  bool (*voiceOverride)(GameScene* scene) = nullptr;
  bool (*menuOpen)(GameScene* scene) = nullptr;
  bool (*sceneStopped)(GameScene* scene) = nullptr;
  // The background creation of a fishing monster; false when it was not queued.
  bool (*requestMonster)(GameScene* scene, const FishingMonsterRequest& request) = nullptr;
  // Parks a monster far away, its movement and envelopes reset.
  void (*parkMonster)(SceneObject* monster) = nullptr;
  // A model of "fishing/obj" loaded into a ready root, or null.
  CNode* (*loadModel)(const char* file) = nullptr;
  void (*releaseModel)(GameContext* context, CNode* model) = nullptr;
  void (*effectStart)(GameContext* context, int32_t id, const Matrix44* attach) = nullptr;
  void (*effectStop)(GameContext* context, int32_t id) = nullptr;
  // The first value of a balance row (0 when the row is empty).
  int32_t (*balanceValue)(const char* row) = nullptr;
  // Milliseconds for the random numbers; null reads the game's clock as well.
  double (*nowMs)() = FishingGameClockMs;
};

FishingWorldHooks& GetFishingWorldHooks();
// The game's answers to the mode check and the call-out: a menu is open (the scene's menu type
// or handle), the scene's time is stopped (a script's time stop), the scene's voice override is
// set (never: nothing in the game sets one, so the party chooses the speaker).
bool FishingSceneMenuOpen(GameScene* scene);
bool FishingSceneStopped(GameScene* scene);
bool FishingSceneVoiceOverride(GameScene* scene);
// The status row of a fishing monster's name with the body its character will have: radius
// and height from the row's body columns, each the character's own default (0.5, 2.0) when
// the row gives no positive finite value, and at most 100. Null for no row or no table.
const void* FishingStatusBody(const StatusTable* table, const char* name, float* radius, float* height);
// The scene of the system's game context, or null.
GameScene* FishingScene(const FishingSystem* system);
// Game flag n of the system's game context (0 without one).
int32_t FishingFlag(const FishingSystem* system, int32_t n);
// Chains the field tick's "FishingSetMode" step and the area change's spot step in front of
// the steps already installed.
void FishingFieldInstall();
// Chains fishing's 3D pass (the line and the held catch) in front of the frame drawing's pass
// hook; after the installs that only fill an empty hook.
void FishingFramePassInstall();

// The field layer's part of the system's start and release: the spots, the place list, the
// bout, the monster slots, the held catch and the read-ahead slots.
void FishingFieldInit(FishingSystem* system);
void FishingFieldRelease(FishingSystem* system);

// ---- Random numbers --------------------------------------------------------------------------
int32_t FishingRandom();
// (FishingRandom mod 1048577) / 2^20: both ends possible.
float FishingRandomFraction();

// ---- Spots -----------------------------------------------------------------------------------
void FishingAreaChanged(FishingSystem* system, int32_t restore);
void FishingSpotTableFree(FishingSystem* system);
void FishingSpotTableBuild(FishingSystem* system);
int32_t FishingSpawnArea(FishingSystem* system, int32_t areaId);
bool FishingAddSpot(FishingSystem* system, const float point[3], float spacing, int32_t areaId, const AreaInfo& area);
// Candidate points of an area on the water: a general-heap array of x, y, z triples, or null.
float* AreaSamplePoints(FishingSystem* system, const AreaInfo& area, int32_t* accepted, int32_t* capacity);
void FishingSetSpotState(FishingSystem* system, int32_t spotId, int32_t action, float fadeTime);
int32_t FishingBuildPlaceList(FishingSystem* system, PlaceInfo** out);
int32_t FishingRefreshPlaceList(FishingSystem* system, PlaceInfo** list, PlaceInfo** held);
void SpotExpand(FishingSystem* system, PlaceInfo* out, const FishSpotRecord* spot, int32_t spotId);
void PlaceInfoClear(PlaceInfo* out);
PlaceInfo* FindNearestPlace(PlaceInfo* list, int32_t count, const Vec4& point, int32_t areaId, bool fishLeftOnly);
float AreaShapeDistance(const AreaInfo& area, const Vec4& point);
int32_t FishingFindArea(FishingSystem* system, const Vec4& point);
float FishingSurfaceProbe(FishingSystem* system, const Vec4& point, Vec4* hit, Vec4* normal);
// The saved state of a spot id 0-31, or null.
FishSpotState* FishingSpotStateOf(FishingSystem* system, int32_t spotId);

// ---- Mode and bout ---------------------------------------------------------------------------
constexpr int32_t kFishingModeReady = 13;
void FishingSetMode(FishingSystem* system, SceneObject* leader);
int32_t FishingCheckMode(FishingSystem* system, SceneObject* leader);
void FishingSpotVoiceCheck(FishingSystem* system, SceneObject* leader);
// Whether the leader stands within a spot's notice distance (the distance of its call-out) of an
// active fishing area: only there does confirm start fishing instead of swinging.
bool FishingSpotInReach(FishingSystem* system, SceneObject* leader);
PlaceInfo* FishingChoosePlace(FishingSystem* system);
bool FishingChooseFish(FishingSystem* system, SceneObject* leader);
void FishingBoutReset(FishBout* bout, FishingSystem* system);
int32_t FishingCharaKind(FishingSystem* system, SceneObject* character);
bool FishingFindMonsterPoint(FishingSystem* system, Vec4* out, float radius, float height, SceneObject* leader);
bool FishingProbeGround(FishingSystem* system, Vec4* out, const Vec4& point, float radius);
// The shaping functions of the bite curve.
float FishingBias(float c, float b);
float FishingShape(float e, float exponent);

// ---- Monsters and models ---------------------------------------------------------------------
MonsFishSlot* MonsFishRequest(MonsFish* monsFish, const char* keyName);
int32_t MonsFishCheck(MonsFishSlot* slot);
void MonsFishReset(MonsFishSlot* slot);
MonsFishSlot* MonsFishFind(MonsFish* monsFish, const char* keyName);
SceneObject* MonsFishFindCandidate(MonsFish* monsFish, const char* name);
// The per-tick binding of requested slots and reset of finished ones.
void MonsFishStep(MonsFish* monsFish);
// Byte-wise lower case that keeps double-byte characters.
void MonsFishLower(char* text);

struct FishingObjRequest {
  int32_t kind;  // 1 a model, 2 an effect only
  const char* name;
  uint32_t flags;
};
bool FishingLoadObj(FishingSystem* system, const FishingObjRequest& request);

// ---- Held catch ------------------------------------------------------------------------------
void CatchHolderClear(CatchHolder* holder);
void CatchHolderStep(CatchHolder* holder, float step);
void CatchEffectSet(CatchHolder* holder, int32_t id);
void CatchEffectStart(CatchHolder* holder, bool force);
void CatchEffectStop(CatchHolder* holder);
// The catch's animation from one frame to another over time seconds (1 frame a tick without
// a time), sized by the fish; returns the extra value per tick the driver keeps.
float FishingCatchDisplayStart(FishingSystem* system, float time, float from, float to, float extra, bool loop,
                               const FishInfo& fish, int32_t size);

// ---- Read-ahead slots ------------------------------------------------------------------------
bool FileSlotRequest(FileSlot* slot, const char* path);
void FileSlotPoll(FileSlot* slot);
// Blocks until a read in progress has finished (done or failed); at once for any other state.
void FileSlotWait(FileSlot* slot);
void FileSlotRelease(FileSlot* slot, bool wait);
bool FileSlotPublish(FileSlot* slot);
