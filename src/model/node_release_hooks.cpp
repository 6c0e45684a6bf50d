// The release side of the shared model caches, as seen from the node tree. The caches do not
// exist yet: nothing is shared, so each record is freed by the node that releases it.
#include "model/node_release_hooks.h"

#include "libmisc/heap.h"
#include "model/model_area.h"
#include "model/node_anim.h"

// Shared data carry their cache entry (an index of 0 or more; below 0 = nobody shares them). The
// caches are not wired in yet, so nothing is shared and the releasing node is the last user.
bool NodeGiveBackKeyMotion(CNodeAnim* anim) {
  (void)anim;
  return false;
}

bool NodeGiveBackMatMotion(int32_t* idWord) {
  (void)idWord;
  return false;
}

int32_t NodeGiveBackMeshSet(VPackSet* set) {
  (void)set;
  return 0;
}

void NodeFreeKeyMotion(CNodeAnim* anim) {
  if (!anim) return;
  CNodeAnim::FreeTracks(anim);
  MemFree(anim);
}

void NodeFreeMatMotion(int32_t* idWord, Matrix44* matrices) {
  MemFree(idWord);
  MemFree(matrices);
}

void NodeFreeMeshData(VPackSet* set, CVPackV100* packs, VPackIndex* indexRecords, int32_t packCount) {
  // Packs and sets have no release of their own yet: their arrays are plain blocks.
  (void)packCount;
  MemFree(set);
  MemFree(packs);
  MemFree(indexRecords);
}

void NodeDestroyMaterials(ModelMaterial* materials, int32_t count) {
  (void)count;
  MemFree(materials);
}

void NodeFreeCollision(CollPart* parts, VPITree* tree) {
  MemFree(parts);
  MemFree(tree);
}

void NodeFreeSwing(CNodeIK* swing) { MemFree(swing); }
void NodeFreeConstraint(CNodeConstrain* constrain) { MemFree(constrain); }

int32_t NodeTextureNames(const CNode* node, char (*names)[32], int32_t capacity) {
  const NodeTextureNameSource source = GetModelArea().textureNameSource;
  return source ? source(node, names, capacity) : 0;
}

void SetNodeTextureNameSource(NodeTextureNameSource source) { GetModelArea().textureNameSource = source; }
