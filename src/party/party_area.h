// The party area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "party/canvas2d.h"
#include "party/glyph_draw.h"
#include "party/hud_sheets.h"
#include "party/item_drops.h"
#include "party/party_hooks.h"

struct PartyArea {
  GlyphSheets glyphSheets;                 // the key and pad glyph sheets
  // The 2D drawing of the shared drawers and the sheets they draw from.
  Canvas2D canvas = RendererCanvas2D(nullptr, nullptr);
  HudSheets hudSheets;
  // The party operations' reach into the characters and the services of later areas.
  PartyHooks partyHooks{};
  // Dropped items and the map's found-item record.
  ItemDropHooks itemDrops{};
};

PartyArea& GetPartyArea();
// Every member back to its start value (tests).
void ResetPartyArea();
