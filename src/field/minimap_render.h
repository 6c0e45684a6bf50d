// The minimap's picture of the current map: the layer model seen from the minimap camera, drawn
// into the minimap target (or, in the map view, into the full-screen target over a grey and
// blurred backdrop), and the explored-area shade that covers the cells not yet visited.
#pragma once
#include <cstdint>

struct GameScene;

// One vertex of the shade's triangle strip (the custom 3D vertex layout, 24 bytes).
struct ShadeVertex {
  float u, v;
  uint32_t color;  // alpha in the top byte, white below
  float x, y, z;
};
static_assert(sizeof(ShadeVertex) == 24);

// Records the minimap pass ("DRAW_MINIMAP") of the 3D frame.
void DrawMinimapMap(GameScene* scene);

// The shade over the world rectangle (x0, y0)-(x1, y1) at height z: a lattice of spacing
// 6.25 x scale x spacing whose alpha falls with the explored cells around each vertex, in
// triangle-strip order. texScale / scale maps world units to texture coordinates. The map's
// bits are those of mapId + k x storey (k from the map-list row). Returns a MemAlloc block the
// caller frees with MemFree, or null with *count 0.
ShadeVertex* BuildExploredShade(GameScene* scene, float x0, float y0, float x1, float y1, float z, float spacing,
                                float scale, float texScale, int32_t mapListRow, int32_t mapId, int32_t storey,
                                int32_t* count);
