// What the notes and records screens, the achievement conditions and some script commands
// count: completion rates (per mille) of items, quests, note categories, member skills, the
// wave-defence rematch records and map exploration, and the record counters kept in game flags.
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;

// A quest as the rates read it; `parent` < 0 marks a chain head, `next` is the index of the
// successor in the table (-1 none).
struct QuestRecord {
  int32_t id;
  int32_t parent;
  int32_t next;
  int32_t steps;
  int32_t objectives;       // objective count
  uint8_t objectiveSet[4];  // which of the four objective slots are used
  int32_t key;              // the keyed flag of the step reached
};

// A per-map count row: map id and the expected count.
struct MapCountRecord {
  int32_t mapId;
  int32_t count;
};

// The monster-notes table: type id and its listed flag.
struct MonsterNoteRecord {
  int32_t typeId;
  uint8_t listed;
};

// The tables behind the rates, owned by the menus and the map code that load them; each may be
// empty. The exploration records are the seal regions of the map data (GetSealRegionData).
struct RecordSources {
  const QuestRecord* quests = nullptr;
  int32_t questCount = 0;
  const int32_t* minimapMaps = nullptr;  // the minimap table's map ids
  int32_t minimapCount = 0;
  const MapCountRecord* mapCountsA = nullptr;
  int32_t mapCountsACount = 0;
  const MapCountRecord* mapCountsB = nullptr;
  int32_t mapCountsBCount = 0;
  const MonsterNoteRecord* monsterNotes = nullptr;
  int32_t monsterNoteCount = 0;
  // Whether the notes know quest `id` (GetNoteEntry (id, kind, slot)); null: no.
  bool (*noteEntry)(int32_t id, int32_t kind, int32_t slot) = nullptr;
  // Menu9GetKeyedFlag: the flag value behind a quest key; null: 0.
  int32_t (*keyedFlag)(GameContext* context, int32_t key) = nullptr;
};

constexpr int32_t kMapRecordIds = 574;
constexpr int32_t kFlagRematch = 9850;
constexpr int32_t kFlagMoneyRecord = 9901;
constexpr int32_t kFlagDistance = 9902;
constexpr int32_t kFlagFlashGuard = 9903;
constexpr int32_t kRecordCounterMax = 9999;
constexpr int32_t kMonsterTypes = 256;

// The common rule: 1000 when (done > 0 and done == total) or total <= 0; else done x 1000 / total
// in single precision, truncated and clamped to 0-1000.
int32_t CompletionRate(int32_t done, int32_t total);

constexpr int32_t kInventoryCategories = 19;
constexpr int32_t kInventoryListItems = 2048;  // what outItems must hold; later entries are counted no more
// The inventory screen's lists: per category (at most 19; the id-18 category takes the listed
// items no other category holds) its total, its obtained count and its id, then each listed
// item's index, or -1 while it is not obtained. Every output may be null. The categories with
// a total.
int32_t BuildInventoryList(GameScene* scene, int32_t* totals, int32_t* obtained, int32_t* categoryIds,
                           int32_t* outCategoryCount, int32_t* outItems, int32_t* outItemCount);
int32_t GetItemCompletionRate(GameScene* scene, int32_t* outDone, int32_t* outTotal);
int32_t GetQuestCompletionRate(GameScene* scene, int32_t mode, int32_t* outDone, int32_t* outTotal);
int32_t GetNoteRate08(GameScene* scene, int32_t* outDone, int32_t* outTotal);
int32_t GetNoteRate16(GameScene* scene, int32_t* outDone, int32_t* outTotal);
int32_t GetNoteRate17(GameScene* scene, int32_t* outDone, int32_t* outTotal);
int32_t GetNoteRate18(GameScene* scene, int32_t* outDone, int32_t* outTotal);
int32_t GetMemberSkillRate(GameScene* scene, int32_t member, int32_t* outDone, int32_t* outTotal);
int32_t GetRematchRate(GameScene* scene, int32_t* outDone, int32_t* outTotal);
// `value`: the count in the high 32 bits (0 when negative), a flag in the low 32 bits.
bool SetRematchRecord(GameScene* scene, int32_t k, int64_t value);
// Units of 1/100,000; 0 when the cells sum to 0.
int32_t GetMapCompletionRate(GameScene* scene);
void GetMapCompletionCounts(GameScene* scene, int32_t* outDone, int32_t* outTotal);
void GetMapMarkerCounts(GameScene* scene, int32_t* outDone, int32_t* outTotal);
void UpdateMoneyRecord(GameScene* scene);

RecordSources& GetRecordSources();
