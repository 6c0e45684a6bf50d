// The field frame's full-screen passes recorded on the reference device: ambient occlusion in
// both modes with the HBAO+ depth limit, volume light with its history, glare with its blur
// ring and the insight blend, depth of field and anti-aliasing with the scene colour index.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/field_scene_rig.h"
#include "field/post_process.h"
#include "field/render_targets.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/filesystem.h"
#include "platform/settings.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/shader_list.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "support/balance_rows.h"
#include "support/capture.h"
#include "support/kernel_harness.h"
#include "support/recording_frame_hooks.h"

namespace {

using Lines = std::vector<std::string>;

class PostProcess : public testing::Test {
 public:
  PostProcess() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}

  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
    ASSERT_EQ(CaptureStdout([&] { LoadShaderListFrom(kernel(), VELMARCH_DEMO_DIR); }), "");
    saved_ = GetSettings();
    ResetFieldArea();
    BuildLinkedFieldScene(kernel(), mgr_.get(), &context_, &scene_, &field_);
    Settings& s = GetSettings();
    s.ambientOcclusion = 0;
    s.glare = s.dof = s.antiAliasing = 0;
    s.shadowResolution = 2048;
    // A full HD render size: the half and quarter sizes of the passes are the table's.
    kernel()->picture.renderWidth = 1920;
    kernel()->picture.renderHeight = 1080;
    context_->normalsTexture = context_->linearDepthTexture = kernel()->blackTexture;
    CreateRenderTargets(context_.get());
    CreateShadowMapTarget(context_.get());
    // The post-process programs, named in the trace where the passes select them.
    int32_t programs = 0;
    CaptureStdout([&] { programs = LoadTraceCustomPrograms(kernel(), VELMARCH_DEMO_DIR); });
    ASSERT_EQ(programs, kCustomShaderCount);
    rec_ = std::make_unique<RecordingFrameHooks>(kernel());
    rec_->NameFrameTargets(context_.get());
    rec_->Install();
    SetState(kernel(), SS_DMA_SET, 0, 0);
    rec_->Start();
  }
  void TearDown() override {
    ReleaseRenderTargets(context_.get());
    ReleaseShadowMapTarget(context_.get());
    FieldSceneFree(field_.get());
    rec_.reset();
    for (ShaderProgramObject& p : GetFieldArea().customPrograms.items) ReleaseShaderProgram(&p, kernel());
    ResetFieldArea();
    GetSettings() = saved_;
    harness_.Stop();
    CaptureStdout([] { FileSystemEnd(); });
  }

  RenderContext* kernel() const { return harness_.kernel(); }
  GameScene* scene() const { return scene_.get(); }
  // The trace of the calls since the last one.
  template <typename F>
  std::string Record(F draw) {
    rec_->Start();
    draw();
    return rec_->Trace();
  }
  static Lines Pick(const std::string& trace, const std::string& prefix) {
    return RecordingFrameHooks::Lines(trace, prefix);
  }
  // The targets selected, in order.
  static Lines Targets(const std::string& trace) { return Pick(trace, "target "); }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<FieldScene> field_;
  std::unique_ptr<RecordingFrameHooks> rec_;
  Settings saved_{};
};

void AllOcclusion(GameScene* s) {
  DrawSsaoBuffer(s);
  BlurSsao(s);
  DrawHbao(s);
  ApplySsao(s);
}

// --- Ambient occlusion ---

TEST_F(PostProcess, OcclusionFollowsTheModeAndTheIntensity) {
  field_->light.mapColor = Vec4{1.0f, 1.0f, 0.5f, 1.0f};
  field_->light.shadowColor = Vec4{1.0f, 0.5f, 0.5f, 1.0f};
  struct Case {
    int32_t mode;
    float intensity;
    Lines rects;  // the multiply onto the scene
    Lines hbao;
    size_t ssaoTargets;  // "_ssao", "_ssao2", "_ssao3", "_rtg1"
  };
  const std::string rect = "colour rect tex _ssao3 (0 0)-(960 540) to (0 0)-(1920 1080) ";
  const Case cases[] = {
      // Above 1 the floor is scaled by 2 - intensity and the alpha byte caps at 255.
      {1, 1.5f, {rect + "FFFFFFFF factors 0.5 0.25 0.125 100"}, {}, 4},
      {1, 0.7f, {rect + "B2FFFFFF factors 1 0.5 0.25 100"}, {}, 4},
      {2, 0.7f, {}, {"hbao intensity 0.7 limit 2000"}, 0},
      {0, 0.7f, {}, {}, 0},
      {3, 0.7f, {}, {}, 0},
      {1, 0.0f, {}, {}, 0},
      {2, -1.0f, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.intensity));
    GetSettings().ambientOcclusion = c.mode;
    field_->map.ao[1] = c.intensity;
    // Each case starts from a cache that names no target.
    GetFieldArea().selection = TargetSelection{};
    const std::string trace = Record([&] { AllOcclusion(scene()); });
    EXPECT_EQ(Pick(trace, "colour rect"), c.rects);
    EXPECT_EQ(Pick(trace, "hbao"), c.hbao);
    EXPECT_EQ(Targets(trace).size(), c.ssaoTargets) << trace;
  }
}

TEST_F(PostProcess, SsaoBufferAndBlurBindTheirInputs) {
  GetSettings().ambientOcclusion = 1;
  // The map set-up's radius, intensity and scale exponent.
  field_->map.ao[0] = 24.0f;
  field_->map.ao[1] = 0.7f;
  field_->map.ao[2] = 5.0f;
  field_->camera.nearClip = 10.0f;
  field_->camera.farClip = 1000.0f;
  const std::string trace = Record([&] {
    DrawSsaoBuffer(scene());
    BlurSsao(scene());
  });
  EXPECT_EQ(Targets(trace), (Lines{"target 4 _ssao", "target 4 _ssao2", "target 4 _ssao3"}));
  EXPECT_EQ(Pick(trace, "shader"), (Lines{"shader ssao", "shader none", "shader blur", "shader none", "shader blur",
                                          "shader none"}));
  // (-(near x far), far - near, far, radius) and the scale 2^-5 of full-size targets.
  const Lines constants = Pick(trace, "constants 6 ");
  ASSERT_GE(constants.size(), 3u);
  EXPECT_EQ(constants[0], "constants 6 0: -10000 990 1000 24");
  EXPECT_EQ(constants[2], "constants 6 2: 60 33.75");
  // The first blur reads the full-size buffer over its whole width, the second its half.
  EXPECT_EQ(Pick(trace, "sprite"),
            (Lines{"sprite tex _rtg1 depth (0 0)-(1920 1080) uv (0 0)-(1 1) alpha 1",
                   "sprite tex _ssao (0 0)-(960 540) uv (0 0)-(1 1) alpha 1",
                   "sprite tex _ssao2 (0 0)-(960 540) uv (0 0)-(1 1) alpha 1"}));
}

TEST_F(PostProcess, HbaoDepthLimitReadsTheSixFogBlocksOnly) {
  struct Case {
    const char* name;
    void (*set)(FieldScene* f);
    float limit;
  };
  const Case cases[] = {
      {"none enabled", [](FieldScene*) {}, 2000.0f},
      // k = (0.5 + 0.5 + 0) x 0.5 x (2 x 0.5) = 0.5: v = 0.5 x 600 + 0.5 x 200.
      {"block 1",
       [](FieldScene* f) {
         f->map.envState[1] = 1;
         f->map.envColors[1] = Vec4{0.5f, 0.5f, 0.0f, 1.0f};
         f->fog[1].sourceValues[2] = 200.0f;
         f->fog[1].sourceValues[3] = 600.0f;
         f->fog[1].sourceValues[4] = 0.5f;
         f->fog[1].currentValues[2] = 2.0f;
       },
       400.0f},
      // k is held at 0.8.
      {"block 5 bright",
       [](FieldScene* f) {
         f->map.envState[5] = 1;
         f->map.envColors[5] = Vec4{10.0f, 10.0f, 10.0f, 1.0f};
         f->fog[5].sourceValues[2] = 100.0f;
         f->fog[5].sourceValues[3] = 1100.0f;
         f->fog[5].sourceValues[4] = 1.0f;
         f->fog[5].currentValues[2] = 1.0f;
       },
       300.0f},
      {"a zero value skips the block",
       [](FieldScene* f) {
         f->map.envState[0] = 1;
         f->map.envColors[0] = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
         f->fog[0].sourceValues[2] = 10.0f;
         f->fog[0].sourceValues[3] = 0.0f;
         f->fog[0].sourceValues[4] = 1.0f;
         f->fog[0].currentValues[2] = 1.0f;
       },
       2000.0f},
      // The state bytes past the six blocks are not fog blocks.
      {"byte 6",
       [](FieldScene* f) {
         for (int32_t i = 6; i < 12; ++i) f->map.envState[i] = 1;
         for (float& v : f->map.envParams[0]) v = 5.0f;
       },
       2000.0f},
  };
  GetSettings().ambientOcclusion = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldSceneFree(field_.get());
    FieldSceneInit(field_.get(), context_.get());
    field_->map.ao[1] = 0.7f;
    c.set(field_.get());
    EXPECT_FLOAT_EQ(HbaoDepthLimit(field_.get()), c.limit);
    char want[64];
    std::snprintf(want, sizeof want, "hbao intensity 0.7 limit %g", c.limit);
    EXPECT_EQ(Pick(Record([&] { DrawHbao(scene()); }), "hbao"), Lines{want});
  }
}

// --- Volume light ---

TEST_F(PostProcess, VolumeHistoryStartsAfterTheFirstFrame) {
  field_->map.volumeSecond.y = 0.5f;  // intensity
  field_->map.volumeSecond.z = 0.25f;  // persistence
  field_->map.volumeFlag = 0;          // a map just set up
  const Lines first = Pick(Record([&] { BlurVolume(scene()); }), "sprite");
  // 1920 x 1080: quarter-size quads, half a pixel up, down to the last row.
  EXPECT_EQ(first, (Lines{"sprite tex _vlmet (0 -0.5)-(480 270) uv (0 0)-(1 1) alpha 1",
                          "sprite tex _vlmet2 (0 -0.5)-(480 270) uv (0 0)-(1 1) alpha 1"}));
  EXPECT_EQ(field_->map.volumeFlag, 1);
  const std::string second = Record([&] { BlurVolume(scene()); });
  EXPECT_EQ(Pick(second, "sprite"), (Lines{"sprite tex _vlmet3 (0 -0.5)-(480 270) uv (0 0)-(1 1) alpha 1",
                                           "sprite tex _vlmet (0 -0.5)-(480 270) uv (0 0)-(1 1) alpha 0.75",
                                           "sprite tex _vlmet2 (0 -0.5)-(480 270) uv (0 0)-(1 1) alpha 1"}));
  EXPECT_EQ(Pick(second, "viewport"), (Lines{"viewport 0 0 480 270", "viewport 0 0 480 270"}));
  // No intensity: none of the volume passes records.
  field_->map.volumeSecond.y = 0.0f;
  EXPECT_EQ(Record([&] {
              DrawVolumeBuffer(scene());
              BlurVolume(scene());
              ApplyVolume(scene());
            }),
            "");
}

// --- Glare ---

TEST_F(PostProcess, GlareBlurRing) {
  GetSettings().glare = 1;
  for (float& g : scene_->glare.current) g = 0.5f;
  struct Case {
    float n;
    Lines targets;
    std::string added;  // the texture added back onto the scene
    size_t brightAgain;  // "_glare0"-or-later bright images re-added at alpha g6
  };
  const Case cases[] = {
      {0, {"target 4 _glare0", "target 4 _rtg1"}, "_glare0", 0},
      {-3, {"target 4 _glare0", "target 4 _rtg1"}, "_glare0", 0},
      {NAN, {"target 4 _glare0", "target 4 _rtg1"}, "_glare0", 0},
      {1, {"target 4 _glare0", "target 4 _glare1", "target 4 _glare2", "target 4 _rtg1"}, "_glare2", 1},
      {2,
       {"target 4 _glare0", "target 4 _glare1", "target 4 _glare2", "target 4 _glare0", "target 4 _glare1",
        "target 4 _rtg1"},
       "_glare1",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    field_->map.glare[3] = c.n;
    GetFieldArea().selection = TargetSelection{};
    const std::string trace = Record([&] { DrawGlare(scene()); });
    EXPECT_EQ(Targets(trace), c.targets);
    const Lines sprites = Pick(trace, "sprite");
    ASSERT_FALSE(sprites.empty());
    EXPECT_EQ(sprites.front(), "sprite tex _rtg1 (0 0)-(960 540) uv (0 0)-(1 1) alpha 1");
    EXPECT_EQ(sprites.back(), "sprite tex " + c.added + " (0 0)-(1920 1080) uv (0 0)-(1 1) alpha 0.5");
    size_t again = 0;
    for (const std::string& s : sprites) again += s.find("alpha 0.5") != std::string::npos ? 1 : 0;
    EXPECT_EQ(again - 1, c.brightAgain);
    // After the first pair the bright image is "_glare0"; the second pair's is "_glare2".
    if (c.n >= 1) {
      EXPECT_EQ(sprites[5].rfind("sprite tex _glare0", 0), 0u) << sprites[5];
    }
    if (c.n >= 2) {
      EXPECT_EQ(sprites[10].rfind("sprite tex _glare2", 0), 0u) << sprites[10];
    }
  }
  // A count from a hostile file stops at 64 pairs.
  field_->map.glare[3] = 1e30f;
  EXPECT_EQ(Targets(Record([&] { DrawGlare(scene()); })).size(), 2u + 128u);
  // Switched off: nothing.
  GetSettings().glare = 0;
  EXPECT_EQ(Record([&] { DrawGlare(scene()); }), "");
}

TEST_F(PostProcess, GlareInsightMovesTowardRow350) {
  ScopedBalanceRows rows;
  rows.Set(350, {1, 2, 3, 4, 5, 6, 7});
  GetSettings().glare = 1;
  field_->map.glare[3] = 1.0f;
  const float start[7] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
  struct Case {
    float level;
    int32_t flag620;
    std::string c0, spread, added;
  };
  const Case cases[] = {
      // b = 1: every value is its column (g4 twice column 4, g6 column 2).
      {10.0f, 0, "constants 6 0: 1 0 2 3", "constants 6 0: 0.4 0 0 0", "alpha 7"},
      {0.0f, 0, "constants 6 0: 0.3 0 0.3 0.3", "constants 6 0: 0.02 0 0 0", "alpha 0.3"},
      {10.0f, 1, "constants 6 0: 0.3 0 0.3 0.3", "constants 6 0: 0.02 0 0 0", "alpha 0.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.flag620));
    std::copy(start, start + 7, scene_->glare.current);
    scene_->leaderInsight = 1;
    scene_->leaderInsightLevel = c.level;
    context_->gameFlags[620] = c.flag620;
    const Lines pixel = Pick(Record([&] { DrawGlare(scene()); }), "constants 6 0");
    ASSERT_GE(pixel.size(), 2u);
    EXPECT_EQ(pixel[0], c.c0);
    EXPECT_EQ(pixel[1], c.spread);
    const Lines sprites = Pick(rec_->Trace(), "sprite");
    EXPECT_NE(sprites.back().find(c.added), std::string::npos) << sprites.back();
  }
  // The row values themselves are not changed by the blend.
  float values[7] = {0, 0, 0, 0, 0, 0, 0};
  BlendGlareTowardInsight(values, 5.0f);
  EXPECT_FLOAT_EQ(values[3], 5.0f);  // halfway to 2 x column 4
  EXPECT_FLOAT_EQ(values[6], 3.5f);
}

// --- Depth of field and anti-aliasing ---

TEST_F(PostProcess, DepthOfFieldSetsTheSceneColourThatAntiAliasingReads) {
  GetSettings().antiAliasing = 1;
  struct Case {
    float strength;
    uint8_t dof;
    int32_t colorIndex;
    Lines aaTargets;
    std::string aaReads;
  };
  const Case cases[] = {
      {0.01f, 1, 0, {"target 4 _aatg", "target 4 _rtg1"}, "sprite tex _rtg1 "},
      {0.5f, 0, 0, {"target 4 _aatg", "target 4 _rtg1"}, "sprite tex _rtg1 "},
      {0.5f, 1, 27, {"target 4 _aatg", "target 4 _lasttg"}, "sprite tex _lasttg "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strength) + " " + std::to_string(c.dof));
    GetSettings().dof = c.dof;
    scene_->dof.current[0] = c.strength;
    scene_->dof.current[1] = 10.0f;
    field_->frame.colorIndex = 0;
    GetFieldArea().selection = TargetSelection{};
    const std::string dof = Record([&] { DrawDepthOfField(scene()); });
    EXPECT_EQ(field_->frame.colorIndex, c.colorIndex);
    if (c.colorIndex == 0) {
      EXPECT_EQ(dof, "");
    } else {
      // The focus map, ten pyramid steps and the mix.
      const Lines targets = Targets(dof);
      ASSERT_EQ(targets.size(), 12u);
      EXPECT_EQ(targets.front(), "target 4 _dofprev");
      EXPECT_EQ(targets[10], "target 4 _dofbl51");
      EXPECT_EQ(targets.back(), "target 4 _lasttg");
      EXPECT_EQ(Pick(dof, "viewport 0 0 60 33").size(), 2u);
    }
    const std::string aa = Record([&] { DrawAntiAlias(scene()); });
    EXPECT_EQ(Targets(aa), c.aaTargets);
    const Lines sprites = Pick(aa, "sprite");
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].rfind(c.aaReads, 0), 0u) << sprites[0];
    EXPECT_EQ(sprites[1].rfind("sprite tex _aatg ", 0), 0u) << sprites[1];
  }
}

TEST_F(PostProcess, LinearDepthAndRefractionCopy) {
  const std::string trace = Record([&] {
    DrawLinearDepth(scene());
    DrawRefractionBuffer(scene());
  });
  EXPECT_EQ(context_->linearDepthTexture, FrameTargetTexture(context_.get(), kFrameTargetLinearDepth));
  EXPECT_EQ(Pick(trace, "begin"), (Lines{"begin DRAWDEPTH_2_LINEARZ", "begin DRAWREFBUF"}));
  EXPECT_EQ(Pick(trace, "sprite"), (Lines{"sprite tex _rtg1 depth (0 0)-(1920 1080) uv (0 0)-(1 1) alpha 1",
                                          "sprite tex _rtg1 (0 0)-(480 270) uv (0 0)-(1 1) alpha 1"}));
  EXPECT_EQ(Pick(trace, "viewport"), (Lines{"viewport 0 0 1920 1080", "viewport 0 0 480 270"}));
}

}  // namespace
