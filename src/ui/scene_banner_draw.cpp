#include "ui/scene_banner_draw.h"

#include <algorithm>

#include "chara/chara_area.h"
#include "field/frame_draw2d.h"
#include "game/game_context.h"
#include "game/game_scene.h"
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

}  // namespace

const BannerDrawHooks& RenderBannerDrawHooks() {
  static const BannerDrawHooks hooks = [] {
    BannerDrawHooks h;
    h.measure = SceneBannerDrawMeasure;
    h.panel = Panel;
    h.text = TextAt;
    // Style 1 centres on the layout, style 0 sits at the window's right edge.
    h.setViewport = [](int32_t placement) {
      if (GameContext* game = SceneBannerDrawGame()) UiViewportBegin(game, placement == 0);
    };
    h.restoreViewport = [] {
      if (GameContext* game = SceneBannerDrawGame()) UiViewportEnd(game);
    };
    return h;
  }();
  return hooks;
}

void DrawSceneBanner(GameScene* scene) {
  if (scene) SceneBannerDraw(&SceneServices(scene).banner, RenderBannerDrawHooks());
}
