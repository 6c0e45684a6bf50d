// The party panel of the menus as far as the party code refreshes it: the 20 member textures it
// shows, and the refresh marks of its node tree. The panel's screens come with the menus.
#pragma once
#include <cstdint>

#include "game/area_records.h"

class CTexMgr;
struct GameContext;

// A node of the menu tree as the refresh marks see it.
struct Menu9Node {
  uint32_t refresh = 0;
  Menu9Node* child = nullptr;  // first child
  Menu9Node* next = nullptr;   // next sibling
};
// ORs bits into the node's refresh word and, when recursive, into every descendant's.
void Menu9MarkSubtree(Menu9Node* node, uint32_t bits, int32_t recursive);

constexpr int32_t kPanelMembers = 20;
constexpr int32_t kPanelTextureName = 64;

struct Menu9PartyPanel : PartyPanelBase {
  Menu9Node node;
  char textures[kPanelMembers][kPanelTextureName];
  int32_t slots[kPanelMembers];  // -1 none
  // The name of member m's texture now; null or empty: none.
  const char* (*memberTexture)(GameContext* context, int32_t member) = nullptr;
};

// Re-resolves the member texture names; a slot whose name changed is released (the panel loads
// the new texture when it draws).
void Menu9RefreshPanelTextures(GameContext* context, Menu9PartyPanel* panel, CTexMgr* textures);
// The game's party-panel refresh: the textures, the panel's refresh bits and its child's subtree.
void Menu9PartyPanelInstall();
