// Small operations on the current map's layer model: the minimap class of its nodes, its
// bounds, and the minimap grid derived from them.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CNode;

// 3: the name begins with "layer" (A-Z folded); 2: flags hold 0x04 and 0x20; 1: any other node.
int32_t MinimapLayerClass(const char* name, uint32_t flags);
// Classes of the root's first flat list into classes[0 .. count); the node count.
int32_t BuildMinimapLayer(const CNode* root, int32_t* classes, int32_t capacity);
// Bounds over the second flat list (positions plus boxes widened by 10 in x and y, 1 in z),
// rounded outward; no node: min 999999, max -999999.
void MapLayerBounds(const CNode* root, Vec4* min, Vec4* max);

struct MinimapGrid {
  float originX, originY;
  float width, height;   // multiples of 25
  int32_t lowest, highest;
};
MinimapGrid MinimapGridOf(const Vec4& min, const Vec4& max);
