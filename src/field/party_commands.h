// The event commands that change the party and its members: who is in the party, the formation,
// event characters, copying one member onto another and the camp menu's guest list; and HP,
// conditions, work values, levels, experience, SP, the EX gauge, food and power-ups.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

class CCharMgr;
struct GameContext;
struct GameScene;

// What these commands reach in areas that come later (the party's creation and placement of
// member characters, the player classes, the effect files, the menus); an empty entry does
// nothing.
struct PartyCommandHooks {
  // The member takes a free place of the order and gets a character near the leader; flag 0.
  int32_t (*joinPartyMember)(GameScene* scene, int32_t member, int32_t flag) = nullptr;
  // The member becomes the guest (order place 3).
  void (*joinGuestMember)(GameScene* scene, int32_t member) = nullptr;
  // The member leaves the order; 1 when done.
  int32_t (*separatePartyMember)(GameScene* scene, int32_t member) = nullptr;
  // Order places 0-2 from the three members (-1 empty), the member states from them, missing
  // characters created; placeAll re-places every member character around the leader.
  void (*rebuildParty)(GameScene* scene, const int32_t members[3], int32_t zero, int32_t placeAll) = nullptr;
  // Re-checks and places the party characters.
  void (*updatePartyChrs)(GameScene* scene, int32_t zero, int32_t mode) = nullptr;
  // Creates the characters the member states ask for and loads their effect files: member -1
  // with mode 1 covers every member.
  void (*recreatePartyChrs)(GameScene* scene, int32_t member, int32_t mode) = nullptr;
  // Drops the loaded effect files of members that have no character.
  void (*dropUnusedPartyEffects)(GameScene* scene) = nullptr;
  // Cancels a player character's actions.
  void (*resetActionState)(CCharMgr* chr) = nullptr;
  // Reloads the face icons and refreshes the party panel's textures and drawing.
  void (*refreshFacesAndPanel)(GameContext* context) = nullptr;
};

PartyCommandHooks& GetPartyCommandHooks();

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallPartyCommands(ScriptHandler* table);
