// The wave-defence stage list ("text/intstage.csv"): per stage its id, kind, texts, wave script,
// parameters, four reward tiers, the supporters' levels and the extra rewards; and the two
// reward computations of the tally.
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;
struct InterceptBattle;
class ScrOperatorBase;

struct StageRewardTier {
  int32_t threshold;
  int32_t items[3];
  int32_t counts[3];
};

// Text fields are offsets into the string area; 0 is the empty text.
struct StageEntry {
  int32_t id;                 // col 0, value
  int32_t texts[3];           // cols 1-3
  int32_t kind;               // col 4, value
  int32_t waveScript;         // col 5, text
  int32_t text6;              // col 6
  int32_t text7;              // col 7
  int32_t waveTotal;          // col 8: the wave total of kind-5 stages
  int32_t crystalParam;       // col 10: handed to every crystal
  int32_t crystalTarget;      // col 9: what kind-7 stages must break
  int32_t value11;            // col 11
  int32_t picture;            // col 12, text: "visual/intrcpt/%s.itp"
  StageRewardTier tiers[4];   // cols 13 + 7t
  int32_t supportLevels[20];  // cols 41-60
  int32_t extraValues[4];     // cols 60, 63, 66, 69
  int32_t extraItems[4];      // cols 61, 64, 67, 70, values
  int32_t extraCounts[4];     // cols 62, 65, 68, 71
};
static_assert(sizeof(StageEntry) == 73 * 4);

constexpr int32_t kStageRecordSlots = 32;

// Entries and texts share one heap block: the entries, then the texts (first byte 0).
struct CInterceptStage {
  StageEntry* entries;
  char* strings;
  int32_t count;

  // Reads the table with the symbols of "script/inccc3.scp" (through the game's script-text
  // manager); false, with a log and an empty table, when it cannot be opened.
  static bool Init(CInterceptStage* table, GameContext* game, GameScene* scene, const char* path);
  static bool Init(CInterceptStage* table, ScrOperatorBase* scripts, const char* path);
  static void Clear(CInterceptStage* table);
  static int32_t GetKind(const CInterceptStage* table, int32_t id);
};

// The first entry of an id, or null.
const StageEntry* FindStageEntry(const CInterceptStage* table, int32_t id);
// The text at an offset of the string area ("" for 0).
const char* StageText(const CInterceptStage* table, int32_t offset);

// What the reward computations read of the scene: the running battle, the stage record's rank
// byte (-1 without a record), the battle mode byte (2: a retried battle gives no rewards), the
// running battle's reward word, and the party's bag for item counts.
struct InterceptRewardInputs {
  const InterceptBattle* battle;
  int32_t storedRank;
  uint8_t battleMode;
  int32_t rewardWord;
  GameScene* scene;
};

void ComputeInterceptRewards(const CInterceptStage* table, const InterceptRewardInputs& inputs, int32_t stageId,
                             int32_t score, int32_t* outTier, int32_t tierIds[4], int32_t tierCounts[4],
                             int32_t pickIds[4], int32_t pickCounts[4]);
void ComputeInterceptStageRewards(const CInterceptStage* table, const InterceptRewardInputs& inputs, int32_t stageId,
                                  int32_t* outFlag, int32_t ids[4], int32_t counts[4]);
