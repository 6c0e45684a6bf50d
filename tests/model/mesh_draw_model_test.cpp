#include <gtest/gtest.h>

#include "it3_fixture.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/mesh/mesh_draw.h"
#include "support/kernel_harness.h"

namespace {

using namespace it3test;

class ModelMeshDraw : public It3Env {
 protected:
  ModelMeshDraw() { kernelStartsTextures_ = true; }
};

// A mesh node loaded by the model reader builds its draw set and records one draw per pack.
TEST_F(ModelMeshDraw, ALoadedMeshBuildsAndRecordsItsDraws) {
  KernelHarness::Options options;
  options.textureManager = textures_.get();
  KernelHarness harness(options);
  ASSERT_EQ(harness.Start(), 1);
  RenderContext* k = harness.kernel();
  Writer w;
  w.Chunk("INFO", Info("Scene")).Chunk("CHID", Children({"Mesh_a"}));
  w.Chunk("INFO", Info("Mesh_a", 0, 1, 0, 0)).Chunk("VPA5", StreamPack("VPA5", 4, {0, 1, 2, 1, 3, 2}));
  Put("hero.it3", w.Data());
  CNode root;
  int32_t loaded = 0;
  CaptureStdout([&] { loaded = root.LoadIt3("hero.it3", 0, 0, 0, nullptr); });
  ASSERT_EQ(loaded, 1);
  CNode* mesh = root.m_children[0];
  ASSERT_NE(mesh->m_vpackset, nullptr);
  VPackSet* set = mesh->m_vpackset;
  set->Build(mesh->m_vpack, mesh->m_vpackindex, mesh->m_vpackcount, mesh->m_material, mesh->m_materialcount,
             mesh->m_rendertype, 0);
  ASSERT_EQ(set->m_built, 1);
  ASSERT_EQ(set->m_drawpackcount, 1);

  ASSERT_EQ(MessagePump(k), 1);
  SetState(k, SS_DMA_SET, 0, 0);
  const int32_t row = k->draw.recordingRow;
  const int32_t mark = k->draw.commands.writePos[row].load();
  MeshDrawRequest request;
  request.node = mesh;
  request.world = request.view = request.projection = &IdentityMatrix;
  request.program = mesh->m_rendertype;
  ASSERT_EQ(DrawMeshSet(k, set, request), 1);
  std::vector<const DrawPayload*> draws;
  for (int32_t i = mark; i != k->draw.commands.writePos[row].load(); ++i)
    if (k->draw.commands.commands[row][i].kind == kCmdDraw)
      draws.push_back(static_cast<const DrawPayload*>(k->draw.commands.commands[row][i].payload));
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->indexCount, 6);
  EXPECT_EQ(draws[0]->stride, set->m_vpacks[0].stride);
  SetState(k, SS_DMA_START, 0, 0);
  SetState(k, 34, 0, 0);
  EndFrame(k);
  root.Release(0);  // gives the set's buffers back while the kernel is there
  harness.Stop();
}

}  // namespace
