// The party area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "party/glyph_draw.h"
#include "party/party_hooks.h"

struct PartyArea {
  GlyphSheets glyphSheets;                 // the key and pad glyph sheets
  int32_t sysIconSheets[2] = {-1, -1};     // icons 0-255 and 256-511
  // The party operations' reach into the characters and the services of later areas.
  PartyHooks partyHooks{};
};

PartyArea& GetPartyArea();
// Every member back to its start value (tests).
void ResetPartyArea();
