// The party's records as the scene and the game context hold them beside the saved member
// records (save_members.h), and the few reads and writes of them that the game's own code makes:
// the save read, the new-game carry-over, the game time's member names, the scene records and
// the wave-defence mode's bag check. The party's operations on them are the party area's.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "game/save_members.h"
#include "libmisc/syslock.h"

class SceneObject;
struct GameContext;
struct GameScene;
struct ItemEntry;

constexpr int32_t kJoinFlagBase = 513;       // game flag 513 + m: member m has joined
constexpr int32_t kFoodSlots = 2;
constexpr int32_t kPowerUpSlots = 5;
constexpr int32_t kBonusItemSlots = 6;
constexpr int32_t kVoiceSituations = 32;
constexpr int32_t kItemLogLines = 100;
constexpr int32_t kItemLogText = 96;         // 95 characters and the terminator
constexpr int32_t kItemEventLabel = 64;     // 63 characters and the terminator

// One of the scene's two food-effect slots: type 0 empty or 1-12, the meal's icon, the time
// left in time steps.
struct FoodBuffSlot {
  int32_t type;
  int32_t icon;
  float time;
};

struct PowerUpSlot {
  float time;
  float ratio;
};

// The item-get lines the HUD shows: a ring of 100 lines with the oldest shown line, the wait
// before lines start leaving and the display timer.
struct ItemLogLine {
  char text[kItemLogText];
  uint32_t colour;
};
struct ItemLog {
  ItemLogLine lines[kItemLogLines];
  int32_t head;
  int32_t write;
  int32_t display;
  int32_t wait;
  float timer;
  SysLock lock;
};

// The party state of the scene beside the saved records (the shared skill points are the save
// area's): food and power-up slots, the bonus items, the voice cooldowns, the item log, the
// current voice speaker and the few words the item and defeat rules read.
struct PartyUpkeep {
  FoodBuffSlot food[kFoodSlots];
  PowerUpSlot powerUps[kPowerUpSlots];
  int32_t bonusItems[kBonusItemSlots];
  float voiceCooldowns[kPartyMembers][kVoiceSituations];
  ItemLog itemLog;
  uint32_t itemUsed;                       // bit 0: an item event found no script this frame
  uint8_t defeatSuppress;
  SysLock speakerLock;
  SceneObject* voiceSpeaker;
};

// The party members' effect files ("efx_ze9/efx_<object set>.efh"): the loaded data sets, their
// members and names, in load order; an entry lives while its member has a character.
constexpr int32_t kPartyEffectFiles = 20;
struct PartyEffectList {
  int32_t count;
  uint64_t handles[kPartyEffectFiles];
  int32_t members[kPartyEffectFiles];
  char names[kPartyEffectFiles][32];
};

// The roster's state beside the saved records: the formation list (member + 1, 0 empty; the
// first three mirror party positions 0-2), the member that a separation leaves in place, the
// disguise timer, the effect files and the member the next rebuild re-initialises.
struct PartyRosterState {
  int32_t formation[kPartyFormationSlots];
  int32_t pinnedMember;     // -1 none
  float disguiseTimer;
  PartyEffectList effects;
  int32_t refreshMember;    // -1 none
};

// The drops of the scene: the pending drop requests (at most 128) and, per found-list, the last
// four map names items of that list were found on (0 free).
constexpr int32_t kDropRequestLimit = 128;
constexpr int32_t kItemFoundLists = 200;
constexpr int32_t kItemFoundSlots = 4;
struct ItemDropState {
  std::atomic<int32_t> pending;
  int32_t foundAreas[kItemFoundLists][kItemFoundSlots];
};

// One row of the growth table, by character type id; row 1 is the reference row of the monster
// formula.
struct GrowthRow {
  int32_t key;
  float hpLow, hpHigh;
  float atkLow, atkHigh;
  float defLow, defHigh;
  float expA, expB;
  float extra1, extra2, extra3;   // copied unchanged into a LevelStatus
  int32_t extra4, extra5;
  float formula;                  // non-zero: the values are grades for the monster formula
  int8_t defaultLevel;            // used for a record whose level is 0
  char name[32];
};

struct GrowthTable {
  const GrowthRow* rows;
  int32_t count;
};

struct StatusTable;
// The growth rows are the status table's rows (text/status.csv), their leading fields read as
// the row's named values: the type id is the key; fields 2-9 are the three value pairs and the
// experience pair, 10-14 the five further values; the level byte (field 70) is the default
// level; the name field is the row's name. No field is known to hold the formula grade: it
// stays 0. The rows are kept in rows, count gives their number; an absent table leaves none.
void BuildGrowthRows(const StatusTable* table, std::vector<GrowthRow>* rows, GrowthTable* growth);

// What the game context keeps for the party code: the growth table and the voice lock.
struct PartyTables {
  GrowthTable growth;
  std::vector<GrowthRow> growthRows;  // what growth points at
  SysLock voiceLock;
};

constexpr int32_t kVoiceCooldownFloor = 90;
constexpr int32_t kObtainedIds = 1004;      // ItemObtainedBits covers ids 0-1003
constexpr int32_t kUniqueFirst = 1000;

// Member m's join flag (513 + m).
bool MemberJoined(const GameContext* context, int32_t m);

// The first growth row with the key, null when none.
const GrowthRow* FindGrowthRow(const GameContext* context, int32_t key);
// Total experience of n level steps (0 below 1).
int32_t LevelExpTotal(int32_t n, float a, float b);
// Member m's maximum HP (status kind 1): from its character when it has one, else from the
// stored records (the stored HP is cut down to it); at most 9999. Members 10-15 read 0-5.
float MemberMaxHp(GameScene* scene, int32_t m);
// Sets member m's level in rec and derives its values from the growth row; 1 when the level
// changed and the values were derived.
int32_t SetMemberLevel(GameScene* scene, LevelStatus* rec, int32_t m, int32_t level);

// The entry of an index 0-1115 in the context's item table, null for any other index or while
// no table is loaded.
ItemEntry* PartyItemEntry(GameScene* scene, int32_t index);
int32_t GetBagCount(GameScene* scene, int32_t item);
// The obtained bit of an id 0-1003 (low bit of its pair).
bool ItemIdObtained(GameScene* scene, int32_t id);
// The highest bag count of an item (9999 for a negative index, 1 above 1115).
int32_t ItemStackLimit(GameScene* scene, int32_t index);
// Copies owned: the bag at the entry's id, unique entries standing for it, and what joined
// members wear. 0 for an index outside 0-1115 or a wiped entry.
int32_t GetItemCount(GameScene* scene, int32_t index);

// Every voice cooldown at least 90 time steps.
void ClampMemberTable(GameScene* scene);
