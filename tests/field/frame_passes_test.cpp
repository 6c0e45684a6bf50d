// The frame's targets and pass lists recorded on the reference device: target sizes and
// formats, the selection cache, golden command streams of whole frames, the map passes and
// the 2D pass's values.
#include <gtest/gtest.h>

#include "support/test_effect_set.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "effect/effect_bridge.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/field_scene_rig.h"
#include "field/frame_draw2d.h"
#include "field/frame_draw3d.h"
#include "field/map_draw.h"
#include "field/render_targets.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "platform/settings.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/shader_list.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "support/capture.h"
#include "support/kernel_harness.h"
#include "support/recording_frame_hooks.h"

namespace {

class FrameWorld : public testing::Test {
 public:
  FrameWorld() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}

  void SetUp() override {
    saved_ = GetSettings();
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
    ASSERT_EQ(CaptureStdout([&] { LoadShaderListFrom(kernel(), VELMARCH_DEMO_DIR); }), "");
    layoutWidth_ = GetUiLayout()->baseWidth;
    Build();
  }
  // The scene records, targets and recorder on the running kernel.
  void Build() {
    ResetFieldArea();
    BuildLinkedFieldScene(kernel(), mgr_.get(), &context_, &scene_, &field_);
    // Only the presence of the leader is read by the frame, never the object.
    context_->objects->leader = reinterpret_cast<CArrangeBase*>(leaderStandIn_);
    Settings& s = GetSettings();
    s.shadowResolution = 2048;
    s.shadowCasters = 1;
    s.colorBlindMode = 0;
    // The post-process passes record only where a case switches them on.
    s.ambientOcclusion = 0;
    s.glare = s.dof = s.antiAliasing = 0;
    context_->normalsTexture = context_->linearDepthTexture = kernel()->blackTexture;
    CreateRenderTargets(context_.get());
    CreateShadowMapTarget(context_.get());
    // The demo's copy and composite programs, which the trace names where the frame selects them.
    const std::string shaders = std::string(VELMARCH_DEMO_DIR) + "/pcshader/";
    FieldArea& area = GetFieldArea();
    ASSERT_EQ(LoadShaderProgram(&area.copyProgram, kernel(), (shaders + "demo_copy_v.shd").c_str(),
                                (shaders + "demo_copy_p.shd").c_str()), 1);
    ASSERT_EQ(LoadShaderProgram(&area.compositeProgram, kernel(), (shaders + "demo_composite_v.shd").c_str(),
                                (shaders + "demo_composite_p.shd").c_str()), 1);
    // The post-process programs, named in the trace where the passes select them.
    int32_t programs = 0;
    CaptureStdout([&] { programs = LoadTraceCustomPrograms(kernel(), VELMARCH_DEMO_DIR); });
    ASSERT_EQ(programs, kCustomShaderCount);
    rec_ = std::make_unique<RecordingFrameHooks>(kernel());
    rec_->NameFrameTargets(context_.get());
    rec_->Name(context_->shadowMapTarget, "shadow");
    if (const UserRenderTarget* shadow = context_->shadowMapTarget; shadow && shadow->depth)
      rec_->NameSlot(shadow->depth->slot, "shadow depth");
    rec_->Install();
    SetState(kernel(), SS_DMA_SET, 0, 0);
    rec_->Start();
  }
  void TearDown() override {
    Unbuild();
    harness_.Stop();
    CaptureStdout([] { FileSystemEnd(); });
    GetUiLayout()->baseWidth = layoutWidth_;
    GetSettings() = saved_;
  }
  void Unbuild() {
    ReleaseRenderTargets(context_.get());
    ReleaseShadowMapTarget(context_.get());
    FieldSceneFree(field_.get());
    rec_.reset();
    ReleaseShaderProgram(&GetFieldArea().copyProgram, kernel());
    ReleaseShaderProgram(&GetFieldArea().compositeProgram, kernel());
    for (ShaderProgramObject& p : GetFieldArea().customPrograms.items) ReleaseShaderProgram(&p, kernel());
    ResetFieldArea();
  }

  RenderContext* kernel() const { return harness_.kernel(); }
  void Flag(int32_t n, int32_t v) { context_->gameFlags[n] = v; }
  std::string Frame() {
    FieldSceneDraw3D(context_.get());
    FieldSceneDraw2D(context_.get());
    return rec_->Trace();
  }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  std::unique_ptr<GameContext> context_;
  alignas(16) unsigned char leaderStandIn_[16] = {};
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<FieldScene> field_;
  std::unique_ptr<RecordingFrameHooks> rec_;
  uint32_t layoutWidth_ = 1920;
  Settings saved_{};
};

std::string Golden(const std::string& name) { return std::string(VELMARCH_FRAME_GOLDEN) + "/" + name + ".txt"; }

// --- Targets ---

TEST_F(FrameWorld, TargetTableAtFullHd) {
  ReleaseRenderTargets(context_.get());
  Settings& s = GetSettings();
  const uint32_t sw = s.width, sh = s.height;
  s.width = 1920, s.height = 1080;
  kernel()->picture.renderWidth = 1920;
  kernel()->picture.renderHeight = 1080;
  CreateRenderTargets(context_.get());
  struct Row {
    int32_t index;
    const char* name;
    int32_t width, height;
    bool alpha;
    TargetDepth depth;
    bool scaled2D;
  };
  const Row rows[] = {
      {0, "_rtg1", 1920, 1080, false, TargetDepth::kOwn, true},
      {1, "_rtgnm", 1920, 1080, false, TargetDepth::kOfScene, true},
      {2, "_rtglz", 1920, 1080, false, TargetDepth::kNone, false},
      {3, "_refract", 480, 480, false, TargetDepth::kNone, false},
      {4, "_redtg", 960, 540, true, TargetDepth::kNone, false},
      {7, "_glare2", 960, 540, false, TargetDepth::kNone, false},
      {8, "_dofprev", 960, 540, true, TargetDepth::kNone, false},
      {11, "_dofbl20", 480, 270, true, TargetDepth::kNone, false},
      {13, "_dofbl30", 240, 135, true, TargetDepth::kNone, false},
      {15, "_dofbl40", 120, 67, true, TargetDepth::kNone, false},
      {18, "_dofbl51", 60, 33, true, TargetDepth::kNone, false},
      {19, "_ssao", 1920, 1080, false, TargetDepth::kNone, false},
      {24, "_vlmet3", 480, 270, false, TargetDepth::kNone, false},
      {25, "_ssref", 480, 270, true, TargetDepth::kNone, false},
      {26, "_aatg", 1920, 1080, false, TargetDepth::kNone, false},
      {27, "_lasttg", 1920, 1080, false, TargetDepth::kOfScene, true},
      {28, "_pc2d", 1920, 1080, false, TargetDepth::kOwn, true},
  };
  const UserRenderTarget* scene = context_->frameTargets[0];
  ASSERT_NE(scene, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrameTargetSpec spec = FrameTargetRow(r.index, 1920, 1080, 1920, 1080);
    EXPECT_STREQ(spec.name, r.name);
    const UserRenderTarget* t = context_->frameTargets[r.index];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, r.width);
    EXPECT_EQ(t->height, r.height);
    EXPECT_EQ(t->alpha != 0, r.alpha);
    EXPECT_EQ(t->kept != 0, r.scaled2D);
    EXPECT_STREQ(mgr_->names[t->texture], r.name);
    switch (r.depth) {
      case TargetDepth::kOwn: EXPECT_TRUE(t->depth && t->ownsDepth); break;
      case TargetDepth::kOfScene: EXPECT_TRUE(t->depth == scene->depth && !t->ownsDepth); break;
      case TargetDepth::kNone: EXPECT_EQ(t->depth, nullptr); break;
    }
  }
  EXPECT_EQ(context_->sceneRenderWidth, 1920);
  EXPECT_EQ(context_->sceneRenderHeight, 1080);

  // "_pc2d" follows the screen, not the render scale; small levels stop at 32 pixels.
  ReleaseRenderTargets(context_.get());
  kernel()->picture.renderWidth = 960;
  kernel()->picture.renderHeight = 540;
  CreateRenderTargets(context_.get());
  EXPECT_EQ(context_->frameTargets[28]->width, 1920);
  EXPECT_EQ(context_->frameTargets[0]->width, 960);
  EXPECT_EQ(context_->frameTargets[17]->width, 32);   // (480 >> 4) = 30
  EXPECT_EQ(context_->frameTargets[17]->height, 32);  // (270 >> 4) = 16

  // A second create without release: every name is in use.
  GameContext second{};
  second.kernel = kernel();
  CreateRenderTargets(&second);
  for (int32_t i = 0; i < kFrameTargetCount; ++i) {
    ASSERT_NE(second.frameTargets[i], nullptr);
    EXPECT_EQ(std::string(mgr_->names[second.frameTargets[i]->texture]).rfind("urtg", 0), 0u) << i;
  }
  ReleaseRenderTargets(&second);
  s.width = sw, s.height = sh;
}

TEST_F(FrameWorld, ShadowOptionsAndTarget) {
  EXPECT_EQ(ShadowOptionSize(3), 4096);
  EXPECT_EQ(ShadowOptionSize(7), 3072);
  EXPECT_EQ(ShadowOptionSize(-1), 3072);
  ReleaseShadowMapTarget(context_.get());
  GetSettings().shadowResolution = ShadowOptionSize(7);
  CreateShadowMapTarget(context_.get());
  EXPECT_EQ(context_->shadowMapWidth, 3072);
  EXPECT_EQ(context_->shadowMapHeight, 1536);
  ASSERT_NE(context_->shadowMapTarget, nullptr);
  EXPECT_TRUE(context_->shadowMapTarget->ownsDepth);
}

// The display reset releases the frame targets and makes them again at the new render size
// (through the kernel's frame hooks, as the program installs them), and the scene render size
// follows; the first frame after it moves nothing further.
TEST_F(FrameWorld, RecreateRenderTargetsRemakesTheTableAtTheNewRenderSize) {
  static GameContext* owner;
  owner = context_.get();
  FrameHooks hooks{};
  if (const FrameHooks* current = GetFrameHooks()) hooks = *current;
  const FrameHooks* previous = GetFrameHooks();
  hooks.releaseFrameTargets = [](RenderContext*) { ReleaseRenderTargets(owner); };
  hooks.createFrameTargets = [](RenderContext*) { CreateRenderTargets(owner); };
  SetFrameHooks(&hooks);
  Settings& s = GetSettings();
  const float rate = s.samplingRate;
  const int32_t w = s.areaWidth, h = s.areaHeight;
  for (const float r : {0.5f, 1.0f}) {
    s.samplingRate = r;
    CaptureStdout([&] { RecreateRenderTargets(kernel()); });
    const int32_t rw = static_cast<int32_t>(static_cast<float>(w) * r);
    const int32_t rh = static_cast<int32_t>(static_cast<float>(h) * r);
    ASSERT_NE(context_->frameTargets[kFrameTargetScene], nullptr) << r;
    EXPECT_EQ(context_->frameTargets[kFrameTargetScene]->width, std::max(rw, 32)) << r;
    EXPECT_EQ(context_->frameTargets[kFrameTargetScene]->height, std::max(rh, 32)) << r;
    EXPECT_EQ(context_->sceneRenderWidth, rw);
    EXPECT_EQ(context_->sceneRenderHeight, rh);
    // A scene render size left behind is brought to the render size by the next frame.
    context_->sceneRenderWidth = rw / 2;
    Frame();
    EXPECT_EQ(context_->sceneRenderWidth, rw) << r;
    EXPECT_EQ(context_->sceneRenderHeight, rh) << r;
    // The frame ends before the next reset, as in the main loop (the reset comes from a tick).
    CaptureStdout([&] {
      EndFrame(kernel());
      FlushDrawCommands(kernel());
    });
  }
  s.samplingRate = rate;
  SetFrameHooks(previous);
  for (int32_t i = 0; i < kFrameTargetCount; ++i)
    rec_->Name(context_->frameTargets[i], FrameTargetRow(i, 1, 1, 1, 1).name);
}

TEST_F(FrameWorld, SelectFrameTargetCache) {
  GameContext* c = context_.get();
  const int32_t w = c->sceneRenderWidth, h = c->sceneRenderHeight;
  const std::string vp = "viewport 0 0 " + std::to_string(w) + " " + std::to_string(h) + "\n";
  struct Step {
    int32_t index;
    bool force, normals;
    std::string recorded;
  };
  const Step steps[] = {
      {0, false, true, "target 4 _rtg1\nadd _rtgnm\n" + vp},
      {0, false, true, ""},  // only the normals texture id is rewritten
      {0, false, false, "target 4 _rtg1\n" + vp},  // the normals target is dropped
      {0, false, false, ""},
      {5, false, false, "target 4 _glare0\n" + vp},
      {5, false, false, vp},  // cached, but the viewport is set always
      {9, false, false, "target 4 _dofbl10\n"},
      {9, true, false, "target 4 _dofbl10\n"},
  };
  for (const Step& s : steps) {
    rec_->Start();
    SelectFrameTarget(c, s.index, s.force, s.normals);
    EXPECT_EQ(rec_->Trace(), s.recorded) << s.index << " " << s.force << " " << s.normals;
    EXPECT_EQ(c->normalsTexture, s.index == 0 && s.normals ? kernel()->blackTexture : FrameTargetTexture(c, 1));
  }
  // Re-created targets are selected again even where the cache named the old ones.
  ReleaseRenderTargets(c);
  CreateRenderTargets(c);
  for (int32_t i = 0; i < kFrameTargetCount; ++i) rec_->Name(c->frameTargets[i], FrameTargetRow(i, 1, 1, 1, 1).name);
  rec_->Start();
  SelectFrameTarget(c, 9, false, false);
  EXPECT_EQ(rec_->Trace(), "target 4 _dofbl10\n");
}

// --- Whole frames against golden streams (regenerate: VELMARCH_REGEN_GOLDEN=1 test_field
// --gtest_filter='FrameWorld.Golden*', then review the text diff) ---

TEST_F(FrameWorld, GoldenFrames) {
  struct Case {
    const char* name;
    void (*set)(FrameWorld* w);
  };
  static FrameWorld* world = nullptr;
  world = this;
  const Case cases[] = {
      {"stop_flags", [](FrameWorld* w) { w->context_->stopFlags = 0x1000; }},
      {"no_leader", [](FrameWorld* w) { w->context_->objects->leader = nullptr; }},
      {"menu_type5",
       [](FrameWorld* w) {
         w->scene_->menuHandle = w;
         w->scene_->menuType = 5;
       }},
      {"menu_type11_closing",
       [](FrameWorld* w) {
         w->scene_->menuHandle = w;
         w->scene_->menuType = 11;
         w->rec_->menuPlayerOpen = false;
       }},
      {"field_all_off",
       [](FrameWorld* w) {
         GetSettings().shadowCasters = 0;
         w->Flag(620, 1);
       }},
      {"field_all_on",
       [](FrameWorld* w) {
         GetSettings().shadowCasters = 2;
         w->rec_->effectsPending = true;
         // The camera looks straight at the sun.
         w->field_->frame.target = Vec4{0.0f, 0.0f, 1.0f, 1.0f};
         w->field_->light.direction = Vec4{0.0f, 0.0f, 1.0f, 0.0f};
         w->scene_->leaderInsight = 1;
         w->scene_->leaderInsightLevel = 1.0f;
         FrameSceneValues& v = w->field_->frame;
         v.sunTexture = 7;  // a stand-in slot, printed by number
         v.overlayStrength = 10.0f;
         v.leaderKind = 3;
         v.attackActive = 1;
         v.attackGoal = 4;
         v.attackValue = 4.0f;
         w->scene_->ui.gaugeVisibility = 1.0f;
         v.blackOut = 0.25f;
         w->Flag(743, 2);
         w->scene_->interceptBattle = w;  // only its presence is read
         // Every post-process pass: occlusion, volume light, two glare pairs, depth of field
         // and anti-aliasing.
         Settings& s = GetSettings();
         s.ambientOcclusion = 1;
         s.glare = s.dof = s.antiAliasing = 1;
         FieldMap& map = w->field_->map;
         map.ao[0] = 24.0f, map.ao[1] = 0.7f, map.ao[2] = 5.0f;
         map.volumeSecond.x = 1.0f, map.volumeSecond.y = 0.5f;
         map.volumeSecond.z = 0.25f;
         map.glare[3] = 2.0f;
         for (float& g : w->scene_->glare.current) g = 0.5f;
         w->scene_->dof.current[0] = 0.5f;
         w->scene_->dof.current[1] = 10.0f;
       }},
      {"map_view_544", [](FrameWorld* w) { w->Flag(544, 1); }},
      {"hud_off_508", [](FrameWorld* w) { w->Flag(508, 1); }},
      {"game_over",
       [](FrameWorld* w) {
         w->field_->frame.gameOver = 1;
         w->field_->frame.gameOverTimer = 6;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unbuild();
    Build();
    c.set(world);
    EXPECT_TRUE(MatchesGolden(Golden(c.name), Frame()));
  }
}

// With the effect system running, a frame whose cues are waiting starts the workers on them
// (the draw-list cue first) and waits for them before the scene draws; a frame with nothing
// queued leaves the system alone.
TEST_F(FrameWorld, QueuedEffectIsBuiltByTheFrame) {
  GetEffectArea().requests.on = false;
  EffectInstall();
  CPyrelManager* m = EffectBridge::Create();
  ASSERT_NE(m, nullptr);
  CaptureStdout([&] { EffectBridge::Init(m, nullptr, nullptr); });
  AddTestDataSet(m);
  context_->effects = m;
  PyrelPlayParams p{};
  p.dataHandle = kTestDataHandle;
  p.timeScale = 1.0f;
  p.world = IdentityMatrix;
  const EffectHandle h = PyrelPlayEffect(m, 0, &p);
  EffectState state;
  ASSERT_EQ(EffectBridge::GetEffectState(m, h, &state), 2);  // requested, not built
  ASSERT_TRUE(EffectBridge::HasUnpublishedCue(m));
  Frame();
  EXPECT_EQ(EffectBridge::GetEffectState(m, h, &state), 1);
  EXPECT_FALSE(EffectBridge::HasUnpublishedCue(m));
  EXPECT_EQ(m->frame.mode, -1);
  EXPECT_EQ(m->drawnFrame, m->frameCounter);
  const uint32_t frames = m->frameCounter;
  Frame();
  EXPECT_EQ(m->frameCounter, frames);
  context_->effects = nullptr;
  EffectBridge::Shutdown(m);
  EffectBridge::Destroy(m);
  ResetEffectArea();
}

TEST_F(FrameWorld, MoneyIsCappedAndTheHighestKept) {
  scene_->save.money = 10000000;
  Frame();
  EXPECT_EQ(scene_->save.money, 9999999u);
  EXPECT_EQ(context_->gameFlags[9901], 9999999);
  scene_->save.money = 5;
  Frame();
  EXPECT_EQ(context_->gameFlags[9901], 9999999);
}

TEST_F(FrameWorld, MarkersBalanceInEveryFrameKind) {
  // Each begin has its end, whatever branch the frame takes.
  for (int32_t flag544 : {0, 1}) {
    for (int32_t menu : {0, 5, 11}) {
      Flag(544, flag544);
      scene_->menuHandle = menu ? this : nullptr;
      scene_->menuType = menu;
      rec_->Start();
      int32_t depth = 0;
      for (const std::string& line : RecordingFrameHooks::Lines(Frame())) {
        if (line.rfind("begin ", 0) == 0) ++depth;
        if (line == "end") --depth;
        ASSERT_GE(depth, 0) << flag544 << " " << menu;
      }
      EXPECT_EQ(depth, 0) << flag544 << " " << menu;
    }
  }
}

TEST_F(FrameWorld, PauseTextOnlyAfterFifteenTicks) {
  scene_->sceneState = 0x20u;  // the platform reports a pause
  field_->frameStep = 5.0f;
  for (int32_t frame = 0; frame < 4; ++frame) {
    rec_->Start();
    const std::string trace = Frame();
    const bool text = trace.find("text ") != std::string::npos;
    EXPECT_EQ(text, frame >= 2) << frame;  // 5, 10, 15, 15
  }
  EXPECT_EQ(field_->frame.pauseDim, 15.0f);
  scene_->sceneState = 0;
  Frame();
  EXPECT_EQ(field_->frame.pauseDim, 0.0f);
}

TEST_F(FrameWorld, OverlayWaves) {
  const OverlayWave k3 = OverlayWaveFor(3, 10.0f);
  EXPECT_FLOAT_EQ(k3.waveRow, 0.4f);
  EXPECT_FLOAT_EQ(k3.waveX, 5.0f);
  EXPECT_FLOAT_EQ(k3.speed, 0.85f);
  const OverlayWave k1 = OverlayWaveFor(1, 10.0f);
  EXPECT_FLOAT_EQ(k1.waveX, 0.25f);
  EXPECT_FLOAT_EQ(k1.waveY, 0.15f);
  EXPECT_FLOAT_EQ(k1.waveRow, 0.2f);
  EXPECT_FLOAT_EQ(k1.rowShift, 3.0f);
}

// --- Map passes ---

CNode* NewNode(const char* name) {
  CNode* n = new (MemAlloc(sizeof(CNode))) CNode();
  n->Init();
  std::snprintf(n->m_name, sizeof(n->m_name), "%s", name);
  return n;
}

TEST_F(FrameWorld, MapPassesLeaveNodeFlagsAsTheyFoundThem) {
  CNode* root = NewNode("map");
  CNode* shade = root->AddChild("SHADE_wall");
  CNode* heavy = root->AddChild("HS_glass");
  CNode* heavyLeaf = heavy->AddChild("leaf");
  CNode* sub = NewNode("sub");
  CNode* subShade1 = sub->AddChild("SHADE_l1");
  heavy->m_flags = 0x4;
  root->BackupFlags();
  CNode* shadeList[] = {shade};
  CNode* hsList[] = {heavy};
  CNode* subShade[] = {subShade1};
  FieldMap& map = field_->map;
  map.mainModel = root;
  map.shadeNodes = shadeList;
  map.shadeCount = 1;
  map.hsNodes = hsList;
  map.hsCount = 1;
  FrameSubmap submap{};
  submap.visibility = 1.0f;
  submap.level = 2;
  submap.levelOverride = 1;
  submap.models[2] = sub;
  submap.shade[1] = subShade;
  submap.shadeCount[1] = 1;
  field_->frame.submaps = &submap;
  field_->frame.submapCount = 1;
  // Inside the front pass (the instanced groups come after the models): SHADE_ is visible
  // again, HS_ is still hidden.
  static std::vector<uint32_t> seen;
  seen.clear();
  static CNode* watched[3];
  watched[0] = shade, watched[1] = heavy, watched[2] = subShade1;
  GetFieldArea().frameHooks.instancedGroups = [](GameScene*, const Matrix44*, const Matrix44*, int32_t, const Vec4*) {
    for (CNode* n : watched) seen.push_back(n->m_flags & kNodeHidden);
    return 0;
  };
  const std::vector<uint32_t> before = {shade->m_flags, heavy->m_flags, heavyLeaf->m_flags, subShade1->m_flags,
                                        root->m_flags};
  Frame();
  EXPECT_EQ((std::vector<uint32_t>{shade->m_flags, heavy->m_flags, heavyLeaf->m_flags, subShade1->m_flags,
                                   root->m_flags}),
            before);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], 0u);
  EXPECT_EQ(seen[1], kNodeHidden);
  EXPECT_EQ(seen[2], 0u);
  const std::string trace = rec_->Trace();
  EXPECT_NE(trace.find("begin DRAWHEAVY\ntarget 4 _redtg\nstate 22 0 0\nend"), std::string::npos) << trace;
  map.mainModel = nullptr;
  map.shadeCount = map.hsCount = 0;
  map.shadeNodes = map.hsNodes = nullptr;
  field_->frame.submapCount = -1;
  for (CNode* n : {root, sub}) {
    n->Release(0);
    n->~CNode();
    MemFree(n);
  }
}

TEST_F(FrameWorld, ShadowDepthBiasFollowsTheResolution) {
  struct Case {
    int32_t resolution;
    std::string raster;
  };
  for (const Case& c : {Case{4096, "raster 6 6"}, Case{5000, "raster 7 7"}, Case{2048, "raster 9 9"}}) {
    GetSettings().shadowResolution = c.resolution;
    rec_->Start();
    RenderShadowMap(scene_.get());
    const auto rasters = RecordingFrameHooks::Lines(rec_->Trace(), "raster");
    EXPECT_EQ(rasters, (std::vector<std::string>{c.raster, c.raster})) << c.resolution;
  }
  GetSettings().shadowCasters = 0;
  rec_->Start();
  RenderShadowMap(scene_.get());
  EXPECT_EQ(RecordingFrameHooks::Lines(rec_->Trace(), "begin"), std::vector<std::string>{});
  EXPECT_EQ(field_->frame.shadowPass, 0);
  EXPECT_EQ(GetFieldArea().colorPass, 1);
}

// --- 2D values ---

TEST_F(FrameWorld, CompositeBrightnessAndColourBlindValue) {
  struct Case {
    int32_t brightness, colorBlind;
    std::string reg1, reg2;
  };
  const Case cases[] = {{-50, 0, "constants 6 1: 0.5 0 0 0", "constants 6 2: 0 0 0 0"},
                        {50, 2, "constants 6 1: 1.5 0 0 0", "constants 6 2: 2 0 0 0"},
                        {-90, 3, "constants 6 1: 0.5 0 0 0", "constants 6 2: 3 0 0 0"},
                        {0, 1, "constants 6 1: 1 0 0 0", "constants 6 2: 1 0 0 0"}};
  for (const Case& c : cases) {
    context_->brightness = c.brightness;
    GetSettings().colorBlindMode = c.colorBlind;
    rec_->Start();
    FieldSceneDraw2D(context_.get());
    const auto lines = RecordingFrameHooks::Lines(rec_->Trace(), "constants 6");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], c.reg1);
    EXPECT_EQ(lines[2], c.reg2);
  }
}

TEST_F(FrameWorld, EventGaugeWidth) {
  struct Case {
    float value;
    std::string fill;
  };
  FrameSceneValues& v = field_->frame;
  v.attackActive = 1;
  v.attackGoal = 4;
  for (const Case& c : {Case{4.0f, "rect (244 380)-(716 436) FFFF00 alpha 1.0000"},
                        Case{1.0f, "rect (244 380)-(362 436) FFFF00 alpha 1.0000"},
                        Case{0.0f, "rect (244 380)-(244 436) FFFF00 alpha 1.0000"}}) {
    v.attackValue = c.value;
    rec_->Start();
    FieldSceneDraw2D(context_.get());
    const auto rects = RecordingFrameHooks::Lines(rec_->Trace(), "rect");
    ASSERT_GE(rects.size(), 3u);
    EXPECT_EQ(rects[2], c.fill);
  }
  // Goal 0: an empty bar, not a division by zero.
  v.attackGoal = 0;
  rec_->Start();
  FieldSceneDraw2D(context_.get());
  EXPECT_EQ(RecordingFrameHooks::Lines(rec_->Trace(), "rect")[2], "rect (244 380)-(244 436) FFFF00 alpha 1.0000");
}

TEST(FrameIcons, CellUVs) {
  struct Case {
    int32_t n;
    IconUV uv;
  };
  // A 256 x 256 atlas: half a texel is 1/512.
  const float h = 1.0f / 512.0f;
  const Case cases[] = {{1, {0.0f + h, 1.0f / 8 + h, 1.0f / 8 - h, 2.0f / 8 - h}},
                        {8, {7.0f / 8 + h, 1.0f / 8 + h, 1.0f - h, 2.0f / 8 - h}},
                        {9, {0.0f + h, 2.0f / 8 + h, 1.0f / 8 - h, 3.0f / 8 - h}}};
  for (const Case& c : cases) {
    const IconUV uv = IconCellUVFor(c.n, 256.0f, 256.0f);
    EXPECT_FLOAT_EQ(uv.u0, c.uv.u0) << c.n;
    EXPECT_FLOAT_EQ(uv.v0, c.uv.v0) << c.n;
    EXPECT_FLOAT_EQ(uv.u1, c.uv.u1) << c.n;
    EXPECT_FLOAT_EQ(uv.v1, c.uv.v1) << c.n;
  }
}

TEST(FrameCopy, GridSizesAndPeriods) {
  ResetFieldArea();
  struct Case {
    float columns, rows;
    int32_t wantColumns, wantRows;
    size_t vertices;  // R x 2(C + 1) + 2(R - 1)
  };
  const Case cases[] = {{4, 3, 4, 3, 3 * 10 + 4},
                        {1, 1, 1, 1, 4},
                        {0, 0, 1, 1, 4},           // a missing row: one cell, not an empty grid
                        {-5, 1000, 1, 128, 128 * 4 + 254},
                        {NAN, 2, 1, 2, 2 * 4 + 2}};
  for (const Case& c : cases) {
    std::string log;
    CopyGrid grid{};
    log = CaptureStdout([&] { grid = CopyGridSize(c.columns, c.rows); });
    EXPECT_EQ(grid.columns, c.wantColumns);
    EXPECT_EQ(grid.rows, c.wantRows);
    std::vector<TexturedVertex2D> v;
    BuildCopyGrid(grid, 320.0f, 180.0f, 255, 255, 255, &v);
    EXPECT_EQ(v.size(), c.vertices) << c.columns << " x " << c.rows;
    // The last line lands on the full size exactly.
    EXPECT_FLOAT_EQ(v.back().x, 1920.0f);
    EXPECT_FLOAT_EQ(v.back().y, 1080.0f);
    EXPECT_FLOAT_EQ(v.back().u, 320.0f);
  }
  EXPECT_EQ(PeriodPhase(5.0f, 0.0f), 0.0f);
  EXPECT_EQ(PeriodPhase(5.0f, -2.0f), 0.0f);
  EXPECT_FLOAT_EQ(PeriodPhase(5.0f, 20.0f), 6.2831853f / 4.0f);
  ResetFieldArea();
}

TEST_F(FrameWorld, CopyWithoutBalanceTableStaysFinite) {
  // No balance table: every row reads 0, so periods and grid sizes are all missing.
  field_->frame.overlayStrength = 50.0f;
  field_->frame.workValue = 1.0f;
  field_->frame.tickClock = 123.0f;
  rec_->Start();
  CaptureStdout([&] { CopyToFullScreen(scene_.get()); });
  const std::string trace = rec_->Trace();
  for (const std::string& line : RecordingFrameHooks::Lines(trace, "constants")) {
    EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    EXPECT_EQ(line.find("inf"), std::string::npos) << line;
  }
  EXPECT_NE(trace.find("strip tex"), std::string::npos);
  EXPECT_EQ(rec_->stripVertices.size(), 4u);
  // The map view copies with a plain sprite whatever the strength.
  Flag(544, 1);
  rec_->Start();
  CopyToFullScreen(scene_.get());
  EXPECT_EQ(RecordingFrameHooks::Lines(rec_->Trace(), "strip"), std::vector<std::string>{});
  EXPECT_EQ(RecordingFrameHooks::Lines(rec_->Trace(), "sprite").size(), 1u);
}

}  // namespace
