#include "field/frame_draw3d.h"

#include "effect/effect_api.h"
#include "field/arrange_draw.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/frame_draw2d.h"
#include "field/map_draw.h"
#include "field/minimap_render.h"
#include "field/object_shadows.h"
#include "field/post_process.h"
#include "field/render_targets.h"
#include "field/sun_glare.h"
#include "field/sun_light_words.h"
#include "field/sun_shadow_words.h"
#include "game/blur_overlay.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_hooks.h"
#include "game/scene_state.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/refused_files.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "model/node_draw.h"
#include "platform/settings.h"
#include "render/kernel/frame.h"
#include "render/kernel/pass_commands.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/shader_list.h"
#include "render/texture/user_target.h"

namespace {

constexpr uint32_t kMoneyCap = 9999999;

struct Frame {
  GameContext* context;
  GameScene* scene;
  FieldScene* field;
  RenderContext* kernel;
  const FrameDrawHooks& hooks;

  void State(int32_t id, int32_t a, int32_t b = 0) const { SetState(kernel, id, a, b); }
  int32_t AlphaTest(int32_t on, int32_t ref) const { return SetState(kernel, kStateAlphaTest, on, ref); }
  void Begin(const char* name) const { PushPassBegin(kernel, name); }
  void End() const { PushPassEnd(kernel); }
  void Pass(FramePass pass, int32_t arg = 0) const {
    if (hooks.pass) hooks.pass(scene, pass, arg);
  }
  // The effect workers have finished the frame the update started.
  void Sync() const { EffectBridge::Sync(context->effects); }
  void LightToDraw() const { SceneLightToDraw(field); }
  void ApplyView(int32_t i) const {
    if (hooks.cameraApplyView) hooks.cameraApplyView(scene, i);
  }
  void BuildView(int32_t kind, int32_t i) const {
    if (hooks.cameraBuildView) hooks.cameraBuildView(scene, kind, i);
  }
  void ArrangeObjects(int32_t mode) const { DrawArrangeObjects(scene, mode); }
  // Effects draw of group/flag: layer 0, "_refract" at its used size, the depth texture.
  void Effects(int32_t group, int32_t flag, bool sceneSize) const {
    const int32_t w = kernel->picture.renderWidth;
    const int32_t h = kernel->picture.renderHeight;
    EffectBridge::DrawLayer2D(context->effects, 0, group, &field->frame.view, &field->frame.projection, flag,
                              FrameTargetTexture(context, kFrameTargetRefract), context->linearDepthTexture, w / 4,
                              h / 4, sceneSize ? context->sceneRenderWidth : w,
                              sceneSize ? context->sceneRenderHeight : h);
  }
  void EffectsPass(const char* name, int32_t group, int32_t flag) const {
    Begin(name);
    Effects(group, flag, false);
    End();
  }
  void SceneViewport() const { SetViewport(kernel, 0, 0, context->sceneRenderWidth, context->sceneRenderHeight); }
};

// What the scene render size step reads of this frame: the render size, the last frame's
// length, the frame counter and where the camera stands and looks.
SceneFrameInputs SceneSizeInputs(const Frame& f) {
  SceneFrameInputs in;
  in.renderWidth = f.kernel->picture.renderWidth;
  in.renderHeight = f.kernel->picture.renderHeight;
  in.frameRatio = f.kernel->frame.frameInterval;
  in.frameCounter = f.context->frameCounter;
  const Vec4& eye = f.field->frame.eye;
  in.eye[0] = eye.x, in.eye[1] = eye.y, in.eye[2] = eye.z;
  if (f.hooks.cameraTarget) f.hooks.cameraTarget(f.scene, in.target);
  return in;
}

bool AfterDrawMenu(int32_t type) { return type == 4 || type == 10 || type == 11 || type == 12; }

void MenuFrame(const Frame& f) {
  f.Begin("DRAW_MENU");
  SelectUserTarget(f.context, f.context->frameTargets[kFrameTargetFull], 0, false);
  f.context->normalsTexture = FrameTargetTexture(f.context, kFrameTargetNormals);
  f.State(kStateClear, 0, 0);
  f.State(kStateDepthBuffer, 0);
  f.State(kStateDepthWrite, 0);
  f.State(kStateDepthTest, 0);
  f.State(kStateDepthCompare, 0);
  f.State(kStateCull, 0);
  f.State(kStateBlend, 0);
  f.State(kStateAddressing, 1, 0);
  f.State(kStateAlphaTest, 0, 0);
  f.Sync();
  if (f.scene->menuType == 1) {
    f.State(kStateAlphaTest, 1, 15);
    f.Pass(FramePass::kMapMenu3D);
  }
  f.State(kStateAlphaTest, 1, 15);
}

void SunSprite(const Frame& f) {
  Vec4 sun;
  // Without its picture (never loaded, or refused when it was) there is no sun to draw.
  if (f.field->frame.sunTexture < 0 || !SunScreenPosition(f.scene, &sun)) return;
  const float x = sun.x, y = sun.y;
  f.State(kStateBlend, 0);
  f.State(kStateAddressing, 2, 2);
  f.State(kStateAlphaTest, 1, 1);
  const float w = static_cast<float>(f.context->sceneRenderWidth);
  const float h = static_cast<float>(f.context->sceneRenderHeight);
  const float cx = (x + 1.0f) / 2.0f * w;
  const float cy = (0.5f - y / 2.0f) * h;
  const float hw = w * 0.0333333f;
  const float hh = h * 0.0592593f;
  DrawFrameSprite(f.context, FrameSprite{f.field->frame.sunTexture, cx - hw, cy - hh, cx + hw, cy + hh, 0.0f, 0.0f,
                                         1.0f, 1.0f, 65534.0f, 1.0f, 0.0f, 0xFFFFFF});
  f.State(kStateAddressing, 1, 1);
  f.State(kStateAlphaTest, 1, 15);
}

void FieldFrame(const Frame& f) {
  GameContext* context = f.context;
  FrameSceneValues& v = f.field->frame;
  const int32_t normalsSlot = FrameTargetTexture(context, kFrameTargetNormals);
  // 13
  v.drawMode = 0;
  SetSceneLightMode(f.field, 0);
  SceneToModelDraw(f.field);
  f.LightToDraw();
  f.Sync();
  // 14
  RenderShadowMap(f.scene);
  // 15
  {
    const bool cached = GetFieldArea().selection.mode == RTM_USERTARGET &&
                        GetFieldArea().selection.target == context->frameTargets[kFrameTargetScene] &&
                        GetFieldArea().selection.scale == 2 && context->normalsTexture == normalsSlot;
    if (!cached) SelectUserTarget(context, context->frameTargets[kFrameTargetScene], 2, true);
    context->normalsTexture = normalsSlot;
    if (!cached) f.SceneViewport();
  }
  // 16
  f.State(kStateAlphaTest, 1, 31);
  f.State(kStateDepthTest, 1);
  f.State(kStateDepthWrite, 1);
  f.State(kStateDepthBuffer, 1);
  f.State(kStateBlend, 0);
  f.State(kStateAddressing, 1, 0);
  f.State(kStateClear, 0, 0);
  PushRasterVariant(f.kernel, 0, 0);
  // 17: the sky
  f.ApplyView(0);
  v.drawMode |= 0x100;
  f.LightToDraw();
  f.BuildView(4, 0);
  DrawFieldMap(f.scene, 1);
  v.drawMode &= ~0x100;
  f.LightToDraw();
  // 18, 19
  SunSprite(f);
  SampleFlareOcclusion(f.scene, 0);
  // 20, 21
  ResetModelCues();
  SelectFrameTarget(context, kFrameTargetScene, false, true);
  f.State(kStateClearDepth, 0xFFFF);
  f.State(kStateClearColor, 0, 2);
  f.State(kStateAlphaTest, 1, 31);
  f.State(kStateDepthTest, 1);
  f.State(kStateDepthWrite, 1);
  f.State(kStateDepthBuffer, 1);
  // 22..24
  f.ApplyView(0);
  f.Pass(FramePass::kPicturePanels, 1);
  SetSceneLightMode(f.field, 1);
  f.BuildView(0, 0);
  f.Effects(0, 0, true);
  DrawFieldMap(f.scene, 0);
  // 25, 26
  SelectFrameTarget(context, kFrameTargetScene, true, true);
  v.colorIndex = 0;
  if (f.scene->leaderInsight && f.scene->leaderInsightLevel > 0.0f && GetFlag(context, 620) == 0) {
    f.ArrangeObjects(3);
    f.State(kStateBlend, 0);
  }
  // 27
  f.ArrangeObjects(0);
  f.State(kStateBlend, 0);
  DrawModelPass(0);
  f.LightToDraw();
  v.drawMode = 0;
  f.LightToDraw();
  f.State(kStateBlend, 0);
  SetSceneLightMode(f.field, 0);
  // 28: object shadows, multiplied onto the scene
  f.State(kStateBlend, 2);
  f.State(kStateDepthWrite, 0);
  const int32_t kept = f.AlphaTest(1, 7);
  if (f.hooks.objectShadows) f.hooks.objectShadows(f.scene, &v.view, &v.projection);
  f.AlphaTest(1, kept);
  f.State(kStateDepthWrite, 1);
  f.State(kStateBlend, 0);
  // 29, 30
  SetSceneLightMode(f.field, 1);
  f.Pass(FramePass::kBillboards);
  f.Pass(FramePass::kFishing3D);
  f.EffectsPass("DRAWEFX_INWATER", 1, 0);
  // 31..36
  DrawLinearDepth(f.scene);
  f.Begin("DRAWSSAOBUF");
  DrawSsaoBuffer(f.scene);
  BlurSsao(f.scene);
  DrawHbao(f.scene);
  f.End();
  f.Begin("DRAWVOLBUF");
  DrawVolumeBuffer(f.scene);
  BlurVolume(f.scene);
  f.End();
  f.Begin("DRAWSSAO");
  ApplySsao(f.scene);
  f.End();
  f.Begin("DRAWVOLUME");
  ApplyVolume(f.scene);
  f.End();
  f.State(kStateDepthTest, 1);
  f.State(kStateDepthWrite, 1);
  f.State(kStateDepthBuffer, 1);
  DrawRefractionBuffer(f.scene);
  // 37: gradation and flare into the strip below the quarter-size copy
  f.Begin("DRAWGRAD");
  SelectUserTarget(context, context->frameTargets[kFrameTargetRefract], 2, false);
  context->normalsTexture = normalsSlot;
  {
    const int32_t w4 = f.kernel->picture.renderWidth / 4;
    const int32_t h4 = f.kernel->picture.renderHeight / 4;
    SetViewport(f.kernel, 0, h4, w4, w4);
  }
  DrawSkyGradation(f.scene);
  DrawLensFlare(f.scene);
  f.End();
  // 38..40
  f.State(kStateBlend, 0);
  DrawHeavyNodes(f.scene);
  SelectFrameTarget(context, kFrameTargetScene, false, true);
  f.State(kStateBlend, 0);
  DrawModelPass(1);
  f.EffectsPass("DRAWEFX_ONWATER", 1, 1);
  DrawRefractionBuffer(f.scene);
  SelectFrameTarget(context, kFrameTargetScene, false, true);
  // 41..43
  f.EffectsPass("DRAWEFX_DELAY1", 2, 0);
  f.State(kStateBlend, 0);
  DrawModelPass(2);
  f.State(kStateDepthBuffer, 1);
  f.State(kStateDepthWrite, 1);
  f.State(kStateDepthTest, 1);
  f.State(kStateDepthCompare, 0);
  f.State(kStateBlend, 0);
  f.Pass(FramePass::kRipples);
  f.Pass(FramePass::kParticleSystem);
  const int32_t kept2 = f.AlphaTest(1, 1);
  f.Pass(FramePass::kVertexStrips);
  DrawEntryMarkers(f.field, &f.field->frame.view, &f.field->frame.projection);
  f.AlphaTest(1, kept2);
  // 44..46
  f.EffectsPass("DRAWEFX_DELAY2", 3, 0);
  SetSceneLightMode(f.field, 0);
  SampleFlareOcclusion(f.scene, 1);
  DrawLinearDepth(f.scene);
  SelectUserTarget(context, context->frameTargets[kFrameTargetScene], 2, true);
  context->normalsTexture = normalsSlot;
  f.SceneViewport();
  f.State(kStateBlend, 0);
  DrawModelPass(3);
  f.State(kStateDepthBuffer, 1);
  f.State(kStateDepthWrite, 1);
  f.State(kStateDepthTest, 1);
  f.State(kStateDepthCompare, 0);
  f.State(kStateBlend, 0);
  // 47..52
  f.EffectsPass("DRAWEFX_DELAY3", 4, 0);
  f.Begin("DRAW_DOF_GLARE");
  DrawGlare(f.scene);
  DrawDepthOfField(f.scene);
  f.End();
  DrawModelPass(4);
  f.Begin("DRAW_AA");
  DrawAntiAlias(f.scene);
  f.End();
  f.EffectsPass("DRAWEFX_DELAY4", 5, 0);
  ResetModelCues();
  // 53..55
  const bool mapView = GetFlag(context, 544) == 1;
  if (mapView) {
    CopyToFullScreen(f.scene);
    UiViewportBegin(context, false);
    DrawMinimapMap(f.scene);
    UiViewportEnd(context);
    // No overlay block is opened over the map view, so none is closed.
    return;
  }
  DrawMinimapMap(f.scene);
  CopyToFullScreen(f.scene);
  // 56..58
  f.Begin("DRAW_OVERLAYS");
  f.State(kStateDepthBuffer, 0);
  f.State(kStateDepthWrite, 0);
  f.State(kStateDepthTest, 0);
  f.State(kStateBlend, 0);
  f.State(kStateAlphaTest, 1, 15);
  if (v.overlayStrength > 0.0f) {
    const OverlayWave w = OverlayWaveFor(v.leaderKind, v.overlayStrength);
    DrawStatusOverlay(context, v.leaderKind, 5, 5, w.waveX, w.waveY, w.waveRow, w.rowShift, w.speed);
  }
  DrawBlurOverlay(context);
}

}  // namespace

OverlayWave OverlayWaveFor(int32_t kind, float s) {
  if (kind == 3 || kind == 4) return OverlayWave{5.0f, 3.0f, s * 0.04f, 6.0f, 0.85f};
  return OverlayWave{s * 0.025f, s * 0.015f, s * 0.02f, 3.0f, 0.65f};
}

void ClampSceneMoney(GameContext* context) {
  GameScene* scene = context->scene;
  if (!scene) return;
  if (scene->save.money > kMoneyCap) scene->save.money = kMoneyCap;
  if (GetFlag(context, 9901) < static_cast<int32_t>(scene->save.money))
    SetFlag(context, 9901, static_cast<int32_t>(scene->save.money));
}

void SetSceneLightMode(FieldScene* scene, int32_t mode) {
  // Without shadow casters (the setting, or game flag 724) nothing receives the shadow map.
  const bool noShadows = (scene->context && scene->context->gameFlags[724] != 0) ||
                         GetSettings().shadowCasters == 0;
  scene->frame.lightMode = noShadows ? 0 : mode;
  SceneLightToDraw(scene);
}

int32_t FieldSceneDraw3D(GameContext* context, int32_t, int32_t) {
  RenderContext* kernel = context->kernel;
  PushPassBegin(kernel, "DRAW_GAME3D");
  ClampSceneMoney(context);
  GameScene* scene = context->scene;
  if (!scene || !context->objects->leader || !scene->field) {
    PushPassEnd(kernel);
    return 0;
  }
  const Frame f{context, scene, SceneField(scene), kernel, GetFieldArea().frameHooks};
  UpdateSceneRenderSize(context, SceneSizeInputs(f), false);
  // New cues start the effect workers now (every group, no time step); the draw list cue goes
  // first.
  if (EffectBridge::HasUnpublishedCue(context->effects))
    EffectBridge::Update(context->effects, -1, 0.0f, &f.field->frame.view, &f.field->frame.projection, 0, 0, 1);
  if (kernel->whiteTexture < 0) ErrorLog("bnna");
  if (context->stopFlags & 0x1000) {
    f.State(kStateClear, 0, 0);
    f.State(kStateDepthBuffer, 1);
    f.State(kStateDepthTest, 1);
    f.State(kStateDepthWrite, 1);
    f.State(kStateDepthCompare, 0);
    f.State(kStateCull, 0);
    f.State(kStateBlend, 0);
    f.State(kStateAddressing, 1, 0);
    f.State(kStateKept, 1);
    f.Sync();
  } else {
    const bool menuFrame = scene->menuHandle && (!AfterDrawMenu(scene->menuType) ||
                                                 (f.hooks.menuPlayerOpen && f.hooks.menuPlayerOpen(scene)));
    if (menuFrame)
      MenuFrame(f);
    else
      FieldFrame(f);
    if (!menuFrame && GetFlag(context, 544) == 1) {
      // The map view's frame ended its block already.
    } else {
      f.End();
    }
  }
  const bool skipAfter = (scene->byteFlags & 0x20) || (scene->menuHandle && AfterDrawMenu(scene->menuType));
  if (!skipAfter) f.Pass(FramePass::kAfterDraw);
  ResetModelCues();
  ClearSunLightWords(kernel);
  f.field->frame.shadowMapDrawn = 0;
  ClearSunShadowWords(kernel);
  PushPassEnd(kernel);
  return 0;
}

namespace {

void ReleaseFramePrograms(GameContext* context) {
  FieldArea& area = GetFieldArea();
  ReleaseShaderProgram(&area.copyProgram, context->kernel);
  ReleaseShaderProgram(&area.compositeProgram, context->kernel);
  for (ShaderProgramObject& program : area.customPrograms.items) ReleaseShaderProgram(&program, context->kernel);
}

// One of the device's demo programs, "<name>_v.shd" and "<name>_p.shd" in the data folder.
void LoadDemoProgram(ShaderProgramObject* program, RenderContext* kernel, const char* name, const char* role) {
  const PathState* paths = GetPathState();
  const char* root = paths ? paths->dataFolder : ".";
  char vertex[600], pixel[600];
  SafeFormat(vertex, sizeof vertex, "%s/pcshader/%s_v.shd", root, name);
  SafeFormat(pixel, sizeof pixel, "%s/pcshader/%s_p.shd", root, name);
  if (LoadShaderProgram(program, kernel, vertex, pixel) != 1)
    ErrorLog("frame: %s program not loaded (%s)\n", role, pixel);
  // The frame draws its scene through these two: a missing file is named (a damaged one names
  // itself as it loads).
  for (const char* path : {vertex, pixel})
    if (!FileExists(path)) LogRefusedFile(path, "not found (a program of the field frame)");
}

// Loaded again when the targets are made again (a device reset), so the old ones go first.
void LoadFramePrograms(GameContext* context) {
  ReleaseFramePrograms(context);
  FieldArea& area = GetFieldArea();
  LoadDemoProgram(&area.copyProgram, context->kernel, "demo_copy", "copy");
  LoadDemoProgram(&area.compositeProgram, context->kernel, "demo_composite", "composite");
  const PathState* paths = GetPathState();
  const char* root = paths ? paths->dataFolder : ".";
  for (int32_t i = 0; i < kCustomShaderCount; ++i) {
    char vertex[128], pixel[128];
    CustomShaderPaths(i, vertex, sizeof vertex, pixel, sizeof pixel);
    char vertexPath[600], pixelPath[600];
    SafeFormat(vertexPath, sizeof vertexPath, "%s/%s", root, vertex);
    SafeFormat(pixelPath, sizeof pixelPath, "%s/%s", root, pixel);
    if (LoadShaderProgram(&area.customPrograms.items[i], context->kernel, vertexPath, pixelPath) != 1)
      ErrorLog("frame: %s program not loaded (%s)\n", kCustomShaderNames[i], vertexPath);
  }
}

}  // namespace

void SelectCustomProgram(GameContext* context, CustomShader program) {
  const auto i = static_cast<int32_t>(program);
  SetShader(context->kernel, i >= 0 && i < kCustomShaderCount ? &GetFieldArea().customPrograms.items[i] : nullptr);
}

void SelectFrameProgram(GameContext* context, FrameShader shader) {
  const FieldArea& area = GetFieldArea();
  const ShaderProgramObject* program = shader == FrameShader::kCopy        ? &area.copyProgram
                                       : shader == FrameShader::kComposite ? &area.compositeProgram
                                                                           : nullptr;
  SetShader(context->kernel, program);
}

void InstallFrameDraw() {
  SceneHooks& hooks = GetSceneHooks();
  hooks.draw3D = FieldSceneDraw3D;
  hooks.draw2D = FieldSceneDraw2D;
  InstallFrame2DPrimitives();
  InstallObjectShadows();
  hooks.createFrameTargets = [](GameContext* context) {
    context->normalsTexture = context->linearDepthTexture = context->kernel->blackTexture;
    CreateRenderTargets(context);
    CreateShadowMapTarget(context);
    LoadFramePrograms(context);
  };
  hooks.releaseFrameTargets = [](GameContext* context) {
    ReleaseRenderTargets(context);
    ReleaseShadowMapTarget(context);
    ReleaseFramePrograms(context);
  };
}
