// What the expression evaluator and the symbol conversion read of the running game: flags and
// work values of the game record, the scene's items and party, and the characters. Those areas
// sit above this one, so the game installs this table of hooks; every member may be null, and a
// missing hook reads as "nothing there" (zero, null, not found).
#pragma once
#include <cstdint>

#include "libmisc/scriptvalue.h"
#include "table/game_flag_count.h"
#include "table/item_count.h"

class CalcSubject;

constexpr int32_t kCharacterStatusCount = 15;

// The fields of a character that the evaluator reads.
struct CalcCharacterView {
  float moveSpeed;
  float velocity[2];  // horizontal
  float speedScale;
  float radius;
  float height;
  float status[kCharacterStatusCount];
  int32_t stateFlags;  // bit 2: turning
  int32_t objectKind;  // 1: party character
  int32_t playerType;  // 1 to 20 for party characters
  int16_t equipment[5];
  int32_t slotNumber;
  // The current motion-slot record.
  int32_t nextAnimation;
  int32_t prevAnimation;
  int32_t stepKey;
  int32_t motion;
  int32_t process[2];  // process values of motion slots 0 and 1
  // The player record's two special motions for the ceiling test (the second counts only when
  // specialSecond is 1).
  int32_t specialMotion[2];
  int32_t specialSecond;
  float position[4];
  float yaw;
  float targetYaw;
};

// The game record and scene state that the evaluator reads.
struct CalcGameView {
  const int32_t* flags;  // kGameFlagCount entries, or null
  int32_t tickCounter;
  CalcSubject* controlled;
  const int16_t* bagCounts;      // kItemCount signed counts, or null
  const uint8_t* itemHistory;    // two bits per item for items 0 to 999, or null
  const int8_t* defeatCounts;    // 256 counts by monster type - 0x100000, or null
  int32_t partySlots[4];
  uint8_t alternateForm[6];      // of the base party characters 0 to 5
  const int16_t* partyEquip;     // 20 x 3 item ids for player types 1 to 20 (-1 empty), or null
  int32_t guestIndex;            // below 0: no guest
  const char* mapNames[2];
};

struct CalcQueries {
  void* user;  // passed to every hook
  const CalcGameView* (*game)(void* user);
  // Game record: work values by index code; the placed object of an index; objects by name.
  void (*systemValueGet)(void* user, ScriptValue* out, int32_t index);
  CalcSubject* (*objectAt)(void* user, int32_t index);
  CalcSubject* (*parseObjectRef)(void* user, const char* name, CalcSubject* defaultCharacter);
  // Characters.
  bool (*readCharacter)(void* user, CalcSubject* character, CalcCharacterView* out);
  // Writes the value of a known code into out; leaves out as it was for an unknown one.
  void (*getChrWork)(void* user, CalcSubject* character, ScriptValue* out, int32_t index);
  int32_t (*getActFlags)(void* user, CalcSubject* character);
  int32_t (*isKey)(void* user, CalcSubject* character, int32_t slot);
  int32_t (*isJumpKey)(void* user, CalcSubject* character, int32_t slot);
  int32_t (*isWalking)(void* user, CalcSubject* character);
  int32_t (*isMovingIntent)(void* user, CalcSubject* character);
  int32_t (*isAnimeEnd)(void* user, CalcSubject* character, int32_t slot);
  // Index of the motion in the character's object-set row, -1 when it has none.
  int32_t (*findMotion)(void* user, CalcSubject* character, const char* name);
  // Party and items.
  int32_t (*getItemCount)(void* user, int32_t item);
  int32_t (*getEquipBonus)(void* user, int32_t key);
  // Collision: world 0 the scene's, 1 the game's second world. Non-zero on a hit.
  int32_t (*mapVerticalRayTest)(void* user, int32_t world, const float start[3], float length);
};

// The installed table (null: none). Installing is done once, before the evaluator runs.
const CalcQueries* GetCalcQueries();
void SetCalcQueries(const CalcQueries* queries);
