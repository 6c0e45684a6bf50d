// The save image: the fixed 768,000-byte little-endian block that holds a saved game, packed
// from the running scene and the game context (SaveImageWrite) and unpacked into them
// (SaveImageRead), with the upgrade of older images and the check that refuses damaged ones.
// A save file's payload is two images: the current one and the kept checkpoint.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/save_members.h"

struct GameContext;
struct GameScene;
class SceneObject;

constexpr int32_t kSaveImageBytes = 768000;
constexpr int32_t kSavePayloadBytes = 2 * kSaveImageBytes;
constexpr int32_t kSaveImageUsedBytes = 533752;   // the rest of an image is zero
constexpr uint32_t kSaveVersionCurrent = '4';
constexpr int32_t kPlayTimeMax = 107999970;
constexpr int32_t kMessageLogBlockBytes = 102400;
constexpr int32_t kMessageLogFormat = 0x1000;
constexpr int32_t kItemInstanceRecords = 100;
constexpr int32_t kItemInstanceBytes = 112;
constexpr int32_t kCameraBlockBytes = 200;

// Byte places of the version "4" image.
namespace save_image {
constexpr int32_t kVersion = 0;
constexpr int32_t kAreaFile = 4;              // 256
constexpr int32_t kStatus = 260;              // 20 x 76
constexpr int32_t kStatusExtra = 1780;        // 20 x 76
constexpr int32_t kMemberMain = 3300;         // 20 x 616
constexpr int32_t kSupportReturn = 15620;     // 16
constexpr int32_t kOrderPositions = 15636;    // 4 x 16
constexpr int32_t kMemberValues = 15700;      // 20 x 4
constexpr int32_t kPartyOrder = 15780;        // 16
constexpr int32_t kSecondIndices = 15796;     // 16
constexpr int32_t kMoney = 15812;
constexpr int32_t kMoneyNext = 15816;
constexpr int32_t kCamera = 15820;            // 200
constexpr int32_t kPlayTime = 16020;
constexpr int32_t kValue16024 = 16024;
constexpr int32_t kFlags = 16028;             // 80,000
constexpr int32_t kItemCounts = 96028;        // 2,232
constexpr int32_t kAreaKey = 98260;           // 32
constexpr int32_t kStateA = 98292;            // 512
constexpr int32_t kStateB = 98804;            // 256
constexpr int32_t kMarkerBitsA = 99060;       // 251
constexpr int32_t kMarkers = 99312;           // 2,000 x 40
constexpr int32_t kMarkerValue19 = 179312;
constexpr int32_t kExploration = 179316;      // 204,800
constexpr int32_t kBreadcrumbs = 384116;      // 512
constexpr int32_t kBreadcrumbIndex = 384628;
constexpr int32_t kBreadcrumbLayers = 384632; // 256
constexpr int32_t kSafeVectors = 384888;      // 64
constexpr int32_t kCameraYaw = 384952;
constexpr int32_t kLeaderFacing = 384954;
constexpr int32_t kMemberWord = 384956;       // 20 x 4
constexpr int32_t kNoGridPosition = 385036;   // 8
constexpr int32_t kShortValues = 385044;      // 4
constexpr int32_t kFaceTable = 385072;        // 3,200
constexpr int32_t kBonusItems = 388272;       // 24
constexpr int32_t kSecondItems = 388352;      // 24
constexpr int32_t kPlacements = 388432;       // 20 x 60
constexpr int32_t kThreeValues = 389632;      // 12
constexpr int32_t kItemInstances = 389644;    // 100 x 136
constexpr int32_t kSealBits = 403244;         // 128
constexpr int32_t kFishing = 403372;          // 8,192
constexpr int32_t kJumpBlock = 411564;        // 1,324
constexpr int32_t kCostumes = 412888;         // 160
constexpr int32_t kCostumeBankTable = 413048;     // 320
constexpr int32_t kItemTables = 413368;       // 2 x 2,200
constexpr int32_t kSceneVectors = 417768;     // 48
constexpr int32_t kMarkerBitsB = 417928;      // 251
constexpr int32_t kMarkerBitsC = 418179;      // 251
constexpr int32_t kItemBackup = 418432;       // 10,880
constexpr int32_t kItemBackupState = 429312;  // 224
constexpr int32_t kStateC = 429536;           // 176
constexpr int32_t kWorldTime = 429712;
constexpr int32_t kStateD = 429716;           // 1,252
constexpr int32_t kWarpValue = 430968;
constexpr int32_t kMarkerValues = 430972;     // 16 x 4
constexpr int32_t kGauge = 431036;            // 12
constexpr int32_t kInterceptId = 431048;
constexpr int32_t kInterceptReturn = 431052;  // 288
constexpr int32_t kMessageLog = 431340;       // 102,400
constexpr int32_t kMarkerValues17 = 533740;   // 8
constexpr int32_t kValue533748 = 533748;
}  // namespace save_image

// One row of the image table: where a block lies and how long it is (unused gaps included).
struct SaveImageBlock {
  int32_t offset;
  int32_t size;
  const char* name;
};
// Every block of the image in offset order; the sizes add up to kSaveImageBytes.
const SaveImageBlock* SaveImageLayout(int32_t* count);

// The scene's blocks the image carries byte for byte whose owners keep them here until they
// take them over (state blocks, the face table, the item lists and backups, the return point).
struct SceneSaveBlocks {
  int32_t value16024;
  uint8_t stateA[512];
  uint8_t stateB[256];
  float orderPositions[kPartyOrderSlots][4];  // as the last image held them (the load places from here)
  float safeVectors[4][4];
  int16_t cameraYaw;
  int16_t leaderFacing;
  float noGridPosition[2];
  int16_t shortValues[2];
  uint8_t faceTable[3200];
  uint8_t bonusItems[24];
  uint8_t secondItems[24];
  int32_t threeValues[3];
  uint8_t jumpBlock[1324];
  int16_t itemTables[2][1100];
  float sceneVectors[3][4];
  uint8_t stateC[176];
  float worldTime;
  uint8_t stateD[1252];
  int32_t warpValue;
  int32_t interceptId;
  uint8_t interceptReturn[288];
  int32_t value533748;
  uint8_t camera[kCameraBlockBytes];  // the camera's saved state when no camera saves itself
  uint8_t timeAttackState;           // set by TimeAtkStart, cleared by a file load
  uint8_t transition[2];             // the scene's two transition bytes
  uint8_t menuRunning;
};

// The context's side of saving: requests, the quick-autosave counter, the item instances and
// the (value, limit) pair a load recomputes.
struct ContextSaveState {
  uint8_t systemSaveRequest;
  uint8_t quickAutosaveRequest;
  float quickAutosaveCounter;        // the quick autosave is taken above 450
  int32_t systemDataResult;          // 2 done, -64 not found, -512 failed
  char* infoText;                    // 1,024 bytes, the texts of the last request
  uint8_t* thumbnail;                // 116,736 bytes, the PNG of the last manual save
  uint8_t blockingA;                 // cancels a quick autosave
  uint8_t blockingB;                 // holds autosaves back
  uint8_t postLoadHold;
  int32_t itemBaseIds[kItemInstanceRecords];  // item 1000 + i's base item, -1 none
  uint8_t itemInstances[kItemInstanceRecords][kItemInstanceBytes];
  int32_t pairKind;
  float pairValue;
  float pairLimit;
};

// What saving and loading need of areas built elsewhere. Empty entries do nothing or answer
// the empty value.
struct SaveImageHooks {
  // The area change into a full data path.
  void (*areaChange)(GameScene* scene, const char* path) = nullptr;
  // The camera's 200-byte state: written by the camera's save, applied by CameraLoadState.
  void (*cameraSave)(GameScene* scene, uint8_t* block) = nullptr;
  void (*cameraLoad)(GameScene* scene, const uint8_t* block) = nullptr;
  // The camera's yaw in radians and the leader's; false when there is none.
  bool (*cameraYaw)(GameScene* scene, float* radians) = nullptr;
  bool (*leaderYaw)(GameScene* scene, float* radians) = nullptr;
  // The wave-defence battle: its phase and stage values (false: none), the restart at a stage,
  // the start with the stored return point.
  bool (*interceptStage)(GameScene* scene, int32_t* phase, int32_t* stage, int32_t* second) = nullptr;
  void (*startIntercept)(GameScene* scene, int32_t stage, int32_t wave) = nullptr;
  void (*startInterceptAt)(GameScene* scene, int32_t id, const uint8_t* returnPoint) = nullptr;
  // The teardown of the running field before a load; the flag step that brings scene state
  // into the flags before a save; the party refresh and re-placement after a load.
  void (*teardownField)(GameScene* scene) = nullptr;
  void (*flagStep)(GameScene* scene) = nullptr;
  void (*partyRefresh)(GameScene* scene) = nullptr;
  void (*placePartyAroundLeader)(GameScene* scene) = nullptr;
  // Copies the base item's table entry over an item instance's (keeping its own bytes).
  void (*refreshItemInstance)(GameContext* context, int32_t item, int32_t baseItem) = nullptr;
  // The leader's hook-shot state (0 without one), the first screens' save-picture texture (-1
  // none).
  int32_t (*hookShotState)(GameScene* scene) = nullptr;
  int32_t (*thumbnailTexture)(GameContext* context) = nullptr;
};

// ---- Writing ----------------------------------------------------------------------------------
// 0 full save (the payload becomes the context's pending buffer), 1 refresh the kept image,
// 2 snapshot.
void SaveImageWrite(GameScene* scene, int32_t mode);
// The image of the scene into a zeroed 768,000-byte block (the packing steps of every mode).
void SaveImagePack(GameScene* scene, uint8_t* image);
void SyncPartyMemberRecords(GameScene* scene);
void ApplyPartyMemberRecords(GameScene* scene, int32_t withValue);
void PackMemberRecords(uint8_t* image, const PartyMemberRecord* members);
void UnpackMemberRecords(PartyMemberRecord* members, const uint8_t* image);
void PackLevelStatus(uint8_t* out76, const LevelStatus& status);
void UnpackLevelStatus(LevelStatus* status, const uint8_t* in76);
// Play time for the image: rounded, 0 becomes 1, capped at 107,999,970.
int32_t SavePlayTime(double playTime);
// The 136-byte record i of the item instances.
void PackItemInstance(uint8_t* out136, int32_t baseId, const uint8_t* instance112);
void UnpackItemInstance(int32_t* baseId, uint8_t* instance112, const uint8_t* in136);

// ---- Reading ----------------------------------------------------------------------------------
// Mode 0 the context's pending buffer, 1 the kept image (retry), 2 the snapshot. Returns 1; 0
// (with a logged error, nothing changed) when the source is missing or damaged.
int32_t SaveImageRead(GameScene* scene, int32_t mode, int32_t keepPlacement);
// The version "1" form of a version "0" payload (keptOnly: the source is one image).
uint8_t* UpgradeSaveImageV0(const uint8_t* image, bool keptOnly);
// Upgrades to version "4": a new payload (free with MemFree), or null when the source is
// already "4" or its version is unknown (*known false). steps: bit n set when the n -> n+1 step ran.
uint8_t* UpgradeSaveImage(const uint8_t* image, bool keptOnly, uint32_t* steps, bool* known);
// True when a version "4" image can be unpacked safely; the reason is logged otherwise.
bool SaveImageValid(const uint8_t* image);
// The same for a save file payload of any known version.
bool SavePayloadValid(const uint8_t* payload, int32_t size);

// ---- Companions -------------------------------------------------------------------------------
void CreateMessageLogSaveBuffer(GameScene* scene, uint8_t* block);
void RestoreMessageLog(GameScene* scene, const uint8_t* block);
int32_t NewGamePlusCarry(GameScene* scene, int32_t startMode);
int32_t GetStoryChapter(GameScene* scene);

// ---- Trace ------------------------------------------------------------------------------------
// With a run trace open, "saved member ..." and "saved party ..." lines of an image as it is
// written, and "loaded ..." lines of the same of the game after a load: each member that has
// joined or stands in the party, then the party's order, money, items, kept flags, area and place.
void TraceSavedParty(const uint8_t* image);
void TraceLoadedParty(GameScene* scene);

// The save image's reach into later areas (camera, area change and the rest; null: skipped).
SaveImageHooks& GetSaveImageHooks();
