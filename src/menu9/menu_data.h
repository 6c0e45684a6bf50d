// The menus' small questions about the party and the items: the two numberings of members
// (character ids 1-16, member indices 0-15, the second forms 10-15 of members 0-5), the party list
// kept in game flags, join states, gauge ratios, item classes, the new-skill test, the refresh
// signal of a node subtree and the camp menu's cursor memory. Nothing here keeps state.
#pragma once
#include <cstdint>

#include "menu9/menu9_node.h"

struct CampMenuRequest;
struct InvEntry;

const InvEntry* Menu9FindItemCategory(int32_t kind);
int32_t Menu9ItemCategoryClass(int32_t kind);
// Writes the six default item kinds when out is given; always 6.
int32_t Menu9DefaultKindList(int32_t* out);
float Menu9HpRatio(int32_t member);
float Menu9ExpRatio(int32_t member);
int32_t Menu9MemberVariant(int32_t type);
bool Menu9AnyNewSkill();
int32_t Menu9CharIdToSlot(int32_t id);
int32_t Menu9SlotToCharId(int32_t member);
int32_t Menu9BaseMemberType(int32_t type);
int32_t Menu9AltMemberType(int32_t type);
int32_t Menu9MemberTabCode(int32_t type);
bool Menu9IsMemberJoined(int32_t type);
int32_t Menu9PartyMember(int32_t n);
bool Menu9PartyHasMember20();
// The members of the party roster's filled places (at most six), as base member indices; the count.
int32_t Menu9RosterMembers(int32_t out[6]);
// ORs bits into the signal bits of the node and its subtree; siblings only below the start.
void Menu9MarkSubtree(CMenu9BaseNode* node, uint32_t bits, int32_t depth);

// The camp menu's open request and its cursor memory of 64 words.
struct Menu9CampOpenRequest {
  int32_t mainRow;         // -1: the remembered row
  int32_t formationCursor;
  int32_t notesTab;        // -1 none
  int32_t notesEntry;      // not written by the defaults
  int32_t notesOnly;
};
void Menu9InitCampRequest(Menu9CampOpenRequest* request);

constexpr int32_t kCampMemoryWords = 64;
enum CampMemoryWord : int32_t {
  kCampMainRow = 0,
  kCampItems1 = 1,
  kCampItemsTab = 2,
  kCampSkills1 = 3,        // 3, 4, 5
  kCampEquipMember = 6,
  kCampEquipSlotKind = 7,
  kCampEquipItem = 8,
  kCampEquipRotation = 9,  // floats 9-11
  kCampEquipHeight = 10,
  kCampEquipZoom = 11,
  kCampEquipExtraKind = 12,
  kCampNotesTab = 13,      // 13-27
  kCampNotesKept = 13,     // 13-20: the notes words the game context keeps
  kCampSystemRow = 28,
};
void Menu9InitCampMemory(int32_t* memory);
void Menu9ResetCampMemoryPage(int32_t* memory, int32_t page);
