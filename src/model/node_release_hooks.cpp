// The release side of the shared model caches, as seen from the node tree: shared data carry
// their cache entry (an index of 0 or more; below 0 = nobody shares them), and the last user
// frees them.
#include "model/node_release_hooks.h"

#include <cstring>

#include "libmisc/heap.h"
#include "model/collision.h"
#include "model/material.h"
#include "model/model_area.h"
#include "model/model_cache.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"

bool NodeGiveBackKeyMotion(CNodeAnim* anim) { return !KeyMotionRelease(anim); }

bool NodeGiveBackMatMotion(int32_t* idWord) { return !MatMotionRelease(idWord); }

int32_t NodeGiveBackMeshSet(VPackSet* set) { return MeshCacheRelease(set); }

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
  if (set) {
    set->Free();
    set->~VPackSet();
  }
  MemFree(set);
  for (int32_t i = 0; packs && i < packCount; ++i) packs[i].Release();
  for (int32_t i = 0; indexRecords && i < packCount; ++i) indexRecords[i].Free();
  MemFree(packs);
  MemFree(indexRecords);
}

void NodeDestroyMaterials(ModelMaterial* materials, int32_t count) {
  for (int32_t i = 0; materials && i < count; ++i) materials[i].Free();
  MemFree(materials);
}

void NodeFreeCollision(CollPart* parts, int32_t partCount, VPITree* tree) {
  CollPartsFree(parts, partCount);
  VPITreeFree(tree);
}

void NodeFreeSwing(CNodeIK* swing) { MemFree(swing); }
void NodeFreeConstraint(CNodeConstrain* constrain) { MemFree(constrain); }

int32_t NodeTextureNames(const CNode* node, char (*names)[32], int32_t capacity) {
  const NodeTextureNameSource source = GetModelArea().textureNameSource;
  if (source) return source(node, names, capacity);
  // The names binding took a reference for: each mesh's material's non-empty names.
  const VPackSet* set = node->m_vpackset;
  if (!set || !node->m_material || !set->m_drawpacks) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < set->m_drawpackcount; ++i) {
    const int32_t m = set->m_drawpacks[i].material;
    if (m < 0 || m >= node->m_materialcount) continue;
    const ModelMaterial& material = node->m_material[m];
    for (int32_t j = 0; j < material.texturecount && material.textures; ++j) {
      if (!material.textures[j][0]) continue;
      if (names && count < capacity) {
        std::memcpy(names[count], material.textures[j], 32);
        names[count][31] = '\0';
      }
      ++count;
    }
  }
  return count;
}

void SetNodeTextureNameSource(NodeTextureNameSource source) { GetModelArea().textureNameSource = source; }
