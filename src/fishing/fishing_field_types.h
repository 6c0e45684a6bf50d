// The records of fishing in the field: the spots of the current map and their expanded form,
// the running bout, the fishing-monster slots, the held catch and the file read-ahead slots.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"

struct FishingSystem;
struct FishRecord;
struct FishSpotState;
struct FishRankEntry;
struct GameContext;
class CFishSignObj;
class CNode;
class SceneObject;

constexpr int32_t kFishSpotMax = 31;
constexpr int32_t kFishSignNodes = 5;
constexpr float kFishParked = -100000.0f;

// One spot of the current map, with its sign and the sign model's "fish1".."fish5" nodes; the
// sign clears both when it goes away.
struct FishSpotRecord {
  CFishSignObj* sign;
  CNode* nodes[kFishSignNodes];
  uint16_t textOffsets[3];  // the area's second text, third text and name
  int16_t areaId;
  float position[3];
  float radius;
  uint32_t slotFlags[16];
  uint16_t fishIds[16];
  uint8_t chances[16];
  uint32_t flags;  // bit 0 master fish, bit 1 treasure
  float noticeDistance;
  uint8_t fishCount;
};

// The spots of the current map: records and their ids side by side, grown in steps of 16.
struct FishSpotTable {
  FishSpotRecord* block;
  int32_t* ids;
  int32_t count;
  int32_t capacity;
};

struct PlaceInfo {
  int32_t spotId;
  int32_t areaId;
  const char* areaName;
  const char* texts[2];
  float position[3];
  float radius;
  struct Slot {
    int32_t fishId;
    int32_t chance;
    uint32_t flags;
    int32_t index;
    uint8_t caught;
  } slots[16];
  uint8_t visited;
  uint8_t voiced;
  float noticeDistance;
  int32_t fishLeft;
  int32_t fishCount;
  uint32_t flags;
  CFishSignObj* sign;
  CNode* nodes[kFishSignNodes];
};

// ---- Monsters --------------------------------------------------------------------------------
constexpr int32_t kMonsFishSlots = 8;
enum MonsFishState : int32_t { kMonsFishFree, kMonsFishRequested, kMonsFishParked, kMonsFishBusy, kMonsFishDone };

struct MonsFishSlot {
  GameContext* gameContext;
  SceneObject* monster;
  char name[32];
  int32_t state;
};

struct MonsFish {
  GameContext* gameContext;
  MonsFishSlot slots[kMonsFishSlots];
};

// ---- Held catch ------------------------------------------------------------------------------
struct CatchHolder {
  GameContext* gameContext;
  Matrix44 matrix;
  const Matrix44* matrixSource;
  CNode* model;
  float frame, frameStart, frameEnd, frameRate;
  float fadeLength, alpha;
  float color[4];
  float scale;
  int32_t effectId;
  uint8_t visible, effectPlaying, loop;
};

// ---- Read-ahead ------------------------------------------------------------------------------
constexpr int32_t kFileSlotPath = 260;
enum FileSlotState : int32_t { kFileSlotIdle, kFileSlotReading, kFileSlotDone, kFileSlotFailed };

// data, size and path are written by the read thread before progress is exchanged; the main
// thread reads them only after it has seen progress non-zero.
struct FileSlot {
  int32_t state;
  std::atomic<int32_t> progress;
  uint8_t* data;
  int64_t size;
  char path[kFileSlotPath];
  uint8_t releaseWhenDone;
};
