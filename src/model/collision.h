#pragma once
// Collision data of a model node: the triangle list built from its vertex packs and the
// bounding-box tree stored in the model file.
#include <cstdint>

#include "libmisc/maths.h"

// One triangle of a node's triangle list: corners in index order, the plane
// n = (c0 - c1) x (c2 - c1) (not normalised) with d = -(n . c1), and a box widened by 40 units.
struct CollPartTri {
  Vec4 c0, c1, c2;
  float plane[4];
  int16_t boxmin[3];
  int16_t boxmax[3];
};

// One vertex pack's share of the list. The part records and all triangles lie in one block.
struct CollPart {
  float reserved;
  int32_t triangleCount;
  Vec4 boxmin;
  Vec4 boxmax;
  CollPartTri* triangles;
};

// A tree triangle, as stored in the file (76 bytes in both chunk forms).
struct VPITreeTri {
  float normal[3];
  float d;
  float c0[3], c1[3], c2[3];
  float boxmin[3];
  float boxmax[3];
};
static_assert(sizeof(VPITreeTri) == 76, "tree triangles are the file's 76-byte records");

// A tree node in the 16-bit form. Internal when child[0] is not 0 (node 0 is the root, never a
// child); a leaf lists `count` triangles through indices[first .. first + count).
struct VPITreeNode {
  float boxmin[3];
  float boxmax[3];
  uint16_t child[2];
  int16_t count;
  uint16_t first;
};
static_assert(sizeof(VPITreeNode) == 32, "tree nodes are the file's 32-byte records");

// The three arrays lie in one block (triangles, nodes, indices), pointed to by triangles.
// A tree that exists has passed validation: every child lies in 1..nodeCount-1 and is the child
// of one node only, every leaf range lies inside indexCount, and every listed index is below
// triangleCount.
struct VPITree {
  int32_t nodeCount;
  int32_t triangleCount;
  VPITreeTri* triangles;
  VPITreeNode* nodes;
  uint16_t* indices;
  int32_t indexCount;
};

constexpr int32_t kVPITreeMaxNodes = 65536;
constexpr int32_t kVPITreeMaxTriangles = 65536;

// Reads a tree chunk body (ATRE: 16-bit blocks; ATR2: 32-bit blocks converted) of `bytes`
// bytes. A tree that fails validation is dropped with a log: null.
VPITree* VPITreeRead(const uint8_t* body, int64_t bytes, bool wide);
// A new tree with its own copy of every array of source (instancing); null for null.
VPITree* VPITreeCopy(const VPITree* source);
void VPITreeFree(VPITree* tree);
// Bytes a tree occupies as the memory-size query counts them (0 for null).
int64_t VPITreeMemorySize(const VPITree* tree);
// A copy of a node's triangle list of count entries (instancing).
CollPart* CollPartsCopy(const CollPart* source, int32_t count);
void CollPartsFree(CollPart* parts, int32_t count);
