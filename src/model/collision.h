#pragma once
// Collision data of a model node: the triangle list built from its vertex packs and the
// bounding-box tree stored in the model file.
#include <cstdint>

struct VPITree;
struct CollPart;

// Reads a tree chunk body (ATRE: 16-bit blocks; ATR2: 32-bit blocks converted) of `bytes`
// bytes. A tree that fails validation is dropped with a log: null.
VPITree* VPITreeRead(const uint8_t* body, int64_t bytes, bool wide);
// A new tree with its own copy of every array of source (instancing); null for null.
VPITree* VPITreeCopy(const VPITree* source);
void VPITreeFree(VPITree* tree);
// A copy of a node's triangle list of count entries (instancing).
CollPart* CollPartsCopy(const CollPart* source, int32_t count);
void CollPartsFree(CollPart* parts, int32_t count);
