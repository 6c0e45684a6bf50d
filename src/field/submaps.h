// Submaps: large scenery pieces kept in up to five levels of detail, a level chosen each frame
// from the camera's distance or, when the map names a region model, from the region nodes that
// lie above and below the camera. Kept in the "CSubMap" pool of the field area.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "model/lod_model.h"

class CNode;
struct FieldScene;
struct GameScene;

constexpr int32_t kSubMapPool = 200;

struct CSubMap {
  LodModel lod;  // level = chosen level, levelCap = forced level
  Matrix44 matrix;
  int32_t shadeIds[kLodLevels];  // the level slot the SHADE_ list was built for
  int32_t shadeCounts[kLodLevels];
  CNode** shadeLists[kLodLevels];
  // Per level slot, for the map drawing: 2 while the slot's model is a deferred level that has
  // arrived, else 1 (RefreshMapObjectStates).
  int32_t levelStates[kLodLevels];
};

// The map's side: the region model and the submaps in draw order.
struct SubMapSet {
  CNode* region;
  CSubMap** list;
  int32_t count;
  int32_t sortCount;  // -1 until sorted
};

bool CreateSubMapList(FieldScene* scene, int32_t count);
bool AddSubMap(FieldScene* scene, const char* file);
bool LoadSubMapRegion(FieldScene* scene, const char* file);
void ReleaseSubMaps(FieldScene* scene);
void RebuildSubMapShadeLists();
// Radius from the bounds (at least 0.5) and the five level distances a .. 5a, a = 7.5 r^0.75.
void SizeSubMapLevels(CSubMap* s);
// Forced level when set and below the level, else the level.
int32_t SubMapEffectiveLevel(const CSubMap* s);
int32_t CompareSubMapOrder(const CSubMap* a, const CSubMap* b);
// The submap step of the map frame: level choice, animation, the sort.
void StepSubMaps(FieldScene* scene);
int32_t SubMapCount();
// The background level loads of every submap stepped (started only while game flag 745 is
// clear), the level states of their slots, then the shade lists.
void RefreshMapObjectStates(GameScene* scene);
// True while a deferred level of some submap is still being loaded.
bool AnyMapObjectBusy();
CSubMap* SubMapAtIndex(int32_t index);
// The area's pools, emptied with what their records own (the area reset).
void ReleaseFieldPools();
