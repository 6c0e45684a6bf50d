// Operations on the current map's model trees (layer model set-up, node tests, attached models)
// and the scene's table of loaded character effect files.
#pragma once
#include <cstdint>

#include "field/map_models.h"
#include "libmisc/maths.h"

class CNode;
struct FieldScene;
struct GameScene;
struct MinimapMap;

constexpr int32_t kChrEffectFiles = 64;

struct ChrEffectEntry {
  int32_t typeId;
  uint64_t handle;  // 0: the file did not load
  char name[32];
};

// The map-model side of a field scene: the minimap grid, the layer classes, the event text, the
// attachment path and the character effect table.
struct MapModelState {
  MinimapGrid grid;
  float layerBounds[4];   // min x, min y, max x, max y
  int32_t* layerClasses;  // one per node of the layer model's first list; owned
  int32_t classCount;
  char eventText[128];    // the map-list entry's text, empty for none
  char attachPath[2][32]; // names below the parent of AttachMapModel; empty when unset
  ChrEffectEntry effects[kChrEffectFiles];
  int32_t effectCount;
};

// Loads the layer model named by the map-list row of the scene's map; none without one.
// Returns whether a layer model was loaded.
bool LoadMapLayerModel(FieldScene* scene);
// Finishes the layer model (matrices, node lists, minimap classes, per-node arrays), computes the
// minimap grid (also the map's menu size, unless the map has no grid) and hands a "file:label"
// event text to the event hook.
void SetupMapModel(FieldScene* scene);
// What the minimap exploration reads of the current map: its area key, number, floors and grid.
// False (out untouched) without a field.
bool CurrentMinimapMap(const FieldScene* scene, MinimapMap* out);
// Whether a vertical line through the position hits the named part of the layer model:
// "currentmap" is the area key, "@prefix" a prefix search.
bool IsOverMapNode(FieldScene* scene, const Vec4& position, const char* name);

enum class AttachTarget : int32_t { kMainAndSecond, kLayer };
// Adds the model source as a new node named name below the chosen parent; null when the parent
// has no model, the name is taken or the load fails.
CNode* AttachMapModel(FieldScene* scene, AttachTarget target, const char* parentName, const char* source,
                      const char* name, float x, float y, float z, float angleDegrees);

// The warp table's answer for an object id: false when the id has no entry.
using WarpTypeLookup = bool (*)(int32_t id, int32_t* type);
// A map object's minimap icon kind: warps (kind 13) become 17 or 18 by their warp type.
int32_t MinimapObjectKind(int32_t kind, int32_t id, WarpTypeLookup lookup);

// Loads the effect files of the placed monsters' types into the scene's table (at most 64) and
// hands every such monster its type's handle.
void LoadChrEffectFiles(GameScene* scene);
// Frees what SetupMapModel allocated.
void ReleaseMapModelState(MapModelState* state);
