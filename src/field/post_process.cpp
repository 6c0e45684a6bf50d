#include "field/post_process.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/frame_draw2d.h"
#include "field/frame_draw3d.h"
#include "field/render_targets.h"
#include "game/context_services.h"
#include "game/dof_glare.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "platform/settings.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/pass_commands.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_base.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "table/balance.h"

namespace {

// Float n (from 1) of a fog block is read by the HBAO+ limit: the block's layout is fixed.
static_assert(sizeof(FogBlock) == 27 * 4);

// What every pass reads of the frame: the render size W x H, the scene render size w x h, the
// scene depth texture with its size and target 0's colour size.
struct PpFrame {
  GameContext* context;
  GameScene* scene;
  FieldScene* field;
  RenderContext* kernel;
  int32_t W, H, w, h;
  int32_t depthTexture;
  float tw, th;  // the depth texture's size
  float cw, ch;  // target 0's colour size
};

bool PpFrameOf(GameScene* scene, PpFrame* f) {
  if (!scene || !scene->context || !scene->field || !scene->context->kernel) return false;
  GameContext* c = scene->context;
  f->context = c;
  f->scene = scene;
  f->field = SceneField(scene);
  f->kernel = c->kernel;
  f->W = c->kernel->picture.renderWidth;
  f->H = c->kernel->picture.renderHeight;
  f->w = c->sceneRenderWidth;
  f->h = c->sceneRenderHeight;
  const UserRenderTarget* t0 = c->frameTargets[kFrameTargetScene];
  const DepthTarget* depth = t0 ? t0->depth : nullptr;
  f->depthTexture = depth ? depth->slot : -1;
  f->tw = depth ? static_cast<float>(depth->width) : 0.0f;
  f->th = depth ? static_cast<float>(depth->height) : 0.0f;
  f->cw = t0 ? static_cast<float>(t0->width) : 0.0f;
  f->ch = t0 ? static_cast<float>(t0->height) : 0.0f;
  return true;
}

// a / b, 0 for a size that is missing (a target the renderer could not make).
float PpRatio(float a, float b) { return b > 0.0f ? a / b : 0.0f; }
float PpF(int32_t v) { return static_cast<float>(v); }
// W/2 and the like as the sprite draw takes them: 16-bit integers.
float PpShort(int32_t v) { return static_cast<float>(static_cast<int16_t>(v)); }

void PpState(const PpFrame& f, int32_t id, int32_t a, int32_t b = 0) { SetState(f.kernel, id, a, b); }
void PpDepthOff(const PpFrame& f) {
  PpState(f, kStateDepthTest, 0);
  PpState(f, kStateDepthWrite, 0);
  PpState(f, kStateDepthBuffer, 0);
}
void PpDepthOn(const PpFrame& f) {
  PpState(f, kStateDepthTest, 1);
  PpState(f, kStateDepthWrite, 1);
  PpState(f, kStateDepthBuffer, 1);
}
// The renderer rounds viewport coordinates by adding 0.5.
void PpViewport(const PpFrame& f, float x1, float y1) {
  SetViewport(f.kernel, 0, 0, static_cast<int32_t>(x1 + 0.5f), static_cast<int32_t>(y1 + 0.5f));
}
void PpProgram(const PpFrame& f, CustomShader program) { SelectCustomProgram(f.context, program); }
void PpNoProgram(const PpFrame& f) { SetShader(f.kernel, nullptr); }
void PpConstants(const PpFrame& f, int32_t stage, int32_t reg, const float* values, int32_t count) {
  SetShaderConstants(f.kernel, stage, reg, values, count * 4);
}
void PpBind(const PpFrame& f, int32_t stage, int32_t texture) { BindTexture(f.kernel, texture, stage, kStagePixel); }
int32_t PpTex(const PpFrame& f, int32_t index) {
  return index >= 0 && index < kFrameTargetCount ? FrameTargetTexture(f.context, index) : -1;
}
const UserRenderTarget* PpTarget(const PpFrame& f, int32_t index) {
  return index >= 0 && index < kFrameTargetCount ? f.context->frameTargets[index] : nullptr;
}

// A frame target through the selection cache with 2D in target pixels; the normals target is
// then free to be read. True when a selection was recorded.
bool PpSelect(const PpFrame& f, int32_t index) {
  const bool recorded = SelectUserTarget(f.context, PpTarget(f, index), 2, false);
  f.context->normalsTexture = FrameTargetTexture(f.context, kFrameTargetNormals);
  return recorded;
}

void PpQuad(const PpFrame& f, int32_t texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
            float v1, float alpha, uint32_t rgb) {
  DrawFrameSprite(f.context, FrameSprite{texture, x0, y0, x1, y1, u0, v0, u1, v1, 0.0f, alpha, 0.0f, rgb});
}

void PpColourRect(const PpFrame& f, int32_t texture, const float source[4], const float destination[4], uint32_t argb,
                  const float factors[4]) {
  if (const auto hook = GetFieldArea().frameHooks.colourRect) {
    hook(f.context, texture, source, destination, argb, factors);
    return;
  }
  DrawRendererColourRect(f.context, texture, source, destination, argb, factors);
}

}  // namespace

void DrawRendererColourRect(GameContext* context, int32_t texture, const float source[4], const float destination[4],
                            uint32_t argb, const float factors[4]) {
  const auto r = static_cast<uint8_t>(argb >> 16), g = static_cast<uint8_t>(argb >> 8);
  const auto b = static_cast<uint8_t>(argb), a = static_cast<uint8_t>(argb >> 24);
  const TexturedVertex2D v[4] = {{source[0], source[1], r, g, b, a, destination[0], destination[1], 0xFFFF},
                                 {source[2], source[1], r, g, b, a, destination[2], destination[1], 0xFFFF},
                                 {source[0], source[3], r, g, b, a, destination[0], destination[3], 0xFFFF},
                                 {source[2], source[3], r, g, b, a, destination[2], destination[3], 0xFFFF}};
  DrawTexPrims(context->textures, texture, v, 2, kPrimTriangleStrip, factors);
}

namespace {

float PpNear(const PpFrame& f) { return f.field->camera.nearClip; }
float PpFar(const PpFrame& f) { return f.field->camera.farClip; }
float AoIntensity(const PpFrame& f) { return f.field->map.ao[1]; }
bool AoOn(const PpFrame& f, int32_t mode) {
  return GetSettings().ambientOcclusion == mode && AoIntensity(f) > 0.0f;
}
float VolumeIntensity(const PpFrame& f) { return f.field->map.volumeSecond.y; }

uint8_t VolumeByte(float component) {
  // A NaN from the map file counts as 0.
  return component > 0.0f ? static_cast<uint8_t>(std::min(component, 1.0f) * 255.0f) : 0;
}

// The map's glare iteration count; a count from a hostile file must not run the blur for ever
// or overrun the frame's command row.
constexpr float kGlareCountMax = 64.0f;
int32_t GlareCount(float value) { return value >= 1.0f ? static_cast<int32_t>(std::min(value, kGlareCountMax)) : 0; }

float CameraEyeDistance() {
  float (*distance)() = CameraDistanceHook();
  return distance ? distance() : 0.0f;
}

}  // namespace

// ---- Linear depth and ambient occlusion --------------------------------------------------

void DrawLinearDepth(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f)) return;
  PushPassBegin(f.kernel, "DRAWDEPTH_2_LINEARZ");
  const float us = PpRatio(PpF(f.w), f.tw), vs = PpRatio(PpF(f.h), f.th);
  const float x1 = PpF(f.W) * us, y1 = PpF(f.H) * vs;
  PpSelect(f, kFrameTargetLinearDepth);
  PpViewport(f, x1, y1);
  PpState(f, kStateClearColor, -1, 0);
  PpState(f, kStateBlend, 4);
  PpProgram(f, CustomShader::kZconv);
  PpState(f, kStateFilter, 1, 1);
  PpState(f, kStateAddressing, 2, 2);
  PpDepthOff(f);
  const float c0[2] = {PpNear(f), PpFar(f)};
  PpConstants(f, kStagePixel, 0, c0, 2);
  PpQuad(f, f.depthTexture, 0, 0, x1, y1, 0, 0, us, vs, 1.0f, 0xFFFFFFFF);
  PpNoProgram(f);
  f.context->linearDepthTexture = PpTex(f, kFrameTargetLinearDepth);
  PushPassEnd(f.kernel);
}

void DrawSsaoBuffer(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f) || !AoOn(f, 1)) return;
  const int32_t normals = f.context->normalsTexture;
  PpSelect(f, 19);
  PpViewport(f, PpF(f.W), PpF(f.H));
  PpState(f, kStateClearColor, -1, 0);
  PpState(f, kStateBlend, 2);
  PpProgram(f, CustomShader::kSsao);
  PpState(f, kStateFilter, 0);
  PpState(f, kStateAddressing, 2, 2);
  PpDepthOff(f);
  const FieldMap& map = f.field->map;
  const float n = PpNear(f), fa = PpFar(f);
  const float c0[4] = {-(n * fa), fa - n, fa, map.ao[0]};
  const Vec4& eye = f.field->frame.eye;
  const float c1[4] = {eye.x, eye.y, eye.z, eye.w};
  const float scale = std::exp2(-map.ao[2]);
  const float c2[2] = {PpRatio(f.tw * f.tw, PpF(f.w)) * scale, PpRatio(f.th * f.th, PpF(f.h)) * scale};
  PpConstants(f, kStagePixel, 0, c0, 4);
  PpConstants(f, kStagePixel, 1, c1, 4);
  PpConstants(f, kStagePixel, 2, c2, 2);
  PpBind(f, 1, normals);
  PpBind(f, 2, f.context->textures ? FindTexByName(f.context->textures, "system/shdnoise.itp", 0) : -1);
  const float us = PpRatio(PpF(f.w), f.tw), vs = PpRatio(PpF(f.h), f.th);
  PpQuad(f, f.depthTexture, 0, 0, PpF(f.W), PpF(f.H), 0, 0, us, vs, 1.0f, 0xFFFFFFFF);
  PpNoProgram(f);
}

void BlurSsao(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f) || !AoOn(f, 1)) return;
  PpState(f, kStateBlend, 4);
  PpState(f, kStateFilter, 1, 1);
  PpState(f, kStateAddressing, 2, 2);
  const float hw = PpF(f.W / 2), hh = PpF(f.H / 2);
  for (int32_t i = 0; i < 2; ++i) {
    SelectFrameTarget(f.context, 20 + i, false, true);
    PpState(f, kStateClearColor, 0, 0);
    PpViewport(f, hw, hh);
    const UserRenderTarget* source = PpTarget(f, 19 + i);
    const float sw = source ? PpF(source->width) : 0.0f, sh = source ? PpF(source->height) : 0.0f;
    const float umax = i == 0 ? PpRatio(PpF(f.W), sw) : PpRatio(hw, sw);
    const float vmax = i == 0 ? PpRatio(PpF(f.H), sh) : PpRatio(hh, sh);
    const float c50[4] = {PpRatio(2.0f, sw), 0, 0, PpRatio(2.0f, sh)};
    const float c51[4] = {-PpRatio(2.0f, sw), 0, 0, -PpRatio(2.0f, sh)};
    const float c60[4] = {0, 0, umax, vmax};
    const float c61[1] = {2.0f};
    // The program first: its constants go to its own registers, which the draw binds.
    PpProgram(f, CustomShader::kBlur);
    PpConstants(f, kStageVertex, 0, c50, 4);
    PpConstants(f, kStageVertex, 1, c51, 4);
    PpConstants(f, kStagePixel, 0, c60, 4);
    PpConstants(f, kStagePixel, 1, c61, 1);
    PpQuad(f, PpTex(f, 19 + i), 0, 0, hw, hh, 0, 0, umax, vmax, 1.0f, 0xFFFFFFFF);
    PpNoProgram(f);
  }
}

float HbaoDepthLimit(const FieldScene* field) {
  float limit = 2000.0f;
  // Six fog blocks, six colour vectors: the enable bytes past 5 belong to other uses.
  for (int32_t i = 0; i < kFogBlocks; ++i) {
    if (!field->map.envState[i]) continue;
    const Vec4& colour = field->map.envColors[i];
    const FogBlock& block = field->fog[i];
    const float q5 = block.sourceValues[2], q6 = block.sourceValues[3], q7 = block.sourceValues[4];
    const float q15 = block.currentValues[2];
    if (q6 == 0.0f || q7 == 0.0f || q15 == 0.0f) continue;
    const float k = std::clamp((colour.x + colour.y + colour.z) * 0.5f * (q15 * q7), 0.0f, 0.8f);
    limit = std::min(limit, (1.0f - k) * q6 + k * q5);
  }
  return limit;
}

void DrawHbao(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f) || !AoOn(f, 2)) return;
  AmbientOcclusionRequest request{};
  auto viewOf = [&](int32_t slot) -> const void* {
    const CTexBase* texture = slot >= 0 && f.kernel->textureManager ? ReadyTexSlot(f.kernel->textureManager, slot)
                                                                     : nullptr;
    return texture ? texture->view : nullptr;
  };
  const UserRenderTarget* t0 = PpTarget(f, kFrameTargetScene);
  request.depthView = viewOf(f.depthTexture);
  request.normalView = viewOf(PpTex(f, kFrameTargetNormals));
  request.outputView = t0 ? t0->view : nullptr;
  std::memcpy(request.projection, f.field->frame.projection.m, sizeof request.projection);
  Matrix44 identity;
  MatrixIdentity(&identity);
  std::memcpy(request.view, identity.m, sizeof request.view);
  request.intensity = AoIntensity(f);
  request.depthLimit = HbaoDepthLimit(f.field);
  PushAmbientOcclusion(f.kernel, request);
}

void ApplySsao(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f) || !AoOn(f, 1)) return;
  SelectFrameTarget(f.context, kFrameTargetScene, false, true);
  PpViewport(f, PpF(f.w), PpF(f.h));
  PpState(f, kStateBlend, 2);
  PpState(f, kStateFilter, 1, 1);
  PpDepthOff(f);
  const float intensity = AoIntensity(f);
  const auto alpha = static_cast<uint32_t>(std::min(intensity * 255.0f, 255.0f));
  // Above 1 the occlusion darkens more; the lit floor it multiplies toward follows.
  const float k = intensity > 1.0f ? 2.0f - intensity : 1.0f;
  const Vec4& a = f.field->light.mapColor;
  const Vec4& b = f.field->light.shadowColor;
  const float factors[4] = {k * a.x * b.x, k * a.y * b.y, k * a.z * b.z, 100.0f};
  const float source[4] = {0, 0, PpF(f.W / 2), PpF(f.H / 2)};
  const float destination[4] = {0, 0, PpF(f.w), PpF(f.h)};
  PpColourRect(f, PpTex(f, 21), source, destination, alpha << 24 | 0xFFFFFFu, factors);
  PpState(f, kStateBlend, 0);
  PpState(f, kStateAddressing, 1, 1);
  PpDepthOn(f);
}

// ---- Volume light ------------------------------------------------------------------------

void DrawVolumeBuffer(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f) || !(VolumeIntensity(f) > 0.0f)) return;
  const float hw = PpF(f.W / 2), hh = PpF(f.H / 2);
  PpSelect(f, 22);
  PpViewport(f, hw, hh);
  PpState(f, kStateBlend, 0);
  PpState(f, kStateAddressing, 3, 3);
  PpState(f, kStateFilter, 0, 0);
  PpDepthOff(f);
  PpProgram(f, CustomShader::kVlmt);
  const FrameSceneValues& v = f.field->frame;
  Matrix44 inverseProjection, inverseView, shadow, toShadow;
  MatrixInverse(&inverseProjection, &v.projection);
  MatrixInverse(&inverseView, &v.view);
  MatrixMultiply(&v.shadowView, &shadow, &v.shadowProjection);
  MatrixMultiply(&inverseView, &toShadow, &shadow);
  const FieldMap& map = f.field->map;
  const float c2[4] = {PpRatio(2.0f, hw), PpRatio(2.0f, hh), map.volumeSecond.x, map.volumeSecond.y};
  const float c3[2] = {PpNear(f), PpFar(f)};
  PpConstants(f, kStagePixel, 0, inverseProjection.m, 16);
  PpConstants(f, kStagePixel, 1, toShadow.m, 16);
  PpConstants(f, kStagePixel, 2, c2, 4);
  PpConstants(f, kStagePixel, 3, c3, 2);
  const UserRenderTarget* shadowMap = f.context->shadowMapTarget;
  PpBind(f, 1, shadowMap && shadowMap->depth ? shadowMap->depth->slot : -1);
  const uint32_t colour = 0xFF000000u | uint32_t{VolumeByte(map.volumeFirst.x)} << 16 |
                          uint32_t{VolumeByte(map.volumeFirst.y)} << 8 | VolumeByte(map.volumeFirst.z);
  const float us = PpRatio(PpF(f.w), f.tw), vs = PpRatio(PpF(f.h), f.th);
  PpQuad(f, f.depthTexture, 0, 0, hw, hh, 0, 0, us, vs, 1.0f, colour);
  PpState(f, kStateBlend, 0);
  PpState(f, kStateAddressing, 1, 1);
  PpState(f, kStateFilter, 1, 1);
  PpDepthOn(f);
  PpNoProgram(f);
}

void BlurVolume(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f) || !(VolumeIntensity(f) > 0.0f)) return;
  FieldMap& map = f.field->map;
  const float qw = PpF(f.W / 2) * 0.5f, qh = PpF(f.H / 2) * 0.5f;
  const bool history = map.volumeFlag != 0;
  // Half a pixel up; the bottom edge stays at the target's, so that the last row is drawn too
  // (the next pass and the history read it).
  auto quad = [&](int32_t texture, float alpha) { PpQuad(f, texture, 0, -0.5f, qw, qh, 0, 0, 1, 1, alpha, 0xFFFFFF); };
  for (int32_t i = 0; i < 2; ++i) {
    SelectFrameTarget(f.context, 23 + i, false, true);
    SetViewport(f.kernel, 0, 0, static_cast<int32_t>(qw), static_cast<int32_t>(qh));
    const float c50[4] = {PpRatio(2.0f, qw), 0, 0, PpRatio(2.0f, qh)};
    const float c51[4] = {-PpRatio(2.0f, qw), 0, 0, -PpRatio(2.0f, qh)};
    const float c60[4] = {0, 0, 1.0f, 1.0f};
    const float c61[1] = {1.0f};
    // The blur's constants go to the program once it is selected: the history's plain draw
    // before it sets the default program's own.
    auto blurConstants = [&] {
      PpConstants(f, kStageVertex, 0, c50, 4);
      PpConstants(f, kStageVertex, 1, c51, 4);
      PpConstants(f, kStagePixel, 0, c60, 4);
      PpConstants(f, kStagePixel, 1, c61, 1);
    };
    if (i == 0) {
      PpState(f, kStateBlend, 0);
      PpState(f, kStateFilter, 0, 0);
      // Last frame's result first, then the new light over it at 1 - persistence.
      if (history) quad(PpTex(f, 24), 1.0f);
      PpProgram(f, CustomShader::kBlur);
      blurConstants();
      PpState(f, kStateFilter, 1, 1);
      PpState(f, kStateAddressing, 2, 2);
      quad(PpTex(f, 22), history ? 1.0f - map.volumeSecond.z : 1.0f);
    } else {
      PpProgram(f, CustomShader::kBlur);
      blurConstants();
      PpState(f, kStateFilter, 1, 1);
      PpState(f, kStateAddressing, 2, 2);
      quad(PpTex(f, 23), 1.0f);
    }
  }
  PpNoProgram(f);
  map.volumeFlag = 1;
  PpState(f, kStateFilter, 1, 1);
}

void ApplyVolume(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f) || !(VolumeIntensity(f) > 0.0f)) return;
  SelectFrameTarget(f.context, kFrameTargetScene, false, true);
  PpViewport(f, PpF(f.w), PpF(f.h));
  PpState(f, kStateBlend, 1);
  PpState(f, kStateFilter, 1, 1);
  // The light's edge rows are read clamped: wrapped, the top rows would take in the bottom row,
  // which the blur's half-pixel-up quads never reach.
  PpState(f, kStateAddressing, 2, 2);
  PpDepthOff(f);
  PpQuad(f, PpTex(f, 24), 0, 0, PpF(f.w), PpF(f.h), 0, 0, 1.0f, 1.0f, 1.0f, 0xFFFFFF);
  PpState(f, kStateBlend, 0);
  PpState(f, kStateAddressing, 1, 1);
  PpDepthOn(f);
}

// ---- Refraction copy ---------------------------------------------------------------------

void DrawRefractionBuffer(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f)) return;
  PushPassBegin(f.kernel, "DRAWREFBUF");
  PpSelect(f, kFrameTargetRefract);
  PpViewport(f, PpF(f.W / 4), PpF(f.H / 4));
  PpState(f, kStateAddressing, 2, 2);
  PpState(f, kStateBlend, 4);
  PpState(f, kStateDepthBuffer, 0);
  PpState(f, kStateFilter, 1, 1);
  PpQuad(f, PpTex(f, kFrameTargetScene), 0, 0, PpShort(f.W / 4), PpShort(f.H / 4), 0, 0, PpRatio(PpF(f.w), f.cw),
         PpRatio(PpF(f.h), f.ch), 1.0f, 0xFFFFFF);
  PpState(f, kStateAddressing, 1, 1);
  PpState(f, kStateBlend, 0);
  PpState(f, kStateDepthBuffer, 1);
  PushPassEnd(f.kernel);
}

// ---- Glare, depth of field and anti-aliasing ---------------------------------------------

void BlendGlareTowardInsight(float values[7], float level) {
  constexpr int32_t kInsightRow = 350;
  auto column = [](int32_t c) { return GetBalanceValue(kInsightRow, c); };
  const float targets[7] = {column(0), column(1), column(2), 2.0f * column(4), column(5), column(2), column(6)};
  const float b = level * 0.1f;
  for (int32_t i = 0; i < 7; ++i) values[i] += (targets[i] - values[i]) * b;
}

void DrawGlare(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f) || !GetSettings().glare) return;
  const int32_t hwi = f.W / 2, hhi = f.H / 2;
  const float hw = PpF(hwi), hh = PpF(hhi);
  const float us = PpRatio(PpF(f.w), f.cw), vs = PpRatio(PpF(f.h), f.ch);
  PpSelect(f, 5);
  PpViewport(f, PpF(f.w), PpF(f.h));
  PpViewport(f, hw, hh);
  PushPassBegin(f.kernel, "DRAW_GLARE");
  PpState(f, kStateDepthWrite, 0);
  PpState(f, kStateDepthTest, 0);
  PpState(f, kStateDepthBuffer, 0);
  PpState(f, kStateAddressing, 2, 2);
  PpState(f, kStateFilter, 1, 1);
  const int32_t reference = SetState(f.kernel, kStateAlphaTest, 0, 0);
  PpState(f, kStateBlend, 4);
  PpProgram(f, CustomShader::kGlare);
  float g[7];
  std::memcpy(g, scene->glare.current, sizeof g);
  if (scene->leaderInsight && scene->leaderInsightLevel > 0.0f && GetFlag(f.context, 620) == 0)
    BlendGlareTowardInsight(g, scene->leaderInsightLevel);
  PpBind(f, 1, PpTex(f, kFrameTargetScene));
  const float c0[4] = {g[0], 0, g[1], g[2]};
  PpConstants(f, kStagePixel, 0, c0, 4);
  // The bright pass into "_glare0".
  PpQuad(f, PpTex(f, kFrameTargetScene), 0, 0, PpShort(hwi), PpShort(hhi), 0, 0, us, vs, 1.0f, 0xFFFFFF);
  // Vertical and horizontal blur steps round the ring of the three glare targets; each pair
  // adds its bright image back once more.
  constexpr int32_t kRing[3] = {5, 6, 7};
  const int32_t n = GlareCount(f.field->map.glare[3]);
  const float du = PpRatio(0.5f, hw), dv = PpRatio(0.5f, hh);
  const float u0 = du, v0 = dv, u1 = 1.0f - du, v1 = 1.0f - dv;
  int32_t source = 5;
  int32_t bright = -1;
  for (int32_t i = 0; i < 2 * n; ++i) {
    if (i % 2 == 0) bright = PpTex(f, source);
    const int32_t destination = kRing[(i + 1) % 3];
    SelectFrameTarget(f.context, destination, false, true);
    PpViewport(f, hw, hh);
    float ox = PpRatio(2.0f * g[3], hw), oy = PpRatio(2.0f * g[3], hh);
    if (i % 2 == 0)
      ox = 0.0f;
    else
      oy = 0.0f;
    const float spread[4] = {g[4] / 15.0f, 0, 0, 0};
    const float forward[2] = {ox, oy}, backward[2] = {-ox, -oy};
    PpState(f, kStateBlend, 4);
    PpProgram(f, CustomShader::kLumi2);
    PpState(f, kStateFilter, 1, 1);
    PpConstants(f, kStageVertex, 0, forward, 2);
    PpConstants(f, kStagePixel, 0, spread, 4);
    PpQuad(f, PpTex(f, source), 0, 0, hw, hh, u0, v0, u1, v1, 1.0f, 0xFFFFFF);
    PpState(f, kStateBlend, 1);
    PpProgram(f, CustomShader::kLumi2);
    PpConstants(f, kStageVertex, 0, backward, 2);
    PpConstants(f, kStagePixel, 0, spread, 4);
    PpQuad(f, PpTex(f, source), 0, 0, hw, hh, u0, v0, u1, v1, 1.0f, 0xFFFFFF);
    PpState(f, kStateBlend, 1);
    PpNoProgram(f);
    if (i % 2 == 1) PpQuad(f, bright, 0, 0, hw, hh, u0, v0, u1, v1, g[5], 0xFFFFFF);
    source = destination;
  }
  PpNoProgram(f);
  // Added back onto the scene.
  if (PpSelect(f, kFrameTargetScene)) PpViewport(f, PpF(f.w), PpF(f.h));
  PpState(f, kStateBlend, 1);
  PpState(f, kStateDepthWrite, 0);
  PpState(f, kStateDepthTest, 0);
  PpState(f, kStateDepthBuffer, 0);
  PpState(f, kStateAddressing, 2, 2);
  PpState(f, kStateFilter, 1, 1);
  const UserRenderTarget* last = PpTarget(f, source);
  const float tw = last ? PpF(last->width) : 0.0f, th = last ? PpF(last->height) : 0.0f;
  PpQuad(f, PpTex(f, source), 0, 0, PpShort(f.w), PpShort(f.h), 0, 0, PpRatio(hw, tw), PpRatio(hh, th), g[6],
         0xFFFFFF);
  PpState(f, kStateAddressing, 1, 1);
  SetState(f.kernel, kStateAlphaTest, 1, reference);
  PushPassEnd(f.kernel);
}

void DrawDepthOfField(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f)) return;
  const DofParams& dof = scene->dof;
  const float s = dof.current[0], r = dof.current[1];
  const float d3 = dof.current[2], d4 = dof.current[3], d5 = dof.current[4];
  if (!(s > 0.01f) || !GetSettings().dof) return;
  const int32_t hwi = f.W / 2, hhi = f.H / 2;
  const float us = PpRatio(PpF(f.w), f.cw), vs = PpRatio(PpF(f.h), f.ch);
  PushPassBegin(f.kernel, "DRAW_DOF");
  PpState(f, kStateBlend, 4);
  PpState(f, kStateAddressing, 2, 2);
  PpState(f, kStateDepthWrite, 0);
  PpState(f, kStateDepthTest, 0);
  PpState(f, kStateDepthBuffer, 0);
  PpState(f, kStateFilter, 1, 1);
  const float distance = CameraEyeDistance();
  const float focus = dof.focusLength > 0.0f || dof.focusMode != 0 ? dof.focus : distance;
  const Matrix44& p = f.field->frame.projection;
  const float c0[4] = {focus, r, p.m[10] + 0.001f, p.m[14]};
  const float ratio = PpRatio(f.field->frame.cameraReference, distance);
  const float c1[3] = {ratio * ratio * d3 * (r * 0.1f + 1.0f), PpRatio(focus * d4, r),
                       1.0f - std::min(std::min((1.0f - d5) * 0.5f + d5, 2.0f * d5), 1.0f)};
  // The focus map.
  PpSelect(f, 8);
  PpViewport(f, PpF(f.w), PpF(f.h));
  PpViewport(f, PpF(hwi), PpF(hhi));
  PushPassBegin(f.kernel, "DRAW_DOF_1_PRE");
  PpState(f, kStateBlend, 4);
  PpProgram(f, f.context->stopFlags & (0x20 | 0x10000) ? CustomShader::kDofpe : CustomShader::kDofp);
  PpConstants(f, kStagePixel, 0, c0, 4);
  PpConstants(f, kStagePixel, 1, c1, 3);
  PpQuad(f, f.depthTexture, 0, 0, PpShort(hwi), PpShort(hhi), 0, 0, us, vs, 1.0f, 0xFFFFFF);
  PpNoProgram(f);
  PushPassEnd(f.kernel);
  // Five levels, each a horizontal then a vertical step, halving every second pass.
  for (int32_t pass = 0; pass < 10; ++pass) {
    const int32_t level = pass >> 1;
    const float lw = PpF(hwi >> level), lh = PpF(hhi >> level);
    SelectFrameTarget(f.context, 9 + pass, false, true);
    PpViewport(f, lw, lh);
    PushPassBegin(f.kernel, "DRAW_DOF_1");
    PpState(f, kStateBlend, 4);
    PpProgram(f, CustomShader::kDof1);
    const bool first = pass == 0;
    const int32_t source = first ? PpTex(f, kFrameTargetScene) : PpTex(f, 8 + pass);
    const float umax = first ? us : 1.0f, vmax = first ? vs : 1.0f;
    float step[4] = {PpRatio(us, PpF(hwi)), PpRatio(vs, PpF(hhi)), umax, vmax};
    if (pass % 2 == 1)
      step[0] = 0.0f;
    else
      step[1] = 0.0f;
    PpConstants(f, kStageVertex, 0, step, 4);
    PpConstants(f, kStagePixel, 0, c1, 3);
    PpBind(f, 1, PpTex(f, 8));
    PpQuad(f, source, 0, 0, lw, lh, 0, 0, umax, vmax, 1.0f, 0xFFFFFF);
    PpNoProgram(f);
    PushPassEnd(f.kernel);
  }
  // The levels mixed by the focus map into "_lasttg", the scene colour from here on.
  PpSelect(f, kFrameTargetLast);
  PpViewport(f, PpF(f.w), PpF(f.h));
  PushPassBegin(f.kernel, "DRAW_DOF_MIX");
  PpState(f, kStateBlend, 4);
  PpProgram(f, CustomShader::kDofb);
  PpState(f, kStateFilter, 1, 1);
  const float mix5[2] = {PpRatio(1.0f, us), PpRatio(1.0f, vs)};
  const float mix6[1] = {s};
  PpConstants(f, kStageVertex, 0, mix5, 2);
  PpConstants(f, kStagePixel, 0, mix6, 1);
  PpBind(f, 1, PpTex(f, 8));
  for (int32_t k = 0; k < 5; ++k) PpBind(f, 2 + k, PpTex(f, 10 + 2 * k));
  PpQuad(f, PpTex(f, kFrameTargetScene), 0, 0, PpShort(f.w), PpShort(f.h), 0, 0, us, vs, 1.0f, 0xFFFFFF);
  PushPassEnd(f.kernel);
  PpState(f, kStateBlend, 0);
  PpNoProgram(f);
  PpState(f, kStateFilter, 1, 1);
  PpState(f, kStateBlend, 0);
  PpState(f, kStateAddressing, 1, 1);
  f.field->frame.colorIndex = kFrameTargetLast;
  PushPassEnd(f.kernel);
}

void DrawAntiAlias(GameScene* scene) {
  PpFrame f;
  if (!PpFrameOf(scene, &f) || !GetSettings().antiAliasing) return;
  const int32_t index = f.field->frame.colorIndex >= 0 && f.field->frame.colorIndex < kFrameTargetCount
                            ? f.field->frame.colorIndex
                            : kFrameTargetScene;
  constexpr int32_t kAaTarget = 26;
  PpSelect(f, kAaTarget);
  PpViewport(f, PpF(f.w), PpF(f.h));
  PpState(f, kStateBlend, 4);
  PpState(f, kStateDepthBuffer, 0);
  PpState(f, kStateDepthWrite, 0);
  PpState(f, kStateDepthTest, 0);
  PpState(f, kStateAddressing, 2, 2);
  PpState(f, kStateFilter, 1, 1);
  const int32_t reference = SetState(f.kernel, kStateAlphaTest, 0, 0);
  PpProgram(f, CustomShader::kAa);
  PpQuad(f, PpTex(f, index), 0, 0, PpF(f.w), PpF(f.h), 0, 0, 1.0f, 1.0f, 1.0f, 0xFFFFFF);
  SelectFrameTarget(f.context, index, false, false);
  PpNoProgram(f);
  PpQuad(f, PpTex(f, kAaTarget), 0, 0, PpF(f.w), PpF(f.h), 0, 0, 1.0f, 1.0f, 1.0f, 0xFFFFFF);
  PpState(f, kStateBlend, 0);
  PpState(f, kStateDepthBuffer, 1);
  PpState(f, kStateDepthWrite, 1);
  PpState(f, kStateDepthTest, 1);
  PpState(f, kStateAddressing, 1, 1);
  SetState(f.kernel, kStateAlphaTest, 1, reference);
}
