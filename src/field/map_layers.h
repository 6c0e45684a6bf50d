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
