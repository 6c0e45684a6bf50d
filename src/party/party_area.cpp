#include "party/party_area.h"

namespace {
PartyArea g_area;
}  // namespace

PartyArea& GetPartyArea() { return g_area; }
void ResetPartyArea() { g_area = PartyArea{}; }

HudSheets& GetHudSheets() { return g_area.hudSheets; }
