// Mesh draw lists: snapshots of a model's mesh nodes drawn apart from the live tree.
#include "model/mesh_draw_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libmisc/heap.h"
#include "model/model_area.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "model/skin_bind.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/vpack_set.h"
#include "render/mesh/mesh_draw.h"

namespace {

constexpr uint32_t kEntryHiddenFlags = 0xe20;
constexpr uint32_t kEntryCued = 0x2;
constexpr float kListAlphaStep = 1.0f / 30.0f;
constexpr int32_t kListDepthCodes[4] = {0, 2, 3, 4};

// The bones whose matrices a skinned node draws with: its own, or the lending binding's.
const CSkinBind* BoneSource(const CNode* node) {
  const CSkinBind* skin = node->m_skin;
  if (skin && skin->m_source && skin->m_source->m_skin && skin->m_source->m_skin->HasBones())
    return skin->m_source->m_skin;
  return skin;
}

bool OwnsBones(const CNode* node) { return node->m_skin && !node->m_skin->m_source && node->m_skin->HasBones(); }

// A reference on the node's mesh: a set already in the shared cache is found under the file and
// node names it was entered with; a private set is entered under them.
void BindMesh(CNode* node, MeshDrawEntry* entry) {
  entry->binding = MeshBinding{};
  entry->bindingIndex = -1;
  VPackSet* set = node->m_vpackset;
  if (!set) return;
  MeshBinding found;
  int32_t index = -1;
  if (set->m_cacheindex >= 0) {
    index = MeshCacheFind(node->m_filename, node->m_name, kMeshLoadPrivate, 0, &found.set, &found.packs,
                          &found.indexRecords, &found.packCount);
    if (index >= 0 && found.set != set) {
      MeshCacheRelease(found.set);  // another model's entry of the same names
      index = -1;
    }
  } else {
    const MeshBinding create{set, node->m_vpack, node->m_vpackindex, node->m_vpackcount};
    char key[2 * kNodeNameBytes];
    std::snprintf(key, sizeof(key), "%.63s:%.63s", node->m_filename, node->m_name);
    index = AcquireMeshBinding(key, &create, &found);
  }
  if (index < 0) return;
  entry->binding = found;
  entry->bindingIndex = index;
}

}  // namespace

int32_t BuildMeshDrawList(MeshDrawList* list, CNode* model) {
  list->entries = nullptr;
  list->model = nullptr;
  list->count = 0;
  if (!model || !(model->m_state & kStateFinal)) return 0;
  list->model = model;
  const int32_t count = model->m_nodelist ? model->m_nodelistcount : 0;
  if (count <= 0) return 1;
  auto* entries = static_cast<MeshDrawEntry*>(MemAlloc(sizeof(MeshDrawEntry) * static_cast<size_t>(count)));
  if (!entries) return 1;
  std::memset(static_cast<void*>(entries), 0, sizeof(MeshDrawEntry) * static_cast<size_t>(count));
  list->entries = entries;
  list->count = count;
  for (int32_t i = 0; i < count; ++i) {
    MeshDrawEntry& e = entries[i];
    CNode* node = model->m_nodelist[i];
    e.node = node;
    e.bindingIndex = -1;
    if (!node) continue;
    if (node->m_vpackset) BindMesh(node, &e);
    if (OwnsBones(node)) {
      const size_t bytes = sizeof(Matrix44) * static_cast<size_t>(node->m_skin->m_bonecount);
      e.bones = static_cast<Matrix44*>(MemAlloc(bytes));
      if (e.bones) std::memcpy(static_cast<void*>(e.bones), node->m_skin->m_bonematrices, bytes);
    }
  }
  return 1;
}

void FreeMeshDrawList(MeshDrawList* list) {
  for (int32_t i = 0; list->entries && i < list->count; ++i) {
    MeshDrawEntry& e = list->entries[i];
    MemFree(e.bones);
    if (e.binding.set) ReleaseMeshBinding(e.binding.set);
    e.node = nullptr;
    e.bones = nullptr;
    e.binding = MeshBinding{};
    e.bindingIndex = -1;
  }
  MemFree(list->entries);
  list->entries = nullptr;
  list->model = nullptr;
  list->count = 0;
}

void SyncMeshDrawMatrix(MeshDrawList* list) {
  if (!list->model) return;
  list->world = list->model->m_worldmatrix;
  for (int32_t i = 0; list->entries && i < list->count; ++i) {
    MeshDrawEntry& e = list->entries[i];
    if (!e.node) continue;
    e.world = e.node->m_worldmatrix;
    e.colorMul = e.node->m_color;
    e.colorAdd = e.node->m_coloradd;
    const CSkinBind* bones = BoneSource(e.node);
    if (e.bones && bones && bones->HasBones()) {
      const int32_t n = std::min<int32_t>(bones->m_bonecount, e.node->m_skin->m_bonecount);
      std::memcpy(static_cast<void*>(e.bones), bones->m_bonematrices, sizeof(Matrix44) * static_cast<size_t>(n));
    }
  }
}

void DrawMeshDrawList(MeshDrawList* list, int32_t a, int32_t b, int32_t ignored, const float* colour) {
  CNode* model = list->model;
  if (model && !model->m_parent && IsFogSetName(model->m_name)) ApplyFogRoot(GetRenderContext(), model);
  for (int32_t i = 0; list->entries && i < list->count; ++i) DrawMeshEntry(&list->entries[i], a, b, ignored, colour);
}

void DrawMeshEntry(MeshDrawEntry* entry, int32_t a, int32_t b, int32_t ignored, const float* colour) {
  (void)ignored;
  RenderContext* kernel = GetRenderContext();
  NodeDrawState& st = GetModelArea().draw;
  ++st.modelDrawing;
  st.meshDrawn = 0;
  const int32_t p1 = kernel ? kernel->alphaRefLow : 0;
  const int32_t p2 = kernel ? kernel->alphaRefHigh : 0;
  const Vec4 caller = colour ? Vec4{colour[0], colour[1], colour[2], colour[3]} : Vec4{1, 1, 1, 1};
  CNode* node = entry->node;
  const Vec4 hookColor{caller.x * entry->colorMul.x, caller.y * entry->colorMul.y, caller.z * entry->colorMul.z,
                       caller.w * entry->colorMul.w};
  const bool drawable = node && node->m_flags != 0 && (st.selectiveDraw == 0 || (node->m_flags & kNodeShadowCaster)) &&
                        !(node->m_flags & kEntryHiddenFlags) && node->m_drawready && entry->binding.set &&
                        !(node->m_flags & kEntryCued);
  if (drawable && (node->m_state & kStateFinal) && kernel) {
    VPackSet* set = entry->binding.set;
    if (entry->bones && OwnsBones(node) && set->m_bonebuffer) {
      const int32_t n = std::min<int32_t>(node->m_skin->m_bonecount, set->m_bonecount);
      if (n > 0) std::memcpy(static_cast<void*>(set->m_bonebuffer + 1), entry->bones, sizeof(Matrix44) * static_cast<size_t>(n));
    }
    SetState(kernel, 1, 1, 1);
    if (node->m_flags & kNodeNoDepthWrite) SetState(kernel, 5, 0, 0);
    Vec4 mul = hookColor;
    mul.w *= static_cast<float>(node->m_alpha) * kListAlphaStep;
    Vec4 add = entry->colorAdd;
    if (node->m_zfunc >= 1 && node->m_zfunc <= 4) SetState(kernel, 8, kListDepthCodes[node->m_zfunc - 1], 0);
    int32_t low = p1;
    int32_t high = node->m_alpharef ? node->m_alpharef : p2;
    if (mul.w < 1.0f) {
      if (high) high = std::max(1, static_cast<int32_t>(static_cast<float>(high) * mul.w));
      if (low) low = std::max(1, static_cast<int32_t>(static_cast<float>(low) * mul.w));
    }
    kernel->alphaRefLow = low;
    kernel->alphaRefHigh = high;
    MeshDrawRequest request;
    request.node = node;
    request.world = &entry->world;
    request.view = st.listView ? st.listView : &IdentityMatrix;
    request.projection = st.listProjection ? st.listProjection : &IdentityMatrix;
    request.program = node->m_rendertype;
    request.nodeFlags = node->m_flags;
    request.colorMul = &mul;
    request.colorAdd = &add;
    request.blendOverride = a;
    request.cullOverride = b;
    if (st.drawMesh)
      st.drawMesh(kernel, set, request);
    else
      DrawMeshSet(kernel, set, request);
    if (node->m_zfunc >= 1 && node->m_zfunc <= 4) SetState(kernel, 8, st.defaultDepth, 0);
    if (node->m_flags & kNodeNoDepthWrite) SetState(kernel, 5, 1, 0);
    st.meshDrawn = st.groupClearsDrawn[node->m_drawgroup] ? 0 : 1;
  }
  --st.modelDrawing;
  st.meshDrawn = 0;
  if (kernel) {
    kernel->alphaRefLow = p1;
    kernel->alphaRefHigh = p2;
  }
}
