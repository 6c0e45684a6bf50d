#pragma once
// What node release gives back to the shared model caches and how it frees the data it owns
// alone. Kept in one file so that node code meets the caches here and nowhere else.
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
struct CVPackV100;
struct CNodeAnim;
struct CNodeConstrain;
struct CNodeIK;
struct CollPart;
struct ModelMaterial;
struct VPackIndex;
struct VPackSet;
struct VPITree;

// True when another node still uses the animation record (the caller only drops its pointer).
bool NodeGiveBackKeyMotion(CNodeAnim* anim);
// True when another node still uses the matrix animation of the id word.
bool NodeGiveBackMatMotion(int32_t* idWord);
// The references left on the vertex-pack set; 0 = the caller frees the set and its packs.
int32_t NodeGiveBackMeshSet(VPackSet* set);

void NodeFreeKeyMotion(CNodeAnim* anim);
void NodeFreeMatMotion(int32_t* idWord, Matrix44* matrices);
// Releases the set and each pack, frees the owned index arrays and the two arrays.
void NodeFreeMeshData(VPackSet* set, CVPackV100* packs, VPackIndex* indexRecords, int32_t packCount);
void NodeDestroyMaterials(ModelMaterial* materials, int32_t count);
void NodeFreeCollision(CollPart* parts, int32_t partCount, VPITree* tree);
void NodeFreeSwing(CNodeIK* swing);
void NodeFreeConstraint(CNodeConstrain* constrain);

// The texture names a node's drawn materials use: for each material its vertex-pack set lists
// as used, the non-empty 32-byte names. Writes up to capacity names; returns how many there are.
int32_t NodeTextureNames(const CNode* node, char (*names)[32], int32_t capacity);

// A source of a node's texture names may be installed in place of the set's own list (null =
// the set's); it has NodeTextureNames' contract.
using NodeTextureNameSource = int32_t (*)(const CNode* node, char (*names)[32], int32_t capacity);
void SetNodeTextureNameSource(NodeTextureNameSource source);
