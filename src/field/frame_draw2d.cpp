#include "field/frame_draw2d.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>

#include "effect/effect_api.h"
#include "field/autosave_indicator.h"
#include "field/item_palette.h"
#include "field/free_cursor.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/frame_draw3d.h"
#include "field/post_process.h"
#include "field/render_targets.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/screen_fade.h"
#include "libmisc/errorlog.h"
#include "libmisc/libmisc_area.h"
#include "platform/settings.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/pass_commands.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "table/balance.h"

namespace {

constexpr int32_t kGridLimit = 128;

const FrameDrawHooks& FrameDraw2dHooks() { return GetFieldArea().frameHooks; }

void Pass(GameScene* scene, FramePass pass, int32_t arg = 0) {
  if (FrameDraw2dHooks().pass) FrameDraw2dHooks().pass(scene, pass, arg);
}

void Shader(GameContext* context, FrameShader shader) { SelectFrameProgram(context, shader); }

// A pixel-stage texture register of the frame's own programs; a missing texture binds white.
void Bind(GameContext* context, int32_t reg, int32_t slot) {
  BindTexture(context->kernel, slot, reg, kStagePixel);
}

// The renderer's 2D primitives, which the frame hooks hold in the running game.
void RendererStrip(GameContext* context, int32_t texture, TexturedVertex2D* vertices, int32_t count) {
  DrawColorPrims(context->textures, texture, vertices, count - 2, 1, 0xFFFFFFFF, 0);
}

void RendererSprite(GameContext* context, const FrameSprite& s) {
  DrawSprite2D(context->textures, s.texture, s.x0, s.y0, s.x1, s.y1, s.u0, s.v0, s.u1, s.v1,
               std::clamp(s.depth, 0.0f, 1.0f), s.alpha, s.angle, s.rgb, 0);
}

void RendererRect(GameContext* context, float x0, float y0, float x1, float y1, uint32_t rgb, float alpha) {
  DrawColorRect(context->textures, x0, y0, x1, y1, rgb, 0.0f, alpha);
}

void Strip(GameContext* context, int32_t texture, TexturedVertex2D* vertices, int32_t count) {
  if (FrameDraw2dHooks().strip)
    FrameDraw2dHooks().strip(context, texture, vertices, count);
  else
    RendererStrip(context, texture, vertices, count);
}

void Constants(RenderContext* kernel, int32_t stage, int32_t reg, const float* values, int32_t registers) {
  SetShaderConstants(kernel, stage, reg, values, registers * 16);
}

float Row(int32_t row) { return GetBalanceValue(row, 0); }

void States(RenderContext* kernel, std::initializer_list<std::array<int32_t, 3>> states) {
  for (const auto& s : states) SetState(kernel, s[0], s[1], s[2]);
}

// The tick keeps the pause bits in the scene state: 0x20 while the platform reports a pause.
bool Paused(const GameScene* scene) { return (scene->sceneState & 0x28u) != 0; }

void EventAttackGauge(GameContext* context, GameScene* scene, const FrameSceneValues& v) {
  DrawFrameRect(context, 240, 376, 720, 440, 0xFFFFFF, 1.0f);
  DrawFrameRect(context, 244, 380, 716, 436, 0x000000, 1.0f);
  const float fill = v.attackGoal != 0 ? v.attackValue / static_cast<float>(v.attackGoal) * 472.0f : 0.0f;
  DrawFrameRect(context, 244, 380, 244.0f + std::round(fill), 436, 0xFFFF00, 1.0f);
  // The glyph blinks off on every eighth frame.
  Pass(scene, FramePass::kPadGlyph, context->frameCounter % 8 != 0 ? 1 : 0);
}

void FieldHud(GameContext* context, GameScene* scene, FrameSceneValues& v) {
  RenderContext* kernel = context->kernel;
  PushPassBegin(kernel, "DRAW_OTHER2D");
  SetState(kernel, kStateFilter, 1, 1);
  Pass(scene, FramePass::kTargetSights);
  SetState(kernel, kStateFilter, 1, 1);
  UiViewportBegin(context, false);
  Pass(scene, FramePass::kUiPictures);
  UiViewportEnd(context);
  Pass(scene, FramePass::kBattlePopups, v.itemGetDelay);
  // The HUD draws the item palette in its order; the free cursor stays on the HUD's layout.
  Pass(scene, FramePass::kHud);
  UiViewportBegin(context, false);
  DrawFreeCursor(&scene->freeCursor);
  UiViewportEnd(context);
  UiViewportBegin(context, false);
  if (v.hudAlpha > 0.0f) Pass(scene, FramePass::kMenuLayer0);
  UiViewportEnd(context);
  Pass(scene, FramePass::kSpritePool);
  UiViewportBegin(context, false);
  Pass(scene, FramePass::kMenuLayer1);
  UiViewportEnd(context);
  UiViewportBegin(context, false);
  Pass(scene, FramePass::kMarkers);
  UiViewportEnd(context);
  if (v.itemGetDelay > 0) --v.itemGetDelay;
  if (v.attackActive > 0) EventAttackGauge(context, scene, v);
  PushPassEnd(kernel);
}

void MinimapHud(GameContext* context, GameScene* scene) {
  PushPassBegin(context->kernel, "DRAW_MINIMAP");
  Pass(scene, FramePass::kMinimapHud);
  Pass(scene, FramePass::kVoicePopups);
  PushPassEnd(context->kernel);
}

void GameOver(GameContext* context, const FrameSceneValues& v) {
  const float t = v.gameOverTimer;
  const int32_t alpha =
      v.gameOver < 6 ? static_cast<int32_t>(t * 11.66667f) : 175 + static_cast<int32_t>((15.0f - t) * 5.333333f);
  DrawFrameRect(context, 0, 0, 1920, 1080, 0x000000, static_cast<float>(alpha) / 255.0f);
  if (v.gameOverPicture < 0) return;
  UiViewportBegin(context, false);
  const int32_t width = TexWidth(context->textures, v.gameOverPicture);
  const float x = 0.0f;
  const float y = 160.0f;
  DrawFrameSprite(context, FrameSprite{v.gameOverPicture, x, y, x + 1920.0f, y + 512.0f, 0.0f, 0.0f,
                                       width > 0 ? 1920.0f / static_cast<float>(width) : 1.0f, 1.0f, 0.0f,
                                       std::min(t / 15.0f, 1.0f), 0.0f, 0xFFFFFF});
  UiViewportEnd(context);
}

void PauseDim(GameContext* context, GameScene* scene, FrameSceneValues& v) {
  if (Paused(scene) && !(GetFlag(context, 503) != 0 && GetFlag(context, 593) == 0)) {
    v.pauseDim = std::min(v.pauseDim + SceneField(scene)->frameStep, 15.0f);
    if (v.pauseDim >= 15.0f && GetFlag(context, 503) == 0) {
      DrawFrameRect(context, 0, 0, 1920, 1080, 0x000000, 127.0f / 255.0f);
      const float alpha =
          std::fabs(std::sin(6.0f * 0.0174533f * static_cast<float>(context->frameCounter % 60)));
      if (FrameDraw2dHooks().text) FrameDraw2dHooks().text(context, GetLibmiscArea().literalTexts[21], 960.0f, 520.0f, 3.75f, alpha);
    }
  } else {
    v.pauseDim = 0.0f;
  }
}

void Composite(GameContext* context) {
  RenderContext* kernel = context->kernel;
  SelectBackBuffer(context);
  SetState(kernel, kStateClear, -1, 0);
  Shader(context, FrameShader::kComposite);
  int32_t blend = 0, unused = 0, filter = 0;
  GetStateValue(kernel, kStateBlend, &blend, &unused);
  GetStateValue(kernel, 4, &filter, &unused);
  const float c0 = blend == 2 ? 1.0f : 0.0f;
  const float c1 = filter == 4 ? 1.0f : 0.0f;
  const float reg0[12] = {0, 0, c0, c1, 0.1f, 1000.0f, 0, 0, 0, 0, 0, 0};
  Constants(kernel, kStagePixel, 0, reg0, 3);
  const float reg1[4] = {BrightnessFactor(context->brightness), 0, 0, 0};
  Constants(kernel, kStagePixel, 1, reg1, 1);
  // The colour-blind program is not ours to define: the value goes through unchanged.
  const float reg2[4] = {static_cast<float>(GetSettings().colorBlindMode), 0, 0, 0};
  Constants(kernel, kStagePixel, 2, reg2, 1);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  DrawFrameSprite(context, FrameSprite{FrameTargetTexture(context, kFrameTargetFull), 0, 0, 1920, 1080, 0, 0, 1, 1,
                                       0.0f, 1.0f, 0.0f, 0xFFFFFF});
  Shader(context, FrameShader::kNone);
}

}  // namespace

float PeriodPhase(float t, float period) {
  if (!(period > 0.0f)) return 0.0f;
  return kTwoPi * std::fmod(t, period) / period;
}

float BrightnessFactor(int32_t brightness) {
  return std::clamp(1.0f + static_cast<float>(brightness) * 0.01f, 0.5f, 1.5f);
}

CopyGrid CopyGridSize(float columns, float rows) {
  auto clampOne = [](float value) {
    // NaN and out-of-range floats land at the bounds before the integer cut.
    if (!(value >= 1.0f)) return 1;
    if (value >= static_cast<float>(kGridLimit)) return kGridLimit;
    return static_cast<int32_t>(value);
  };
  const CopyGrid grid{clampOne(columns), clampOne(rows)};
  const auto inRange = [](float value) { return value >= 1.0f && value < static_cast<float>(kGridLimit + 1); };
  if ((!inRange(columns) || !inRange(rows)) && !GetFieldArea().gridClampLogged) {
    GetFieldArea().gridClampLogged = 1;
    ErrorLog("COPY2FULLSCREEN grid %d x %d\n", grid.columns, grid.rows);
  }
  return grid;
}

void BuildCopyGrid(const CopyGrid& grid, float sw, float sh, uint8_t red, uint8_t green, uint8_t blue,
                   std::vector<TexturedVertex2D>* out) {
  out->clear();
  auto at = [&](int32_t i, int32_t j) {
    const float fx = i == grid.columns ? 1.0f : static_cast<float>(i) / static_cast<float>(grid.columns);
    const float fy = j == grid.rows ? 1.0f : static_cast<float>(j) / static_cast<float>(grid.rows);
    return TexturedVertex2D{fx * sw, fy * sh, red, green, blue, 255, fx * 1920.0f, fy * 1080.0f, 0xFFFF};
  };
  for (int32_t j = 0; j < grid.rows; ++j) {
    if (j > 0) out->push_back(at(0, j));
    for (int32_t i = 0; i <= grid.columns; ++i) {
      out->push_back(at(i, j));
      out->push_back(at(i, j + 1));
    }
    if (j + 1 < grid.rows) out->push_back(at(grid.columns, j + 1));
  }
}

void CopyToFullScreen(GameScene* scene) {
  GameContext* context = scene->context;
  RenderContext* kernel = context->kernel;
  FrameSceneValues& v = SceneField(scene)->frame;
  PushPassBegin(kernel, "COPY2FULLSCREEN");
  SelectUserTarget(context, context->frameTargets[kFrameTargetFull], 0, false);
  States(kernel, {{kStateDepthBuffer, 1, 0},
                  {kStateDepthWrite, 1, 0},
                  {kStateDepthTest, 0, 0},
                  {kStateAlphaTest, 0, 0},
                  {kStateBlend, 4, 0},
                  {kStateFilter, 1, 1},
                  {kStateAddressing, 2, 2}});
  Shader(context, FrameShader::kCopy);
  const UserRenderTarget* source =
      v.colorIndex >= 0 && v.colorIndex < kFrameTargetCount ? context->frameTargets[v.colorIndex] : nullptr;
  const float w = source ? static_cast<float>(source->width) : 1.0f;
  const float h = source ? static_cast<float>(source->height) : 1.0f;
  const float p = static_cast<float>(context->sceneRenderWidth) / w;
  const float q = static_cast<float>(context->sceneRenderHeight) / h;
  const float rw4 = static_cast<float>(std::max(kernel->picture.renderWidth / 4, 1));
  const float rh4 = static_cast<float>(kernel->picture.renderHeight / 4);
  const float a = v.workValue * v.overlayStrength;
  const float t = v.tickClock;
  const float threshold = v.copyThreshold;
  const float vs[12] = {p > 0.0f ? 1.0f / p : 0.0f,
                        q > 0.0f ? (rh4 / rw4) / q : 0.0f,
                        0.5f / rw4,
                        (rh4 + 0.5f) / rw4,
                        a * Row(106),
                        a * Row(107),
                        PeriodPhase(t, Row(108)),
                        PeriodPhase(t, Row(109)),
                        Row(111),
                        Row(111),
                        v.copyScale / w,
                        v.copyScale / h};
  Constants(kernel, kStageVertex, 0, vs, 3);
  const float ps[12] = {SceneField(scene)->frame.mapCopyValue,
                        v.lanternLevel,
                        1.0f,
                        v.copyBase,
                        v.copyGain,
                        threshold,
                        threshold < 1.0f ? 1.0f / (1.0f - threshold) : 1.0f,
                        0.0f,
                        1.0f,
                        0.0f,
                        0.0f,
                        std::min(std::sqrt(std::max(2.0f * v.copyGlow, 0.0f)) + 0.3f, 1.3f)};
  Constants(kernel, kStagePixel, 0, ps, 3);
  Bind(context, 1, FrameTargetTexture(context, kFrameTargetRefract));
  Bind(context, 2, v.darkTexture);
  const UserRenderTarget* scene0 = context->frameTargets[kFrameTargetScene];
  Bind(context, 3, scene0 && scene0->depth ? scene0->depth->slot : -1);
  const int32_t texture = source ? source->texture : -1;
  if (GetFlag(context, 544) == 1 || v.overlayStrength <= 0.0f) {
    DrawFrameSprite(context, FrameSprite{texture, 0, 0, 1920, 1080, 0, 0, p, q, 0.0f, 1.0f, 0.0f, 0xFFFFFF});
  } else {
    const CopyGrid grid = CopyGridSize(Row(113), Row(114));
    const float k = std::clamp(std::sin(PeriodPhase(t, Row(110))) * 0.05f + v.overlayStrength * 0.0095f, 0.0f, 1.0f);
    auto channel = [k](float weight) {
      return static_cast<uint8_t>(std::clamp((1.0f - k * weight) * 255.0f, 0.0f, 255.0f));
    };
    std::vector<TexturedVertex2D> vertices;
    BuildCopyGrid(grid, static_cast<float>(context->sceneRenderWidth), static_cast<float>(context->sceneRenderHeight),
                  channel(Row(115)), channel(Row(116)), channel(Row(117)), &vertices);
    if (vertices.size() > 2) Strip(context, texture, vertices.data(), static_cast<int32_t>(vertices.size()));
  }
  Shader(context, FrameShader::kNone);
  SetState(kernel, kStateAddressing, 1, 1);
  PushPassEnd(kernel);
}

void DrawStatusOverlay(GameContext* context, int32_t kind, int32_t, int32_t, float waveX, float waveY, float waveRow,
                       float rowShift, float speed) {
  GameScene* scene = context->scene;
  const FrameSceneValues& fv = SceneField(scene)->frame;
  const int32_t texture = FrameTargetTexture(context, fv.colorIndex >= 0 && fv.colorIndex < kFrameTargetCount
                                                          ? fv.colorIndex
                                                          : kFrameTargetScene);
  if (texture < 0) {
    ErrorLog("TexID \xe5\xa4\x89");
    return;
  }
  auto table = [](float value) {
    const int32_t index = static_cast<int32_t>(value + 5120.4995f) & 511;
    return std::sin(kTwoPi * static_cast<float>(index) / 512.0f);
  };
  const float v = fv.overlayStrength;
  const float w = static_cast<float>(context->frameCounter) * speed * 0.25f;
  const float c = static_cast<float>((static_cast<int32_t>(std::round(w)) % 360) * 4 % 360) * 1.4222211f;
  const int32_t d = static_cast<int32_t>(std::max(v - 50.0f, 0.0f));
  const int32_t e = static_cast<int32_t>(std::round((table(c) + 1.0f) * v * 0.25f));
  const int32_t n = d + e;
  int32_t f, g, hcol;
  float alpha;
  if (kind != 3 && kind != 4) {
    const int32_t i = (n & 255) + ((n >> 1) & 127);
    hcol = 255 - std::min(i, 255);
    f = 255;
    g = hcol;
    alpha = std::min(v, 50.0f) * 4.3f;
  } else {
    f = (kind == 3 ? 227 : 159) - ((n >> 1) & 127);
    hcol = f + ((255 - f) >> 1);
    g = 255;
    alpha = v * 2.55f;
    if (kind == 3) {
      waveX *= 0.25f, waveY *= 0.25f, rowShift *= 0.25f, waveRow *= 0.25f;
    } else {
      waveX *= 1.5f, waveRow *= 2.0f;
    }
  }
  float xs[6][5], ys[6][5];
  for (int32_t i = 0; i <= 5; ++i)
    for (int32_t j = 0; j <= 4; ++j) {
      const float col = table(static_cast<float>(i) * 204.79982f + c);
      const float row = table(static_cast<float>(j) * 332.79974f + c);
      float x = static_cast<float>(i) * 96.0f + waveX * col;
      float y = static_cast<float>(j) * 68.0f + waveY * col + (static_cast<float>(j) - 2.5f) * rowShift +
                ((j & 1) ? waveRow : -waveRow) * row;
      if (i == 0) x = 0.0f;
      if (i == 5) x = 480.0f;
      if (j == 0) y = 0.0f;
      if (j == 4) y = 272.0f;
      xs[i][j] = x, ys[i][j] = y;
    }
  const float rw = static_cast<float>(std::max(context->kernel->picture.renderWidth, 1));
  const uint8_t a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
  auto vertex = [&](int32_t i, int32_t j) {
    const float u = (std::clamp(xs[i][j], 0.0f, 480.0f) + 0.5f) * (static_cast<float>(context->sceneRenderWidth) /
                                                                    (480.0f * rw));
    const float vv = std::clamp(ys[i][j], 0.0f, 272.0f) / 272.0f + 0.5f / 272.0f;
    const float uu = (1.0f - 0.2f * static_cast<float>(j)) * (1.0f - 0.2f * static_cast<float>(j));
    const auto green = static_cast<uint8_t>(std::min(static_cast<float>(hcol) * (1 - uu) + f * uu, 255.0f));
    const auto blue = static_cast<uint8_t>(std::min(static_cast<float>(g) * (1 - uu) + 255.0f * uu, 255.0f));
    return TexturedVertex2D{u, vv, static_cast<uint8_t>(f), green, blue, a, xs[i][j] * 4.0f,
                            ys[i][j] * (1080.0f / 272.0f), 0xFFFF};
  };
  TexturedVertex2D strip[58];
  int32_t count = 0;
  for (int32_t i = 0; i < 5; ++i) {
    if (i > 0) {
      strip[count++] = vertex(i, 4);
      strip[count++] = vertex(i, 0);
    }
    for (int32_t j = 0; j <= 4; ++j) {
      strip[count++] = vertex(i, j);
      strip[count++] = vertex(i + 1, j);
    }
  }
  // The overlay's UVs are fractions of the source: the strip takes texels.
  const UserRenderTarget* source = context->frameTargets[fv.colorIndex];
  for (int32_t k = 0; k < count; ++k) {
    strip[k].u *= static_cast<float>(source->width);
    strip[k].v *= static_cast<float>(source->height);
  }
  Strip(context, texture, strip, count);
}

IconUV IconCellUVFor(int32_t n, float width, float height) {
  const int32_t column = (n - 1) & 7;
  const int32_t row = (n + 7) >> 3;
  const float hu = width > 0.0f ? 0.5f / width : 0.0f;
  const float hv = height > 0.0f ? 0.5f / height : 0.0f;
  return IconUV{static_cast<float>(column) / 8.0f + hu, static_cast<float>(row) / 8.0f + hv,
                static_cast<float>(column + 1) / 8.0f - hu, static_cast<float>(row + 1) / 8.0f - hv};
}

IconUV IconCellUV(GameContext* context, int32_t tex, int32_t n) {
  return IconCellUVFor(n, static_cast<float>(TexWidth(context->textures, tex)),
                       static_cast<float>(TexHeight(context->textures, tex)));
}

void DrawIconCell(GameContext* context, int32_t tex, int32_t n, float x0, float y0, float x1, float y1, float alpha) {
  const IconUV uv = IconCellUV(context, tex, n);
  DrawFrameSprite(context, FrameSprite{tex, x0, y0, x1, y1, uv.u0, uv.v0, uv.u1, uv.v1, 0.0f, alpha, 0.0f, 0xFFFFFF});
}

void DrawIconCellWithArrow(GameContext* context, int32_t tex, int32_t n, float x0, float y0, float x1, float y1,
                           float alpha, float heightDiff, float rotation, uint32_t colour) {
  if (n != 0) {
    const IconUV uv = IconCellUV(context, tex, n);
    DrawFrameSprite(context, FrameSprite{tex, x0, y0, x1, y1, uv.u0, uv.v0, uv.u1, uv.v1, 0.0f, alpha, rotation,
                                         colour});
  }
  if (!(heightDiff > 4.0f || heightDiff < -4.0f)) return;
  const int32_t ui = context->scene ? SceneField(context->scene)->frame.systemUiTexture : -1;
  const float tw = static_cast<float>(std::max(TexWidth(context->textures, ui), 1));
  const float th = static_cast<float>(std::max(TexHeight(context->textures, ui), 1));
  const float x = (x0 + x1) * 0.5f + 4.0f;
  const float y = (y0 + y1) * 0.5f - 8.0f;
  const float top = heightDiff > 4.0f ? 944.0f : 960.0f;
  DrawFrameSprite(context, FrameSprite{ui, x, y, x + 16.0f, y + 16.0f, 464.0f / tw, top / th, 480.0f / tw,
                                       (top + 16.0f) / th, 0.0f, alpha, 0.0f, 0xFFFFFF});
}

void UiViewportBegin(GameContext* context, bool rightAligned) {
  UiLayout* layout = GetUiLayout();
  const Settings& settings = GetSettings();
  // Without a renderer there is no viewport to move.
  if (!layout || !UiLayoutBandDiffers(layout) || !context->kernel) return;
  RenderContext* kernel = context->kernel;
  FieldArea& area = GetFieldArea();
  std::copy(kernel->picture.viewport, kernel->picture.viewport + 4, area.savedViewport);
  const int32_t width = UiLayoutBandWidth(layout, settings.areaHeight);
  const int32_t offset =
      rightAligned ? static_cast<int32_t>(settings.width) - width : layout->centreOffset;
  layout->viewport[0] = offset;
  layout->viewport[1] = 0;
  layout->viewport[2] = offset + width;
  layout->viewport[3] = static_cast<int32_t>(settings.height);
  SetViewport(kernel, layout->viewport[0], layout->viewport[1], layout->viewport[2], layout->viewport[3]);
}

void UiViewportEnd(GameContext* context) {
  UiLayout* layout = GetUiLayout();
  const Settings& settings = GetSettings();
  if (!layout || !UiLayoutBandDiffers(layout) || !context->kernel) return;
  const int32_t* s = GetFieldArea().savedViewport;
  if (s[0] || s[1] || s[2] || s[3])
    SetViewport(context->kernel, s[0], s[1], s[2], s[3]);
  else
    SetViewport(context->kernel, 0, 0, static_cast<int32_t>(settings.width), static_cast<int32_t>(settings.height));
}

void DrawFrameSprite(GameContext* context, const FrameSprite& s) {
  if (FrameDraw2dHooks().sprite) {
    FrameDraw2dHooks().sprite(context, s);
    return;
  }
  RendererSprite(context, s);
}

void DrawFrameRect(GameContext* context, float x0, float y0, float x1, float y1, uint32_t rgb, float alpha) {
  if (FrameDraw2dHooks().rect) {
    FrameDraw2dHooks().rect(context, x0, y0, x1, y1, rgb, alpha);
    return;
  }
  RendererRect(context, x0, y0, x1, y1, rgb, alpha);
}

void InstallFrame2DPrimitives() {
  FrameDrawHooks& hooks = GetFieldArea().frameHooks;
  hooks.sprite = RendererSprite;
  hooks.rect = RendererRect;
  hooks.strip = RendererStrip;
  hooks.colourRect = DrawRendererColourRect;
}

int32_t FieldSceneDraw2D(GameContext* context, int32_t, int32_t) {
  RenderContext* kernel = context->kernel;
  PushPassBegin(kernel, "DRAW_GAME2D");
  ClampSceneMoney(context);
  GameScene* scene = context->scene;
  const bool enabled = !FrameDraw2dHooks().draw2DEnabled || FrameDraw2dHooks().draw2DEnabled();
  if (scene && enabled && !context->objects->leader && scene->menuHandle) {
    // A scene without a game (the title's settings) shows its menu alone, on black.
    SetState(kernel, kStateClear, static_cast<int32_t>(0xFF000000u), 0);
    States(kernel, {{kStateDepthBuffer, 0, 0}, {kStateDepthWrite, 0, 0}, {kStateDepthTest, 0, 0}, {kStateCull, 0, 0},
                    {kStateBlend, 0, 0}, {kStateAddressing, 1, 0}, {kStateAlphaTest, 1, 1}});
    UiViewportBegin(context, false);
    Pass(scene, FramePass::kMenuLayer2);
    UiViewportEnd(context);
    ScreenFadeDraw();
    PushPassEnd(kernel);
    return 0;
  }
  if (!scene || !context->objects->leader || !scene->field || !enabled) {
    PushPassEnd(kernel);
    return 0;
  }
  FrameSceneValues& v = SceneField(scene)->frame;
  States(kernel, {{kStateDepthBuffer, 0, 0},
                  {kStateDepthWrite, 0, 0},
                  {kStateDepthTest, 0, 0},
                  {kStateDepthCompare, 0, 0},
                  {kStateCull, 0, 0},
                  {kStateBlend, 0, 0},
                  {kStateAddressing, 1, 0},
                  {kStateAlphaTest, 1, 1}});
  const bool mapView = GetFlag(context, 544) == 1;
  const bool menu = scene->menuHandle != nullptr;
  if (GetFlag(context, 508) == 0) {
    if (menu) {
      if (context->sceneState == 4) FieldHud(context, scene, v);
    } else if (mapView) {
      MinimapHud(context, scene);
    } else {
      FieldHud(context, scene, v);
    }
  }
  Pass(scene, FramePass::kPortraits);
  if (!mapView) {
    Pass(scene, FramePass::kScreenFade);
    ScreenFadeDraw();
  }
  Pass(scene, FramePass::kFastForward);
  const int32_t f743 = GetFlag(context, 743);
  if (f743 >= 2 && f743 <= 18 && f743 % 2 == 0 && scene->ui.gaugeVisibility > 0.0f)
    Pass(scene, FramePass::kPercentGauge);
  UiViewportBegin(context, false);
  const int32_t type = scene->menuType;
  if (menu && type == 13) Pass(scene, FramePass::kTimeAttack);
  if (menu && (type == 3 || type == 4 || type == 5 || type == 10 || type == 11 || type == 12 || type == 14))
    Pass(scene, FramePass::kMenuScene, type);
  Pass(scene, FramePass::kMenuLayer2);
  // The wave-defence HUD while a battle state exists.
  if (scene->interceptBattle) Pass(scene, FramePass::kInterceptHud);
  UiViewportEnd(context);
  if (!menu && !mapView) {
    const int32_t rw = kernel->picture.renderWidth, rh = kernel->picture.renderHeight;
    EffectBridge::DrawLayer2D(context->effects, 0, 6, &v.view, &v.projection, 0,
                              FrameTargetTexture(context, kFrameTargetRefract), -1, rw / 4, rh / 4, rw, rh);
  }
  States(kernel, {{kStateDepthTest, 0, 0}, {kStateDepthWrite, 0, 0}, {kStateDepthBuffer, 0, 0}, {kStateFilter, 1, 1}});
  UiViewportBegin(context, false);
  Pass(scene, FramePass::kTalkWindows);
  Pass(scene, FramePass::kAreaBanner);
  UiViewportEnd(context);
  if (v.gameOver != 0) GameOver(context, v);
  if (v.blackOut > 0.0f) DrawFrameRect(context, 0, 0, 1920, 1080, 0x000000, v.blackOut);
  States(kernel, {{kStateDepthTest, 0, 0}, {kStateDepthWrite, 0, 0}, {kStateDepthBuffer, 0, 0}});
  UiViewportBegin(context, false);
  Pass(scene, FramePass::kSelectMenu);
  UiViewportEnd(context);
  Pass(scene, FramePass::kPopupWindows);
  if (menu && type == 2) Pass(scene, FramePass::kBacklog);
  if (menu && type == 1) Pass(scene, FramePass::kMapMenu);
  UiViewportBegin(context, true);
  if (scene) AutosaveIndicatorDraw(context, scene->autosaveIndicator);
  UiViewportEnd(context);
  PauseDim(context, scene, v);
  PushPassEnd(kernel);
  Composite(context);
  return 0;
}
