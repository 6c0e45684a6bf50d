// Characters placed by name: the first spawn of a name reads its status row and its ".sab"
// action-table file and keeps a snapshot of the finished character (a StatusRecord in the
// "StatusMgr" pool); later spawns of the name clone the snapshot. Records go again when no live
// character of their type id remains.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/save_members.h"
#include "libmisc/scriptvalue.h"
#include "monster/monster.h"

class CArrangeBase;
class CCharMgr;

constexpr int32_t kSabFileBytes = 11016;
constexpr int32_t kAiTableBytes = 10944;   // 72 entries of 152 bytes, file bytes 72-11015
constexpr int32_t kAiSettingsBytes = 48;   // three blocks of 16, file bytes 20-67
constexpr int32_t kStatusRecordCapacity = 128;
constexpr int32_t kValueTokenMax = 255;    // the longest token the value reader evaluates

// What a spawn copies from the status row into the character, and the snapshot gives back.
struct StatusParams {
  LevelStatus status;       // level, its companion word, maximum health and the status values
  float maxHp;              // health and maximum health
  float moveSpeed;          // the current and the base movement speed
  float radius;             // the body radius
  float searchRange;        // monsters: how far they notice the party
  float moneyValue;
  int32_t expValue;
  int32_t dropRange[2];
};

struct StatusRecord {
  char name[32];         // the spawn name
  char chrId[32];        // the character id text
  char modelFolder[64];
  int32_t typeId;
  StatusParams params;
  uint8_t aiSettings[kAiSettingsBytes];  // the first word is the AI text id
  MonsterActEntry* aiTable;              // in the record's own block; shared by every spawn of the name
  int32_t spawnCount;                    // characters made from the record, the first included
};

// The new character for a name (first from its record, else from its status row), or null.
CArrangeBase* SpawnCharacterFromParam(const char* name);
// Adds a record for the name taking the snapshot from the character. A monster's table (a
// MemAlloc block) passes to the record, which keeps it in its own block and points the monster
// at that copy. Null when the pool refused it (logged; the character keeps its table, which is
// freed when its type id is pruned).
StatusRecord* CreateStatusRecord(const char* name, int32_t typeId, CCharMgr* character);
CArrangeBase* SpawnFromStatusRecord(StatusRecord* record);
// The first record of the name, ASCII case ignored; null for none. Safe against loader jobs
// adding records.
StatusRecord* FindStatusRecord(const char* name);
// The first record of the type id; null for none.
StatusRecord* FindStatusRecordOfType(int32_t typeId);
void ApplyStatusRecord(const StatusRecord* record, CCharMgr* character);
// Drops the records (and their AI tables) of type ids no live placed object has; the records
// of the playable ids 1-6, 8 and 9 stay.
void PruneStatusRecords();
// Drops every record and AI table; no character may still run on one (the end of a run, tests).
void StatusMgrClear();
int32_t StatusRecordCount();

// Evaluates the first `length` characters of an AI-text token for the character: the float
// when it differs from the int by 0.0001 or more (flag set), else the int. Always 1.
int32_t ReadCharValueToken(const char* text, ScriptValue* out, CCharMgr* character, int32_t length);

// The ".sab" image checks: the settings blocks and, unless the table-off flag is set, the table.
// False for an image that is not whole or whose table cannot run (a root start outside 0-7, no
// entry at all, an expression running past its field), the reason in why when given; table
// and settings are then left zero.
bool ReadSabImage(const uint8_t* file, size_t size, uint8_t settings[kAiSettingsBytes], MonsterActEntry* table,
                  char* why = nullptr, size_t whySize = 0);

// Installs the record hooks of the placement, the loader and the monsters.
void StatusRecordsInstall();
