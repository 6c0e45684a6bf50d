// A whole field frame drawn on the reference device: a map whose main model is a textured
// cube (written by the model writer) goes through the shadow map, the scene target, the
// full-screen copy into the 2D target and the composite to the frame's picture, with the
// demo's copy and composite programs; the cube's colour is found at the picture's centre.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/field_scene_rig.h"
#include "field/frame_draw2d.h"
#include "field/frame_draw3d.h"
#include "field/render_targets.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/gpu.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "model/model_area.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "platform/settings.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/shader_list.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "support/capture.h"
#include "support/it3_writer.h"
#include "support/kernel_harness.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t kPosition = 0x1, kColor = 0x40, kTexCoord = 0x100;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The camera at the origin looks along +z through the title's projection; the cube stands in
// front of it.
constexpr float kDepth = 4000.0f, kHalf = 1.5f;
constexpr uint8_t kTexel[3] = {200, 60, 30};

// A box of six faces wound clockwise seen from outside, white, the texture over each face.
std::vector<uint8_t> CubeModel() {
  it3::Writer w;
  w.Chunk("INFO", it3::InfoBody("Cube", kIdentity, 0));
  it3::VertexBuilder v(kPosition | kColor | kTexCoord);
  std::vector<uint32_t> indices;
  struct Face {
    float n[3], u[3], v[3];
  };
  const Face faces[6] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                         {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                         {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  for (const Face& f : faces) {
    const uint32_t first = static_cast<uint32_t>(v.Count());
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
      float p[3];
      for (int a = 0; a < 3; ++a) p[a] = kHalf * (f.n[a] + f.u[a] * su[k] + f.v[a] * sv[k]);
      v.Next()
          .Floats(kPosition, p[0], p[1], p[2] + kDepth, 1)
          .Bytes4(kColor, 255, 255, 255, 255)
          .Floats(kTexCoord, (su[k] + 1) * 0.5f, (1 - sv[k]) * 0.5f, 0, 0);
    }
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) indices.push_back(first + i);
  }
  w.Chunk("VP11", it3::Vp11Body({{v.Block(0), indices}}));
  it3::Material384 m;
  m.name = "cube";
  m.textures[0] = "cube.itp";
  w.Chunk("MAT3", it3::Mat3Body({m}));
  return w.Data();
}

class FramePicture : public testing::Test {
 public:
  FramePicture() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}

  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
    const std::string demo = VELMARCH_DEMO_DIR;
    ASSERT_EQ(CaptureStdout([&] { LoadShaderListFrom(kernel(), demo.c_str()); }), "");
    layoutWidth_ = GetUiLayout()->baseWidth;

    ResetFieldArea();
    // The demo's copy and composite programs, selected as the frame asks for them.
    const std::string shaders = demo + "/pcshader/";
    FieldArea& area = GetFieldArea();
    ASSERT_EQ(LoadShaderProgram(&area.copyProgram, kernel(), (shaders + "demo_copy_v.shd").c_str(),
                                (shaders + "demo_copy_p.shd").c_str()), 1);
    ASSERT_EQ(LoadShaderProgram(&area.compositeProgram, kernel(), (shaders + "demo_composite_v.shd").c_str(),
                                (shaders + "demo_composite_p.shd").c_str()), 1);
    BuildLinkedFieldScene(kernel(), mgr_.get(), &context_, &scene_, &field_);
    // Only the presence of the leader is read by the frame, never the object.
    context_->objects->leader = reinterpret_cast<CArrangeBase*>(leaderStandIn_);
    Settings& s = GetSettings();
    s.shadowResolution = 2048;
    s.shadowCasters = 1;
    // No gradation program is loaded here: its fill would be plain white, which the copy adds.
    gradation_ = s.gradation;
    s.gradation = 0;
    context_->normalsTexture = context_->linearDepthTexture = kernel()->blackTexture;
    CreateRenderTargets(context_.get());
    CreateShadowMapTarget(context_.get());

    // The map: the cube as its main model, its texture in the slot its material names.
    std::vector<uint8_t> plane;
    for (int i = 0; i < 16; ++i) plane.insert(plane.end(), {kTexel[2], kTexel[1], kTexel[0]});
    texture_ = CreateTex(mgr_.get(), "cube.itp", 4, 4, plane.data(), nullptr, 0);
    ASSERT_GE(texture_, 0);
    const std::string path = dir_.Write("cube.it3", CubeModel());
    cube_ = static_cast<CNode*>(MemAlloc(sizeof(CNode)));
    new (cube_) CNode();
    int32_t loaded = 0;
    const std::string out = CaptureStdout([&] {
      loaded = cube_->LoadIt3(path.c_str(), 0, 1, 0, nullptr);
      cube_->BindBones(cube_, nullptr, nullptr);
      cube_->SetupMatrix(0);
      cube_->ResolveAttach(cube_);
      cube_->BuildNodeList();
      cube_->LinkSharedSkins();
      UpdateNodeTree(cube_);
      cube_->PreDraw(1);
      Matrix44 identity;
      MatrixIdentity(&identity);
      cube_->AnimateAndCalc(&identity, &identity, 0.0f, 0);
    });
    ASSERT_EQ(loaded, 1) << out;
    field_->map.mainModel = cube_;
    for (uint8_t& t : field_->tint) t = 255;
    FrameSceneValues& v = field_->frame;
    MatrixIdentity(&v.view);
    MatrixPerspective(&v.projection, 0.001745f, 1.76471f, 10.0f, 5000.0f);
    v.skyProjection = v.projection;
  }
  void TearDown() override {
    field_->map.mainModel = nullptr;
    if (cube_) {
      cube_->Release(0);
      cube_->~CNode();
      MemFree(cube_);
    }
    GetSettings().gradation = gradation_;
    ReleaseRenderTargets(context_.get());
    ReleaseShadowMapTarget(context_.get());
    FieldSceneFree(field_.get());
    ReleaseShaderProgram(&GetFieldArea().copyProgram, kernel());
    ReleaseShaderProgram(&GetFieldArea().compositeProgram, kernel());
    ResetFieldArea();
    ResetModelArea();
    harness_.Stop();
    CaptureStdout([] { FileSystemEnd(); });
    GetUiLayout()->baseWidth = layoutWidth_;
  }

  RenderContext* kernel() const { return harness_.kernel(); }

  // One frame through both pass lists; the frame's picture once the draw side has run it.
  const hal::gpu::Texture2D* DrawFrame() {
    EXPECT_EQ(MessagePump(kernel()), 1);
    SetState(kernel(), SS_DMA_SET, 0, 0);
    CaptureStdout([&] {
      FieldSceneDraw3D(context_.get());
      FieldSceneDraw2D(context_.get());
    });
    SetState(kernel(), SS_DMA_START, 0, 0);
    const hal::gpu::Texture2D* picture = kernel()->gpu.offscreenTextures[kernel()->frame.currentTarget];
    EndFrame(kernel());
    FlushDrawCommands(kernel());
    return picture;
  }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  TempDir dir_;
  std::unique_ptr<GameContext> context_;
  alignas(16) unsigned char leaderStandIn_[16] = {};
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<FieldScene> field_;
  CNode* cube_ = nullptr;
  int32_t texture_ = -1;
  uint32_t layoutWidth_ = 1920;
  uint8_t gradation_ = 1;
};

// Each channel of a 0xAABBGGRR pixel within one step of r, g, b.
void ExpectColour(uint32_t pixel, int r, int g, int b, const char* where) {
  const int got[3] = {static_cast<int>(pixel & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                      static_cast<int>((pixel >> 16) & 0xFF)};
  const int want[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(got[c] - want[c]), 1) << where << " channel " << c << ": " << got[c];
}

TEST_F(FramePicture, TheCubeReachesTheCentreThroughTheTargetsAndTheComposite) {
  const struct {
    int32_t brightness;
    float factor;
  } cases[] = {{0, 1.0f}, {-20, 0.8f}};
  for (const auto& c : cases) {
    context_->brightness = c.brightness;
    const hal::gpu::Texture2D* picture = DrawFrame();
    ASSERT_NE(picture, nullptr);
    const uint32_t w = picture->desc().width, h = picture->desc().height;
    ExpectColour(KernelHarness::Pixel(picture, w / 2, h / 2), static_cast<int>(kTexel[0] * c.factor + 0.5f),
                 static_cast<int>(kTexel[1] * c.factor + 0.5f), static_cast<int>(kTexel[2] * c.factor + 0.5f),
                 "centre");
    // Around the cube the scene target's clear colour (black) comes through.
    ExpectColour(KernelHarness::Pixel(picture, 2, 2), 0, 0, 0, "corner");
  }
  // The scene target itself holds the cube where the camera looks.
  const UserRenderTarget* scene = context_->frameTargets[kFrameTargetScene];
  ASSERT_NE(scene, nullptr);
  const hal::gpu::Texture2D* colour = mgr_->records[scene->texture].texture;
  const uint32_t bgrx = KernelHarness::Pixel(colour, colour->desc().width / 2, colour->desc().height / 2);
  ExpectColour(bgrx, kTexel[2], kTexel[1], kTexel[0], "scene target");
}

// Every post-process setting on (and the map's depth of field), with the demo's programs: the
// devices know most of them by no name, so those draws leave their targets alone, and draw the
// anti-aliasing and depth-of-field programs, the demo's copy program, as plain copies. The scene
// still reaches the picture.
TEST_F(FramePicture, EveryPostProcessSettingOnStillShowsTheScene) {
  const std::string custom = std::string(VELMARCH_DEMO_DIR) + "/";
  FieldArea& area = GetFieldArea();
  int32_t loaded = 0;
  CaptureStdout([&] {
    for (int32_t i = 0; i < kCustomShaderCount; ++i) {
      char vertex[128], pixel[128];
      CustomShaderPaths(i, vertex, sizeof vertex, pixel, sizeof pixel);
      loaded += LoadShaderProgram(&area.customPrograms.items[i], kernel(), (custom + vertex).c_str(),
                                  (custom + pixel).c_str()) == 1;
    }
  });
  ASSERT_EQ(loaded, kCustomShaderCount);
  Settings& s = GetSettings();
  const Settings saved = s;
  for (const int32_t ao : {1, 2}) {
    s.ambientOcclusion = ao;
    s.glare = s.dof = s.antiAliasing = 1;
    scene_->dof.current[0] = 0.5f;  // the map's depth of field on as well
    const hal::gpu::Texture2D* picture = DrawFrame();
    ASSERT_NE(picture, nullptr);
    const uint32_t w = picture->desc().width, h = picture->desc().height;
    ExpectColour(KernelHarness::Pixel(picture, w / 2, h / 2), kTexel[0], kTexel[1], kTexel[2], "centre");
    ExpectColour(KernelHarness::Pixel(picture, 2, 2), 0, 0, 0, "corner");
  }
  s = saved;
  for (ShaderProgramObject& program : area.customPrograms.items) ReleaseShaderProgram(&program, kernel());
}

}  // namespace
