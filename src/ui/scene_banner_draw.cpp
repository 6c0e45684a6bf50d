#include "ui/scene_banner_draw.h"

#include <algorithm>

#include "chara/chara_area.h"
#include "field/frame_draw2d.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/scene_banner.h"
#include "game/scene_services.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/ui_layout.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"
#include "ui/ui_area.h"

namespace {

TextRenderer* SceneBannerDrawText() { return GetFrontEndArea().render.text; }

void SceneBannerDrawMeasure(const char* text, float size, float* width, float* height) {
  *width = 0.0f;
  *height = 0.0f;
  if (!SceneBannerDrawText() || !text) return;
  int32_t lines = 0;
  float lineHeight = 0.0f;
  DrawPlainText(SceneBannerDrawText(), text, size, 1.0f, width, &lines, &lineHeight, nullptr, 0, 0);
  *height = lineHeight * static_cast<float>(std::max(lines, 1));
}

void Panel(int32_t kind, float x0, float y0, float x1, float y1, float edgeA, float edgeB, uint32_t colour,
           float factor) {
  CTexMgr* textures = GetFrontEndArea().render.textures;
  if (textures) DrawPrim2D(textures, kind, x0, y0, x1, y1, edgeA, edgeB, colour & 0xFFFFFFu, factor);
}

void TextAt(float x, float y, const char* text, float size, float alpha) {
  if (SceneBannerDrawText()) DrawFormattedText(SceneBannerDrawText(), x, y, text, size, alpha, 1.0f, -1, 0, 0xFFFFFFFFu, 0, 0, nullptr);
}

GameContext* SceneBannerDrawGame() { return GetCharaArea().game; }

// Style 1 centres on the layout, style 0 sits at the window's right edge.
void SetViewport(int32_t placement) {
  if (GameContext* game = SceneBannerDrawGame()) UiViewportBegin(game, placement == 0);
}

void RestoreViewport() {
  if (GameContext* game = SceneBannerDrawGame()) UiViewportEnd(game);
}

}  // namespace

void SceneBannerDraw(const SceneBanner* banner) {
  if (!banner || banner->timer <= 0.0f) return;
  const float t = banner->timer;
  const float a = t < 6.0f ? t / 6.0f : t > 69.0f ? (kBannerShowTime - t) / 6.0f : 1.0f;
  float ax = -32.0f, ay = -80.0f;
  HudAnchor(-32.0f, -80.0f, 1, 6, &ax, &ay);
  float w = 0.0f, h = 0.0f;
  SceneBannerDrawMeasure(banner->current, 36.0f, &w, &h);
  // A picture wider than the UI layout's band moves the viewport for the banner.
  const UiLayout* layout = GetUiLayout();
  const bool differs = layout && UiLayoutBandDiffers(layout);
  if (banner->currentValue == 1) {
    if (differs) SetViewport(1);
    const float l = (w - 128.0f) * a;
    Panel(5, 960.0f - l, 702.0f - h / 2.0f - 4.0f, 960.0f + l / 2.0f, 702.0f + h / 2.0f + 4.0f, 128.0f * a, 0.0f,
          0xFF00213Au, 0.65f);
    TextAt((1920.0f - w) / 2.0f, 702.0f - h / 2.0f, banner->current, 44.0f, std::max(2.0f * a - 1.0f, 0.0f));
  } else if (banner->currentValue == 0) {
    if (differs) SetViewport(0);
    const float x = ax - w * a;
    const float y = ay - h / 2.0f;
    Panel(6, x - 48.0f, y - 4.0f, 1920.0f, ay + h / 2.0f + 4.0f, 0.0f, 38.0f, 0xFF4B5865u, 0.8f * a);
    TextAt(x, y, banner->current, 36.0f, a);
  } else {
    return;
  }
  if (differs) RestoreViewport();
}

void DrawSceneBanner(GameScene* scene) {
  if (scene) SceneBannerDraw(&SceneServices(scene).banner);
}
