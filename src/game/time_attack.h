// The time-attack table ("text/timeatk.tbb"): bosses, the flags of their best times and parties,
// and the packed party code of a result.
#pragma once
#include <cstdint>

struct GameContext;

constexpr int32_t kTimeAttackIds = 26;

struct TimeAttackRecord {
  int32_t id;             // 0..25
  uint32_t name;          // pool offsets
  uint32_t topicPicture;
  uint32_t namePicture;
  int32_t noteId;
  int32_t partyFlag[6];   // by rank
  int32_t unused[2];
  int32_t timeFlag[6][3]; // by rank and mode
};
static_assert(sizeof(TimeAttackRecord) == 124, "");

// The run the time-attack menu sets up and the time-attack commands advance.
struct TimeAttackRun {
  int32_t recordFlag;  // the game flag of the current stage's best time at this rank and mode
  int32_t rank;        // 0-5
  int32_t stage;       // stage id; 25: the run over every stage
  int32_t valueA;      // cleared when a run begins
  int32_t mode;        // 0-2
  int32_t valueB;      // cleared when a run begins; 1 once an all-stages run is recorded
};

struct TimeAttackTable {
  GameContext* context;
  TimeAttackRun run;   // kept across a reload of the table
  uint8_t* block;
  TimeAttackRecord* records;
  const char* pool;
  uint32_t poolSize;
  int32_t count;
  uint8_t header[24];
  int32_t idMap[kTimeAttackIds];  // record of each id, -1 none
};

// Reads the table from the data root; false, with no records, on a missing file, a wrong
// version, a short read or a text offset outside the pool.
bool LoadTimeAttackTable(TimeAttackTable* table);
void FreeTimeAttackTable(TimeAttackTable* table);
const char* TimeAttackText(const TimeAttackTable* table, uint32_t offset);

// Sort rank of a member code.
int32_t TimeAttackPartyRank(int32_t code);
// The members of a mode (3, 2 or 1 of them) coded, sorted and packed into their bits of value.
int32_t EncodeTimeAttackParty(int32_t value, int32_t mode, const int32_t members[3]);
