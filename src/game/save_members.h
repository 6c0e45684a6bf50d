// The save data of the party members as the scene keeps them: the 20 member records, their level and
// bonus status records, the party order and the item bag with its obtained bits. The save image
// packs them field by field, so the byte places below are fixed (asserted at the end).
#pragma once
#include <cstddef>
#include <cstdint>

#include "table/system_data.h"  // kPartyMembers

constexpr int32_t kPartyOrderSlots = 4;
constexpr int32_t kMemberSkillSlots = 20;
constexpr int32_t kMemberShortcuts = 8;
constexpr int32_t kEquipBonusKeys = 68;
constexpr int32_t kMemberEquipment = 5;
constexpr int32_t kItemBagCount = 1116;
constexpr int32_t kItemObtainedBytes = 251;  // two bits per item id 0-1003
constexpr int32_t kPartyFormationSlots = 6;
constexpr int32_t kCostumeSlots = 4;
constexpr int32_t kCostumeBanks = 2;

// One skill slot of a member: the skill, its rank, and the word that stays -1 until the slot has
// been put on a shortcut.
struct MemberSkillSlot {
  int16_t skillId;     // -1 none
  uint8_t flag2;
  uint8_t flag3;
  float rank;
  int32_t shortcutWord;
};

// Placement of a member's character as the scene keeps it while the character is away: three
// vectors, an 8-byte value and a 32-bit value.
struct MemberPlacement {
  float vectors[3][4];
  uint32_t value8[2];
  int32_t value;
};

struct PartyMemberRecord {
  MemberSkillSlot skillSlots[kMemberSkillSlots];  // 0
  int16_t shortcuts[kMemberShortcuts];            // 240: 0-3 skill-slot indices, 4-7 action ids; -1 empty
  int32_t scriptWord;                             // 256: work variable 175 of the member's character
  int32_t orderWord;                              // 260
  int32_t attackType;                             // 264: 24, 25, 26 or 67
  int32_t equipBonus[kEquipBonusKeys];            // 268: summed equipment bonuses by key
  int16_t equipment[kMemberEquipment];            // 540: weapon, armour, shield, accessory 1, 2; -1 empty
  int16_t unsaved550;                             // 550: not kept by the save image
  float conditionTimes[5];                        // 552
  int32_t conditionWords[5];                      // 572
  uint8_t conditionRest[20];                      // 592
  MemberPlacement placement;                      // 612
  int16_t partyTimer;                             // 672: 16-bit copy of the scene-wide party timer
  int16_t objectValue;                            // 674: a 16-bit value of the member's character
  int32_t fixedHidden;                            // 676: 1 while the member stays hidden
};

// The level and status record of a member (and of every character); the bonus record beside it
// has the same shape.
struct LevelStatus {
  int16_t level;       // 0: the growth row's default level
  int16_t classWord;
  float maxHp;
  float hp;
  float attack;
  float defence;
  float extra1;
  float extra2;
  float extra3;
  int32_t extra4;
  int32_t extra5;
  float exp;
  int32_t word44;
  int32_t vectors[3][4];  // three status vectors copied back from the character
};
using LevelStatusExtra = LevelStatus;

// The four active places: 0 the leader, 1 and 2 the followers, 3 the support member (guest);
// member numbers 0-19, -1 empty.
struct PartyOrder {
  int32_t member[kPartyOrderSlots];
};

// Signed 16-bit counts by item index; never below 0.
struct ItemBag {
  int16_t count[kItemBagCount];
};

// Two bits per item id 0-1003: the pair of id n is bits 2(n mod 4) and 2(n mod 4)+1 of byte n / 4.
struct ItemObtainedBits {
  uint8_t bits[kItemObtainedBytes];
};

// Per member four costume entries, and two stored banks of four.
struct CostumeSlots {
  int16_t slot[kPartyMembers][kCostumeSlots];
};
struct CostumeBanks {
  int16_t slot[kPartyMembers][kCostumeBanks][kCostumeSlots];
};

// The eight growth values of a member's row copied at scene start.
struct MemberExpCurve {
  float values[8];
};

static_assert(sizeof(MemberSkillSlot) == 12);
static_assert(sizeof(MemberPlacement) == 60);
static_assert(sizeof(PartyMemberRecord) == 680);
static_assert(offsetof(PartyMemberRecord, shortcuts) == 240);
static_assert(offsetof(PartyMemberRecord, scriptWord) == 256);
static_assert(offsetof(PartyMemberRecord, equipment) == 540);
static_assert(offsetof(PartyMemberRecord, conditionTimes) == 552);
static_assert(offsetof(PartyMemberRecord, placement) == 612);
static_assert(offsetof(PartyMemberRecord, partyTimer) == 672);
static_assert(offsetof(PartyMemberRecord, fixedHidden) == 676);
static_assert(sizeof(LevelStatus) == 96);
static_assert(offsetof(LevelStatus, exp) == 40);
static_assert(offsetof(LevelStatus, vectors) == 48);
static_assert(sizeof(PartyOrder) == 16);
static_assert(sizeof(ItemBag) == 2232);
static_assert(sizeof(CostumeSlots) == 160);
static_assert(sizeof(CostumeBanks) == 320);
static_assert(sizeof(MemberExpCurve) == 32);
