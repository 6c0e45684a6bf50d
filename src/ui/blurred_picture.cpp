#include "ui/blurred_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "field/field_area.h"
#include "libmisc/heap.h"
#include "party/canvas2d.h"
#include "render/draw2d/prim_batch.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"

namespace {

RenderContext* KernelOf(const BlurredPicture* picture) {
  return picture->textures ? picture->textures->kernel : nullptr;
}

// Levels that exist from 0 on: a target that could not be made ends the chain.
int32_t ChainLength(const BlurredPicture* picture) {
  if (!picture->levelIds) return 0;
  int32_t n = 0;
  while (n < picture->levels && picture->levelIds[n] >= 0) ++n;
  return n;
}

// The part of a level's texture its picture covers: a target is never smaller than 32 texels.
void LevelCover(const BlurredPicture* picture, int32_t level, float* u, float* v) {
  const int32_t slot = picture->levelIds[level];
  const float tw = static_cast<float>(std::max(TexWidth(picture->textures, slot), 1));
  const float th = static_cast<float>(std::max(TexHeight(picture->textures, slot), 1));
  *u = level == 0 ? 1.0f : std::min(static_cast<float>(picture->width >> level) / tw, 1.0f);
  *v = level == 0 ? 1.0f : std::min(static_cast<float>(picture->height >> level) / th, 1.0f);
}

void Sprite(int32_t slot, float x0, float y0, float x1, float y1, float u, float v, float alpha, uint32_t rgb) {
  CanvasSprite(slot, x0, y0, x1, y1, 0.0f, 0.0f, u, v, alpha, 0.0f, rgb & 0xFFFFFFu);
}

void FillBlack(float width, float height) {
  TexturedVertex2D corners[2] = {};
  corners[0].a = corners[1].a = 255;
  corners[1].x = width;
  corners[1].y = height;
  if (auto prims = GetCanvas2D().colorPrims) prims(-1, corners, 1, kPrimSpriteQuads, 0xFFFFFFFFu);
}

// The states the pass sets, saved and restored around it.
constexpr int32_t kPassStates[] = {kStateBlend, kStateAddressing, kStateFilter, kStateAlphaTest, kStateDepthTest,
                                   kStateDepthBuffer};

}  // namespace

void BlurredPictureCreate(BlurredPicture* picture, CTexMgr* textures, int32_t slot) {
  *picture = BlurredPicture{};
  // A slot below 0 is a texture that never loaded: nothing to blur, nothing to draw.
  if (slot < 0 || slot >= kBlurredPictureSlotLimit) return;
  constexpr size_t kIds = sizeof(int32_t) * kBlurredPictureLevels;
  constexpr size_t kIdsPadded = (kIds + alignof(UserRenderTarget*) - 1) / alignof(UserRenderTarget*) *
                                alignof(UserRenderTarget*);
  auto* block = static_cast<uint8_t*>(MemAlloc(kIdsPadded + sizeof(UserRenderTarget*) * kBlurredPictureLevels));
  if (!block) return;
  picture->levelIds = reinterpret_cast<int32_t*>(block);
  picture->targets = reinterpret_cast<UserRenderTarget**>(block + kIdsPadded);
  for (int32_t i = 0; i < kBlurredPictureLevels; ++i) {
    picture->levelIds[i] = -1;
    picture->targets[i] = nullptr;
  }
  picture->textures = textures;
  picture->levels = kBlurredPictureLevels;
  picture->sourceSlot = slot;
  picture->levelIds[0] = slot;
  picture->width = textures ? TexWidth(textures, slot) : 0;
  picture->height = textures ? TexHeight(textures, slot) : 0;
  RenderContext* kernel = KernelOf(picture);
  for (int32_t i = 1; i < kBlurredPictureLevels; ++i) {
    if (!kernel || (picture->width >> i) < 1 || (picture->height >> i) < 1) break;
    char name[16];
    std::snprintf(name, sizeof name, "__bl%02d", i);
    RenderTargetDesc desc;
    desc.width = picture->width >> i;
    desc.height = picture->height >> i;
    desc.name = name;
    UserRenderTarget* target = CreateUserRenderTarget(kernel, &desc);
    if (!target) break;
    picture->targets[i] = target;
    picture->levelIds[i] = target->texture;
  }
}

void BlurredPictureBuild(BlurredPicture* picture) {
  if (picture->built || picture->levels <= 0 || !picture->levelIds) return;
  picture->built = 1;
  RenderContext* kernel = KernelOf(picture);
  const int32_t chain = ChainLength(picture);
  if (!kernel || chain < 2) return;
  int32_t saved[std::size(kPassStates)][2];
  for (size_t s = 0; s < std::size(kPassStates); ++s) {
    saved[s][0] = saved[s][1] = 0;
    GetStateValue(kernel, kPassStates[s], &saved[s][0], &saved[s][1]);
  }
  const TargetSelection previous = GetFieldArea().selection;
  const int32_t previousMode = kernel->picture.renderTargetMode;
  int32_t viewport[4];
  std::memcpy(viewport, kernel->picture.viewport, sizeof viewport);

  CanvasState(kStateAddressing, 2, 2);
  CanvasState(kStateFilter, 1, 1);
  CanvasState(kStateAlphaTest, 0, 0);
  CanvasState(kStateDepthTest, 0, 0);
  CanvasState(kStateDepthBuffer, 0, 0);
  for (int32_t i = 0; i + 1 < chain; ++i) {
    const UserRenderTarget* target = picture->targets[i + 1];
    // Target pixels, not the virtual screen: the level's picture is drawn texel for texel.
    SetRenderTarget(kernel, RTM_USERTARGET, target, 0, 2);
    GetFieldArea().selection = TargetSelection{RTM_USERTARGET, target, 2};
    const float w = static_cast<float>(picture->width >> (i + 1));
    const float h = static_cast<float>(picture->height >> (i + 1));
    CanvasState(kStateBlend, 0, 0);
    // The switch leaves the viewport over the whole target, which the 2D coordinates map onto.
    FillBlack(w, h);
    // Five taps summed at a fifth each: the level itself and its four one-pixel shifts.
    CanvasState(kStateBlend, 1, 0);
    float u = 1.0f, v = 1.0f;
    LevelCover(picture, i, &u, &v);
    constexpr float kShift[5][2] = {{0, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, 0}};
    for (const auto& d : kShift)
      Sprite(picture->levelIds[i], d[0], d[1], w + d[0], h + d[1], u, v, 0.2f, 0xFFFFFF);
  }
  if (previousMode == RTM_USERTARGET && previous.mode == RTM_USERTARGET && previous.target) {
    SetRenderTarget(kernel, RTM_USERTARGET, previous.target, 0, previous.scale);
    GetFieldArea().selection = previous;
  } else {
    SetRenderTarget(kernel, 0, nullptr, 0, 0);
    GetFieldArea().selection = TargetSelection{0, nullptr, 0};
  }
  // A frame that set no viewport yet draws over the whole target, as the target switch leaves it.
  if (viewport[2] > viewport[0] && viewport[3] > viewport[1])
    SetViewport(kernel, viewport[0], viewport[1], viewport[2], viewport[3]);
  for (size_t s = 0; s < std::size(kPassStates); ++s) CanvasState(kPassStates[s], saved[s][0], saved[s][1]);
}

void BlurredPictureDraw(BlurredPicture* picture, float amount, uint32_t colour) {
  if (picture->levels < 0) return;
  BlurredPictureBuild(picture);
  const int32_t chain = ChainLength(picture);
  if (chain < 1) return;
  const float b = std::log2(std::max(amount, 0.0f) + 1.0f);
  const float k = std::floor(b);
  const float f = std::clamp(b - k, 0.0f, 1.0f);
  const int32_t low = std::clamp(static_cast<int32_t>(std::min(k, 8.0f)), 0, chain - 1);
  const int32_t high = std::min(low + 1, chain - 1);
  float u = 1.0f, v = 1.0f;
  LevelCover(picture, low, &u, &v);
  Sprite(picture->levelIds[low], 0.0f, 0.0f, 1920.0f, 1080.0f, u, v, 1.0f, colour);
  LevelCover(picture, high, &u, &v);
  Sprite(picture->levelIds[high], 0.0f, 0.0f, 1920.0f, 1080.0f, u, v, f, colour);
}

int32_t BlurredPictureLevelTexture(const BlurredPicture* picture, int32_t n) {
  if (!picture->built || !picture->levelIds || picture->levels <= 0) return -1;
  const int32_t chain = ChainLength(picture);
  if (chain < 1) return -1;
  return picture->levelIds[std::clamp(n, 0, chain - 1)];
}

void BlurredPictureRelease(BlurredPicture* picture) {
  if (picture->targets) {
    RenderContext* kernel = KernelOf(picture);
    for (int32_t i = 1; i < std::max(picture->levels, 0); ++i) {
      UserRenderTarget* target = picture->targets[i];
      if (!target) continue;
      // A frame in flight may still read the target: the release waits for it when it can.
      if (GetAtodeRecord()) SetAtode(kAtodeBlurTarget, target, 1);
      else if (kernel) ReleaseUserRenderTarget(kernel, target);
    }
  }
  MemFree(picture->levelIds);
  picture->levelIds = nullptr;
  picture->targets = nullptr;
  picture->levels = -1;
  picture->built = 0;
}
