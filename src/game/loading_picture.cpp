// The loading screen's frames on the renderer: its loading thread, and each frame's picture in
// the 1920 x 1080 layout (the tip picture, the frame sheet with its turning spinner, the tip's
// text picture) between the renderer's loading-frame begin and end.
#include <cmath>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/loading_screen.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/frame.h"
#include "render/kernel/loading_frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr float kLayoutWidth = 1920.0f;
constexpr float kLayoutHeight = 1080.0f;
constexpr float kDegrees = 3.14159265f / 180.0f;

int32_t LoadingCall(void*, int32_t, int32_t) {
  GameArea& area = GetGameArea();
  return area.loadingContext ? LoadingFrame(area.loadingContext, area.loadingContext->loadingScreen->kind) : 0;
}

void LoadingThreadStart(GameContext* context, int32_t kind) {
  if (context->kernel) BeginLoadingFrames(context->kernel, kind, LoadingCall);
}

void LoadingThreadStop(GameContext* context) {
  if (context->kernel) StopLoadingFrames(context->kernel);
}

bool LoadingThreadAlive(GameContext* context) { return context->kernel && LoadingThreadRunning(context->kernel); }

bool LoadingPictureBegin(GameContext* context) {
  return context->kernel && context->textures && DrawLoadingFrame(context->kernel, 0, 1) != 0;
}

// A picture centred on the layout at its own size.
void DrawLoadingCentred(CTexMgr* textures, int32_t slot, float alpha) {
  if (slot < 0) return;
  const float w = static_cast<float>(TexWidth(textures, slot));
  const float h = static_cast<float>(TexHeight(textures, slot));
  if (w <= 0.0f || h <= 0.0f) return;
  const float x = (kLayoutWidth - w) / 2.0f, y = (kLayoutHeight - h) / 2.0f;
  DrawSprite2D(textures, slot, x, y, x + w, y + h, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, alpha, 0.0f, 0xFFFFFFu, 0);
}

// The frame sheet: three bands of its left three quarters (plate, ring, the turning spinner),
// or for style 1 its left half at half size, turning.
void DrawFrameSheet(RenderContext* kernel, CTexMgr* textures, int32_t slot, int32_t style, int32_t counter, float alpha) {
  if (slot < 0) return;
  const float w = static_cast<float>(TexWidth(textures, slot));
  const float h = static_cast<float>(TexHeight(textures, slot));
  if (w <= 0.0f || h <= 0.0f) return;
  const float angle = static_cast<float>(counter * 10 % 360) * kDegrees;
  if (style == 1) {
    const float sw = w / 4.0f, sh = h / 4.0f;
    const float x = std::floor(1808.0f - sw), y = std::floor(1010.0f - sh);
    DrawSprite2D(textures, slot, x, y, x + w / 2.0f, y + h / 2.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, alpha, angle,
                 0xFFFFFFu, 0);
    DrawSprite2D(textures, slot, x, y - 3.0f, x + w / 2.0f, y - 3.0f + h / 2.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, alpha,
                 angle, 0xFFFFFFu, 0);
    return;
  }
  const float inset = 0.5f / h;
  auto band = [&](float v0, float v1, float x0, float y0, float x1, float y1, float turn) {
    DrawSprite2D(textures, slot, x0, y0, x1, y1, 0.0f, v0 + inset, 0.75f, v1 - inset, 0.0f, alpha, turn, 0xFFFFFFu,
                 0);
  };
  band(0.3125f, 0.625f, 1616.0f, 850.0f, 1808.0f, 1010.0f, 0.0f);
  // The spinner adds its light.
  SetState(kernel, kStateBlend, 1, 0);
  band(0.625f, 0.9375f, 1615.0f, 849.0f, 1807.0f, 1009.0f, angle);
  SetState(kernel, kStateBlend, 0, 0);
  band(0.0f, 0.3125f, 1616.0f, 826.0f, 1808.0f, 986.0f, 0.0f);
}

void LoadingPictureDraw(GameContext* context, float alpha) {
  CTexMgr* textures = context->textures;
  const LoadingScreenState& s = *context->loadingScreen;
  // The frozen picture under them was copied; the pieces blend over it.
  SetState(context->kernel, kStateBlend, 0, 0);
  DrawLoadingCentred(textures, s.slots[kLoadingTipPicture], alpha);
  DrawFrameSheet(context->kernel, textures, s.slots[kLoadingFrameSheet], s.frameStyle, s.frameCounter, alpha);
  DrawLoadingCentred(textures, s.slots[kLoadingTipText], alpha);
}

void LoadingPictureEnd(GameContext* context) {
  if (context->kernel) EndLoadingFrame(context->kernel);
}

void LoadingCrossFade(GameContext* context, int32_t frames) {
  if (context->kernel) StartCrossFade(context->kernel, frames);
}

}  // namespace

void InstallRendererLoadingScreen(LoadingScreenHooks* hooks) {
  hooks->startThread = LoadingThreadStart;
  hooks->stopThread = LoadingThreadStop;
  hooks->threadRunning = LoadingThreadAlive;
  hooks->beginFrame = LoadingPictureBegin;
  hooks->draw = LoadingPictureDraw;
  hooks->endFrame = LoadingPictureEnd;
  hooks->crossFade = LoadingCrossFade;
}
