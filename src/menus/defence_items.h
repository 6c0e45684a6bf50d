// The wave-defence items the defence-item screen ranks up: one record per kind and level, built
// from the item table (defence items are sub-kind 8 items whose detail record holds the model,
// view and growth values) each time the screen is made; the progress itself is the packed state
// in game flags 9850-9851 that the wave defence reads. A rank-up costs the materials of the mix
// recipe whose product is the next level's item.
#pragma once
#include <cstdint>

struct MixRecipe;
struct GameScene;

constexpr int32_t kDefenceKinds = 5;
constexpr int32_t kDefenceBonuses = 7;
constexpr int32_t kDefenceNodeNames = 4;
constexpr int32_t kDefenceNodeNameBytes = 64;
constexpr int32_t kDefenceModelBytes = 260;
constexpr int32_t kDefenceMaxRecords = 37;
constexpr int32_t kDefenceItemSubKind = 8;

// Where a defence item's numbers sit in its detail record's twelve values; the model file is the
// record's text.
enum DefenceDetailValue : int32_t {
  kDefenceDetailLevel = 0,
  kDefenceDetailGrowth = 1,
  kDefenceDetailFirstFrame = 2,
  kDefenceDetailLastFrame = 3,
  kDefenceDetailEffect = 4,
  kDefenceDetailInterval = 5,
  kDefenceDetailDistance = 6,
  kDefenceDetailPitch = 7,
  kDefenceDetailTargetX = 8,  // x, y, z in tenths
};

struct DefenceItemRecord {
  int32_t position;
  int32_t kind;
  int32_t level;
  int32_t item;  // -1 in a blank record
  int32_t growthId;
  uint8_t isFirstLevel;
  uint8_t isKind1;
  int32_t minimum;
  int32_t maximum;
  int32_t markCount;
  int32_t bonuses[kDefenceBonuses];
  char model[kDefenceModelBytes];
  float firstFrame, lastFrame;
  char timerNodes[kDefenceNodeNames][kDefenceNodeNameBytes];
  int32_t timerNodeCount;
  char hiddenNodes[kDefenceNodeNames][kDefenceNodeNameBytes];
  int32_t hiddenNodeCount;
  int32_t effectId;
  float effectInterval;
  char effectNode[kDefenceNodeNameBytes];
  int32_t rankupEffectId;
  float rankupEffectScale[3];
  float cameraDistance;
  float cameraPitch;
  float targetOffset[4];
  const MixRecipe* recipe;
};

// The node keywords of a defence item's third text: "#gtimer", "#hide" and "#efxnode" switch
// the list the following names go to, "=" empties the current list, ";" is skipped.
void ParseDefenceNodeKeywords(DefenceItemRecord* record, const char* text);

void BuildDefenceItemRecord(DefenceItemRecord* record, int32_t position, int32_t kind, int32_t level,
                            int32_t minimum, int32_t maximum, int32_t markCount, int32_t baseItem);

struct DefenceItemTable {
  DefenceItemRecord* records = nullptr;
  int32_t count = 0;
};
// Fills the table (flags 749-751 leave kinds 2-4 out); an allocation failure leaves it empty.
void BuildDefenceItemTable(DefenceItemTable* table);
void FreeDefenceItemTable(DefenceItemTable* table);

// The packed state's current level of a kind: the level nibble for kind 0, for kinds 1-4 the
// level nibble when owned, else -1.
int32_t DefenceCurrentLevel(int32_t kind);
// The record a list position shows now, or null.
const DefenceItemRecord* DefenceCurrentRecord(const DefenceItemTable& table, int32_t position);
const DefenceItemRecord* FindNextDefenceRank(const DefenceItemTable& table, const DefenceItemRecord* record);
// Writes the state after a rank-up from record to next; false when the step is refused.
bool ApplyDefenceItemRank(const DefenceItemRecord* record, const DefenceItemRecord* next);
