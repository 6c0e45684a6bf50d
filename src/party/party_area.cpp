#include "party/party_area.h"

namespace {
PartyArea g_area;
}  // namespace

PartyArea& GetPartyArea() { return g_area; }
void ResetPartyArea() { g_area = PartyArea{}; }
