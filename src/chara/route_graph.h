// The route graph of a map: nodes on walkable ground sampled on an 8-unit grid, each with the
// neighbours reachable by walking straight. Sampling and linking run on worker pools; the
// route search reads the finished graph.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;
struct RouteNode;

// A neighbour entry: the node, the distance (0 for the node itself), the search's work word.
struct RouteLink {
  RouteNode* node;
  float distance;
  uint16_t work;
};

struct RouteNode {
  float x, y, z;  // z: ground + 1
  float w;        // fourth component of the ground hit point
  RouteLink* links;
  int32_t linkCount;
};

struct RouteGraph {
  RouteNode* nodes;
  int32_t count;
};

constexpr float kRouteSampleStep = 8.0f;
constexpr float kRouteTileSize = 32.0f;
constexpr int32_t kRouteWorkers = 8;

// The tile grid over a model's bounds; false when it holds no tile.
struct RouteTileGrid {
  float x0, y0;
  int32_t across, down;
};
bool RouteTileGridOf(const Vec4* boundsMin, const Vec4* boundsMax, RouteTileGrid* out);

// A zeroed array with room for 128 nodes and count 0 (what the area change starts a map with).
void RouteGraphPrepare(RouteGraph* graph);
// Samples the map inside the bounds, merges the samples ahead of the nodes already present and
// links them all. workers: 8 in the game; 1 runs the same jobs on a single worker.
void BuildRouteNodes(GameScene* scene, RouteGraph* graph, const Vec4* boundsMin, const Vec4* boundsMax,
                     int32_t workers = kRouteWorkers);
// Links every node; with usePool on a pool of `workers`, else one after another here.
void LinkRouteNodes(GameScene* scene, RouteNode* nodes, int32_t count, bool usePool,
                    int32_t workers = kRouteWorkers);
// Releases every live placed object's route (waiting for routes still in use), then frees the
// neighbour lists and the node array.
void ReleaseRouteGraph(GameScene* scene, RouteGraph* graph);
// Frees the lists and the array without touching any route.
void FreeRouteGraph(RouteGraph* graph);
