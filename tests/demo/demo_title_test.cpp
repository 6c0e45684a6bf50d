// The demo title content through the engine: the shader list with its layouts, the title model
// through the .it3 reader and the skin binding, drawn by the kernel on the reference device
// with the title's projection, checked at chosen pixels of the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/model_draw_hooks.h"
#include "hal/gpu.h"
#include "libmisc/heap.h"
#include "libmisc/asset.h"
#include "libmisc/maths.h"
#include "libmisc/paths.h"
#include "model/model_area.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "model/vpack.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/shader_list.h"
#include "render/render_area.h"
#include "render/tex_fixture.h"
#include "support/capture.h"
#include "models/title_model.h"

namespace {

const std::string kDemoTitleDemo = VELMARCH_DEMO_DIR;

// The kernel's frame is 320 x 180: the title's 1920 x 1080 layout divided by 6.
constexpr float kWidth = 320.0f, kHeight = 180.0f;

class DemoTitle : public TexFixture {
 protected:
  void SetUp() override {
    AssetManagerInstall();
    TexFixture::SetUp();
    SetFolders(kDemoTitleDemo, kDemoTitleDemo);
    SetCurrentFolder(GetPathState(), kDemoTitleDemo.c_str());
    archive_ = AssetMount((kDemoTitleDemo + "/subast99.xai").c_str(), kDemoTitleDemo.c_str(), true, true);
    ASSERT_NE(archive_, 0);
    const std::string out = CaptureStdout([&] { LoadShaderListFrom(kernel(), kDemoTitleDemo.c_str()); });
    EXPECT_EQ(out, "");
  }
  void TearDown() override {
    if (archive_) AssetUnmount(archive_, true);
    ResetModelArea();
    TexFixture::TearDown();
    SetAssetHooks(nullptr);
  }

  // Loads the model and prepares it as the title does after loading; the reader's output.
  std::string Load(CNode* root, const char* path) {
    int32_t result = 0;
    const std::string out = CaptureStdout([&] {
      result = root->LoadIt3(path, 0, 1, 0, nullptr);
      root->BindBones(root, nullptr, nullptr);
      root->SetupMatrix(0);
      root->ResolveAttach(root);
      root->BuildNodeList();
      root->LinkSharedSkins();
      UpdateNodeTree(root);
      root->PreDraw(1);
    });
    EXPECT_EQ(result, 1) << out;
    return out;
  }

  // One frame of the model at an animation frame, drawn with the title's projection over a
  // black screen with depth on; the frame's target.
  const hal::gpu::Texture2D* DrawFrame(CNode* root, float frame) {
    Matrix44 identity, projection;
    MatrixIdentity(&identity);
    MatrixPerspective(&projection, 0.001745f, 1.76471f, 10.0f, 5000.0f);
    root->AnimateAndCalc(&identity, &identity, frame, 0);
    EXPECT_EQ(MessagePump(kernel()), 1);
    SetState(kernel(), SS_DMA_SET, 0, 0);
    SetState(kernel(), kStateClear, static_cast<int32_t>(0xFF000000u), 0);
    SetState(kernel(), kStateDepthBuffer, 1, 0);
    SetState(kernel(), kStateDepthTest, 1, 0);
    SetState(kernel(), kStateDepthWrite, 1, 0);
    SetState(kernel(), kStateDepthCompare, 0, 0);
    ResetModelCues();
    CaptureStdout([&] { root->Draw(&identity, &projection, -1, nullptr, nullptr, -1, -1); });
    SetState(kernel(), SS_DMA_START, 0, 0);
    const hal::gpu::Texture2D* target = kernel()->gpu.offscreenTextures[kernel()->frame.currentTarget];
    SetState(kernel(), 34, 0, 0);
    EndFrame(kernel());
    return target;
  }

  int32_t archive_ = 0;
};

// Where a model point lands in the 320 x 180 frame.
void Screen(float x, float y, float z, float* sx, float* sy) {
  Matrix44 projection;
  MatrixPerspective(&projection, 0.001745f, 1.76471f, 10.0f, 5000.0f);
  const Vec4 p{x, y, z, 1};
  Vec4 out;
  Vec3Project(&out, &p, &projection);
  *sx = (out.x + 1.0f) * 0.5f * kWidth;
  *sy = (1.0f - out.y) * 0.5f * kHeight;
}

uint32_t PixelAt(const hal::gpu::Texture2D* t, float x, float y) {
  return KernelHarness::Pixel(t, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0xFFFFFFu;
}

// 0xBBGGRR of a colour as the frame holds it.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return b << 16 | g << 8 | r; }

TEST_F(DemoTitle, ShaderListHoldsTheTwoFallbackProgramsWithTheirLayouts) {
  struct Case {
    int32_t record;
    hal::gpu::KnownShader known;
    uint8_t palette;
    std::vector<uint32_t> offsets;  // of the layout's elements, in the .ssf's order
  };
  for (const Case& c : {Case{10, hal::gpu::KnownShader::kSkinnedMesh, 1, {0, 40, 48, 96, 100}},
                        Case{18, hal::gpu::KnownShader::kMesh, 0, {0, 40, 48}}}) {
    SCOPED_TRACE(c.record);
    const ShaderProgramRecord& program = kernel()->shaders.programs[c.record];
    ASSERT_GE(program.vertex, 0);
    ASSERT_GE(program.pixel, 0);
    EXPECT_EQ(program.flags[0], c.palette);
    const ShaderListEntry& vertex = kernel()->shaders.shaderList[program.vertex];
    ASSERT_NE(vertex.shader, nullptr);
    EXPECT_EQ(vertex.shader->known(), c.known);
    ASSERT_NE(vertex.inputLayout, nullptr);
    std::vector<uint32_t> offsets;
    for (const auto& e : vertex.inputLayout->elements()) offsets.push_back(e.offset);
    EXPECT_EQ(offsets, c.offsets);
    // The pixel program binds its constants, a texture, the shadow map's depth and a sampler.
    EXPECT_EQ(kernel()->shaders.shaderList[program.pixel].bindingCount, 4);
  }
}

TEST_F(DemoTitle, ModelDrawsTheEmblemInDepthOrderAndTheBannerAtItsPose) {
  CNode root;
  EXPECT_EQ(Load(&root, "system/title.it3"), "");
  ASSERT_EQ(root.m_childcount, 3);

  // Frame 360 (three turns of the 120-frame motion, as the title shows after six seconds):
  // the emblem faces the camera and the banner is bent upwards.
  const hal::gpu::Texture2D* frame = DrawFrame(&root, 360.0f);
  const float z = title_model::kDepth, y = title_model::kEmblemY;
  float x0, y0;
  // The front plate's centre above the bar: its colour, unshaded (the emblem texture is white there).
  Screen(0, y + 0.3f, z, &x0, &y0);
  EXPECT_EQ(PixelAt(frame, x0, y0), Rgb(235, 190, 70));
  // Beside the front plate, above the bar: the back plate.
  Screen(0.55f, y + 0.3f, z, &x0, &y0);
  EXPECT_EQ(PixelAt(frame, x0, y0), Rgb(40, 70, 170));
  // On the bar's row: the front plate in front of the bar, the bar in front of the back plate.
  Screen(0.3f, y - 0.05f, z, &x0, &y0);
  EXPECT_EQ(PixelAt(frame, x0, y0), Rgb(235, 190, 70));
  Screen(0.62f, y - 0.05f, z, &x0, &y0);
  EXPECT_EQ(PixelAt(frame, x0, y0), Rgb(170, 40, 40));
  // Outside the emblem: the black screen.
  Screen(1.6f, y, z, &x0, &y0);
  EXPECT_EQ(PixelAt(frame, x0, y0), 0u);

  // The banner's far end is where the bones put it at this frame, and not where it rests at
  // frame 30 (no bend); at frame 30 the other way round.
  for (const float f : {360.0f, 30.0f}) {
    SCOPED_TRACE(f);
    frame = DrawFrame(&root, f);
    float bx, by, rx, ry;
    title_model::BannerPoint(6.6f, 0.0f, f, &bx, &by);
    title_model::BannerPoint(6.6f, 0.0f, f == 30.0f ? 0.0f : 30.0f, &rx, &ry);
    float sx, sy, ox, oy;
    Screen(bx, by, z, &sx, &sy);
    Screen(rx, ry, z, &ox, &oy);
    ASSERT_GT(std::fabs(sy - oy), 8.0f);  // the two places lie apart by more than the strip's half height
    EXPECT_NE(PixelAt(frame, sx, sy), 0u);
    EXPECT_EQ(PixelAt(frame, ox, oy), 0u);
  }
  CaptureStdout([&] { root.Release(0); });
}

// The game's hooks in the renderer's slots, as the title has them: no scene runs, the demo's
// shaders declare none of the game's slots, and the picture is the same.
TEST_F(DemoTitle, TheGameHooksDrawTheTitleModelWithoutAScene) {
  auto* game = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
  game->kernel = kernel();
  InstallGameModelDrawHooks(game);
  ASSERT_NE(GetMeshDrawHooks().program, nullptr);
  ASSERT_NE(GetMeshDrawHooks().cull, nullptr);
  EXPECT_EQ(GetModelDrawHookState().defaultBufferSize, 64);
  CNode root;
  EXPECT_EQ(Load(&root, "system/title.it3"), "");
  const hal::gpu::Texture2D* frame = DrawFrame(&root, 360.0f);
  float x0, y0;
  Screen(0, title_model::kEmblemY + 0.3f, title_model::kDepth, &x0, &y0);
  EXPECT_EQ(PixelAt(frame, x0, y0), Rgb(235, 190, 70));
  Screen(0.62f, title_model::kEmblemY - 0.05f, title_model::kDepth, &x0, &y0);
  EXPECT_EQ(PixelAt(frame, x0, y0), Rgb(170, 40, 40));
  CaptureStdout([&] { root.Release(0); });
  SetMeshDrawHooks(DefaultMeshDrawHooks());
  SetGameDrawConstantsHook(nullptr);
  ResetGameArea();
  game->~GameContext();
  MemFree(game);
}

TEST_F(DemoTitle, SecondModelLoadsWithItsOwnColours) {
  CNode root;
  EXPECT_EQ(Load(&root, "system/title2.it3"), "");
  const hal::gpu::Texture2D* frame = DrawFrame(&root, 0.0f);
  float x0, y0;
  Screen(0, title_model::kEmblemY + 0.3f, title_model::kDepth, &x0, &y0);
  EXPECT_EQ(PixelAt(frame, x0, y0), Rgb(220, 220, 235));
  CaptureStdout([&] { root.Release(0); });
}

}  // namespace

namespace {

TEST_F(DemoTitle, GuideArrowLoadsAsOnePackSeenFromBothSides) {
  CNode root;
  EXPECT_EQ(Load(&root, "system/sys_arrow.it3"), "");
  ASSERT_EQ(root.m_vpackcount, 1);
  EXPECT_EQ(root.m_vpack[0].vertexcount, 7);
  EXPECT_EQ(root.m_vpackindex[0].count, 18);
  CaptureStdout([&] { root.Release(0); });
}

}  // namespace
