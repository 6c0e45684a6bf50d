// Mesh draw lists: bindings taken from and given back to the shared mesh cache, private bone
// copies synced from the live skin, entries that are not drawn, and the fog of a "fogset" root.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/matrix_fixture.h"
#include "model/mesh_draw_list.h"
#include "model/model_area.h"
#include "model/model_fixture.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "model/skin_bind.h"
#include "render/kernel/render_context.h"
#include "render/kernel/vpack_set.h"
#include "render/mesh/mesh_draw.h"
#include "render/texture/model_cache_data.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"

using namespace modeltest;

namespace {

struct ListDraw {
  std::string name;
  Matrix44 bone1;
};
// The draw hook has no user word, so it reaches the test's list through this pointer.
std::vector<ListDraw>* g_listDraws = nullptr;

int32_t RecordListDraw(RenderContext*, VPackSet* set, const MeshDrawRequest& request) {
  if (g_listDraws)
    g_listDraws->push_back(
        {static_cast<CNode*>(request.node)->m_name, set->m_bonebuffer ? set->m_bonebuffer[1] : Matrix44{}});
  return 1;
}

TEST(MeshDrawList, SnapshotBindingsBonesAndFog) {
  ContextScope scope;
  auto textures = std::make_unique<CTexMgr>();
  textures->meshCacheCapacity = 8;
  textures->motionCacheCapacity = 8;
  CTexMgr::Init(textures.get(), nullptr);
  std::vector<ListDraw> draws;
  g_listDraws = &draws;
  GetModelArea().draw.drawMesh = RecordListDraw;

  Matrix44 identity;
  MatrixIdentity(&identity);
  CNode root;
  std::snprintf(root.m_name, sizeof(root.m_name), "fogset_dusk");
  root.m_lightparam = {0, 0, 20, 60};
  root.m_state |= kStateFinal;
  VPackSet setA, setB;
  Matrix44 bonePalette[3];
  setA.m_bonebuffer = bonePalette;
  setA.m_bonecount = 2;
  CNode* a = Child(&root, "skinned", identity);
  CNode* b = Child(&root, "cued", identity);
  CNode* bone = Child(&root, "bone", identity);
  for (CNode* n : {a, b}) {
    n->m_drawready = 1;
    n->m_state |= kStateFinal;
    n->m_alpha = 30;
  }
  a->m_vpackset = &setA;
  b->m_vpackset = &setB;
  b->m_flags |= 0x2;  // cued nodes are not drawn from a list
  CSkinBind* skin = GiveSkin(a, "bone", {"bone", "bone"}, nullptr);
  skin->BoneMatrix(0)->m[12] = 5;
  CNode* list[] = {a, b, bone};
  root.m_nodelist = list;
  root.m_nodelistcount = 3;

  MeshDrawList dl{};
  CNode notReady;
  EXPECT_EQ(BuildMeshDrawList(&dl, &notReady), 0);
  EXPECT_EQ(dl.count, 0);
  ASSERT_EQ(BuildMeshDrawList(&dl, &root), 1);
  ASSERT_EQ(dl.count, 3);
  EXPECT_EQ(dl.entries[0].binding.set, &setA);
  EXPECT_EQ(dl.entries[1].binding.set, &setB);
  EXPECT_EQ(dl.entries[2].bindingIndex, -1);  // no mesh
  ASSERT_GE(setA.m_cacheindex, 0);
  EXPECT_EQ(textures->meshCache.entries[setA.m_cacheindex].refCount, 1);
  ASSERT_NE(dl.entries[0].bones, nullptr);
  EXPECT_EQ(dl.entries[0].bones[0].m[12], 5);

  // The live skin moves on; the list sees it only after a sync.
  skin->BoneMatrix(0)->m[12] = 7;
  a->m_worldmatrix.m[13] = 3;
  CaptureStdout([&] { DrawMeshDrawList(&dl, -1, -1, 0, nullptr); });
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].name, "skinned");
  EXPECT_EQ(draws[0].bone1.m[12], 5);
  EXPECT_FLOAT_EQ(scope.ctx->settings.fogScale, -1.0f / 40);
  EXPECT_EQ(scope.ctx->settings.fogEnd, 60);
  draws.clear();
  SyncMeshDrawMatrix(&dl);
  EXPECT_EQ(dl.entries[0].world.m[13], 3);
  CaptureStdout([&] { DrawMeshDrawList(&dl, -1, -1, 0, nullptr); });
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].bone1.m[12], 7);
  EXPECT_EQ(GetModelArea().draw.modelDrawing, 0);

  FreeMeshDrawList(&dl);
  EXPECT_EQ(dl.entries, nullptr);
  EXPECT_EQ(setA.m_cacheindex, -1);  // the last reference went back
  EXPECT_EQ(setB.m_cacheindex, -1);

  root.m_nodelist = nullptr;
  root.m_nodelistcount = 0;
  a->m_vpackset = b->m_vpackset = nullptr;
  CaptureStdout([&] { root.Release(0); });
  CTexMgr::Shutdown(textures.get());
  ResetModelArea();
  g_listDraws = nullptr;
}

}  // namespace
