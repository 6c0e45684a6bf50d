// The menus' party panel as the game and the party code reach it: its member textures
// re-resolved and its nodes marked for their next drawing with bits that say why. The menu
// framework fills the hook; without it (or without a panel) a refresh does nothing.
#pragma once
#include <cstdint>

struct GameContext;

struct PartyPanelHooks {
  void (*refresh)(GameContext* context, uint32_t bits) = nullptr;
};

PartyPanelHooks& GetPartyPanelHooks();
void RefreshPartyPanel(GameContext* context, uint32_t bits);
