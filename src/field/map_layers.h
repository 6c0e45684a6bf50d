// The layer model of a map (its 3D floor model): roof parts fading above the leader, floor and
// neighbour tints, the storey under a point, and subtree showing by name prefix.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
struct FieldScene;

// Builds the layer parts (one per node of the layer model's first flat list, alpha 1.0).
bool BuildLayerParts(FieldScene* scene);
void UpdateLayerModel(FieldScene* scene);
void TintLayerNodes(bool firstLevel, CNode* node, int32_t storey, const char* prefix, int32_t length, const Vec4& dim,
                    const Vec4& hidden);
void ScaleNodeColor(CNode* node, const Vec4& color);
void ScaleNodeAlpha(CNode* node, float factor);
bool GetMapFloorHeight(FieldScene* scene, const Vec4& position, int32_t* storey);
void ShowNodeTreeByPrefix(CNode* node, const char* prefix, int32_t length, int32_t mode, bool inside);

// The floor list panel of an area: one row per floor of the map-list row (at most 32; names past
// the fifteenth are empty), the leader marker on the leader's storey and the cursor.
void DrawMapIconsOfArea(FieldScene* scene, float x, float y, float alpha, int32_t row, int32_t leaderStorey,
                        int32_t currentStorey, float timer);
void DrawFloorList(FieldScene* scene, const char* const* names, int32_t count, float x, float y, float alpha,
                   int32_t leaderStorey, int32_t currentStorey, float timer);
