#include "field/sun_glare.h"

#include <algorithm>
#include <cmath>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/frame_draw2d.h"
#include "field/frame_draw3d.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "platform/settings.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "table/item_tables.h"

namespace {

// The sun is placed this far from the eye along the light direction.
constexpr float kSunGlareDistance = 6000.0f;

float SunGlareClamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The unit vector of v, or zero for a zero (or NaN) length.
Vec4 SunGlareUnit(Vec4 v) {
  Vec3Normalize(&v);
  v.w = 0.0f;
  return v;
}

// Normalised eye - target (the camera's backward axis).
Vec4 SunGlareBackward(const FrameSceneValues& v) {
  return SunGlareUnit(Vec4{v.eye.x - v.target.x, v.eye.y - v.target.y, v.eye.z - v.target.z, 0.0f});
}

Vec4 SunGlareLight(const FieldScene* field) {
  const Vec4& d = field->light.direction;
  return Vec4{d.x, d.y, d.z, 0.0f};
}

// Render size quarters, as the "_refract" strip is laid out.
void SunGlareQuarter(const RenderContext* kernel, int32_t* w4, int32_t* h4) {
  *w4 = kernel->picture.renderWidth / 4;
  *h4 = kernel->picture.renderHeight / 4;
}

// The vertical offset of the sun above the horizon line and the horizon's own offset, both in
// half heights of the strip, and P, the cosine between the backward axis and the light's
// travel.
struct SunGlareHorizon {
  float z;
  float p;
};

SunGlareHorizon SunGlareHorizonOf(const FieldScene* field) {
  const FrameSceneValues& fv = field->frame;
  const Vec4 v = SunGlareBackward(fv);
  const Vec4 light = SunGlareLight(field);
  const Vec4 lm{-light.x, -light.y, -light.z, 0.0f};
  // 1. The camera's right and up axes.
  const Vec4 right = SunGlareUnit(Vec4{v.y, -v.x, 0.0f, 0.0f});
  Vec4 up{0.0f, 0.0f, 0.0f, 0.0f};
  if (right.x != 0.0f || right.y != 0.0f) {
    up = v;
    Vec3RotateAxisAngle(&up, &right, -kHalfPi);
  }
  // 2, 3. The turn in the ground plane from the view's heading to the light's.
  const float vxy = std::sqrt(v.x * v.x + v.y * v.y);
  const float lxy = std::sqrt(lm.x * lm.x + lm.y * lm.y);
  const float a = vxy > 0.0f ? v.y / vxy : 0.0f;
  const float b = vxy > 0.0f ? v.x / vxy : 0.0f;
  const float n = lxy > 0.0f ? 1.0f / lxy : 0.0f;
  const float c = a * n * lm.y + b * n * lm.x;
  const float d = a * n * lm.x - n * lm.y * b;
  const float e = std::acos(SunGlareClamp(c, -1.0f, 1.0f));
  const float phi = d >= 0.0f ? -e : e;
  const float s = std::sin(phi), co = std::cos(phi);
  // 4.
  const float lh = (up.y * co + up.x * s) * lm.y + (up.x * co - up.y * s) * lm.x + lm.z * up.z;
  const float o = Vec3Dot(&lm, &up);
  const float p = Vec3Dot(&lm, &v);
  // 5, 6. Angles to strip heights; a camera without a field of view yet gives a flat sky.
  const float q = fv.fovY > 0.0f ? fv.aspect * 1.333333f / fv.fovY : 0.0f;
  const float r = std::acos(SunGlareClamp(o, -1.0f, 1.0f));
  const float h = (std::acos(SunGlareClamp(lh, -1.0f, 1.0f)) - kHalfPi) * q;
  // 7.
  float z = p >= 0.0f ? (r * p - kHalfPi) * q : (1.0f - p) * q * -kHalfPi;
  z = (z - h) * field->map.gradation[8] + h;
  return SunGlareHorizon{z, p};
}

}  // namespace

bool SunScreenPosition(const GameScene* scene, Vec4* pos) {
  const FieldScene* field = SceneField(scene);
  const FrameSceneValues& fv = field->frame;
  const Vec4 light = SunGlareLight(field);
  const Vec4 sun{fv.eye.x + light.x * kSunGlareDistance, fv.eye.y + light.y * kSunGlareDistance,
                 fv.eye.z + light.z * kSunGlareDistance, 1.0f};
  Matrix44 viewProjection;
  MatrixMultiply(&fv.view, &viewProjection, &fv.projection);
  Vec4 c;
  Vec3TransformPoint(&c, &sun, &viewProjection);
  *pos = Vec4{c.x, c.y, c.z, 1.0f};
  if (c.w != 0.0f) pos->x /= c.w, pos->y /= c.w, pos->z /= c.w;
  const Vec4 back = SunGlareBackward(fv);
  return Vec3Dot(&back, &light) <= 0.0f && pos->z >= 0.0f;
}

void SampleFlareOcclusion(GameScene* scene, int32_t channel) {
  if (!GetSettings().lensFlare) return;
  Vec4 pos;
  if (!SunScreenPosition(scene, &pos)) return;
  GameContext* context = scene->context;
  RenderContext* kernel = context->kernel;
  const float w = static_cast<float>(context->sceneRenderWidth);
  const float h = static_cast<float>(context->sceneRenderHeight);
  const float sx = (pos.x + 1.0f) * 0.5f * w, sy = (0.5f - pos.y * 0.5f) * h;
  const float rx = w * 0.025f, ry = h * 0.04444444f, d = 0.7071068f;
  // Left to right in strip order, so the eight points close an octagon over the sun's disc.
  const float xy[8][2] = {{sx - rx, sy},
                          {sx - rx * d, sy - ry * d},
                          {sx - rx * d, sy + ry * d},
                          {sx, sy - ry},
                          {sx, sy + ry},
                          {sx + rx * d, sy - ry * d},
                          {sx + rx * d, sy + ry * d},
                          {sx + rx, sy}};
  const uint8_t red = channel == 0 ? 255 : 0, green = channel == 0 ? 0 : 255;
  ColorVertex2D points[8];
  // Mark 0 is the far depth, where the sun is: whatever was drawn before hides the samples.
  for (int32_t i = 0; i < 8; ++i) points[i] = ColorVertex2D{red, green, 0, 255, xy[i][0], xy[i][1], 0};
  SetState(kernel, kStateBlend, 4, 0);
  SetState(kernel, kStateBlendOverride, 1, 0);
  SetState(kernel, kStateDepthBuffer, 1, 0);
  SetState(kernel, kStateDepthWrite, 0, 0);
  SetState(kernel, kStateDepthTest, 1, 0);
  SetState(kernel, kStateQueryBegin, channel, 0);
  DrawPrimList2D(context->textures, points, 6, kPrimTriangleStrip, 0xFFFFFFFFu);
  // Each channel ends its own query, so that both counts reach the map update.
  SetState(kernel, kStateQueryEnd, channel, 0);
  SetState(kernel, kStateDepthWrite, 1, 0);
  SetState(kernel, kStateBlendOverride, 0, 0);
  SetState(kernel, kStateBlend, 0, 0);
}

void DrawSkyGradation(GameScene* scene) {
  GameContext* context = scene->context;
  RenderContext* kernel = context->kernel;
  const FieldScene* field = SceneField(scene);
  int32_t w4, h4;
  SunGlareQuarter(kernel, &w4, &h4);
  const float fw4 = static_cast<float>(w4), fh4 = static_cast<float>(h4);
  if (!GetSettings().gradation) {
    SetState(kernel, kStateDepthBuffer, 1, 1);
    SetState(kernel, kStateDepthTest, 0, 0);
    SetState(kernel, kStateDepthWrite, 1, 1);
    DrawFrameRect(context, 0.0f, 0.0f, fw4, fh4, 0x000000, 1.0f);
    SetState(kernel, kStateDepthTest, 1, 1);
    return;
  }
  const float* g = field->map.gradation;
  Vec4 pos;
  SunScreenPosition(scene, &pos);
  const SunGlareHorizon horizon = SunGlareHorizonOf(field);
  const float registers[12] = {g[0],
                               g[1],
                               g[2],
                               g[3] * 0.5f * fh4,
                               g[4],
                               g[5],
                               g[6],
                               g[7] * 0.5f * fh4,
                               (pos.x + 1.0f) * 0.5f * fw4,
                               (0.5f - pos.y * 0.5f) * fh4 + fh4,
                               (horizon.z + 1.0f) * 0.5f * fh4 + fh4,
                               (field->sunVisibility + 1.0f) * 0.5f *
                                   SunGlareClamp(2.0f * horizon.p + 1.0f, 0.0f, 1.0f)};
  SetState(kernel, kStateBlend, 4, 0);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  SelectCustomProgram(context, CustomShader::kGrad);
  SetShaderConstants(kernel, kStagePixel, 0, registers, sizeof registers);
  DrawFrameRect(context, 0.0f, 0.0f, fw4, fh4, 0xFFFFFF, 1.0f);
  SetShader(kernel, nullptr);
  SetState(kernel, kStateBlend, 0, 0);
  SetState(kernel, kStateDepthBuffer, 1, 0);
}

void DrawLensFlare(GameScene* scene) {
  if (!GetSettings().lensFlare) return;
  GameContext* context = scene->context;
  RenderContext* kernel = context->kernel;
  const FieldScene* field = SceneField(scene);
  const FrameSceneValues& fv = field->frame;
  // 1. Fade in from 65 to 45 degrees off the sun, dimmed again looking straight at it.
  const Vec4 back = SunGlareBackward(fv);
  const Vec4 light = SunGlareLight(field);
  const float g = SunGlareClamp(-Vec3Dot(&back, &light), 0.0f, 1.0f);
  const float h = SunGlareClamp((g - 0.4226183f) * 3.515081f, 0.0f, 1.0f);
  const float fade = std::min(1.0f - 0.75f * g * g * g * g, h);
  // 2.
  Vec4 pos;
  if (!SunScreenPosition(scene, &pos)) return;
  int32_t w4, h4;
  SunGlareQuarter(kernel, &w4, &h4);
  const float fw4 = static_cast<float>(w4), fh4 = static_cast<float>(h4);
  const float sx = (pos.x + 1.0f) * 0.5f * fw4, sy = (0.5f - pos.y * 0.5f) * fh4;
  const float hx = static_cast<float>(w4 / 2) - sx, hy = static_cast<float>(h4 / 2) - sy;
  const Settings& settings = GetSettings();
  const float aspectY = settings.width > 0 ? static_cast<float>(settings.height) * pos.y /
                                                 static_cast<float>(settings.width)
                                           : pos.y;
  const float axisAngle = SafeAtan2(aspectY, pos.x) - kHalfPi;
  // 3.
  SetState(kernel, kStateDepthBuffer, 0, 0);
  int32_t keptOn = 0, keptRef = 0;
  GetStateValue(kernel, kStateAlphaTest, &keptOn, &keptRef);
  SetState(kernel, kStateAlphaTest, 0, 0);
  SetState(kernel, kStateAddressing, 2, 2);
  SetState(kernel, kStateBlend, 1, 0);
  // 4, 5.
  const float strength = SunGlareClamp(pos.w, 0.0f, 1.0f) * field->sunVisibility * field->map.lensFlare[0];
  const LensFlareTable* table = context->lensFlares.get();
  for (int32_t i = 0; table && table->entries && i < table->count; ++i) {
    const LensFlareEntry& e = table->entries[i];
    if (e.texture < 0) continue;
    const float t = e.size;  // the position along the axis
    const float cx = t * hx + sx, cy = t * hy + sy;
    const float halfW = static_cast<float>(e.number) * fw4 / 1920.0f;
    const float halfH = static_cast<float>(e.number) * fh4 / 1080.0f;
    float rotation = 0.0f;
    if (e.flag) rotation = (t >= 0.0f && t <= 1.0f) ? axisAngle : axisAngle + kPi;
    DrawFrameSprite(context, FrameSprite{e.texture, cx - halfW, cy - halfH, cx + halfW, cy + halfH, 0.0f, 0.0f, 1.0f,
                                         1.0f, 0.0f, strength * e.value * fade, -rotation, e.colour & 0xFFFFFFu});
  }
  // 6.
  SetState(kernel, kStateAlphaTest, keptOn, keptRef);
  SetState(kernel, kStateAddressing, 1, 1);
  SetState(kernel, kStateBlend, 0, 0);
  SetState(kernel, kStateDepthBuffer, 1, 0);
}
