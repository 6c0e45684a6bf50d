#pragma once
// Mesh draw lists: a snapshot of a loaded model (per mesh node: world matrix, colours, a private
// copy of its bone matrices and a reference to its mesh binding) that can be drawn while the
// live tree moves on.
#include <cstdint>

#include "libmisc/maths.h"
#include "model/model_cache.h"

class CNode;

struct MeshDrawEntry {
  Matrix44 world;
  Vec4 colorMul;
  Vec4 colorAdd;
  CNode* node;
  Matrix44* bones;        // private copy, bone count matrices, or null
  MeshBinding binding;    // binding.set null: the node has no mesh binding
  int32_t bindingIndex;   // -1 without one
};

struct MeshDrawList {
  Matrix44 world;
  MeshDrawEntry* entries;
  CNode* model;
  int32_t count;
};

// 1 when built; 0 for a model that is not ready to draw (the list is then empty).
int32_t BuildMeshDrawList(MeshDrawList* list, CNode* model);
void FreeMeshDrawList(MeshDrawList* list);
void SyncMeshDrawMatrix(MeshDrawList* list);
// a and b are handed to the mesh draw as its two overrides; colour may be null (1, 1, 1, 1).
void DrawMeshDrawList(MeshDrawList* list, int32_t a, int32_t b, int32_t ignored, const float* colour);
void DrawMeshEntry(MeshDrawEntry* entry, int32_t a, int32_t b, int32_t ignored, const float* colour);
