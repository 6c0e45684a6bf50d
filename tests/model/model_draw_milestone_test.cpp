// A writer-made skinned model loads, animates and draws on the reference device; the commands
// recorded for its draw are checked against a summary.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "model/it3_fixture.h"
#include "model/model_area.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "model/skin_bind.h"
#include "platform/settings.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/vpack_set.h"
#include "render/render_area.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

using namespace it3test;

namespace {

class ModelDrawMilestone : public testing::Test {
 protected:
  ModelDrawMilestone() : textures_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(textures_.get())) {}
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ResetRenderArea();
    GetSettings().anisotropic = 0;
    ASSERT_EQ(harness_.Start(), 1);
  }
  void TearDown() override {
    harness_.Stop();
    ResetRenderArea();
    ResetModelArea();
    FileCacheReset();
    FileSystemEnd();
  }
  void Put(const std::string& name, const Bytes& bytes) {
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    ASSERT_EQ(FileCacheAdd(CurrentPath(GetPathState(), name.c_str()), block, static_cast<int32_t>(bytes.size()), 1), 0);
  }
  RenderContext* kernel() const { return harness_.kernel(); }

  // The commands recorded on the row since `from`.
  std::vector<DrawCommand> Since(int32_t from) const {
    const int32_t row = kernel()->draw.recordingRow;
    const int32_t end = kernel()->draw.commands.writePos[row].load();
    std::vector<DrawCommand> out;
    for (int32_t i = from; i != end; i = (i + 1) % kRowCommands) out.push_back(kernel()->draw.commands.commands[row][i]);
    return out;
  }

  std::unique_ptr<CTexMgr_Y> textures_;
  KernelHarness harness_;
};

// Three bones, the middle one keyed to move along x from 0 to 4 over ten frames, and one
// skinned mesh of a single triangle.
Bytes SkinnedModel() {
  Writer w;
  w.Chunk("INFO", Info("Scene")).Chunk("CHID", Children({"Bone_root", "Mesh_skin"}));
  w.Chunk("INFO", Info("Bone_root", 0, 0, 1, 0)).Chunk("CHID", Children({"Bone_mid"}));
  w.Chunk("INFO", Info("Bone_mid", kNodeKeyAnimated, 0, 1, 0)).Chunk("KAN5", Kan5({{0, 0.0f}, {10, 4.0f}}));
  w.Chunk("CHID", Children({"Bone_tip"}));
  w.Chunk("INFO", Info("Bone_tip", 0, 0, 1, 0));
  w.Chunk("INFO", Info("Mesh_skin")).Chunk("VPA5", StreamPack("VPA5", 3, {0, 1, 2}));
  float m[16];
  std::memcpy(m, kIdentity, sizeof(m));
  Bytes matrices;
  for (int i = 0; i < 7; ++i) matrices.insert(matrices.end(), reinterpret_cast<uint8_t*>(m), reinterpret_cast<uint8_t*>(m) + 64);
  Writer names;
  names.Name("Bone_root", 64).Name("Bone_mid", 64).Name("Bone_tip", 64);
  Writer bon3;
  bon3.U32(3).Name("Bone_root", 64).U32(3).Packed(names.Data()).Packed(matrices).Packed(matrices);
  w.Chunk("BON3", bon3.Data());
  return w.Data();
}

TEST_F(ModelDrawMilestone, SkinnedModelLoadsAnimatesAndDraws) {
  Put("skin.it3", SkinnedModel());
  CNode root;
  CaptureStdout([&] { ASSERT_EQ(root.LoadIt3("skin.it3", 0, 1, 0, nullptr), 1); });
  root.BindBones(&root, nullptr, nullptr);
  root.SetupMatrix(0);
  root.ResolveAttach(&root);
  root.BuildNodeList();
  root.LinkSharedSkins();
  UpdateNodeTree(&root);
  root.PreDraw(1);
  CNode* mesh = root.m_children[1];
  ASSERT_NE(mesh->m_skin, nullptr);
  ASSERT_NE(mesh->m_vpackset, nullptr);
  ASSERT_EQ(mesh->m_drawready, 1);

  Matrix44 identity;
  MatrixIdentity(&identity);
  CNode* mid = root.m_children[0]->m_children[0];
  root.AnimateAndCalc(&identity, &identity, 10.0f, 0);
  EXPECT_NEAR(mid->m_worldmatrix.m[12], 4.0f, 1e-4f);  // on the last key
  root.AnimateAndCalc(&identity, &identity, 5.0f, 0);
  EXPECT_GT(mid->m_worldmatrix.m[12], 1.0f);  // between the keys
  EXPECT_LT(mid->m_worldmatrix.m[12], 3.0f);

  ASSERT_EQ(MessagePump(kernel()), 1);
  SetState(kernel(), SS_DMA_SET, 0, 0);
  const int32_t mark = kernel()->draw.commands.writePos[kernel()->draw.recordingRow].load();
  ResetModelCues();
  std::string out = CaptureStdout([&] { root.Draw(&identity, &identity, -1, nullptr, nullptr, -1, -1); });
  const std::vector<DrawCommand> recorded = Since(mark);

  // The summary: one indexed draw of the triangle; before it the texture addressing state and
  // the mesh's vertex program; the bones reach the set's palette after its identity.
  std::vector<int32_t> draws;
  int32_t states = 0;
  for (const DrawCommand& c : recorded) {
    if (c.kind == kCmdDraw) draws.push_back(static_cast<const DrawPayload*>(c.payload)->indexCount);
    if (c.kind == kCmdRenderState) ++states;
  }
  EXPECT_EQ(draws, std::vector<int32_t>{3}) << out;
  // The command list, runs of one kind shown once.
  std::string summary;
  int32_t last = -1;
  for (const DrawCommand& c : recorded) {
    if (c.kind == last) continue;
    last = c.kind;
    static constexpr const char* kNames[] = {"draw", "texture", "state", "layout", "constants", "stage"};
    summary += c.kind >= 0 && c.kind <= 5 ? kNames[c.kind] : std::to_string(c.kind);
    summary += " ";
  }
  EXPECT_EQ(summary, "layout state stage constants texture stage constants draw state layout ");
  EXPECT_GT(states, 0);
  VPackSet* set = mesh->m_vpackset;
  ASSERT_EQ(set->m_built, 1);
  ASSERT_NE(set->m_bonebuffer, nullptr);
  EXPECT_EQ(set->m_bonecount, 3);
  const Matrix44* bones = static_cast<const Matrix44*>(mesh->m_skin->m_bonematrices);
  for (int32_t b = 0; b < 3; ++b)
    EXPECT_EQ(std::memcmp(&set->m_bonebuffer[1 + b], &bones[b], sizeof(Matrix44)), 0) << b;

  SetState(kernel(), SS_DMA_START, 0, 0);
  SetState(kernel(), 34, 0, 0);
  EndFrame(kernel());
  CaptureStdout([&] { root.Release(0); });
}

}  // namespace
