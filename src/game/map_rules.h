// Small map rules shared with the rest of the game: the flag condition of event markers and the
// table look-ups, the world-map pick, the status level of an accumulated status value, and the
// cells of icons on the icon sheets.
#pragma once
#include <cstdint>

#include "game/map_tables.h"

class CNode;
struct GameScene;

// Every required flag set and no forbidden flag set; flag numbers outside 0..19999 are ignored.
bool CheckFlagCondition(const EventMarkerRecord* record);
// The first active marker after `after` (from the first when null) that matches.
const EventMarkerRecord* FindEventMarker(uint8_t any, uint8_t unshown, int32_t mapId, const EventMarkerRecord* after);
const char* GetEventMarkerText(uint32_t offset);
const char* GetWarpName(const WarpRecord* record);
const MapOpenRecord* FindMapOpenEntry(int32_t revealId);

// Which of the world view's two area models lies under the cursor: 0 none, 1 first, 2 second.
int32_t MapWorldPick(CNode* first, CNode* second, float x, float y);

// Level 0..3 of a status value: kinds 0..4 by their balance step, kinds 6 and 12..14 1 when
// positive, others 0. A step of 0 or less gives 0.
int32_t StatusValueToLevel(uint32_t kind, float value);

// Texture slot and UV rectangle of an icon; `ignored` is kept for the callers' argument lists.
int32_t GetIconUV(int32_t icon, float* uL, float* vT, float* uR, float* vB, int32_t ignored, uint8_t inset);
int32_t GetItemIconUV(GameScene* scene, int32_t icon, float* uL, float* vT, float* uR, float* vB);
int32_t GetStatusIconUV(int32_t kind, float* uL, float* vT, float* uR, float* vB, int32_t ignored, uint8_t inset);
