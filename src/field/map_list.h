// The map list ("text/minimap.csv") and the area-name table ("text/mapname.csv") of the game
// context, as the map code reads them. A null context or an empty table answers "none".
#pragma once
#include <cstdint>

struct GameContext;
struct MapListRow;

// The area-name row of an area id: true with its name (at most 63 characters) and seal id.
bool FindAreaName(const GameContext* game, int32_t areaId, char* name, int32_t* seal);
// The row at an index of the list; false outside it.
bool MapListRowAt(const GameContext* game, int32_t index, MapListRow* row);
// The index of the first row of a map id (-1 none) and the row.
int32_t FindMapListRow(const GameContext* game, int32_t mapId, MapListRow* row);
// The floors of a map id as the map menu and the exploration grid address them: the floor count
// (column 2) and the map-id step between floors (column 1). False, and both 0, without a row.
bool MapListFloors(const GameContext* game, int32_t mapId, int32_t* floorCount, int32_t* floorStride);
