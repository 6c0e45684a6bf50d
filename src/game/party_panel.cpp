#include "game/party_panel.h"

#include "game/game_area.h"

PartyPanelHooks& GetPartyPanelHooks() { return GetGameArea().partyPanel; }

void RefreshPartyPanel(GameContext* context, uint32_t bits) {
  if (const auto refresh = GetPartyPanelHooks().refresh; refresh && context) refresh(context, bits);
}
