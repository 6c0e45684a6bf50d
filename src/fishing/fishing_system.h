// The fishing manager of the game context: the five fish tables read from the data folder,
// their lookups into expanded records, the screen tint of fishing mode, the running-state word
// that the rest of the game asks, and the progress block kept in the save image.
#pragma once
#include <atomic>
#include <cstdint>

#include "fishing/fishing_field_types.h"
#include "fishing/fishing_line.h"
#include "fishing/fishing_screen.h"
#include "libmisc/maths.h"

struct CameraParamSnapshot;
struct GameContext;
class CFishingGUIBase;

// The bait item: the mode check refuses to fish without it and the bait box shows its count.
constexpr int32_t kFishingBaitItem = 999;

// ---- Table files ----------------------------------------------------------------------------
constexpr int32_t kFishTableVersion = 15;
constexpr int32_t kFishTableHeader = 32;
constexpr int32_t kFishRecordSize = 60;
constexpr int32_t kFishAreaRecordSize = 176;
constexpr int32_t kFishCharaRecordSize = 24;
constexpr int32_t kFishChara2RecordSize = 152;
constexpr int32_t kFishHazuRecordSize = 16;

// One loaded table: the whole file image (header copy and body) in one general-heap block.
// ids and strings are set for the fish and area tables only.
struct FishTableBlock {
  uint8_t* block;
  int32_t byteSize;
  int32_t count;        // 0 when the body did not hold what the header promised
  uint8_t* base;
  const uint8_t* records;
  const uint8_t* ids;
  const uint8_t* strings;
  int32_t stringBytes;  // bytes of the pool present in the block
};

// ---- Saved progress ---------------------------------------------------------------------------
constexpr int32_t kFishIds = 224;
constexpr int32_t kFishSpots = 32;
constexpr int32_t kFishRankEntries = 20;
constexpr int32_t kFishAreaIds = 512;
constexpr int32_t kFishSlotsPerSpot = 16;
constexpr int32_t kFishCountMax = 9999;
constexpr uint8_t kFishSlotNone = 255;
constexpr int32_t kFishMonsterMax = 9999;  // monsters caught by fishing

struct FishRecord {
  int32_t catchCount;
  int32_t sizeRecord;
  int32_t recordHolder;
  int16_t catchAreas[4];  // oldest first
  uint8_t rewardGiven[4];
};

struct FishSpotState {
  uint8_t visited;
  uint8_t slotCaught[kFishSlotsPerSpot];
  uint8_t voiced;
  int32_t fishTaken;
  int32_t areaId;  // 0: free
  int32_t slotMap[kFishSlotsPerSpot];
  float position[4];
  float radius;
  int32_t fishCount;
};

struct FishRankEntry {
  int32_t catchCount;
  int32_t rankProgress;
  int32_t rank;  // at least 1
};

struct FishingSaved {
  FishRecord fishRecords[kFishIds];
  FishSpotState spotStates[kFishSpots];
  FishRankEntry rankEntries[kFishRankEntries];
  int32_t monsFishCount;
};

// The packed block in the save image.
constexpr int32_t kFishingBlockSize = 8192;
constexpr int32_t kFishingBlockVersion = 259;
constexpr int32_t kFishingSaveOffset = 403372;

void FishingRecordsClear(FishingSaved* saved);
// block: kFishingBlockSize bytes. Wide values are cut to their stored width.
void FishingRecordsSave(const FishingSaved* saved, uint8_t* block);
// The caller zeroes saved first. A slot-map value that names no area slot loads as none.
void FishingRecordsLoad(FishingSaved* saved, const uint8_t* block);

// ---- Expanded records -------------------------------------------------------------------------
struct FishInfo {
  int32_t id;
  int32_t group;  // 1, 2, 3 or 0
  const char* texts[4];
  int32_t sizeMin;
  int32_t sizeMax;
  int32_t flags;
  int32_t kind;
  int32_t value1;
  int32_t strength;
  int32_t value3;
  float values[3];  // the two uint16 values and the hundredths value
  float fight[6];
  struct Reward {
    int32_t item;
    int32_t count;
    uint8_t received;
  } rewards[4];
  int32_t catchCount;
  int32_t sizeRecord;
  int32_t recordHolder;
  const char* catchAreaNames[4];
};

struct AreaInfo {
  int32_t id;
  const char* texts[4];  // name, two texts, the map name
  int32_t shape;
  float centre[3];
  float size[2];
  float rotation;
  int32_t spotsMin, spotsMax;
  float spacingMin, spacingMax;
  int32_t slotsMin, slotsMax, fishMin, fishMax;
  int32_t gateFlag;
  float noticeDistance;
  struct Slot {
    int32_t fishId;
    int32_t chance;
    uint32_t flags;
    int32_t index;
  } slots[16];
};

struct FishCharaInfo {
  int32_t charaKind;
  int32_t enabled;
  int32_t skill;
  float floatValue;  // default 16
  int32_t lastValue; // default 100
  int32_t curveParam;
  int32_t curveSecond;
  float curveExponent;
  int32_t bonusFlagged;
  int32_t bonusGroup2;
  int32_t bonusGroup3;
  int32_t value18;
  int32_t fishingKind;  // 1-5, 0 for another kind
  int32_t rankCatchCount;
  int32_t rankProgress;
};

// ---- The record -------------------------------------------------------------------------------
constexpr int32_t kFishGuiRows = 4;
constexpr int32_t kFishGuiSlots = 12;
constexpr int32_t kFishScreens = 6;

// A fishing bout: what the bite chose and the values the fight works from.
struct FishBout {
  Vec4 lurePos;
  Vec4 lureScreen;
  int32_t hitFlags;
  FishInfo fish;
  FishCharaInfo chara;
  uint8_t chara2[kFishChara2RecordSize];
  PlaceInfo place;
  AreaInfo area;
  const void* monsterStatus;
  SceneObject* monster;
  Vec4 monsterPoint;
  FishingSystem* system;
  // Null when the id is outside its array.
  FishRecord* fishRecord;
  FishSpotState* spotState;
  FishRankEntry* rankEntry;
  int32_t hitSlot;
  int32_t fishSize;
  int32_t sizeClass;
  int32_t repeatCount;
  float gaugeScale;
  float gaugeDrain;
  float gaugeRise;
  uint8_t onLure;
  uint8_t noFish;
  uint8_t bitten;
  uint8_t bigOnly;
};

// ---- The bout's presentation --------------------------------------------------------------
// What the bout screens, the gauge, the result board and the camera presets read of the bout;
// the driver fills it when a fish is chosen.
struct FishingBoutView {
  FishInfo fish;
  int32_t fishSize;
  int32_t sizeClass;   // 0 small, 1 medium, 2 large
  float gaugeScale;
  float gaugeDrain;
  uint8_t onLure;
  const char* placeName;   // the spot's name when the spot was visited, else null
  FishRecord* fishRecord;  // null for a fish id out of range
  FishSpotState* spotState;  // null for a spot id out of range
  int32_t hitSlot;
  int32_t areaId;
  int32_t charaKind;       // the fishing character kind 1-5
  float cameraDistance;    // of the character's second row (1.9 by default)
  float cameraAngle;       // degrees
};

// The camera of fishing mode: eight eased channels (distance, pitch, height, yaw, the fifth
// angle, the look-at point) handed to the game camera as an override.
constexpr int32_t kFishCameraChannels = 8;
struct FishingCameraTween {
  UiTween channels[kFishCameraChannels];
  int32_t applyState;  // 0 end, 1 ended, 2 blending in, 3 following, 4 set once, 5 set
  float applyTimer;
  GameContext* owner;
  int32_t modeWord;
  float targets[5];
  float rate;
  Vec4 lookAt;  // channels 5 to 7 after each step (w 0), which the override points to
  uint8_t overrideA;
  uint8_t overrideAValue;
  uint8_t overrideB;
};

constexpr int32_t kFishHelpEntries = 9;

struct FishingSystem {
  GameContext* gameContext;
  float frameDelta;
  uint32_t driverWords[3];
  float driverValues[3];
  int32_t areaKind;
  int32_t uiTexture;
  FishingSaved saved;
  FishTableBlock fishTable;
  FishSpotTable spotTable;
  FishTableBlock areaTable;
  FishTableBlock charaTable;
  FishTableBlock chara2Table;
  FishTableBlock hazuTable;
  uint32_t boutSeed;
  // The generator the spots are placed with: its own, so the thread an area change runs on
  // does not change them.
  uint32_t spotRandState;
  int32_t mode;
  float tintAlpha;
  float tintLevel;
  uint32_t tintColor;
  CFishingGUIBase* guiSlots[kFishGuiRows][kFishGuiSlots];
  uint32_t guiFreedSlot[kFishGuiRows];
  CFishingGUIBase* screens[kFishScreens];  // place, bait, character, help, gauge, result
  // Non-zero while fishing mode runs; character jobs read it without a lock.
  std::atomic<int32_t> fishingState;
  int32_t driverIndex;
  int32_t spotScanIndex;
  float spotVoiceCooldown;
  PlaceInfo* placeList;
  int32_t placeCount;
  PlaceInfo* currentPlace;
  uint32_t areaStates[kFishAreaIds];
  uint8_t missHistory[8];
  int32_t missHistoryCount;
  int32_t missHistoryPos;
  int32_t lastFishId;
  int32_t lastFishRepeat;
  // ---- The bout's presentation: what the screens read, the fight values the gauge shows, the
  // gauge model, the help entry states, and the camera tween and presets.
  FishingBoutView boutView;
  float fightTime;       // frameDelta counted up from the hook
  int32_t fishDemand;    // the direction the fish wants (7 brace)
  int32_t playerAction;  // the direction the player gives
  UiTween gaugeTween;
  float reelProgress;
  float fishPull;
  float gaugeDrainRate;
  float gaugeTotal;
  int32_t helpRequested[kFishHelpEntries];
  int32_t helpApplied[kFishHelpEntries];
  FishingCameraTween cameraTween;
  int32_t cameraPreset;
  int32_t cameraPresetArg;
  int32_t cameraSide;
  CameraParamSnapshot* cameraSave;  // the game camera's framing while fishing mode runs

  // ---- The field layer: the bout, the monster slots, the held catch, the read-ahead slots,
  // and the lure and cast points the driver keeps for the bite.
  FishBout bout;
  MonsFish monsFish;
  CatchHolder rod;
  FileSlot fileSlots[2];
  uint8_t lureOut;
  Vec4 lurePosition;
  Vec4 castPosition;

  // ---- The line and the lure's flight, and the companions while fishing. lineBuffer holds
  // kFishLineVertices while aiming; the driver owns it.
  FishLineVertex* lineBuffer;
  int32_t lineCount;
  float lineScale;   // the preview's visibility, 1 while aiming
  float linePhase;   // 0..0.1: the dots' drift along the arc
  Vec4 lureStart;
  Vec4 lurePoint;
  Vec4 lureVelocity;
  Vec4 lureTarget;
  float lureGravity;
  float lureFlightTime;
  float lureTime;
  float lureYaw;
  int32_t lureState;  // FishLureState
  Vec4 aimPoint;
  float modeTime;
  float castTime;
  float floatTime;
  CNode* catchAttach;    // the node the held catch hangs from
  Matrix44 catchMatrix;  // the held catch's matrix source while it hangs there
  // Party members faded out while fishing and their fade-out bytes before. Character jobs add
  // to the list in parallel: an addition holds hiddenPartyLock, and the count rises last.
  SceneObject* hiddenParty[4];
  uint8_t hiddenPartySaved[4];
  std::atomic<int32_t> hiddenPartyCount;
  std::atomic<int32_t> hiddenPartyLock;

  // ---- The mode driver (fishing_driver.h): the state's step and one-shot flag, where the
  // character stood at the start, the timers, the kept-visible character and its flags, the
  // lure's display, the fight and the landing.
  Vec4 startPos;
  std::atomic<int32_t> stateStep;
  std::atomic<int32_t> stateFlag;
  uint8_t partyHidden;
  float ringTime, aimHoldTime, fightTimeSpare;
  float waitTimer, rippleTimer, nibbleTimer, phaseTimer, fightVoiceTimer, reviveTimer, stepTimer;
  SceneObject* keptVisible;
  uint8_t keptVisibleSaved;
  std::atomic<int32_t> keptVisibleCount;
  uint32_t savedControl;
  int32_t mapNumber;
  float ringTimePrev;
  float castPower;
  uint32_t* speedLines;  // kFishSpeedLineVertices x 4 words
  int32_t speedLineVertexCount;
  float speedLineFade;
  float speedLineRate;
  uint8_t rodTipCached;
  Vec4 rodTip;
  Matrix44 lureMatrix;
  int32_t lureHitFlags;
  UiTween floatTween;
  uint8_t hookEffectOn;
  UiTween bobDepth;
  int32_t prevAction, newAction;  // demand and action are fishDemand and playerAction
  float phaseLength;
  Matrix44 fishPose;
  int32_t rushCountdown, phaseCounter;
  uint8_t firstRushDone, bigRush;
  float prevStickAngle, stickTurn;
  int32_t fightVoiceSpeaker;
  uint8_t reelHeld;
  uint8_t turnSaturated;
  int32_t resultFishId, landedFishId;
  uint8_t handCached;
};

constexpr int32_t kFishSpeedLines = 360;
constexpr int32_t kFishSpeedLineVertices = kFishSpeedLines * 3;

// Init loads the picture and the tables; the result says whether all five tables loaded.
bool FishingSystemInit(FishingSystem* system, GameContext* gameContext);
void FishingSystemRelease(FishingSystem* system);
bool FishingLoadTables(FishingSystem* system);

// A fish of the fish table; without a match out gets the defaults and the result is false.
bool FishLookup(FishingSystem* system, FishInfo* out, int32_t id);
void FishExpand(FishingSystem* system, FishInfo* out, const uint8_t* record, int32_t id);
void AreaExpand(FishingSystem* system, AreaInfo* out, const uint8_t* record, int32_t id);
// The area record of an id, or null.
const uint8_t* FindAreaRecord(const FishingSystem* system, int32_t id);
bool AreaLookup(FishingSystem* system, AreaInfo* out, int32_t id);
void AreaInfoClear(AreaInfo* out);
bool FishCharaLookup(FishingSystem* system, FishCharaInfo* out, int32_t kind);
// out: kFishChara2RecordSize bytes.
bool FishChara2Lookup(FishingSystem* system, uint8_t* out, int32_t kind);
// A text of the fish or area table's pool; "" for an offset outside the pool or without its end.
const char* FishTableText(const FishTableBlock* table, uint32_t offset);

uint32_t FishingUpdateTint(FishingSystem* system, int32_t kind, float t);

// Adds a catch area to a fish record; false when the area is unknown or already listed by name.
bool FishRecordAddArea(FishRecord* record, FishingSystem* system, int32_t areaId);

// Whether fishing mode runs for the context (false without one).
bool IsFishingActive(const GameContext* context);
