// The party's member records as the rest of the game asks about them: the pairing of a
// member's two forms, the defeat test, the joined-member count, the controlled character, bag
// counts and a character's member number. The records themselves are the scene's
// (save_members.h); the party state the scene record adds for these operations is PartyUpkeep.
#pragma once
#include <cstdint>

#include "game/save_members.h"
#include "libmisc/syslock.h"

class SceneObject;
struct GameContext;
struct GameScene;
struct PartyHooks;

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

// What the game context keeps for the party code: the growth table and the voice lock.
struct PartyTables {
  GrowthTable growth;
  SysLock voiceLock;
};

// The other form of a paired member (0-5 <-> 10-15), -1 for members without one.
int32_t PairedMember(int32_t m);
// Member m's join flag (513 + m).
bool MemberJoined(const GameContext* context, int32_t m);

// A character's current HP: its own hp plus the bonus hp, at most 9999 for a party character.
float CurrentChrHp(SceneObject* chr);
bool IsChrDown(SceneObject* chr);

bool IsPartyDefeated(GameScene* scene);
int32_t CountJoinedMembers(GameScene* scene);
// The controlled character; without one, the first order position with a character becomes it.
SceneObject* GetLeaderChr(GameScene* scene);
int32_t GetBagCount(GameScene* scene, int32_t item);
// The member number of a character in the current scene's order, else its type id - 1 for a
// party character, else -1.
int32_t FindMemberPosition(SceneObject* chr);

// Queues achievement n unless it is unlocked or achievements are held.
void QueuePartyAchievement(GameContext* context, int32_t n);

// GetPartyStatusValue as far as this area knows it: from the member's character when it has
// one, else from the stored records (kinds 0-2, 7, 8, 13, 14, 30, 33).
float GetPartyStatusValue(GameScene* scene, int32_t member, int32_t kind);

