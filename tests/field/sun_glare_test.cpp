// The sun passes of the field frame on the reference device: what a sun behind the camera
// leaves out, the flare's fade and placement along its axis, the gradation switch, and the
// occlusion samples that a wall in front of the sun hides.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/field_scene_rig.h"
#include "field/frame_draw3d.h"
#include "field/map_frame.h"
#include "field/render_targets.h"
#include "field/sun_glare.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/filesystem.h"
#include "platform/settings.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/shader_list.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "support/capture.h"
#include "support/kernel_harness.h"
#include "support/recording_frame_hooks.h"
#include "table/item_tables.h"

namespace {

class SunWorld : public testing::Test {
 public:
  SunWorld() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}

  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
    ASSERT_EQ(CaptureStdout([&] { LoadShaderListFrom(kernel(), VELMARCH_DEMO_DIR); }), "");
    ResetFieldArea();
    BuildLinkedFieldScene(kernel(), mgr_.get(), &context_, &scene_, &field_);
    context_->normalsTexture = context_->linearDepthTexture = kernel()->blackTexture;
    CreateRenderTargets(context_.get());
    // The gradation program as the frame loads it; the devices draw nothing with it.
    const std::string custom = std::string(VELMARCH_DEMO_DIR) + "/pcshader/custom/";
    ASSERT_EQ(LoadShaderProgram(&Grad(), kernel(), (custom + "grad_vv.shd").c_str(), (custom + "grad_p.shd").c_str()),
              1);
    Settings& s = GetSettings();
    s.gradation = s.lensFlare = 1;
    rec_ = std::make_unique<RecordingFrameHooks>(kernel());
    rec_->Install();
    GetFieldArea().frameHooks.sprite = [](GameContext*, const FrameSprite& s) { Sprites().push_back(s); };
    Sprites().clear();
    SetState(kernel(), SS_DMA_SET, 0, 0);
    rec_->Start();
    // A pinhole camera at the origin looking along +z: a point (x, y, z) lands at (x/z, y/z).
    FrameSceneValues& v = field_->frame;
    MatrixIdentity(&v.projection);
    v.projection.m[11] = 1.0f;
    v.projection.m[15] = 0.0f;
    v.eye = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    v.target = Vec4{0.0f, 0.0f, 1.0f, 1.0f};
    v.fovY = 1.0f;
    v.aspect = 16.0f / 9.0f;
    SunAt(0.0f, 0.0f);
  }
  void TearDown() override {
    LensFlareTable* table = context_->lensFlares.get();
    table->entries = nullptr;
    table->count = 0;
    ReleaseRenderTargets(context_.get());
    FieldSceneFree(field_.get());
    rec_.reset();
    ReleaseShaderProgram(&Grad(), kernel());
    ResetFieldArea();
    harness_.Stop();
    CaptureStdout([] { FileSystemEnd(); });
  }

  static ShaderProgramObject& Grad() {
    return GetFieldArea().customPrograms.items[static_cast<int32_t>(CustomShader::kGrad)];
  }
  static std::vector<FrameSprite>& Sprites() {
    static std::vector<FrameSprite> sprites;
    return sprites;
  }
  RenderContext* kernel() const { return harness_.kernel(); }
  // The light pointing at the screen position (x, y) of the pinhole camera.
  void SunAt(float x, float y) { SetLight(Vec4{x, y, 1.0f, 0.0f}); }
  void SetLight(Vec4 d) {
    Vec3Normalize(&d);
    field_->light.direction = d;
  }
  // A table of the caller's entries, at full strength.
  void Flares(std::vector<LensFlareEntry>* entries) {
    LensFlareTable* table = context_->lensFlares.get();
    table->entries = entries->data();
    table->count = static_cast<int32_t>(entries->size());
    field_->sunVisibility = 1.0f;
    field_->map.lensFlare[0] = 1.0f;
  }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<FieldScene> field_;
  std::unique_ptr<RecordingFrameHooks> rec_;
};

LensFlareEntry FlareRow(float t, int32_t texture, int32_t size, uint8_t rotate) {
  return LensFlareEntry{t, texture, size, rotate, 1.0f, 0xFF8040C0u};
}

TEST_F(SunWorld, SunBehindTheCameraSamplesAndDrawsNothingButTheGradation) {
  std::vector<LensFlareEntry> entries = {FlareRow(0.5f, 3, 96, 1)};
  Flares(&entries);
  struct Case {
    const char* name;
    Vec4 light;
    bool visible;
  };
  for (const Case& c : {Case{"ahead", {0.0f, 0.0f, 1.0f, 0.0f}, true}, Case{"behind", {0.0f, 0.0f, -1.0f, 0.0f}, false},
                        Case{"behind to the side", {1.0f, 0.0f, -0.2f, 0.0f}, false}}) {
    SCOPED_TRACE(c.name);
    SetLight(c.light);
    Sprites().clear();
    rec_->Start();
    // No frame is open here: the samples' draw is refused with a line, their states are kept.
    CaptureStdout([&] { SampleFlareOcclusion(scene_.get(), 1); });
    DrawLensFlare(scene_.get());
    const std::string flare = rec_->Trace();
    Vec4 pos;
    EXPECT_EQ(SunScreenPosition(scene_.get(), &pos), c.visible);
    EXPECT_EQ(pos.w, 1.0f);
    EXPECT_EQ(flare.find("state 39 1 0") != std::string::npos, c.visible) << flare;
    EXPECT_EQ(flare.find("state 40 1 0") != std::string::npos, c.visible) << flare;
    EXPECT_EQ(Sprites().size(), c.visible ? 1u : 0u);
    rec_->Start();
    DrawSkyGradation(scene_.get());
    const std::string grad = rec_->Trace();
    EXPECT_EQ(RecordingFrameHooks::Lines(grad, "rect"),
              std::vector<std::string>{"rect (0 0)-(80 45) FFFFFF alpha 1.0000"});
    EXPECT_EQ(RecordingFrameHooks::Lines(grad, "constants 6 0:").size(), 1u) << grad;
  }
}

// The view turned from the sun by a growing angle: 0 up to 65 degrees off, full from 45, and
// dimmed again towards the sun itself.
TEST_F(SunWorld, FlareFadesInFrom65To45DegreesAndDimsLookingAtTheSun) {
  std::vector<LensFlareEntry> entries = {FlareRow(0.0f, 3, 96, 0)};
  Flares(&entries);
  struct Case {
    float degrees, alpha;
  };
  const Case cases[] = {{80.0f, 0.0f},      {66.0f, 0.0f},   {55.0f, 0.530628f}, {45.0f, 0.8125f},
                        {30.0f, 0.578125f}, {10.0f, 0.294549f}, {0.0f, 0.25f}};
  for (const Case& c : cases) {
    const float a = c.degrees * 0.0174533f;
    SetLight(Vec4{std::sin(a), 0.0f, std::cos(a), 0.0f});
    Sprites().clear();
    DrawLensFlare(scene_.get());
    ASSERT_EQ(Sprites().size(), 1u) << c.degrees;
    EXPECT_NEAR(Sprites()[0].alpha, c.alpha, 2e-4f) << c.degrees;
  }
  // The strength scales it: the map's flare value and how much of the sun was seen.
  SetLight(Vec4{std::sin(0.7853982f), 0.0f, std::cos(0.7853982f), 0.0f});
  field_->sunVisibility = 0.5f;
  field_->map.lensFlare[0] = 0.5f;
  entries[0].value = 0.8f;
  Sprites().clear();
  DrawLensFlare(scene_.get());
  ASSERT_EQ(Sprites().size(), 1u);
  EXPECT_NEAR(Sprites()[0].alpha, 0.25f * 0.8f * 0.8125f, 2e-4f);
}

// The sun at (0.5, 0.25) of the 320 x 180 screen: in the 80 x 45 strip it sits at (60, 16.875)
// and the centre at (40, 22).
TEST_F(SunWorld, FlareEntriesLieOnTheAxisThroughTheCentre) {
  std::vector<LensFlareEntry> entries = {FlareRow(0.0f, 3, 96, 0), FlareRow(0.5f, 4, 96, 1), FlareRow(2.0f, 5, 192, 1),
                                         FlareRow(2.0f, -1, 96, 1), FlareRow(1.0f, 6, 48, 0)};
  Flares(&entries);
  SunAt(0.5f, 0.25f);
  DrawLensFlare(scene_.get());
  ASSERT_EQ(Sprites().size(), 4u);  // the entry without a texture is skipped
  const float sunX = 60.0f, sunY = 16.875f, centreX = 40.0f, centreY = 22.0f;
  // The axis angle: the sun's direction on the 320 x 180 screen, a quarter turn back.
  const float axis = std::atan2(0.25f * 180.0f / 320.0f, 0.5f) - 1.5707963f;
  struct Want {
    int32_t texture;
    float x, y, halfW, halfH, angle;
    uint32_t rgb;
  };
  const Want want[] = {{3, sunX, sunY, 4.0f, 4.0f, 0.0f, 0x8040C0u},
                       {4, (sunX + centreX) / 2, (sunY + centreY) / 2, 4.0f, 4.0f, -axis, 0x8040C0u},
                       // Beyond the centre the rotating entry turns half a turn more.
                       {5, 2 * centreX - sunX, 2 * centreY - sunY, 8.0f, 8.0f, -(axis + 3.1415927f), 0x8040C0u},
                       {6, centreX, centreY, 2.0f, 2.0f, 0.0f, 0x8040C0u}};
  for (size_t i = 0; i < 4; ++i) {
    const FrameSprite& s = Sprites()[i];
    const Want& w = want[i];
    SCOPED_TRACE(w.texture);
    EXPECT_EQ(s.texture, w.texture);
    EXPECT_NEAR((s.x0 + s.x1) / 2, w.x, 1e-3f);
    EXPECT_NEAR((s.y0 + s.y1) / 2, w.y, 1e-3f);
    EXPECT_NEAR((s.x1 - s.x0) / 2, w.halfW, 1e-4f);
    EXPECT_NEAR((s.y1 - s.y0) / 2, w.halfH, 1e-4f);
    EXPECT_NEAR(s.angle, w.angle, 1e-4f);
    EXPECT_EQ(s.rgb, w.rgb);
    EXPECT_EQ(s.u0, 0.0f);
    EXPECT_EQ(s.v1, 1.0f);
  }
  // The switch leaves the flare out, and with it the states around it.
  GetSettings().lensFlare = 0;
  Sprites().clear();
  rec_->Start();
  DrawLensFlare(scene_.get());
  SampleFlareOcclusion(scene_.get(), 0);
  EXPECT_EQ(rec_->Trace(), "");
  EXPECT_TRUE(Sprites().empty());
}

TEST_F(SunWorld, GradationOffFillsTheStripBlack) {
  float* g = field_->map.gradation;
  for (int32_t i = 0; i < 9; ++i) g[i] = 0.125f * static_cast<float>(i + 1);
  struct Case {
    uint8_t on;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, {"rect (0 0)-(80 45) 000000 alpha 1.0000"}},
      // Registers 0 and 1 carry the colours, their fourth values in half strip heights.
      {1,
       {"shader grad", "constants 6 0: 0.125 0.25 0.375 11.25 0.625 0.75 0.875 22.5", "rect (0 0)-(80 45) FFFFFF alpha 1.0000",
        "shader none"}},
  };
  for (const Case& c : cases) {
    GetSettings().gradation = c.on;
    rec_->Start();
    DrawSkyGradation(scene_.get());
    std::vector<std::string> got;
    for (std::string line : RecordingFrameHooks::Lines(rec_->Trace())) {
      if (line.rfind("state", 0) == 0) continue;
      // Register 2 follows the sun and the horizon: only the colour registers are compared.
      if (line.rfind("constants 6 0:", 0) == 0) {
        size_t cut = line.size();
        for (int32_t k = 0; k < 4; ++k) cut = line.rfind(' ', cut - 1);
        line.resize(cut);
      }
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines) << static_cast<int>(c.on);
  }
}

// A level camera looking along +x: with the sun ahead on the horizon, the sun and the horizon
// share the strip's middle row and the sky takes the sun at half its strength and more; with the
// sun behind, the sun's part goes.
TEST_F(SunWorld, GradationFollowsTheSunOnTheHorizon) {
  FrameSceneValues& v = field_->frame;
  v.view = Matrix44{{0, 0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  v.target = Vec4{1.0f, 0.0f, 0.0f, 1.0f};
  field_->sunVisibility = 0.5f;
  struct Case {
    float lightX;
    std::string reg2;
  };
  for (const Case& c : {Case{1.0f, "40 67.5 67.5 0.75"}, Case{-1.0f, "40 67.5 67.5 0"}}) {
    SetLight(Vec4{c.lightX, 0.0f, 0.0f, 0.0f});
    rec_->Start();
    DrawSkyGradation(scene_.get());
    const auto lines = RecordingFrameHooks::Lines(rec_->Trace(), "constants 6 0:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - c.reg2.size()), c.reg2) << lines[0];
  }
}

// The samples run on the reference device: drawn at the far depth around the sun, they are
// counted where nothing stands before them and hidden by a wall between camera and sun.
TEST_F(SunWorld, WallBetweenCameraAndSunHidesTheSamples) {
  GetFieldArea().frameHooks = FrameDrawHooks{};
  RenderContext* k = kernel();
  const int32_t pixels = static_cast<int32_t>(static_cast<float>(context_->sceneRenderWidth) *
                                              static_cast<float>(context_->sceneRenderHeight) * 0.0027925246f);
  struct Case {
    bool wall;
    int32_t channel;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 0}, Case{false, 1}, Case{true, 1}}) {
    SCOPED_TRACE(std::string(c.wall ? "wall" : "open") + " channel " + std::to_string(c.channel));
    ASSERT_EQ(MessagePump(k), 1);
    SetState(k, SS_DMA_SET, 0, 0);
    const int32_t group = k->occlusion.queryGroup;
    SelectFrameTarget(context_.get(), kFrameTargetScene, true, false);
    SetState(k, kStateClear, 0, 0);
    SetState(k, kStateDepthBuffer, 1, 0);
    SetState(k, kStateDepthTest, 1, 0);
    SetState(k, kStateDepthWrite, 1, 0);
    SetState(k, kStateDepthCompare, 0, 0);
    SetState(k, kStateCull, 0, 0);
    // The wall stands halfway into the depth range over the whole screen. The device's 2D
    // quads neither test nor write depth, so it is laid straight into the depth buffer.
    if (c.wall) SetState(k, kStateClearDepth, 0x7FFF, 0);
    SampleFlareOcclusion(scene_.get(), c.channel);
    SetState(k, SS_DMA_START, 0, 0);
    SetState(k, 34, 0, 0);
    EndFrame(k);
    FlushDrawCommands(k);
    ASSERT_EQ(k->occlusion.queryIssued[group][c.channel], 1);
    // Read when its group has become the oldest.
    ASSERT_EQ(harness_.Frame(0), 1);
    FlushDrawCommands(k);
    const int32_t count = k->occlusion.queryResults[group][c.channel];
    if (c.wall) {
      EXPECT_EQ(count, 0);
    } else {
      // An open sun counts as wholly seen by the map update.
      EXPECT_GE(count, pixels);
    }
  }
}

// The map update reads both samples from the oldest frame row: an open sun moves its visibility
// a quarter of the way to 1, a wall before it keeps it at 0.
TEST_F(SunWorld, TheMapUpdateSeesTheSunThroughBothSamples) {
  GetFieldArea().frameHooks = FrameDrawHooks{};
  RenderContext* k = kernel();
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "wall" : "open");
    ASSERT_EQ(MessagePump(k), 1);
    SetState(k, SS_DMA_SET, 0, 0);
    SelectFrameTarget(context_.get(), kFrameTargetScene, true, false);
    SetState(k, kStateClear, 0, 0);
    SetState(k, kStateDepthBuffer, 1, 0);
    SetState(k, kStateDepthTest, 1, 0);
    SetState(k, kStateDepthWrite, 1, 0);
    SetState(k, kStateDepthCompare, 0, 0);
    SetState(k, kStateCull, 0, 0);
    if (wall) SetState(k, kStateClearDepth, 0x7FFF, 0);
    SampleFlareOcclusion(scene_.get(), 0);
    SampleFlareOcclusion(scene_.get(), 1);
    SetState(k, SS_DMA_START, 0, 0);
    SetState(k, 34, 0, 0);
    EndFrame(k);
    FlushDrawCommands(k);
    ASSERT_EQ(harness_.Frame(0), 1);
    FlushDrawCommands(k);
    field_->renderWidth = context_->sceneRenderWidth;
    field_->renderHeight = context_->sceneRenderHeight;
    field_->sunVisibility = 0.0f;
    UpdateFieldMapFrame(field_.get());
    EXPECT_FLOAT_EQ(field_->sunVisibility, wall ? 0.0f : 0.25f);
  }
}

}  // namespace
