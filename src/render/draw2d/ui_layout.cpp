#include "render/draw2d/ui_layout.h"

#include <cmath>

#include "platform/settings.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/render_area.h"

namespace {

struct PictureSize {
  int32_t width, height;
};

PictureSize Picture() {
  const Settings& settings = GetSettings();
  return {settings.areaWidth, settings.areaHeight};
}

void RestoreFull(RenderContext* kernel, const PictureSize& p) {
  const int32_t* saved = kernel->picture.viewport;
  if (saved[0] || saved[1] || saved[2] || saved[3]) SetViewport(kernel, saved[0], saved[1], saved[2], saved[3]);
  else SetViewport(kernel, 0, 0, p.width, p.height);
}

void Choose(UiLayout* layout, int32_t type, bool keep) {
  const PictureSize p = Picture();
  const int32_t base = UiLayoutBandWidth(layout, p.height);
  if (p.width == base || type < -1 || type > 6) return;
  RenderContext* kernel = GetRenderContext();
  if (!kernel) return;
  // The centred band sits in the middle of the picture.
  layout->centreOffset = (p.width - base) / 2;
  int32_t band[4];
  switch (type) {
    case 0: case 2: band[0] = 0, band[2] = base; break;
    case 1: case 3: band[0] = p.width - base, band[2] = p.width; break;
    case 6: band[0] = layout->centreOffset, band[2] = layout->centreOffset + base; break;
    default:
      layout->viewport[0] = 0, layout->viewport[1] = 0, layout->viewport[2] = p.width, layout->viewport[3] = p.height;
      RestoreFull(kernel, p);
      return;
  }
  band[1] = 0;
  band[3] = p.height;
  if (!keep)
    for (int32_t i = 0; i < 4; ++i) layout->viewport[i] = band[i];
  const ViewportPayload payload{band[0], band[1], band[2], band[3]};
  PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdViewport, sizeof payload, &payload, nullptr);
}

}  // namespace

UiLayout* GetUiLayout() { return &GetRenderArea().uiLayout; }

int32_t UiLayoutBandWidth(const UiLayout* layout, int32_t pictureHeight) {
  const int32_t base = static_cast<int32_t>(layout->baseWidth);
  if (pictureHeight <= 0) return base;
  return static_cast<int32_t>(std::lround(static_cast<double>(base) * pictureHeight / 1080.0));
}

bool UiLayoutBandDiffers(const UiLayout* layout) {
  const PictureSize p = Picture();
  return UiLayoutBandWidth(layout, p.height) != p.width;
}

void UiLayoutSetViewport(UiLayout* layout, int32_t type) { Choose(layout, type, false); }

void UiLayoutSetViewportKeep(UiLayout* layout, int32_t type, bool keep) {
  static const int32_t kTypes[4] = {0, 6, 1, -1};
  if (type < 0 || type > 3) return;
  Choose(layout, kTypes[type], keep);
}

float UiLayoutMapX(const UiLayout* layout, float x, int32_t type) {
  switch (type) {
    case 0: case 2: return x * layout->scale;
    case 1: case 3: return 1920.0f - (1920.0f - x) * layout->scale;
    case 6: return 960.0f - (960.0f - x) * layout->scale;
    case 4: case 5: case -1: return x;
    default: return 1.0f;
  }
}

void UiLayoutApply(UiLayout* layout, bool useBand) {
  const PictureSize p = Picture();
  if (p.width == UiLayoutBandWidth(layout, p.height)) return;
  RenderContext* kernel = GetRenderContext();
  if (!kernel) return;
  if (!useBand) return RestoreFull(kernel, p);
  const ViewportPayload payload{layout->viewport[0], layout->viewport[1], layout->viewport[2], layout->viewport[3]};
  PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdViewport, sizeof payload, &payload, nullptr);
}

void UiLayoutSetBars(UiLayout* layout, int32_t on) { layout->barsOn = on; }

void UiLayoutFrame(UiLayout* layout) {
  const PictureSize p = Picture();
  const int32_t band = UiLayoutBandWidth(layout, p.height);
  if ((!layout->barsOn && layout->barAlpha == 0.0f) || p.width == band || p.width <= 0) return;
  RenderContext* kernel = GetRenderContext();
  if (kernel && kernel->textureManager) {
    // The band's width in virtual pixels of the whole picture.
    const float c = std::floor(1920.0f * static_cast<float>(band) / static_cast<float>(p.width));
    const float side = (1920.0f - c) / 2.0f;
    const float alpha = layout->barAlpha != 0.0f ? layout->barAlpha : 1.0f;
    DrawSprite2D(kernel->textureManager, kernel->blackTexture, 0.0f, 0.0f, side, 1080.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
                 alpha, 0.0f, 0xFFFFFF, 0);
    DrawSprite2D(kernel->textureManager, kernel->blackTexture, side + c, 0.0f, side + c + 1920.0f, 1080.0f, 0.0f, 0.0f,
                 1.0f, 1.0f, 0.0f, alpha, 0.0f, 0xFFFFFF, 0);
  }
  layout->barAlpha = 0.0f;
}
