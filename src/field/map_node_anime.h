// Node animations of the current map: a clip put on every node matching a name.
#pragma once
#include <cstdint>

struct FieldScene;

// name: an exact node name, or '@' and a prefix. index 0 starts the clip now (the lists are
// cleared and start at the map time), -1 appends it, n >= 1 inserts it at n unless every motion
// list of the node holds that clip there already; nodes without a motion list are left alone at
// n >= 1. Covers the main, second and layer models and the level models of every submap.
void PlayModelNodeAnime(FieldScene* scene, const char* name, const char* clip, int32_t index);
